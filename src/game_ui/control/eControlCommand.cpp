/*
 * Builds, serialises and runs the player's control commands, and holds the rules for coupling
 * trailers. A constructor or setter fills the fields and marks in the mask which of them travel;
 * IssueControl then either runs the handler on a local copy or passes the command to WriteCommand.
 * Read restores the record that Write laid out, so the two must agree byte for byte. A handler
 * turns the ids back into live actors and gives orders or acts on their parts directly. The tow
 * functions serve both the tow handler and the hooks that InstallHitching sets.
 */
#include "game_ui/control/eControlCommand.h"

#include "ai/eCannonExtender.h"
#include "ai/humans/eHumanHands.h"
#include "ai/orders/eUnitStateOrders.h"
#include "animation/eBone.h"
#include "device/eKeyNames.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/ePlayerActions.h"
#include "gui/eDesktop.h"
#include "io/eIOStream.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eGameControlServices.h"
#include "units/actor/eSquad.h"
#include "units/eActorParts.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Interface {

namespace {

constexpr uint8_t kNoPlayer = 255;
uint8_t g_actingPlayer = kNoPlayer;

// Brain reset before a lie or squat: orders, delayed orders and more.
constexpr uint32_t kPoseReset = 0x487;
// Placement modes: push on the brain's current layer; the same with the
// brain taking the request first.
constexpr int32_t kModeCurrentLayer = 2;
constexpr int32_t kModeRequestFirst = 6;

// The setters compare with this instance to decide whether a field travels. It is built on first
// use, so the default constructor must not call a setter: that would enter this function again
// while the static is still being built.
const eControl& Default()
{
    static const eControl control;
    return control;
}

bool UnderDirectControl(const eActor& actor)
{
    return actor.HasActorFlag(eActor::FlagManualControl);
}

// The cast is unchecked, so a handler below may only be reached with a command that really is an
// eControl.
eControl& AsControl(eCommand& command)
{
    return static_cast<eControl&>(command);
}

// ---- the handlers

void OnAction(eCommand& command)
{
    const eControl& control = AsControl(command);
    if (control.action == eControl::kNoAction)
        return;
    Action::eTarget target;
    target.anchor = control.target;
    target.rayStart = control.ray[0];
    target.rayEnd = control.ray[1];
    Action::RunControlAction(control.action, control.Units(), target, control.modifiers, control.value,
                             control.local, control.issuer, g_actingPlayer);
}

void OnHands(eCommand& command)
{
    const eControl& control = AsControl(command);
    const std::vector<eActor*> units = control.Units();
    if (units.empty())
        return;
    // Only the presence of modifiers counts here, not which one is held: with any, the first
    // unit's hands are freed, with none the remembered item is taken.
    if (control.mask & eControl::HasModifiers)
        Inventory::FreeHands(units.front(), false);
    else
        Inventory::TakeRememberedToRight(units.front());
}

void OnMovement(eCommand& command)
{
    const eControl& control = AsControl(command);
    const std::vector<eActor*> units = control.Units();
    for (eActor* unit : units) {
        // A linked unit is passed over entirely, yet it still counts in units.size() below, so one
        // free unit beside one linked unit gets a random delay.
        if (unit->IsLinked())
            continue;
        unit->GetCover().Release();
        // Old orders are dropped only for poses 1 and 2, and not for a unit under direct control,
        // whose brain is left as it is.
        if (!UnderDirectControl(*unit) && (control.a == 1 || control.a == 2) && unit->GetBrain())
            unit->GetBrain()->Reset(kPoseReset);
        // GroupPlacement is called anew for each unit, inside the loop, which is what gives the
        // units separate delays.
        unit->AddOrder(Order::eMovementChange::Create(control.a, control.b, 0),
                       GroupPlacement(kModeCurrentLayer, units.size()));
    }
}

// Sets the mode on the brain at once, with no order and so no start delay. The two handlers after
// it work the same way; an id without a live actor, or an actor without a brain, is skipped.
void OnFireMode(eCommand& command)
{
    const eControl& control = AsControl(command);
    for (const uint16_t id : control.units)
        if (eActor* unit = Scene::FindActorById(id))
            if (Actor::eBrain* brain = unit->GetBrain())
                brain->SetFireMode(control.value);
}

void OnMoveMode(eCommand& command)
{
    const eControl& control = AsControl(command);
    for (const uint16_t id : control.units)
        if (eActor* unit = Scene::FindActorById(id))
            if (Actor::eBrain* brain = unit->GetBrain())
                brain->SetMoveMode(control.value);
}

void OnMoveSpeed(eCommand& command)
{
    const eControl& control = AsControl(command);
    for (const uint16_t id : control.units)
        if (eActor* unit = Scene::FindActorById(id))
            if (Actor::eBrain* brain = unit->GetBrain())
                brain->SetMoveSpeed(control.value != 0);
}

void OnCrewPlace(eCommand& command)
{
    const eControl& control = AsControl(command);
    const std::vector<eActor*> units = control.Units();
    if (units.empty())
        return;
    Entity::ePlacer& placer = units.front()->GetPlacer();
    // The index comes from the command and is -1 when it was not set, so both ends are checked
    // before it is used. The sign test must come first: cast to size_t, -1 would become a huge
    // number.
    if (control.index < 0 || size_t(control.index) >= placer.GetPlaces().size())
        return;
    eActor* occupant = eActor::Cast(static_cast<eEntity*>(placer.GetPlaces()[size_t(control.index)].occupant));
    // The occupant leaves its squad before the place is released, while the place still tells who
    // sits there. An empty place, or an occupant without a brain or squad, goes straight to the
    // release.
    if (occupant && occupant->GetBrain())
        if (Actor::eSquad* squad = Actor::eSquad::OfActor(*occupant))
            squad->RemoveMember(*occupant);
    placer.ReleasePlace(control.index);
}

void OnUnit(eCommand& command)
{
    const eControl& control = AsControl(command);
    // Value 0 selects the first live unit alone and changes nothing when there is none; value 1
    // raises the leave event on every unit; other values are ignored.
    if (control.value == 0) {
        const std::vector<eActor*> units = control.Units();
        if (GameControl::eGameControl* game = GameControl::eGameControl::Instance())
            if (!units.empty())
                game->SelectAlone(units.front());
        return;
    }
    if (control.value != 1)
        return;
    for (eActor* unit : control.Units()) {
        Interaction::eInfo info(unit);
        info.RaiseMappedEvent("leave_unit");
    }
}

void OnCannonState(eCommand& command)
{
    const eControl& control = AsControl(command);
    const std::vector<eActor*> units = control.Units();
    for (eActor* unit : units)
        unit->AddOrder(Order::eCannonState::New(control.value), GroupPlacement(kModeRequestFirst, units.size()));
}

void ResetPlace(Actor::Weapon::ePlace& place)
{
    place.ResetWeapon();
}

void OnWeaponPlace(eCommand& command)
{
    const eControl& control = AsControl(command);
    const std::vector<eActor*> units = control.Units();
    // Only the last unit of the list is served, here and in the machine gun handler.
    if (units.empty() || units.back()->GetWeaponry().GetPlaces().empty())
        return;
    Actor::Weapon::eWeaponry& weaponry = units.back()->GetWeaponry();
    // The place being left is reset before the new one is selected; afterwards GetSelectedPlace
    // would no longer name it.
    if (Actor::Weapon::ePlace* place = weaponry.GetSelectedPlace())
        ResetPlace(*place);
    weaponry.SelectPlace(int32_t(control.value));
}

// A unit without any weapon place does not count as unprepared, so it cannot tip the toggle in
// OnWeaponPrepare.
bool HasNothingPrepared(const eActor& unit)
{
    return !unit.GetWeaponry().GetPlaces().empty() &&
           !unit.GetWeaponry().GetSelectedPlace();
}

void OnWeaponPrepare(eCommand& command)
{
    const eControl& control = AsControl(command);
    const std::vector<eActor*> units = control.Units();
    int flag = control.value;
    // The toggle makes a mixed group agree. If one of three armed units has no selected place,
    // flag becomes 1 for all three; only when none of them lacks one does flag stay 0 and all put
    // their weapons away.
    if (control.value >= 2) {
        flag = 0;
        for (const eActor* unit : units)
            if (HasNothingPrepared(*unit))
                flag = 1;
    }
    for (eActor* unit : units) {
        // A human under direct control acts at once; the others get an order with the group's
        // placement.
        if ((unit->GetKind() & eEntity::KindHuman) && UnderDirectControl(*unit))
            Human::PrepareWeaponAtOnce(*unit, flag != 0);
        else
            unit->AddOrder(Order::eWeaponPrepare::Create(flag, 0), GroupPlacement(kModeCurrentLayer, units.size()));
    }
}

// Steps to the next machine gun place the unit really has, wrapping round after the last. If no
// other one exists, the selection stays and nothing is reset.
void OnMachineGun(eCommand& command)
{
    static const char* const kCycle[] = {"mgun_coaxial", "mgun_aa", "mgun_hull"};
    const eControl& control = AsControl(command);
    const std::vector<eActor*> units = control.Units();
    if (units.empty() || units.back()->GetWeaponry().GetPlaces().empty())
        return;
    Actor::Weapon::eWeaponry& weaponry = units.back()->GetWeaponry();
    Actor::Weapon::ePlace* current = weaponry.GetSelectedPlace();
    // Any other name counts as standing before the first.
    int at = -1;
    if (current)
        for (int i = 0; i < 3; ++i)
            if (current->GetName() == eTag(kCycle[i]))
                at = i;
    for (int step = 1; step <= 3; ++step) {
        // Adding 3 keeps the sum from going negative. From at = 2 the steps give 0, 1, 2, and the
        // last is skipped as the current one; from at = -1 they give 0, 1, 2, so all three are
        // tried.
        const int next = (at + step + 3) % 3;
        if (next == at)
            continue;
        Actor::Weapon::ePlace* place = weaponry.FindWeaponPlace(eTag(kCycle[next]));
        if (!place || place == current)
            continue;
        // The reset waits until a replacement is found, so a failed search leaves the current gun
        // as it was.
        if (current)
            ResetPlace(*current);
        weaponry.SelectPlace(place);
        return;
    }
}

// The items of the box that the weapon's ammunition filter takes, cell by
// cell.
std::vector<Inventory::eItem*> FittingAmmo(const eActor& unit, const Actor::eWeapon& weapon, const char* tag)
{
    std::vector<Inventory::eItem*> items;
    const eStuffWeapon* description = weapon.GetDescription();
    Inventory::eBox* box = Inventory::GetBox(&unit);
    // An empty filter gives no items at all: ContainsAll would have nothing to demand of an item
    // and could not tell ammunition from other goods.
    if (!description || description->filling.IsEmpty() || !box)
        return items;
    for (Inventory::eItem* item : ItemsByCell(*box)) {
        eStuff* stuff = item->GetStuff();
        if (!stuff || !stuff->allTags.ContainsAll(description->filling))
            continue;
        // A null tag means that the filter alone decides.
        if (tag && !stuff->allTags.Contains(eTag(tag)))
            continue;
        items.push_back(item);
    }
    return items;
}

void LoadFromItem(Actor::Weapon::eAmmo& ammo, Inventory::eItem& item)
{
    Inventory::eLocation from = Inventory::eLocation::AtItem(&item);
    ammo.LoadFrom(from);
}

void OnWeaponAmmo(eCommand& command)
{
    const eControl& control = AsControl(command);
    for (eActor* unit : control.Units()) {
        Actor::Weapon::ePlace* place = unit->GetWeaponry().GetSelectedPlace();
        Actor::eWeapon* weapon = place ? place->GetWeapon() : nullptr;
        // Units with no selected weapon and throwing weapons are skipped; the rest of the group
        // still gets the command.
        if (!weapon || weapon->IsThrowing())
            continue;
        Actor::Weapon::eAmmo& ammo = weapon->GetAmmo();
        ammo.SetCommanded(true);
        switch (control.value) {
        case 0:
            ammo.AutoReload();
            break;
        case 1:
            ammo.Unload();
            break;
        case 2: {
            // An empty weapon has no current kind to step on from, so it is simply reloaded.
            eStuff* loaded = ammo.GetAmount() > 0 ? ammo.GetStuff() : nullptr;
            if (!loaded) {
                ammo.AutoReload();
                break;
            }
            const std::vector<Inventory::eItem*> items = FittingAmmo(*unit, *weapon, nullptr);
            if (items.empty())
                break;
            // Stays 0 when the loaded kind is not in the box, so the first fitting item is taken
            // then.
            size_t next = 0;
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i]->GetStuff() == loaded) {
                    // With two items of kinds X and Y, loaded X gives next = 1 and Y is loaded;
                    // loaded Y gives (1 + 1) % 2 = 0 and leads back to X.
                    next = (i + 1) % items.size();
                    break;
                }
            // With a single fitting item of the loaded kind the index wraps to itself, so this
            // becomes a plain reload.
            if (items[next]->GetStuff() == loaded)
                ammo.AutoReload();
            else
                LoadFromItem(ammo, *items[next]);
            break;
        }
        case 3: {
            // Modifiers choose the "fg" tag, none the "ap" tag. Without a matching item the weapon
            // keeps what it has.
            const std::vector<Inventory::eItem*> items =
                FittingAmmo(*unit, *weapon, (control.mask & eControl::HasModifiers) ? "fg" : "ap");
            if (!items.empty())
                LoadFromItem(ammo, *items.front());
            break;
        }
        default:
            break;
        }
    }
}

