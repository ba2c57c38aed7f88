// The brain of crewed vehicles and guns (kind "vehicle"): every update it
// rebuilds one slot per operable weapon with the ammunition each could fire,
// takes the subjects the target rules allow and, for each in order, the
// weapon and ammunition that suit it best, and fires in bursts with random
// pauses between. It watches its crew: a crewman in danger or a comrade's
// death stands the guns down a while, and a crewed gun idle for 4 s is
// reminded of its idle cannon state. Main thread, inside quants.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eVector.h"
#include "ai/brains/eVehicleRoot.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryLocation.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class eStuff;
struct eTargetSelectAmmoChoice;

namespace Actor {

struct eSensorSubject;
class eWeapon;

class eVehicleBrain : public eBrain
{
public:
    struct eAmmoKind
    {
        eStuff* stuff = nullptr;
        Inventory::eLocation location;
    };
    struct eGunSlot
    {
        static constexpr int kKinds = 4;
        // The entry the stuff went into; null when listed already or full.
        eAmmoKind* AddAmmoKind(eStuff* stuff);
        bool done = false;
        eWeapon* weapon = nullptr;
        int32_t burstEnd = 0;
        eAmmoKind ammoKinds[kKinds];
    };
    struct eChoice
    {
        eGunSlot* slot = nullptr;
        const eTargetSelectAmmoChoice* answer = nullptr;
        const Inventory::eLocation* location = nullptr;
    };

    eVehicleBrain();
    ~eVehicleBrain() override;
    eBrain* CreateNew() const override { return new eVehicleBrain(); }
    void CopySettings(const eBrain& source) override;

    void Update() override;
    void Quant() override;
    void Bind() override;
    void Start() override;
    float Evaluate() override;
    eWeapon* ChooseWeapon(const eSensorSubject& subject) override;
    void OnSignal(int type, const Vector3& position, eEntity* source) override;
    void OnNotify(const eBrainEvent& event) override;
    void NoteActivity(int32_t now) override { cannonIdleSince = now; }
    void WriteSyncState(eSyncer& syncer) const override;
    bool LoadOwnBlock(int32_t id, eSDLReader& reader) override;
    void SaveOwnBlocks(eSDLWriter& writer, bool game) const override;
    void DescribeOwnProperties(const eBrain* prototype) override;

    // Mode 0 the brain asks, 1 an order with the range test, 2 without it.
    bool ChooseGunSlot(const eSensorSubject& subject, int busy, eChoice& choice, int mode);
    bool IsEngaged(const eSensorSubject& subject) const;
    void StandDown(bool brainOnly, float holdSeconds);
    void UpdateCrewThreats(bool collect);
    // One slot per operable weapon, burst ends kept; then the paced crew
    // check.
    void RefreshGunSlots();
    // The gunnery pass over targets, as Update runs it.
    void FireControl();

    std::vector<eSensorSubject*> targets;
    std::vector<eGunSlot> gunSlots;
    uint16_t weaponSetStamp = 0;
    float lookDistance = -1.0f;
    eQuantTimer retargetDelay;
    bool lookAround = false;
    bool crewHit = false;
    bool manDied = false;
    std::vector<eSensorSubject*> crewThreats;
    int32_t dangerUntil = 0;
    bool lastEnemyValid = false;
    Vector3 lastEnemyPosition{0.0f, 0.0f, 0.0f};
    float lastEnemyRadius = 0.0f;
    eQuantTimer dangerCheck;
    bool crewInDanger = false;
    int32_t cannonIdleSince = 0;

private:
    // look_around came from text (a definition, mission or saved game): the
    // scene's creation leaves it, instead of taking the "tank" tag.
    bool lookAroundGiven = false;
    // Burst ends of a loaded game by weapon index, for the first rebuild.
    std::vector<std::pair<int32_t, int32_t>> loadedBursts;
    // The root's saved run state, until Start has made the root.
    std::unique_ptr<eVS_Root::eSaved> loadedRoot;
    void BuildGunSlots();
    void CheckCrewDanger();
    void BuildTargets();
    void ClearThreats();
};

void RegisterVehicleBrain();

} // namespace Actor
