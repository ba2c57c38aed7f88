// The soldier, as far as the scene and the interaction need one before the
// human module exists: an actor with the human bit of the kind byte, its
// breed (a name and the entry of the breed list it resolves to), its own
// name text, its portrait, its model, the cause of the last damage it took,
// the kill flags the dying animation is chosen by, its knock-down and its
// avoidance abilities. Made by the definition type word "human"; the scene
// file's "Human" block makes one from the model the configuration names and
// gives it its breed. Main thread only.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eTag.h"
#include "core/eVector.h"
#include "ai/humans/eHumanAbilities.h"
#include "ai/humans/eHumanFsmHandler.h"
#include "ai/humans/eHumanNames.h"
#include "entity/eStatsCause.h"
#include "units/actor/eActor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class eBone;
class eHuman;
class eTags;

namespace Inventory {
class eBox;
class eHolder;
}

namespace Human {
class eBreed;
class eFsmHandler;

// The value times the human's "health" (or "power") factor; unchanged for
// an actor that is no human or has no such ability.
float ApplyHealthAbility(const eActor& actor, float value);
float ApplyPowerAbility(const eActor& actor, float value);
// The factor of the human's "Speed" ability; 1 for one without it.
float SpeedAbilityFactor(const eActor& actor);

// The kill flags by name, as the interaction names them; 0 for any other word.
enum eKillFlag : uint32_t {
    KillPistol = 0x1,
    KillSmg = 0x2,
    KillMgun = 0x4,
    KillRifle = 0x8,
    KillPiercing = 0x10,
    KillBlast = 0x20,
    KillFront = 0x40,
    KillBack = 0x80,
    KillGo = 0x100,
    KillRun = 0x200,
};
// Exact names (the reader lower-cases identifiers).
uint32_t KillFlagByName(const std::string& name);

// The thrown body's flight, kept with the human so a save carries it.
struct eThrowFlight
{
    enum eMode : int32_t { ModeNone = 0, ModeFlying = 1, ModeSliding = 2 };
    int32_t mode = ModeNone;
    int32_t startTime = 0;
    float startPsi = 0.0f;
    float slideSpeed = 0.0f;
    // Radians per ms about x, y, z; units per ms.
    Vector3 angularVelocity{0.0f, 0.0f, 0.0f};
    Vector3 velocity{0.0f, 0.0f, 0.0f};
};

} // namespace Human
class eStuff;
class eSDLKeyword;

class eHuman : public eActor
{
public:
    static constexpr uint8_t kInteractionKind = KindHuman;

    eHuman();
    static eEntity* Create();

