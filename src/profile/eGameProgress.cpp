/*
 * Keeps the campaign level and the mission results in the live game progress record and describes
 * them for its file. Recording searches the list by exact name, then updates the entry found or
 * appends a new one. Reads and writes go through LiveGameProgress, so they act on whichever record
 * is live at the call.
 */
#include "profile/eGameProgress.h"

#include "data/eDDABinders.h"
#include "data/eDDAString.h"

#include <ctime>

namespace User {

namespace {
eTimeSource g_timeSource = nullptr;

int64_t Now()
{
    return g_timeSource ? g_timeSource() : int64_t(std::time(nullptr));
}
} // namespace

void eMissionResult_::Describe()
{
    DDA::PropertyBool("completed", completed);
    DDA::PropertyString("outro", outro);
    DDA::PropertyString("stat", stat);
    DDA::PropertyInt64("time", time);
}

void eGameProgress::Describe()
{
    eOptionsServer::Describe();
    DDA::PropertyInt("level", level);
    if (DDA::eSectionScope section{"missions"})
        missions.Describe();
}

void RecordMissionResult(const std::string& mission, const eMissionResult& result)
{
    eMissionResult copy = result;
    // Whatever time the caller put in the result is replaced.
    copy.time = Now();
    eMissionResults& missions = LiveGameProgress().missions;
    for (size_t i = 0; i < missions.Size(); ++i) {
        eMissionResult_* entry = missions.Item(i);
        if (entry->name != mission)
            continue;
        // Losing a mission won earlier keeps completed true, while time and both texts come from
        // the lost game.
        if (entry->completed)
            copy.completed = true;
        // Assigning through the base part leaves the entry's name untouched.
        static_cast<eMissionResult&>(*entry) = copy;
        return;
    }
    auto* entry = static_cast<eMissionResult_*>(missions.CreateItem(mission.c_str()));
    static_cast<eMissionResult&>(*entry) = copy;
    missions.Append(entry);
}

const eMissionResult& GetMissionResult(const std::string& mission)
{
    static const eMissionResult empty;
    const eMissionResults& missions = LiveGameProgress().missions;
    const int index = missions.FindItem(DDA::eInlineString(mission.c_str()));
    // An unknown mission gives the shared default result: not completed, time 0, no texts.
    return index < 0 ? empty : *missions.Item(size_t(index));
}

int GetProgressLevel()
{
    return LiveGameProgress().level;
}

void RaiseProgressLevel(int level)
{
    eGameProgress& progress = LiveGameProgress();
    // With level 5 stored, a call with 3 changes nothing.
    if (level > progress.level)
        progress.level = level;
}

void SetTimeSource(eTimeSource source)
{
    g_timeSource = source;
}

} // namespace User
