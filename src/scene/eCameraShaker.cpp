/*
 * Turns a blast into a short, decaying camera shake. Shake arms it by setting duration, endTime
 * and amplitude, a quant event recomputes offset and roll from them, and Apply puts those on the
 * current camera. A zero endTime means idle: Quant then returns at once, and Reset restores that
 * state.
 */
#include "scene/eCameraShaker.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"

#include <cmath>
#include <memory>

namespace Scene {

Core::eConsoleVarInt cam_shake("cam_shake", 0, "explosions near the view shake the camera");

namespace {

constexpr int32_t kEventSceneCreated = 1008;
constexpr int32_t kEventSceneDestroyed = 1010;
constexpr int32_t kEventQuant = 1023;
using Core::kPi;

std::unique_ptr<eCameraShaker> g_shaker;

// A value in (-1, 1) from one draw.
float Symmetric()
{
    const uint32_t r = XRnd::Draw("rnd:scene.cs");
    // Centres a 24-bit draw: 0 gives -8388607.5 / 8388608 and 16777215 the same value positive, so
    // the half step keeps the result off 0 and both ends.
    return (float(int32_t(r) - 8388608) + 0.5f) / 8388608.0f;
}

} // namespace

eCameraShaker* CameraShaker()
{
    return g_shaker.get();
}

void eCameraShaker::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    case kEventSceneCreated:
    case kEventSceneDestroyed:
        Reset();
        break;
    case kEventQuant:
        Quant();
        break;
    default:
        break;
    }
}

void eCameraShaker::Reset()
{
    offset = Vector3();
    amplitude = 0.0f;
    duration = 0.0f;
    roll = 0.0f;
    endTime = 0;
}

void eCameraShaker::Shake(const Vector3& point, float strength)
{
    if (cam_shake.value == 0)
        return;
    float u = 0.0f;
    {
        // The display setting must not move the simulation's sequence.
        XRndScope scope(XRnd::Current().Seed());
        u = float(XRnd::Draw("rnd:scene.cs")) / 16777216.0f;
    }
    const eCamera* camera = Render::CurrentCamera;
    if (!camera)
        return;
    const Vector3 screen = Matrix44::TransformCoord(point, camera->GetViewProjection());
    // The negated range test also rejects NaN coordinates.
    if (!(screen.x >= -1.0f && screen.x <= 1.0f && screen.y >= -1.0f && screen.y <= 1.0f && screen.z >= 0.0f &&
          screen.z <= 1.0f))
        return;
    const Vector3 d = point - camera->GetEye();
    const float distance = std::sqrt(Vector3::Dot(d, d));
    // At 20 units a metre, a strength of 5 at 400 units is past the weak limit of 300 and is
    // ignored; a strength of 7 there still shakes.
    if (distance > kFarthest || (strength < kWeakStrength && distance > kWeakFarthest))
        return;
    duration = 0.7f + 0.3f * u;
    endTime = ::GetGameTime() + int32_t(duration * 1000.0f);
    // Fading leaves amplitude itself unchanged, so a second blast during a shake adds to the full
    // sum: 20 and 15 are capped to 30.
    amplitude += strength;
    if (amplitude > kMaxAmplitude)
        amplitude = kMaxAmplitude;
}

void eCameraShaker::Quant()
{
    if (endTime == 0)
        return;
    const int32_t now = ::GetGameTime();
    if (now >= endTime) {
        Reset();
        return;
    }
    XRndScope scope(XRnd::Current().Seed());
    // Separate statements fix the draw order, which constructor arguments would leave unspecified.
    const float first = Symmetric();
    const float second = Symmetric();
    const float third = Symmetric();
    Vector3 direction(third, second, first);
    // With duration 0.8 and 200 ms left, elapsed is 0.6 and s a quarter of amplitude.
    const float elapsed = duration - MsToSeconds(endTime - now);
    const float s = amplitude * (1.0f - elapsed / duration);
    const float f = float(XRnd::Draw("rnd:scene.cs")) / 16777216.0f;
    Vector3::Normalize(direction, s * f);
    offset = direction;
    // At the full amplitude of 30 the roll stays under 1.5 degrees, converted here to radians.
    roll = Symmetric() * s * 0.05f * (kPi / 180.0f);
}

void eCameraShaker::Apply(const Vector3& target)
{
    eCamera* camera = Render::CurrentCamera;
    if (!camera)
        return;
    if (eQuantControl::Instance().IsPaused()) {
        camera->SetPosition(target);
        return;
    }
    camera->SetPosition(target + offset);
    camera->LookAt(camera->GetEye(), camera->GetTarget(), roll, true);
}

void RegisterCameraShaker()
{
    cam_shake.Register();
    g_shaker = std::make_unique<eCameraShaker>();
    // The header gives offset no initialiser, so Reset sets it.
    g_shaker->Reset();
    g_shaker->Subscribe(kEventSceneCreated);
    g_shaker->Subscribe(kEventSceneDestroyed);
    g_shaker->Subscribe(kEventQuant);
}

void ReleaseCameraShaker()
{
    g_shaker.reset();
}

} // namespace Scene
