// The camera shaker: explosions near the player's view shake the camera.
//
// The blast-wave damage effect hands a shake the blast's centre and its
// strength; a blast on screen within 100 m (a strength below 7 only within
// 15 m) arms a shake of 0.7 to 1 s and adds its strength to the amplitude,
// capped at 1.5 m. Every quant of a running shake rolls a new offset of the
// camera target and a small roll, both fading linearly to nothing at the
// end; the scene view places the camera through Apply while a shake runs.
// Shaking is cosmetic and a local display setting (cam_shake, off by
// default): every draw comes from the local generator inside a random scope
// that leaves the synchronised sequence as it was. One global instance,
// reset when a scene is created or ends. Main thread.
#pragma once

#include "core/eEventable.h"
#include "core/eVector.h"

#include <cstdint>

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Scene {

class eCameraShaker : public eEventable
{
public:
    static constexpr float kMetre = 20.0f;
    static constexpr float kMaxAmplitude = 1.5f * kMetre;
    static constexpr float kFarthest = 100.0f * kMetre;
    static constexpr float kWeakFarthest = 15.0f * kMetre;
    static constexpr float kWeakStrength = 7.0f;

    void OnEvent(eEventMessage& message) override;

    void Reset();
    void Shake(const Vector3& point, float strength);
    void Quant();
    // The camera's target at the point, shaken unless the game is paused.
    void Apply(const Vector3& target);
    bool IsRunning() const { return endTime != 0; }

    Vector3 offset;
    float amplitude = 0.0f;
    int32_t endTime = 0;
    float duration = 0.0f;
    float roll = 0.0f;
};

// Null outside RegisterCameraShaker ... ReleaseCameraShaker.
eCameraShaker* CameraShaker();

extern Core::eConsoleVarOf<int> cam_shake;

void RegisterCameraShaker();
void ReleaseCameraShaker();

} // namespace Scene
