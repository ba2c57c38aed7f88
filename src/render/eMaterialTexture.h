// A material's texture slot: a bitmap (the image with its frames, as the
// texture manager knows it) bound to the surface set on the device, an
// optional texture matrix and the bitmap's frame animation.
//
// A slot is set when it holds a bitmap or a surface. Mode bit 0 gives the
// slot an automatic frame matrix (0..1 onto the first frame's rectangle),
// bit 1 defers loading to the first draw. The slot counts its references to
// the bitmap and the surface and owns its matrix; its owner clears it
// before it goes (the destructor does not). Drawing thread only.
#pragma once

#include "render/sprites/eSpriteTimer.h"

#include <cstdint>
#include <string>

class eBitmap;
class eSDLReader;
class eSurface;

namespace Render {

class eMaterialTexture
{
public:
    static constexpr int ModeFrameMatrix = 0x1;
    static constexpr int ModeDeferLoad = 0x2;
    // Slot flags.
    static constexpr uint8_t SlotFrameMatrix = 0x1;
    static constexpr uint8_t SlotRealTime = 0x2;
    // The owner (a sprite) picks the frame: the slot does not animate it.
    static constexpr uint8_t SlotOwnerFrames = 0x4;
    // The usage class that also drops the bitmap's mip levels.
    static constexpr int kNoMipUsage = 145;

    eMaterialTexture() = default;
    virtual ~eMaterialTexture();
    eMaterialTexture(const eMaterialTexture&) = delete;
    eMaterialTexture& operator=(const eMaterialTexture&) = delete;

    // Takes the other slot's bitmap, surface, clock, timing and a copy of
    // its matrix; the slot is empty beforehand.
    virtual void CopyFrom(const eMaterialTexture& other);
    // Drops the surfaces (the bitmap's video memory too, unless a common
    // texture holds it); the bitmap stays. A slot without a bitmap keeps
    // its surface: nothing could load it again.
    virtual void Unload();
    // The bitmap into video memory, its frame matrix and animation, then Update.
    virtual void Load();
    // Picks the surface to draw with (the current frame's when animated).
    virtual void Update();
    // Drops bitmap, surface and matrix.
    virtual void Clear();
    // What a copied material does with each slot: empties it, then takes the other's.
    void ReplaceWith(const eMaterialTexture& other)
    {
        Clear();
        CopyFrom(other);
    }

    void SetBitmap(eBitmap* bitmap, int usageClass, int mode);
    // An empty name leaves the slot empty.
    void SetByName(const std::string& name, int usageClass, int mode);
    // A texture block of a material file: its name (with the suffix when
    // such a texture exists), then the bitmap's own description blocks.
    void ReadFromBlock(eSDLReader& reader, int usageClass, int mode, const char* suffix);
    // One more reference to the surface; the old one is dropped.
    void SetSurface(eSurface* surface);
    // False without a bitmap, with no cycle or after a cycle that does not loop.
    bool CurrentFrame(int& frame);
    void UpdateFrameMatrix();
    // An explicit matrix (16 floats, row-major): allocated once, then overwritten.
    void SetMatrix(const float matrix[16]);
    void ClearMatrix();

    bool IsSet() const { return m_bitmap || m_surface; }
    eBitmap* GetBitmap() const { return m_bitmap; }
    eSurface* GetSurface() const { return m_surface; }
    // The surface, loading the slot first when it has a bitmap but none.
    eSurface* GetLoadedSurface();
    const float* GetMatrix() const { return m_matrix; }
    uint8_t GetSlotFlags() const { return m_slotFlags; }
    void SetSlotFlags(uint8_t flags) { m_slotFlags = flags; }
    const Sprite::eTimer& GetClock() const { return m_clock; }
    const Sprite::eTimerParams& GetTiming() const { return m_timing; }
    // The cycle's length in milliseconds (its spread and mode kept).
    void SetDuration(int32_t ms) { m_timing.duration = ms; }

private:
    eBitmap* m_bitmap = nullptr;
    eSurface* m_surface = nullptr;
    float* m_matrix = nullptr;
    Sprite::eTimer m_clock;
    Sprite::eTimerParams m_timing;
    uint8_t m_slotFlags = 0;
    bool m_loading = false;
};

} // namespace Render
