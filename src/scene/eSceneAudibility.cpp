#include "scene/eSceneAudibility.h"

#include <algorithm>

namespace Scene {

namespace {
const eAudibilitySource* g_source = nullptr;
} // namespace

void SetAudibilitySource(const eAudibilitySource* source)
{
    g_source = source;
}

bool IsFogOfWarOn()
{
    return g_source && g_source->IsFogOfWarOn();
}

float GetAudibility(const Vector3& point, float minDistance, float maxDistance)
{
    if (!IsFogOfWarOn())
        return 1.0f;
    const float d = g_source->NearestOwnUnitDistance(point);
    if (d <= minDistance)
        return 1.0f;
    // A range of no width fades at once (the division would give NaN).
    if (maxDistance <= minDistance)
        return 0.0f;
    return 1.0f - std::min(1.0f, (d - minDistance) / (maxDistance - minDistance));
}

} // namespace Scene
