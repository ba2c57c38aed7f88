#include "script/mission/eHelperThreadExec.h"

#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAService.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneValues.h"
#include "script/commands/eHelperCommandScene.h"
#include "script/commands/eHelperSelectionEngineStd.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperContainers.h"
#include "script/mission/eHelperThreadStatement.h"
#include "script/mission/eHelperTrigger.h"
#include "script/mission/eHelperWaypoint.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"

#include <algorithm>

namespace Helper {
namespace Thread {

namespace {

int g_spawnDepth = 0;

bool MissionLost()
{
    return Scene::MissionResult().result == 2;
}

// Where a thread's root lies: the trigger's actions, a function's code, or
// the block of a "thread" command in one of those trees.
struct eOrigin
{
    C_Function* function = nullptr;
    std::string threadPath;
    bool found = false;
};

eStatement* TreeOf(eTrigger* trigger, C_Function* function, eWaypoint* waypoint = nullptr)
{
    if (function)
        return &function->code;
    if (trigger)
        return &trigger->actions;
    if (waypoint)
        return &waypoint->Commands();
    return nullptr;
}

// The statement of a path in the tree itself: a "call" in it answers for
// its function's statements in a plain lookup, which would resume a thread
// of the trigger inside the function.
eStatement* AtPath(eStatement* tree, const std::string& path)
{
    if (!tree)
        return nullptr;
    std::vector<eStatement*> list;
    tree->Collect(list);
    for (eStatement* statement : list)
        if (statement->GetPath() == path)
            return statement;
    return nullptr;
}

eCmd_thread* ThreadCommandOf(eStatement* statement)
{
    eCommandWrapper* wrapper = dynamic_cast<eCommandWrapper*>(statement);
    return wrapper ? dynamic_cast<eCmd_thread*>(wrapper->GetCommand()) : nullptr;
}

// The "thread" command block a chain of paths leads to, one path per
// nesting of "thread" commands, separated by blanks.
eStatement* ThreadBlockAt(eStatement* tree, const std::string& chain)
{
    size_t at = 0;
    while (tree && at < chain.size()) {
        const size_t end = std::min(chain.find(' ', at), chain.size());
        eCmd_thread* command = ThreadCommandOf(AtPath(tree, chain.substr(at, end - at)));
        tree = command ? &command->code : nullptr;
        at = end + 1;
    }
    return tree;
}

bool FindThreadCommand(eStatement* tree, eStatement* root, std::string& chain)
{
    std::vector<eStatement*> list;
    tree->Collect(list);
    for (eStatement* statement : list) {
        eCmd_thread* command = ThreadCommandOf(statement);
        if (!command)
            continue;
        std::string inner;
        if (&command->code == root || FindThreadCommand(&command->code, root, inner)) {
            chain = statement->GetPath() + (inner.empty() ? "" : " " + inner);
            return true;
        }
    }
    return false;
}

eOrigin OriginOf(const eExecState& executer)
{
    eOrigin origin;
    if (executer.trigger && executer.root == &executer.trigger->actions) {
        origin.found = true;
        return origin;
    }
    if (executer.waypoint) {
        origin.found = executer.root == &executer.waypoint->Commands() ||
                       FindThreadCommand(&executer.waypoint->Commands(), executer.root, origin.threadPath);
        return origin;
    }
    C_Functions& functions = Functions();
    for (size_t i = 0; i < functions.Size() && !origin.found; ++i)
        if (executer.root == &functions.Item(i)->code) {
            origin.function = functions.Item(i);
            origin.found = true;
        }
    if (origin.found)
        return origin;
    if (executer.trigger && FindThreadCommand(&executer.trigger->actions, executer.root, origin.threadPath)) {
        origin.found = true;
        return origin;
    }
    for (size_t i = 0; i < functions.Size() && !origin.found; ++i)
        if (FindThreadCommand(&functions.Item(i)->code, executer.root, origin.threadPath)) {
            origin.function = functions.Item(i);
            origin.found = true;
        }
    return origin;
}

std::string NameOfRequest(const eScriptContext& request)
{
    for (size_t i = 0; i < Functions().Size(); ++i)
        if (request.code == &Functions().Item(i)->code)
            return "function \"" + Functions().Item(i)->name.Str() + "\"";
    if (request.trigger)
        return (request.code == &request.trigger->actions ? "trigger \"" : "a \"thread\" of trigger \"") +
               request.trigger->name.Str() + "\"";
    return "a waypoint's statements";
}

} // namespace

// ---- execution state ---------------------------------------------------------------

eExecState::~eExecState()
{
    // The statements' data goes before the selector it may point into.
    Clear();
    if (selectorOwned)
        delete selector;
}

eScriptContext eExecState::GetContext() const
{
    eScriptContext context;
    context.waypoint = waypoint;
    context.trigger = trigger;
    context.actor = actor.Get();
    context.squad = squad >= 0 ? Actor::eSquad::FindById(squad) : nullptr;
    context.selector = selector;
    return context;
}

void eExecState::SetSelector(eSelector* held, bool owned)
{
    if (selectorOwned && selector != held)
        delete selector;
    selector = held;
    selectorOwned = owned;
}

eExecuter::eExecuter(const eScriptContext& request)
{
    root = request.code;
    current = request.code;
    trigger = request.trigger;
    waypoint = request.waypoint;
    selector = request.selector;
    squad = request.squad ? request.squad->id : -1;
    actor = request.actor;
}

// ---- stepping --------------------------------------------------------------------------

void Step(eExecuter& executer)
{
    while (executer.current) {
        eStatement* statement = executer.current;
        executer.current = nullptr;
        bool done;
        {
            const eCurrentExecuterScope scope(&executer);
            done = !statement->enabled || statement->Execute();
        }
        if (!done) {
            if (!executer.current)
                executer.current = statement;
            return;
        }
        while (statement->parent && !executer.current) {
            executer.current = statement->parent->Next(statement);
            statement = statement->parent;
        }
        // Past the root with nothing named: the thread has ended.
        if (statement == executer.root && !executer.current)
            return;
    }
}

bool Spawn(const eScriptContext& request)
{
    if (!request.code)
        return false;
    if (g_spawnDepth >= kMaxSpawnDepth) {
        Core::LogWarningString("eHelperThreadExec", __LINE__,
                               "Script threads nest too deep: the spawn of " + NameOfRequest(request) +
                                   " is refused (does it start itself without a delay?)");
        return false;
    }
    auto executer = std::make_unique<eExecuter>(request);
    ++g_spawnDepth;
    Step(*executer);
    --g_spawnDepth;
    if (!executer->current)
        return false;
    eManager& manager = Threads();
    for (const std::unique_ptr<eExecuter>& running : manager.Executers()) {
        if (executer->trigger && running->trigger == executer->trigger) {
            Core::LogWarning("eHelperThreadExec", 319,
                             Core::format("Multiply threads spawned by trigger %1%") % executer->trigger->name.Str());
            break;
        }
        if (executer->waypoint && running->waypoint == executer->waypoint)
            break;
    }
    manager.Append(std::move(executer));
    return true;
}

// ---- the manager ------------------------------------------------------------------------

eManager::eManager()
{
    Subscribe(kEventSceneEnding);
    Subscribe(kEventQuant);
}

eManager::~eManager()
{
    Clear();
}

void eManager::Clear()
{
    // An executer's end may release statements' data only.
    std::vector<std::unique_ptr<eExecuter>> gone;
    gone.swap(m_executers);
}

void eManager::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneEnding)
        Clear();
    else if (message.id == kEventQuant)
        StepAll();
}

