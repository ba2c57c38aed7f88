// The actor commands that make units fight, change their standing settings
// and abilities, switch sides, play animation sets and speak: "actor_fire",
// "actor_recon", "air_attack", "mine", "throw_off", "actor_state", "ables",
// "air_state", "player", "manual_lock", "actor_component", "action",
// "animation" and "talk". Each runs once per live actor
// of its selector; orders are queued behind what the unit already holds.
// Units a setting does not apply to are skipped without a word. Main
// thread, inside quants.
#pragma once

#include "core/eTag.h"
#include "core/eTags.h"
#include "data/eRandomParameter.h"
#include "script/commands/eHelperCommand.h"
#include "geometry/eMatrix.h"
#include "script/mission/eHelperPointed.h"

#include <cstdint>
#include <string>

class eActor;
class eAnchor;

namespace Helper {

class eCmd_actor_fire : public eActorCommand
{
public:
    enum eAction : int { ActionUnset = -1, ActionPosition = 0, ActionEnemies = 1 };
    enum eBurst : int { BurstSmart = 0, BurstOnce = 1, BurstShort = 2, BurstLong = 3 };

    eCmd_actor_fire();
    const char* GetName() const override { return "actor_fire"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;
    void ExecuteForActor(eEntityTarget& target) override;
    // The code the weapons take: smart and anything unknown let the weapon choose.
    int BurstCode() const;

    int attack = ActionUnset;
    int burstMode = BurstSmart;
    eRemapableId waypoint;
    eSelector enemies;
    DDA::eRandomParameter time;
    DDA::eRandomParameter interval;
    eTag place;
    bool deviate = false;
    bool use = false;

private:
    bool FireAtPosition(eActor& actor);
    void AttackEnemies(eActor& actor);
};

// Sends an aircraft (a definition of type "airborne") on an air attack
// against the selected enemies or a waypoint, or along a route; with clone
// an inactive prototype's copy flies instead.
class eCmd_air_attack : public eActorCommand
{
public:
    eCmd_air_attack();
    const char* GetName() const override { return "air_attack"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void ExecuteForActor(eEntityTarget& target) override;

    eSelector enemies;
    bool clone = false;
    DDA::eRandomParameter count{1.0f, 0.0f};
    bool moveFromBack = false;
    bool forcePlacement = false;
    bool randomWeapon = true;
    eRemapableId waypoint;
    eRemapableId waypointToAttack;
    float attackAltitude = 12.0f;
};

// Gives each unit's sensor an area to investigate: the waypoint's arrival
// circle, else a circle of the radius (metres) around the unit.
class eCmd_actor_recon : public eActorCommand
{
public:
    const char* GetName() const override { return "actor_recon"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;
    void ExecuteForActor(eEntityTarget& target) override;

    eRemapableId waypoint;
    float radius = 0.0f;
};

// The throw's velocity in world units per millisecond before the turn:
// forward metres per second along the first axis row, one more than up.
Vector3 ThrowVelocity(const Matrix34& placement, float up, float forward);
Vector3 TurnAboutVertical(const Vector3& v, float radians);

// Mines the zone with the soldiers the carrier holds; the event flag is
// raised once they are aboard again (or the order is stopped).
class eCmd_mine : public eActorCommand
{
public:
    const char* GetName() const override { return "mine"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void ExecuteForActor(eEntityTarget& target) override;

    eRemapableId zone;
    eRemapableId event;
};

// Throws a soldier through the air as a blast would: metres per second up
// (one more than asked) and along his facing, turned about the vertical.
class eCmd_throw_off : public eActorCommand
{
public:
    const char* GetName() const override { return "throw_off"; }
    void Describe() override;
    void ExecuteForActor(eEntityTarget& target) override;

