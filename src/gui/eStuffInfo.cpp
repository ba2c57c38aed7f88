/*
 * Carries a dragged item: how many units are taken, and the picture that follows the pointer. A
 * timer polls the modifier keys, GetDefaultAmount turns them into an amount, and SetAmount stores
 * it, flags a redraw and notifies the source. Draw renders the picture again when it is flagged or
 * its target has changed, chooses the cursor and paints at the mouse. The text sprite, the target
 * request and the record of the last rendering are shared by all payloads, so they outlive a
 * single drag until ReleaseDragTextSprite.
 */
#include "gui/eStuffInfo.h"

#include "core/eClockTicks.h"
#include "gui/eDesktop.h"
#include "gui/eDialog.h"
#include "gui/eGUICursor.h"
#include "gui/ePaintContext.h"
#include "render/eRenderDevice.h"
#include "render/eTarget.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace GUI {

namespace {
constexpr uint32_t kTextSpriteKind = 145;
constexpr uint32_t kTextSpriteFlags = 0x100000;
constexpr int kTextWidth = 256;
constexpr int kTextHeight = 16;
constexpr const char* kLabelStyle = "<s(8)e(shadow)>";
constexpr int kStageLeave = 2;
constexpr int kHoldCursor = 2;
constexpr int kDefaultCursor = 0;

eRefPtr<eSprite> g_textSprite;
std::unique_ptr<Render::eTargetRequest> g_pictureRequest;
// Whether the picture's target was asked for (its atlas entry then needs giving back).
bool g_pictureAsked = false;
// The target and the manager's generation the picture was last rendered into:
// a target moved in the atlas or made again holds it no more.
const Render::eTarget* g_renderedInto = nullptr;
uint32_t g_renderedGeneration = 0;
} // namespace

void CreateDragTextSprite()
{
    // Surfaces need the device: without one (tools, tests) the sprite comes with the first picture.
    if (!g_textSprite && RenderDevice()) {
        g_textSprite = eRefPtr<eSprite>::Adopt(new eSprite());
        g_textSprite->CreateSurface({kTextWidth, kTextHeight}, kTextSpriteKind, kTextSpriteFlags);
    }
    // This only describes the target wanted; none is taken until RenderPicture asks for it.
    if (!g_pictureRequest)
        g_pictureRequest = std::make_unique<Render::eTargetRequest>(
            Point2i{DragNDrop::eStuffInfo::kWidth, DragNDrop::eStuffInfo::kHeight}, false);
}

void ReleaseDragTextSprite()
{
    g_textSprite = nullptr;
    // The request holds the id to release, so this has to come before the reset.
    if (g_pictureRequest && g_pictureAsked)
        Render::TargetManager().Release(g_pictureRequest->id);
    g_pictureRequest.reset();
    g_pictureAsked = false;
    g_renderedInto = nullptr;
}

eSprite* GetDragTextSprite()
{
    return g_textSprite.Get();
}

} // namespace GUI

