/*
 * Keeps pictures under ids, picks the current one and draws it into a paint context, and builds
 * the bit grids that hit tests read. SetPicture and AddAnimation both end in AddPicture, which
 * stores the entry, builds its mask when masks are switched on and selects picture 0 if nothing is
 * current. Path pictures borrow their sprite from the viewer's cache, so removing an entry
 * releases a sprite only when the entry holds its own reference. Masks live in one map for the
 * whole program and viewers point into it, so ReleaseHitMasks must come after the last hit test.
 */
#include "gui/eFXViewer.h"

#include "core/eReferenced.h"
#include "gui/eDialog.h"
#include "gui/ePaintContext.h"
#include "render/images/eBitmap.h"
#include "render/eMaterial.h"
#include "render/sprites/eSprite.h"
#include "render/eSurface.h"

#include <algorithm>
#include <memory>

#include <emmintrin.h>

namespace GUI {

namespace {
// Each mask sits behind its own heap pointer and is refilled in place. Viewers keep the raw
// address, so replacing an entry's object instead of rebuilding it would leave them pointing at
// freed memory.
std::map<std::string, std::unique_ptr<eHitMask>> g_hitMasks;

// SetBlockParam channels that scale x and y.
constexpr int kScaleX = 8, kScaleY = 9;
// Alpha is the top byte, so one compare of the whole texel is enough and the colour bits cannot
// tip it: 0x40ffffff stays clear, 0x41000000 is set.
constexpr uint32_t kOpaqueFrom = 0x41000000u;

const eBitmap* BitmapOf(const eSprite& sprite)
{
    const Render::eMaterial* material = sprite.GetMaterial();
    return material ? material->GetBitmap(0) : nullptr;
}

Point2i SizeOf(const eIntRect& rect)
{
    return {rect.Width(), rect.Height()};
}

// The opaque bits of 32 texels, four compared at a time (unsigned through
// the signed compare, with the top bit flipped on both sides).
uint32_t OpaqueBits(const uint32_t* texels)
{
    const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u));
    // The compare is strictly greater, so the limit is one below the first opaque value:
    // 0x40ffffff, which becomes 0xc0ffffff with the top bit flipped.
    const __m128i limit = _mm_set1_epi32(int32_t((kOpaqueFrom - 1) ^ 0x80000000u));
    uint32_t bits = 0;
    for (int i = 0; i < 32; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        const __m128i opaque = _mm_cmpgt_epi32(_mm_xor_si128(four, flip), limit);
        // One sign bit comes back per texel, the lowest lane first. Texel 5 is lane 1 of the group
        // at i = 4, so it lands in bit 5.
        bits |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(opaque))) << i;
    }
    return bits;
}

// The bits of the texels first .. last - 1, bit 0 at the texel base.
uint32_t OpaqueBits(const uint32_t* texels, int first, int last, int base)
{
    uint32_t bits = 0;
    for (int i = first; i < last; ++i)
        bits |= uint32_t(texels[i] >= kOpaqueFrom) << (i - base);
    return bits;
}
} // namespace

// --- hit masks

