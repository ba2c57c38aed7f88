// The notify map, commands, notifications, mouse and key input of dialogs,
// and the dispatch stack.
#include "gui/eDialogEvents.h"

#include "core/eActiveTemplate.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "device/eDeviceInput.h"
#include "device/eKeyNames.h"
#include "gui/eDesktop.h"
#include "gui/eDialog.h"
#include "gui/eFocus.h"
#include "gui/ePostedEvents.h"

#include <algorithm>
#include <cstdlib>

namespace GUI {

namespace {
std::vector<eDialog*> g_dispatchStack;
// One record serves all dialogs, so a new press on a draggable dialog replaces whatever drag was
// pending.
ePendingDrag g_pendingDrag;

// A drag waits until the pointer is more than this far from the press.
constexpr int kDragDistance = 3;
} // namespace

void PushDispatch(eDialog* dialog)
{
    g_dispatchStack.push_back(dialog);
}

// The entry may already be gone when a scope ends, after ForgetDispatching or ClearDispatchStack.
// Comparing with the top keeps such a late pop from removing the entry of another dialog.
void PopDispatch(eDialog* dialog)
{
    if (!g_dispatchStack.empty() && g_dispatchStack.back() == dialog)
        g_dispatchStack.pop_back();
}

bool IsDispatching(const eDialog* dialog)
{
    return std::find(g_dispatchStack.begin(), g_dispatchStack.end(), dialog) != g_dispatchStack.end();
}

void ClearDispatchStack()
{
    g_dispatchStack.clear();
}

const std::vector<eDialog*>& DispatchStack()
{
    return g_dispatchStack;
}

void ForgetDispatching(const eDialog* dialog)
{
    // Nested scopes can list the same dialog several times, so every occurrence is removed.
    g_dispatchStack.erase(std::remove(g_dispatchStack.begin(), g_dispatchStack.end(), dialog), g_dispatchStack.end());
}

ePendingDrag& PendingDrag()
{
    return g_pendingDrag;
}

static eNotifyEntry MakeEntry(int32_t code, int32_t command, int32_t kind, eDialog* target)
{
    eNotifyEntry entry;
    entry.code = code;
    entry.command = command;
    entry.kind = kind;
    entry.target = target;
    return entry;
}

void DeliverCommand(eDialog* target, const eCommandEvent& event)
{
    // A weakly held target that has died arrives here as null.
    if (!target)
        return;
    // A target that destroys itself in its own command lives until the next tick.
    eDispatchScope scope(target);
    target->OnCommand(event);
}

} // namespace GUI

using namespace GUI;

// A null target means this dialog. Duplicates are not checked: MatchKeyBinding searches from the
// end, so the latest binding of a key wins. The returned reference points into the vector and is
// valid only until the notify map next changes.
eNotifyEntry& eDialog::BindKey(int32_t key, int32_t command, eDialog* target)
{
    if (key == 0)
        RAISE_FATAL("Invalid key for bind");
    m_notifyMap.push_back(MakeEntry(key, command, kNotifyKey, target ? target : this));
    return m_notifyMap.back();
}

// Removes all bindings stored under exactly this code, whatever their command or target.
void eDialog::UnbindKey(int32_t key)
{
    if (key == 0)
        RAISE_FATAL("Invalid key for bind");
    m_notifyMap.erase(std::remove_if(m_notifyMap.begin(), m_notifyMap.end(),
                                     [key](const eNotifyEntry& e) { return e.kind == kNotifyKey && e.code == key; }),
                      m_notifyMap.end());
}

void eDialog::MapNotify(eDialog* target, int32_t code, int32_t command)
{
    // Only an exact repeat of target, code and command is refused, since it would deliver the
    // command twice per notification. The same code may still map to other commands or targets.
    for (const eNotifyEntry& e : m_notifyMap) {
        if (e.kind == kNotifyCode && e.target.Get() == target && e.code == code && e.command == command) {
            // The declared type of the target is named, not its class.
            LOG_WARNING(Core::format("Multiply notify mapping: dlg(%1%), cmd(%2%), code(%3%)") % "eDialog*" % code % command);
            return;
        }
    }
    m_notifyMap.push_back(MakeEntry(code, command, kNotifyCode, target));
}

void eDialog::MapMouseEvents(eDialog* target, int32_t command, int32_t mask)
{
    // Only the low 16 bits of the mask can be stored, because the entry keeps them in its upper
    // half: 0x77 becomes 0x00770000. A mask with none of those bits set takes the default.
    if ((mask & 0xFFFF) == 0)
        mask = 0x77;
    // Lets OnInput skip the search of the map for dialogs without mouse entries.
    m_flags |= FlagMouseMaps;
    m_notifyMap.push_back(MakeEntry(int32_t(uint32_t(mask) << 16), command, kNotifyMouse, target));
}