namespace GUI::DragNDrop {

namespace {
eStuffServices g_services;

Point2i CellSize()
{
    return g_services.inventoryCellSize ? g_services.inventoryCellSize() : Point2i{0, 0};
}

// One label rendered into the text sprite and its text's own rectangle
// copied into the picture, its corner on the point (its right or bottom edge
// there when asked).
void DrawLabel(Render::eTarget& picture, const std::string& text, const Point2i& at, bool fromRight, bool fromBottom)
{
    CreateDragTextSprite();
    eSprite* label = GetDragTextSprite();
    if (!label || text.empty())
        return;
    const eIntRect whole{0, 0, kTextWidth, kTextHeight};
    const Point2i size = MeasureText(text, kLabelStyle);
    // Text larger than the sprite is cut to it: a measured 300 by 12 uses 256 by 12.
    const eIntRect used{0, 0, std::clamp(size.x, 0, whole.right), std::clamp(size.y, 0, whole.bottom)};
    if (used.IsEmpty())
        return;
    // The sprite is shared between labels, so the full rectangles are set first to let the clear
    // wipe the previous text entirely.
    label->SetRects(whole, whole);
    label->Clear(0);
    {
        // The block ends the paint context before the sprite is copied into the picture.
        ePaintContext context(*label);
        context.DrawText(text, kLabelStyle);
    }
    label->SetRects(used, used);
    // With the right edge asked for, a text 20 wide at x 64 is placed from 44 to 64.
    label->BlitTo(picture, {fromRight ? at.x - used.right : at.x, fromBottom ? at.y - used.bottom : at.y});
    label->SetRects(whole, whole);
}
} // namespace

eStuffServices& StuffServices()
{
    return g_services;
}

uint8_t PulseAlpha(int64_t milliseconds)
{
    // A triangle wave with a period of 1024 ms: 0 ms gives 256, capped to 255; 256 ms gives 128;
    // 512 ms gives 0, raised to 20; then it climbs back.
    const int64_t e = std::llabs(256 - (milliseconds / 2) % 512);
    return uint8_t(std::min<int64_t>(255, std::max<int64_t>(20, e)));
}

int eStuffInfo::Kind()
{
    // The number is taken once, on the first call, and shared by all payloads of this class.
    static const int kind = NextKind();
    return kind;
}

eStuffInfo::eStuffInfo(eDialog* sourceDialog, const Inventory::eLocation& where)
    : location(where)
{
    kind = Kind();
    const Point2i size = PictureSize();
    // Half the size to the left and up, so the picture is centred on the pointer: 96 by 64 gives
    // -48, -32.
    pictureOffset = {-(size.x / 2), -(size.y / 2)};
    SetAmount(HeldCount());
    SetTimer(kPollTimer, 1);
    // Stored after SetAmount, so a notification raised by the initial amount goes out before this
    // assignment.
    source = sourceDialog;
}

eStuffInfo::~eStuffInfo() = default;

int32_t eStuffInfo::HeldCount() const
{
    return Inventory::CountOf(location.GetItem());
}

Point2i eStuffInfo::PictureSize() const
{
    const eStuff* stuff = location.GetStuff();
    if (!stuff)
        return {0, 0};
    const Point2i cell = CellSize();
    return {stuff->inventory.width * cell.x, stuff->inventory.height * cell.y};
}

void eStuffInfo::SetAmount(int32_t amount)
{
    // With 5 held, 9 becomes 5 and -1 becomes 0. The inner max keeps the upper bound from dropping
    // below the lower one, which clamp does not allow.
    amount = std::clamp(amount, 0, std::max(0, HeldCount()));
    if (amount == GetAmount())
        return;
    location.SetAmount(amount);
    m_redraw = true;
    Notify(kStageAmount, source);
}

int32_t eStuffInfo::GetDefaultAmount() const
{
    const int32_t count = HeldCount();
    if (count <= 0)
        return 0;
    // A value of -1 means the keys have not been polled yet, and the whole count is taken. Ctrl is
    // tested before Shift and wins when both are held. With 25 held and a block of 10, Ctrl gives
    // 10, Shift 1 and neither 25; with 7 held, Ctrl gives 7.
    if (m_modifiers != -1) {
        if (m_modifiers & Input::kCtrl) {
            const eStuff* stuff = location.GetStuff();
            return stuff ? std::min(stuff->inventory.block, count) : count;
        }
        if (m_modifiers & Input::kShift)
            return 1;
    }
    return count;
}

Inventory::eLocation eStuffInfo::GetSourceLocation() const
{
    if (!location.GetItem())
        return {};
    Inventory::eLocation from = location;
    from.SetAmount(GetAmount());
    return from;
}

void eStuffInfo::OnTimer(int id)
{
    if (id != kPollTimer)
        return;
    // The source told of a new amount may end the drag: this payload goes after the step.
    eStep step(*this);
    // Set again before the early return, so polling goes on at this interval even while the keys
    // stay the same.
    SetTimer(kPollTimer, kPollMs);
    const int32_t modifiers = GetKeyModifiers();
    // The amount is recomputed only when the keys change, so one set by other means is not
    // overwritten at every poll.
    if (modifiers == m_modifiers)
        return;
    m_modifiers = modifiers;
    const int32_t amount = GetDefaultAmount();
    if (amount != GetAmount()) {
        SetAmount(amount);
        RequestHoverUpdate(true);
    }
}

bool eStuffInfo::OnStage(int stage)
{
    // Leaving a target undoes what hovering may have changed: the amount returns to the one the
    // keys ask for and the hover cursor is dropped.
    if (stage == kStageLeave) {
        SetAmount(GetDefaultAmount());
        m_hoverCursor = nullptr;
    }
    return false;
}

void eStuffInfo::SetHoverCursor(eSprite* cursor)
{
    m_hoverCursor = cursor;
}

void eStuffInfo::RenderPicture()
{
    if (!g_pictureRequest)
        return;
    // Set before the result is known, so that the request is given back on release even if no
    // target came.
    g_pictureAsked = true;
    Render::eTarget* picture = Render::TargetManager().GetTarget(*g_pictureRequest);
    if (!picture)
        return;
    // Recorded before the item is checked: a picture left empty also counts as rendered, and Draw
    // does not repeat the work each time.
    g_renderedInto = picture;
    g_renderedGeneration = Render::TargetManager().Generation();
    picture->Clear(0, 1.0f, 0);
    eStuff* stuff = location.GetStuff();
    if (!stuff)
        return;
    const Point2i size = PictureSize();
    if (eSprite* item = stuff->GetInventoryPicture(0)) {
        const eIntRect shown = item->VisibleRect();
        // Centred in the item's cells: 64 wide with 50 shown starts at 7.
        item->BlitTo(*picture, {(size.x - shown.Width()) / 2, (size.y - shown.Height()) / 2});
    }
    // The amount goes in the top right corner and only above 1; the description goes along the
    // bottom left.
    if (GetAmount() > 1)
        DrawLabel(*picture, std::to_string(GetAmount()), {size.x, 0}, true, false);
    DrawLabel(*picture, stuff->GetDescription(), {0, size.y}, false, true);
}

bool eStuffInfo::Draw(ePaintContext& context)
{
    eStep step(*this);
    // A target moved in the atlas or made again since holds the picture no more.
    if (!m_redraw && g_pictureRequest && g_pictureAsked &&
        (g_renderedInto != Render::TargetManager().GetTarget(*g_pictureRequest) ||
         g_renderedGeneration != Render::TargetManager().Generation()))
        m_redraw = true;
    if (m_redraw) {
        m_redraw = false;
        RenderPicture();
    }
    // An accepting target's own cursor comes first, then the hold cursor. When the drop is
    // refused, the forbidding cursor is used if the service supplies one, otherwise the default.
    if (accepted) {
        if (eSprite* cursor = m_hoverCursor.Get())
            SetCursor(cursor);
        else
            SelectCursor(kHoldCursor);
    } else if (eSprite* forbidding = g_services.forbiddingCursor ? g_services.forbiddingCursor() : nullptr) {
        SetCursor(forbidding);
    } else {
        SelectCursor(kDefaultCursor);
    }
    if (g_pictureRequest && g_pictureAsked) {
        if (Render::eTarget* picture = Render::TargetManager().GetTarget(*g_pictureRequest)) {
            picture->RebuildVertices();
            // The pulse runs on time since process start, so it does not restart with each drag.
            // The max guards the division against a zero tick rate.
            picture->SetAlpha(PulseAlpha((ClockNow() - ProcessStartTicks()) / std::max<int64_t>(1, TicksPerMs())));
            const Point2i mouse = GetMousePosition();
            context.DrawPictureAt(*picture, {mouse.x + pictureOffset.x, mouse.y + pictureOffset.y});
        }
    }
    return true;
}

} // namespace GUI::DragNDrop
