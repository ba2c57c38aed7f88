// The "cannon" extender of an actor: a gun set up to fire, folded so its
// crew can push it, or hooked behind a vehicle and towed.
//
// It knows which of the gun's places its crew takes in each state (the
// attack role in fire, the move role in move, the trailing role when towed),
// closes the others, moves the crew between them when the state changes,
// plays the gun's own folding animation (forwards to fold, backwards to
// deploy) and has the crew play pushing, firing, aiming and reloading
// animations through animation orders queued on them; every quant the
// pushing animations are kept in step with the gun's speed. Lists of unequal length are used up
// to the shorter one; places without an actor are skipped.
//
// Order::eCannonState switches a gun to a state; Order::eAnimationCompleted
// is queued after each crew animation and counts it done when it goes. It
// holds a soft link to the gun, never its counter, so a gun gone first is
// simply not told, and the count never falls below 0. The gun keeps the
// place and the animation of each one pending: a saved game writes them
// (the crew's queued orders do not go through it), and after the load the
// gun watches those animations itself and counts each done when its crew
// member plays it no more. Main thread, inside quants.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eTags.h"
#include "entity/extenders/eExtender.h"
#include "units/eActorParts.h"
#include "units/eOrderSingle.h"

#include <cstdint>
#include <string>
#include <vector>

class eActor;
class eBone;

namespace Entity {

class eCannonExtender : public eExtender
{
public:
    enum eState : int32_t { StateFire = 0, StateMove = 1, StateTrailing = 2 };
    static constexpr uint32_t FlagDeployed = 0x1000000;
    static constexpr uint32_t kPlaceClosed = 0x10;
    static constexpr uint32_t kEventBits =
        (1u << 0) | (1u << 9) | (1u << 15) | (1u << 16) | (1u << 17) | (1u << 18) | (1u << 19);

    struct eRole
    {
        std::vector<eTag> workers;
        float first = 0.0f;
        float second = -1.0f;
        std::string obstacle;
    };

    // The registry's kind: events 0, 9, 15-19 and properties saved,
    // described, in their own section and read through them.
    eCannonExtender();
    explicit eCannonExtender(ePlain plain) : eExtender(plain) {}
    eResource* CreateEmpty() const override { return new eCannonExtender(ePlain{}); }
    // The state, the roles, the animations, the rotate bone, disabled and the limit.
    eResource* CopyFrom(const eResource& source, int mode) override;
    void Describe() override;
    void OnEvent(const eEntityEvent& event) override;
    void OnInteraction(uint8_t id, const Interaction::eInfo& info) override;
    void OnInteractionsReloaded() override;

    static eCannonExtender* OfEntity(const eGameEntity* entity);
    // Queues the state order on a gun ("cannon" among its type tags): with
    // queue options 1, or 2 when bit 2 of the options is set.
    static void RequestState(eActor& actor, int options, int state);

    int GetState() const { return m_state; }
    virtual void SetState(int state);
    // Not disabled, not towed, with move workers, not firing in a mode that
    // forbids moving.
    bool CanMove() const;
    bool IsSwitching() const;
    bool IsDisabled() const { return m_disabled; }
    const eQuantTimer& GetTerrainTimer() const { return m_terrainTimer; }

    const eRole& AttackRole() const { return m_attack; }
    const eRole& MoveRole() const { return m_move; }
    const eRole& TrailingRole() const { return m_trailing; }
    const eTag& GetSwitchAnimation() const { return m_switch; }
    const eTag& GetRotateBone() const { return m_rotateBone; }
    float GetRotateLimit() const { return m_rotateLimit; }
    int GetPendingAnimations() const { return m_pending; }
    // A crew animation counted pending: the worker's place and the
    // animation. One a saved game brought back has no marker in the crew's
    // queue; the gun watches the animation itself.
    struct eCrewAnimation
    {
        eTag worker;
        eTag animation;
        bool watched = false;
    };
    const std::vector<eCrewAnimation>& GetCrewAnimations() const { return m_crewAnimations; }
    int GetAimCount() const { return m_aimCount; }
    float GetLinearSpeed() const { return m_linearSpeed; }
    float GetTurnSpeed() const { return m_turnSpeed; }

