/*
 * Caches marked-up text as pixels: a label is laid out and drawn once into a rectangle of a shared
 * page sprite, and later draws only point that sprite at the rectangle. Select picks or makes the
 * current label, SetText renders it when the text differs, and DrawAt or DrawInDialog draws it and
 * uses up the selection. EndFrame drops labels that were not drawn in the frame and returns their
 * rectangles to the page packers. Dialogs reserve rectangles in a second pool of pages through the
 * same packing code. The state is one static object without a lock, so calls must stay on one
 * thread.
 */
#include "render/text/eTextRender.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "geometry/eMatrix.h"
#include "core/eVector.h"
#include "io/eIOSystem.h"
#include "io/eResourceName.h"
#include "render/eCamera.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/ePipeline.h"
#include "render/sprites/eSprite.h"
#include "render/eSurface.h"
#include "render/text/eTextDraw.h"
#include "render/text/eTextFont.h"
#include "render/text/eTextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace TextRender {

namespace {

constexpr uint32_t kPageKind = 145;
constexpr uint32_t kPageFlags = eSprite::FlagPixelExact | eSprite::BlendAlpha | eSprite::FlagAlphaSurface;

struct ePage
{
    // Set when EndFrame returns a rectangle, so that the page is pruned once after the whole sweep
    // and not once per dropped label.
    bool needsPruning = false;
    eRefPtr<eSprite> sprite;
    eRectPacker packer{0};
};

struct eLabel
{
    std::string text;
    Text::eLayout layout;
    // In page coordinates while page is set; otherwise it sits at the origin and carries only the
    // measured size.
    eIntRect rect;
    // Borrowed from the pool. The pool holds pages by unique_ptr, so this pointer survives the
    // growth of the vector.
    ePage* page = nullptr;
    // The frame counter at the last draw; -1 is below every frame number, so a label that was
    // never drawn goes at the next EndFrame.
    int lastDrawn = -1;
    // Set once the text was laid out: an empty text or one larger than a
    // page has no page and draws nothing, quietly.
    bool rendered = false;
};

struct eDialogRecord
{
    eIntRect rect;
    ePage* page = nullptr;
};

using ePool = std::vector<std::unique_ptr<ePage>>;

struct eState
{
    // Keyed by the owner's bare address, which is never dereferenced here, and an index that tells
    // apart the labels of one owner.
    std::map<std::pair<const void*, int>, std::unique_ptr<eLabel>> labels;
    std::map<const void*, eDialogRecord> dialogs;
    ePool textPages;
    ePool dialogPages;
    eLabel* current = nullptr;
    int frame = 0;
    ePictureDrawer pictureDrawer = nullptr;
    bool warnedNoLabel = false;
};
eState& State()
{
    static eState state;
    return state;
}

const char* const kTextPool = "text_buffer";
// Anchors beyond this many pixels are nowhere near any screen.
constexpr float kFarPixel = 1.0e8f;
const char* const kDialogPool = "dialog_buffer";

// The caller takes ownership; the packer starts with the whole page free.
ePage* NewPage()
{
    auto page = std::make_unique<ePage>();
    page->sprite = eRefPtr<eSprite>::Adopt(new eSprite());
    page->sprite->CreateSurface({kPageSide, kPageSide}, kPageKind, kPageFlags);
    if (Render::eMaterial* material = page->sprite->GetMaterial())
        material->SetFlags(material->GetFlags() & ~Render::eMaterial::FlagFiltered);
    page->sprite->SetRects({0, 0, kPageSide, kPageSide}, {0, 0, kPageSide, kPageSide});
    page->packer.AddFree({0, 0, kPageSide, kPageSide});
    return page.release();
}

// The first page of the pool with room for the rectangle, else a new one;
// null for a rectangle no page holds.
ePage* FindPage(ePool& pool, eIntRect& rect)
{
    // Checked before the search, because otherwise a rectangle that can never fit would add a
    // fresh page on every call.
    if (rect.Width() > kPageSide || rect.Height() > kPageSide || rect.IsEmpty())
        return nullptr;
    // Insert takes the rectangle by reference; callers go on to use it as the place within the
    // page.
    for (const std::unique_ptr<ePage>& page : pool)
        if (page->packer.Insert(rect))
            return page.get();
    pool.emplace_back(NewPage());
    return pool.back()->packer.Insert(rect) ? pool.back().get() : nullptr;
}

// Only the packer learns of the return: the pixels stay, and the caller must drop or replace its
// own page and rectangle, or the same area would be handed out twice.
void GiveBack(ePage& page, const eIntRect& rect, bool pruneNow)
{
    page.packer.AddFree(rect);
    if (pruneNow)
        page.packer.Prune();
    else
        page.needsPruning = true;
}

void RenderLabel(eLabel& label)
{
    // The old rectangle goes back first so that the new text can reuse its space. Clearing the
    // page also keeps the early returns below from leaving a label that points at freed space.
    if (label.page) {
        GiveBack(*label.page, label.rect, true);
        label.page = nullptr;
    }
    label.rendered = true;
    // The list is shared by all layouts, so it has to be measured and drawn before any other text
    // is laid out.
    Text::eCommandList& list = label.layout.Layout(label.text);
    const Point2i size = list.Measure(false);
    eIntRect rect{0, 0, size.x, size.y};
    label.rect = rect;
    if (rect.IsEmpty())
        return;
    if (size.x > kPageSide || size.y > kPageSide) {
        Core::LogWarning(__FILE__, __LINE__,
                         Core::format("Text label of %1% x %2% pixels is larger than a text page and is not drawn: %3%") %
                             size.x % size.y % label.text);
        return;
    }
    ePage* page = FindPage(State().textPages, rect);
    if (!page)
        return;
    label.page = page;
    label.rect = rect;
    eSprite& sprite = *page->sprite;
    eSurface* surface = sprite.GetSurface();
    Text::ePixels pixels;
    // One lock for clearing and drawing, of the label's rectangle only: the
    // device takes back that much of the page once per label.
    if (!surface || !Text::LockPixels(*surface, pixels, &rect))
        return;
    // The pixel pointer addresses the page's origin, not the locked rectangle's corner, hence the
    // added top and left. Clearing is needed because a reused rectangle still holds the pixels of
    // an earlier label.
    for (int y = rect.top; y < rect.bottom; ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(pixels.data + ptrdiff_t(y) * pixels.pitch) + rect.left, rect.Width(),
                    0u);
    list.Draw(sprite, rect);
    surface->Unlock();
}

// Gives the current label if its text was rendered. The warning appears once until Startup or
// Shutdown resets it, since a wrong call would otherwise log every frame. The label returned may
// still have no page, which callers check themselves.
eLabel* DrawableLabel()
{
    eState& state = State();
    eLabel* label = state.current;
    if (!label || !label->rendered) {
        if (!state.warnedNoLabel) {
            state.warnedNoLabel = true;
            Core::LogWarning(__FILE__, __LINE__,
                             label ? "A text label was drawn before its text was set; it is not drawn"
                                   : "A text label was drawn without one selected; nothing is drawn");
        }
        state.current = nullptr;
        return nullptr;
    }
    return label;
}

// The label rectangle's corner for an anchor: w / 2 or w to the left, h / 2
// or h up, by the flags.
Point2i Align(const eIntRect& rect, int flags, const Point2i& anchor)
{
    // The low four bits choose the horizontal shift, the next four the vertical one. With flags
    // 0x21, a label of 101 x 20 and the anchor (200, 100), x becomes 200 - 50 = 150 and y becomes
    // 100 - 20 = 80. Other values leave their axis at the anchor.
    const int w = rect.Width(), h = rect.Height();
    Point2i at = anchor;
    switch (flags & 0xF) {
    case 1: at.x -= w / 2; break;
    case 2: at.x -= w; break;
    default: break;
    }
    switch (flags >> 4 & 0xF) {
    case 1: at.y -= h / 2; break;
    case 2: at.y -= h; break;
    default: break;
    }
    return at;
}

// All labels of a page share its sprite, so its rectangles must be set again before each draw.
void PointAtLabel(eSprite& sprite, const eLabel& label)
{
    sprite.SetRects(label.rect, {0, 0, kPageSide, kPageSide});
    sprite.SetPivot({0, 0});
}

void ClearPool(ePool& pool)
{
    pool.clear();
}

// Writes one bitmap per page, such as text_buffer0.bmp for the first. A failed page clears ok and
// the loop carries on with the next; ok is never set back to true, so one flag can gather the
// results of both pools.
void StorePool(const ePool& pool, const char* name, bool& ok)
{
    for (size_t i = 0; i < pool.size(); ++i) {
        const std::string path = (Core::format("@/screenshots/%1%%2%.bmp") % name % int(i)).str();
        eSurface* surface = pool[i]->sprite->GetSurface();
        bool saved = false;
        std::string reason;
        try {
            // The trap lives only inside the try block, where a fatal error raised while saving is
            // caught and becomes the reason in the warning.
            Core::eFatalErrorTrap trap;
            IO::System::CreatePath(IO::ExpandPath("@/screenshots/"));
            saved = surface && surface->SaveImage(path);
        } catch (const Core::eTrappedError& error) {
            reason = error.what();
        }
        if (!saved) {
            ok = false;
            Core::LogWarning(__FILE__, __LINE__,
                             Core::format("Can't store text render surface \"%1%\"%2%") % path %
                                 (reason.empty() ? std::string() : ": " + reason));
        }
    }
}

} // namespace