void eManager::StepAll()
{
    if (MissionLost())
        return;
    const size_t count = m_executers.size();
    for (size_t i = 0; i < count && i < m_executers.size(); ++i)
        Step(*m_executers[i]);
    std::vector<std::unique_ptr<eExecuter>> kept;
    kept.reserve(m_executers.size());
    for (std::unique_ptr<eExecuter>& executer : m_executers)
        if (executer->current)
            kept.push_back(std::move(executer));
    m_executers.swap(kept);
}

void eManager::WriteSyncState(eSyncer& syncer) const
{
    const uint32_t count = uint32_t(m_executers.size());
    syncer.Add(&count, sizeof count);
    for (const std::unique_ptr<eExecuter>& executer : m_executers) {
        const std::string& origin = executer->trigger ? executer->trigger->name.Str() : std::string();
        const std::string path = executer->current ? executer->current->GetPath() : std::string();
        const uint32_t lengths[2] = {uint32_t(origin.size()), uint32_t(path.size())};
        syncer.Add(lengths, sizeof lengths);
        syncer.Add(origin.data(), origin.size());
        syncer.Add(path.data(), path.size());
        // The per-thread data in the statements' tree order, which every run shares.
        std::vector<eStatement*> statements;
        if (executer->root)
            executer->root->Collect(statements);
        for (eStatement* statement : statements) {
            const int32_t words[2] = {GetDelayDeadline(*executer, statement), GetLoopRemaining(*executer, statement)};
            syncer.Add(words, sizeof words);
        }
    }
}

