// Game time in quanta: pause, game speed and the synchronised mode.
//
// Game time is an int of milliseconds that grows by the quant period at every
// unpaused quant; deadlines compare it unsigned. The game speed is the quant
// task's time scale (quants come every period x scale ms of real time): the
// quant task attaches its scale field, and until it does the control keeps a
// scale of its own. Speed requests stack by owner, the last one wins and is
// eased toward once per unpaused quant. The top of the synchronised-mode
// stack selects XRnd::synced or XRnd::local. One process-wide instance with
// a reset for tests. The text forms (Read, Write, the durations) are defined
// with the structured-text reader, in data. Main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class eSDLReader;
class eSDLWriter;

class eQuantControl
{
public:
    struct SpeedRequest
    {
        float target = 0.0f;
        float step = 0.0f;
        float quants = 0.0f;
        const void* owner = nullptr;
    };

    static eQuantControl& Instance();

    void PushSyncMode(bool synced);
    void PopSyncMode();
    bool IsSyncMode() const { return !m_syncModes.empty() && m_syncModes.back(); }
    void SelectRandom();

    void AddPause(const void* holder);
    void RemovePause(const void* holder);
    bool IsPaused() const { return !m_pauseHolders.empty(); }

    void SetSpeed(const void* owner, float target, float quants);
    void RemoveSpeed(const void* owner);
    void ResetSpeed();
    float GetTargetSpeed() const { return m_speeds.empty() ? 1.0f : m_speeds.back().target; }
    const std::vector<SpeedRequest>& GetSpeedRequests() const { return m_speeds; }
    const SpeedRequest* FindSpeedRequest(const void* owner) const;

    void SetQuantPeriod(int32_t ms) { m_quantPeriod = ms; }
    int32_t GetQuantPeriod() const { return m_quantPeriod; }

    void AdvanceQuant();
    void AdvanceTime() { m_gameTime += m_quantPeriod; }
    void RunQuant();
    void ResetGameTime();

    // The quant control's blocks in a saved game: game time, its own speed
    // and the synchronised generator's state.
    // A neighbour's blocks of the same list (false: not its block) come back
    // through more.
    using BlockReader = bool (*)(const std::string& name, eSDLReader& reader);
    void Write(eSDLWriter& writer) const;
    // The game time alone, for a file read before the one holding Write's
    // blocks: what it holds as time left is then counted from the saved time.
    void WriteClock(eSDLWriter& writer) const;
    void Read(eSDLReader& reader, BlockReader more = nullptr);
    // A load draws from the synchronised generator (spawns, load phases)
    // where the saved run did not: the generator state read from the save is
    // put back once more when the load ends, so play goes on with the saved
    // sequence. A save without it leaves the generator where the load left it.
    void ForgetLoadedRandom() { m_hasLoadedRandom = false; }
    void RestoreLoadedRandom();

    int32_t GetGameTime() const { return m_gameTime; }
    void SetGameTime(int32_t ms) { m_gameTime = ms; }

    // The game speed: the quant task's scale once attached.
    void AttachTimeScale(float* scale) { m_timeScale = scale ? scale : &m_ownTimeScale; }
    float GetTimeScale() const { return *m_timeScale; }
    void SetTimeScale(float scale) { *m_timeScale = scale; }

    // Neighbours that run inside a quant step: the interface command stream,
    // and the renderer's saved floating-point state for synchronised code.
    using Hook = void (*)();
    void SetCommandHook(Hook hook) { m_executeCommands = hook; }
    void SetFpuRestoreHook(Hook hook) { m_restoreFpu = hook; }
    // Runs once every quant's 1023 subscribers are through: work that must
    // see the whole quant done (a save taken mid-quant would make the loaded
    // game skip the rest of it).
    void SetQuantEndHook(Hook hook) { m_quantEnd = hook; }
    Hook GetQuantEndHook() const { return m_quantEnd; }

