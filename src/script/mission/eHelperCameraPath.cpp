/*
 * Flies the game camera along key-framed trajectories. Start clones the named trajectory and
 * StartCopy readies the clone: it may put the current view in front, computes tangents, flattens
 * the keys into m_curve and subscribes to the quant event. Step then advances the elapsed time,
 * evaluates the curve and applies the result until the curve ends. The flight runs on its own
 * copy, so later edits to the source leave it alone. Tangents must be computed before the keys are
 * flattened, because the curve copies them.
 */
#include "script/mission/eHelperCameraPath.h"

#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDAString.h"
#include "render/eCamera.h"
#include "scene/battle/eScenarioMessage.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneState.h"
#include "script/mission/eHelperProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Helper::Camera {

namespace {

constexpr float kEpsilon = 0.00001f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kWorldScale = 20.0f;
constexpr float kSmoothEase = 2.0f;

DDA::eAttributes SavedWhen(bool on)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, on);
}

// Rounds to a tenth: 1 radian shows as 57.3, which read back would be about 1.00007, so Describe
// keeps the old fov unless the shown value changes.
float Degrees(float radians)
{
    return std::round(radians * kRadiansToDegrees * 10.0f) * 0.1f;
}

} // namespace

void eKeyFrame::Describe()
{
    // Text carries seconds and degrees; memory keeps milliseconds and
    // radians, so an untouched value is not rounded by a write.
    const float seconds = float(time) / 1000.0f;
    float shown = seconds;
    DDA::PropertyFloatAttr("time", shown, SavedWhen(time != 0));
    if (shown != seconds)
        time = SecondsToMs(shown);
    DDA::PropertyVec3("position", position);
    DDA::PropertyVec3("look_at", look_at);
    const float degrees = Degrees(fov);
    float fovShown = degrees;
    DDA::PropertyFloat("fov", fovShown);
    if (fovShown != degrees)
        fov = fovShown * kDegreesToRadians;
    DDA::PropertyFloatAttr("ease_from", ease_from, SavedWhen(std::fabs(ease_from) >= kEpsilon));
    DDA::PropertyFloatAttr("ease_to", ease_to, SavedWhen(std::fabs(ease_to) >= kEpsilon));
    DDA::PropertyFloatAttr("tension", tension, SavedWhen(std::fabs(tension - 1.0f) > kEpsilon));
}

void eKeyFrame::GetText(DDA::eString& text) const
{
    const std::string caption = (Core::format("( %1%s )") % (float(time) / 1000.0f)).str();
    text.Assign(caption.c_str());
}

// Turns the orbit form (target, distance, pitch, yaw) into an eye point: p is the angle from the z
// axis and q the bearing in the xy plane. With pitch and yaw 0 the eye sits d along +y from the
// target. Apply does the inverse, so both must change together.
void eKeyFrame::Capture(const eCamera& camera)
{
    look_at = camera.GetTarget();
    const float d = camera.GetDistance();
    const float p = kHalfPi - camera.GetPitch();
    const float q = kHalfPi - camera.GetYaw();
    position = look_at + Vector3(std::sin(p) * std::cos(q), std::sin(p) * std::sin(q), std::cos(p)) * d;
    fov = camera.GetFov();
}

void eKeyFrame::Capture()
{
    if (Render::CurrentCamera)
        Capture(*Render::CurrentCamera);
}

// Leaves the DDA::eServer base alone. A field added to the key must be added here too, or Clone
// drops it.
void eKeyFrame::CopyFrom(const eKeyFrame& other)
{
    static_cast<eState&>(*this) = other;
    time = other.time;
    position_tangent = other.position_tangent;
    look_at_tangent = other.look_at_tangent;
    fov_tangent = other.fov_tangent;
    ease_from = other.ease_from;
    ease_to = other.ease_to;
    tension = other.tension;
}

eTrajectory::eTrajectory()
{
    options = DescribeItems | NamedItems;
}

// Names follow position, so the third key is key002 and inserting a key renames those after it.
void eTrajectory::GetItemName(DDA::eInlineString& name, DDA::eServer* item) const
{
    for (size_t i = 0; i < Size(); ++i) {
        if (At(i) != item)
            continue;
        char text[32];
        std::snprintf(text, sizeof text, "key%03zu", i);
        name.Assign(text);
        return;
    }
    // An item still being made takes the next place.
    char text[32];
    std::snprintf(text, sizeof text, "key%03zu", Size());
    name.Assign(text);
}