void eDialog::MapEvent(int32_t eventId, int32_t command)
{
    // An event id has one entry per dialog. Mapping it again replaces the command and does not
    // subscribe a second time.
    for (eNotifyEntry& e : m_notifyMap) {
        if (e.kind == kNotifyEvent && e.code == eventId) {
            e.command = command;
            return;
        }
    }
    Subscribe(eventId);
    m_notifyMap.push_back(MakeEntry(eventId, command, kNotifyEvent, this));
}

// Runs OnCommand at once, without consulting the notify map.
void eDialog::SendCommand(int32_t command, eDialog* source)
{
    eCommandEvent event;
    event.command = command;
    event.kind = kCommandNotify;
    event.source = source;
    DeliverCommand(this, event);
}

void eDialog::Notify(int32_t code)
{
    eCommandEvent record;
    record.code = code;
    record.kind = kCommandNotify;
    record.source = this;
    NotifyRecord(record);
}

// Entries are served newest first, each with its own copy of the record carrying that entry's
// command. FlagNoNotify silences the dialog completely.
void eDialog::NotifyRecord(const eCommandEvent& record)
{
    if (m_flags & FlagNoNotify)
        return;
    eDispatchScope scope(this);
    // By position over the entries that existed at the start; a listener may
    // add or remove entries meanwhile, and none past the end is read.
    for (size_t i = m_notifyMap.size(); i-- > 0;) {
        if (i >= m_notifyMap.size())
            continue;
        const eNotifyEntry& entry = m_notifyMap[i];
        // A negative entry code accepts every notification; key bindings are never matched.
        if (entry.kind == kNotifyKey || (entry.code >= 0 && entry.code != record.code))
            continue;
        // The entry is not touched after delivery begins, because a listener that adds an entry
        // may move the vector's storage.
        eCommandEvent event = record;
        event.command = entry.command;
        DeliverCommand(entry.target.Get(), event);
    }
}

void eDialog::PostNotify(int32_t code)
{
    // The code travels in the event's b word; OnEvent turns it back into an ordinary Notify.
    PostEvent(eEventMessage(kEventDeferredNotify, 0, code));
}

void eDialog::PostEvent(const eEventMessage& message)
{
    // The qualification is needed: an unqualified name would find this member instead of the free
    // function.
    GUI::PostEvent(message, this, false);
}

void eDialog::OnEvent(eEventMessage& message)
{
    // Destruction and deferred notifications return early, so entries mapped to these two ids are
    // not run.
    if (message.id == kEventDestroyDialog) {
        Destroy();
        return;
    }
    if (message.id == kEventDeferredNotify) {
        Notify(int32_t(message.b));
        return;
    }
    // Entries appended by a command wait for the next event, and the second bound covers entries
    // removed meanwhile.
    const size_t count = m_notifyMap.size();
    for (size_t i = 0; i < count && i < m_notifyMap.size(); ++i) {
        const eNotifyEntry& entry = m_notifyMap[i];
        if (entry.kind != kNotifyEvent || entry.code != message.id)
            continue;
        eCommandEvent event;
        // The command carries the address of the live message, so a listener may use it only while
        // its OnCommand runs.
        event.code = reinterpret_cast<intptr_t>(&message);
        event.command = entry.command;
        event.kind = kCommandNotify;
        event.source = this;
        eDispatchScope scope(this);
        DeliverCommand(entry.target.Get(), event);
    }
}

void eDialog::OnCommand(const eCommandEvent& event)
{
    if (event.command == kCommandClose) {
        // Goes back through OnCommand, so a derived class can intercept the quit command
        // separately from the close command.
        SendCommand(kCommandQuit, nullptr);
    } else if (event.command == kCommandQuit) {
        // A listener claims the request by writing a nonzero value through the pointer; left at 0,
        // the console command runs instead.
        int handled = 0;
        eEventMessage(kEventQuitRequest, 0, eEventMessage::FromPointer(&handled)).Send();
        if (!handled) {
            ActiveTemplate::eContext context;
            ActiveTemplate::Execute(context, "q");
        }
    }
}

