/*
 * Carries out the mission commands that act on single units: ordering them to fire, attack from
 * the air, lay mines or play animations, and setting their brain, chassis, owner, components and
 * speech directly. Each command binds its fields to named properties and is then run for one
 * target at a time, doing no work when the target holds no actor. What takes the unit time is
 * queued as an order behind those it holds, while state changes apply at once. An unset field,
 * often -1 or an empty text, means "leave as it is" and is also not saved.
 */
#include "script/commands/eHelperCommandUnits.h"

#include "ai/eCannonExtender.h"
#include "ai/humans/eHuman.h"
#include "ai/orders/eAirAttackOrder.h"
#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eFireSupportOrders.h"
#include "ai/orders/eMineOrders.h"
#include "ai/orders/eUnitStateOrders.h"
#include "ai/orders/eWeaponOrders.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eRGBAColor.h"
#include "core/eFormat.h"
#include "core/eWorldScale.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAFunction.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAValue.h"
#include "data/eDDAPlayerId.h"
#include "data/eText.h"
#include "entity/eAnchor.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "scene/battle/eMessageHistory.h"
#include "scene/eScenePlayers.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eHelperCommandActor.h"
#include "script/commands/eHelperCommandInventory.h"
#include "script/commands/eHelperCommandLinks.h"
#include "script/commands/eScriptContext.h"
#include "script/commands/eVoiceQueue.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperWaypoint.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eGameControlServices.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eChassisManager.h"
#include "units/eActorParts.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/sensing/eActorSensor.h"
#include "units/sensing/eActorUnmasking.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeaponry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace Helper {

namespace {

// Warnings from here carry this name and not that of the file, so look for it when reading a log.
constexpr const char* kOrigin = "eHelperCommandActor";
// A radius of 15 metres comes to 300 world units.
constexpr float kWorldPerMetre = 20.0f;
// km/h to world units per millisecond.
constexpr float kKphToWorld = 20000.0f / 3600000.0f;
using Core::kPi;

const DDA::eEnumName kTriFlag[] = {{"-", -1}, {"off", 0}, {"on", 1}, {nullptr, 0}};

// Three states, so that "off" can be told from "not mentioned": -1 leaves the unit as it is and is
// not saved.
void TriFlag(const char* name, int& value)
{
    const DDA::eAttributes attributes(DDA::eAttributes::Saved, value != -1);
    DDA::PropertyEnumTable(name, value, kTriFlag, &attributes);
}

// For tables whose unset row is -1. kBurstModes has no such row, which is why burst_mode is bound
// separately with its own default.
void Enum(const char* name, int& value, const DDA::eEnumName* table)
{
    const DDA::eAttributes attributes(DDA::eAttributes::Saved, value != -1);
    DDA::PropertyEnumTable(name, value, table, &attributes);
}

void Text(const char* name, std::string& value)
{
    DDA::PropertyStringAttr(name, value, DDA::eAttributes(DDA::eAttributes::Saved, !value.empty()));
}

// HasGeneric is asked first because the properties are reached through the generic. The type is a
// name among the definition's properties, such as "cannon" or "airborne".
bool HasDefinitionType(const eActor& actor, const char* type)
{
    return actor.HasGeneric() && actor.GetGeneric().props.Contains(eTag(type));
}

// The table ends at its null name. A value of -1 gives null even where the table has a "-" row for
// it, so callers add nothing to the summary for an unset field.
const char* NameIn(const DDA::eEnumName* table, int value)
{
    for (; table->name; ++table)
        if (table->value == value && value != -1)
            return table->name;
    return nullptr;
}

// A number written in a mission text; a word that is none (or NaN, or an
// infinity) is a warning naming the unit and changes nothing.
bool ReadNumber(const char* property, const std::string& text, const eActor& actor, float& value)
{
    char* end = nullptr;
    const float parsed = std::strtof(text.c_str(), &end);
    // Refuses a text with no number at the start, one with something left over, such as "12m" or a
    // trailing space, and one that is not finite, such as "nan" or "1e99". The value is written
    // only after all three tests, so the caller's variable is untouched on failure.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(parsed)) {
        Core::LogWarningString(kOrigin, __LINE__,
                               std::string(property) + " \"" + text + "\" is no number: " +
                                   eEntity::GetDebugName(&actor) + " keeps its value");
        return false;
    }
    value = parsed;
    return true;
}

// The orders a mission gives go behind what the unit holds already.
const eActor::OrderMode kQueued{1, 0};

} // namespace

// ---- actor_fire

namespace {
const DDA::eEnumName kFireActions[] = {{"-", -1}, {"position", 0}, {"enemies", 1}, {nullptr, 0}};
const DDA::eEnumName kBurstModes[] = {{"smart", 0}, {"once", 1}, {"short", 2}, {"long", 3}, {nullptr, 0}};
} // namespace

eCmd_actor_fire::eCmd_actor_fire()
{
    enemies.Init(eSelector::KindActors, 1);
}

// The single-burst modes from once to long pass through unchanged; smart and anything out of range
// become 4, the code the orders get when no fixed burst is asked for.
int eCmd_actor_fire::BurstCode() const
{
    return burstMode >= BurstOnce && burstMode <= BurstLong ? burstMode : 4;
}

void eCmd_actor_fire::Describe()
{
    eActorCommand::Describe();
    Enum("attack", attack, kFireActions);
    // The tests rule an action out instead of asking for one, so with attack unset both groups of
    // properties appear. That matches the run, which may then use either.
    if (attack != ActionEnemies) {
        DDA::PropertyTagAttr("waypoint", waypoint, DDA::eAttributes(DDA::eAttributes::Saved, !waypoint.IsEmpty()));
        DDA::PropertyBoolAttr("deviate", deviate, DDA::eAttributes(DDA::eAttributes::Saved, deviate));
    }
    if (attack != ActionPosition) {
        DDA::PropertyServerAttr("enemies", enemies, DDA::eAttributes(DDA::eAttributes::Saved, !enemies.IsDefault()));
        DDA::PropertyRandom("interval", interval, DDA::eAttributes(DDA::eAttributes::Saved, !interval.IsZero()));
        DDA::PropertyRandom("time", time, DDA::eAttributes(DDA::eAttributes::Saved, !time.IsZero()));
    }
    const DDA::eAttributes burst(DDA::eAttributes::Saved, burstMode != BurstSmart);
    DDA::PropertyEnumTable("burst_mode", burstMode, kBurstModes, &burst);
    if (DDA::eSectionScope section{"only_weapon"}) {
        DDA::PropertyBoolAttr("use", use, DDA::eAttributes(DDA::eAttributes::Saved, use));
        // The place has a meaning only with a weapon singled out, so it is neither read nor
        // written while use is off.
        if (use)
            DDA::PropertyTagAttr("place", place, DDA::eAttributes(DDA::eAttributes::Saved, !place.IsEmpty()));
    }
}