std::unique_ptr<eTrajectory> eTrajectory::Clone() const
{
    auto copy = std::make_unique<eTrajectory>();
    for (size_t i = 0; i < Size(); ++i) {
        auto* key = new eKeyFrame;
        key->CopyFrom(Key(i));
        copy->Add(key);
    }
    copy->name = name;
    copy->disabled = disabled;
    return copy;
}

// Each tangent is the difference of the neighbours divided by tension, halved for inner keys. With
// tension 1 and x at 0, 10 and 30 the tangents are 10, 15 and 20. Fewer than two keys leave them
// as they are.
void eTrajectory::ComputeTangents()
{
    const size_t n = Size();
    if (n < 2)
        return;
    for (size_t k = 0; k < n; ++k) {
        eKeyFrame& key = Key(k);
        // A tension near 0 would divide by zero; 0.1 takes its place, making the tangent ten times
        // that of tension 1.
        const float tension = std::fabs(key.tension) < kEpsilon ? 0.1f : key.tension;
        const float s = 1.0f / tension;
        const size_t lo = k == 0 ? 0 : k - 1;
        const size_t hi = k + 1 == n ? k : k + 1;
        // The inner keys span two segments, the end keys one.
        const float share = (k == 0 || k + 1 == n) ? s : s / 2.0f;
        const eKeyFrame& a = Key(lo);
        const eKeyFrame& b = Key(hi);
        key.position_tangent = (b.position - a.position) * share;
        key.look_at_tangent = (b.look_at - a.look_at) * share;
        key.fov_tangent = (b.fov - a.fov) * share;
    }
}

namespace {

// A segment's easing from the shares of its two keys, as each step would
// work it out.
void SetEase(eCurve::eKey& key, float a, float b)
{
    key.linear = std::fabs(a + b) < kEpsilon;
    if (key.linear)
        return;
    if (a + b > 1.0f) {
        const float sum = a + b;
        a /= sum;
        b /= sum;
    }
    key.easeA = a;
    key.easeB = b;
    // The ends cover a * f and b * f, the middle 2 * f * (1 - a - b); this f makes them add up to
    // 1. Shares of 0.25 give f = 0.667, and both formulas meet at 0.167 when t = 0.25. The shares
    // sum to at most 1 here, so the divisor is at least 1.
    key.easeF = 1.0f / (2.0f - a - b);
}

void Lanes(float* lanes, const Vector3& v, float last)
{
    lanes[0] = v.x;
    lanes[1] = v.y;
    lanes[2] = v.z;
    lanes[3] = last;
}

void CopyKey(const eKeyFrame& from, eCurve::eKey& to)
{
    Lanes(to.eyeFov, from.position, from.fov);
    Lanes(to.lookAt, from.look_at, 0.0f);
    Lanes(to.eyeFovTangent, from.position_tangent, from.fov_tangent);
    Lanes(to.lookAtTangent, from.look_at_tangent, 0.0f);
    to.time = from.time;
}

} // namespace

float Ease(float t, float a, float b)
{
    eCurve::eKey key;
    SetEase(key, a, b);
    return eCurve::EaseAt(t, key);
}

// Uses the tangents the keys already hold, so ComputeTangents has to run first.
eState Interpolate(const eKeyFrame& a, const eKeyFrame& b, float x)
{
    eCurve::eKey from, to;
    CopyKey(a, from);
    CopyKey(b, to);
    SetEase(from, a.ease_from, b.ease_to);
    eState state;
    eCurve::HermiteAt(from, to, eCurve::EaseAt(x, from), state);
    return state;
}

void eCurve::Assign(const eTrajectory& trajectory)
{
    const size_t n = trajectory.Size();
    m_keys.assign(n, eKey());
    m_segments = n > 0 ? n - 1 : 0;
    for (size_t k = 0; k < n; ++k) {
        const eKeyFrame& key = trajectory.Key(k);
        CopyKey(key, m_keys[k]);
        if (k + 1 < n) {
            const eKeyFrame& next = trajectory.Key(k + 1);
            m_keys[k].end = next.time;
            m_keys[k].span = next.time - key.time;
            m_keys[k].spanMs = float(m_keys[k].span);
            SetEase(m_keys[k], key.ease_from, next.ease_to);
        }
    }
}

bool Evaluate(const eTrajectory& trajectory, bool loop, int32_t& elapsed, eState& state)
{
    size_t segment = 0;
    return Evaluate(trajectory, loop, elapsed, state, segment);
}

