// What suppression fire and the fight share, and the orders that support a
// weapon: the enemies a unit senses near a point, a soldier's move between
// the look modes of his cover, and bringing a weapon named by tags into the
// hands (or selecting it on a vehicle) loaded. Main thread, inside quants.
#pragma once

#include "core/eTags.h"
#include "core/eVector.h"
#include "units/eOrderSingle.h"
#include "units/weapons/eTarget.h"

#include <cstdint>
#include <memory>
#include <vector>

class eActor;
namespace Actor {
struct eSensorSubject;
}

namespace Order {

// The subjects of the unit's sensor that its side takes for current enemies
// and whose recorded position lies strictly within the radius of the centre.
// Fills the caller's list, emptied first, so that a quant allocates nothing
// once it has grown.
void CollectEnemiesNear(eActor& unit, const Vector3& centre, float radius, std::vector<Actor::eSensorSubject*>& out);

// Not registered: the weapon orders make it when they look past a cover.
class eCoverMove : public eSingleOrder
{
public:
    static eCoverMove* Create(int lookMode);
    const char* GetName() const override { return "eCoverMove"; }
    void OnOwnerSet() override;
    int Process(int phase) override;

    int32_t lookMode = 0;

private:
    eActor* m_actor = nullptr;
};

// Suppression fire on a circle: with a weapon carrying the tags, bursts at
// the enemies sensed in it or at random points of it, moving closer while
// it is out of range; 8 s of game time from the first firing step.
class eSuppressionFire : public eSingleOrder
{
public:
    enum eStep : int32_t { StepNone = 0, StepPreload = 1, StepMove = 2, StepAimCentre = 3, StepFire = 4 };
    static constexpr int32_t kDurationMs = 8000;
    static constexpr int32_t kMoveLimit = 4;

    static eSuppressionFire* Create(const eTags& weaponTags, const Vector3& centre, float radius);
    const char* GetName() const override { return "eSuppressionFire"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    eTags weaponTags;
    Vector3 centre{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    eOperationTarget target;
    // An actor aimed at that the load makes after this unit.
    eLoadedTarget loadedTarget;
    int32_t stepKind = StepNone;
    int32_t preloadTries = 0;
    int32_t moveTries = 0;
    int32_t spare = 0;
    int32_t steps = 0;
    // Game times; 0 unarmed.
    int32_t end = 0;
    int32_t nextStep = 0;
    // The area of the last move into range, which a saved move is made in again.
    Vector2 moveCentre{0.0f, 0.0f};
    float moveRadius = 0.0f;

private:
    int Step();
    bool PickTarget();
    eActor* m_actor = nullptr;
};

class eSelectorLink;

// A mission's unit firing burst after burst at entities drawn from its own
// copy of a selector, for a limited time or until stopped.
class eAttackBySelector : public eSingleOrder
{
public:
    // Seconds: a mean and a spread around it.
    struct eSpread
    {
        float mean = 0.0f;
        float spread = 0.0f;
    };
    static constexpr int32_t kBrainDirectedFire = 0x4000000;
    static constexpr int32_t kLookAgainMs = 500;

    eAttackBySelector() = default;
    ~eAttackBySelector() noexcept(false) override;
    // Copies the selector; a zero interval takes the weapon's recharge time.
    static eAttackBySelector* Create(const eSelectorLink& selector, int32_t burstMode, eSpread interval,
                                     eSpread duration);
    const char* GetName() const override { return "eAttackBySelector"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    std::unique_ptr<eSelectorLink> selector;
    eSpread interval;
    int32_t nextAttempt = 0;
    int32_t end = 0;
    int32_t burstMode = 0;

private:
    eActor* m_actor = nullptr;
};

// The "{selector source kind properties}" block an order keeps its selector
// in; a block opened by anything else is a fatal data error.
std::unique_ptr<eSelectorLink> ReadSelectorBlock(eSDLReader& reader);
void WriteSelectorBlock(eSDLWriter& writer, eSelectorLink* selector);

class eWeaponPreload : public eSingleOrder
{
public:
    static eWeaponPreload* Create(const eTags& weaponTags);
    const char* GetName() const override { return "eWeaponPreload"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    eTags weaponTags;
    int32_t loadTries = 0;
    int32_t takeTries = 0;

private:
    eActor* m_actor = nullptr;
};

// "eWeaponPreload", "eSuppressionFire" and "eAttackBySelector" into the
// order registry.
void RegisterFireSupportOrders();

} // namespace Order
