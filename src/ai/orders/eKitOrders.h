// The orders that mend soldiers and vehicles: a soldier bandages himself
// (eHeal, 30 points of health a bandage at 9.6 points a second), repairs a
// vehicle's broken components one by one with a kit in his hand (eRepair),
// gets a kit, walks to the vehicle, repairs and hands the kit back
// (eSmartRepair, what the player and the vehicle brain give), or moves a
// repair kit between his box and another unit's (eKitExchange).
//
// A component's remaining work stays on it when the repair is broken off,
// so whoever resumes goes on from there; the being-repaired bit keeps a
// second soldier on another component. eRepair and eSmartRepair write
// their vehicle as their text; the other two have none. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eVector.h"
#include "units/eOrderSingle.h"
#include "units/weapons/eTarget.h"

#include <cstdint>

class eActor;
class eGameEntity;
class eHuman;

namespace Actor {
struct eComponent;
}

namespace Order {

// Walks up to the other unit and hands a repair kit over (take 0) or takes
// one from him (take 1). A source without a kit leaves it waiting there:
// its supervisor ends it by replacing it.
class eKitExchange : public eSingleOrder
{
public:
    static eKitExchange* Create(eGameEntity* other, bool take);
    const char* GetName() const override { return "eKitExchange"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    // A saved game keeps the handing over under way: the loaded game waits
    // for the saved operation instead of submitting a second one.
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    SoftLink<eGameEntity> other;
    bool take = false;
    int operationId = -1;

private:
    eActor* m_actor = nullptr;
};

class eHeal : public eSingleOrder
{
public:
    enum eStep : int32_t { StepBandage = 0, StepFreeHands = 1, StepHeal = 2 };
    // Percentage points one bandage gives, and its pace per millisecond.
    static constexpr float kBandage = 30.0f;
    static constexpr float kPointsPerMs = 0.0096f;

    static eHeal* Create();
    const char* GetName() const override { return "eHeal"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    // No text of its own; a saved game keeps the bandage under way, so a
    // loaded game neither spends another nor heals past it.
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    float budget = 0.0f;
    int32_t step = StepBandage;
    eTag request;
    int operationId = -1;
    bool started = false;

private:
    int Bandage();
    void StartInteraction();
    void StopInteraction();
    eActor* m_actor = nullptr;
    eHuman* m_soldier = nullptr;
};

class eRepair : public eSingleOrder
{
public:
    enum eStep : int32_t {
        StepChoose = 0,
        StepApproach = 1,
        StepPutDown = 2,
        StepStart = 3,
        StepWork = 4,
        StepEnd = 5,
        StepPickUp = 6
    };
    // Two metres: how far the vehicle may move while worked on.
    static constexpr float kWorkDistance = 40.0f;

    eRepair() = default;
    ~eRepair() noexcept(false) override;
    static eRepair* Create(eActor* vehicle);
    const char* GetName() const override { return "eRepair"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    // Kind 1 while started: value = the component being repaired.
    bool Query(eOrderQuery& query) const override;
    void DescribeDetails(std::string& text) const override;
    void WriteSyncState(eSyncer& syncer) const override;
    // The vehicle as text; a saved game also keeps the work under way (step,
    // component, kit and child), so the loaded game goes on from there.
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    int32_t step = StepChoose;
    Vector3 targetPosition{0.0f, 0.0f, 0.0f};
    float workDistance = kWorkDistance;
    eOperationTarget target;
    // Valid while componentOwner still links the vehicle it belongs to.
    Actor::eComponent* component = nullptr;
    SoftLink<eActor> componentOwner;
    SoftLink<eGameEntity> kit;
    int operationId = -1;

private:
    int Step();
    int ChooseComponent();
    void TakeKit();
    void Finish();
    void FindSavedComponent();
    Actor::eComponent* Component() const;
    eActor* m_actor = nullptr;
    // A loaded component, found on the vehicle at the next step.
    eTag m_savedComponent;
    // A vehicle the load reads after this soldier, linked at the next step.
    eLoadedTarget m_loadedVehicle;
};

class eSmartRepair : public eSingleOrder
{
public:
    static eSmartRepair* Create(eActor* vehicle);
    const char* GetName() const override { return "eSmartRepair"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    // The vehicle as text (reading it clears the tries); a saved game also
    // keeps the tries, the next decision's time and the child.
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    // The unit carries a repair kit in its box.
    static bool HasKit(const eGameEntity* unit);

    // Kept through the vehicle's standing changes (its engine mended, its
    // crew getting out): the kit still goes back to it afterwards.
    eOperationTarget target;
    int operationId = -1;
    // Game time of the next decision, while armed.
    int32_t nextStep = 0;
    bool nextArmed = false;
    int32_t repairTries = 0, findKitTries = 0, returnKitTries = 0, takeKitTries = 0, approachTries = 0;

private:
    bool TryWithDelay(int limit, int32_t& counter, float from, float to);
    int Decide();
    int FindKit(eActor& vehicle);
    eActor* m_actor = nullptr;
    eLoadedTarget m_loadedVehicle;
};

// A component is repairable when broken, nobody repairs it and its kind
// takes time to repair; a vehicle can be repaired only with the named flag
// "repaired".
bool CanBeRepaired(const eActor& vehicle);
bool IsRepairable(const Actor::eComponent& component);
bool HasRepairableComponent(const eActor& vehicle);

// "eKitExchange", "eHeal", "eRepair" and "eSmartRepair" into the order registry.
void RegisterKitOrders();

} // namespace Order
