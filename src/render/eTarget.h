// Render targets: sprites whose picture is a surface that can be drawn
// into, with an optional depth surface of their own, and the manager that
// hands them out.
//
// Small targets share one 1024 x 1024 atlas target and receive a rectangle
// of it (best area fit, top-left corner); a target that needs a surface of
// its own is dedicated. The manager holds one reference to every target it
// made; a user asks again with its request each time it draws and never
// keeps the target across a device reset. Atlas rectangles do not survive a
// reset (event 103 drops them; the next GetTarget places the request anew);
// dedicated entries keep their ids and get their targets back at event 104.
// A request the atlas has no room for gets a surface of its own, so no two
// live targets ever share pixels. Without a device there is no atlas and
// GetTarget answers null. Drawing thread only, no locks.
#pragma once

#include "core/eEventable.h"
#include "core/eRectPacker.h"
#include "render/sprites/eSprite.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Render {

class eTarget : public eSprite
{
public:
    // Creation flags.
    static constexpr uint32_t CreateColour = 0x1;
    static constexpr uint32_t CreateDepth = 0x2;
    static constexpr uint32_t CreateStencil = 0x4;
    static constexpr uint32_t CreateRenderTargetKind = 0x8;
    static constexpr uint32_t CreateFloat = 0x10;
    static constexpr uint32_t CreateFiltered = 0x20;
    static constexpr uint32_t CreateBlended = 0x40;

    eTarget();
    // Drops the depth surface; the sprite drops the material.
    ~eTarget() override;

    // The sprite's copy, the creation flags and one more reference to the depth surface.
    eResource* CopyFrom(const eResource& source, int flags) override;
    // A target keeps the rectangle it was given: only the vertices go stale.
    void Refresh() override;

    // Stores the flags and makes the surfaces they ask for: an R32F
    // render-target texture (falling back to an ordinary drawable surface), a
    // colour surface of kind 8 or 4, a depth surface; then filtering and
    // blending. The rectangle becomes (0, 0, size).
    void Create(const Point2i& size, uint32_t flags);
    // Create again with the rectangle's size and the stored flags.
    void Recreate();
    void ReleaseSurfaces();
    // Shows the surfaces of another target (one more reference each).
    void ShareSurfaces(eSurface* colour, eSurface* depth);
    // Render target 0 and the depth surface become the target's; one clear of
    // its rectangle: colour only without depth, colour and depth without a
    // stencil part, all three with one.
    using eSprite::Clear;
    void Clear(uint32_t colour, float depth, uint32_t stencil);
    // Sets the device up to draw into the target directly: its surfaces,
    // the viewport over its rectangle moved by the offset (kept inside the
    // rectangle), no depth test or culling, and the orthographic projection
    // of that rectangle. False, with nothing set, when nothing of it remains.
    // From the corner, the viewport is the whole rectangle and the offset
    // moves only the projection's origin (the rectangle's corner plus it).
    bool BeginDrawInto(const Point2i& offset, bool fromCorner = false);

    // The rectangle of the surface this target draws into; the vertices go
    // stale when it changes.
    void SetRect(const eIntRect& rect);
    const eIntRect& GetRect() const { return m_source; }
    eSurface* GetDepth() const { return m_depth; }
    uint32_t GetCreationFlags() const { return m_creationFlags; }

private:
    void SetDepth(eSurface* depth);

    uint32_t m_creationFlags = 0;
    eSurface* m_depth = nullptr;
};

// The free rectangles of an atlas page: best area fit, the request taking
// the top-left corner of the free rectangle it fits best.
class eTargetAtlas
{
public:
    explicit eTargetAtlas(int side);

    // The whole page free again.
    void Reset();
    // False, with out unchanged, when no free rectangle is large enough.
    bool Place(int width, int height, eIntRect& out);
    const std::vector<eIntRect>& FreeRects() const { return m_packer.GetFree(); }
    int Side() const { return m_side; }

private:
    int m_side;
    eRectPacker m_packer;
};

