// The mission's objectives: named tasks with a description key, a rank
// (primary or secondary), a state (0 active "-", 1 "hidden", 2 "completed",
// 3 "failed"), the tags of the entities that mark them, a team text and the
// game time at which each last became active. They are read and written as
// the "tasks" section of the mission's helper block; every state change
// goes through eTask::OnStateChanged, which sends engine event 119 (the
// task and its new state) to whoever shows objectives. The container
// empties itself when the scene is destroyed. Main thread only.
#pragma once

#include "core/eTag.h"
#include "data/eDDAVector.h"
#include "script/mission/eHelper.h"

#include <cstdint>
#include <string>

class eSyncer;

namespace Helper {

constexpr int32_t kEventObjectiveChanged = 119;

class eTask : public DDA::eServer
{
public:
    enum eState : int { Active = 0, Hidden = 1, Completed = 2, Failed = 3 };

    const char* GetClassName() const override { return "Helper::eTask"; }
    void Describe() override;
    // An active task takes the current game time; then event 119.
    virtual void OnStateChanged();

    eTag name;
    std::string desc;
    std::string point;
    std::string team;
    bool primary = false;
    int state = Active;
    int32_t status = 0;
};

class eTasks : public eHelpers, public DDA::eNamedVector<eTask>
{
public:
    eTasks();
    ~eTasks() override { Clear(); }

    const char* GetClassName() const override { return "Helper::eTasks"; }
    const char* SectionName() const override { return "tasks"; }
    void OnEvent(eEventMessage& message) override;
    int FindItem(const DDA::eInlineString& name) const override;
    eTask* Find(const eTag& name) const;
    // -1 when negative or the list is empty, else at most the last index.
    void ClampCurrent();
    // Each task's state and the time it became active.
    void WriteSyncState(eSyncer& syncer) const;

    int current = -1;
};

// The names of the states, index = value.
const char* TaskStateName(int state);

} // namespace Helper
