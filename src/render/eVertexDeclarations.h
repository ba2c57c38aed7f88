// The seven vertex declarations of the renderer's vertex kinds.
//
// Kind 1 and 2: skinned (blend weight and indices) with and without colour;
// 3 and 4: tangent-carrying with and without colour; 5: colour, two texture
// sets and a tangent; 6 and 7: skinned with a tangent. Every declaration has
// stream 0 only. They are made on the render device the first time they are
// asked for and released with the renderer's other device objects, which
// must happen before the device goes.
// Drawing thread only.
#pragma once

#include <cstdint>

namespace Gfx {
class eVertexDeclaration;
struct eVertexElement;
} // namespace Gfx

namespace Render {

constexpr int kVertexKindCount = 7;

// The elements of kind 1 to 7, ending with the end marker; null for any other kind.
const Gfx::eVertexElement* VertexKindElements(int kind);
// The declaration of kind 1 to 7 on the render device; null for another
// kind or without a device.
Gfx::eVertexDeclaration* VertexKindDeclaration(int kind);
void ReleaseVertexDeclarations();

} // namespace Render