void eCmd_actor_fire::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    if (!waypoint.IsEmpty())
        text.Append(waypoint.Str());
}

void eCmd_actor_fire::VisitReferences(eSearch& search)
{
    eActorCommand::VisitReferences(search);
    enemies.VisitReferences(search);
    search.VisitWaypoint(waypoint);
}

void eCmd_actor_fire::ExecuteForActor(eEntityTarget& target)
{
    if (!target.actor)
        return;
    // With attack unset the position is tried first, and the enemies only when FireAtPosition
    // reports that no waypoint was found. With "position" chosen outright, a missing waypoint
    // leaves the unit without a new order.
    if (attack == ActionPosition)
        FireAtPosition(*target.actor);
    else if (attack == ActionEnemies)
        AttackEnemies(*target.actor);
    else if (!FireAtPosition(*target.actor))
        AttackEnemies(*target.actor);
}

bool eCmd_actor_fire::FireAtPosition(eActor& actor)
{
    const eWaypoint* found = waypoint.IsEmpty() ? nullptr : Waypoints().Find(waypoint);
    // False means only "no such waypoint"; it is what sends an unset attack on to the enemies.
    if (!found)
        return false;
    float d = 0.0f;
    if (deviate) {
        const float u = XRnd::Fraction("rnd:helper.af.ap.devite");
        // The square pushes the points towards the rim and keeps them within the radius: with a
        // radius of 100, u of 0.5 gives 75 and u of 0.1 gives 99.
        d = (1.0f - u * u) * found->radius;
    }
    Vector3 point = found->GetPosition();
    // The aim point is raised by the waypoint's own offset; the deviation below moves it only in x
    // and y.
    point.z += found->offset;
    // Always drawn, so the sequence does not depend on deviate.
    const float v = float(XRnd::Current().Step()) / 16777216.0f;
    // v is a fraction of a full turn, so 0.25 puts the whole deviation on y. With deviate off d is
    // 0 and the point stays on the waypoint.
    point.x += d * std::cos(2.0f * kPi * v);
    point.y += d * std::sin(2.0f * kPi * v);
    if (use) {
        // The place fires only once the weapons can be told to; until then
        // the command has its answer and nothing shoots.
        return true;
    }
    actor.AddOrder(Order::eWeaponFire::Create(eTarget(point), BurstCode(), true), kQueued);
    return true;
}

void eCmd_actor_fire::AttackEnemies(eActor& actor)
{
    if (use)
        return;
    // Both pairs are passed on undrawn, as a centre and a spread, so the command fixes only the
    // range and not one length for good.
    const Order::eAttackBySelector::eSpread every{interval.value, interval.spread};
    const Order::eAttackBySelector::eSpread length{time.value, time.spread};
    actor.AddOrder(Order::eAttackBySelector::Create(enemies, BurstCode(), every, length), kQueued);
}

// ---- air_attack

eCmd_air_attack::eCmd_air_attack()
{
    enemies.Init(eSelector::KindActors, 1);
}

void eCmd_air_attack::Describe()
{
    eActorCommand::Describe();
    DDA::PropertyServerAttr("enemies", enemies, DDA::eAttributes(DDA::eAttributes::Saved, !enemies.IsDefault()));
    DDA::PropertyBoolAttr("clone", clone, DDA::eAttributes(DDA::eAttributes::Saved, clone));
    // The default is exactly one pass without spread; a change in either part is saved.
    DDA::PropertyRandom("count", count,
                        DDA::eAttributes(DDA::eAttributes::Saved, count.value != 1.0f || count.spread != 0.0f));
    DDA::PropertyBoolAttr("move_from_back", moveFromBack, DDA::eAttributes(DDA::eAttributes::Saved, moveFromBack));
    DDA::PropertyBoolAttr("force_placement", forcePlacement,
                          DDA::eAttributes(DDA::eAttributes::Saved, forcePlacement));
    // This flag is on by default, so it is the off state that has to be saved.
    DDA::PropertyBoolAttr("random_weapon", randomWeapon, DDA::eAttributes(DDA::eAttributes::Saved, !randomWeapon));
    DDA::PropertyTagAttr("waypoint", waypoint, DDA::eAttributes(DDA::eAttributes::Saved, !waypoint.IsEmpty()));
    DDA::PropertyTagAttr("waypoint_to_attack", waypointToAttack,
                         DDA::eAttributes(DDA::eAttributes::Saved, !waypointToAttack.IsEmpty()));
    DDA::PropertyFloatAttr("attack_altitude", attackAltitude,
                           DDA::eAttributes(DDA::eAttributes::Saved, attackAltitude != 12.0f));
}

void eCmd_air_attack::VisitReferences(eSearch& search)
{
    eActorCommand::VisitReferences(search);
    enemies.VisitReferences(search);
    search.VisitWaypoint(waypoint);
    search.VisitWaypoint(waypointToAttack);
}

