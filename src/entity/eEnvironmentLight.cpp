#include "entity/eEnvironmentLight.h"

namespace Scene {
namespace Environment {

namespace {
bool g_night = false;
}

bool IsNight()
{
    return g_night;
}

void SetNight(bool night)
{
    g_night = night;
}

void ResetLight()
{
    g_night = false;
}

} // namespace Environment
} // namespace Scene
