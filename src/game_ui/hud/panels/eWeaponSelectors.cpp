/*
 * Builds the combo boxes that show a unit's weapons: a face with the current item, and a list of
 * rows that opens upward. The base creates the face's picture and amount text and turns presses
 * and row choices into notifications. The soldier's view picks its face from the hands and then
 * the box, while the vehicle's view works from the weapon places. Filling a soldier's view or a
 * row only records which stuff to show; the picture is fetched at the next paint. The soldier's
 * two kinds share the primary weapon tags, so the view of kind 0 must be updated before the other
 * one.
 */
#include "game_ui/hud/panels/eWeaponSelectors.h"

#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "data/eText.h"
#include "device/eDeviceInput.h"
#include "game_ui/hud/panels/eActorBars.h"
#include "gui/eFXDialog.h"
#include "gui/eStaticText.h"
#include "render/sprites/eSprite.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>

namespace GameControl {

namespace {

// Each folder gives two frames to a row's background: frame 0 for a plain row and frame 1 for the
// selected one.
constexpr const char* kPrimaryBackground = "/interface/scene/human/primary_weapon_bkg";
constexpr const char* kSecondaryBackground = "/interface/scene/human/secondary_weapon_bkg";
constexpr int32_t kEventModalChanged = 105;
// Alpha values of a picture; ShowStuffPicture shifts them into the top byte, so kDimmed gives the
// colour 0x80FFFFFF.
constexpr uint8_t kDimmed = 128, kOpaque = 254;

eTags Split(const char* words)
{
    eTags tags;
    tags.Parse(words, ' ');
    return tags;
}

bool ValidItem(const Inventory::eItem* item) { return item && item->GetStuff() && item->GetAmount() != 0; }

Inventory::eHolder* Hand(Inventory::eManager* inventory, const char* name)
{
    return inventory ? inventory->FindHolder(eTag(name)) : nullptr;
}

// Takes the first match in box order, skipping items that are in use or whose amount is 0. A
// missing inventory or box gives null, as does a box without a match.
Inventory::eItem* FirstBoxItem(Inventory::eManager* inventory, const char* tag)
{
    const Inventory::eBox* box = inventory ? inventory->GetBox() : nullptr;
    if (!box)
        return nullptr;
    for (Inventory::eItem* item : box->Items())
        if (ValidItem(item) && !item->IsUsed() && item->GetStuff()->allTags.Contains(eTag(tag)))
            return item;
    return nullptr;
}

// The picture of a stuff in a size variant, taken as a counted picture.
void ShowStuffPicture(ePictureDialog* picture, eStuff* stuff, int variant, uint8_t alpha)
{
    if (!picture)
        return;
    // The old picture goes before the new one is looked up, so a null stuff, or one without a
    // picture in this variant, leaves the dialog empty instead of showing the previous item.
    picture->RemoveAnimation(0);
    eSprite* sprite = stuff ? stuff->GetInventoryPicture(variant) : nullptr;
    if (!sprite)
        return;
    picture->AddAnimation(0, sprite);
    picture->SetAnimation(0);
    // The size must be set before the centring below, which reads it. In a parent 100 wide, a
    // picture 60 wide lands at x = 20; one wider than its parent gets a negative position and
    // overhangs both sides.
    picture->SetSize(-1, -1);
    if (eDialog* parent = picture->Parent())
        picture->SetPosition((parent->Width() - picture->Width()) / 2, (parent->Height() - picture->Height()) / 2);
    // On the viewer, not the sprite: the sprite's vertices are made afresh
    // at each draw, and the stuff's picture is shared by every view of it.
    picture->SetColour(uint32_t(alpha) << 24 | 0x00FFFFFFu);
}

double MsSinceStart() { return TicksToMs(ClockNow() - ProcessStartTicks()); }

} // namespace

// ---- the selector base

void eInventoryItemSelector::OnCreate()
{
    eCombobox::OnCreate();
    SetDropRows(kDropRows);
    SetInputFlag(InputFocusable, false);
    SetComboFlag(ComboDropFrame, false);
    SetComboFlag(ComboButton, false);
    SetComboFlag(ComboUpward, true);
    m_picture = GUI::NewPictureDialog(this, "", {0, 0});
    m_amount = GUI::NewStaticText(this, "", {0, 0});
    // As skinner, this selector is asked for the text's style, which GetValue answers. The text
    // stays hidden until a view has an item to show.
    m_amount->SetSkinner(this);
    m_amount->Show(false);
    Subscribe(kEventModalChanged);
}

const GUI::eStyleValue& eInventoryItemSelector::GetValue(const eDialog* dialog, int key)
{
    // Static because a reference to it is returned and has to outlive the call.
    static const GUI::eStyleValue kAmountStyle{0, "<e(shadow)c(cccccc)>"};
    if (key == 2 && dialog == m_amount)
        return kAmountStyle;
    return eCombobox::GetValue(dialog, key);
}

void eInventoryItemSelector::OnEvent(eEventMessage& message)
{
    eCombobox::OnEvent(message);
    if (message.id == kEventModalChanged && IsDropped()) {
        auto* modal = reinterpret_cast<eDialog*>(message.a);
        // The selector's own list is excluded, so that opening it does not close it again. For
        // another modal dialog the list closes with its selection kept.
        if (modal && modal != List() && modal->IsModal())
            SetDropped(false, GetSelected());
    }
}

bool eInventoryItemSelector::OnMouseDown(GUI::eInputEvent& event)
{
    // A press flagged as double sends NotifyDoublePress in place of NotifyLeftPress, not both.
    // Listeners are told before the combo box handles the press itself.
    if (event.code == 0x100)
        Notify((event.flags & Device::Input::kDoublePressed) ? NotifyDoublePress : NotifyLeftPress);
    else if (event.code == 0x200)
        Notify(NotifyRightPress);
    return eCombobox::OnMouseDown(event);
}

void eInventoryItemSelector::OnCommand(const GUI::eCommandEvent& event)
{
    const bool fromList = event.source && List() && event.source->IsInSubtreeOf(List());
    if (fromList && event.kind == GUI::kCommandMouse && (event.code & Device::Input::kDoublePressed))
        Notify(NotifyDoublePress);
    // Worked out before the base class runs, because handling the command may close the list and
    // IsDropped would then no longer tell. The notification waits until afterwards, so that
    // listeners find the base class's work done.
    const bool chosen = fromList && event.kind == GUI::kCommandNotify && (event.code == 5 || event.code == 6) &&
                        IsDropped();
    eCombobox::OnCommand(event);
    if (chosen)
        Notify(NotifyRowChosen);
}

// ---- rows

void eInventoryListboxItem::OnPaint(GUI::ePaintContext& context)
{
    // Done at the first paint only: stuff is cleared afterwards, even when its empty name meant
    // that no picture was set. Code that needs to identify a row later must use the row's name,
    // not this field.
    if (picture && stuff) {
        if (!stuff->GetName().empty())
            ShowStuffPicture(picture, stuff, variant, kOpaque);
        stuff = nullptr;
    }
    if (background)
        background->SetAnimation(IsSelected() ? 1 : 0);
    eListboxItem::OnPaint(context);
}

// ---- the soldier's selectors

const eTags& eHumanWeaponView::WeaponClass()
{
    static const eTags tags = Split("weapon");
    return tags;
}

const eTags& eHumanWeaponView::SecondaryClass()
{
    static const eTags tags = Split("grenade knife mine dynamite matchbox plant");
    return tags;
}

// One tag in common with the filter is enough. A stuff tagged "grenade throwable" passes
// SecondaryClass, but not with an amount of 0.
bool eHumanWeaponView::Passes(const eStuff* stuff, int32_t amount, const eTags& filter)
{
    return stuff && amount != 0 && stuff->allTags.ContainsAny(filter);
}

std::string eHumanWeaponView::AmountText(int32_t loaded, int32_t capacity)
{
    // A stuff that holds no filling gets no text at all; otherwise 5 loaded of 30 reads "(5/30)".
    if (capacity == 0)
        return std::string();
    return Core::format("(%1%/%2%)").Arg(loaded).Arg(capacity).str();
}

void eHumanWeaponView::OnCreate()
{
    eInventoryItemSelector::OnCreate();
    // Painted live every frame (its face blinks while the hand is busy): a
    // buffered combo box never paints a dialog of the live pass itself.
    SetBuffered(false);
    SetInputFlag(InputBufferPass, false);
    m_experience = eExpLevelView::Create(this, m_kind);
}

// The item and its stuff must not be null; UpdateFace tests both before each call. The picture
// itself is left to OnPaint through m_pending, while m_shown keeps the stuff for the experience
// view.
void eHumanWeaponView::ShowItem(eActor* unit, Inventory::eItem* item, bool dimmed)
{
    m_dimmed = dimmed;
    m_shown = item->GetStuff();
    m_pending = m_shown;
    SetHint(m_shown->GetDescription());
    m_amount->SetText(AmountText(item->GetFillingAmount(), m_shown->fillingAmount));
    // Sized again after the text changed and before it is placed.
    m_amount->SetSize(-1, -1);
    m_amount->SetPosition(kFarEdge, 5);
    m_amount->Show(true);
    (void)unit;
}

void eHumanWeaponView::UpdateFace(eActor* unit)
{
    // Everything from the previous unit is reset first, so each branch below only has to set what
    // it shows. A null unit falls through them all and leaves an empty face.
    m_picture->RemoveAnimation(0);
    m_picture->SetAnimation(-1);
    m_amount->Show(false);
    m_shown = m_pending = nullptr;
    m_dimmed = false;
    m_holder = nullptr;
    Inventory::eManager* inventory = unit ? Inventory::eManager::OfEntity(unit) : nullptr;
    Inventory::eHolder* left = Hand(inventory, "hand_left");
    Inventory::eHolder* right = Hand(inventory, "hand_right");
    Inventory::eItem* leftItem = left ? left->GetItem() : nullptr;
    Inventory::eItem* rightItem = right ? right->GetItem() : nullptr;
    const eTags& own = OwnClass();
    auto passes = [](const Inventory::eItem* item, const eTags& filter) {
        return item && Passes(item->GetStuff(), item->GetAmount(), filter);
    };
    // The order decides the face: an item of the own class in the left hand wins and is dimmed,
    // then one in the right hand, drawn bright. Only when neither hand has one do the fallbacks of
    // each kind apply.
    if (passes(leftItem, own)) {
        m_holder = left;
        ShowItem(unit, leftItem, true);
    } else if (passes(rightItem, own)) {
        m_holder = right;
        ShowItem(unit, rightItem, false);
    } else if (m_kind == 0) {
        // The right hand holds something outside the own class. Unless it belongs to the secondary
        // class it is shown here, and its tags are recorded so that the other selector does not
        // show the same item too.
        if (ValidItem(rightItem) && !passes(rightItem, SecondaryClass())) {
            m_holder = right;
            ShowItem(unit, rightItem, false);
            eActorHumanBar::PrimaryWeaponTags() = rightItem->GetStuff()->allTags;
        } else if (Inventory::eItem* item = FirstBoxItem(inventory, "weapon"); passes(item, own)) {
            // A boxed item is in no hand, so m_holder stays null and the face does not blink. Only
            // the first boxed weapon is tried; if it fails the own class, the face stays empty.
            ShowItem(unit, item, true);
        }
    } else {
        // Accepts what the right hand holds if it is no weapon and its tags differ from those
        // recorded by the primary selector. That comparison relies on the primary view having been
        // updated for the same unit beforehand.
        if (ValidItem(rightItem) && !passes(rightItem, WeaponClass()) &&
            !(rightItem->GetStuff()->allTags == eActorHumanBar::PrimaryWeaponTags())) {
            m_holder = right;
            ShowItem(unit, rightItem, false);
        } else if (Inventory::eItem* item = FirstBoxItem(inventory, "throwable"); passes(item, own)) {
            ShowItem(unit, item, true);
        }
    }
    if (!m_shown) {
        m_holder = nullptr;
        m_dimmed = false;
        SetHint("");
    }
    // The same two alphas as kDimmed and kOpaque, so the level matches the picture beside it. With
    // nothing shown the unit is passed as null.
    if (m_experience)
        m_experience->Set(m_dimmed ? 0x80 : 0xFE, m_shown ? unit : nullptr, m_shown);
}

void eHumanWeaponView::SetUnit(eActor* unit)
{
    // Read before Clear, so that a list the player has open can be opened again once it is
    // refilled.
    const bool wasOpen = IsDropped();
    Clear();
    UpdateFace(unit);
    Inventory::eManager* inventory = unit ? Inventory::eManager::OfEntity(unit) : nullptr;
    const Inventory::eBox* box = inventory ? inventory->GetBox() : nullptr;
    std::vector<eStuff*> candidates;
    if (box)
        for (const Inventory::eItem* item : box->Items()) {
            if (!item || item->IsUsed() || !item->GetStuff())
                continue;
            eStuff* stuff = item->GetStuff();
            // One row per stuff, however many items of it the box holds: three items of one
            // grenade give a single row. Passing 1 leaves the item's amount out of the test.
            if (std::find(candidates.begin(), candidates.end(), stuff) == candidates.end() &&
                Passes(stuff, 1, OwnClass()))
                candidates.push_back(stuff);
        }
    // Sorting by serial keeps the rows in the same order however the items lie in the box.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const eStuff* a, const eStuff* b) { return a->serial < b->serial; });
    for (eStuff* stuff : candidates) {
        auto* row = new eInventoryListboxItem();
        row->OnCreate();
        if (!InsertItem(row, -1)) {
            continue;
        }
        row->MapNotify(this, -1, 5);
        // The name holds the stuff's tags joined by spaces, which still identifies the row after
        // its stuff field is cleared by painting.
        row->SetName(stuff->allTags.Join(' '));
        row->background = GUI::NewPictureDialog(row, "", {0, 0});
        const std::string folder = m_kind == 0 ? kPrimaryBackground : kSecondaryBackground;
        row->background->SetPicture(0, folder, GUI::eFXViewer::PictureFrame | 0);
        row->background->SetPicture(1, folder, GUI::eFXViewer::PictureFrame | 1);
        row->picture = GUI::NewPictureDialog(row, "", {0, 0});
        // The same size variant that OnPaint uses for the face of this kind.
        row->variant = m_kind == 0 ? 1 : 2;
        row->stuff = stuff;
        row->SetHint(stuff->GetDescription());
    }
    if (wasOpen && GetCount() > 0)
        SetDropped(true, GetSelected());
}

void eHumanWeaponView::OnPaint(GUI::ePaintContext& context)
{
    // Runs once per change of item; later paints reuse the picture already set.
    if (m_pending) {
        ShowStuffPicture(m_picture, m_pending, m_kind == 0 ? 1 : 2, m_dimmed ? kDimmed : kOpaque);
        m_pending = nullptr;
    }
    if (m_picture->HasAnimation(0)) {
        // While the hand is reserved, animation -1 hides the picture in the off phase of the
        // blink. The condition reads as (!busy || BlinkShows(...)) ? 0 : -1, so an idle hand shows
        // it steadily.
        const bool busy = m_holder && m_holder->IsReserved();
        m_picture->SetAnimation(!busy || BlinkShows(int64_t(MsSinceStart())) ? 0 : -1);
    }
    eInventoryItemSelector::OnPaint(context);
}

// ---- the vehicle's selectors

eActor* eVehicleWeaponView::Unit() const { return m_unit.Get(); }

void eVehicleWeaponView::OnCreate()
{
    eInventoryItemSelector::OnCreate();
    SetBuffered(false);
    SetInputFlag(InputBufferPass, false);
}

// A place without a weapon, item or stuff is no gun and so belongs to the other kind. Callers that
// need an item must check for it themselves, as Fill does.
bool eVehicleWeaponView::BelongsToKind(const Actor::Weapon::ePlace& place) const
{
    const Actor::eWeapon* weapon = place.GetWeapon();
    const Inventory::eItem* item = weapon ? weapon->GetItem() : nullptr;
    const bool gun = item && item->GetStuff() && item->GetStuff()->allTags.Contains(eTag("gun"));
    return m_kind == 0 ? gun : !gun;
}

Actor::Weapon::ePlace* eVehicleWeaponView::GetShownPlace() const
{
    eActor* unit = Unit();
    if (!unit)
        return nullptr;
    Actor::Weapon::eWeaponry& weaponry = unit->GetWeaponry();
    // The selected place wins if it is of this kind. Otherwise the first place of the kind stands
    // in, which for the secondary kind must also carry flag 0x2; the selected place is not held to
    // that flag.
    Actor::Weapon::ePlace* current = weaponry.GetSelectedPlace();
    if (current && BelongsToKind(*current))
        return current;
    for (Actor::Weapon::ePlace* place : weaponry.GetPlaces())
        if (place && BelongsToKind(*place) && (m_kind == 0 || place->HasFlag(0x2)))
            return place;
    return nullptr;
}

void eVehicleWeaponView::Fill(eActor* unit)
{
    const bool wasOpen = IsDropped();
    Clear();
    m_picture->RemoveAnimation(0);
    // Set before the null check, so that a null unit also forgets the old one, and before
    // GetShownPlace below, which reads it through Unit().
    m_unit = unit;
    if (!unit)
        return;
    int32_t selected = -1;
    // Returns null when the list refuses the row, so the result must be tested before use. A null
    // stuff is allowed and gives a row with neither picture nor description.
    auto addRow = [&](const std::string& name, eStuff* stuff) {
        auto* row = new eInventoryListboxItem();
        row->OnCreate();
        if (!InsertItem(row, -1))
            return static_cast<eInventoryListboxItem*>(nullptr);
        row->SetName(name);
        row->background = GUI::NewPictureDialog(row, "", {0, 0});
        const std::string folder = m_kind == 0 ? kPrimaryBackground : kSecondaryBackground;
        row->background->SetPicture(0, folder, GUI::eFXViewer::PictureFrame | 0);
        row->background->SetPicture(1, folder, GUI::eFXViewer::PictureFrame | 1);
        row->picture = GUI::NewPictureDialog(row, "", {0, 0});
        row->stuff = stuff;
        if (stuff)
            GUI::NewStaticText(row, stuff->GetDescription(), {3, 1})->SetSkinner(this);
        return row;
    };
    Actor::Weapon::eWeaponry& weaponry = unit->GetWeaponry();
    if (m_kind == 0) {
        Actor::Weapon::ePlace* gun = GetShownPlace();
        Actor::eWeapon* weapon = gun ? gun->GetWeapon() : nullptr;
        const Inventory::eItem* gunItem = weapon ? weapon->GetItem() : nullptr;
        const eStuff* gunStuff = gunItem ? gunItem->GetStuff() : nullptr;
        const Inventory::eManager* inventory = Inventory::eManager::OfEntity(unit);
        const Inventory::eBox* box = inventory ? inventory->GetBox() : nullptr;
        std::vector<eStuff*> seen;
        // For the gun the rows are what it can be loaded with, one per stuff in the box that its
        // filling accepts. With shells A, B, A boxed and B loaded, there are two rows and selected
        // becomes 1.
        if (gunStuff && box)
            for (const Inventory::eItem* item : box->Items()) {
                eStuff* stuff = item ? item->GetStuff() : nullptr;
                if (!stuff || !stuff->IsSelectedBy(gunStuff->filling) ||
                    std::find(seen.begin(), seen.end(), stuff) != seen.end())
                    continue;
                seen.push_back(stuff);
                addRow(stuff->allTags.Join(' '), stuff);
                if (stuff == gunItem->GetFillingStuff())
                    selected = GetCount() - 1;
            }
        // With fewer than two rows there is nothing to choose between, so none is marked.
        if (GetCount() < 2)
            selected = -1;
    } else {
        for (Actor::Weapon::ePlace* place : weaponry.GetPlaces()) {
            Actor::eWeapon* weapon = place ? place->GetWeapon() : nullptr;
            Inventory::eItem* item = weapon ? weapon->GetItem() : nullptr;
            if (!item || !BelongsToKind(*place))
                continue;
            // A stuff with an empty name is represented by what it is loaded with; OnPaint makes
            // the same substitution for the face.
            eStuff* shown = item->GetStuff() && !item->GetStuff()->GetName().empty() ? item->GetStuff()
                                                                                      : item->GetFillingStuff();
            eInventoryListboxItem* row = addRow(place->GetName().Str(), shown);
            if (row && !place->type.IsEmpty())
                GUI::NewStaticText(row, Lang::GetText(("desc/weapon/type/" + place->type.Str()).c_str()), {3, 27});
            if (place == weaponry.GetSelectedPlace())
                selected = GetCount() - 1;
        }
    }
    // Notifications are held back around Select, so that refilling the list is not reported as a
    // choice by the player. A selected of -1 marks no row.
    SetFlagBits(FlagNoNotify, true);
    Select(selected);
    SetFlagBits(FlagNoNotify, false);
    if (wasOpen && GetCount() > 0)
        SetDropped(true, GetSelected());
}

void eVehicleWeaponView::OnPaint(GUI::ePaintContext& context)
{
    // The place and its stuff are looked up again at every paint, so a newly selected place or a
    // change of load appears without another Fill.
    Actor::Weapon::ePlace* place = GetShownPlace();
    Actor::eWeapon* weapon = place ? place->GetWeapon() : nullptr;
    const Inventory::eItem* item = weapon ? weapon->GetItem() : nullptr;
    eStuff* stuff = item ? item->GetStuff() : nullptr;
    if (stuff && stuff->GetName().empty())
        stuff = item->GetFillingStuff();
    // A weapon that is not ready makes the picture blink; in the off phase it is hidden just as if
    // there were no stuff.
    const bool reloading = weapon && !weapon->IsReady();
    if (!stuff || (reloading && !eHumanWeaponView::BlinkShows(int64_t(TicksToMs(ClockNow()))))) {
        m_picture->SetAnimation(-1);
    } else {
        // Full brightness is kept for the place the unit has selected; a place that merely stands
        // in for this kind is dimmed.
        const bool isCurrent = Unit() && place == Unit()->GetWeaponry().GetSelectedPlace();
        ShowStuffPicture(m_picture, stuff, m_kind == 0 ? 1 : 2, isCurrent ? kOpaque : kDimmed);
    }
    eInventoryItemSelector::OnPaint(context);
}

void eVehicleWeaponView::GetHintText(std::string& text)
{
    Actor::Weapon::ePlace* place = GetShownPlace();
    Actor::eWeapon* weapon = place ? place->GetWeapon() : nullptr;
    const Inventory::eItem* item = weapon ? weapon->GetItem() : nullptr;
    if (!item || !item->GetStuff()) {
        text.clear();
        return;
    }
    text = item->GetStuff()->GetDescription();
    // The loaded amount is written only above 1, followed by the spare count in brackets. With 5
    // loaded and boxed items of 20 and 10 the hint ends in " 5 (30)"; with 1 loaded it ends in "
    // (30)". An unloaded weapon shows its description alone.
    if (const eStuff* loaded = item->GetFillingStuff(); loaded && item->GetFillingAmount()) {
        if (item->GetFillingAmount() > 1)
            text += " " + std::to_string(item->GetFillingAmount());
        int32_t spare = 0;
        const Inventory::eManager* inventory = Unit() ? Inventory::eManager::OfEntity(Unit()) : nullptr;
        if (const Inventory::eBox* box = inventory ? inventory->GetBox() : nullptr)
            for (const Inventory::eItem* boxed : box->Items())
                if (boxed && boxed->GetStuff() && boxed->GetStuff()->allTags.ContainsAll(loaded->nameTags))
                    spare += boxed->GetAmount();
        text += Core::format(" (%d)").Arg(spare).str();
    }
}

} // namespace GameControl