void eCmd_air_attack::ExecuteForActor(eEntityTarget& target)
{
    eActor* actor = target.actor;
    if (!actor)
        return;
    // The order is meant for flying units only. The test is on the definition, so a plane standing
    // on the ground passes as well.
    if (!actor->HasGeneric() || !actor->GetGeneric().props.Contains(eTag("airborne"))) {
        Core::LogWarning(kOrigin, 1469,
                         Core::format("Trying to start air_attack on %1%") % eEntity::GetDebugName(actor));
        return;
    }
    // The pointer itself is handed over and tested again afterwards, since the preparation can
    // leave a different unit in it, as with clone. The order below goes to whatever it holds then.
    if (!PrepareActorForWaypoint(waypoint, clone, nullptr, actor) || !actor)
        return;
    Order::eAirAttack::eDescriptor descriptor;
    // The descriptor points at the command's own selector, so the command has to exist for as long
    // as that pointer is used.
    descriptor.selector = &enemies;
    // Drawn here, once for each unit, and cut to a whole number: a draw of 2.7 gives 2 passes.
    descriptor.passes = int32_t(count.Draw());
    descriptor.moveFromBack = moveFromBack;
    descriptor.forcePlacement = forcePlacement;
    descriptor.randomWeapon = randomWeapon;
    descriptor.route = waypoint;
    descriptor.targetWaypoint = waypointToAttack;
    descriptor.attackAltitude = attackAltitude;
    actor->AddOrder(Order::eAirAttack::Create(descriptor), kQueued);
}

// ---- actor_recon

void eCmd_actor_recon::Describe()
{
    eActorCommand::Describe();
    DDA::PropertyTagAttr("waypoint", waypoint, DDA::eAttributes(DDA::eAttributes::Saved, !waypoint.IsEmpty()));
    DDA::PropertyFloatAttr("radius", radius, DDA::eAttributes(DDA::eAttributes::Saved, radius != 0.0f));
}

void eCmd_actor_recon::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    if (!waypoint.IsEmpty())
        text.Append(std::string("W") + waypoint.Str()).EndWord();
    // Whole metres only, for the editor: 7.9 shows as R7.
    if (radius > 0.0f)
        text.Append("R" + std::to_string(int(radius))).EndWord();
}

void eCmd_actor_recon::VisitReferences(eSearch& search)
{
    eActorCommand::VisitReferences(search);
    search.VisitWaypoint(waypoint);
}

void eCmd_actor_recon::ExecuteForActor(eEntityTarget& target)
{
    // The mark takes its place and radius from the waypoint when there is one. Otherwise it sits
    // on the unit itself and radius counts in metres: 25 gives 500 world units. With neither, no
    // mark is placed.
    eActor* actor = target.actor;
    if (!actor)
        return;
    // A waypoint that is gone falls back to the radius without a word.
    if (const eWaypoint* found = waypoint.IsEmpty() ? nullptr : Waypoints().Find(waypoint))
        actor->GetSensor().PlaceMark(found->GetPosition(), found->radius, true);
    else if (radius > 0.0f)
        actor->GetSensor().PlaceMark(actor->GetPlacement().T, radius * kWorldPerMetre, true);
}

// ---- throw_off

Vector3 ThrowVelocity(const Matrix34& placement, float up, float forward)
{
    // Forward runs along the unit's X axis, tilt included, and up along the vertical. The extra 1
    // lets a level unit rise even when up is 0.
    const Vector3 metres(forward * placement.X.x, forward * placement.X.y, forward * placement.X.z + up + 1.0f);
    // The factor turns metres per second into world units per millisecond, 20 / 1000. A level unit
    // facing along x with forward 3 and up 4 gets (3, 0, 5) metres, which becomes (0.06, 0, 0.1).
    return Vector3(metres.x * 0.02f, metres.y * 0.02f, metres.z * 0.02f);
}