void OnTow(eCommand& command)
{
    const eControl& control = AsControl(command);
    for (eActor* unit : control.Units()) {
        if (control.value == 0) {
            Unhook(*unit);
            continue;
        }
        // The conditions are tested for each unit in turn and the search runs afresh, so a trailer
        // linked to an earlier unit is refused by CanCouple.
        if (!CanHook(*unit))
            continue;
        if (eActor* trailer = FindNearestTrailer(*unit))
            Hook(*unit, *trailer);
    }
}

// Maps each code to its handler; the null entry closes the table and must stay last. A new code
// needs an entry above it.
const eCommandHandler kControlHandlers[] = {
    {&OnAction, eControl::Action},
    {&OnHands, eControl::Hands},
    {&OnMovement, eControl::Movement},
    {&OnFireMode, eControl::FireMode},
    {&OnMoveMode, eControl::MoveMode},
    {&OnMoveSpeed, eControl::MoveSpeed},
    {&OnCrewPlace, eControl::CrewPlace},
    {&OnUnit, eControl::Unit},
    {&OnCannonState, eControl::CannonState},
    {&OnWeaponPlace, eControl::WeaponPlace},
    {&OnWeaponPrepare, eControl::WeaponPrepare},
    {&OnMachineGun, eControl::MachineGun},
    {&OnWeaponAmmo, eControl::WeaponAmmo},
    {&OnTow, eControl::Tow},
    {nullptr, 0},
};

