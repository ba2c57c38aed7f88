// The soldier's state-machine handler ("human"): what the states and layers
// of his machine mean in animations on his skeleton.
//
// Three channels keep the names started on them (body: whole-body moves,
// legs: layer 0, arms: layer 1) so that a state's end stops exactly what it
// started. Animations a state waits for enter the machine's wait list and
// leave it when their end comes back as message 5; a missing clip ends at
// once, so no data can hold the machine. The handler classifies what the
// right hand holds (hand and small-item kinds), keeps the machine's subset
// in line with it, picks idles (fidgets, the smoking sequence), builds the
// stance poses and gaits (eHumanStance.cpp) and the dying animation
// (eHumanDyingQueues.h). The families of states are in eHumanFsmStates.cpp.
// Every draw that changes the game uses the synchronised generator with its
// tag. Main thread, inside quants.
#pragma once

#include "animation/eBoneAnimationSystem.h"
#include "core/eQuantTimer.h"
#include "core/eTag.h"
#include "units/actor/eFsmHandler.h"

#include <cstdint>
#include <string>
#include <vector>

class eHuman;
class eTags;

namespace Human {

class eAnimationQueue;

// The right-hand item as the animations see it.
enum eHandKind : int {
    HandNothing = 0,
    HandRocketLauncher,
    HandMgun,
    HandSmg,
    HandRifle,
    HandPistol,
    HandFlameThrower,
    HandSmallItem,
    HandItemIn1Hand,
    HandItemIn2Hands,
    HandHuman,
    HandFlag,
};
enum eSmallItemKind : int { SmallNothing = 0, SmallGrenade, SmallKnife, SmallChicken, SmallAxe, SmallBinocular };

int ClassifyHand(const eTags& tags);
// The throw style of a grenade with the tags at the distance in metres
// (one draw between 10 and 20 m for the hand grenades).
int ThrowStyleFor(const eTags& tags, float metres);
int ClassifySmallItem(const eTags& tags);

// Animation listener values of the handler's starts.
enum eListener : uint32_t { ListenWait = 3, ListenIdle = 4, ListenRepair = 5, ListenPose = 6 };

class eAnimationChannel
{
public:
    void SetOwner(eHuman* owner) { m_owner = owner; }
    void Add(const eTag& name) { m_names.push_back(name); }
    void Assign(std::vector<eTag> names) { m_names = std::move(names); }
    void Stop();
    void SetSpeed(float speed);
    const std::vector<eTag>& Names() const { return m_names; }

private:
    std::vector<eTag> m_names;
    eHuman* m_owner = nullptr;
};

// Six names: standing up and down poses, aiming up and down poses, fire up and down.
struct eStancePoses
{
    eTag names[6];
    void Clear()
    {
        for (eTag& name : names)
            name = eTag();
    }
};

struct eGait
{
    bool poseOnly = false;
    bool single = false;
    eTag upper;
    eTag lower;
    bool operator==(const eGait& other) const
    {
        return poseOnly == other.poseOnly && single == other.single && upper == other.upper && lower == other.lower;
    }
    bool IsEmpty() const { return upper.IsEmpty() && lower.IsEmpty(); }
};

class eFsmHandler : public Actor::Fsm::eHandler
{
public:
    enum eFlag : uint32_t {
        FlagPoseRefresh = 0x1,
        FlagImmediatePoses = 0x2,
        FlagGaitPlayed = 0x4,
        FlagStrap = 0x8,
        FlagLyingVariant = 0x10,
        FlagThrowStyleMask = 0xE0,
        FlagIdleModeMask = 0x700,
        FlagRepair = 0x800,
        FlagRushed = 0x1000,
        FlagWalked = 0x2000,
        FlagAlert = 0x4000,
        FlagStanceRebuild = 0x8000,
        FlagIdleNow = 0x10000,
    };
    enum eIdleMode : int { IdleNone = 0, IdleChoose, IdleSmokeStart, IdleSmoking, IdleSmokeEnd };
    enum eStance : int { StanceStand = 0, StanceSnipe, StanceSquat, StanceLie };
    enum eChannelIndex : int { ChannelBody = 0, ChannelLegs, ChannelArms };

    eFsmHandler();

    // The human's handler, null for an entity whose machine has another one.
    static eFsmHandler* OfEntity(eGameEntity& entity);

    // ---- the machine's calls
    void OnAttach() override;
    void OnMessage(const eEntity::eMessage& message) override;
    bool OnState(int32_t layer, const eTag& name, bool entering) override;

