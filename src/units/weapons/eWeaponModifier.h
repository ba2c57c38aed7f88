// How far shots stray from the aim point: the spread radius by distance
// (a table in metres, or a factor of the weapon's range times the spread
// radius, or the radius growing linearly to the range), the shape of the
// spread pattern and how a burst widens and recovers.
//
// Read from a "Spreading" block of a bullet weapon's parameter set and of a
// throwable item kind; an ammunition's set derives its modifier from the
// default one with ApplyChanges. The record holds no run-time state (the
// shooter scales its own copy) and is copied field by field by its owner,
// never through the resource copy. Main thread, read-only after loading.
#pragma once

#include "entity/interaction/eTableFunction.h"
#include "io/resource/eResource.h"

#include <cstdint>
#include <vector>

namespace Actor::Weapon {

class eModifier : public eResource
{
public:
    eModifier() = default;
    eModifier(const eModifier& other) : eResource() { Assign(other); }
    eModifier& operator=(const eModifier& other)
    {
        Assign(other);
        return *this;
    }

    void LoadBlock(int phase, eSDLReader& reader) override;
    // Every field that differs between base and changed takes the changed
    // value; the others keep this modifier's own.
    void ApplyChanges(const eModifier& base, const eModifier& changed);
    void Assign(const eModifier& other);
    bool operator==(const eModifier& other) const;

    // The spread radius at a distance from the muzzle, range the weapon's.
    float GetRadius(float distance, float range) const;

    eTableFunction radiusFunction;
    eTableFunction radiusTable;
    float spreadRadius = 0.0f;
    float spreadXYRatio = 1.0f;
    float spreadYAdjust = 0.0f;
    float spreadPower = 1.0f;
    std::vector<float> burstAccuracy;
    float burstRecoveryTime = 0.0f;
    float burstSpreadDelta = 0.0f;
    int32_t burstSpreadCount = 0;
    float burstSpreadWidth = 0.0f;
};

// The modifier's keyword list (ids 24 to 34).
void RegisterModifierKeywords();
void ReleaseModifierKeywords();

} // namespace Actor::Weapon