eBone* FindBone(const eGameEntity& entity, const char* name)
{
    return entity.GetSkeleton() ? entity.GetSkeleton()->FindBone(eTag(name)) : nullptr;
}

eGameEntity* Towed(const eActor& tractor)
{
    return tractor.GetPlaceLink().FindLinkedByPlaceKind();
}

} // namespace

// ---- the command

eControl::eControl() : eCommand(0)
{
}

eControl::eControl(uint8_t code) : eCommand(code)
{
    issuer = Scene::GetCurrentPlayer();
    // The crew place command is the one that may name units outside the player's side.
    Collect(code != CrewPlace);
}

eControl::eControl(uint8_t code, eActor* unit) : eCommand(code)
{
    issuer = Scene::GetCurrentPlayer();
    if (unit && unit->GetActorId() != 0)
        units.push_back(unit->GetActorId());
}

eControl::eControl(int32_t pose, int32_t speed) : eCommand(Movement)
{
    issuer = Scene::GetCurrentPlayer();
    SetA(pose);
    SetB(speed);
    Collect(true);
}

eControl::eControl(int actionIndex, const eAnchor& where, bool wantsRay) : eCommand(Action)
{
    issuer = Scene::GetCurrentPlayer();
    SetAction(actionIndex);
    SetTarget(where);
    // Only the bit is set here: the ray stays at zero until SetRay fills it, and its 24 bytes
    // travel either way.
    if (wantsRay)
        mask |= HasRay;
    const int32_t keys = GUI::GetKeyModifiers();
    uint8_t held = 0;
    if (keys & Input::kShift)
        held |= ModShift;
    if (keys & Input::kAlt)
        held |= ModAlt;
    SetModifiers(held);
    Collect(true);
    // Only the units the action is available for.
    if (Action::eGeneric* chosen = actionIndex >= 0 && actionIndex < 256
                                       ? Action::FindActionByIndex(uint8_t(actionIndex))
                                       : nullptr) {
        std::vector<uint16_t> kept;
        for (uint16_t id : units)
            if (eActor* unit = Scene::FindActorById(id); unit && chosen->IsAvailableFor(unit))
                kept.push_back(id);
        units.swap(kept);
    }
}

