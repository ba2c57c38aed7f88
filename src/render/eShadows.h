// The sun's shadow map: the shadow mode and its option, the map's target
// (an R32F or colour target, or a hardware depth texture with compare
// mode), the shadow matrices, the choice of casters each frame and the
// queueing of their primitives into the shadow caster layer.
//
// Modes: 0 none, 1 sprite (blob shadows only, no map), 2 a colour map only
// ground-like layers receive, 3 a depth map every layer may receive, 4 as 3
// filtered. Resources exist from Init to Release while the mode is 2 or
// more; SetMode rebuilds them when the option changes. The scene's
// neighbours (its life state, the territory's heights, the world entity's
// skeleton, the screen's low-video-memory flag) are reached through
// ShadowServices; a null entry answers "none". The skeleton's ground view
// tells its visible cells through eShadowGround. One global state; drawing
// thread only, no locks.
#pragma once

#include "geometry/eBox.h"
#include "geometry/eMatrix.h"

#include <cstdint>
#include <vector>

namespace Core {
template <class T> class eConsoleVarOf;
}
namespace Gfx {
class eTexture;
}
namespace SpatialPyramid {
class eViewObject;
}

namespace Render {

class ePipeline;
class ePrimitive;
class eTarget;

namespace Shadow {

enum eMode : int { ModeNone = 0, ModeSprite = 1, ModeGround = 2, ModeCross = 3, ModeCrossFilter = 4 };

struct eModeName
{
    const char* name;
    int mode;
};
// The modes by name, ended by a null name.
extern const eModeName kModeNames[];

// A primitive queued to be drawn into the map.
struct eCasterRecord
{
    ePrimitive* primitive; // owned: deleted by the caster layer's clear
    uint16_t vertexKind;   // the source material's vertex type (0 static, 1 skinned, 2 global wind, 3 wind)
    uint16_t flags;
};
// Caster flags.
constexpr uint16_t CasterStateKeyBit4 = 0x1;
constexpr uint16_t CasterOpaque = 0x2;
constexpr uint16_t CasterNotGround = 0x200; // the source layer is neither 2 nor 3

// What the shadows read of the modules above the renderer.
struct eShadowServices
{
    // The scene's life state (1 once loaded).
    int (*sceneState)() = nullptr;
    bool (*hasTerritory)() = nullptr;
    // The territory heightmap's lowest and highest ground; false without one.
    bool (*groundHeights)(float& low, float& high) = nullptr;
    // The skeleton of the scene's world entity (the map's static geometry).
    SpatialPyramid::eViewObject* (*worldSkeleton)() = nullptr;
    bool (*lowVideoMemory)() = nullptr;
};
eShadowServices& ShadowServices();

// "video/shadow" through the render options; an unknown value leaves 2, and
// "cross_shadowmap" reads as "cross_filter_shadowmap" where the video
// options do not offer it (hardware shadow maps).
void ReadModeOption();
void Init(bool keepMode);
// A negative mode reads the option again.
void SetMode(int mode);
void Release();
void CreateResources();
void ReleaseResources();

int GetMode();
bool IsInitialised();
bool UsesHardwareShadowMap();
// Modes 3 and 4 without the hardware depth texture: an R32F map of depth.
bool UsesFloatDepth();
eTarget* GetShadowTarget();
Gfx::eTexture* GetHardwareDepthTexture();

// World to the map's clip space; the identity when the resources are made.
const Matrix44& GetShadowMatrix();
// Also sets the texture matrix T = S x bias, transposed for the vertex constants.
void SetShadowMatrix(const Matrix44& s);
const Matrix44& GetTextureMatrix();

// The boxes whose light depth bounds the map in mode 2, refilled by SelectCasters.
std::vector<Box3>& DepthRangeBoxes();
bool GroundBoxesPresent();
float GetMaxCasterHeight();
// Raised to the top of the view pyramid's root shadow bounds, never lowered.
void UpdateMaxCasterHeight();
// The territory's heights, (0, 0) without one.
void GroundHeights(float& low, float& high);

// Once a frame (mode 2 and up): the skeleton nodes whose shadow reaches the
// view, then the world entity's skeleton.
void SelectCasters(std::vector<SpatialPyramid::eViewObject*>& casters);
void CollectCasterBounds(SpatialPyramid::eViewObject& node);
// The caster box test against the current camera (and the haze's distance).
bool CasterBoxPasses(const Box3& box);
// A mesh's primitive as a caster record of the pipeline's caster layer.
void QueueCaster(ePipeline& pipeline, const ePrimitive& primitive);

extern Core::eConsoleVarOf<int> r_shadowSingleSize;
extern Core::eConsoleVarOf<bool> r_shadowSortItems;
extern Core::eConsoleVarOf<float> r_shadowDistance;

// The console variables, the device steps, the option handler and the
// materials' shadow services; the removal undoes them.
void RegisterShadows();
void RemoveShadows();
// Everything back to its start (tests).
void ResetShadows();

} // namespace Shadow

// Whether what is drawn receives the scene's shadow map; on from the start.
// A drawing that is not the scene's view (an entity's preview) switches it
// off around itself: the map and its matrix belong to the scene's camera.
void EnableShadows(bool on);
bool ShadowsEnabled();

} // namespace Render