void eHitMask::Build(eSprite& sprite, const Point2i& at)
{
    // The grid is emptied before any early return. A build that fails therefore leaves width and
    // height 0, and Test then refuses every point instead of using old bits.
    origin = at;
    width = height = wordsPerRow = 0;
    words.clear();
    const eIntRect frame = sprite.GetFrameRect();
    eSurface* surface = sprite.GetSurface();
    if (!surface || frame.IsEmpty())
        return;
    eRefPtr<eSurface> readable = eRefPtr<eSurface>::Adopt(surface->GetUncompressed32());
    if (!readable)
        return;
    // The grid stops where the readable picture does.
    const int right = std::min(frame.right, readable->GetWidth());
    const int bottom = std::min(frame.bottom, readable->GetHeight());
    if (right <= frame.left || bottom <= frame.top)
        return;
    eSurface::eLock lock(*readable);
    if (lock.start && lock.bytesPerPixel == 4) {
        width = right - frame.left;
        height = bottom - frame.top;
        // Rows are padded to whole words, so a width of 33 takes 2 words. Bit and the loops below
        // must use this same stride.
        wordsPerRow = (width + 31) / 32;
        words.assign(size_t(wordsPerRow) * size_t(height), 0);
        const int left = std::max(frame.left, 0);
        for (int y = std::max(frame.top, 0); y < bottom; ++y) {
            const uint8_t* row = lock.start + int64_t(y) * lock.pitch;
            // A row that would run past the locked memory ends the copy. The rows after it keep
            // the zeros from assign and count as transparent.
            if (lock.end && row + int64_t(right) * 4 > lock.end)
                break;
            const auto* texels = reinterpret_cast<const uint32_t*>(row);
            uint32_t* out = &words[size_t(y - frame.top) * size_t(wordsPerRow)];
            // Whole words at a time; texels left of the surface stay clear.
            for (int word = 0; word < wordsPerRow; ++word) {
                // first and last are columns of the frame, not of the surface. With a width of 40,
                // word 0 covers 0 to 31 and word 1 covers 32 to 39.
                const int first = std::max(word * 32, left - frame.left);
                const int last = std::min(word * 32 + 32, width);
                // The fast path reads 32 texels at once, so it is taken only for a word that
                // nothing cuts; at a width of 40, word 1 would otherwise read 24 texels too many.
                // A word wholly left of the surface has first beyond last and comes out as 0.
                out[word] = first == word * 32 && last == first + 32
                                ? OpaqueBits(texels + frame.left + first)
                                : OpaqueBits(texels + frame.left, first, last, word * 32);
            }
        }
    }
    readable->Unlock();
}

eHitMask* GetHitMask(const std::string& bitmapName)
{
    // An unknown name inserts a null entry, filled just below. The new mask has no size, so it
    // refuses every point until Build has run.
    std::unique_ptr<eHitMask>& mask = g_hitMasks[bitmapName];
    if (!mask)
        mask = std::make_unique<eHitMask>();
    return mask.get();
}

void ReleaseHitMasks()
{
    g_hitMasks.clear();
}

size_t HitMaskCount()
{
    return g_hitMasks.size();
}

Point2i FitSize(const Point2i& target, const Point2i& source, int mode)
{
    if (source.x == 0 || source.y == 0)
        return source;
    const float rx = float(target.x) / float(source.x);
    const float ry = float(target.y) / float(source.y);
    // Both sides take the same factor and are truncated. A 200 x 200 source in a 100 x 50 target
    // has ratios 0.5 and 0.25: mode 1 gives 50 x 50, mode 2 gives 100 x 100.
    auto scaled = [&](float factor) { return Point2i(int(float(source.x) * factor), int(float(source.y) * factor)); };
    switch (mode) {
    case 1: return scaled(std::min(rx, ry));
    case 2: return scaled(std::max(rx, ry));
    case 3: return target;
    default: return source;
    }
}

// --- the viewer

eFXViewer::eFXViewer() = default;

eFXViewer::~eFXViewer()
{
    Clear();
}

void eFXViewer::ReleaseEntry(eAnimation& animation)
{
    // Path pictures leave their sprite alone here, because that reference belongs to the cache and
    // Clear gives it back.
    if (animation.ownsReference && animation.sprite)
        animation.sprite->Release();
    animation.sprite = nullptr;
}

eHitMask* eFXViewer::BuildMask(eSprite& sprite)
{
    // Pictures without a bitmap (a solid colour, a surface of their own) have no mask.
    const eBitmap* bitmap = BitmapOf(sprite);
    if (!bitmap)
        return nullptr;
    // Sprites of the same bitmap share one mask, so the latest build decides what every viewer of
    // that bitmap tests against.
    eHitMask* mask = GetHitMask(bitmap->GetName());
    mask->Build(sprite, Point2i());
    return mask;
}