void Startup()
{
    Text::LoadFonts();
    Text::CreateLayers();
    State().warnedNoLabel = false;
}

void Shutdown()
{
    eState& state = State();
    // The labels hold references to fonts and bare pointers to pages, so they go before either.
    // The picture drawer is kept over a shutdown.
    state.current = nullptr;
    state.labels.clear();
    ClearPool(state.textPages);
    state.dialogs.clear();
    ClearPool(state.dialogPages);
    Text::ReleaseFonts();
    Text::ReleaseLayers();
    state.frame = 0;
    state.warnedNoLabel = false;
}

void ReleaseFonts()
{
    // Laid-out labels hold their fonts; they render again with the new ones.
    eState& state = State();
    // Dropping every label frees all text rectangles at once, so the packers are simply rebuilt
    // and the page surfaces kept. Dialog pages hold no label and are left alone.
    state.current = nullptr;
    state.labels.clear();
    for (const std::unique_ptr<ePage>& page : state.textPages) {
        page->packer = eRectPacker(0);
        page->packer.AddFree({0, 0, kPageSide, kPageSide});
        page->needsPruning = false;
    }
    Text::ReleaseFonts();
}

// Nothing is rendered here: labels come back when their owners select them and set their text
// again.
void ReloadFonts()
{
    Text::LoadFonts();
}