bool Evaluate(const eTrajectory& trajectory, bool loop, int32_t& elapsed, eState& state, size_t& segment)
{
    return eCurve(trajectory).Evaluate(loop, elapsed, state, segment);
}

void Apply(const eState& state, eCamera& camera)
{
    Vector3 dir = state.look_at - state.position;
    const float distance = dir.Length();
    camera.SetFrozen(true);
    camera.SetFov(state.fov);
    // The camera is positioned by its target; the eye follows from distance, pitch and yaw.
    camera.SetPosition(state.look_at);
    camera.SetDistance(distance);
    // An eye on its target has no direction: the camera keeps the one it had.
    if (distance > kEpsilon) {
        dir *= 1.0f / distance;
        // Rounding can push dir.z just past 1 or -1, where acos gives NaN, hence the clamp.
        camera.SetPitch(std::acos(std::fmax(-1.0f, std::fmin(1.0f, dir.z))) - kHalfPi);
        camera.SetYaw(-kHalfPi - std::atan2(dir.y, dir.x));
    }
    camera.SetFrozen(false);
    camera.Update();
}

eTrajectories::eTrajectories()
{
    options = DescribeItems | NamedItems;
    // The quant step is not subscribed here: StartCopy turns it on and Stop turns it off.
    Subscribe(kEventSceneDestroyed);
    Subscribe(kEventPlayBegins);
}

eTrajectories::~eTrajectories()
{
    Stop();
    Clear();
}

void eTrajectories::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    case kEventSceneDestroyed:
        Stop();
        Clear();
        m_startViewSuppressed = false;
        // A step no dialog took is not the next mission's.
        Scene::ScenarioPending() = false;
        break;
    case kEventPlayBegins:
        // Leaves the suppression set, so it still holds for the next event with b not 0.
        if (message.b == 0)
            break;
        if (!m_startViewSuppressed)
            if (const eTrajectory* start = Find(eTag("startview")))
                ApplyAt(*start, 0);
        m_startViewSuppressed = false;
        break;
    case kEventQuantStep:
        Step();
        break;
    default:
        break;
    }
}

bool eTrajectories::SetItemName(DDA::eServer* item, const char* name)
{
    auto* trajectory = static_cast<eTrajectory*>(item);
    const eTag old = trajectory->name;
    trajectory->name = name;
    // In a running mission every command and term that names the old one
    // follows the rename.
    if (Scene::IsStarted() && !old.IsEmpty() && old != trajectory->name) {
        Processor::eParams request;
        request.request = Processor::Replace;
        request.atom = Processor::AtomCamera;
        request.find.camera = old;
        request.replaceWith.camera = trajectory->name;
        request.Run();
        eEventMessage(kEventTrajectoryRenamed).Send();
    }
    return true;
}

// An empty tag finds nothing, even if an unnamed trajectory exists; of equal names the first wins.
eTrajectory* eTrajectories::Find(const eTag& name) const
{
    if (name.IsEmpty())
        return nullptr;
    for (size_t i = 0; i < Size(); ++i)
        if (Item(i)->name == name)
            return Item(i);
    return nullptr;
}

void eTrajectories::Start(const eTag& name, int flags)
{
    // A named flight refuses a new start, while an unnamed one, as RestoreCamera makes, is cut
    // short, even if the lookup below then fails.
    if (m_playing) {
        if (!m_playing->name.IsEmpty()) {
            Core::LogWarning("eHelperCameraPath", __LINE__,
                             Core::format("Start camera \"%1%\" failed: previous camera yet not finished") % name.Str());
            return;
        }
        Stop();
    }
    const eTrajectory* trajectory = Find(name);
    if (!trajectory) {
        Core::LogWarning("eHelperCameraPath", __LINE__,
                         Core::format("Set active_trajectory camera trajectory: trajectory '%1%' not found!") % name.Str());
        return;
    }
    if (trajectory->Size() == 0) {
        Core::LogWarning("eHelperCameraPath", __LINE__,
                         Core::format("Start camera trajectory: trajectory '%1%' is empty! Not starting.") % name.Str());
        return;
    }
    StartCopy(trajectory->Clone(), flags);
}

