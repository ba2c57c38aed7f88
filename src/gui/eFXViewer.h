// The picture part of a dialog: pictures kept under integer ids, one of them
// current, drawn stretched, centred or tiled into the dialog, the dialog's
// natural size from them, and hit masks that restrict its hit test to the
// opaque texels of the current picture.
//
// A picture is a sprite with a frame index: pictures given by path take
// their sprite from the viewer's own cache (one sprite per path, shared by
// every id of that path; the cache holds the reference), pictures given as
// sprites hold one reference of their own. The viewer changes nothing over
// time: a bitmap that plays its frames runs through its sprite's own frame
// clock. Hit masks are shared by bitmap name across the program, made on
// first request and all released at GUI shutdown; a rebuilt mask is seen by
// every viewer of that bitmap. A mask never reads outside its picture: its
// grid is cut to the readable surface, and a point beyond it is outside.
// Main thread.
#pragma once

#include "core/eRectPacker.h"
#include "core/tPoint2.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class eDialog;
class eSprite;

namespace GUI {

class ePaintContext;

struct eHitMask
{
    // Bit (x, y) is set where the frame's texel is at least 0x41000000
    // (alpha 0x41 or more), read through the surface's readable copy.
    void Build(eSprite& sprite, const Point2i& at);
    // Inside the grid (measured from the origin) and the bit set.
    // One unsigned compare per axis takes both ends (a negative side wraps high).
    bool Test(const Point2i& point) const
    {
        const uint32_t x = uint32_t(point.x) - uint32_t(origin.x), y = uint32_t(point.y) - uint32_t(origin.y);
        return x < uint32_t(width) && y < uint32_t(height) && Bit(int(x), int(y));
    }
    bool Bit(int x, int y) const
    {
        return (words[size_t(y) * size_t(wordsPerRow) + (uint32_t(x) >> 5)] >> (uint32_t(x) & 31u) & 1u) != 0;
    }

    Point2i origin;
    int bitsPerElement = 1;
    int wordsPerRow = 0;
    std::vector<uint32_t> words;
    int width = 0;
    int height = 0;
};

// The mask shared under a bitmap name, empty on first request.
eHitMask* GetHitMask(const std::string& bitmapName);
// GUI shutdown: every mask goes.
void ReleaseHitMasks();
size_t HitMaskCount();

// Fitting a source size into a target: 0 the source, 1 scaled to fit inside,
// 2 scaled to cover, 3 the target; another mode gives the source, and so
// does a source with a zero side.
Point2i FitSize(const Point2i& target, const Point2i& source, int mode);

class eFXViewer
{
public:
    enum eViewerFlag : uint32_t {
        ViewerStretch = 0x1,
        ViewerTile = 0x2,
        ViewerCentre = 0x4,
        ViewerHitMasks = 0x8,
        ViewerFiltered = 0x10,
    };
    // SetPicture flags: the frame in the low 16 bits; not pixel-exact.
    static constexpr uint32_t PictureFrame = 0x800000;
    static constexpr uint32_t PictureNotPixelExact = 0x1000000;
    static constexpr uint32_t kWhite = 0xffffffffu;
    // The sprites of interface pictures.
    static constexpr uint8_t kPictureKind = 145;
    static constexpr uint32_t kPictureSpriteFlags = 0x80;
    static constexpr uint32_t kPixelExactFlag = 0x100000;

    struct eAnimation
    {
        eSprite* sprite = nullptr;
        bool ownsReference = false;
        int id = 0;
        int frame = 0;
        eHitMask* mask = nullptr;
    };

    eFXViewer();
    virtual ~eFXViewer();
    eFXViewer(const eFXViewer&) = delete;
    eFXViewer& operator=(const eFXViewer&) = delete;

    // With the hit-mask flag, every picture's mask is built again.
    virtual void RebuildHitMasks();

    void SetOwner(eDialog* owner) { m_owner = owner; }
    eDialog* Owner() const { return m_owner; }

    // The picture under the id is dropped; a path with fewer frames than the
    // one asked for adds nothing.
    void SetPicture(int id, const std::string& path, uint32_t flags);
    // One more reference on the sprite, frame 0.
    void AddAnimation(int id, eSprite* sprite);
    // The path as passed is the cache key (callers normalise it).
    eSprite* GetSprite(const std::string& path, bool pixelExact);
    // An id without a picture leaves none current.
    void SetAnimation(int id);
    eAnimation* FindAnimation(int id);
    const eAnimation* FindAnimation(int id) const;
    bool HasAnimation(int id) const { return FindAnimation(id) != nullptr; }
    void RemoveAnimation(int id);
    void Clear();
    int CurrentAnimation() const { return m_current; }
    const std::vector<eAnimation>& Animations() const { return m_animations; }
    size_t CachedSprites() const { return m_cache.size(); }

    // The current picture over the paint context's client rectangle.
    void Draw(ePaintContext& context);
    // Scaled to the rectangle's width and height where they are above 0.
    void DrawAnimation(ePaintContext& context, int x, int y, int width, int height, int id, uint32_t colour);
    void DrawAnimation(ePaintContext& context, int x, int y, int width, int height, int id);
    // Tiles cropped at the right and bottom, never scaled (unless stretched too).
    void DrawAnimationTiled(ePaintContext& context, int x, int y, int width, int height, int id);
    void DrawSprite(ePaintContext& context, eSprite& sprite, const eIntRect& rect);

    // The largest frame width and height among the pictures; (0, 0) without a current one.
    Point2i GetNaturalSize() const;
    // True without a current mask; the point in the dialog's coordinates.
    bool HitTest(const Point2i& point) const;
    // The frame rectangle of a picture, in its texture.
    static eIntRect FrameRect(const eAnimation& animation);
    // The number of frames of a sprite's bitmap (1 without a bitmap).
    static int FrameCount(const eSprite& sprite);

    uint32_t ViewerFlags() const { return m_viewerFlags; }
    void SetViewerFlag(uint32_t bit, bool on) { m_viewerFlags = on ? (m_viewerFlags | bit) : (m_viewerFlags & ~bit); }
    bool IsStretched() const { return (m_viewerFlags & ViewerStretch) != 0; }
    bool IsTiled() const { return (m_viewerFlags & ViewerTile) != 0; }
    bool IsCentred() const { return (m_viewerFlags & ViewerCentre) != 0; }
    bool HasHitMasks() const { return (m_viewerFlags & ViewerHitMasks) != 0; }
    bool IsFiltered() const { return (m_viewerFlags & ViewerFiltered) != 0; }
    uint32_t Colour() const { return m_colour; }
    void SetColour(uint32_t colour) { m_colour = colour; }
    const eHitMask* CurrentMask() const { return m_currentMask; }

private:
    void AddPicture(eSprite* sprite, bool ownsReference, int id, int frame);
    static eHitMask* BuildMask(eSprite& sprite);
    static void ReleaseEntry(eAnimation& animation);

    uint32_t m_viewerFlags = ViewerFiltered;
    eDialog* m_owner = nullptr;
    int m_current = -1;
    std::vector<eAnimation> m_animations;
    std::map<std::string, eSprite*> m_cache;
    uint32_t m_colour = kWhite;
    eHitMask* m_currentMask = nullptr;
};

} // namespace GUI