void eManager::Save(eSDLWriter& writer)
{
    for (const std::unique_ptr<eExecuter>& executer : m_executers) {
        if (!executer->current || !executer->root)
            continue;
        const eOrigin origin = OriginOf(*executer);
        if ((!executer->trigger && !executer->waypoint) || !origin.found) {
            Core::LogWarningString("eHelperThreadExec", __LINE__,
                                   "A script thread without a trigger, waypoint or function it can be found by is not saved");
            continue;
        }
        writer.Apply(eSDLWriter::BlockStart);
        if (executer->waypoint) {
            writer.WriteWord("waypoint");
            WriteName(executer->waypoint->GetId(), writer);
        } else {
            writer.WriteWord("trigger");
            writer.WriteString(executer->trigger->name.Str());
        }
        writer.Apply(eSDLWriter::EndLine);
        if (origin.function || !origin.threadPath.empty()) {
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteWord("origin");
            writer.WriteString(origin.function ? origin.function->name.Str() : std::string());
            writer.WriteString(origin.threadPath);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        if (executer->squad != -1) {
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteWord("squad");
            writer.WriteInteger(executer->squad);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        if (eActor* actor = executer->actor.Get()) {
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteWord("actor");
            writer.WriteInteger(actor->GetActorId());
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        if (executer->selector) {
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteWord("selector");
            writer.Apply(eSDLWriter::EndLine);
            DDA::SaveAll(*executer->selector, writer);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("current");
        writer.WriteString(executer->current->GetPath());
        writer.Apply(eSDLWriter::BlockEndLine);
        std::vector<eStatement*> statements;
        executer->root->Collect(statements);
        const eCurrentExecuterScope scope(executer.get());
        for (eStatement* statement : statements) {
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteWord("state");
            writer.WriteString(statement->GetPath());
            writer.Apply(eSDLWriter::EndLine);
            DDA::SaveAll(*statement, writer);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

void eManager::Load(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        const std::string file = reader.CurrentLexer().Location();
        auto executer = std::make_unique<eExecuter>();
        if (ReadThread(reader, *executer, file))
            m_executers.push_back(std::move(executer));
    }
}

bool eManager::ReadThread(eSDLReader& reader, eExecuter& executer, const std::string& file)
{
    reader.ReadBlockStart();
    const std::string kind = reader.ReadIdentifier(true);
    bool usable = true;
    std::string why;
    eTag originName;
    if (kind == "trigger") {
        eTag name;
        ReadName(name, reader);
        executer.trigger = Triggers().Find(name);
        originName = name;
        if (!executer.trigger) {
            usable = false;
            why = "trigger \"" + name.Str() + "\" does not exist";
        } else {
            executer.root = &executer.trigger->actions;
        }
    } else if (kind == "waypoint") {
        eRemapableId name;
        ReadName(name, reader);
        executer.waypoint = Waypoints().Find(name);
        if (!executer.waypoint) {
            usable = false;
            why = "waypoint \"" + name.Str() + "\" does not exist";
        } else {
            executer.root = &executer.waypoint->Commands();
        }
    } else {
        reader.RaiseError("eHelperThreadExec", 193, "unexpected token");
    }
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string key = reader.ReadIdentifier(true);
        if (key == "squad") {
            executer.squad = reader.ReadInteger();
        } else if (key == "actor") {
            uint16_t id = Scene::ReadStoredId(reader, 0, "actor");
            Scene::RemapActorId(id);
            executer.actor = id ? Scene::FindActorById(id) : nullptr;
        } else if (key == "selector") {
            eSelector* selector = new eSelector();
            DDA::Load(*selector, reader);
            executer.SetSelector(selector, true);
        } else if (key == "origin") {
            eTag function;
            ReadName(function, reader);
            const std::string path = reader.ReadString();
            if (usable) {
                C_Function* code = function.Str().empty() ? nullptr : Functions().Find(function);
                if (!function.Str().empty() && !code) {
                    usable = false;
                    why = "function \"" + function.Str() + "\" does not exist";
                } else {
                    eStatement* tree = TreeOf(executer.trigger, code, executer.waypoint);
                    executer.root = path.empty() ? tree : ThreadBlockAt(tree, path);
                    if (!executer.root) {
                        usable = false;
                        why = "no \"thread\" command at \"" + path + "\"";
                    }
                }
            }
        } else if (key == "current") {
            const std::string path = reader.ReadString();
            if (usable)
                executer.current = AtPath(executer.root, path);
        } else if (key == "state") {
            const std::string path = reader.ReadString();
            eStatement* statement = usable ? AtPath(executer.root, path) : nullptr;
            if (statement) {
                const eCurrentExecuterScope scope(&executer);
                DDA::Load(*statement, reader);
            } else {
                if (usable) {
                    usable = false;
                    why = "no statement has the path \"" + path + "\"";
                }
                reader.SkipBlock(true);
            }
        } else {
            reader.RaiseError("eHelperThreadExec", 230, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    reader.ReadBlockEnd();
    if (!usable)
        Core::LogWarningString("eHelperThreadExec", __LINE__,
                               "A saved script thread is dropped (" + file + "): " + why);
    return usable;
}

} // namespace Thread
} // namespace Helper
