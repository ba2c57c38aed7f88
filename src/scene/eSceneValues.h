// The scene-wide values every module may read, beside the scene object:
// which scene file is being read, the manager value of run-time entities,
// the dead-entity flag, the land entity, the small values the scene file's
// blocks carry (azimuth, map orientation, game progress, the mission timer,
// the objective progress, the fog-mode switch), the mission result, the
// saved-game load flag and the scene-mod state. A scene's creation resets
// them (ResetSceneValues). Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class eGameEntity;

namespace Scene {

// Which scene file is being read; also the origin of the entities it makes.
enum eLoadSource : int32_t { LoadGameFile = 0, LoadMapFile = 1, LoadMissionFile = 2 };
int GetLoadSource();
void SetLoadSource(int source);

// The manager value (0..3) a spawn gives an entity that brings none: the
// scene's layer code. A change sends engine event 1069, on which what shows
// per layer (speakers) applies its layer visibility again.
inline constexpr int kLayerVisibilityEvent = 1069;
int GetCurrentManagerValue();
void SetCurrentManagerValue(int value);

// Set when an entity becomes dead; the next quant sweeps and clears it.
void SetDeadEntityFlag();
// True when it was set; it is clear afterwards.
bool TakeDeadEntityFlag();

// The terrain's own game entity, null when none.
eGameEntity* GetLandEntity();
void SetLandEntity(eGameEntity* land);

// Radians; the minimap turns by it plus the orientation's quarter turns.
float GetAzimuth();
void SetAzimuth(float radians);
int GetMapOrientation();
void SetMapOrientation(int quarterTurns);

// 0 running, 1 won, 2 lost; and the mission's status value.
struct eGameProgress
{
    int32_t result = 0;
    int32_t status = 0;
};
eGameProgress& GameProgress();

// The game time at which the mission timer runs out, 0 when not armed.
int32_t GetTimerEnd();
const std::string& GetTimerCaption();
// Arms it for a duration from now (event 1058).
void SetTimer(int32_t durationMs, const std::string& caption);
// As the saved game holds it: the end time itself.
void RestoreTimer(int32_t endMs, const std::string& caption);
void ClearTimer();

// A counter and a caption key; a change sends event 1059.
int32_t GetObjectiveCounter();
const std::string& GetObjectiveCaption();
void SetObjectiveProgress(int32_t counter, const std::string& caption);
// The localised caption formatted with the counter.
std::string GetObjectiveText();

// On after scene creation; the mission command "fog_mode" and the "Fog"
// block change it. Beside it the player's fog-of-war option.
bool GetFogMode();
void SetFogMode(bool on);
int GetFogOption();
void SetFogOption(int option);
// The fog switch as a stack: its top is the switch. A cut-scene pushes
// "off" while it shows and pops it afterwards; Pop keeps at least one flag.
namespace FogModeStack {
void SetTop(bool on);
void Push(bool on);
void Pop();
size_t Depth();
} // namespace FogModeStack

// 0 undecided, 1 completed, 2 failed.
struct eMissionResult
{
    int32_t result = 0;
    std::string reason;
};
eMissionResult& MissionResult();

// Set while a saved game loads (the manager's restart, or any load with a game file).
bool IsSavedGameLoad();
void SetSavedGameLoad(bool on);
// Sets the flag for its life and puts the one before back however the scope
// ends: a fatal error a trap catches must not leave later loads of the same
// process running as saved games.
class eSavedGameLoadScope
{
public:
    explicit eSavedGameLoadScope(bool on) : m_previous(IsSavedGameLoad()) { SetSavedGameLoad(on); }
    ~eSavedGameLoadScope() { SetSavedGameLoad(m_previous); }
    eSavedGameLoadScope(const eSavedGameLoadScope&) = delete;
    eSavedGameLoadScope& operator=(const eSavedGameLoadScope&) = delete;

private:
    bool m_previous;
};
// 0 no scene mods mounted, 2 the map's "mod/" files mounted.
int GetSceneModState();
void SetSceneModState(int state);

// The index of the mission's current objective in its task list, -1 none.
int32_t GetCurrentObjective();
void SetCurrentObjective(int32_t index);

// The values a scene's creation starts from (the fog switch on, the
// timer and the objective caption cleared with their events).
void ResetSceneValues();

constexpr int32_t kEventTimerSet = 1058;
constexpr int32_t kEventObjectiveProgress = 1059;

} // namespace Scene
