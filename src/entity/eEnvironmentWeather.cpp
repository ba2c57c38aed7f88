/*
 * Keeps one weather object whose looping sound follows the last applied parameters. Applying
 * parameters reaches it through g_weather and does nothing before CreateWeather or after
 * DestroyWeather. The scene-ending event and the destructor both end in Stop.
 */
#include "entity/eEnvironmentWeather.h"

#include "core/eEventMessage.h"
#include "data/eDDABinders.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/eEnvironmentProperties.h"

#include <cmath>
#include <memory>

namespace Scene {
namespace Environment {

namespace {
constexpr int32_t kEventSceneEnding = 1013;
std::unique_ptr<eWeather> g_weather;
} // namespace

void eWeatherParameters::Describe()
{
    DescribeBool("enable", enable);
    DescribeFloatNearDefault("density", density, 0.0f);
    DescribeText("fx", fx);
    DescribeText("sound", sound);
}

void eWeatherParameters::Apply()
{
    if (g_weather)
        g_weather->ApplyParameters(*this);
}

eWeather::eWeather()
{
    Subscribe(kEventSceneEnding);
}

eWeather::~eWeather()
{
    Stop();
}

void eWeather::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneEnding)
        Stop();
    eEventable::OnEvent(message);
}

void eWeather::Stop()
{
    // A handle of -1 means no sound; resetting it below makes a repeated Stop harmless.
    if (m_sound != -1)
        Device::Sound::Stop(m_sound);
    m_sound = -1;
}

void eWeather::ApplyParameters(const eWeatherParameters& parameters)
{
    // Stopping first keeps the old handle from being overwritten while its loop still plays.
    Stop();
    if (!parameters.enable)
        return;
    if (!parameters.sound.empty())
        m_sound = Device::Sound::Play2DLooped(parameters.sound);
}

void CreateWeather()
{
    g_weather = std::make_unique<eWeather>();
}

void DestroyWeather()
{
    g_weather.reset();
}

eWeather* GetWeather()
{
    return g_weather.get();
}

} // namespace Environment
} // namespace Scene