    // Test reset: the state of a fresh process, hooks and attachment dropped.
    void Reset();

private:
    eQuantControl() = default;

    void RecomputeStep();
    void EaseSpeed();
    static void SendSpeedEvent();

    std::vector<bool> m_syncModes;
    std::vector<SpeedRequest> m_speeds;
    std::set<const void*> m_pauseHolders;
    int32_t m_gameTime = 0;
    int32_t m_quantPeriod = 1;
    float m_ownTimeScale = 1.0f;
    float* m_timeScale = &m_ownTimeScale;
    Hook m_executeCommands = nullptr;
    Hook m_restoreFpu = nullptr;
    Hook m_quantEnd = nullptr;
    bool m_hasLoadedRandom = false;
    uint32_t m_loadedSeed = 0;
    uint32_t m_loadedCount = 0;
};

// The synchronised mode pushed for the scope's life (or until End), popped
// however the scope ends: a fatal error a trap catches inside a quant or a
// load must not leave the mode pushed for whatever runs next.
class eSyncModeScope
{
public:
    explicit eSyncModeScope(bool synced) { eQuantControl::Instance().PushSyncMode(synced); }
    ~eSyncModeScope() { End(); }
    void End()
    {
        if (!m_pushed)
            return;
        m_pushed = false;
        eQuantControl::Instance().PopSyncMode();
    }
    eSyncModeScope(const eSyncModeScope&) = delete;
    eSyncModeScope& operator=(const eSyncModeScope&) = delete;

private:
    bool m_pushed = true;
};

int32_t GetGameTime();
// Truncated toward zero; beyond the int range clamped to its ends, NaN as 0.
int32_t SecondsToMs(float seconds);
float MsToSeconds(int32_t ms);
// The game time a number of seconds from now, held to the clock's range: a
// delay past its end (data or a save asking for ages) never wraps round.
int32_t GameTimeAfter(float seconds);
inline void MsFromSeconds(int32_t& variable, float seconds) { variable = SecondsToMs(seconds); }
// A duration in text files is a float of seconds; one whose milliseconds do
// not fit an int is a data error naming the file and line.
void ReadDurationMs(eSDLReader& reader, int32_t& variable);
void WriteDurationMs(eSDLWriter& writer, int32_t ms);
// Time left in a saved game: seconds written with every millisecond, read
// back to the same millisecond, so what was due in a quant still is after
// a load (six digits, or seconds times 0.001 in floats, are a few ms off
// and a quant away). A number with more than three places, as older saves
// have, reads as it always did: the float times 1000, fraction dropped.
void WriteSavedMs(eSDLWriter& writer, int64_t ms);
int64_t ReadSavedMs(eSDLReader& reader);

// Game-speed presets, from the slowest (id 0, scale 3.6) to the fastest (id 4).
struct eSpeedPreset
{
    int id;
    float scale;
};
const std::vector<eSpeedPreset>& SpeedPresets();
const eSpeedPreset* FindSpeedPreset(int id);
const eSpeedPreset* FindSpeedPresetByScale(float scale);
struct eSpeedBracket
{
    int lower = -1;
    int upper = -1;
};
eSpeedBracket BracketSpeedPreset(float scale);

// A value bound to game time: back to its initial value whenever game time
// is reset. Owners keep one as a function-local static; it joins the list's
// end when constructed.
class eGameTimeBound
{
public:
    explicit eGameTimeBound(int initial, const char* name = "");
    ~eGameTimeBound();
    eGameTimeBound(const eGameTimeBound&) = delete;
    eGameTimeBound& operator=(const eGameTimeBound&) = delete;

    int value;
    int Initial() const { return m_initial; }
    const std::string& Name() const { return m_name; }

    static void ResetAll();
    static eGameTimeBound* First();
    eGameTimeBound* Next() const { return m_next; }

private:
    std::string m_name;
    eGameTimeBound* m_next = nullptr;
    int m_initial;
};
