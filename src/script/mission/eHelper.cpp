/*
 * Owns the mission's containers and connects them to the scene. Registration sets up types and
 * keywords, builds the containers and only then installs the function pointers through which the
 * scene reads, writes, synchronizes, updates and draws them. A loaded section is sent to its
 * container by keyword, and saving writes the same kinds of blocks back. The accessors raise a
 * fatal error while their container does not exist, so they work only between registration and
 * release, which takes everything down starting with the hooks.
 */
#include "script/mission/eHelper.h"
#include "script/commands/eVoiceQueue.h"

#include "core/eErrors.h"
#include "core/eTag.h"
#include "data/eDDAService.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneDraw.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "core/eUIDManager.h"
#include "script/mission/eHelperCameraPath.h"
#include "script/mission/eHelperContainers.h"
#include "script/mission/eHelperReinforcement.h"
#include "script/mission/eHelperEdifice.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperModifier.h"
#include "script/mission/eHelperPointed.h"
#include "script/mission/eHelperThreadExec.h"
#include "script/mission/eHelperThreadStatement.h"
#include "script/mission/eHelperTrigger.h"
#include "script/commands/eHelperCommandRoutes.h"
#include "script/commands/eGameFlowCommands.h"
#include "script/commands/eHelperCommandScenario.h"
#include "script/commands/eHelperCommandScene.h"
#include "script/commands/eSceneCommands.h"
#include "script/commands/eMediaCommands.h"
#include "core/eCRC32.h"
#include "script/mission/eHelperVar.h"
#include "script/mission/eHelperWaypoint.h"
#include "script/mission/eHelperZones.h"
#include "script/mission/eHelperTasks.h"
#include "script/mission/eMineLayingField.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace Helper {

int VarValueMode = 0;

namespace {

constexpr const char* kEdifice = "edifice";

// Built in this order, released in the reverse one.
struct eContainers
{
    // Turns true before the first container is built, so it alone does not prove that a given
    // container exists; the accessors test their own pointer.
    bool registered = false;
    std::unique_ptr<eTriggers> triggers;
    std::unique_ptr<eUIDManager> waypointIds;
    std::unique_ptr<eWaypoints> waypoints;
    std::unique_ptr<eZones> zones;
    std::unique_ptr<eEvents> events;
    std::unique_ptr<Camera::eTrajectories> trajectories;
    std::unique_ptr<eEdifices> edifices;
    std::unique_ptr<eTasks> tasks;
    std::unique_ptr<eVars> vars;
    std::unique_ptr<Thread::eManager> threads;
    std::unique_ptr<eModifierFiles> modifiers;
    std::unique_ptr<C_Functions> functions;
    std::unique_ptr<eReinforcements> reinforcements;
};
// If never released explicitly, the members are still destroyed in reverse order of declaration,
// the same order ReleaseMissionHelpers uses.
eContainers g_helpers;

// Leaves the block open: the caller writes the contents and then BlockEndLine.
void OpenSection(eSDLWriter& writer, const char* keyword)
{
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord(keyword);
    writer.Apply(eSDLWriter::EndLine);
}

// The caller has read the block start and the keyword and reads the block end afterwards, so each
// branch must consume exactly the section's contents. A new section needs a branch here and a
// matching writer in WriteSections.
void ReadSection(const std::string& keyword, eSDLReader& reader)
{
    if (keyword == "zone") {
        Zones().Load(reader);
    } else if (keyword == "event") {
        Events().Read(reader);
    } else if (keyword == "vars") {
        // Mode 2 for a saved game, 0 for any other load. WriteSections makes the matching choice
        // by whether the scene has started, and the two must stay in step.
        const eVarValueModeScope mode(Scene::IsSavedGameLoad() ? 2 : 0);
        DDA::Load(Vars(), reader);
    } else if (keyword == "waypoints") {
        Waypoints().Load(reader);
    } else if (keyword == "tasks") {
        DDA::Load(Tasks(), reader);
    } else if (keyword == "reinforcements") {
        DDA::Load(Reinforcements(), reader);
    } else if (keyword == "cameras") {
        DDA::Load(Trajectories(), reader);
    } else if (keyword == "functions") {
        DDA::Load(Functions(), reader);
    } else if (keyword == "triggers") {
        // The order matters: the saved-game mark is set before any trigger is read, and AfterRead
        // runs once all are in, still within the mode's scope.
        if (Scene::IsSavedGameLoad())
            Triggers().MarkSavedGame();
        const eVarValueModeScope mode(Scene::IsSavedGameLoad() ? 2 : 0);
        DDA::Load(Triggers(), reader);
        Triggers().AfterRead();
    } else if (keyword == kEdifice) {
        DDA::Load(Edifices(), reader);
    } else if (keyword == "modifiers") {
        ReadModifierSection(reader);
    } else {
        reader.RaiseError("eHelper", __LINE__, "unexpected token");
    }
}

void WriteHook(eSDLWriter& writer, int part)
{
    WriteSections(writer, HelperPart(part));
}

// The quant applies due raises, and the script's commands and terms read the
// flags, values and the zones' masks and entities: a game that parts from
// another there is out of sync.
void SyncHook(eSyncer& syncer)
{
    // Waypoints, cameras, edifices, functions and modifier files add nothing here. A container
    // whose state comes to steer the simulation needs its own call in this list.
    Zones().WriteSyncState(syncer);
    Events().WriteSyncState(syncer);
    Vars().WriteSyncState(syncer);
    // The triggers' states and their terms' draws decide what their checks
    // do; the objectives' states what the "task" terms answer; the threads'
    // places and timers what their steps do.
    Triggers().WriteSyncState(syncer);
    Tasks().WriteSyncState(syncer);
    Threads().WriteSyncState(syncer);
    Reinforcements().WriteSyncState(syncer);
}

// Threads travel through this pair of hooks instead of a section, which is why ReadSection knows
// no keyword for them.
void ReadThreadsHook(eSDLReader& reader)
{
    Threads().Load(reader);
}

void WriteThreadsHook(eSDLWriter& writer)
{
    Threads().Save(writer);
}

[[noreturn]] void NotRegistered()
{
    Core::RaiseFatalError("eHelper", __LINE__, "The mission helpers are not registered");
}

} // namespace