// Takes ownership; a disabled copy is dropped without a message. Called directly, it replaces a
// running flight, named or not.
void eTrajectories::StartCopy(std::unique_ptr<eTrajectory> copy, int flags)
{
    if (!copy || copy->disabled)
        return;
    if ((flags & SmoothBegin) && copy->Size() > 0) {
        auto* from = new eKeyFrame;
        from->Capture();
        from->ease_from = kSmoothEase;
        const float length = (copy->Key(0).position - from->position).Length();
        // Travel time grows with distance: 2000 units / 20 * 0.01 * 1.5 is 1.5 seconds, so the
        // keys shift 1500 ms later and the captured view holds time 0.
        const int32_t dt = SecondsToMs(length / kWorldScale * 0.01f * 1.5f);
        for (size_t i = 0; i < copy->Size(); ++i)
            copy->Key(i).time += dt;
        copy->Insert(0, from);
    }
    // Comes after the insertion, so the captured view counts as a neighbour of the old first key.
    copy->ComputeTangents();
    m_elapsed = 0;
    m_segment = 0;
    // Must precede the move, which empties copy.
    m_curve.Assign(*copy);
    m_playing = std::move(copy);
    m_flags = flags;
    Subscribe(kEventQuantStep);
}

// m_elapsed, m_flags and m_curve keep their last values; StartCopy resets them.
void eTrajectories::Stop()
{
    Subscribe(kEventQuantStep, false);
    m_playing.reset();
}

void eTrajectories::ApplyAt(const eTrajectory& trajectory, int32_t time)
{
    if (!Render::CurrentCamera)
        return;
    // The curve needs its tangents; a trajectory read from text has none yet.
    std::unique_ptr<eTrajectory> copy = trajectory.Clone();
    copy->ComputeTangents();
    eState state;
    int32_t elapsed = time;
    if (copy->Size() == 0)
        return;
    // The result can be ignored: past the end the state is the last key's, and before the first
    // key the first's.
    Evaluate(*copy, false, elapsed, state);
    Apply(state, *Render::CurrentCamera);
}

void eTrajectories::Step()
{
    if (!m_playing)
        return;
    eQuantControl& control = eQuantControl::Instance();
    // Synced freezes the flight during a pause; without the flag it flies on.
    if (control.IsPaused() && (m_flags & Synced))
        return;
    m_elapsed += control.GetQuantPeriod();
    eState state;
    const bool goesOn = m_curve.Evaluate((m_flags & Loop) != 0, m_elapsed, state, m_segment);
    // Also runs on the final step, so the flight finishes exactly on the last key.
    if (Render::CurrentCamera)
        Apply(state, *Render::CurrentCamera);
    // Comes before the message, so IsPlaying is already false when the last step is announced.
    if (!goesOn)
        Stop();
    eEventMessage(kEventTrajectoryStep).Send();
}

namespace {

void PlayNamed(const eTag& name, int flags)
{
    Trajectories().Start(name, flags);
}

void StoreCamera()
{
    eKeyFrame& key = Trajectories().Stored();
    key = eKeyFrame();
    key.Capture();
    // On a smooth return this 2 meets StartCopy's 2 on the captured view; SetEase scales them to
    // 0.5 each, so a quarter of the time covers an eighth of the way.
    key.ease_to = kSmoothEase;
}

void RestoreCamera(bool smooth)
{
    // One key suffices: for a smooth return StartCopy adds the current view as the other end.
    auto back = std::make_unique<eTrajectory>();
    auto* key = new eKeyFrame;
    key->CopyFrom(Trajectories().Stored());
    back->Add(key);
    if (smooth) {
        Trajectories().StartCopy(std::move(back), eTrajectories::SmoothBegin);
        return;
    }
    Trajectories().ApplyAt(*back, 0);
}

void StopPlaying()
{
    Trajectories().Stop();
}

bool IsPlaying()
{
    return Trajectories().IsPlaying();
}

// Appends in container order; what names already holds stays.
void ListNames(std::vector<std::string>& names)
{
    for (size_t i = 0; i < Trajectories().Size(); ++i)
        names.push_back(Trajectories().Item(i)->name.Str());
}

void CameraRead()
{
    Trajectories().SuppressStartView();
}

} // namespace

// The functions look up Trajectories() when called, so the containers must be registered by then.
void InstallScenarioCamera()
{
    Scene::eScenarioServices& services = Scene::ScenarioServices();
    services.play = &PlayNamed;
    services.storeCamera = &StoreCamera;
    services.restoreCamera = &RestoreCamera;
    services.stop = &StopPlaying;
    services.isRunning = &IsPlaying;
    services.listTrajectories = &ListNames;
    Scene::HelperSections().cameraRead = &CameraRead;
}

void ReleaseScenarioCamera()
{
    Scene::ScenarioServices() = Scene::eScenarioServices();
    Scene::HelperSections().cameraRead = nullptr;
}

} // namespace Helper::Camera