bool eDialog::OnInput(eInputEvent& event)
{
    // A disabled dialog answers true without acting on the event, whereas DispatchKey answers
    // false.
    if (!(m_flags & FlagEnabled))
        return true;
    eDispatchScope scope(this);
    // Mapped listeners run before the dialog's own handlers, newest entry first.
    if (m_flags & FlagMouseMaps) {
        for (size_t i = m_notifyMap.size(); i-- > 0;) {
            if (i >= m_notifyMap.size())
                continue;
            const eNotifyEntry& entry = m_notifyMap[i];
            if (entry.kind != kNotifyMouse || ((uint32_t(entry.code) >> 16) & event.flags) == 0)
                continue;
            eCommandEvent command;
            // Flags go into the upper half and the code into the lower: flags 0x2 with code 0x100
            // give 0x00020100.
            command.code = intptr_t(int32_t(uint32_t(event.flags) << 16 | (uint32_t(event.code) & 0xFFFF)));
            command.command = entry.command;
            command.kind = kCommandMouse;
            command.source = this;
            DeliverCommand(entry.target.Get(), command);
        }
    }
    namespace In = Device::Input;
    // One handler runs per event, the first whose flag is set in this order.
    if (event.flags & In::kEnter)
        OnMouseEnter();
    else if (event.flags & In::kLeave)
        OnMouseLeave();
    else if (event.flags & In::kMotion)
        OnMouseMove();
    else if (event.flags & (In::kPressed | In::kDoublePressed))
        return OnMouseDown(event);
    else if (event.flags & In::kReleased)
        return OnMouseUp(event);
    return true;
}

bool eDialog::OnMouseDown(eInputEvent& event)
{
    constexpr int32_t left = Input::kFirstMouseCode, right = Input::kFirstMouseCode << 1;
    if ((m_inputFlags & InputDraggable) && (event.code == left || event.code == right)) {
        // Capture keeps the pointer's movement coming to this dialog until the drag starts or the
        // button is released.
        SetMouseCapture(this);
        const Point2i pointer = GetMousePosition();
        PendingDrag() = ePendingDrag{event.code, pointer.x, pointer.y};
    }
    if (event.code == left) {
        OnLeftPress();
        return true;
    }
    if (event.code == right) {
        OnRightPress();
        return true;
    }
    return false;
}

bool eDialog::OnMouseUp(eInputEvent& event)
{
    constexpr int32_t left = Input::kFirstMouseCode, right = Input::kFirstMouseCode << 1;
    // A drag still pending at the release never got far enough to start, so it is dropped and the
    // release continues as a click.
    if (PendingDrag().button != 0) {
        ReleaseMouseCapture(this);
        PendingDrag().button = 0;
    }
    if (event.code == left) {
        OnLeftClick();
        return true;
    }
    if (event.code == right) {
        OnRightClick();
        return true;
    }
    return false;
}

void eDialog::OnMouseMove()
{
    const ePendingDrag drag = PendingDrag();
    if (drag.button == 0)
        return;
    const Point2i pointer = GetMousePosition();
    // Each axis is tested alone. After a press at (100, 100), a pointer at (103, 97) still waits
    // and one at (104, 100) starts the drag.
    if (std::abs(pointer.x - drag.x) <= kDragDistance && std::abs(pointer.y - drag.y) <= kDragDistance)
        return;
    ReleaseMouseCapture(this);
    // The drag start receives the position of the press, not the current pointer.
    OnDragStart(drag.button, Point2i(drag.x, drag.y));
    PendingDrag().button = 0;
}

void eDialog::OnMouseLeave()
{
    PendingDrag().button = 0;
}

// Keys share the mouse button handlers: an override of OnMouseDown or OnMouseUp sees them too,
// while the base versions return false for codes other than the two buttons.
bool eDialog::DispatchKey(eInputEvent& event)
{
    namespace In = Device::Input;
    if (!(m_flags & FlagEnabled))
        return false;
    eDispatchScope scope(this);
    if (event.flags & (In::kPressed | In::kDoublePressed)) {
        if ((event.flags & In::kRepeated) && !(m_inputFlags & InputKeyRepeat))
            return false;
        return OnMouseDown(event);
    }
    if (event.flags & In::kReleased)
        return OnMouseUp(event);
    return false;
}

// Runs only the newest matching binding and returns true, even if its target has died and nothing
// was delivered.
bool eDialog::MatchKeyBinding(const eInputEvent& event)
{
    if ((event.flags & Device::Input::kRepeated) && !(m_inputFlags & InputKeyRepeat))
        return false;
    const int32_t combination = event.KeyCode();
    for (size_t i = m_notifyMap.size(); i-- > 0;) {
        const eNotifyEntry& entry = m_notifyMap[i];
        if (entry.kind != kNotifyKey || !Input::MatchKeyCode(combination, entry.code))
            continue;
        eCommandEvent command;
        // The command gets the plain event code, not the combination used for matching.
        command.code = event.code;
        command.command = entry.command;
        command.kind = kCommandKey;
        command.source = this;
        command.extra = entry.extra;
        // The binding's dialog stays alive while its command runs.
        eDispatchScope scope(this);
        DeliverCommand(entry.target.Get(), command);
        return true;
    }
    return false;
}