// A positive angle turns x towards y: (1, 0, 0) by a quarter turn becomes (0, 1, 0). The height is
// left alone, so a turn does not change how steeply a unit is thrown.
Vector3 TurnAboutVertical(const Vector3& v, float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return Vector3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

void eCmd_mine::Describe()
{
    eActorCommand::Describe();
    DDA::PropertyTagAttr("zone", zone, DDA::eAttributes(DDA::eAttributes::Saved, !zone.IsEmpty()));
    DDA::PropertyTagAttr("event", event, DDA::eAttributes(DDA::eAttributes::Saved, !event.IsEmpty()));
}

void eCmd_mine::VisitReferences(eSearch& search)
{
    eActorCommand::VisitReferences(search);
    search.VisitZone(zone);
    search.VisitEvent(event);
}

void eCmd_mine::ExecuteForActor(eEntityTarget& target)
{
    // The owner is taken from the carrier when the command runs. The mode has the same values as
    // kQueued, so the mines wait behind the orders the carrier already holds.
    if (eActor* carrier = target.actor)
        carrier->AddOrder(Order::eMineZone::Create(carrier->GetPlayer(), zone, event), eActor::OrderMode{1, 0});
}

void eCmd_throw_off::Describe()
{
    eActorCommand::Describe();
    DDA::PropertyRandom("up", up, DDA::eAttributes(DDA::eAttributes::Saved, !up.IsZero()));
    DDA::PropertyRandom("forward", forward, DDA::eAttributes(DDA::eAttributes::Saved, !forward.IsZero()));
    DDA::PropertyRandom("turn", turn, DDA::eAttributes(DDA::eAttributes::Saved, !turn.IsZero()));
    DDA::PropertyBoolAttr("keep_orientation", keepOrientation, DDA::eAttributes(DDA::eAttributes::Saved, keepOrientation));
    DDA::PropertyBoolAttr("die", die, DDA::eAttributes(DDA::eAttributes::Saved, die));
}

void eCmd_throw_off::ExecuteForActor(eEntityTarget& target)
{
    eActor* actor = target.actor;
    // The kind bit is what makes the static_cast valid, so it has to be tested first; other units
    // end in the warning below.
    eHuman* human = actor && (actor->GetKind() & eEntity::KindHuman) ? static_cast<eHuman*>(actor) : nullptr;
    if (!human) {
        Core::LogWarning(kOrigin, 1794,
                         Core::format("Failed to throw-off non-human entity %1%") % eEntity::GetDebugName(actor));
        return;
    }
    // A second throw while one runs would end the game: warn, as the interaction does.
    if (human->IsSimulating()) {
        Core::LogWarning(kOrigin, 1790,
                         Core::format("Trying to throw_off simulating human : %1%") % eEntity::GetDebugName(actor));
        return;
    }
    // Up, forward and turn are each drawn once here. The velocity is built on the heading the unit
    // has now and turned afterwards, which is why this comes before the placement is changed.
    Vector3 velocity = ThrowVelocity(actor->GetPlacement(), up.Draw(), forward.Draw());
    // The mission gives degrees: a turn of 90 becomes about 1.571.
    const float t = turn.Draw() * kPi / 180.0f;
    velocity = TurnAboutVertical(velocity, t);
    // A unit thrown from a moving carrier takes the carrier's motion with it. It is added after
    // the turn, so only the throw is rotated and not the ride.
    if (eGameEntity* carrier = actor->GetPlaceLink().GetCarrier())
        velocity = velocity + carrier->GetVelocity();
    // The body gets the same angle as the throw, so it keeps facing the way it flies;
    // keep_orientation turns the flight alone.
    if (!keepOrientation) {
        Matrix34& placement = actor->Placement();
        // All three axes turn together, so they stay at right angles to each other. The position
        // is untouched: the unit turns on the spot.
        placement.X = TurnAboutVertical(placement.X, t);
        placement.Y = TurnAboutVertical(placement.Y, t);
        placement.Z = TurnAboutVertical(placement.Z, t);
        // The axes were written directly into the placement, so the actor has to be told about the
        // change before it is simulated.
        actor->UpdatePlacement(0, 0);
    }
    Vector3 used;
    // The throw starts with the velocity that comes back in used, which need not equal the one
    // asked for.
    eHuman::ChooseThrowVelocity(*human, velocity, used);
    actor->StartSimulation(true, "Helper::throw_off");
    // Starting the simulation may not take hold, so the state is asked again; the throw needs a
    // body that is being simulated.
    if (actor->IsSimulating())
        eHuman::StartThrowOff(*human, used, die);
}

// ---- actor_state

namespace {
const DDA::eEnumName kControl[] = {{"-", -1}, {"AI", 0}, {"user", 1}, {nullptr, 0}};
const DDA::eEnumName kFireMode[] = {{"-", -1}, {"open", 0}, {"hold", 1}, {"return", 2}, {nullptr, 0}};
const DDA::eEnumName kMoveMode[] = {{"-", -1}, {"free", 0}, {"hold", 1}, {"zone", 2}, {nullptr, 0}};
const DDA::eEnumName kMoveControl[] = {{"-", -1}, {"disable", 0}, {"enable", 1}, {nullptr, 0}};
const DDA::eEnumName kMovementMode[] = {{"none", -1}, {"slow", 0},    {"normal", 1}, {"fast", 2},
                                        {"walk", 3},  {"bow", 4},     {"assault", 5}, {"sneak", 6},
                                        {"spot", 7},  {nullptr, 0}};
// Here "fast" is 0 and "slow" is 1, so the call to SetMoveSpeed passes true for slow. Do not mix
// these numbers with those of kMovementMode, where slow is 0 and fast is 2.
const DDA::eEnumName kMoveSpeed[] = {{"-", -1}, {"fast", 0}, {"slow", 1}, {nullptr, 0}};
const DDA::eEnumName kMovementType[] = {{"none", -1}, {"normal", 0}, {"crawl", 1}, {"squat", 2}, {"swim", 3}, {nullptr, 0}};
const DDA::eEnumName kCannonState[] = {{"-", -1}, {"fire", 0}, {"move", 1}, {"trailing", 2}, {nullptr, 0}};
// The short names are indexed by the values of the tables above, without the unset row. A new row
// there needs an entry here and a wider range check in AppendSummary.
const char* const kModeShort[] = {"slw", "nrm", "fst", "wlk", "bow", "alt", "snk", "spt"};
const char* const kTypeShort[] = {"Mn", "Mc", "Mq", "Ms"};
const char* const kMoveModeShort[] = {"Hf", "Hp", "Hz"};
const char* const kSpeedShort[] = {"Kf", "Ks"};
const char* const kFireShort[] = {"Ff", "Fh", "Fr"};

// Words are parted by white space and unknown ones are skipped. "injure enemy" sets both bits, an
// empty text gives 0.
int ParseEnableFlags(const std::string& text)
{
    std::istringstream words(text);
    std::string word;
    int flags = 0;
    while (words >> word) {
        if (word == "injure")
            flags |= Actor::eMoveControl::EnableInjure;
        else if (word == "enemy")
            flags |= Actor::eMoveControl::EnableEnemy;
    }
    return flags;
}

} // namespace

void eCmd_actor_state::Describe()
{
    eActorCommand::Describe();
    Enum("control", control, kControl);
    Enum("fire_mode", fireMode, kFireMode);
    Enum("move_mode", moveMode, kMoveMode);
    Text("move_radius", moveRadius);
    TriFlag("weapon_prepare", weaponPrepare);
    if (DDA::eSectionScope section{"ai_move"}) {
        Enum("mode", moveControlMode, kMoveControl);
        DDA::PropertyStringAttr("enable_on", enableOn, DDA::eAttributes(DDA::eAttributes::Saved, !enableOn.empty()));
    }
    if (DDA::eSectionScope section{"movement"}) {
        // Property names and fields cross over here: "speed" fills movementMode and "kind" fills
        // moveSpeed. The names belong to the mission format, so rename neither side by the look of
        // it.
        Enum("speed", movementMode, kMovementMode);
        Enum("kind", moveSpeed, kMoveSpeed);
        DDA::PropertyIntAttr("speed_kph", speedKph, DDA::eAttributes(DDA::eAttributes::Saved, speedKph != 0));
        // Zero is unset, but a negative number is a real setting and is saved: it brings back the
        // maximum of the unit's definition.
        DDA::PropertyIntAttr("max_speed_kph", maxSpeedKph, DDA::eAttributes(DDA::eAttributes::Saved, maxSpeedKph != 0));
        Enum("type", movementType, kMovementType);
        TriFlag("forward", forward);
        TriFlag("backward", backward);
    }
    if (DDA::eSectionScope section{"human"}) {
        Text("health", health);
        Text("energy", energy);
    }
    if (DDA::eSectionScope section{"ai"}) {
        TriFlag("no_advance", noAdvance);
        TriFlag("no_retreat", noRetreat);
        Text("advance_ratio", advanceRatio);
        Text("retreat_ratio", retreatRatio);
        TriFlag("follow_commander", followCommander);
        DDA::PropertyBoolAttr("make_enemies_forget", makeEnemiesForget,
                              DDA::eAttributes(DDA::eAttributes::Saved, makeEnemiesForget));
    }
    Enum("cannon", cannon, kCannonState);
    Text("unmasking", unmasking);
}

void eCmd_actor_state::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    if (const char* name = NameIn(kControl, control))
        text.Append(name);
    // An explicit speed takes the place of the mode's short name, as it also overrides the mode's
    // speed when the command runs: 40 shows as S40.
    if (speedKph == 0) {
        if (movementMode >= 0 && movementMode <= 7)
            text.Append(kModeShort[movementMode]);
    } else {
        text.Append("S" + std::to_string(speedKph));
    }
    if (movementType >= 0 && movementType <= 3)
        text.Append(kTypeShort[movementType]);
    if (moveMode >= 0 && moveMode <= 2)
        text.Append(kMoveModeShort[moveMode]);
    if (moveSpeed >= 0 && moveSpeed <= 1)
        text.Append(kSpeedShort[moveSpeed]);
    if (fireMode >= 0 && fireMode <= 2)
        text.Append(kFireShort[fireMode]);
    if (weaponPrepare != -1)
        text.Append(weaponPrepare ? "W+" : "W-");
    if (moveControlMode == Actor::eMoveControl::ModeEnable)
        text.Append("U+");
    else if (moveControlMode == Actor::eMoveControl::ModeDisable)
        text.Append("U-");
    if (makeEnemiesForget)
        text.Append("forget");
}

