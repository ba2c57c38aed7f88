/*
 * Binds a HUD panel to one unit and answers the unit queries that the concrete panels share.
 * SetSizeMode sizes the panel and has the derived class build its widgets; SetActor then stores
 * the unit and calls OnActorChanged to fill them, so the mode comes first. Later updates pass
 * through RefreshIfDue, which compares the clock with the time of the last SetActor, and requests
 * made inside the synchronised quant wait in m_refreshPending until OnPaint. The static queries
 * read tags, inventory, brain and squad to choose icon paths and a tint and to decide whether the
 * player may command a unit.
 */
#include "game_ui/hud/panels/ePanelActor.h"

#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eTags.h"
#include "entity/eEntityFunctions.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/hud/panels/eBreedLooks.h"
#include "gui/eDesktop.h"
#include "gui/eGUICursor.h"
#include "io/eStorage.h"
#include "io/eResourceName.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <vector>

namespace GameControl {

namespace {

constexpr const char* kSquadFolder = "/interface/scene/squad/";
constexpr const char* kUnitIconFolder = "/interface/scene/unit_icon/";
constexpr int32_t kShift = 0x1000000;

// The position is the icon index: GetUnitIconPath picks 1 to 4 by tag, kRoles holds 6 to 11, and
// 12 is the soldier without a known weapon. A name inserted in the middle shifts those after it.
constexpr const char* kSquadIcons[] = {"none",    "tank",     "armored_car", "car",    "cannon",
                                       "vehicle", "bazooker", "sniper",      "rifleman", "flamer",
                                       "mgunner", "smgunner", "soldier",     "squad"};

struct eRole
{
    const char* tag;
    int index;
};
// The order is the precedence: when several roles qualify, the earlier entry wins. The index
// points into kSquadIcons, so "rifle" with 8 gives "rifleman".
constexpr eRole kRoles[] = {{"rocketlauncher", 6}, {"sniper", 7}, {"rifle", 8},
                            {"flame_thrower", 9},  {"mgun", 10},  {"smg", 11}};

bool HasTag(const eActor& actor, const eTag& tag) { return ePanelActor::HasUnitTag(actor, tag); }

// Interned once per name: the icon queries run for every entry of every
// panel, so a tag is looked up by its call site, not by its text.
template <size_t N> struct eLiteral
{
    constexpr eLiteral(const char (&text)[N]) { std::copy_n(text, N, chars); }
    char chars[N];
};
template <eLiteral S> const eTag& Tag()
{
    static const eTag tag(S.chars);
    return tag;
}

double MsSince(int64_t then)
{
    // Keeps the division below away from zero. Multiplying before dividing keeps the fraction: at
    // 10000 ticks per ms, 2505000 ticks give 2505000 * 0.0001 = 250.5 ms.
    const int64_t perMs = TicksPerMs() > 0 ? TicksPerMs() : 1;
    return double((ClockNow() - then) * 10000 / perMs) * 0.0001;
}

// Every item the soldier carries: the box's, then the holders'.
template <class F> void ForEachCarried(const Inventory::eManager& inventory, F&& visit)
{
    if (const Inventory::eBox* box = inventory.GetBox())
        for (Inventory::eItem* item : box->Items())
            if (item)
                visit(*item);
    // A held item that reports a box is left out, so one already visited in the soldier's box is
    // not visited twice.
    for (Inventory::eHolder* holder : inventory.Holders())
        if (Inventory::eItem* item = holder ? holder->GetItem() : nullptr)
            if (!item->GetBox())
                visit(*item);
}

// Looks for a box item with a positive amount that the weapon's filling selector accepts. Items in
// holders do not count, and a weapon with an empty selector finds nothing.
bool HasAmmunitionFor(const Inventory::eManager& inventory, const eStuff& weapon)
{
    if (weapon.filling.IsEmpty())
        return false;
    const Inventory::eBox* box = inventory.GetBox();
    if (!box)
        return false;
    for (const Inventory::eItem* item : box->Items())
        if (item && item->GetStuff() && item->GetAmount() > 0 && item->GetStuff()->IsSelectedBy(weapon.filling))
            return true;
    return false;
}

std::string LowerPath(std::string path)
{
    IO::NormalizePath(path);
    return path;
}

} // namespace

void ePanelActor::OnCreate()
{
    eDialog::OnCreate();
    // Until the first SetActor the 250 ms count from creation.
    m_actorSetTime = ClockNow();
    Subscribe(kEventSceneDestroying);
}

void ePanelActor::OnEvent(eEventMessage& message)
{
    eDialog::OnEvent(message);
    // Clearing goes through SetActor, so the derived panel's OnActorChanged runs too and finds no
    // unit.
    if (message.id == kEventSceneDestroying)
        SetActor(nullptr);
}

eActor* ePanelActor::GetActor() const { return m_actor.Get(); }

Point2i ePanelActor::GetSizeForMode(int mode)
{
    switch (mode) {
    case ModeLarge:
        return {205, 140};
    case ModeMedium:
        return {104, 52};
    case ModeSmall:
        return {37, 38};
    default:
        return {0, 0};
    }
}

void ePanelActor::SetSizeMode(int mode)
{
    if (mode == m_sizeMode)
        return;
    m_sizeMode = mode;
    DestroyChildren();
    // It pointed at a child that is now destroyed. ePanelHuman::BuildChildren relies on finding it
    // null.
    m_main = nullptr;
    const Point2i size = GetSizeForMode(mode);
    if (size != Size())
        SetSize(size.x, size.y);
    // Built after resizing because a layout may read Width(), as the large vehicle panel does. The
    // new widgets get their pictures and texts from the next SetActor.
    BuildChildren();
}

void ePanelActor::SetActor(eActor* actor)
{
    // Compared before the link is overwritten. OnActorChanged runs even for the same unit, and
    // must follow the assignment because overrides read GetActor().
    const bool changed = actor != m_actor.Get();
    m_actor = actor;
    OnActorChanged(changed);
    m_actorSetTime = ClockNow();
}

// Refreshing does not restart the clock: soon after SetActor a call does nothing, and once the
// time has passed each call refreshes.
void ePanelActor::RefreshIfDue()
{
    if (MsSince(m_actorSetTime) > kRefreshAfterMs)
        Refresh();
}

void ePanelActor::RefreshIfDueOutsideQuant()
{
    if (eQuantControl::Instance().IsSyncMode()) {
        // Several requests within a quant collapse into this one flag.
        m_refreshPending = true;
        return;
    }
    // Cleared before the time check, so a request that comes too soon after SetActor is dropped,
    // not kept for a later paint.
    m_refreshPending = false;
    RefreshIfDue();
}

void ePanelActor::OnPaint(GUI::ePaintContext& context)
{
    // Done before the base paints, so this frame already shows the new values. A hidden panel
    // keeps its request until it is shown.
    if (m_refreshPending && IsShown())
        RefreshIfDueOutsideQuant();
    eDialog::OnPaint(context);
}

bool ePanelActor::HasUnitTag(const eActor& actor, const char* tag) { return HasUnitTag(actor, eTag(tag)); }

bool ePanelActor::HasUnitTag(const eActor& actor, const eTag& tag)
{
    return Entity::HasKindTag(&actor, tag);
}

// Dark grey marks a unit of another side, or any unit while manual control is locked; otherwise
// the tint is black. With no game control only the side decides.
uint32_t ePanelActor::GetUnitTint(const eActor* actor)
{
    const eGameControl* control = eGameControl::Instance();
    if (!eActor::IsPlayerSide(actor) || (control && control->IsManualControlLocked()))
        return 0xFF323232u;
    return 0xFF000000u;
}

bool ePanelActor::IsControllableUnit(const eActor* actor)
{
    if (!actor || actor->IsInactive())
        return false;
    if (!eActor::IsPlayerSide(actor))
        return false;
    if (!actor->HasFlag(int(Actor::AbleSelect)))
        return false;
    const Entity::ePlaceLink& link = actor->GetPlaceLink();
    // A unit without a carrier gets kind 0 and skips the next test; a carried one must be attached
    // or towed.
    const int kind = link.GetCarrier() ? link.GetKind() : 0;
    if (link.GetCarrier() && kind != Entity::ePlaceLink::KindAttached && kind != Entity::ePlaceLink::KindTowed)
        return false;
    const Actor::eBrain* brain = actor->GetBrain();
    if (!brain || brain->ControlSetting() != 1)
        return false;
    // A towed unit passes without the operatable flag; an attached or free one needs it.
    return kind == Entity::ePlaceLink::KindTowed || actor->HasActorFlag(eActor::FlagOperatable);
}

const char* ePanelActor::SquadIconName(int index)
{
    return index >= 0 && index < int(std::size(kSquadIcons)) ? kSquadIcons[index] : "";
}

int ePanelActor::GetWeaponRole(const eActor& soldier)
{
    const Inventory::eManager* inventory = Inventory::eManager::OfEntity(&soldier);
    if (!inventory)
        return 12;
    // Same order and length as kRoles, so one index serves both.
    static const std::vector<eTag> roleTags = [] {
        std::vector<eTag> tags;
        for (const eRole& role : kRoles)
            tags.emplace_back(role.tag);
        return tags;
    }();
    constexpr size_t kCount = std::size(kRoles);
    // One walk over what he carries: for each role whether he has such a
    // weapon at all and whether one of them can fire now. The first role
    // with a usable weapon wins; failing that, the first with any.
    bool any[kCount] = {};
    bool usable[kCount] = {};
    ForEachCarried(*inventory, [&](const Inventory::eItem& item) {
        const eStuff* stuff = item.GetStuff();
        if (!stuff || !stuff->allTags.Contains(Tag<"weapon">()))
            return;
        int ready = -1; // asked once per item, only when a role needs it
        for (size_t r = 0; r < kCount; ++r) {
            if (usable[r] || !stuff->allTags.Contains(roleTags[r]))
                continue;
            any[r] = true;
            if (ready < 0)
                ready = item.GetFillingAmount() > 0 || HasAmmunitionFor(*inventory, *stuff) ? 1 : 0;
            usable[r] = ready == 1;
        }
    });
    // With an empty sniper weapon, no ammunition for it and a loaded smg, any[1], any[5] and
    // usable[5] are set and the result is 11. If the smg could not fire either, it would be 7.
    for (size_t r = 0; r < kCount; ++r)
        if (usable[r])
            return kRoles[r].index;
    for (size_t r = 0; r < kCount; ++r)
        if (any[r])
            return kRoles[r].index;
    return 12;
}

// Gives an empty string for no unit, an unknown kind or a unit with none of the expected tags.
// Only the IconUnit path is checked against the files.
std::string ePanelActor::GetUnitIconPath(const eActor* actor, int kind)
{
    if (!actor)
        return std::string();
    if (kind == IconSquad) {
        int index = 0;
        // The first match wins, so a unit tagged both "armored_car" and "car" gets index 2.
        if (HasTag(*actor, Tag<"tank">()))
            index = 1;
        else if (HasTag(*actor, Tag<"armored_car">()))
            index = 2;
        else if (HasTag(*actor, Tag<"car">()))
            index = 3;
        else if (HasTag(*actor, Tag<"cannon">()))
            index = 4;
        else if (HasTag(*actor, Tag<"human">()))
            index = GetWeaponRole(*actor);
        else
            return std::string();
        static const std::vector<std::string> paths = [] {
            std::vector<std::string> all;
            for (const char* name : kSquadIcons)
                all.push_back(std::string(kSquadFolder) + name);
            return all;
        }();
        return paths[size_t(index)];
    }
    if (kind != IconUnit)
        return std::string();
    std::string candidate;
    if (HasTag(*actor, Tag<"vehicle">())) {
        candidate = LowerPath(std::string(kUnitIconFolder) + actor->GetDefinitionName());
    } else if (HasTag(*actor, Tag<"human">())) {
        eBreedLooks looks;
        GetBreedLooks(*actor, looks);
        std::string icon = looks.icon;
        const Actor::eBrain* brain = actor->GetBrain();
        // For a leader the icon comes from the squad's members, but the nationality appended below
        // stays his own.
        if (brain && brain->IsSquadLeader() && !brain->squad->members.empty()) {
            // The member of the highest priority speaks for the squad; the
            // earliest wins a tie.
            int best = -1;
            icon.clear();
            for (const Actor::eSquad::eMember& member : brain->squad->members) {
                if (!member.actor || !(member.actor->GetKind() & eEntity::KindHuman))
                    continue;
                eBreedLooks other;
                GetBreedLooks(*member.actor, other);
                if (other.iconPriority > best) {
                    best = other.iconPriority;
                    icon = other.icon;
                }
            }
            // No human member had a priority of 0 or more.
            if (best < 0)
                return std::string();
        }
        // The nationality is added after normalising: icon "scout" and nationality "xx" end in
        // "scout(xx)".
        candidate = icon.empty() ? std::string(kUnitIconFolder) : LowerPath(std::string(kUnitIconFolder) + icon);
        if (actor->GetKind() & eEntity::KindHuman)
            candidate += Core::format("(%1%)").Arg(looks.nationality).str();
    } else {
        return std::string();
    }
    if (IO::FileExists(candidate))
        return candidate;
    return std::string(kUnitIconFolder) + "stub";
}

namespace PanelActor {

// Only the direction is passed on, not the number of steps; zero counts as back.
void eIconButton::OnMouseWheel(int steps)
{
    Notify(steps > 0 ? kNotifyWheelForward : kNotifyWheelBack);
}

// Takes over the cursor only if a picture was handed down and the kShift modifier is held;
// otherwise it leaves the cursor alone and reports false.
bool eIconButton::ApplyCursor()
{
    if (!cursor || !(GUI::GetKeyModifiers() & kShift))
        return false;
    GUI::SetCursor(cursor);
    return true;
}

// The button becomes a child of the panel, so a change of size mode destroys it with the other
// children.
eIconButton* CreateIconButton(eDialog* parent, eSprite* cursor)
{
    auto* button = new eIconButton();
    button->OnCreate();
    button->SetParent(parent);
    button->cursor = cursor;
    return button;
}

} // namespace PanelActor

} // namespace GameControl
