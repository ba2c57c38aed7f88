// One weapon mount of an actor (a turret, a hardpoint, a soldier's hands):
// the bones and tags its weapon's aimer and shooter use, the gunner and
// charger places of the actor's placer that must be manned, and the
// accuracy-by-motion record that degrades its weapon's spread while the
// mount moves or turns.
//
// The place owns its mounted weapon (at most one) and deletes it; it never
// deletes it while its weaponry walks the weapon list (the weaponry rebuilds
// at the end of its quant). Places are read inside the weaponry's "Place"
// and "State" blocks and copied into every actor made from a definition.
// Main thread, inside quants; no locks.
#pragma once

#include "core/eTag.h"
#include "core/eTags.h"
#include "core/eVector.h"
#include "entity/physics/ePlacement.h"
#include "io/resource/eResource.h"

#include <cstdint>
#include <vector>

class eActor;
class eBone;
class eSDLKeyword;
class eSDLWriter;
namespace Inventory {
class eItem;
}

namespace Actor {
class eWeapon;
}

namespace Actor::Weapon {

class ePlace;

// What a place and its weapon need of the weaponry that holds them; the
// weaponry implements it (a place without one works alone, as in tests).
class eMountOwner
{
public:
    virtual ~eMountOwner() = default;
    // The weapon list changed (a weapon inserted or removed).
    virtual void RebuildWeapons() = 0;
    // The 32-bit mask of aim slots (IK channels) handed to aiming weapons.
    virtual uint32_t& AimSlotMask() = 0;
    // A weapon dropped while the weaponry walks its weapon list: true when
    // the weaponry took it to delete after the walk.
    virtual bool DeferDelete(eWeapon* weapon) = 0;
};

// The time-weighted mean of the samples of the last window (ms).
class eSpeedWindow
{
public:
    explicit eSpeedWindow(int32_t length = 100) : m_length(length) {}
    void Add(int32_t now, float value);
    float Average() const { return m_average; }
    size_t Size() const { return m_samples.size(); }
    // Saved games: the average, then each sample's age (ms before now) and
    // value, written exactly so a loaded game goes on as the saved one.
    void Write(eSDLWriter& writer, int32_t now) const;
    void Read(eSDLReader& reader, int32_t now);
    // The same as numbers (average, then age and value per sample), for a
    // saved game's drive state.
    void Export(int32_t now, std::vector<float>& out) const;
    void Import(int32_t now, const float* values, size_t count);
    void Clear()
    {
        m_samples.clear();
        m_average = 0.0f;
    }

private:
    struct eSample
    {
        int32_t time;
        float value;
    };
    std::vector<eSample> m_samples;
    int32_t m_length;
    float m_average = 0.0f;
};

struct eAccuracyByMotion
{
    // Units per ms and radians per ms; factors in (0, 1]; times in ms.
    float maxLinearSpeed = 0.0f;
    float byLinearSpeed = 1.0f;
    float maxAngularSpeed = 0.0f;
    float byAngularSpeed = 1.0f;
    float disorderTime = 1.0f;
    float orderTime = 1.0f;
    eSpeedWindow linear;
    eSpeedWindow angular;
    int32_t lastDirectionTime = 0;
    float value = 1.0f;
    Vector3 prevPosition{0.0f, 0.0f, 0.0f};
    Vector3 prevDirection{0.0f, 0.0f, 0.0f};
    bool started = false;

    // One quant of motion of the mount: its world position and barrel axis.
    void Update(const Vector3& position, const Vector3& direction, int32_t now, int32_t quantPeriod);
    // The "AccuracyByMotion" sub-blocks; a factor outside (0, 1] or a time
    // not above 0 is a fatal data error naming the file.
    void Load(eSDLReader& reader);
    void Save(eSDLWriter& writer) const;
};

class ePlace : public eResource
{
public:
    enum eFlagBit : uint8_t {
        FlagAim = 0x01,
        FlagBasic = 0x02,
        FlagRotate = 0x04,
        FlagRestoreIK = 0x08,
        FlagSequentialAim = 0x10,
        FlagStationaryFiring = 0x20,
    };
    enum eStateBit : uint8_t { StateLinked = 0x01, StateGunnersHeld = 0x02 };
    static constexpr int kGunnerPriority = 2;
    static constexpr int kChargerPriority = 3;

