// The scene draw pass: one frame of the loaded battle into a render context.
//
// The scene view calls DrawPass every frame. It walks the view pyramid for
// what is in view (haze distance, frustum, last frame's occlusion answers
// with the pyramid's stop-issuing), adds the land, the water reflection's
// nodes and the shadow casters, sorts the draw list by skeleton serial so
// every entity is drawn once with the union of its passes (4 main view, 8
// reflection, 1 shadow casting; 0x40 while it lies in the fog of war), then
// draws the group-mesh pools, the debug overlays, world sprites, the
// environment, particles, bullets, the debug lines, the sector fog and the
// fader. While a game is saved the save's screenshot stands in for the
// scene; while the hidden-scene flag is set nothing is drawn.
//
// Drawing of modules not built yet (world sprites, the environment's sky and
// weather, bullets, the sector fog) and the actors' reveal level go through
// DrawServices(); an entry not installed draws nothing (reveal level 1).
// The lists are process-wide and reused each frame. Main thread (the render
// task), reading scene state without locks.
#pragma once

#include "core/eEventable.h"
#include "geometry/spatial/eSpatialPyramid.h"

#include <cstdint>
#include <vector>

class eActor;
class eSkeleton;
class eSprite;
class eViewFrustum;
struct Box3;
namespace Core {
template <class T> class eConsoleVarOf;
}
namespace Render {
class ePipeline;
}

namespace Scene {

enum ePassMask : int { PassShadow = 0x1, PassMain = 0x4, PassReflection = 0x8, PassFogged = 0x40 };

struct eDrawEntry
{
    eSkeleton* skeleton = nullptr;
    int mask = 0;
};

void DrawPass(Render::ePipeline* context);
// The pass's middle: the entries sorted by serial, each entity drawn once
// with its passes, the group-mesh pools, the heightmap view and the
// overlays of every main-view entry.
void DrawEntries(Render::ePipeline* context, std::vector<eDrawEntry>& entries);

// A pyramid cell: true when something in it was drawn this frame.
bool CollectVisible(int level, SpatialPyramid::Cell cell, bool occlusion, const eViewFrustum& frustum);
// Beyond the haze distance (while the haze is on) or outside the frustum: false.
bool IsSkeletonInView(const eSkeleton& skeleton, const eViewFrustum& frustum);
bool IsBoxInView(const Box3& box, const eViewFrustum& frustum);

// Every entity of the scene for a new current player: bone notify and fog state.
void RefreshRevealFlags();

// While set the pass draws nothing (mission loading, mission videos).
bool& HiddenSceneFlag();

// The last frame's draw list, sorted (tests).
const std::vector<eDrawEntry>& GetDrawList();

struct eDrawServices
{
    void (*worldSprites)(Render::ePipeline* context) = nullptr;
    void (*environment)(Render::ePipeline* context) = nullptr;
    void (*bullets)(Render::ePipeline* context) = nullptr;
    void (*sectorFog)(Render::ePipeline* context) = nullptr;
    // The mission helpers' outlines, after the overlays.
    void (*missionHelpers)(Render::ePipeline* context) = nullptr;
    // The actor's reveal level in [0, 1] and its flag 0x4000.
    float (*revealLevel)(const eActor& actor) = nullptr;
    bool (*revealExempt)(const eActor& actor) = nullptr;
};
eDrawServices& DrawServices();

// The save's screenshot in place of the scene, between events 1037 and 1038.
class eScreenShotView : public eEventable
{
public:
    eScreenShotView();
    ~eScreenShotView() override;
    void OnEvent(eEventMessage& message) override;
    // False without a screenshot.
    bool Draw(Render::ePipeline* context);
    eSprite* GetSprite() const { return m_sprite; }

private:
    void Drop();
    eSprite* m_sprite = nullptr;
};
eScreenShotView* ScreenShotView();

extern Core::eConsoleVarOf<int> r_preserveEntityOpacity;

// The console variables, the screenshot view and the overlays' switches.
void RegisterDrawPass();
void ReleaseDrawPass();

} // namespace Scene