    eEntity* CreateInstance() const override { return new eHuman(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    const char* GetClassName() const override { return "human"; }
    void Describe() override;
    // The soldier's cover: made when he is put into the world or reads his
    // saved "Cover" block.
    void Refresh() override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    void Save(eSDLWriter& writer, int mode) override;
    Actor::eCover& EnsureCover();
    // The name of the state a scene file's "FsmState" should name: the
    // state of the tags "stored" and the posture (dead, corpse,
    // keep-knock-down, swim, throwoff, or the stance with the held item's
    // tag); empty when the machine is off or on board.
    std::string SavedFsmState() const;
    // Starts the machine in the named state; an unknown name warns (naming
    // where it was read and the machine's file) and keeps the start state.
    bool ApplyFsmStateName(const std::string& name, const std::string& where);

    // ---- the breed (eHumanBreedUsage.cpp)
    enum eBreedFlag : uint32_t { BreedRefresh = 1, BreedInventory = 2, BreedSkin = 4, BreedSenses = 8 };
    // The name, resolved; the behaviour goes to the brain, nothing else is applied.
    void AssignBreedName(const eTag& name);
    // Nothing for the same name without BreedRefresh; the kit waits for
    // the right hand to be freed.
    void SetBreed(const eTag& name, uint32_t flags);
    void ApplyBreed(uint32_t flags);
    void ResolveBreed();
    const eTag& GetBreedName() const { return m_breedName; }
    // Resolved again by name after the breed list was reloaded.
    const Human::eBreed* GetBreed() const;
    void GiveBreedInventory(Inventory::eBox& box);
    void ApplyBreedVision();
    void UpdateStealth();
    uint32_t GetPendingBreedFlags() const { return m_pendingBreedFlags; }
    const eTag& GetNationality() const;
    const eTag& GetVoice() const;
    // The breed's portrait, else the skeleton picture.
    std::string GetPortraitPath() const;

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // The model the human is dressed in, with its option bits.
    void SetModel(const eTag& model, int options);
    const eTag& GetModel() const { return m_model; }

    // The cause of the last damage the human took (kind 0 when none).
    // The kind the soldier had in hand before freeing his hands, to take
    // back later (null when none).
    eStuff* rememberedHandStuff = nullptr;
    // The last weapon he dropped from a hand and the object id of what
    // carries it on the ground (0xFFFF: none), for the brain to take back.
    const eStuff* droppedWeaponStuff = nullptr;
    uint16_t droppedWeaponId = 0xFFFF;
    // Set while he bandages himself.
    bool healing = false;

    // A physical throw decided the human dies when it lands.
    bool throwDies = false;
    Human::eThrowFlight flight;
    // The gun a thrown crewman goes back to (its actor id, 0 none).
    uint16_t entityToActOn = 0;

    // ---- thrown bodies (eHumanSimulator.cpp)
    // The flight time in ms of the first acceptable try, its velocity out;
    // 0 when none of 20 tries lands well.
    static int ChooseThrowVelocity(eHuman& human, const Vector3& requested, Vector3& out);
    // Fatal "Invalid human state for simulation" without a human simulator,
    // in state 0x40 or already thrown: callers test IsSimulating first.
    static void StartThrowOff(eHuman& human, const Vector3& velocity, bool dieAfterThrow);
    void Land(float impactSpeed, bool keepState);
    void EndThrowOff();
    void StandUpAfterThrow();
    void SetVolumesActive(bool on);

    Scene::Stats::eCause& LastCause() { return m_lastCause; }
    const Scene::Stats::eCause& LastCause() const { return m_lastCause; }

    // The entity message of a hit reaction (parameter 3 knock-down, 1 thrown).
    static constexpr int32_t MsgHitReaction = 34;
    // The brain event of a human that stood up after a knock-down.
    static constexpr int32_t kBrainStoodUp = 14;

    // ---- kill flags (eKillFlag), read by the choice of the dying animation
    uint32_t GetKillFlags() const { return m_killFlags; }
    void SetKillFlags(uint32_t flags) { m_killFlags = flags; }
    void AddKillFlags(uint32_t flags) { m_killFlags |= flags; }

    // ---- human flags
    enum eHumanFlag : uint32_t {
        // The aim turns the body: set by the aiming order while it turns him
        // toward the aim, his aim chain goes back to rest meanwhile.
        FlagAimHeld = 0x4,
        FlagAnimationHeld = 0x8,
        FlagLyingKnockedDown = 0x10,
        FlagStealthy = 0x20,
        FlagStandFromLieBack = 0x40,
    };
    bool HasHumanFlag(uint32_t bit) const { return (m_humanFlags & bit) != 0; }
    void SetHumanFlag(uint32_t bit, bool on) { m_humanFlags = on ? (m_humanFlags | bit) : (m_humanFlags & ~bit); }
    uint32_t GetHumanFlags() const { return m_humanFlags; }

    // ---- the body's turn toward an aim
    // The heading (radians) the aiming order wants the body to face.
    float GetBodyDirection() const { return m_bodyDirection; }
    void SetBodyDirection(float angle) { m_bodyDirection = angle; }
    // A notification (code, argument) kept until the soldier's own step
    // delivers it; a later one replaces one not yet delivered. Code 0 is none.
    static constexpr int32_t NotifyBodyTurn = 2;
    void PostNotification(int32_t code, int32_t argument);
    int32_t GetPendingNotification() const { return m_notification; }
    int32_t GetPendingNotificationArgument() const { return m_notificationArgument; }
    // Delivers it now: code 2 turns the body toward its direction by one
    // quant's turn of the foot chassis.
    void OnNotification(int32_t code, int32_t argument);

    // ---- lying on the ground
    // The interaction's "throw_on_ground": the body lies where it is, its
    // poses are applied again and its placement follows.
    void ThrowOnGround();
    // Where the human was knocked down and when it gets up (game time, 0
    // when no knock-down is armed).
    const Vector3& GetKnockDownPosition() const { return m_knockPosition; }
    int32_t GetUpTime() const { return m_getUpTime; }
    bool IsKnockDownArmed() const { return m_knockDownArmed; }
    // Arms the get-up at the time (where the human lies) and clears the
    // lying flag; the human is stepped until it is up.
    void ArmKnockDown(const Vector3& position, int32_t getUpTime);
    // The knock-down ends: the lying flag and the get-up time are cleared;
    // unless forced, a unit downed for good (vitality bit 2) stays down,
    // else its vitality is lifted, the chassis stands and the brain hears event 14.
    void StandUp(bool force);
    // The mission commands' reset: stands up a knocked-down human, else lifts the vitality.
    void Recover();

    // ---- the animation handler's view
    Human::eFsmHandler* GetFsmHandler() const;
    // The right-hand stuff's tags (an empty set without one).
    const eTags& GetHeldItemTags() const;
    // Drops what the holder holds; a dropped weapon is remembered, a dropped
    // (carried) human is dead.
    void DropHeldItem(Inventory::eHolder& holder);
    // The dying animation played last ("stand_die_back_2" when none).
    const eTag& GetLastDyingAnimation() const;
    void SetLastDyingAnimation(const eTag& name) { m_lastDyingAnimation = name; }
    // What the death step (message 36) found of the cover place held.
    struct eCoverSnapshot
    {
        int32_t type = 0;
        uint8_t canFire = 0;
        uint16_t provider = 0xFFFF;
    };
    const eCoverSnapshot& GetCoverSnapshot() const { return m_coverSnapshot; }
    void SetCoverSnapshot(const eCoverSnapshot& snapshot) { m_coverSnapshot = snapshot; }
    // Whether the animation's root move leads somewhere free: the height
    // difference goes to out, or without out more than 0.3 m fails.
    bool CanMoveByAnimation(const eTag& name, float* heightDifference);
    bool IsPathFree(const Vector3& start, const Vector3& end, float* heightDifference);
    // The throw animation of the body simulator's flight and its speed.
    const eTag& ThrowAnimation() const { return m_throwAnimation; }
    float ThrowAnimationFactor() const { return m_throwAnimationFactor; }
    void SetThrowAnimation(const eTag& name, float factor)
    {
        m_throwAnimation = name;
        m_throwAnimationFactor = factor;
    }
    // Set down on the terrain below (leaving the water).
    void SetOnTerrain();

    // ---- IK aim (0 free to 3 both axes held; 4 leaves the mode)
    void SetAimMode(int mode);
    int GetAimMode() const { return m_aimMode; }
    void FindAimBones();
    eBone* GetAimBone(int index) const { return m_aimBones[index]; }

    // The held weapon has no round left.
    bool IsHeldWeaponEmpty() const;

    // ---- mines
    // Every armed mine of a hostile miner strictly within the radius is defused.
    void DefuseMines(const Vector3& centre, float radius, uint8_t player);

    // ---- the entity's operations
    bool WantsQuant() override;
    void Quant() override;
    void OnMessage(const eMessage& message) override;
    uint32_t GetHighlightColor() override;
    int GetHighlightMode() override;
    void Render(Render::ePipeline* pipeline) override;

    // Sneaking: the eyes of others see it at their "stealth" radius.
    bool IsStealthMode() const { return m_stealth; }
    void SetStealthMode(bool on) { m_stealth = on; }
    // The entity definition the soldier is dressed as (a disguise names
    // the other side's uniform); empty for none.
    const std::string& GetSkin() const { return m_skin; }
    void SetSkin(const std::string& skin) { m_skin = skin; }
    // Dresses the skeleton in the named skin definition's views (empty: the
    // breed's skin); an unknown one warns and leaves the views as they are.
    void ApplySkin(const std::string& name);

    // The soldier's name in his nationality's lists: a requested valid
    // name (or the one he has), as the map's remap table gives it, is taken
    // when it is free (or shared, without the unique flag), else a new one
    // is allocated; warnings say what happened.
    void AssignName(const Human::eName& requested = Human::eName());
    // The editor's rename: a unique holder of the requested name in the
    // scene gives it up and gets a new one.
    void ChangeName(const Human::eName& requested);
    void ReleaseName();
    std::string GetFullName() const;
    const Human::eName& GetNameId() const { return m_nameId; }
    // The saved form: two integers, then optionally "not_unique".
    void ReadNameId(eSDLReader& reader);
    void WriteNameId(eSDLWriter& writer) const;

    // The breed's perks, or the one empty list without a breed.
    const Human::eAbilities& GetAbilities() const;
    // Accuracy of the current weapon place from the Weapon ability.
    void ApplyWeaponParams();

private:
    // The editor's section "name": the pair as indices into the nationality's
    // lists and the unique flag; a set renames him through ChangeName.
    void DescribeName();
    void LoadHumanKeyword(int32_t keyword, eSDLReader& reader);
    void QuantBuried();
    void QuantHandReservation();
    void QuantAimRelease();
    void QuantMineDetector();

    Scene::Stats::eCause m_lastCause;
    eTag m_breedName;
    const Human::eBreed* m_breed = nullptr;
    uint32_t m_breedGeneration = 0;
    uint32_t m_pendingBreedFlags = 0;
    void QuantPendingBreed();
    std::string m_name;
    eTag m_model;
    int m_modelOptions = 0;
    uint32_t m_killFlags = 0;
    Vector3 m_knockPosition{0.0f, 0.0f, 0.0f};
    int32_t m_getUpTime = 0;
    bool m_knockDownArmed = false;
    uint32_t m_humanFlags = 0;
    float m_bodyDirection = 0.0f;
    int32_t m_notification = 0;
    int32_t m_notificationArgument = 0;
    void QuantNotification();
    std::string m_skin;
    Human::eName m_nameId;
    // The pair is registered in the generator's used set for this soldier.
    bool m_nameHeld = false;
    bool m_stealth = false;
    eTag m_lastDyingAnimation;
    eStuff* m_lastThrowItem = nullptr;
    // The animation handler's state a saved game brought, applied by Refresh.
    std::unique_ptr<Human::eFsmHandler::eSaved> m_savedHandler;
    // Restored at the refresh; the hands are classified at the first quant.
    bool m_handsRelink = false;
    // The skeleton's pose a saved game brought, depth first: every bone's
    // local matrix to the bit and its joint values. A finished clip leaves
    // its pose on the bones with nothing left to rebuild it, and the held
    // items are placed from the hands, so the refresh puts it back first.
    struct eSavedBone
    {
        float local[12];
        float value;
        float secondValue;
        uint8_t marks;
        // An aim joint's whole state (value, kept value, solve, step and
        // its two flags), or it aims elsewhere after a load.
        bool hasJoint;
        uint8_t jointFlags;
        float joint[5];
    };
    std::vector<eSavedBone> m_savedPose;
    bool m_hasSavedPose = false;
    // The aim and animation holds with the pose: a held soldier's aim joints
    // step back to rest each quant, which moves what hangs from them.
    uint32_t m_savedHolds = 0;
    // A posture name read before the machine was there, and where it was read.
    std::string m_pendingFsmState;
    std::string m_pendingFsmStateWhere;
    // Message 34: the hands may let go, then the place does.
    void OnThrownOff(int32_t parameter);
    void SavePose(eSDLWriter& writer);
    void ReadPose(eSDLReader& reader);
    void ApplyAimMode(int mode);
    void ApplyAimForesight(bool narrow);
    void RestoreAimMode();
    void ApplySavedPose();
    // Every bone but the root as in the definition's skeleton.
    void TakeRestPose();
    eCoverSnapshot m_coverSnapshot;
    int32_t m_placeKind = 0;
    eTag m_throwAnimation;
    float m_throwAnimationFactor = 1.0f;
    int m_aimMode = 0;
    // What the aim bones were last given (kept in saved games): their levels
    // and limits come from the definition in a loaded skeleton.
    bool m_aimModeApplied = false;
    bool m_aimForesightSet = false;
    bool m_aimForesightNarrow = false;
    // Read from a saved game, given back once the aim bones are found.
    int m_loadedAimMode = -2;
    eBone* m_aimBones[4] = {nullptr, nullptr, nullptr, nullptr};
    eQuantTimer m_mineDetector;
    eQuantTimer m_emptyWeaponDrop;
    // The buried body raised "die" already.
    bool m_buriedDie = false;
    float m_runningSpeed = 6.0f;

protected:
    // The human's own quant steps after the actor's (see eHuman.cpp).
    void QuantOwn() override;
};

namespace Human {

constexpr const char* kDefaultPortrait = "/interface/scene/portrait/skeleton";

// Knocks the human down for the seconds: nothing when it is dead or already
// knocked down; else it remembers where it is and gets up at now plus the
// seconds; a positive time asks the machine for "knock-down" and marks the
// vitality knocked down, 0 asks for "kick" and "stop-move".
void KnockDown(eHuman& human, float seconds);

// What breeds ask of the soldier's brain: his behaviour (the root state
// kind) and whether his kit is fixed. The human brain installs them.
struct eBreedBrainHooks
{
    void (*setBehaviour)(eHuman& human, const eTag& behaviour) = nullptr;
    bool (*fixInventory)(const eHuman& human) = nullptr;
};
eBreedBrainHooks& BreedBrainHooks();
// The breed's body and head armour into the holders of those names.
void PutBreedArmor(eHuman& human, const eBreed& breed);

// The human block's keyword list (null before the registration).
const eSDLKeyword* HumanKeywords();

// The "human" type and the human's name for debug names.
void RegisterHumanModule();
void ReleaseHumanModule();

} // namespace Human
