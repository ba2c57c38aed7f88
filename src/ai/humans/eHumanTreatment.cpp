/*
 * Turns offered medicine units into health for one patient, limited by what is missing, and
 * returns the amount used.
 */
#include "ai/humans/eHumanTreatment.h"

#include "entity/eGameEntity.h"
#include "units/extenders/eVitalityExtender.h"

#include <algorithm>

namespace Human {

namespace {
constexpr int kEventTreated = 13;
}

float Treat(eGameEntity& patient, float units)
{
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&patient);
    // Written as a negated comparison so that NaN is turned away too.
    if (!vitality || !(units > 0.0f))
        return 0.0f;
    const float maximum = vitality->GetMaxHealth();
    const float missing = (maximum - vitality->GetHealth()) / (maximum * 0.01f);
    // At 190 of 200 health 5 units are missing, so an offer of 8 uses 5. The outer max keeps
    // health above the maximum from giving a negative amount.
    const float used = std::max(0.0f, std::min(missing, units));
    vitality->SetHealth(vitality->GetHealth() + maximum * 0.01f * used);
    patient.NotifyExtenders(kEventTreated);
    return used;
}

} // namespace Human