void eControl::Collect(bool needPlayerSide)
{
    units.clear();
    // An active entity takes precedence over the selection, even when it cannot be used: if it is
    // no actor, has no id or fails the side test, the list stays empty and the selection is not
    // consulted.
    if (GameControl::eControl* control = Actor::GetGameControl())
        if (eEntity* active = control->GetActiveEntity()) {
            eActor* actor = eActor::Cast(active);
            if (actor && actor->GetActorId() != 0 && (!needPlayerSide || eActor::IsPlayerSide(actor)))
                units.push_back(actor->GetActorId());
            return;
        }
    if (GameControl::eGameControl* game = GameControl::eGameControl::Instance())
        for (eActor* actor : game->CommandUnits(needPlayerSide))
            if (actor->GetActorId() != 0)
                units.push_back(actor->GetActorId());
}

// The setters only ever add mask bits. Setting 5 and then 0 leaves HasValue on, so the 0 is
// written out, which costs a byte but reads back the same.
void eControl::SetValue(uint8_t to)
{
    value = to;
    if (to != Default().value)
        mask |= HasValue;
}

// Only the low byte travels, and reading gives 0 to 255: a value of 300 would arrive as 44. The
// default -1 survives because its absence is what is sent.
void eControl::SetA(int32_t to)
{
    a = to;
    if (to != Default().a)
        mask |= HasA;
}