void eFXViewer::RebuildHitMasks()
{
    if (!HasHitMasks())
        return;
    for (eAnimation& animation : m_animations) {
        if (animation.sprite)
            animation.mask = BuildMask(*animation.sprite);
        // The current mask is a copy of the entry's pointer and has to be refreshed with it;
        // BuildMask may also have answered null.
        if (animation.id == m_current)
            m_currentMask = animation.mask;
    }
}

eSprite* eFXViewer::GetSprite(const std::string& path, bool pixelExact)
{
    // pixelExact counts only when the path is first loaded. Later calls get the cached sprite as
    // it was made.
    auto found = m_cache.find(path);
    if (found != m_cache.end())
        return found->second;
    // Held while the picture is read: a fatal error there may unwind.
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
    sprite->Load(path, kPictureKind, kPictureSpriteFlags | (pixelExact ? kPixelExactFlag : 0));
    m_cache.emplace(path, sprite.Get());
    // Detach leaves the single reference with the cache. Callers borrow the pointer and must not
    // release it; it lasts until Clear.
    return sprite.Detach();
}

int eFXViewer::FrameCount(const eSprite& sprite)
{
    const eBitmap* bitmap = BitmapOf(sprite);
    return bitmap ? int(bitmap->GetFrames().size()) : 1;
}

eIntRect eFXViewer::FrameRect(const eAnimation& animation)
{
    if (!animation.sprite)
        return {};
    const eBitmap* bitmap = BitmapOf(*animation.sprite);
    // A frame index outside the bitmap's list falls back to the rectangle the sprite shows at the
    // moment.
    if (bitmap && animation.frame >= 0 && size_t(animation.frame) < bitmap->GetFrames().size())
        return bitmap->GetFrames()[size_t(animation.frame)].rect;
    return animation.sprite->GetFrameRect();
}

// The sprite must not be null and the id must be free; both callers remove the id first, which
// keeps ids unique.
void eFXViewer::AddPicture(eSprite* sprite, bool ownsReference, int id, int frame)
{
    if (ownsReference)
        sprite->AddRef();
    eAnimation animation;
    animation.sprite = sprite;
    animation.ownsReference = ownsReference;
    animation.id = id;
    animation.frame = frame;
    if (HasHitMasks())
        animation.mask = BuildMask(*sprite);
    m_animations.push_back(animation);
    if (m_current != -1)
        return;
    // Only id 0 is selected by itself: adding picture 3 to an empty viewer leaves none current.
    // The selection comes before the sizing because GetNaturalSize answers (0, 0) while nothing is
    // current.
    SetAnimation(0);
    // A dialog without a size takes the natural one of its pictures.
    if (m_owner && m_owner->Width() == 0 && m_owner->Height() == 0)
        m_owner->SetSize(-1, -1);
}

void eFXViewer::SetPicture(int id, const std::string& path, uint32_t flags)
{
    RemoveAnimation(id);
    if (path.empty())
        return;
    eSprite* sprite = GetSprite(path, (flags & PictureNotPixelExact) == 0);
    // The low bits count only together with PictureFrame: 0x800003 asks for frame 3, a bare 3 for
    // frame 0.
    const int frame = (flags & PictureFrame) ? int(flags & 0xFFFF) : 0;
    if (frame < FrameCount(*sprite))
        AddPicture(sprite, false, id, frame);
}

void eFXViewer::AddAnimation(int id, eSprite* sprite)
{
    RemoveAnimation(id);
    if (sprite)
        AddPicture(sprite, true, id, 0);
}

