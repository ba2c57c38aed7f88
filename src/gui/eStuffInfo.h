// The drag payload of an amount of an inventory item.
//
// Made by an inventory view for the item at a location: it drags the whole
// count, or with Ctrl held the amount the item kind moves at once, or with
// Shift one unit; every 50 milliseconds it reads the modifier keys, and a
// change of the amount tells the source (stage 7) and redraws the picture.
// Leaving a target returns the amount to what the keys give. Each frame it
// draws the item's picture (the kind's inventory picture over its cells,
// the amount above 1 at the top right, the kind's description at the bottom
// left) from a 256 x 128 render target under the pointer with a pulsing
// alpha, and picks the cursor: the target's hover cursor or the hold
// cursor while a target accepts, the forbidding action's cursor otherwise.
// What it needs of the HUD (the inventory cell size) and of the player
// actions (that cursor) comes through StuffServices(), which the game
// control fills; unfilled, cells are 0 x 0 and the default cursor shows.
// Main thread.
#pragma once

#include "core/eEventable.h"
#include "core/eReferenced.h"
#include "core/tPoint2.h"
#include "gui/eDragNDrop.h"
#include "units/inventory/eInventoryLocation.h"

#include <cstdint>

class eSprite;

namespace GUI::DragNDrop {

class eStuffInfo : public eGenericInfo, public eEventable
{
public:
    static constexpr int kStageAmount = 7;
    static constexpr int kPollTimer = 1;
    static constexpr int kPollMs = 50;
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 128;

    // The kind every item payload carries.
    static int Kind();

    // The whole count at the location, the picture centred on the pointer;
    // the creator sets the button and the grab cell, then Starts it.
    eStuffInfo(eDialog* sourceDialog, const Inventory::eLocation& where);
    ~eStuffInfo() override;

    bool Draw(ePaintContext& context) override;
    bool OnStage(int stage) override;
    void OnTimer(int id) override;

    // The stored amount, 1 when it is negative.
    int32_t GetAmount() const { return location.AmountOrOne(); }
    // Held to [0, the count at the location]; a change tells the source.
    void SetAmount(int32_t amount);
    // What the remembered modifier keys give.
    int32_t GetDefaultAmount() const;
    // The item with the dragged amount, or the empty location without one.
    Inventory::eLocation GetSourceLocation() const;
    // The count held at the location.
    int32_t HeldCount() const;
    // The item's cells in pixels (0 x 0 without an item kind).
    Point2i PictureSize() const;
    void RenderPicture();
    void SetHoverCursor(eSprite* cursor);
    eSprite* GetHoverCursor() const { return m_hoverCursor.Get(); }
    int32_t RememberedModifiers() const { return m_modifiers; }
    bool NeedsRedraw() const { return m_redraw; }

    Inventory::eLocation location;
    Inventory::eCell grabCell{0, 0};
    Point2i pictureOffset;

private:
    eRefPtr<eSprite> m_hoverCursor;
    int32_t m_modifiers = -1;
    bool m_redraw = true;
};

// The drag picture's pulse: m milliseconds since the program started give
// |256 - ((m / 2) mod 512)| held to [20, 255].
uint8_t PulseAlpha(int64_t milliseconds);

struct eStuffServices
{
    // The HUD's inventory grid cell in pixels.
    Point2i (*inventoryCellSize)() = nullptr;
    // The cursor of the player action that forbids an action ("disable").
    eSprite* (*forbiddingCursor)() = nullptr;
};
eStuffServices& StuffServices();

} // namespace GUI::DragNDrop

namespace GUI {

// The 256 x 16 sprite the drag picture's labels are rendered into, made
// with the desktop (or, made without a render device, at the first label)
// and released with it; and the request of the picture's render target.
void CreateDragTextSprite();
void ReleaseDragTextSprite();
eSprite* GetDragTextSprite();

} // namespace GUI