    // ---- the human's calls
    void Quant();
    void Reset();
    void RefreshHands(const eTags& held);
    void RefreshStrap();
    void RefreshSpeed();
    void SetChassisPosture(int code);
    // The interaction's "smoke": the idle choice runs at once and, for an
    // empty-handed soldier, starts smoking.
    void ArmIdleNow();
    void RequestIdle();
    void SetStandAnimation(bool clear, const eTag& name, float speed);
    // Poses of the stance put straight onto the skeleton (flag 0x2 set by the caller).
    void ShowStancePoses(int stance);
    // The human lies knocked down (the machine's "keep-knock-down" was active).
    void OnLyingKnockedDown() { m_flags |= FlagPoseRefresh; }

    // ---- read by the human and the families
    eHuman* Owner() const;
    uint32_t Flags() const { return m_flags; }
    void SetFlags(uint32_t bits) { m_flags |= bits; }
    void ClearFlags(uint32_t bits) { m_flags &= ~bits; }
    int HandKind() const { return m_handKind; }
    int SmallItemKind() const { return m_smallKind; }
    int IncomingKind() const { return m_incomingKind; }
    int PickupKind() const { return m_pickupKind; }
    bool HasStrap() const { return (m_flags & FlagStrap) != 0; }
    int IdleMode() const { return int((m_flags & FlagIdleModeMask) >> 8); }
    void SetIdleMode(int mode) { m_flags = (m_flags & ~uint32_t(FlagIdleModeMask)) | (uint32_t(mode & 7) << 8); }
    const eTag& IdleAnimation() const { return m_idleAnimation; }
    int IdlePickCount() const { return m_idlePicks; }
    int SmokeCount() const { return m_smokeCount; }
    int PendingAnimations() const { return m_pending; }
    int VariantCounter() const { return m_variant; }
    void SetVariantCounter(int c) { m_variant = c; }
    const eStancePoses& StancePoses() const { return m_poses; }
    int CurrentStance() const { return m_stance; }
    const eAnimationChannel& Channel(int index) const { return index == 0 ? m_body : index == 1 ? m_legs : m_arms; }
    const eGait& StoredGait() const { return m_gait; }
    float SpeedFactor() const { return m_speedFactor; }
    const eTag& StandAnimation() const { return m_standAnimation; }
    const eQuantTimer& IdleDeadline() const { return m_idleDeadline; }
    const eQuantTimer& IdleRestartDeadline() const { return m_idleRestart; }

    // ---- saved games: what the handler's quant reads (flags, counters,
    // the idle, repair and restart deadlines, the clips it waits for)
    struct eSaved
    {
        uint32_t flags = 0;
        int variant = 0;
        int stance = 0;
        int idlePicks = 0;
        int smokeCount = 0;
        int pending = 0;
        int wait = 0;
        int32_t idleDeadline = 0;
        int32_t repairDeadline = 0;
        int32_t restartDeadline = 0;
        std::string idleAnimation;
        std::string repairAnimation;
        // The clips the handler's listeners wait for, where they stand.
        struct eClip
        {
            std::string name;
            float position = 0.0f;
            float speed = 1.0f;
            uint32_t listener = 0;
            bool loop = false;
            // A pose blend under way (a loaded soldier takes it up where it stood).
            Bone::eBlendState blend;
        };
        std::vector<eClip> clips;
        // What each channel started (a state's end stops exactly these), the
        // gait the legs play, the stand clip and the chassis's speed factor.
        std::vector<std::string> channels[3];
        eGait gait;
        std::string standAnimation;
        float standSpeed = 1.0f;
        float speedFactor = 1.0f;
        // The stance poses as built: a build counts its variant on, so one
        // made again at the load would pick the next set, not this one.
        bool hasPoses = false;
        std::string poses[6];
    };
    eSaved Save() const;
    // Anything beyond what a load's refresh sets up again: a counter, a
    // deadline, a clip, the idle, throw or variant bits.
    bool HasRunState() const;
    // At the load, before the first animation step: the fields and the clips
    // where they stood, so the clips' ends come back in the unsaved game's quants.
    void Restore(const eSaved& saved);
    // Once a loaded soldier's held items are linked: the hands classified
    // again, the restored run-time bits kept, the stance poses rebuilt.
    void RelinkHands(const eTags& held);

    // ---- idle choice (by idle mode); public for the scripted tests
    void ChooseIdle();

