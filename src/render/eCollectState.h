// What the renderer says about the collection of views for the frame being
// built, read by the meshes while they queue their primitives.
//
// One process-wide record set by the scene's draw around each collection
// pass (main drawing, fog of war, water reflection) and by the entity's
// draw around its skeleton; the values below are those outside any draw.
// The current camera is Render::CurrentCamera. Drawing thread only.
#pragma once

#include <cstdint>

namespace Render {

struct eCollectState
{
    enum eMode : uint32_t {
        ModeShadowCasters = 0x1,
        ModeFogOfWar = 0x2,
        ModeMain = 0x4,
        ModeReflection = 0x8,
        ModeKeyBit = 0x40, // the extra shader-key bit
    };

    uint32_t mode = ModeMain;
    uint8_t highlight = 255; // 255: no highlight
    // The blend mode meshes drawn now take in place of their materials'
    // (placement ghosts); 0: their own.
    int blendOverride = 0;
    // The highlight and silhouette layers' override colours; 0: off.
    uint32_t highlightColour = 0;
    uint32_t silhouetteColour = 0;
    int32_t forcedEnvironmentSlot = -1;
    // The lights that reach what is drawn: a count, then that many indices; null when none.
    const uint16_t* lights = nullptr;
    uint32_t lightHash = 0;
    float scale = 1.0f;
    uint32_t defaultColour = 0xFFFFFFFFu;
    int shaderModel = 3;
    // Primitives without a material are drawn (debug views).
    bool drawWithoutMaterial = false;
    // The pass that draws without materials binds only stream 0.
    bool materialLessPass = false;
    // Set by the entity's own draw.
    bool entityDrawSwitch = false;
    // The water reflection is drawn this frame (reflection mode 2 and on).
    bool waterReflection = false;
    // The shadow system's quality; 2 and above draws shadow maps.
    int shadowQuality = 0;
    // The fog of war is shown this frame.
    bool fogOfWarShown = false;
};

eCollectState& CollectState();

// The highlight mode an entity's draw hook sets around its own draw (-1
// none): 3 the current player's soldier, 4 another side's, 5 a hostile
// one. A highlight colour drawn under modes 3 to 5 outlines the figure
// instead of filling it.
extern int HighlightMode;
constexpr bool IsOutlineMode(int mode)
{
    return mode >= 3 && mode <= 5;
}

// Back to the values outside any draw (tests, scene end).
void ResetCollectState();

} // namespace Render
