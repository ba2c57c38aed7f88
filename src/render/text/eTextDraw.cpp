/*
 * Draws a list of text commands into a sprite's surface, holding one lock for the whole text.
 * Commands update a running state, and each glyph is drawn from that state with its effect. The
 * extended shadow and highlight effects go through two shared layers, which are cleared, filled
 * and then blended onto the target. CreateLayers must have run for that; otherwise glyphs go
 * straight to the target without their companion image.
 */
#include "render/text/eTextDraw.h"

#include "render/sprites/eSprite.h"
#include "render/eSurface.h"
#include "render/text/eTextFont.h"
#include "render/text/eTextLayout.h"

#include <algorithm>
#include <optional>

namespace Text {

namespace {

struct eLayers
{
    // The first holds the glyphs themselves, the second the effect font's shadow or glow.
    eSprite* sprites[2] = {nullptr, nullptr};
};
eLayers& Layers()
{
    static eLayers layers;
    return layers;
}

// A locked target: the surface's pixels and the rectangle glyphs go into.
struct eTarget
{
    ePixels pixels;
    eIntRect rect;
};

uint32_t Channel(uint32_t pixel, int shift)
{
    return pixel >> shift & 0xFF;
}

void DrawWith(const eFont* font, const Point2i& at, uint8_t code, uint32_t colour, const eTarget& target)
{
    // A state without an effect font therefore just loses its companion glyph.
    if (font)
        font->DrawGlyphPixels(at, code, colour, target.pixels, target.rect);
}

void DrawGlyph(const eDrawState& state, const eTarget& target, const eTarget* companions)
{
    const Point2i p{state.x + state.offsetX, state.y + state.offsetY};
    const uint8_t code = uint8_t(state.character);
    const uint32_t c = state.colour;
    switch (state.effect) {
    case EffectShadow:
        // The black copy goes first so that the glyph covers it where they overlap.
        DrawWith(state.font, {p.x + 1, p.y + 1}, code, 0xFF000000u, target);
        DrawWith(state.font, p, code, c, target);
        break;
    case EffectDisabled: {
        uint32_t light = 0xFF000000u, dark = 0xFF000000u;
        // Stops before the alpha byte, which stays opaque. A channel of 200 gives 255 in the light
        // copy and 100 in the dark one; 60 gives 120 and 30.
        for (int shift = 0; shift < 24; shift += 8) {
            light |= std::min(255u, 2 * Channel(c, shift)) << shift;
            dark |= (Channel(c, shift) / 2) << shift;
        }
        DrawWith(state.font, {p.x + 1, p.y + 1}, code, light, target);
        DrawWith(state.font, p, code, dark, target);
        break;
    }
    case EffectShadowEx:
        // Without the layers (the text's first effect was another) only the glyph shows.
        if (companions)
            DrawWith(state.effectFont, p, code, 0xFF000000u, *companions);
        DrawWith(state.font, p, code, c, target);
        break;
    case EffectHighlight:
        if (companions)
            DrawWith(state.effectFont, {p.x - 1, p.y - 2}, code, c, *companions);
        DrawWith(state.font, p, code, 0xFFFFFFFFu, target);
        break;
    default: DrawWith(state.font, p, code, c, target); break;
    }
}

// The layer's rectangle, cut to the saved rectangle's size, onto the target.
template <class Rule>
void BlendLayer(const ePixels& layer, const eIntRect& layerRect, const eTarget& target, Rule rule)
{
    const eIntRect& saved = target.rect;
    // The cut keeps writes inside the rectangle given to the target's lock, the only part the
    // device takes back.
    const int width = std::min(layerRect.Width(), saved.Width());
    const int height = std::min(layerRect.Height(), saved.Height());
    for (int i = 0; i < height; ++i) {
        const int ty = saved.top + i, ly = layerRect.top + i;
        // Skips the row instead of stopping, since later rows may be inside: with saved.top at -3,
        // rows 0 to 2 are skipped and row 3 lands on target row 0.
        if (ty < 0 || ty >= target.pixels.height || ly < 0 || ly >= layer.height)
            continue;
        const uint32_t* s = reinterpret_cast<const uint32_t*>(layer.data + ptrdiff_t(ly) * layer.pitch);
        uint32_t* d = reinterpret_cast<uint32_t*>(target.pixels.data + ptrdiff_t(ty) * target.pixels.pitch);
        for (int j = 0; j < width; ++j) {
            const int tx = saved.left + j, lx = layerRect.left + j;
            if (tx >= 0 && tx < target.pixels.width && lx >= 0 && lx < layer.width)
                d[tx] = rule(d[tx], s[lx]);
        }
    }
}

eIntRect LayerRect(const eIntRect& saved, int grow)
{
    // Right and bottom are edges, not sizes, hence the added origin. Text larger than the layer is
    // cut at the layer's edge.
    return {kLayerOrigin, kLayerOrigin, std::min(kLayerWidth, saved.Width() + kLayerOrigin + grow),
            std::min(kLayerHeight, saved.Height() + kLayerOrigin + grow)};
}

// Holds a surface's lock for the whole text, so glyphs do not each lock it;
// with the rectangle that all writes stay in, the device takes back only it.
struct eLocked
{
    explicit eLocked(eSurface* surface, const eIntRect* written = nullptr) : surface(surface)
    {
        // A missing surface or a failed lock leaves ok false, and the destructor then unlocks
        // nothing.
        ok = surface && LockPixels(*surface, pixels, written);
    }
    ~eLocked()
    {
        if (ok)
            surface->Unlock();
    }
    // A copy would unlock the same surface a second time.
    eLocked(const eLocked&) = delete;
    eLocked& operator=(const eLocked&) = delete;
    eSurface* surface;
    ePixels pixels;
    bool ok = false;
};

} // namespace

void eCommandList::Draw(eSprite& sprite, const eIntRect& rect) const
{
    // Glyphs are clipped to the rectangle and the layers blended inside it.
    eLocked target(sprite.GetSurface(), &rect);
    if (!target.ok)
        return;
    const Point2i align = AlignOffset(rect);
    const eTarget real{target.pixels, rect};
    eTarget drawing = real;

    // The layers are locked only when the text turns out to need them.
    eLayers& layers = Layers();
    // Optional, so that the locks are taken late and built in place. They must outlive the drawing
    // loop and the blending, because drawing and companions point into their pixels.
    std::optional<eLocked> main, companion;
    eTarget companions;

    eDrawState state;
    int layered = 0;
    for (const eCommand& command : commands) {
        state.Apply(command);
        if (command.kind == CmdPenPosition) {
            state.x += align.x;
            state.y += align.y;
        }
        if (command.kind != CmdGlyph)
            continue;
        // The first non-zero effect decides for the rest of the text. While effects are 0 the
        // choice stays open and glyphs go straight to the target.
        if (layered == 0) {
            layered = state.effect;
            if ((layered == EffectShadowEx || layered == EffectHighlight) && layers.sprites[0] && layers.sprites[1]) {
                main.emplace(layers.sprites[0]->GetSurface());
                companion.emplace(layers.sprites[1]->GetSurface());
            }
            if (main && main->ok && companion->ok) {
                // Both layers start transparent; the text goes in at the origin.
                for (const eLocked* layer : {&*main, &*companion})
                    for (int y = 0; y < layer->pixels.height; ++y)
                        std::fill_n(reinterpret_cast<uint32_t*>(layer->pixels.data + ptrdiff_t(y) * layer->pixels.pitch),
                                    layer->pixels.width, 0u);
                drawing = {main->pixels, LayerRect(rect, 0)};
                companions = {companion->pixels, drawing.rect};
            } else {
                // Both are dropped even if only one lock failed, so that main alone tells the code
                // below whether the layers are in use.
                main.reset();
                companion.reset();
            }
        }
        DrawGlyph(state, drawing, main ? &companions : nullptr);
    }
    if (!main)
        return;
    const eIntRect mainRect = LayerRect(rect, 0);
    const eIntRect companionRect = LayerRect(rect, 5);
    // The shadow goes on first to lie beneath the glyphs; the highlight is added last, over them.
    if (layered == EffectShadowEx) {
        BlendLayer(companion->pixels, companionRect, real, BlendOver);
        BlendLayer(main->pixels, mainRect, real, BlendOver);
    } else {
        BlendLayer(main->pixels, mainRect, real, BlendOver);
        BlendLayer(companion->pixels, companionRect, real, BlendAdd);
    }
}

uint32_t BlendOver(uint32_t d, uint32_t s)
{
    // Alpha is mixed like the colours. A source alpha of 0 leaves the target unchanged, which is
    // why cleared layer pixels do not show. At source alpha 128, 100 under 200 gives 150.
    const float a = float(s >> 24) / 255.0f;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
        result |= std::min(255u, uint32_t((1.0f - a) * float(Channel(d, shift)) + a * float(Channel(s, shift))))
                  << shift;
    return result;
}

uint32_t BlendAdd(uint32_t d, uint32_t s)
{
    // The target's colour is weighted by its own alpha and the source added in full: 200 onto an
    // opaque 100 stops at 255. An empty source pixel leaves an opaque target as it was.
    const float da = float(d >> 24) / 255.0f;
    const float a = float(s >> 24) / 255.0f;
    uint32_t result = std::min(255u, uint32_t(float(s >> 24) + float(d >> 24) * (1.0f - a))) << 24;
    for (int shift = 0; shift < 24; shift += 8)
        result |= std::min(255u, uint32_t(float(Channel(s, shift)) + float(Channel(d, shift)) * da)) << shift;
    return result;
}

void CreateLayers()
{
    eLayers& layers = Layers();
    for (eSprite*& sprite : layers.sprites) {
        // Layers that exist are kept, so calling this again is harmless.
        if (sprite)
            continue;
        sprite = new eSprite();
        // 32 bits are forced because drawing and blending address layer pixels as uint32_t.
        sprite->CreateSurface({kLayerWidth, kLayerHeight}, eSurface::KindPlain | eSurface::KindForce32,
                              eSprite::FlagAlphaSurface);
        sprite->SetRects({0, 0, kLayerWidth, kLayerHeight}, {0, 0, kLayerWidth, kLayerHeight});
    }
}

void ReleaseLayers()
{
    for (eSprite*& sprite : Layers().sprites) {
        if (sprite)
            sprite->Release();
        // Cleared so that a second call releases nothing, Draw falls back to direct drawing and
        // CreateLayers can build the layers anew.
        sprite = nullptr;
    }
}

bool HasLayers()
{
    // One test is enough, since CreateLayers fills both slots and ReleaseLayers empties both.
    return Layers().sprites[0] != nullptr;
}

eSprite* Layer(int index)
{
    // Counts from 1; other indices give null, as do 1 and 2 while there are no layers. No
    // reference is added for the caller.
    return index == 1 || index == 2 ? Layers().sprites[index - 1] : nullptr;
}

} // namespace Text
