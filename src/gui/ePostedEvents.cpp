#include "gui/ePostedEvents.h"

#include "core/eSoftLink.h"
#include "gui/eDialog.h"
#include "gui/eDialogEvents.h"

#include <vector>

namespace GUI {

namespace {
struct ePosted
{
    eEventMessage message;
    SoftLink<eDialog> target;
    bool noTarget = false;
};
std::vector<ePosted> g_queue;
} // namespace

void PostEvent(const eEventMessage& message, eDialog* target, bool coalesce)
{
    if (coalesce) {
        for (const ePosted& entry : g_queue) {
            if (entry.message.id == message.id)
                return;
        }
    }
    g_queue.push_back(ePosted{message, target, target == nullptr});
}

void ProcessPostedEvents()
{
    ClearDispatchStack();
    if (g_queue.empty())
        return;
    std::vector<ePosted> queued;
    queued.swap(g_queue);
    for (ePosted& entry : queued) {
        // A dialog an earlier delivery destroyed gets nothing.
        if (entry.noTarget)
            entry.message.Send();
        else if (eDialog* target = entry.target.Get())
            entry.message.Send(target);
    }
}

size_t PostedEventCount()
{
    return g_queue.size();
}

void DestroyPendingDialogs()
{
    ClearDispatchStack();
    std::vector<ePosted> queued;
    queued.swap(g_queue);
    for (ePosted& entry : queued) {
        if (entry.message.id != kEventDestroyDialog)
            continue;
        if (eDialog* target = entry.target.Get())
            target->Destroy();
    }
}

void ResetPostedEvents()
{
    g_queue.clear();
}

} // namespace GUI
