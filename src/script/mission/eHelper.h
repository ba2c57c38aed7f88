// The mission helper containers and the "Helpers" block of the scene files.
//
// A mission's designer-made data lives in one container per kind, each an
// eHelpers (an eEventable that follows the scene's life through engine
// events). The containers are made, and subscribed, by the registration
// function in a fixed order and live until its release; between missions
// they empty themselves on the scene's events. ReadSections reads the
// content of one "Helpers" block section by section (any order, any
// keyword repeated); WriteSections writes one part: the map part holds the
// edifices, the mission part everything else. An unknown section is a
// fatal error naming the file and line. Main thread only.
#pragma once

#include <cstdint>

#include "core/eEventable.h"

class eSDLReader;
class eSDLWriter;
namespace Render {
class ePipeline;
}
class eTag;
class eUIDManager;

namespace Helper {

class eTriggers;
class eWaypoints;
class eZones;
class eEvents;
class eEdifices;
class eTasks;
class eVars;
class eModifierFiles;
class C_Functions;
class eReinforcements;
namespace Camera { class eTrajectories; }
namespace Thread { class eManager; }

class eHelpers : public eEventable
{
public:
    // The keyword each of the container's own sections opens with, or null.
    virtual const char* SectionName() const { return nullptr; }
};

enum HelperPart : int { MapPart = 1, MissionPart = 2 };

void ReadSections(eSDLReader& reader);
// The draw pass's part in mission-design mode: the zones, then the waypoints.
void DrawMissionHelpers(Render::ePipeline* context);
void WriteSections(eSDLWriter& writer, HelperPart part);

// An integer token's text or a quoted string ("String expected!"), interned.
void ReadName(eTag& name, eSDLReader& reader);
void WriteName(const eTag& name, eSDLWriter& writer);

// 2 while the variables' values belong to the text being read or written
// (a saved game), 0 otherwise.
extern int VarValueMode;

// Sets VarValueMode for one scope and puts 0 back however the scope ends.
class eVarValueModeScope
{
public:
    explicit eVarValueModeScope(int mode) { VarValueMode = mode; }
    ~eVarValueModeScope() { VarValueMode = 0; }
    eVarValueModeScope(const eVarValueModeScope&) = delete;
    eVarValueModeScope& operator=(const eVarValueModeScope&) = delete;
};

// The containers; the registration must have run (fatal otherwise).
eTriggers& Triggers();
// The pool of the waypoints' numeric names.
eUIDManager& WaypointIds();
eWaypoints& Waypoints();
eZones& Zones();
eEvents& Events();
Camera::eTrajectories& Trajectories();
eEdifices& Edifices();
eTasks& Tasks();
eVars& Vars();
Thread::eManager& Threads();
eModifierFiles& ModifierFiles();
C_Functions& Functions();
eReinforcements& Reinforcements();

// Makes the containers in their order, registers the keyword lists and
// fills the scene's hooks; the release undoes it all (and is the reset of
// tests, followed by a new registration).
void RegisterMissionHelpers();
void ReleaseMissionHelpers();
// Whether the containers exist (between the two).
bool MissionHelpersRegistered();

// Engine events the containers follow.
constexpr int32_t kEventSceneCreated = 1008;
constexpr int32_t kEventSceneDestroyed = 1010;
constexpr int32_t kEventLoadPhasesDone = 1012;
constexpr int32_t kEventSceneEnding = 1013;
constexpr int32_t kEventQuant = 1023;
constexpr int32_t kEventPlayBegins = 1056;

} // namespace Helper
