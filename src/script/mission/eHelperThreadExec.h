// Script threads: a tree of statements run over game time. A thread runs
// statements one after another within a step until one is not done, and
// resumes there at its next step; the manager steps every thread once per
// quant (none while the mission is lost) and keeps them in saved games as
// the scene's "Threads" block: the origin (trigger or waypoint), the squad,
// the actor, the selector, the current statement's path and each
// statement's per-thread data by path. A thread whose root is a script
// function's code or a "thread" command's block also writes an "origin"
// block (the function's name, the command's path), so a load rebuilds the
// same root; a block whose root cannot be rebuilt is dropped with a
// warning. Spawns nested inside spawns are limited in depth. Main thread.
#pragma once

#include "core/eDataStorage.h"
#include "core/eEventable.h"
#include "core/eSoftLink.h"
#include "core/eTag.h"

#include <memory>
#include <string>
#include <vector>

class eActor;
class eSDLReader;
class eSDLWriter;
class eSyncer;

namespace Helper {

class eScriptContext;
class eSelector;
class eTrigger;
class eWaypoint;

namespace Thread {

class eStatement;

class eExecState : public DataStorage::eServer
{
public:
    eExecState() = default;
    ~eExecState() override;

    // The context commands run in: no code.
    eScriptContext GetContext() const;
    // Deletes the present selector when owned, then holds this one.
    void SetSelector(eSelector* selector, bool owned);

    eTrigger* trigger = nullptr;
    eWaypoint* waypoint = nullptr;
    eStatement* current = nullptr;
    int squad = -1;
    SoftLink<eActor> actor;
    bool selectorOwned = false;
    eSelector* selector = nullptr;
    eStatement* root = nullptr;
};

class eExecuter : public eExecState
{
public:
    eExecuter() = default;
    explicit eExecuter(const eScriptContext& request);
};

// One step of one thread.
void Step(eExecuter& executer);
// Starts a thread of the request's code and steps it at once; false when it
// ended in that step or was refused (no code, or nested too deep).
bool Spawn(const eScriptContext& request);
// How many spawns may nest inside one another's first steps.
constexpr int kMaxSpawnDepth = 32;

class eManager : public eEventable
{
public:
    eManager();
    ~eManager() override;
    void OnEvent(eEventMessage& message) override;

    void Load(eSDLReader& reader);
    void Save(eSDLWriter& writer);
    void Clear();
    // Each thread's origin, current statement and the deadlines and counts
    // it holds, into the quant checksum.
    void WriteSyncState(eSyncer& syncer) const;
    // The quant's pass: every thread listed when it begins, once.
    void StepAll();

    void Append(std::unique_ptr<eExecuter> executer) { m_executers.push_back(std::move(executer)); }
    const std::vector<std::unique_ptr<eExecuter>>& Executers() const { return m_executers; }

private:
    bool ReadThread(eSDLReader& reader, eExecuter& executer, const std::string& file);
    std::vector<std::unique_ptr<eExecuter>> m_executers;
};

} // namespace Thread
} // namespace Helper
