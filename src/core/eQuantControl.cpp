/*
 * Runs the steps of a simulation quant and holds the state they share: the game clock, the stacked
 * speed requests, the pause holders and the stack of synchronised modes. RunQuant pushes the
 * synchronised mode around AdvanceQuant and the quant event, so both run under it. Pause and speed
 * changes go out as event messages. The free functions convert between seconds and milliseconds
 * and look up speed presets, while eGameTimeBound objects form a linked list that ResetGameTime
 * walks to restore their values.
 */
#include "core/eQuantControl.h"

#include "core/XRnd.h"
#include "core/eEventMessage.h"
#include "core/eSaturate.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float SpeedEpsilon = 0.00001f;
constexpr int32_t EventGameTimeAdvanced = 1023;
constexpr int32_t EventQuant = 1024;
constexpr int32_t EventPause = 1047;
constexpr int32_t EventSpeedChange = 1074;

} // namespace

eQuantControl& eQuantControl::Instance()
{
    static eQuantControl control;
    return control;
}

void eQuantControl::PushSyncMode(bool synced)
{
    // Compares the mode in force, not the stack depth. Pushing true over true, or false on an
    // empty stack, selects nothing again and does not run the FPU hook.
    const bool before = IsSyncMode();
    m_syncModes.push_back(synced);
    if (IsSyncMode() != before)
        SelectRandom();
}

void eQuantControl::PopSyncMode()
{
    if (m_syncModes.empty())
        return;
    const bool before = IsSyncMode();
    m_syncModes.pop_back();
    if (IsSyncMode() != before)
        SelectRandom();
}

void eQuantControl::SelectRandom()
{
    if (IsSyncMode()) {
        XRnd::SetCurrent(&XRnd::synced);
        if (m_restoreFpu)
            m_restoreFpu();
    } else {
        XRnd::SetCurrent(&XRnd::local);
    }
}

void eQuantControl::AddPause(const void* holder)
{
    const bool wasEmpty = m_pauseHolders.empty();
    // A holder counts once however often it is added, so a single RemovePause releases it. The
    // event goes out for the first holder only.
    if (!m_pauseHolders.insert(holder).second)
        return;
    if (wasEmpty)
        eEventMessage(EventPause, 0, 1).Send();
}

void eQuantControl::RemovePause(const void* holder)
{
    if (m_pauseHolders.erase(holder) == 0)
        return;
    if (m_pauseHolders.empty())
        eEventMessage(EventPause, 0, 0).Send();
}

const eQuantControl::SpeedRequest* eQuantControl::FindSpeedRequest(const void* owner) const
{
    for (const SpeedRequest& request : m_speeds)
        if (request.owner == owner)
            return &request;
    return nullptr;
}

void eQuantControl::SetSpeed(const void* owner, float target, float quants)
{
    auto it = std::find_if(m_speeds.begin(), m_speeds.end(),
                           [owner](const SpeedRequest& r) { return r.owner == owner; });
    if (it == m_speeds.end()) {
        SpeedRequest request;
        request.owner = owner;
        m_speeds.push_back(request);
        it = m_speeds.end() - 1;
    }
    it->target = target;
    it->quants = quants;
    // An owner already in the stack keeps its place. A request below the last one is only stored;
    // its step is worked out when RemoveSpeed brings it to the end.
    if (it == m_speeds.end() - 1)
        RecomputeStep();
}

void eQuantControl::RemoveSpeed(const void* owner)
{
    auto it = std::find_if(m_speeds.begin(), m_speeds.end(),
                           [owner](const SpeedRequest& r) { return r.owner == owner; });
    if (it == m_speeds.end())
        return;
    const bool wasLast = it == m_speeds.end() - 1;
    m_speeds.erase(it);
    // The request that is now last starts from the current scale, so its step must be computed
    // anew. Removing one further down leaves the speed alone.
    if (wasLast && !m_speeds.empty())
        RecomputeStep();
}

void eQuantControl::ResetSpeed()
{
    SetSpeed(this, 1.0f, 1.0f);
}

void eQuantControl::RecomputeStep()
{
    SpeedRequest& request = m_speeds.back();
    // Zero or fewer quants means at once; 0/0 would make the scale NaN.
    const float quants = request.quants > 0.0f ? request.quants : 1.0f;
    // The step is fixed here from the scale at this moment: from 1.0 to 0.5 over 5 quants it is
    // -0.1. The event sent next marks the start of the change, and EaseSpeed sends another on
    // arrival.
    request.step = (request.target - GetTimeScale()) / quants;
    SendSpeedEvent();
}

void eQuantControl::EaseSpeed()
{
    if (IsPaused() || m_speeds.empty())
        return;
    const SpeedRequest& request = m_speeds.back();
    const float s = GetTimeScale();
    const float t = request.target;
    if (std::fabs(s - t) <= SpeedEpsilon)
        return;
    float next = s + request.step;
    // Stops an overshoot. From 1.0 to 0.5 over 1.5 quants the step is about -0.333, so the scale
    // goes to 0.667 and then, instead of 0.333, to 0.5.
    if ((request.step > 0.0f && next > t) || (request.step <= 0.0f && next < t))
        next = t;
    SetTimeScale(next);
    if (std::fabs(next - t) <= SpeedEpsilon)
        SendSpeedEvent();
}

void eQuantControl::SendSpeedEvent()
{
    eEventMessage(EventSpeedChange).Send();
}