void eCmd_actor_state::ExecuteForActor(eEntityTarget& target)
{
    eActor* actor = target.actor;
    if (!actor)
        return;
    // The brain may be missing, and settings kept there are then skipped. Those of the chassis
    // still apply.
    Actor::eBrain* brain = actor->GetBrain();
    Actor::eChassis& chassis = actor->GetChassis();
    if (brain) {
        // The control choice lives in the lowest two bits and the rest must survive: 0x17 with
        // "user" (1) becomes 0x15.
        if (control != -1)
            brain->settings = (brain->settings & ~3u) | (uint32_t(control) & 3u);
        if (fireMode != -1)
            brain->SetFireMode(fireMode);
        if (moveMode != -1)
            brain->SetMoveMode(moveMode);
        // A text that is no number leaves the old radius in place, since ReadNumber then returns
        // false.
        float radius = 0.0f;
        if (!moveRadius.empty() && ReadNumber("move_radius", moveRadius, *actor, radius))
            brain->SetMoveRadius(radius * kWorldPerMetre);
    }
    // Weapon and cannon changes take time, so they are gathered in one complex order, made only
    // when the first of them is needed.
    eComplexOrder* stack = nullptr;
    // Inactive or linked units get neither of the two orders; the direct settings further down do
    // not ask for this.
    const bool free = actor->IsActive() && !actor->IsLinked();
    if (weaponPrepare != -1 && eHuman::Cast(actor) && free) {
        stack = new eComplexOrder();
        stack->Push(Order::eWeaponPrepare::Create(weaponPrepare == 1 ? 1 : 0, 1), 0);
    }
    // Pushed after the weapon order when both are given, and only for units whose definition is a
    // cannon.
    if (cannon != -1 && HasDefinitionType(*actor, "cannon") && free) {
        if (!stack)
            stack = new eComplexOrder();
        stack->Push(Order::eCannonState::New(cannon), 0);
    }
    if (movementMode != -1 && brain) {
        brain->SetMode(Actor::eBrain::kModeBShift, movementMode);
        // Choosing a mode drops an explicit speed given earlier. The speed_kph step has to stay
        // below this one, or a command that sets both would lose its speed.
        brain->movementSpeed = 0.0f;
        chassis.SetMovementMode(movementMode);
    }
    if (moveSpeed != -1 && brain)
        brain->SetMoveSpeed(moveSpeed == 1);
    // 36 km/h is 10 metres or 200 world units a second, so 0.2 world units per millisecond.
    if (speedKph != 0 && brain)
        brain->movementSpeed = float(speedKph) * kKphToWorld;
    // Above zero sets a new limit, below zero restores the definition's, and zero changes nothing.
    // No brain is needed, as the limit is the chassis's own.
    if (maxSpeedKph > 0) {
        chassis.SetMaxSpeed(float(maxSpeedKph) * kKphToWorld);
    } else if (maxSpeedKph < 0) {
        // The definition's own maximum, read off its prototype.
        if (const eActor* prototype = eActor::Cast(Entity::FindRawEntity(actor->GetDefinitionName())))
            chassis.SetMaxSpeed(prototype->GetChassis().GetMaxSpeed());
    }
    // Brain and chassis each keep the movement type, so both are told. In the brain it sits under
    // its own shift, apart from the movement mode set above.
    if (movementType != -1) {
        if (brain)
            brain->SetMode(Actor::eBrain::kModeAShift, movementType);
        chassis.SetMovementType(movementType);
    }
    // The chassis stores prohibitions, so "on" clears the bit and "off" sets it. The same holds
    // for backward.
    if (forward != -1) {
        if (forward)
            chassis.flags &= ~uint32_t(Actor::eChassis::FlagDisableForward);
        else
            chassis.flags |= Actor::eChassis::FlagDisableForward;
    }
    if (backward != -1) {
        if (backward)
            chassis.flags &= ~uint32_t(Actor::eChassis::FlagDisableBackward);
        else
            chassis.flags |= Actor::eChassis::FlagDisableBackward;
    }
    // The record is built anew and not merged with the old one: with enable_on empty, the
    // conditions of an earlier command are gone.
    if (moveControlMode != -1 && brain) {
        Actor::eMoveControl record;
        record.mode = moveControlMode;
        record.enableOn = uint8_t(ParseEnableFlags(enableOn));
        brain->SetAiMoveRecord(record);
    }
    const bool rules = !advanceRatio.empty() || !retreatRatio.empty() || noAdvance != -1 || noRetreat != -1 ||
                       followCommander != -1;
    if (rules && brain) {
        // Not every brain has these rules; without them the five settings are dropped quietly.
        if (Actor::eHumanRules* human = brain->HumanRules()) {
            if (noRetreat != -1)
                human->noRetreat = noRetreat == 1;
            if (noAdvance != -1)
                human->noAdvance = noAdvance == 1;
            // ReadNumber writes straight into the rules, and only after a good parse, so a bad
            // text keeps the ratio the unit had.
            if (!advanceRatio.empty())
                ReadNumber("advance_ratio", advanceRatio, *actor, human->advanceRatio);
            if (!retreatRatio.empty())
                ReadNumber("retreat_ratio", retreatRatio, *actor, human->retreatRatio);
            if (followCommander != -1) {
                if (followCommander)
                    human->flags |= Actor::eHumanRules::FlagFollowCommander;
                else
                    human->flags &= ~uint32_t(Actor::eHumanRules::FlagFollowCommander);
            }
        }
    }
    if (!unmasking.empty()) {
        // Exact names only: a misspelt rule leaves the unit with none.
        const Actor::Unmask::eProfile* profile = Actor::Unmask::FindProfile(unmasking);
        // The name is compared once more because the lookup alone does not settle that the match
        // is exact. An empty string is how the sensor holds "no rule".
        actor->GetSensor().unmasking = profile && profile->name == unmasking ? unmasking : "";
    }
    if (makeEnemiesForget)
        actor->Deliver(3);
    // Either text is enough to make the call, and both go along unparsed, an empty one included.
    if (!health.empty() || !energy.empty()) {
        if (Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(actor))
            vitality->ApplyHealthCommand(health, energy);
    }
    // Queued last, when the settings above are already in force. This hands over the only pointer
    // to the order, and nothing here frees it.
    if (stack)
        actor->AddOrder(stack, kQueued);
}

