/*
 * Converts points to health, caps them at the missing amount and answers the part added in points.
 */
#include "ai/humans/eHumanHealing.h"

#include "ai/humans/eHuman.h"
#include "units/extenders/eVitalityExtender.h"

#include <algorithm>

namespace Human {

float Heal(eHuman& human, float points)
{
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&human);
    if (!vitality || points <= 0.0f)
        return 0.0f;
    const float maximum = vitality->GetMaxHealth();
    const float health = vitality->GetHealth();
    // Maximum 200, health 190: 10 points ask for 20, 10 fit, 5 points are answered.
    const float added = std::min(points * 0.01f * maximum, maximum - health);
    if (added <= 0.0f)
        return 0.0f;
    vitality->SetHealth(health + added);
    return added * 100.0f / maximum;
}

} // namespace Human