// Returns true when the label has no pixels on a page, which tells the caller to set its text.
// This also holds on every call for a label whose text is empty or too large; SetText then returns
// early if the text is the same.
bool Select(const void* owner, int index)
{
    eState& state = State();
    std::unique_ptr<eLabel>& slot = state.labels[{owner, index}];
    if (!slot) {
        slot = std::make_unique<eLabel>();
        slot->layout.Begin(nullptr);
    }
    state.current = slot.get();
    return !slot->page;
}

void SetText(const std::string& markup)
{
    eLabel* label = State().current;
    if (!label || (label->rendered && label->text == markup))
        return;
    if (!label->rendered && markup.empty())
        return; // the empty text renders nothing
    label->text = markup;
    RenderLabel(*label);
}

// Uses the same anchor and alignment as DrawAt but ignores its scale. It leaves the selection in
// place, so it has to be called between SetText and the draw. On false, out is untouched.
bool PlacedRect(const Render::ePipeline* context, const Vector3& world, int layer, int flags, eIntRect& out)
{
    const eLabel* label = State().current;
    if (!label || !label->rendered || !label->page)
        return false;
    const Vector3 anchor = Render::ScreenPointOnLayer(context, world, layer);
    if (!(std::fabs(anchor.x) < kFarPixel && std::fabs(anchor.y) < kFarPixel))
        return false;
    const Point2i corner = Align(label->rect, flags, {int(anchor.x), int(anchor.y)});
    out = {corner.x, corner.y, corner.x + label->rect.Width(), corner.y + label->rect.Height()};
    return true;
}