void eFXViewer::SetAnimation(int id)
{
    // Selecting the current id again neither resets its frame nor repaints. A replaced picture
    // still gets through, since RemoveAnimation has set the current id to -1.
    if (id == m_current)
        return;
    if (eAnimation* animation = FindAnimation(id)) {
        m_current = id;
        m_currentMask = animation->mask;
        eSprite& sprite = *animation->sprite;
        if (sprite.GetAnimator())
            sprite.SetAnimator(nullptr);
        // Ids of the same path share one sprite, so the frame is applied at each switch. With ids
        // 0 and 1 on frames 0 and 2 of one file, the sprite shows whichever was selected last.
        sprite.SetFrame(animation->frame);
    } else {
        m_current = -1;
        m_currentMask = nullptr;
    }
    if (m_owner)
        m_owner->MarkDirty();
}

eFXViewer::eAnimation* eFXViewer::FindAnimation(int id)
{
    // The pointer returned goes into the vector, so adding or removing a picture invalidates it.
    for (eAnimation& animation : m_animations) {
        if (animation.id == id)
            return &animation;
    }
    return nullptr;
}

const eFXViewer::eAnimation* eFXViewer::FindAnimation(int id) const
{
    return const_cast<eFXViewer*>(this)->FindAnimation(id);
}

void eFXViewer::RemoveAnimation(int id)
{
    for (size_t i = 0; i < m_animations.size(); ++i) {
        if (m_animations[i].id != id)
            continue;
        // The entry is copied and erased before its reference goes, so the list never holds a
        // sprite that the release may have destroyed.
        eAnimation gone = m_animations[i];
        m_animations.erase(m_animations.begin() + std::ptrdiff_t(i));
        ReleaseEntry(gone);
        if (id == m_current) {
            m_current = -1;
            m_currentMask = nullptr;
        }
        return;
    }
}

void eFXViewer::Clear()
{
    // Both containers are swapped out first, so the viewer is already empty while sprites are
    // released. Entries of cached sprites may dangle in the second loop; ReleaseEntry only nulls
    // their pointer because ownsReference is false.
    std::map<std::string, eSprite*> cache;
    cache.swap(m_cache);
    std::vector<eAnimation> animations;
    animations.swap(m_animations);
    m_current = -1;
    m_currentMask = nullptr;
    for (auto& [path, sprite] : cache)
        sprite->Release();
    for (eAnimation& animation : animations)
        ReleaseEntry(animation);
}

// --- drawing

void eFXViewer::Draw(ePaintContext& context)
{
    eAnimation* animation = FindAnimation(m_current);
    if (!animation || !animation->sprite)
        return;
    const eIntRect area = context.GetClientRect();
    if (IsTiled())
        DrawAnimationTiled(context, 0, 0, area.Width(), area.Height(), m_current);
    else
        DrawSprite(context, *animation->sprite, area);
}

void eFXViewer::DrawSprite(ePaintContext& context, eSprite& sprite, const eIntRect& rect)
{
    Point2i at{rect.left, rect.top};
    // With the pivot in the sprite's middle, the drawing point moves to the middle of the
    // rectangle further down: left 10 and width 100 give x = 60.
    if (IsCentred()) {
        sprite.Refresh();
        sprite.CenterPivot();
    }
    // The geometry starts afresh every time, so no scale or colour of an
    // earlier draw stays on the vertices.
    sprite.RebuildVertices();
    if (IsStretched()) {
        const Point2i size = SizeOf(sprite.VisibleRect());
        if (size.x > 0 && size.y > 0) {
            // Each axis has its own factor, so the proportions may change: a 64 wide picture in a
            // 160 wide rectangle is scaled by 2.5.
            sprite.SetBlockParam(kScaleX, float(rect.Width()) / float(size.x));
            sprite.SetBlockParam(kScaleY, float(rect.Height()) / float(size.y));
        }
    }
    if (IsCentred()) {
        at.x += rect.Width() / 2;
        at.y += rect.Height() / 2;
    }
    if (m_colour != kWhite)
        sprite.SetColor(m_colour);
    if (Render::eMaterial* material = sprite.GetMaterial()) {
        const uint32_t flags = material->GetFlags() & ~Render::eMaterial::FlagFiltered;
        material->SetFlags(flags | (IsFiltered() ? Render::eMaterial::FlagFiltered : 0));
    }
    context.DrawPictureAt(sprite, at);
}