// ---- ables

namespace {

// Splits at white space, so leading, trailing and double blanks yield no empty names. Repeated
// words are kept.
std::vector<eTag> Words(const std::string& text)
{
    std::vector<eTag> names;
    std::istringstream words(text);
    std::string word;
    while (words >> word)
        names.emplace_back(word);
    return names;
}

} // namespace

void eCmd_ables::Describe()
{
    eActorCommand::Describe();
    Text("add", add);
    Text("remove", remove);
    // The names are registered only while a mission is being read, not each time the properties
    // are shown or saved. It has to follow the two Text calls, which fill the lists.
    const DDA::eContext* reading = DDA::CurrentContext();
    if (reading && reading->Reader()) {
        // A name first met here joins the family (33 names overflow fatally).
        for (const eTag& name : Words(add))
            eActor::RegisterAbleFlag(name);
        for (const eTag& name : Words(remove))
            eActor::RegisterAbleFlag(name);
    }
}

void eCmd_ables::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    if (!add.empty())
        text.Append("+" + add);
    if (!remove.empty())
        text.Append("-" + remove);
}

void eCmd_ables::ExecuteForActor(eEntityTarget& target)
{
    eActor* actor = target.actor;
    if (!actor)
        return;
    const std::vector<eTag> added = Words(add), removed = Words(remove);
    for (const eTag& name : added)
        actor->SetAbleFlag(eActor::RegisterAbleFlag(name), true);
    // Removal comes second, so a name found in both lists ends up off.
    for (const eTag& name : removed)
        actor->SetAbleFlag(eActor::RegisterAbleFlag(name), false);
    // A command without names returns before it can touch the selection or the marker.
    if (added.empty() && removed.empty())
        return;
    // A unit that may not be selected must not stay selected or under the player's direct control,
    // so both are given up here.
    if (!actor->HasFlag(int(Actor::AbleSelect))) {
        actor->SetSelected(false);
        actor->ReleaseManualControl();
    }
    // Refreshed whichever flags changed, as the marker may depend on them.
    actor->UpdateSelectionMarker();
}

// ---- air_state

void eCmd_air_state::Describe()
{
    eActorCommand::Describe();
    DDA::PropertyBoolAttr("ground", ground, DDA::eAttributes(DDA::eAttributes::Saved, ground));
    DDA::PropertyFloatAttr("altitude", altitude, DDA::eAttributes(DDA::eAttributes::Saved, altitude > 0.0f));
}

void eCmd_air_state::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    text.Append(ground ? "GROUND" : "AIR").EndWord();
    if (altitude != 0.0f) {
        char height[48];
        std::snprintf(height, sizeof(height), "(%g m)", double(altitude));
        text.Append(height).EndWord();
    }
}

void eCmd_air_state::ExecuteForActor(eEntityTarget& target)
{
    eActor* actor = target.actor;
    if (!actor || !HasDefinitionType(*actor, "airborne"))
        return;
    // "ground" wins over the altitude: with both given, the target height is 0.
    const float height = ground ? 0.0f : altitude;
    Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(actor);
    if (!manager)
        return;
    const Actor::eChassis* current = manager->Current();
    // Without an airborne chassis there is nothing to fly with, and the
    // switch flag would name a chassis the manager does not hold.
    if ((!current || current->name != eTag("airborne")) && manager->HasAirborne()) {
        // SwitchAirborne takes no argument and goes by this flag, so the flag has to be set first.
        manager->airborneCurrent = 1;
        manager->SwitchAirborne();
    }
    // The height goes to the airborne chassis by property path, as a list with one float. SetRaw
    // gets the address of the local height, so its type and size must match that variable.
    std::vector<DDA::eValue> arguments(1);
    arguments[0].SetRaw(&height, DDA::TypeOf<float>(), sizeof height);
    DDA::CallWithValues(*actor, DDA::ePropertyPath("chassis/airborne/TargetAltitude"), nullptr, &arguments,
                        DDA::TypeOf<void>());
}

// ---- player

namespace {
const DDA::eEnumName kPlayerOperations[] = {{"set", 0}, {"mask_set", 1}, {nullptr, 0}};
}

void eCmd_player::Describe()
{
    eActorCommand::Describe();
    // Even the default operation is written, so a saved command states outright which of the two
    // it performs.
    const DDA::eAttributes always(DDA::eAttributes::Saved, true);
    DDA::PropertyEnumTable("operation", operation, kPlayerOperations, &always);
    DDA::PropertyPlayerId("player", player);
}