void eControl::SetB(int32_t to)
{
    b = to;
    if (to != Default().b)
        mask |= HasB;
}

void eControl::SetIndex(int16_t to)
{
    index = to;
    if (to != Default().index)
        mask |= HasIndex;
}

// The index travels as one byte too, so it must lie within 0 to 255; kNoAction leaves the bit
// unset.
void eControl::SetAction(int to)
{
    action = to;
    if (to != Default().action)
        mask |= HasAction;
}

void eControl::SetTarget(const eAnchor& to)
{
    target = to;
    if (!to.Equals(Default().target))
        mask |= HasTarget;
}

void eControl::SetRay(const Vector3& start, const Vector3& end)
{
    ray[0] = start;
    ray[1] = end;
    mask |= HasRay;
}

void eControl::SetDoubleClick()
{
    modifiers |= ModDoubleClick;
    mask |= HasModifiers;
}

void eControl::SetModifiers(uint8_t to)
{
    modifiers = to;
    if (to != 0)
        mask |= HasModifiers;
}

// Id 0 must stay out of the list because Write uses it as the end mark: a 0 in the middle would
// cut off the units after it. Collect and the single-unit constructor filter it for the same
// reason.
void eControl::SetUnits(const std::vector<eActor*>& to)
{
    units.clear();
    units.reserve(to.size());
    for (const eActor* actor : to)
        if (actor && actor->GetActorId() != 0)
            units.push_back(actor->GetActorId());
}

