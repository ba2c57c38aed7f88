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

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <xmmintrin.h>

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
        // Four lanes each: the eye with the field of view, the look-at
        // point (last lane unused), and their tangents in the same lanes.
        alignas(16) float eyeFov[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        alignas(16) float lookAt[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        alignas(16) float eyeFovTangent[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        alignas(16) float lookAtTangent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        int32_t time = 0;
        // The segment to the next key: the next key's time, the span in
        // milliseconds and the easing (the shares scaled down when they sum
        // above 1, and the slope of the middle part); linear when the
        // shares are 0. The last key's segment holds no time.
        int32_t end = 0;
        int32_t span = 0;
        float spanMs = 0.0f;
        float easeA = 0.0f;
        float easeB = 0.0f;
        float easeF = 1.0f;
        bool linear = true;

        eState State() const
        {
            eState state;
            state.position = Vector3(eyeFov[0], eyeFov[1], eyeFov[2]);
            state.look_at = Vector3(lookAt[0], lookAt[1], lookAt[2]);
            state.fov = eyeFov[3];
            return state;
        }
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
        if (!(i < m_segments && m_keys[i].time < elapsed && elapsed <= m_keys[i].end)) {
            const int found = Locate(loop, elapsed, state, segment);
            if (found != kFound)
                return found == kHeld;
        }
        // One step site, so the arithmetic is inlined once.
        Step(m_keys[segment], m_keys[segment + 1], elapsed, state);
        return true;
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
    // Every lane as the scalar sum p0 h00 + m0 h10 + p1 h01 + m1 h11 in that
    // order: packed single-precision products and sums round as the scalar
    // ones do, so the lanes hold the same bits.
    static void HermiteAt(const eKey& a, const eKey& b, float u, eState& state)
    {
        const float u2 = u * u;
        const float u3 = u2 * u;
        const __m128 h00 = _mm_set1_ps(2.0f * u3 - 3.0f * u2 + 1.0f);
        const __m128 h10 = _mm_set1_ps(u3 - 2.0f * u2 + u);
        const __m128 h01 = _mm_set1_ps(3.0f * u2 - 2.0f * u3);
        const __m128 h11 = _mm_set1_ps(u3 - u2);
        const auto curve = [&](const float* p0, const float* m0, const float* p1, const float* m1) {
            __m128 sum = _mm_mul_ps(_mm_load_ps(p0), h00);
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_load_ps(m0), h10));
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_load_ps(p1), h01));
            return _mm_add_ps(sum, _mm_mul_ps(_mm_load_ps(m1), h11));
        };
        alignas(16) float eye[4], look[4];
        _mm_store_ps(eye, curve(a.eyeFov, a.eyeFovTangent, b.eyeFov, b.eyeFovTangent));
        _mm_store_ps(look, curve(a.lookAt, a.lookAtTangent, b.lookAt, b.lookAtTangent));
        state.position = Vector3(eye[0], eye[1], eye[2]);
        state.look_at = Vector3(look[0], look[1], look[2]);
        state.fov = eye[3];
    }

private:
    // Inside a segment of the keys a and b whose span is not zero.
    static void Step(const eKey& a, const eKey& b, int32_t elapsed, eState& state)
    {
        // Whole milliseconds: one division.
        HermiteAt(a, b, EaseAt(float(elapsed - a.time) / a.spanMs, a), state);
    }
    enum eLocated : int { kEnded = 0, kHeld = 1, kFound = 2 };
    // The segment of elapsed (kFound, kept in segment), else a key's state
    // written: the first before it (kHeld), the last after it (kHeld when
    // looping, kEnded otherwise).
    int Locate(bool loop, int32_t& elapsed, eState& state, size_t& segment) const;

    std::vector<eKey> m_keys;
    // The keys less one: the segments a step may take.
    size_t m_segments = 0;
};

// Inline with the step, so a flight stepped in a loop keeps its own values
// in registers across the rare search.
inline int eCurve::Locate(bool loop, int32_t& elapsed, eState& state, size_t& segment) const
{
    const size_t n = m_keys.size();
    if (n == 0)
        return kEnded;
    // Before the first key the segment's parameter is negative, where the
    // easing may divide by zero: the first key holds. (A segment that holds
    // starts after the first key, so it needs no such check.)
    if (elapsed < m_keys[0].time) {
        segment = 0;
        state = m_keys[0].State();
        return kHeld;
    }
    // A flight steps every quant: past the last step's segment the next one
    // is nearly always the one; else the first key after elapsed is a binary
    // search away (key times do not decrease).
    size_t i = segment + 1;
    if (!(i < m_segments && m_keys[i].time < elapsed && elapsed <= m_keys[i].end)) {
        const auto first = std::lower_bound(m_keys.begin(), m_keys.end(), elapsed,
                                            [](const eKey& k, int32_t t) { return k.time < t; });
        i = size_t(first - m_keys.begin());
        i = i > 0 ? i - 1 : 0;
    }
    if (i < m_segments) {
        segment = i;
        // Only a time on the first key can meet a segment of no length
        // (later times find the segment that ends there): it holds the next.
        if (m_keys[i].span == 0) {
            state = m_keys[i + 1].State();
            return kHeld;
        }
        return kFound;
    }
    segment = 0;
    state = m_keys[n - 1].State();
    if (loop) {
        elapsed = 0;
        return kHeld;
    }
    return kEnded;
}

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
