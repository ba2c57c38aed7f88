// A vehicle's fuel reserve. A reserve with at least one fuel kind is active:
// the vehicle then burns fuel while it moves or turns and stops when it is
// empty; one without kinds never changes and never stops the vehicle.
//
// SetRemain keeps 0 <= remain <= volume; Refill and Consume keep it too and
// change nothing for a negative amount (callers outside the chassis, the
// clear_inventory action and later scripts, hand in what they are given).
// A plain member of its vehicle chassis; main thread, inside quants.
#pragma once

#include "core/eTags.h"

namespace Actor {

class eChassisVehicle;

class eFuelBag
{
public:
    bool IsActive() const { return !kinds.IsEmpty(); }
    // What was added, at most the room left.
    float Refill(float amount);
    // What was taken, at most the remain.
    float Consume(float amount);
    // The remain clamped to 0..volume; the new remain.
    float SetRemain(float value);
    // Copies the definition's values; the owner stays.
    void CopyFrom(const eFuelBag& prototype);
    // The HUD's refresh of the player's active unit; nothing until a fuel
    // view listens.
    void Notify() {}

    float rate = 0.0f;
    float volume = 1.0f;
    float remain = 0.0f;
    eTags kinds;
    eChassisVehicle* owner = nullptr;
};

} // namespace Actor