namespace {

// The bytes of the optional fields after the unit list, up to the target.
size_t FieldsBeforeTarget(uint16_t mask)
{
    return size_t((mask & eControl::HasA) ? 1 : 0) + ((mask & eControl::HasB) ? 1 : 0) +
           ((mask & eControl::HasValue) ? 1 : 0);
}

// The bytes of the optional fields after the target.
size_t FieldsAfterTarget(uint16_t mask)
{
    return size_t((mask & eControl::HasRay) ? 24 : 0) + ((mask & eControl::HasIndex) ? 2 : 0) +
           ((mask & eControl::HasModifiers) ? 1 : 0) + ((mask & eControl::HasAction) ? 1 : 0);
}

// Low byte first, whatever the machine's own order: 0x1234 becomes 0x34, 0x12. Returns the
// position after the two bytes.
uint8_t* PutU16(uint8_t* out, uint16_t value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
    return out + 2;
}

// The bits are copied with memcpy because reading a float through an integer pointer is undefined
// in C++. For 1.0f the bits are 0x3F800000 and the bytes 00 00 80 3F.
uint8_t* PutFloat(uint8_t* out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    out = PutU16(out, uint16_t(bits));
    return PutU16(out, uint16_t(bits >> 16));
}

uint16_t GetU16(const uint8_t* in)
{
    return uint16_t(in[0] | (in[1] << 8));
}

float GetFloat(const uint8_t* in)
{
    const uint32_t bits = uint32_t(GetU16(in)) | (uint32_t(GetU16(in + 2)) << 16);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

} // namespace

// The mask alone decides what is written, so a field changed directly without its bit does not
// travel. For two units with A and B the first block is 3 + 1 + 2 * 3 + 2 = 12 bytes: code, mask,
// issuer, two ids, the end mark and the two fields.
void eControl::Write(IO::eStream& stream) const
{
    // The fixed head, the unit list and the fields before the target as one
    // block, then the target (its own form), then the rest as one block: a
    // record costs two or three reservations, not a call per field.
    uint8_t* out = stream.WriteInPlace(3 + 1 + 2 * (units.size() + 1) + FieldsBeforeTarget(mask));
    *out++ = code;
    out = PutU16(out, mask);
    *out++ = issuer;
    for (const uint16_t id : units)
        out = PutU16(out, id);
    out = PutU16(out, 0);
    if (mask & HasA)
        *out++ = uint8_t(a);
    if (mask & HasB)
        *out++ = uint8_t(b);
    if (mask & HasValue)
        *out++ = value;
    if (mask & HasTarget)
        target.Write(stream);
    const size_t rest = FieldsAfterTarget(mask);
    // Returns early so that no empty block is requested.
    if (rest == 0)
        return;
    out = stream.WriteInPlace(rest);
    if (mask & HasRay)
        for (const Vector3& point : ray) {
            out = PutFloat(out, point.x);
            out = PutFloat(out, point.y);
            out = PutFloat(out, point.z);
        }
    if (mask & HasIndex)
        out = PutU16(out, uint16_t(index));
    if (mask & HasModifiers)
        *out++ = modifiers;
    if (mask & HasAction)
        *out++ = uint8_t(action);
}

// Fields whose bit is not set keep what the object already holds, so the command should be freshly
// default-constructed before it is read.
void eControl::Read(IO::eStream& stream)
{
    // Whole in the window (the usual case): the head, the list and the
    // fields before the target parsed in the buffer and taken with one read.
    const uint64_t left = stream.Remaining();
    bool fast = false;
    // Six bytes are the shortest record: four of head and the two of the end mark. The upper limit
    // keeps the Peek within the stream's buffer.
    if (left >= 6 && left <= stream.GetCapacity()) {
        const uint8_t* in = stream.Peek(size_t(left));
        const uint16_t readMask = GetU16(in + 1);
        // Counts the whole 16-bit slots after the head, so the scan for the end mark cannot run
        // past the bytes peeked. With 11 bytes left there are (11 - 4) / 2 = 3 slots.
        const size_t pairs = size_t((left - 4) / 2);
        size_t count = 0;
        while (count < pairs && GetU16(in + 4 + 2 * count) != 0)
            ++count;
        const size_t head = 4 + 2 * (count + 1) + FieldsBeforeTarget(readMask);
        // count equal to pairs means that no end mark was found. Nothing has been consumed or
        // stored up to this point, so the slow path can still start at the record's first byte.
        if (count < pairs && head <= left) {
            fast = true;
            code = in[0];
            mask = readMask;
            issuer = in[3];
            units.resize(count);
            for (size_t i = 0; i < count; ++i)
                units[i] = GetU16(in + 4 + 2 * i);
            const uint8_t* field = in + 4 + 2 * (count + 1);
            if (mask & HasA)
                a = *field++;
            if (mask & HasB)
                b = *field++;
            if (mask & HasValue)
                value = *field++;
            // Consumes the block only after everything in it has been copied out, and leaves the
            // stream at the target.
            stream.ReadInPlace(head);
        }
    }
    if (!fast) {
        // Cut or past the window: field by field; a cut record reads zeros
        // and the executor sees the stream's mark.
        eCommand::Read(stream);
        issuer = stream.ReadU8();
        ReadIdList(stream, units);
        if (mask & HasA)
            a = stream.ReadU8();
        if (mask & HasB)
            b = stream.ReadU8();
        if (mask & HasValue)
            value = stream.ReadU8();
    }
    if (mask & HasTarget)
        target.Read(stream, "Interface command record");
    const size_t rest = FieldsAfterTarget(mask);
    if (rest == 0)
        return;
    // Too few bytes for the block: the fields are read singly, in the same order as in the block
    // below.
    if (stream.Remaining() < rest) {
        if (mask & HasRay) {
            ray[0] = ReadPoint(stream);
            ray[1] = ReadPoint(stream);
        }
        if (mask & HasIndex)
            index = int16_t(stream.ReadU16());
        if (mask & HasModifiers)
            modifiers = stream.ReadU8();
        if (mask & HasAction)
            action = stream.ReadU8();
        return;
    }
    const uint8_t* in = stream.ReadInPlace(rest);
    if (mask & HasRay)
        for (Vector3& point : ray) {
            point.x = GetFloat(in);
            point.y = GetFloat(in + 4);
            point.z = GetFloat(in + 8);
            in += 12;
        }
    if (mask & HasIndex) {
        // The cast through uint16_t and back keeps negative indices: -1 travels as 0xFFFF.
        index = int16_t(GetU16(in));
        in += 2;
    }
    if (mask & HasModifiers)
        modifiers = *in++;
    if (mask & HasAction)
        action = *in++;
}

const eCommandHandler* ControlHandlers()
{
    return kControlHandlers;
}

namespace {
bool (*g_runsAtOnce)(int action) = nullptr;
} // namespace

void SetRunsAtOnce(bool (*test)(int action))
{
    g_runsAtOnce = test;
}

void IssueControl(const eControl& command)
{
    // Without an installed test, every command is written. The handler works on a copy because the
    // caller's command is const and must not be left marked as local.
    if (command.action != eControl::kNoAction && g_runsAtOnce && g_runsAtOnce(command.action)) {
        eControl now(command);
        now.local = true;
        FindCommandHandler(kControlHandlers, now.code)(now);
        return;
    }
    WriteCommand(command);
}

uint8_t ActingPlayer()
{
    return g_actingPlayer;
}

// ---- towing

bool CanCouple(const eActor& tractor, const eActor& trailer)
{
    // The tags may stand either way round. The identity test is needed besides, since a unit
    // carrying both tags would otherwise match itself.
    const bool tags = (HasTag(tractor, "tractor") && HasTag(trailer, "trailer")) ||
                      (HasTag(tractor, "trailer") && HasTag(trailer, "tractor"));
    if (!tags || &tractor == &trailer)
        return false;
    // Active for another player: under that player's direct control.
    if (trailer.HasActorFlag(eActor::FlagManualControl) && trailer.GetPlayer() != Scene::GetCurrentPlayer())
        return false;
    if (trailer.IsFiringStationary())
        return false;
    if (const Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(&trailer))
        if (cannon->IsDisabled())
            return false;
    // A tractor pulls one trailer at a time, and a trailer already linked to something is not
    // taken from it.
    return !Towed(tractor) && !trailer.IsLinked() && !trailer.HasFlag(0x10);
}

bool CanHook(const eActor& tractor)
{
    return tractor.IsOperatable() && !tractor.IsLinked() && HasTag(tractor, "tractor") && !Towed(tractor);
}

eActor* FindNearestTrailer(const eActor& tractor)
{
    eBone* hitch = FindBone(tractor, "link2");
    if (!hitch)
        return nullptr;
    const Vector3 from = hitch->GetWorldPosition();
    eActor* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    // The reach is measured from the tractor's position, but the candidates are ranked by the
    // distance between the two coupling bones. A long trailer whose centre is farther away can
    // therefore win over a nearer one.
    for (eGameEntity* entity : EntitiesInSphere(tractor.GetPosition(), kTowReach)) {
        eActor* candidate = eActor::Cast(entity);
        if (!candidate || !CanCouple(tractor, *candidate))
            continue;
        // A candidate without the coupling bone is dropped here, as CanCouple does not look at
        // bones.
        eBone* eye = FindBone(*candidate, "link1");
        if (!eye)
            continue;
        const float distance = Vector3::Distance(from, eye->GetWorldPosition());
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

// Does not test the coupling rules itself; callers go through CanCouple first. The brain reset and
// the cannon's state change come before the link and stay in force even if LinkByBones returns
// false.
bool Hook(eActor& tractor, eActor& trailer)
{
    if (Actor::eBrain* brain = trailer.GetBrain())
        brain->Reset(1);
    if (Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(&trailer))
        if (cannon->GetState() != 1)
            cannon->SetState(1);
    return Entity::LinkByBones(tractor, trailer, false, true);
}

void Unhook(eActor& tractor)
{
    // The towed entities are gathered before any is unlinked, so the walk over the link list does
    // not depend on what Unlink does to it. Soft links let the second loop notice an entity that
    // has gone meanwhile.
    std::vector<SoftLink<eGameEntity>> towed;
    for (eGameEntity* linked : tractor.GetPlaceLink().GetLinked())
        if (linked->GetPlaceLink().GetKind() == Entity::ePlaceLink::KindTowed)
            towed.emplace_back(linked);
    for (const SoftLink<eGameEntity>& link : towed) {
        eGameEntity* entity = link.Get();
        if (!entity)
            continue;
        Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(entity);
        if (cannon && cannon->IsDisabled())
            return;
        entity->GetPlaceLink().Unlink();
        entity->SetTransform(nullptr, nullptr);
        // Brings back state 0, the counterpart of state 1 set by Hook; a cannon already there is
        // not set again.
        if (cannon && cannon->GetState() != 0)
            cannon->SetState(0);
    }
}

void InstallHitching()
{
    // Adds the bone tests that CanCouple leaves out, so that a pair accepted here has both
    // coupling points Hook needs.
    Actor::ControlServices().canHitch = [](const eActor& tractor, const eActor& trailer) {
        return CanCouple(tractor, trailer) && FindBone(tractor, "link2") && FindBone(trailer, "link1");
    };
    Actor::ControlServices().hitch = &Hook;
}

void RemoveHitching()
{
    Actor::ControlServices().canHitch = nullptr;
    Actor::ControlServices().hitch = nullptr;
}

} // namespace Interface