void DrawAt(Render::ePipeline* context, const Vector3& world, int layer, int flags, float alpha, float scale)
{
    eLabel* label = DrawableLabel();
    if (!label)
        return;
    eState& state = State();
    // Marked before the early returns, so that a label with no page or with an anchor out of range
    // still counts as drawn and is not laid out anew each frame.
    label->lastDrawn = state.frame;
    // One selection serves one draw; the next needs another Select.
    state.current = nullptr;
    if (!label->page)
        return;

    // The test is written as a negated "less than" because comparisons with NaN are false, so NaN
    // is turned away too. The bound also keeps the casts to int below in range.
    const Vector3 anchor = Render::ScreenPointOnLayer(context, world, layer);
    // A point on the camera's plane projects without bound (or to no number).
    if (!(std::fabs(anchor.x) < kFarPixel && std::fabs(anchor.y) < kFarPixel))
        return;
    const Point2i corner = Align(label->rect, flags, {int(anchor.x), int(anchor.y)});

    eSprite& sprite = *label->page->sprite;
    PointAtLabel(sprite, *label);
    sprite.RebuildVertices();
    // The fraction is cut off, so 0.5 gives 127. Values of 1 and above give 255; zero, negative
    // values and NaN give 0.
    sprite.SetAlpha(uint8_t(alpha >= 1.0f ? 255.0f : alpha > 0.0f ? alpha * 255.0f : 0.0f));
    sprite.SetBlockParam(7, scale);
    // The flag is set or cleared on every draw, since the last label drawn from this page may have
    // had another scale. Filtering is used only when the text is scaled.
    if (Render::eMaterial* material = sprite.GetMaterial()) {
        const uint32_t filtered = Render::eMaterial::FlagFiltered;
        material->SetFlags(scale != 1.0f ? material->GetFlags() | filtered : material->GetFlags() & ~filtered);
    }
    Matrix34 placed = Matrix34::Identity;
    placed.T = {float(corner.x), float(corner.y), anchor.z};
    sprite.Render(context, layer, placed, nullptr);
}

void DrawInDialog(GUI::ePaintContext* context, const Point2i& position, int flags)
{
    eLabel* label = DrawableLabel();
    if (!label)
        return;
    eState& state = State();
    label->lastDrawn = state.frame;
    state.current = nullptr;
    if (!label->page || !state.pictureDrawer)
        return;
    eSprite& sprite = *label->page->sprite;
    PointAtLabel(sprite, *label);
    state.pictureDrawer(context, sprite, Align(label->rect, flags, position));
}

void EndFrame()
{
    eState& state = State();
    for (auto at = state.labels.begin(); at != state.labels.end();) {
        eLabel& label = *at->second;
        // A label drawn in frame 7 has lastDrawn 7 and survives the sweep that ends frame 7;
        // without another draw it goes in the sweep that ends frame 8.
        if (label.lastDrawn >= state.frame) {
            ++at;
            continue;
        }
        if (label.page)
            GiveBack(*label.page, label.rect, false);
        // The label is about to be destroyed, so a selection left over from this frame must not
        // keep pointing at it.
        if (state.current == &label)
            state.current = nullptr;
        at = state.labels.erase(at);
    }
    for (const std::unique_ptr<ePage>& page : state.textPages)
        if (page->needsPruning) {
            page->needsPruning = false;
            page->packer.Prune();
        }
    ++state.frame;
}