    // ---- the steps (public for the orders and tests)
    void ApplyState();
    void MoveCrew(const eRole& from, const eRole& to);
    void ApplyRotateLimit();
    void PlayCrewAnimations(const std::vector<eTag>& workers, const std::vector<eTag>& animations, bool reverse);
    void SetAimAnimations(bool play);
    void ChangeAimCount(bool up);
    void PlayMoveAnimations(bool moving);
    // A crew animation ended (the completion marker of the worker's place
    // went); never below 0, and a marker queued before the pushing reset
    // counts nothing.
    void OnCrewAnimationDone(uint32_t generation, const eTag& worker = eTag());
    // The saved game's entry of the pending crew animations: pairs of the
    // worker's place and the animation.
    static void ReadCrewAnimations(void* extender, eSDLReader& reader);
    static void WriteCrewAnimations(const void* extender, eSDLWriter& writer);
    uint32_t GetMarkerGeneration() const { return m_generation; }
    // The stored speed takes the new value when it moved by more than
    // 0.00001 and (unless it is about 0) by more than 2 % of it.
    static bool UpdateIfChanged(float& stored, float value);

    void SetRotateLimitForTest(float radians) { m_rotateLimit = radians; }

private:
    eActor* Gun() const;
    eGameEntity* Occupant(const eTag& place) const;
    void ApplyObstacles();
    void SetPlacesClosed(const eRole& role, bool closed);
    // The type's gun, machine-gun and aim events, bound to this extender.
    void BindEvents();
    void Refresh();
    void Quant();
    eBone* RotateBone() const;
    // Counts done the watched crew animations their crew member no longer plays.
    void WatchCrewAnimations();

    std::vector<eTag> m_moveAnimations;
    std::vector<eTag> m_fireAnimations;
    std::vector<eTag> m_aimAnimations;
    std::vector<eTag> m_reloadAnimations;
    eTag m_switch{"close"};
    eRole m_attack;
    eRole m_move;
    eRole m_trailing;
    int32_t m_state = StateFire;
    float m_linearSpeed = 0.0f;
    float m_turnSpeed = 0.0f;
    int32_t m_pending = 0;
    // Moves on with each reset of the pending count: the markers counted
    // before it are no longer in it.
    uint32_t m_generation = 0;
    // One entry for each pending animation, in the order they were counted.
    std::vector<eCrewAnimation> m_crewAnimations;
    int32_t m_aimCount = 0;
    int32_t m_speedCheckTime = 0;
    eTag m_rotateBone{"basis"};
    bool m_disabled = false;
    float m_rotateLimit = -1.0f;
    eQuantTimer m_terrainTimer;
    eBone* m_frontPivot = nullptr;
    uint16_t m_frontTerrain = 0;
    // Bound by a refresh; a reload of the interactions binds again only then.
    bool m_bound = false;
    uint8_t m_gunEvent = 255;
    uint8_t m_machineGunEvent = 255;
    // The start and end ids of the aim event pairs bound at refresh.
    std::vector<std::pair<uint8_t, uint8_t>> m_aimPairs;
};

void RegisterCannonExtender();

} // namespace Entity

namespace Order {

class eCannonState : public eSingleOrder
{
public:
    static eCannonState* New(int state);
    const char* GetName() const override { return "eCannonState"; }
    int Process(int phase) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    int32_t target = 0;
};

// Queued after a crew animation; its going tells the gun.
class eAnimationCompleted : public eSingleOrder
{
public:
    explicit eAnimationCompleted(eActor* gun = nullptr, uint32_t generation = 0, const eTag& worker = eTag());
    ~eAnimationCompleted() override;
    const char* GetName() const override { return "eAnimationCompleted"; }

    SoftLink<eActor> gun;
    // The gun's count generation the marker was counted in.
    uint32_t generation = 0;
    // The gun's place whose crew member plays the animation.
    eTag worker;
};

} // namespace Order
