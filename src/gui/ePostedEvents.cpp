/*
 * Queues GUI events and delivers them once per tick. Delivery and shutdown both swap the shared
 * queue into a local vector before walking it, so a handler that posts appends to the emptied
 * queue and cannot disturb the loop. After the events, the same tick step renews the keep-awake
 * state and then updates the page scripts.
 */
#include "gui/ePostedEvents.h"

#include "core/eClockTicks.h"
#include "core/eSoftLink.h"
#include "device/eWindowMain.h"
#include "gui/eGUI.h"
#include "gui/ePages.h"
#include "platform/window/eWindow.h"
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
// The clock of the last keep-awake step; 0: none yet.
int64_t g_keptAwakeAt = 0;
constexpr int kKeepAwakeMs = 10000;

// While the game is active the display stays awake, renewed every 10
// seconds; inactive, the screen saver may start again.
void StepKeepAwake()
{
    if (!Device::IsMainWindowActive()) {
        if (Platform::IsScreenSaverInhibited())
            Platform::InhibitScreenSaver(false);
        // With the time back at 0, the next active tick calls KeepAwake at once instead of waiting
        // out the interval.
        g_keptAwakeAt = 0;
        return;
    }
    const int64_t now = ClockNow();
    if (g_keptAwakeAt != 0 && now - g_keptAwakeAt <= MsToTicks(float(kKeepAwakeMs)))
        return;
    KeepAwake();
    // 0 means no step yet, so a clock reading of 0 is stored as 1.
    g_keptAwakeAt = now != 0 ? now : 1;
}
} // namespace

void PostEvent(const eEventMessage& message, eDialog* target, bool coalesce)
{
    if (coalesce) {
        // Only the id is compared: the queued entry keeps its own data and target, even when the
        // new event names another dialog.
        for (const ePosted& entry : g_queue) {
            if (entry.message.id == message.id)
                return;
        }
    }
    // The null test is stored now because a link to a destroyed dialog later reads as null too;
    // without the flag such an event would go out as a broadcast.
    g_queue.push_back(ePosted{message, target, target == nullptr});
}

void ProcessPostedEvents()
{
    ClearDispatchStack();
    if (!g_queue.empty()) {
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
    StepKeepAwake();
    UpdatePageScripts();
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
    g_keptAwakeAt = 0;
}

} // namespace GUI