void eCmd_player::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    // Players run from 0 to 17; a greater number shows nothing here and does nothing when run.
    // Player 3 gives P3 wrapped in a tag with that player's colour.
    if (player <= 17) {
        const char* colour = ColorToText(eRGBAColor::FromWord(Scene::GetPlayerColor(player)));
        text.Append(std::string("<c(") + colour + ")>P" + std::to_string(player) + "</c>");
    }
}

void eCmd_player::ExecuteForActor(eEntityTarget& target)
{
    eActor* actor = target.actor;
    if (!actor || player > 17)
        return;
    // mask_set changes only the player the unit passes for and leaves its owner; everything else
    // changes the owner.
    if (operation == OperationMaskSet)
        actor->SetMaskPlayer(uint8_t(player));
    else
        actor->SetPlayerIfDifferent(uint8_t(player));
}

// ---- manual_lock

void eCmd_manual_lock::Describe()
{
    eActorCommand::Describe();
    TriFlag("lock", lock);
}

void eCmd_manual_lock::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    if (lock != -1)
        text.Append(lock ? "L+" : "L-");
}

void eCmd_manual_lock::ExecuteForActor(eEntityTarget& target)
{
    eActor* actor = target.actor;
    // The control service may not be there, and the command then does nothing.
    GameControl::eControl* control = Actor::ControlServices().control;
    if (!actor || lock == -1 || !control)
        return;
    if (lock == 0) {
        // The general lock is lifted whichever unit is named, but direct control is taken away
        // only if this very unit holds it.
        control->SetManualControlLocked(false);
        if (control->GetManualActor() == actor)
            control->SetManual(*actor, false);
        return;
    }
    // A lock is not replaced by another one: the mission has to switch it off before it can lock a
    // different unit.
    if (control->IsManualControlLocked()) {
        Core::LogWarning(kOrigin, 1885, "Manual control already locked");
        return;
    }
    // The unit let go leaves direct control whole (brain, manual fire, its
    // keys), as a switch off does: the controller giving it up alone left
    // his weapons held for good.
    if (eActor* manual = control->GetManualActor())
        control->SetManual(*manual, false);
    control->GetSelection().Clear();
    if (!actor->HasActorFlag(eActor::FlagOperatable)) {
        Core::LogWarning(kOrigin, 1899, "Can't set manual control to non-operatable actor");
        return;
    }
    // The named unit, not the active one: the selection is empty by now.
    actor->SetManualControlLock(true);
    control->SetManual(*actor, true);
    // Set last, once the unit is under control. From here on the check above turns further locks
    // away until one is switched off.
    control->SetManualControlLocked(true);
}

// ---- actor_component

namespace {
const DDA::eEnumName kComponentStates[] = {{"-", -1}, {"work", 0}, {"broken", 1}, {"destroyed", 2}, {nullptr, 0}};
}

void eCmd_actor_component::Describe()
{
    eActorCommand::Describe();
    DDA::PropertyTagAttr("component", component, DDA::eAttributes(DDA::eAttributes::Saved, !component.IsEmpty()));
    Enum("state", state, kComponentStates);
}

void eCmd_actor_component::AppendSummary(EditorText& text) const
{
    if (const char* name = NameIn(kComponentStates, state))
        text.Append(name);
    eActorCommand::AppendSummary(text);
}

void eCmd_actor_component::ExecuteForActor(eEntityTarget& target)
{
    eActor* actor = target.actor;
    if (!actor)
        return;
    Actor::eComponent* entry = actor->FindComponent(component);
    if (!entry) {
        Core::LogWarning(kOrigin, 1528,
                         Core::format("Component \"%1%\" not found in %2%") % component.CStr() %
                             eEntity::GetName(actor));
        return;
    }
    // Checked before the narrowing below, where an unset -1 would turn into 255. So a command
    // without a state also ends in this warning.
    if (state < 0 || state > 2) {
        Core::LogWarning(kOrigin, 1533,
                         Core::format("Invalid state for component \"%1%\" in %2%") % component.CStr() %
                             eEntity::GetName(actor));
        return;
    }
    Actor::eComponentGeneric::SetState(*entry, uint8_t(state));
}

// ---- action

eActionServices& ActionServices()
{
    static eActionServices services;
    return services;
}

eCmd_action::eCmd_action()
{
    // The target may be any entity, whereas the one performing the action must be an actor.
    target.Init(eSelector::KindEntities, 1);
}

void eCmd_action::Describe()
{
    eActorCommand::Describe();
    DDA::PropertyTagAttr("action", action, DDA::eAttributes(DDA::eAttributes::Saved, !action.IsEmpty()));
    DDA::PropertyServerAttr("target", target, DDA::eAttributes(DDA::eAttributes::Saved, !target.IsDefault()));
    DDA::PropertyTagAttr("volume", volume, DDA::eAttributes(DDA::eAttributes::Saved, !volume.IsEmpty()));
    DDA::PropertyTagAttr("waypoint", waypoint, DDA::eAttributes(DDA::eAttributes::Saved, !waypoint.IsEmpty()));
}

void eCmd_action::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    text.Append(action.CStr());
    target.AppendSummary(text);
    text.EndWord();
    if (!waypoint.IsEmpty())
        text.Append(std::string("W:") + waypoint.CStr());
}

void eCmd_action::VisitReferences(eSearch& search)
{
    eActorCommand::VisitReferences(search);
    target.VisitReferences(search);
}

void eCmd_action::ExecuteForActor(eEntityTarget& record)
{
    eActor* actor = record.actor;
    if (!actor || action.IsEmpty())
        return;
    const eActionServices& services = ActionServices();
    const std::string name = action.CStr();
    // While the hooks are not filled in, each action is reported as not found.
    if (!services.exists || !services.perform || !services.exists(name)) {
        Core::LogWarningString(kOrigin, 1710, "Action \"" + name + "\" not found");
        return;
    }
    eAnchor anchor;
    // With no target chosen the waypoint says where to act, and without a waypoint the action is
    // not performed at all.
    if (target.IsDefault()) {
        const eWaypoint* point = waypoint.IsEmpty() ? nullptr : Waypoints().Find(waypoint);
        if (!point)
            return;
        anchor.SetPoint(point->GetPosition());
    } else {
        // A chosen target that matches nothing is different from none chosen: the action then
        // takes place where the unit stands. Of several matches only the first counts, with volume
        // naming the part of it to use.
        const eEntityList& list = target.SelectEntities(nullptr);
        if (list.empty() || !list.front())
            anchor.SetPoint(actor->GetPlacement().T);
        else
            anchor.SetEntity(list.front(), volume);
    }
    services.perform(name, *actor, anchor);
}

