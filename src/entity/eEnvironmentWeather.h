// The weather parameters of an environment preset and the weather object:
// a looping sound while the weather is on, and the rain or snow visualizer
// made from the preset's effect file. Lives from the game-data load to its
// unload; the scene's destruction (event 1013) stops it. Main thread.
#pragma once

#include "core/eEventable.h"
#include "entity/eEnvironmentPresets.h"

#include <string>

namespace Scene {
namespace Environment {

class eWeatherParameters : public eNamedParameters
{
public:
    const char* GetClassName() const override { return "eWeatherParameters"; }
    void Describe() override;
    void Apply() override;

    bool enable = false;
    float density = 0.0f;
    std::string fx;
    std::string sound;
};

class eWeather : public eEventable
{
public:
    eWeather();
    ~eWeather() override;
    void OnEvent(eEventMessage& message) override;
    // Stops the sound; with the set enabled starts its looping sound.
    void ApplyParameters(const eWeatherParameters& parameters);
    void Stop();
    int SoundHandle() const { return m_sound; }

private:
    int m_sound = -1;
};

void CreateWeather();
void DestroyWeather();
eWeather* GetWeather();

} // namespace Environment
} // namespace Scene