void eQuantControl::AdvanceQuant()
{
    // Commands come first, so a speed request made by one takes its first step in this same quant.
    // The clock moves before the event, so its receivers read the new time.
    if (m_executeCommands)
        m_executeCommands();
    EaseSpeed();
    AdvanceTime();
    eEventMessage(EventGameTimeAdvanced).Send();
    if (m_quantEnd)
        m_quantEnd();
}

void eQuantControl::RunQuant()
{
    const eSyncModeScope sync(true);
    AdvanceQuant();
    eEventMessage(EventQuant).Send();
}

void eQuantControl::ResetGameTime()
{
    m_gameTime = 0;
    eGameTimeBound::ResetAll();
}

void eQuantControl::RestoreLoadedRandom()
{
    if (!m_hasLoadedRandom)
        return;
    XRnd::synced.Restore(m_loadedSeed, m_loadedCount);
    // Cleared after use, so a second call cannot rewind the generator once play has drawn from it.
    m_hasLoadedRandom = false;
}

// Clears the fields directly, so no pause or speed event is sent.
void eQuantControl::Reset()
{
    m_hasLoadedRandom = false;
    m_syncModes.clear();
    m_speeds.clear();
    m_pauseHolders.clear();
    m_gameTime = 0;
    m_quantPeriod = 1;
    m_ownTimeScale = 1.0f;
    // GetTimeScale dereferences this pointer without a test, so it must never be null.
    m_timeScale = &m_ownTimeScale;
    m_executeCommands = nullptr;
    m_restoreFpu = nullptr;
    m_quantEnd = nullptr;
}

int32_t GetGameTime()
{
    return eQuantControl::Instance().GetGameTime();
}

int32_t SecondsToMs(float seconds)
{
    // In single precision: 0.02 s is 20 ms, not the 19 a double product truncates to.
    return Core::TruncToInt32(seconds * 1000.0f);
}

int32_t GameTimeAfter(float seconds)
{
    // Summed in 64 bits so that the clamp sees the true value: 2147483000 plus 1000 ms gives
    // 2147484000, which is held to 2147483647.
    const int64_t at = int64_t(GetGameTime()) + int64_t(SecondsToMs(seconds));
    return int32_t(std::clamp<int64_t>(at, INT32_MIN, INT32_MAX));
}

float MsToSeconds(int32_t ms)
{
    static const float factor = 0.001f;
    return float(ms) * factor;
}

const std::vector<eSpeedPreset>& SpeedPresets()
{
    // BracketSpeedPreset depends on the scales falling from entry to entry: it takes the front as
    // the greatest and compares neighbours.
    static const std::vector<eSpeedPreset> presets = {
        {0, 3.6f}, {1, 1.8f}, {2, 1.0f}, {3, 0.5f}, {4, 0.3f},
    };
    return presets;
}

const eSpeedPreset* FindSpeedPreset(int id)
{
    for (const eSpeedPreset& preset : SpeedPresets())
        if (preset.id == id)
            return &preset;
    return nullptr;
}

const eSpeedPreset* FindSpeedPresetByScale(float scale)
{
    for (const eSpeedPreset& preset : SpeedPresets())
        if (preset.scale == scale)
            return &preset;
    return nullptr;
}

// Between two presets both ids are set: 0.7 lies between 1.0 and 0.5, giving lower 2 and upper 3.
// An exact match such as 0.5 sets only upper, to 3, and lower stays -1.
eSpeedBracket BracketSpeedPreset(float scale)
{
    const std::vector<eSpeedPreset>& presets = SpeedPresets();
    eSpeedBracket bracket;
    if (scale > presets.front().scale) {
        bracket.upper = presets.front().id;
        return bracket;
    }
    for (size_t i = 0; i < presets.size(); ++i) {
        if (scale == presets[i].scale) {
            bracket.upper = presets[i].id;
            return bracket;
        }
        if (i + 1 < presets.size() && scale < presets[i].scale && scale > presets[i + 1].scale) {
            bracket.lower = presets[i].id;
            bracket.upper = presets[i + 1].id;
            return bracket;
        }
    }
    // Below the fastest preset: the first entry, as the slider always had it.
    bracket.upper = presets.front().id;
    return bracket;
}

namespace {

eGameTimeBound*& BoundHead()
{
    static eGameTimeBound* head = nullptr;
    return head;
}

} // namespace

eGameTimeBound::eGameTimeBound(int initial, const char* name)
    : value(initial)
    , m_name(name ? name : "")
    , m_initial(initial)
{
    // Walks the links rather than the nodes, so an empty list needs no case of its own, and the
    // list keeps the order of construction.
    eGameTimeBound** link = &BoundHead();
    while (*link)
        link = &(*link)->m_next;
    *link = this;
}

eGameTimeBound::~eGameTimeBound()
{
    for (eGameTimeBound** link = &BoundHead(); *link; link = &(*link)->m_next) {
        // The link found may be the head itself or a predecessor's m_next; either is redirected
        // past this object before its memory goes.
        if (*link == this) {
            *link = m_next;
            break;
        }
    }
}

void eGameTimeBound::ResetAll()
{
    for (eGameTimeBound* node = BoundHead(); node; node = node->m_next)
        node->value = node->m_initial;
}

eGameTimeBound* eGameTimeBound::First()
{
    return BoundHead();
}