namespace {
// While the containers are being built, a constructor can reach only those made before it: eZones
// may call Waypoints(), but Events() would be fatal. The returned reference is borrowed and must
// not be kept past ReleaseMissionHelpers.
template <class T>
T& Registered(const std::unique_ptr<T>& container)
{
    if (!container)
        NotRegistered();
    return *container;
}
} // namespace

eTriggers& Triggers() { return Registered(g_helpers.triggers); }
eUIDManager& WaypointIds() { return Registered(g_helpers.waypointIds); }
eWaypoints& Waypoints() { return Registered(g_helpers.waypoints); }
eZones& Zones() { return Registered(g_helpers.zones); }
eEvents& Events() { return Registered(g_helpers.events); }
Camera::eTrajectories& Trajectories() { return Registered(g_helpers.trajectories); }
eEdifices& Edifices() { return Registered(g_helpers.edifices); }
eTasks& Tasks() { return Registered(g_helpers.tasks); }
eVars& Vars() { return Registered(g_helpers.vars); }
Thread::eManager& Threads() { return Registered(g_helpers.threads); }
eModifierFiles& ModifierFiles() { return Registered(g_helpers.modifiers); }
C_Functions& Functions() { return Registered(g_helpers.functions); }
eReinforcements& Reinforcements() { return Registered(g_helpers.reinforcements); }

bool MissionHelpersRegistered()
{
    // Tests the container built last and released first, so the answer is yes only while the whole
    // set exists.
    return g_helpers.reinforcements != nullptr;
}

void ReadName(eTag& name, eSDLReader& reader)
{
    // The digits as written: a name is never out of an integer's range.
    if (reader.Peek(SDL::kInteger)) {
        name = eTag(reader.ReadNumberToken().Text().str());
        return;
    }
    name = eTag(reader.ReadString());
}

// Writes a string even for a name that was read as a number: 12 comes back through ReadName's
// string branch as the same tag.
void WriteName(const eTag& name, eSDLWriter& writer)
{
    writer.WriteString(name.Str());
}

void DrawMissionHelpers(Render::ePipeline* context)
{
    DrawZones(context);
    DrawWaypoints(context);
}

void ReadSections(eSDLReader& reader)
{
    // Checked up front, so the error comes even when no section follows and before a token is
    // consumed.
    if (!g_helpers.registered)
        NotRegistered();
    // Section keywords are words of their own, never the scene's keywords.
    const eSDLKeywordScope scope(reader, nullptr);
    // Sections may come in any order. The loop ends at the first token that opens no block and
    // leaves it to the caller.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string keyword = reader.ReadIdentifier(true);
        ReadSection(keyword, reader);
        reader.ReadBlockEnd();
    }
}

