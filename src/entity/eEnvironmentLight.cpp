#include "entity/eEnvironmentLight.h"

namespace Scene {
namespace Environment {

namespace {
constexpr float kDefaultWind = 2.0f;
bool g_night = false;
float g_wind = kDefaultWind;
} // namespace

bool IsNight()
{
    return g_night;
}

void SetNight(bool night)
{
    g_night = night;
}

float GetWindStrength()
{
    return g_wind;
}

void SetWindStrength(float strength)
{
    g_wind = strength;
}

void ResetLight()
{
    g_night = false;
    g_wind = kDefaultWind;
}

} // namespace Environment
} // namespace Scene