void eFXViewer::DrawAnimation(ePaintContext& context, int x, int y, int width, int height, int id, uint32_t colour)
{
    eAnimation* animation = FindAnimation(id);
    if (!animation || !animation->sprite)
        return;
    eSprite& sprite = *animation->sprite;
    // The viewer's stretch and centre flags play no part here. The size arguments alone decide the
    // scale, and the colour is set even when it is white.
    sprite.RebuildVertices();
    const Point2i size = SizeOf(sprite.VisibleRect());
    if (width > 0 && size.x > 0)
        sprite.SetBlockParam(kScaleX, float(width) / float(size.x));
    if (height > 0 && size.y > 0)
        sprite.SetBlockParam(kScaleY, float(height) / float(size.y));
    if (Render::eMaterial* material = sprite.GetMaterial()) {
        const uint32_t flags = material->GetFlags() & ~Render::eMaterial::FlagFiltered;
        material->SetFlags(flags | (IsFiltered() ? Render::eMaterial::FlagFiltered : 0));
    }
    sprite.SetColor(colour);
    context.DrawPictureAt(sprite, {x, y});
}

void eFXViewer::DrawAnimation(ePaintContext& context, int x, int y, int width, int height, int id)
{
    DrawAnimation(context, x, y, width, height, id, m_colour);
}

void eFXViewer::DrawAnimationTiled(ePaintContext& context, int x, int y, int width, int height, int id)
{
    eAnimation* animation = FindAnimation(id);
    if (!animation || !animation->sprite)
        return;
    eSprite& sprite = *animation->sprite;
    const eIntRect frame = sprite.GetFrameRect();
    const int sw = frame.Width(), sh = frame.Height();
    // A frame without a size tiles nothing (and divides by nothing).
    if (sw <= 0 || sh <= 0)
        return;
    // The count may be fractional: width 100 over a 40 wide frame gives 2.5, so tiles start at 0,
    // 40 and 80, and the last is cropped to 20.
    const float nx = float(width) / float(sw);
    const float ny = float(height) / float(sh);
    for (int i = 0; float(i) < nx; ++i) {
        const float fx = std::min(1.0f, nx - float(i));
        const int tileWidth = int(fx * float(sw) + 0.5f);
        for (int j = 0; float(j) < ny; ++j) {
            const float fy = std::min(1.0f, ny - float(j));
            const int tileHeight = int(fy * float(sh) + 0.5f);
            const eIntRect crop{frame.left, frame.top, frame.left + tileWidth, frame.top + tileHeight};
            // Inner tiles share the full crop, so the rectangles are set again only when the crop
            // changes, as at the right and bottom edges.
            if (!(sprite.GetSourceRect() == crop))
                sprite.SetRects(crop, frame);
            const int left = i * sw + x, top = j * sh + y;
            DrawSprite(context, sprite, {left, top, left + tileWidth, top + tileHeight});
        }
    }
}

// --- size and hit test

Point2i eFXViewer::GetNaturalSize() const
{
    if (!FindAnimation(m_current))
        return {};
    Point2i size;
    // The axes are taken separately: pictures of 100 x 20 and 30 x 50 give 100 x 50.
    for (const eAnimation& animation : m_animations) {
        const eIntRect rect = FrameRect(animation);
        size.x = std::max(size.x, rect.Width());
        size.y = std::max(size.y, rect.Height());
    }
    return size;
}

bool eFXViewer::HitTest(const Point2i& point) const
{
    // A missing mask accepts every point, while a mask whose build failed accepts none.
    return !m_currentMask || m_currentMask->Test(point);
}

} // namespace GUI