void WriteSections(eSDLWriter& writer, HelperPart part)
{
    if (!g_helpers.registered)
        NotRegistered();
    // The map part holds the edifices alone; any other part gets everything else and no edifices,
    // so a full save takes both calls.
    if (part == MapPart) {
        if (Edifices().Size()) {
            OpenSection(writer, kEdifice);
            writer.MarkOptional();
            DDA::SaveAll(Edifices(), writer);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        return;
    }
    // Events, zones, waypoints and modifiers write their sections themselves, without OpenSection.
    Events().Write(writer);
    Zones().Save(writer);
    if (Tasks().Size()) {
        OpenSection(writer, "tasks");
        writer.MarkOptional();
        DDA::SaveAll(Tasks(), writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // The scores count as content too: with no reinforcements but a scoreCurrent of 5 the section
    // is still written.
    if (Reinforcements().Size() || Reinforcements().scoreTotal || Reinforcements().scoreCurrent) {
        OpenSection(writer, "reinforcements");
        writer.MarkOptional();
        DDA::SaveAll(Reinforcements(), writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (Trajectories().Size()) {
        OpenSection(writer, "cameras");
        writer.MarkOptional();
        DDA::SaveAll(Trajectories(), writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    {
        // The inner block ends the mode before the functions are written. Unlike its neighbours,
        // this section is written even when there are no variables.
        const eVarValueModeScope mode(Scene::IsStarted() ? 2 : 0);
        OpenSection(writer, "vars");
        writer.MarkOptional();
        DDA::SaveAll(Vars(), writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (Functions().Size()) {
        OpenSection(writer, "functions");
        writer.MarkOptional();
        DDA::SaveAll(Functions(), writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (Triggers().Size()) {
        // The same choice as for the variables, and the counterpart of the mode ReadSection sets
        // for triggers.
        const eVarValueModeScope mode(Scene::IsStarted() ? 2 : 0);
        OpenSection(writer, "triggers");
        writer.MarkOptional();
        DDA::SaveAll(Triggers(), writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    Waypoints().Save(writer);
    WriteModifierSection(writer);
}

void RegisterMissionHelpers()
{
    // A repeated call does nothing until ReleaseMissionHelpers has run.
    if (g_helpers.registered)
        return;
    RegisterHelperValueTypes();
    RegisterPointedKeywords();
    RegisterZoneKeywords();
    RegisterWaypointModule();
    RegisterVarFunctors();
    Thread::RegisterStatements();
    RegisterFlowCommands();
    RegisterRouteCommands();
    RegisterSceneCommands();
    RegisterGameFlowCommands();
    RegisterMediaCommands();
    RegisterScenarioCommands();
    Mining::RegisterMiningModule();
    RegisterEdificeModule();
    // Set before the containers are built, so a nested call from one of their constructors returns
    // at the guard above.
    g_helpers.registered = true;
    // The containers' order is their order in every event they follow.
    g_helpers.triggers = std::make_unique<eTriggers>();
    // Built before the waypoints and released after them, so the ids exist for the waypoints'
    // whole life.
    g_helpers.waypointIds = std::make_unique<eUIDManager>(kWaypointIds);
    g_helpers.waypoints = std::make_unique<eWaypoints>();
    g_helpers.zones = std::make_unique<eZones>();
    g_helpers.events = std::make_unique<eEvents>();
    g_helpers.trajectories = std::make_unique<Camera::eTrajectories>();
    g_helpers.edifices = std::make_unique<eEdifices>();
    g_helpers.tasks = std::make_unique<eTasks>();
    g_helpers.vars = std::make_unique<eVars>();
    g_helpers.threads = std::make_unique<Thread::eManager>();
    g_helpers.modifiers = std::make_unique<eModifierFiles>();
    g_helpers.functions = std::make_unique<C_Functions>();
    g_helpers.reinforcements = std::make_unique<eReinforcements>();
    CreateVoiceQueue();
    // The hooks go in after the containers, because the scene may call them from then on and they
    // use the accessors.
    Scene::HelperSections().read = &ReadSections;
    Scene::HelperSections().write = &WriteHook;
    Scene::HelperSections().sync = &SyncHook;
    Scene::HelperSections().readThreads = &ReadThreadsHook;
    Scene::HelperSections().writeThreads = &WriteThreadsHook;
    Scene::HelperSections().quantTriggers = &UpdateTriggers;
    Scene::DrawServices().missionHelpers = &DrawMissionHelpers;
    Camera::InstallScenarioCamera();
    InstallModifierHook();
}

void ReleaseMissionHelpers()
{
    // The hooks go first, so the scene cannot call into containers that are being destroyed.
    ReleaseModifierHook();
    Camera::ReleaseScenarioCamera();
    // Assigning a fresh object drops all the section hooks at once, so one added later needs no
    // line of its own here.
    Scene::HelperSections() = Scene::eHelperSections();
    Scene::DrawServices().missionHelpers = nullptr;
    ReleaseVoiceQueue();
    // reset() clears the pointer before deleting, so a destructor that asks for its own container
    // through the accessor meets the fatal error, while containers built earlier are still
    // available to it.
    g_helpers.reinforcements.reset();
    g_helpers.functions.reset();
    g_helpers.modifiers.reset();
    g_helpers.threads.reset();
    g_helpers.vars.reset();
    g_helpers.tasks.reset();
    g_helpers.edifices.reset();
    g_helpers.trajectories.reset();
    g_helpers.events.reset();
    g_helpers.zones.reset();
    g_helpers.waypoints.reset();
    g_helpers.waypointIds.reset();
    g_helpers.triggers.reset();
    // Allows a later RegisterMissionHelpers to run in full again.
    g_helpers.registered = false;
    // Keywords and functors are released after the containers that were built on them. The value
    // types, thread statements, commands and edifice module have no release call here, so a second
    // registration calls their functions again.
    Mining::ReleaseMiningModule();
    ReleaseVarFunctors();
    ReleaseWaypointModule();
    ReleaseZoneKeywords();
    ReleasePointedKeywords();
    VarValueMode = 0;
}

} // namespace Helper
