#include "script/mission/eHelperTasks.h"

#include "core/eCRC32.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "script/commands/eTextKey.h"

#include <algorithm>

namespace Helper {

namespace {
const char* const kStateNames[] = {"-", "hidden", "completed", "failed", nullptr};
} // namespace

const char* TaskStateName(int state)
{
    return state >= 0 && state < 4 ? kStateNames[state] : nullptr;
}

void eTask::Describe()
{
    DescribeTextKey("desc", desc);
    DDA::PropertyBool("primary", primary);
    DDA::eAttributes states = DDA::EnumValue(kStateNames);
    states.Set(DDA::eAttributes::Saved, state != Active);
    DDA::PropertyIntAttr("state", state, states);
    DDA::PropertyStringAttr("point", point, DDA::eAttributes(DDA::eAttributes::Saved, !point.empty()));
    DDA::PropertyStringAttr("team", team, DDA::eAttributes(DDA::eAttributes::Saved, !team.empty()));
    int time = status;
    DDA::eAttributes statusAttributes(DDA::eAttributes::Saved, status != 0);
    statusAttributes.SetEditorKind(DDA::eAttributes::EditorHidden);
    DDA::PropertyIntAttr("status", time, statusAttributes);
    status = time;
}

void eTask::OnStateChanged()
{
    if (state == Active)
        status = GetGameTime();
    eEventMessage message(kEventObjectiveChanged, eEventMessage::FromPointer(this), state);
    message.Send();
}

eTasks::eTasks()
{
    options = DescribeItems | NamedItems;
    Subscribe(kEventSceneDestroyed);
}

void eTasks::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneDestroyed) {
        Clear();
        current = -1;
    }
}

int eTasks::FindItem(const DDA::eInlineString& name) const
{
    const eTag tag(name.c_str());
    for (size_t i = 0; i < Size(); ++i)
        if (Item(i)->name == tag)
            return int(i);
    return -1;
}

eTask* eTasks::Find(const eTag& name) const
{
    if (name.IsEmpty())
        return nullptr;
    for (size_t i = 0; i < Size(); ++i)
        if (Item(i)->name == name)
            return Item(i);
    return nullptr;
}

void eTasks::ClampCurrent()
{
    if (current < 0 || Size() == 0)
        current = -1;
    else
        current = std::min(current, int(Size()) - 1);
}

void eTasks::WriteSyncState(eSyncer& syncer) const
{
    const uint32_t count = uint32_t(Size());
    syncer.Add(&count, sizeof count);
    for (size_t i = 0; i < Size(); ++i) {
        const eTask& task = *static_cast<const eTask*>(At(i));
        const int32_t state = task.state;
        syncer.Add(&state, sizeof state);
        syncer.Add(&task.status, sizeof task.status);
    }
}

} // namespace Helper