// ---- animation

void eCmd_animation::Describe()
{
    eActorCommand::Describe();
    Text("collage", collage);
    DDA::PropertyFloatAttr("speed", speed, DDA::eAttributes(DDA::eAttributes::Saved, speed != 1.0f));
    // The key is spelled this way in the mission format. Changing it would lose the delay in
    // missions already written.
    DDA::PropertyRandom("cicledelay", cycleDelay, DDA::eAttributes(DDA::eAttributes::Saved, !cycleDelay.IsZero()));
    DDA::PropertyRandom("delay", delay, DDA::eAttributes(DDA::eAttributes::Saved, !delay.IsZero()));
    DDA::PropertyFloatAttr("totalTime", totalTime, DDA::eAttributes(DDA::eAttributes::Saved, totalTime != -1.0f));
    Text("flags", flags);
}

void eCmd_animation::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    text.Append("\"" + collage + "\"");
}

// Case does not matter, unknown words are skipped, and "Loop random" sets both flags.
int eCmd_animation::ParsedFlags() const
{
    int value = 0;
    std::istringstream words(flags);
    std::string word;
    while (words >> word) {
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // cast.
        for (char& c : word)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (word == "loop")
            value |= kFlagLoop;
        else if (word == "random")
            value |= kFlagRandom;
    }
    return value;
}

void eCmd_animation::ExecuteForActor(eEntityTarget& target)
{
    if (!target.actor)
        return;
    Order::ePlayAnimations::eDescriptor descriptor;
    descriptor.names = collage;
    descriptor.speed = speed;
    descriptor.flags = ParsedFlags();
    descriptor.timeLimit = totalTime;
    // Handed over as value and spread: the order draws them.
    descriptor.cycleDelay.mean = cycleDelay.value;
    descriptor.cycleDelay.spread = cycleDelay.spread;
    descriptor.delay.mean = delay.value;
    descriptor.delay.spread = delay.spread;
    target.actor->AddOrder(Order::ePlayAnimations::Create(descriptor), kQueued);
}

// ---- talk

void eCmd_talk::Describe()
{
    eActorCommand::Describe();
    Text("say", say);
    DDA::PropertyStringAttr("text", text, DDA::eAttributes(DDA::eAttributes::Saved, !text.empty()));
    DDA::PropertyBoolAttr("clear_queue", clearQueue, DDA::eAttributes(DDA::eAttributes::Saved, clearQueue));
}

void eCmd_talk::AppendSummary(EditorText& summary) const
{
    eActorCommand::AppendSummary(summary);
    if (!say.empty())
        summary.Append("S(" + say + ")");
    if (!text.empty())
        summary.Append("T(\"" + text + "\")");
}

void eCmd_talk::VisitReferences(eSearch& search)
{
    eActorCommand::VisitReferences(search);
    search.VisitText(say);
    search.VisitText(text);
}

void eCmd_talk::ExecuteForActor(eEntityTarget& target)
{
    eActor* actor = target.actor;
    if (!actor)
        return;
    // The two texts are independent: say is spoken straight away, while text goes through the
    // voice queue. A command may use both.
    if (!say.empty())
        Actor::SayPhrase(actor, say);
    // clear_queue is passed along with a text, so on its own it has no effect.
    if (text.empty())
        return;
    VoiceQueue().Push(actor, text, clearQueue);
    // The history has the line at once, whether it plays now or later.
    if (!IsSafeVoiceKey(text))
        return;
    // The history gets the line found for the key and not the key itself; a key without a line, or
    // with an empty one, adds no entry.
    const char* line = Lang::FindText(text.c_str());
    if (line && *line)
        Scene::MessageHistory().AddMessage(actor, line);
}

// ---- registry

namespace {
eCommandRecord g_actorState{"actor_state", &MakeCommand<eCmd_actor_state>};
eCommandRecord g_ables{"ables", &MakeCommand<eCmd_ables>};
eCommandRecord g_player{"player", &MakeCommand<eCmd_player>};
eCommandRecord g_actorFire{"actor_fire", &MakeCommand<eCmd_actor_fire>};
eCommandRecord g_airAttack{"air_attack", &MakeCommand<eCmd_air_attack>};
eCommandRecord g_actorRecon{"actor_recon", &MakeCommand<eCmd_actor_recon>};
eCommandRecord g_airState{"air_state", &MakeCommand<eCmd_air_state>};
eCommandRecord g_animation{"animation", &MakeCommand<eCmd_animation>};
eCommandRecord g_talk{"talk", &MakeCommand<eCmd_talk>};
eCommandRecord g_throwOff{"throw_off", &MakeCommand<eCmd_throw_off>};
eCommandRecord g_mine{"mine", &MakeCommand<eCmd_mine>};
eCommandRecord g_manualLock{"manual_lock", &MakeCommand<eCmd_manual_lock>};
eCommandRecord g_component{"actor_component", &MakeCommand<eCmd_actor_component>};
eCommandRecord g_action{"action", &MakeCommand<eCmd_action>};
} // namespace

// Also brings in the inventory and link commands, so calling their own register functions
// elsewhere as well would enter them twice.
void RegisterUnitCommands()
{
    RegisterCommand(g_actorState);
    RegisterCommand(g_ables);
    RegisterCommand(g_player);
    RegisterCommand(g_actorFire);
    RegisterCommand(g_airAttack);
    RegisterCommand(g_actorRecon);
    RegisterCommand(g_airState);
    RegisterCommand(g_animation);
    RegisterCommand(g_talk);
    RegisterCommand(g_throwOff);
    RegisterCommand(g_mine);
    RegisterCommand(g_manualLock);
    RegisterCommand(g_component);
    RegisterCommand(g_action);
    RegisterInventoryCommand();
    RegisterLinkCommands();
}

} // namespace Helper