    ePlace();
    ~ePlace() override;
    ePlace(const ePlace&) = delete;
    ePlace& operator=(const ePlace&) = delete;

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new ePlace(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    // The blocks that differ from the definition's place (null: none).
    void Save(eSDLWriter& writer, const ePlace* prototype) const;

    void SetName(const eTag& name) { m_name = name; }
    const eTag& GetName() const { return m_name; }
    void SetOwner(eActor* actor, eMountOwner* owner);
    eActor* GetActor() const { return m_actor; }
    eMountOwner* GetOwner() const { return m_owner; }
    // Binds to the actor: links a mounted weapon and registers the gunner
    // and charger requests with the actor's placer.
    void Attach();

    eWeapon* GetWeapon() const { return m_weapon; }
    // A new weapon for this place when it has none.
    eWeapon& EnsureWeapon();
    // The inventory put the item in the holder named after this place.
    void AttachItem(Inventory::eItem& item);
    void OnWeaponInserted(Inventory::eItem& item);
    void OnWeaponRemoved(Inventory::eItem& item);
    // Deletes the weapon, or, while the weaponry walks its list, hands it
    // to the weaponry to delete after the walk.
    void DropWeapon();
    void ResetWeapon();
    void SetLinked(Inventory::eItem& item, bool linked);
    // The weapon's link bone is gone from the skeleton: the weapon goes.
    bool Refresh();

    // ---- gunners and chargers
    bool HoldGunners();
    void ReleaseGunners();
    void VacateGunners(float seconds);
    bool ReserveChargers();
    void ReleaseChargers();
    bool HasGunnerPlace() const;
    // The placer holds the gunner request (it is saved with the place).
    bool IsGunnerRequestStored() const;
    bool CanManGunnerPlaces() const;
    const Entity::ePlacer::eCrewRequest& GetGunnerRequest() const { return m_gunner; }
    const Entity::ePlacer::eCrewRequest& GetChargerRequest() const { return m_charger; }

    // The accuracy-by-motion factor follows the aim bone once a quant.
    void UpdateAccuracy(eBone* bone);
    void UpdateAccuracy(const Vector3& position, const Vector3& direction);
    float GetAccuracy() const { return m_accuracy.value; }
    const eAccuracyByMotion& GetAccuracyRecord() const { return m_accuracy; }

    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { m_flags = on ? uint8_t(m_flags | flag) : uint8_t(m_flags & ~flag); }
    uint8_t GetState() const { return m_state; }

    // The mission's accuracy scale of the place: its weapon's shooter takes
    // it now, and every weapon the place is given later takes it too.
    void SetAccuracyScale(float scale);
    float GetAccuracyScale() const { return m_accuracyScale; }

    eTag type;
    eTag foresight;
    eTag shooter;
    eTag linkBone;
    eTag linkAnimation;
    int32_t barrels = 1;

private:
    bool Link(Inventory::eItem& item);
    void Unlink(Inventory::eItem& item);
    bool PlacerUsable() const;
    void RestoreGunners();

    eActor* m_actor = nullptr;
    eMountOwner* m_owner = nullptr;
    eTag m_name;
    eWeapon* m_weapon = nullptr;
    Entity::ePlacer::eCrewRequest m_gunner;
    Entity::ePlacer::eCrewRequest m_charger;
    int32_t m_vacateDeadline = 0;
    // Read from a saved game: the gunner request is stored again on attach.
    bool m_restoreGunners = false;
    eAccuracyByMotion m_accuracy;
    float m_accuracyScale = 1.0f;
    uint8_t m_flags = FlagAim | FlagSequentialAim;
    uint8_t m_state = 0;
};

const eSDLKeyword* PlaceKeywords();
void RegisterPlaceKeywords();
void ReleasePlaceKeywords();

} // namespace Actor::Weapon