    // ---- stances, gait and throws (eHumanStance.cpp)
    void SelectStance(int stance);
    void ApplyStancePoses(int stance);
    void BuildStance(int stance, eStancePoses& out);
    void BuildStandPoses(eStancePoses& out);
    void BuildSnipePoses(eStancePoses& out);
    void BuildSquatPoses(eStancePoses& out);
    void BuildLiePoses(eStancePoses& out);
    eGait BuildGait();
    int ChooseThrowStyle();
    void PlayThrowBegin();
    void PlayThrowEnd();
    void PlayStepAside(int direction, bool right);
    void PlayBeltIn(const eTag& takePistol, const eTag& putSmall);
    void PlayBeltOut(const eTag& takePistol, const eTag& takeSmall, bool refreshPose);
    int ThrowStyle() const { return int((m_flags & FlagThrowStyleMask) >> 5); }
    void SetThrowStyle(int style) { m_flags = (m_flags & ~uint32_t(FlagThrowStyleMask)) | (uint32_t(style & 7) << 5); }
    // The chassis's movement kind as the gait reads it (2 is 4 in a multiplayer game).
    int GaitMovementKind() const;

    // ---- the dying animation (eHumanDyingQueues.cpp)
    eTag ChooseDyingAnimation(eAnimationQueue& queue, eHuman& human, uint32_t mask, float* phase);

    // ---- playing operations
    void PlayBody(const eTag& name, float speed);
    void PlayArms(const eTag& name, float speed);
    void PoseBody(const eTag& name);
    void PoseArms(const eTag& name);
    void StartOn(int channel, const eTag& name, uint32_t flags, float value);
    void HoldPose(const eTag& name, uint32_t extraFlags);
    void StopChannel(int channel);
    void SetAnimationHeld(bool on);
    void SignalInventory();
    void WaitFor(const eTag& name);
    void SetWaitFlag(bool on) { m_wait = on; }
    bool WaitFlag() const { return m_wait; }

    // ---- the families (eHumanFsmStates.cpp)
    bool OnStand(int32_t layer, const eTag& name, bool entering);
    bool OnWalk(int32_t layer, const eTag& name, bool entering);
    bool OnSquat(int32_t layer, const eTag& name, bool entering);
    bool OnLie(int32_t layer, const eTag& name, bool entering);
    bool OnArms(int32_t layer, const eTag& name, bool entering);
    bool OnLook(int32_t layer, const eTag& name, bool entering);
    bool OnSnipe(int32_t layer, const eTag& name, bool entering);
    bool OnSwim(int32_t layer, const eTag& name, bool entering);
    bool OnBoarding(int32_t layer, const eTag& name, bool entering);
    bool OnDeath(int32_t layer, const eTag& name, bool entering);
    bool OnDropPickup(int32_t layer, const eTag& name, bool entering);
    bool OnBazooka(int32_t layer, const eTag& name, bool entering);

    void PoseMoveAim();
    // The look states' unhide animation; an empty name (with a warning
    // naming the machine's file) for a hand kind without one.
    eTag GetUnhideAnimation(int side);
    void DropLargeItem();
    void SelectSubset();
    bool HasStrapItem() const;
    // The after-hit list's choice of "stand_kick".
    eTag ChooseHitReaction();

private:
    // Starts a clip with the listener; one the skeleton lacks ends at once.
    void Start(const eTag& name, float speed, uint32_t listener);
    void SetAimMode(int mode);
    void OnFinished(uint32_t listener, const eTag& name);
    void OnSelectionStrap();
    // The refresh of a base state: re-applies the stance's standing poses
    // when a transition moved the body.
    void RefreshStance(int stance);

    uint32_t m_flags = 0;
    int m_variant = 0;
    eStancePoses m_poses;
    // Brought by a load, taken up when the hands are linked again.
    bool m_posesLoaded = false;
    int m_stance = 0;
    float m_speedFactor = 1.0f;
    eTag m_repairAnimation;
    eTag m_idleAnimation;
    int m_idlePicks = 0;
    int m_smokeCount = 0;
    eQuantTimer m_idleDeadline;
    eQuantTimer m_repairDeadline;
    eQuantTimer m_idleRestart;
    eTag m_standAnimation;
    float m_standSpeed = 1.0f;
    int m_pickupKind = 0;
    int m_handKind = 0;
    int m_incomingKind = 0;
    int m_smallKind = 0;
    eAnimationChannel m_body;
    eAnimationChannel m_legs;
    eAnimationChannel m_arms;
    eGait m_gait;
    int m_pending = 0;
    bool m_wait = false;
};

// "human" into the handler registry.
void RegisterHumanFsmHandler();

} // namespace Human