void Forget(const void* owner)
{
    eState& state = State();
    // Keys sort by owner first and index second, so the lowest and highest int enclose all labels
    // of this owner, negative indices included.
    auto first = state.labels.lower_bound({owner, std::numeric_limits<int>::min()});
    auto last = state.labels.upper_bound({owner, std::numeric_limits<int>::max()});
    for (auto at = first; at != last; ++at) {
        eLabel& label = *at->second;
        if (label.page)
            GiveBack(*label.page, label.rect, true);
        if (state.current == &label)
            state.current = nullptr;
    }
    state.labels.erase(first, last);
}

void SetPictureDrawer(ePictureDrawer drawer)
{
    State().pictureDrawer = drawer;
}

// Returns a new sprite that shows the reserved part of a shared page; no pointer to it is kept
// here, so it passes to the caller. The area stays reserved until ReleaseDialogSurface or the next
// reservation for the same dialog. On failure the dialog has no surface at all, because the old
// one was released first. The pixels are not cleared here.
eSprite* ReserveDialogSurface(const void* dialog, int width, int height, uint32_t spriteFlags)
{
    eState& state = State();
    // A dialog gives its old rectangle back before it takes a new one.
    ReleaseDialogSurface(dialog);
    eIntRect rect{0, 0, width, height};
    ePage* page = FindPage(state.dialogPages, rect);
    if (!page) {
        Core::LogWarning(__FILE__, __LINE__,
                         Core::format("A dialog surface of %1% x %2% pixels does not fit a dialog buffer page") % width %
                             height);
        return nullptr;
    }
    state.dialogs[dialog] = {rect, page};
    auto* sprite = new eSprite();
    sprite->SetFlags(spriteFlags & ~eSprite::FlagColourQuad);
    Render::eMaterial* material = sprite->GetMaterial();
    material->SetDiffuseSurface(page->sprite->GetSurface());
    material->SetFlags(material->GetFlags() & ~Render::eMaterial::FlagFiltered);
    sprite->SetBlend(spriteFlags);
    sprite->SetRects(rect, rect);
    return sprite;
}

// The area can go to another dialog right after this, so a sprite made for it must no longer be
// drawn. Does nothing for a dialog without a reservation.
void ReleaseDialogSurface(const void* dialog)
{
    eState& state = State();
    auto found = state.dialogs.find(dialog);
    if (found == state.dialogs.end())
        return;
    if (found->second.page)
        GiveBack(*found->second.page, found->second.rect, true);
    state.dialogs.erase(found);
}

bool StoreSurfaces()
{
    bool ok = true;
    StorePool(State().textPages, kTextPool, ok);
    StorePool(State().dialogPages, kDialogPool, ok);
    return ok;
}

bool FindLabel(const void* owner, int index, eLabelInfo& info)
{
    const eState& state = State();
    auto found = state.labels.find({owner, index});
    if (found == state.labels.end())
        return false;
    const eLabel& label = *found->second;
    info.text = label.text;
    info.rect = label.rect;
    info.lastDrawn = label.lastDrawn;
    info.page = -1;
    // Page pointers in the pool are not null, so a label without a page matches none and keeps -1.
    for (size_t i = 0; i < state.textPages.size(); ++i)
        if (state.textPages[i].get() == label.page)
            info.page = int(i);
    return true;
}

int LabelCount()
{
    return int(State().labels.size());
}

// Pages are added on demand and stay until Shutdown, so this is also the highest number in use
// since then.
int PageCount(bool dialogPool)
{
    return int((dialogPool ? State().dialogPages : State().textPages).size());
}

// The sprite stays owned by the pool; an index out of range, negative ones included, gives null.
eSprite* Page(bool dialogPool, int index)
{
    const ePool& pool = dialogPool ? State().dialogPages : State().textPages;
    return index >= 0 && size_t(index) < pool.size() ? pool[size_t(index)]->sprite.Get() : nullptr;
}

int FrameCounter()
{
    return State().frame;
}

} // namespace TextRender
