// The mission's camera trajectories: named lists of key frames (time, eye,
// look-at point, field of view, easing shares, tension) read and written as
// the "cameras" section. One trajectory plays at a time on the game camera,
// a step per quant (engine event 1024): cubic Hermite curves between keys,
// eased inside each segment. Play puts the camera on "startview" unless a
// loaded game brought its own camera. Main thread only.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"
#include "data/eDDAVector.h"
#include "script/mission/eHelper.h"

#include <cstdint>
#include <memory>
#include <vector>

class eCamera;

namespace Helper::Camera {

struct eState
{
    Vector3 position{0.0f, 0.0f, 0.0f};
    Vector3 look_at{0.0f, 0.0f, 0.0f};
    float fov = 1.0f;
};

class eKeyFrame : public DDA::eServer, public eState
{
public:
    void Describe() override;
    void GetText(DDA::eString& text) const override;

    // The state from the current camera; the other fields stay.
    void Capture();
    void Capture(const eCamera& camera);
    void CopyFrom(const eKeyFrame& other);

    int32_t time = 0;
    Vector3 position_tangent{0.0f, 0.0f, 0.0f};
    Vector3 look_at_tangent{0.0f, 0.0f, 0.0f};
    float fov_tangent = 1.0f;
    float ease_from = 0.0f;
    float ease_to = 0.0f;
    float tension = 1.0f;
};

class eTrajectory : public DDA::eVector<eKeyFrame>
{
public:
    eTrajectory();
    ~eTrajectory() override { Clear(); }
    const char* GetClassName() const override { return "Helper::Camera::eTrajectory"; }
    void GetItemName(DDA::eInlineString& name, DDA::eServer* item) const override;
    const char* GetItemEditor() const override { return ""; }

    std::unique_ptr<eTrajectory> Clone() const;
    void Add(eKeyFrame* key) { Append(key); }
    void Insert(size_t index, eKeyFrame* key) { items->insert(items->begin() + long(index), key); }
    size_t Count() const { return Size(); }
    eKeyFrame& Key(size_t index) const { return *Item(index); }
    // The tangents of every key, by index (not by time).
    void ComputeTangents();

    eTag name;
    bool disabled = false;
};

// The eased parameter of a segment at t in [0, 1].
float Ease(float t, float a, float b);
eState Interpolate(const eKeyFrame& a, const eKeyFrame& b, float x);

// A trajectory's keys copied flat for stepping, each with the easing of the
// segment it starts worked out once: a flight reads one record per step
// and no pointers. Results are those of the keys, bit for bit. The copy
// does not follow later edits of the keys.
class eCurve
{
public:
    struct eKey
    {
        eState state;
        Vector3 position_tangent{0.0f, 0.0f, 0.0f};
        Vector3 look_at_tangent{0.0f, 0.0f, 0.0f};
        float fov_tangent = 1.0f;
        int32_t time = 0;
        // The segment to the next key: its span in milliseconds and its
        // easing (the shares scaled down when they sum above 1, and the
        // slope of the middle part); linear when the shares are 0.
        int32_t span = 0;
        float easeA = 0.0f;
        float easeB = 0.0f;
        float easeF = 1.0f;
        bool linear = true;
    };

    eCurve() = default;
    explicit eCurve(const eTrajectory& trajectory) { Assign(trajectory); }
    void Assign(const eTrajectory& trajectory);
    size_t Size() const { return m_keys.size(); }
    const eKey& Key(size_t index) const { return m_keys[index]; }

    // The state at elapsed game milliseconds from the segment the last step
    // found (kept in segment); false once past the end without loop (with
    // loop elapsed restarts at 0).
    bool Evaluate(bool loop, int32_t& elapsed, eState& state, size_t& segment) const
    {
        const size_t i = segment;
        if (i + 1 < m_keys.size()) {
            const eKey& a = m_keys[i];
            if (a.time < elapsed && elapsed <= m_keys[i + 1].time) {
                Step(a, m_keys[i + 1], elapsed, state);
                return true;
            }
        }
        return Search(loop, elapsed, state, segment);
    }

