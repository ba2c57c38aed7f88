/*
 * Keeps the scene-wide values in one static struct that the accessors reach through Values(). Most
 * setters only store; a change of the manager value or the objective progress, and the setting or
 * restoring of the timer, also send an engine event, after the new value is in place, so a handler
 * that reads it back finds it. ResetSceneValues returns part of the struct to its starting state
 * and leaves other values, such as the load source and the fog option, as they are.
 */
#include "scene/eSceneValues.h"

#include <vector>

#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eText.h"

namespace Scene {

namespace {

struct eValues
{
    int loadSource = LoadGameFile;
    int managerValue = 0;
    bool deadEntity = false;
    eGameEntity* land = nullptr;
    float azimuth = 0.0f;
    int orientation = 0;
    eGameProgress progress;
    int32_t timerEnd = 0;
    std::string timerCaption;
    int32_t objectiveCounter = 0;
    std::string objectiveCaption;
    bool fogMode = true;
    // The flags under the top one (the top is fogMode itself).
    std::vector<bool> fogBelow;
    int fogOption = 0;
    eMissionResult missionResult;
    bool savedGameLoad = false;
    int sceneMods = 0;
    int32_t currentObjective = -1;
};

// Built on the first call, so the static initialisation of another module may already use it.
eValues& Values()
{
    static eValues values;
    return values;
}

} // namespace

int GetLoadSource() { return Values().loadSource; }
void SetLoadSource(int source) { Values().loadSource = source; }
int GetCurrentManagerValue() { return Values().managerValue; }
void SetCurrentManagerValue(int value)
{
    // The two low bits alone count: 6 becomes 2, and if 2 is already current no event goes out.
    const int code = value & 3;
    if (code == Values().managerValue)
        return;
    Values().managerValue = code;
    eEventMessage(kLayerVisibilityEvent).Send();
}
void SetDeadEntityFlag() { Values().deadEntity = true; }

bool TakeDeadEntityFlag()
{
    // The flag is read before it is cleared, so several deaths between two calls give a single
    // true answer.
    const bool was = Values().deadEntity;
    Values().deadEntity = false;
    return was;
}

eGameEntity* GetLandEntity() { return Values().land; }
void SetLandEntity(eGameEntity* land) { Values().land = land; }
float GetAzimuth() { return Values().azimuth; }
void SetAzimuth(float radians) { Values().azimuth = radians; }
int GetMapOrientation() { return Values().orientation; }
void SetMapOrientation(int quarterTurns) { Values().orientation = quarterTurns; }
eGameProgress& GameProgress() { return Values().progress; }
int32_t GetTimerEnd() { return Values().timerEnd; }
const std::string& GetTimerCaption() { return Values().timerCaption; }

void SetTimer(int32_t durationMs, const std::string& caption)
{
    // The end is an absolute game time: 30000 ms armed at game time 5000 ends at 35000.
    Values().timerEnd = ::GetGameTime() + durationMs;
    Values().timerCaption = caption;
    eEventMessage(kEventTimerSet).Send();
}

void RestoreTimer(int32_t endMs, const std::string& caption)
{
    Values().timerEnd = endMs;
    Values().timerCaption = caption;
    eEventMessage(kEventTimerSet).Send();
}

void ClearTimer()
{
    Values().timerEnd = 0;
    Values().timerCaption.clear();
}

int32_t GetObjectiveCounter() { return Values().objectiveCounter; }
const std::string& GetObjectiveCaption() { return Values().objectiveCaption; }

void SetObjectiveProgress(int32_t counter, const std::string& caption)
{
    // Both parts must match for the call to be dropped; an equal counter under a new caption still
    // sends the event.
    if (counter == Values().objectiveCounter && caption == Values().objectiveCaption)
        return;
    Values().objectiveCounter = counter;
    Values().objectiveCaption = caption;
    eEventMessage(kEventObjectiveProgress).Send();
}

std::string GetObjectiveText()
{
    const eValues& values = Values();
    if (values.objectiveCaption.empty())
        return std::string();
    // The key is looked up and the counter filled in on each call; no formatted text is stored.
    return Core::format(Lang::GetText(values.objectiveCaption.c_str())) % values.objectiveCounter;
}

bool GetFogMode() { return Values().fogMode; }
void SetFogMode(bool on) { Values().fogMode = on; }

namespace FogModeStack {
void SetTop(bool on) { Values().fogMode = on; }
void Push(bool on)
{
    // Starting with the fog on, Push(false) leaves true in fogBelow, false in fogMode and a depth
    // of 2; Pop then brings back true and depth 1.
    Values().fogBelow.push_back(Values().fogMode);
    Values().fogMode = on;
}
void Pop()
{
    eValues& values = Values();
    // With nothing below, the top stays as it is, so an unmatched Pop changes nothing.
    if (values.fogBelow.empty())
        return;
    values.fogMode = values.fogBelow.back();
    values.fogBelow.pop_back();
}
size_t Depth() { return Values().fogBelow.size() + 1; }
} // namespace FogModeStack
int GetFogOption() { return Values().fogOption; }
void SetFogOption(int option) { Values().fogOption = option; }
eMissionResult& MissionResult() { return Values().missionResult; }
bool IsSavedGameLoad() { return Values().savedGameLoad; }
void SetSavedGameLoad(bool on) { Values().savedGameLoad = on; }

int GetSceneModState() { return Values().sceneMods; }
int32_t GetCurrentObjective() { return Values().currentObjective; }
void SetCurrentObjective(int32_t index) { Values().currentObjective = index; }
void SetSceneModState(int state) { Values().sceneMods = state; }

void ResetSceneValues()
{
    eValues& values = Values();
    values.missionResult = eMissionResult();
    values.fogMode = true;
    values.fogBelow.clear();
    if (values.timerEnd != 0)
        ClearTimer();
    // Passing the present counter leaves the caption as the sole difference, so the event goes out
    // just when a caption was set. The counter keeps its number.
    SetObjectiveProgress(values.objectiveCounter, std::string());
    values.azimuth = 0.0f;
    values.orientation = 0;
    values.progress = eGameProgress();
    values.deadEntity = false;
    values.currentObjective = -1;
}

} // namespace Scene