// What a target's user keeps: the size, an id from a counter that grows for
// the whole run, and whether the target is dedicated. A dedicated request
// registers its entry at once; a request that is not dedicated gives its
// atlas rectangle back when it goes.
class eTargetRequest
{
public:
    eTargetRequest(const Point2i& size, bool dedicated);
    ~eTargetRequest();
    eTargetRequest(const eTargetRequest&) = delete;
    eTargetRequest& operator=(const eTargetRequest&) = delete;

    int32_t width;
    int32_t height;
    int32_t id;
    bool dedicated;
};

class eTargetManager : public eEventable
{
public:
    static constexpr int kAtlasSide = 1024;
    static constexpr uint32_t kAtlasFlags = 0x63;
    static constexpr uint32_t kDedicatedFlags = 0x6B;
    // The flags of an atlas request that gets a surface of its own: the
    // atlas's, without its filtering.
    static constexpr uint32_t kOverflowFlags = 0x43;
    static constexpr int kEventDeviceLost = 103;
    static constexpr int kEventDeviceRestored = 104;

    struct eEntry
    {
        eTarget* target = nullptr;
        int32_t id = 0;
        int32_t width = 0;
        int32_t height = 0;
        // An atlas request that did not fit: the target has surfaces of its own.
        bool own = false;
    };

    // Subscribes to the device events.
    eTargetManager();
    // Releases every target.
    ~eTargetManager() override;

    void OnEvent(eEventMessage& message) override;

    // A dedicated request's target (null until a device-restored event made
    // it); otherwise Allocate.
    eTarget* GetTarget(const eTargetRequest& request);
    // The target of the id's atlas entry, or a new one: a rectangle of the
    // atlas showing its surfaces, or surfaces of its own when the atlas has
    // no room (with a warning). Null without an atlas (or while the device
    // is lost) or for a size no surface can have (with a warning).
    eTarget* Allocate(int32_t id, int width, int height);
    void RegisterDedicated(int32_t id, int width, int height);
    // Drops the id's atlas entry and places the remaining entries anew, in
    // list order.
    void Release(int32_t id);

    void OnDeviceLost();
    void OnDeviceRestored();
    // Every atlas entry released; the whole atlas free.
    void ResetAtlas();
    // The device objects go: the atlas entries, the atlas and every
    // dedicated target; dedicated entries keep their ids.
    void Shutdown();

    // The atlas's colour surface to an image file; false when there is none
    // or it was not written.
    bool StoreAtlas(const std::string& path);

    // Grows whenever a target's pixels may be gone or moved (atlas entries
    // placed anew, the atlas reset, targets made again): a user that keeps
    // a picture in its target across frames draws it again on a change.
    uint32_t Generation() const { return m_generation; }
    eTarget* GetAtlas() const { return m_atlas; }
    const std::vector<eEntry>& AtlasEntries() const { return m_atlasEntries; }
    const std::vector<eEntry>& DedicatedEntries() const { return m_dedicatedEntries; }
    const eTargetAtlas& Atlas() const { return m_free; }

private:
    // Gives the entry a rectangle of the atlas, or surfaces of its own.
    void Place(eEntry& entry);
    void Repack();

    std::vector<eEntry> m_atlasEntries;
    std::vector<eEntry> m_dedicatedEntries;
    eTarget* m_atlas = nullptr;
    // Counts device losses and shutdowns, so that a step that made a surface
    // sees whether the device was reset in the middle of it.
    uint32_t m_resets = 0;
    uint32_t m_generation = 0;
    eTargetAtlas m_free{kAtlasSide};
};

// The one manager, made on first use.
eTargetManager& TargetManager();
// The next request id.
int32_t NextTargetRequestId();
// The manager's Shutdown, when it exists (the device objects go).
void ShutdownRenderTargets();
// Deletes the manager (exit); tests also start the id counter over.
void ReleaseRenderTargets();
void ResetRenderTargets();

} // namespace Render
