// The four two-stream vertex declarations of the group-mesh pool.
//
// Stream 0 carries the position (with texture set 0 for blended materials,
// whose alpha test needs it), stream 1 the rest: blended with one or two
// texture sets, opaque with one or two. They exist between a device
// creation or reset (engine event 104) and the next reset (103) or exit;
// the one manager makes and drops them on those events, in table order. A
// declaration whose creation failed stays null and is not reported; the
// pool then skips the split two-stream draws that need it. Drawing thread only.
#pragma once

#include "core/eEventable.h"

namespace Gfx {
class eVertexDeclaration;
struct eVertexElement;
} // namespace Gfx

namespace Render {

enum ePoolDeclaration : int {
    PoolBlendedOneSet = 0,  // position, texture 0 | normal, colour
    PoolBlendedTwoSets = 1, // position, texture 0 | normal, colour, texture 1
    PoolOpaqueOneSet = 2,   // position | normal, colour, texture 0
    PoolOpaqueTwoSets = 3,  // position | normal, colour, texture 0, texture 1
    PoolDeclarationCount = 4,
};

class eManageDeclarations : public eEventable
{
public:
    ~eManageDeclarations() override;
    void OnEvent(eEventMessage& message) override;
};

// The elements of a declaration, ending with the end marker.
const Gfx::eVertexElement* PoolDeclarationElements(int which);
// Null while not made.
Gfx::eVertexDeclaration* PoolDeclaration(int which);
void CreatePoolDeclarations();
void ReleasePoolDeclarations();

// The manager subscribes to events 103 and 104; the release unsubscribes
// it and drops the declarations (start-up table).
void RegisterPoolDeclarations();
void UnregisterPoolDeclarations();

} // namespace Render