    DDA::eRandomParameter up;
    DDA::eRandomParameter forward;
    DDA::eRandomParameter turn;
    bool keepOrientation = false;
    bool die = false;
};

// Every property optional (-1 or an empty text: unset); one command
// changes exactly what is filled in.
class eCmd_actor_state : public eActorCommand
{
public:
    const char* GetName() const override { return "actor_state"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void ExecuteForActor(eEntityTarget& target) override;

    int control = -1;
    int weaponPrepare = -1;
    int speedKph = 0;
    int maxSpeedKph = 0;
    int movementType = -1;
    int movementMode = -1;
    int moveSpeed = -1;
    int moveControlMode = -1;
    // "injure" and "enemy", blank-separated.
    std::string enableOn;
    int moveMode = -1;
    int fireMode = -1;
    int forward = -1;
    int backward = -1;
    std::string health;
    std::string energy;
    std::string moveRadius;
    int cannon = -1;
    int noAdvance = -1;
    int noRetreat = -1;
    int followCommander = -1;
    std::string advanceRatio;
    std::string retreatRatio;
    std::string unmasking;
    bool makeEnemiesForget = false;
};

class eCmd_ables : public eActorCommand
{
public:
    const char* GetName() const override { return "ables"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void ExecuteForActor(eEntityTarget& target) override;

    // Blank-separated ability names; a new name joins the family.
    std::string add;
    std::string remove;
};

// Sends an aircraft to the ground or to a flying height (metres): its
// chassis manager goes over to the airborne chassis, whose reflected
// "TargetAltitude" takes the height. Units not of type "airborne" are left.
class eCmd_air_state : public eActorCommand
{
public:
    const char* GetName() const override { return "air_state"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void ExecuteForActor(eEntityTarget& target) override;

    bool ground = false;
    float altitude = 0.0f;
};

class eCmd_player : public eActorCommand
{
public:
    enum eOperation : int { OperationSet = 0, OperationMaskSet = 1 };
    const char* GetName() const override { return "player"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void ExecuteForActor(eEntityTarget& target) override;

    uint8_t player = 255;
    int operation = OperationSet;
};

class eCmd_actor_component : public eActorCommand
{
public:
    const char* GetName() const override { return "actor_component"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void ExecuteForActor(eEntityTarget& target) override;

    eTag component;
    int state = -1;
};

// Hands the player's direct control to one unit and holds it there until
// a "manual_lock" off lets go.
class eCmd_manual_lock : public eActorCommand
{
public:
    const char* GetName() const override { return "manual_lock"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void ExecuteForActor(eEntityTarget& target) override;

    int lock = -1;
};

// The interface's custom actions as the mission sees them: the upper
// library installs both or neither; with none installed no action exists.
struct eActionServices
{
    bool (*exists)(const std::string& name) = nullptr;
    void (*perform)(const std::string& name, eActor& actor, const eAnchor& anchor) = nullptr;
};
eActionServices& ActionServices();

// A player action of the interface performed by the unit, at a selected
// entity's part, at a waypoint or where the unit stands.
class eCmd_action : public eActorCommand
{
public:
    eCmd_action();
    const char* GetName() const override { return "action"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;
    void ExecuteForActor(eEntityTarget& target) override;

    eTag action;
    eSelector target;
    eRemapableId waypoint;
    eTag volume;
};

class eCmd_animation : public eActorCommand
{
public:
    static constexpr int kFlagLoop = 0x100;
    static constexpr int kFlagRandom = 0x8000;

    const char* GetName() const override { return "animation"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void ExecuteForActor(eEntityTarget& target) override;
    // The flag words' values, ignoring case; other words count nothing.
    int ParsedFlags() const;

    std::string collage;
    float speed = 1.0f;
    float totalTime = -1.0f;
    DDA::eRandomParameter cycleDelay;
    DDA::eRandomParameter delay;
    std::string flags;
};

class eCmd_talk : public eActorCommand
{
public:
    const char* GetName() const override { return "talk"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;
    void ExecuteForActor(eEntityTarget& target) override;

    std::string say;
    std::string text;
    bool clearQueue = false;
};

// The actor commands of this file and the linking and inventory ones,
// appended to the command registry; the take and drop orders to the order
// registry.
void RegisterUnitCommands();

} // namespace Helper
