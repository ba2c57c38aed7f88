// The firing mechanisms of mounted weapons, made by the weapon kind name:
// "weapon_bullet" launches projectiles with a spread drawn from the
// weapon's spreading modifier, "weapon_flame" emits at intervals through
// the place's interaction, "weapon_bombing" drops the ammunition's entity,
// "weapon_throwing" throws the item in the right hand.
//
// Every draw that shapes a shot comes from the current generator (the
// synchronised one inside quants) and records the call-site tags the
// bullet rules name. An unknown kind name is the fatal "Unknown shooter %s".
// A spread range or throw range of 0 gives the plain radius or 0, never an
// infinite spread; no NaN reaches a shot. Main thread, inside quants.
#pragma once

#include "core/eTags.h"
#include "core/eVector.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponModifier.h"

#include <cstdint>

class eBone;
class eStuffWeaponBullet;
namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Actor::Weapon {

class eBulletShooter : public eShooter
{
public:
    explicit eBulletShooter(eWeapon& weapon) : eShooter(weapon) {}

    void Update(bool trigger) override;
    void PredictHits(std::vector<eTraceRecord>& hits, std::vector<Vector3>* path, uint32_t traceFlags) override;
    void SetAccuracy(float factor) override;
    void RefreshAccuracy() override { RefreshModifier(true); }
    float GetSpreadRadius(const Vector3& target) override;
    float GetSpreadRadiusAt(float distance) override;
    // The cone of the widest deviation a shot takes (its pattern's ratio and
    // vertical adjustment, the burst's accuracy) cut at the target's distance.
    bool SpreadOutline(const Vector3& target, int count, std::vector<Vector3>& out) override;
    bool AllowsAiming() const override;
    void Launch() override;

    void Shoot();
    void RefreshModifier(bool force);
    Vector3 GetShotVelocity();
    eBone* GetMuzzleBone();
    float GetSpreadRange(float distance) const;
    bool IsInMaxRange() const;
    int32_t GetZeroingStep(const Vector3& source, const Vector3& target) const;
    float GetZeroingFactor(const Vector3& source, const Vector3& target) const;
    void RecordZeroing(const Vector3& source, const Vector3& target);
    const eModifier& GetModifier() const { return m_modifier; }
    void SaveState(eSDLWriter& writer) const override;
    void LoadState(eSavedNumbers& saved) override;

    int32_t burstRounds = 0;
    int32_t shotsInSeries = 0;
    int32_t recoveryDeadline = 0;
    int32_t lockFireDeadline = 0;
    float accuracy = 1.0f;
    struct eZeroing
    {
        Vector3 source, target;
        int32_t count = 0;
    } zeroing;
    Vector2 seriesOffset, seriesStep;
    int32_t seriesLength = 0;

protected:
    const eStuffWeaponBullet* Description() const;
    // The fire event the actor binds to the place ({on fire "place"}), for
    // a shot from the bone; none raised without one.
    void RaisePlaceEvent(eBone* bone, const Vector3& direction, const eTag& name);

    eModifier m_modifier;
    eTags m_tags;
    bool m_haveTags = false;
};

class eBombShooter : public eBulletShooter
{
public:
    using eBulletShooter::eBulletShooter;
    void PredictHits(std::vector<eTraceRecord>& hits, std::vector<Vector3>* path, uint32_t traceFlags) override;
    void Launch() override;
};

class eFlameShooter : public eBulletShooter
{
public:
    using eBulletShooter::eBulletShooter;
    bool CanFire() const override;
    void Launch() override;
    void SaveState(eSDLWriter& writer) const override;
    void LoadState(eSavedNumbers& saved) override;

    int32_t emissionDeadline = 0;
    int32_t emissions = 0;
};

class eThrowingShooter : public eShooter
{
public:
    explicit eThrowingShooter(eWeapon& weapon);
    void Update(bool trigger) override;
    void PredictHits(std::vector<eTraceRecord>& hits, std::vector<Vector3>* path, uint32_t traceFlags) override;
    float GetSpreadRadiusAt(float distance) override;
    void Launch() override;
    void SetHold(bool on);

private:
    eModifier m_modifier;
};

// The shooter registry (kind names, searched without case) as the
// weapon's shooter factory.
void RegisterShooters();
void ReleaseShooters();

extern Core::eConsoleVarOf<float> g_zeroingSrcRadius;
extern Core::eConsoleVarOf<float> g_zeroingDstRadius;

// The elevation-and-offset launch speed: the speed that carries a shot
// leaving at elevation alpha (toward the offset's heading) to the offset
// under the downward acceleration; -1 when no speed reaches it. The
// direction is written out.
float LaunchSpeed(const Vector3& offset, float alpha, float acceleration, Vector3& direction);

} // namespace Actor::Weapon