    static float EaseAt(float t, const eKey& a)
    {
        if (a.linear)
            return t;
        if (t < a.easeA)
            return t * t * a.easeF / a.easeA;
        if (t < 1.0f - a.easeB)
            return a.easeF * (2.0f * t - a.easeA);
        if (a.easeB != 0.0f)
            return 1.0f - (1.0f - t) * (1.0f - t) * a.easeF / a.easeB;
        return 1.0f;
    }
    static void HermiteAt(const eKey& a, const eKey& b, float u, eState& state)
    {
        const float u2 = u * u;
        const float u3 = u2 * u;
        const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
        const float h10 = u3 - 2.0f * u2 + u;
        const float h01 = 3.0f * u2 - 2.0f * u3;
        const float h11 = u3 - u2;
        state.position =
            a.state.position * h00 + a.position_tangent * h10 + b.state.position * h01 + b.position_tangent * h11;
        state.look_at =
            a.state.look_at * h00 + a.look_at_tangent * h10 + b.state.look_at * h01 + b.look_at_tangent * h11;
        state.fov = h00 * a.state.fov + h10 * a.fov_tangent + h01 * b.state.fov + h11 * b.fov_tangent;
    }

private:
    // Inside a segment of the keys a and b (a zero span holds b).
    static void Step(const eKey& a, const eKey& b, int32_t elapsed, eState& state)
    {
        if (a.span == 0) {
            state = b.state;
            return;
        }
        // Whole milliseconds: one division, and a zero span is exactly zero.
        HermiteAt(a, b, EaseAt(float(elapsed - a.time) / float(a.span), a), state);
    }
    bool Search(bool loop, int32_t& elapsed, eState& state, size_t& segment) const;

    std::vector<eKey> m_keys;
};

// The state at elapsed game milliseconds; false once past the end without
// loop (with loop elapsed restarts at 0).
bool Evaluate(const eTrajectory& trajectory, bool loop, int32_t& elapsed, eState& state);
// The same from the segment the last step found (kept in segment).
bool Evaluate(const eTrajectory& trajectory, bool loop, int32_t& elapsed, eState& state, size_t& segment);
// Puts the camera on the state in one batch.
void Apply(const eState& state, eCamera& camera);

class eTrajectories : public eHelpers, public DDA::eNamedVector<eTrajectory>
{
public:
    enum eFlag : int { Loop = 1, Synced = 2, SmoothBegin = 4 };

    eTrajectories();
    ~eTrajectories() override;
    const char* GetClassName() const override { return "Helper::Camera::eTrajectories"; }
    const char* SectionName() const override { return "cameras"; }
    void OnEvent(eEventMessage& message) override;
    bool SetItemName(DDA::eServer* item, const char* name) override;
    void SetItemEnabled(DDA::eServer* item, bool on) override { static_cast<eTrajectory*>(item)->disabled = !on; }
    bool IsItemEnabled(DDA::eServer* item) const override { return !static_cast<eTrajectory*>(item)->disabled; }

    eTrajectory* Find(const eTag& name) const;
    void Start(const eTag& name, int flags);
    void StartCopy(std::unique_ptr<eTrajectory> copy, int flags);
    void Stop();
    void ApplyAt(const eTrajectory& trajectory, int32_t time);
    bool IsPlaying() const { return m_playing != nullptr; }
    const eTrajectory* Playing() const { return m_playing.get(); }
    int32_t Elapsed() const { return m_elapsed; }
    int PlayFlags() const { return m_flags; }
    // The scene read a camera of its own: the next play start keeps it.
    void SuppressStartView() { m_startViewSuppressed = true; }
    // The camera kept by a scenario step before its flight.
    eKeyFrame& Stored() { return m_stored; }

private:
    void Step();

    std::unique_ptr<eTrajectory> m_playing;
    // The playing copy's keys, laid out for its steps.
    eCurve m_curve;
    int m_flags = 0;
    int32_t m_elapsed = 0;
    size_t m_segment = 0;
    bool m_startViewSuppressed = false;
    bool m_stepping = false;
    eKeyFrame m_stored;
};

constexpr int32_t kEventQuantStep = 1024;
constexpr int32_t kEventTrajectoryStep = 108;
constexpr int32_t kEventTrajectoryRenamed = 1078;

// Fills the scenario steps' camera services; the release table empties them.
void InstallScenarioCamera();
void ReleaseScenarioCamera();

} // namespace Helper::Camera
