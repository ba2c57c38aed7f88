// Drawing laid-out text on the CPU into a sprite's 32-bit surface, glyph by
// glyph, with the four effects: shadow and disabled draw each glyph twice in
// place; shadow_ex and highlight draw into two shared 1024 x 64 layers that
// are then blended into the target. The layered effect of a text is the one
// of its first glyph that has any effect; a text larger than the layers is
// cut to what they hold (from their origin (5, 5)). Every pixel written lies
// inside the target rectangle and inside the surface. The layers are made at
// the text system's start and are shared: one text at a time, main thread.
#pragma once

#include "core/eRectPacker.h"

#include <cstdint>

class eFont;
class eSprite;

namespace Text {

struct eCommand;
struct ePixels;

struct eDrawState
{
    int x = 0;
    int y = 0;
    int offsetX = 0;
    int offsetY = 0;
    const eFont* font = nullptr;
    const eFont* effectFont = nullptr;
    uint32_t colour = 0xFFFFFFFFu;
    int effect = 0;
    int character = 0;

    // Inline beside the commands (eTextLayout.h), for measuring and drawing.
    void Apply(const eCommand& command);
};

inline constexpr int kLayerWidth = 1024;
inline constexpr int kLayerHeight = 64;
inline constexpr int kLayerOrigin = 5;

void CreateLayers();
void ReleaseLayers();
bool HasLayers();
// The layers' sprites (1 main glyphs, 2 companions), null before CreateLayers.
eSprite* Layer(int index);

// One layer pixel S over the target pixel D.
uint32_t BlendOver(uint32_t d, uint32_t s);
uint32_t BlendAdd(uint32_t d, uint32_t s);

} // namespace Text
