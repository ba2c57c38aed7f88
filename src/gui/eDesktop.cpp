/*
 * Routes input events to the dialog tree and keeps the root dialog at screen size, its overlays
 * last among its children. DeliverInputEvent passes an event to the instance in g_desktop, whose
 * DispatchInput picks the key, mouse, drag or wheel path. Handlers on the way can destroy dialogs,
 * so the key and mouse paths keep theirs in SoftLinks. Key repeat is a loop through the timer: a
 * fresh press arms it, OnTimer feeds a synthetic press into DispatchKey and arms it again until
 * StopRepeat clears m_repeatKey.
 */
#include "gui/eDesktop.h"

#include "core/eEventMessage.h"
#include "device/eDeviceInput.h"
#include "device/eDeviceScreen.h"
#include "device/eKeyNames.h"
#include "device/eWindowMain.h"
#include "gui/eDialogFactory.h"
#include "gui/eDragNDrop.h"
#include "gui/eFocus.h"
#include "gui/ePostedEvents.h"
#include "gui/eScreenshots.h"
#include "render/eLayer.h"
#include "render/sprites/eSprite.h"

#include <cxxabi.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace GUI {

namespace {
eDesktop* g_desktop = nullptr;
ScreenSizeSource g_screenSize = nullptr;
// Keeps the overlay re-ordering of OnChildAdded from re-entering itself.
bool g_reorderingOverlays = false;

namespace Flag = Device::Input;

// The pointer counts as on the edge on the outermost row or column, and as
// away from it more than this far inside.
constexpr int kEdgeBand = 4;
} // namespace

eDesktop::eDesktop()
{
    // Only the first instance registers; one built while it lives leaves the global alone, and the
    // test in the destructor keeps that one from clearing it.
    if (!g_desktop)
        g_desktop = this;
}

eDesktop::~eDesktop()
{
    if (m_solidQuad)
        m_solidQuad->Release();
    if (g_desktop == this)
        g_desktop = nullptr;
}

eSprite* eDesktop::SolidQuad()
{
    if (!m_solidQuad)
        m_solidQuad = CreateSolidSprite();
    return m_solidQuad;
}

void eDesktop::OnCreate()
{
    eDialog::OnCreate();
    SetPosition(0, 0);
    const Point2i screen = GetScreenSize();
    SetSize(screen.x, screen.y);
    Subscribe(kEventScreenSizeChanged);
    Subscribe(kEventModalChanged);
    SetInputFlag(InputSnapTarget, true);
    // OnChildAdded can run before these links are filled; Reappend ignores a null one.
    m_console = CreateDialog("console", this);
    m_debugView = CreateDialog("debug_view", this);
    m_hint = CreateDialog("hint", this);
}

void eDesktop::Detach()
{
    StopRepeat();
    eDialog::Detach();
}

void eDesktop::Reappend(eDialog* overlay)
{
    if (!overlay || overlay->Parent() != this)
        return;
    // FindDialogAt scans the children from the back, so the last one is hit first. AddChild calls
    // OnChildAdded again, hence the guard flag there.
    RemoveChild(overlay);
    AddChild(overlay);
}

void eDesktop::OnChildAdded(eDialog* child)
{
    if (g_reorderingOverlays)
        return;
    // The order of the calls is the final stacking: [hint, debug, console, new] becomes [new,
    // hint, debug, console].
    g_reorderingOverlays = true;
    Reappend(m_hint.Get());
    Reappend(m_debugView.Get());
    if (child->Name() == "input_completter")
        Reappend(child);
    Reappend(m_console.Get());
    g_reorderingOverlays = false;
}

void eDesktop::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    case kEventHoverRefresh: {
        // Hover and drag follow the pointer although it did not move.
        eInputEvent event(Flag::kKindMouse);
        // Without kMotion, DispatchMouse would leave the hover and RouteDrag the drag target as
        // they are.
        event.flags = Flag::kMotion | Flag::kSynthetic;
        DispatchInput(event);
        return;
    }
    case kEventScreenSizeChanged: {
        const Point2i screen = GetScreenSize();
        if (screen.x != Width() || screen.y != Height())
            SetSize(screen.x, screen.y);
        return;
    }
    case kEventModalChanged:
        // A key held across the change would otherwise go on repeating into a different dialog.
        StopRepeat();
        return;
    default:
        eDialog::OnEvent(message);
    }
}

void eDesktop::OnSizeChanged()
{
    eDialog::OnSizeChanged();
    eEventMessage(kEventDesktopSizeChanged).Send();
}

bool eDesktop::DispatchInput(eInputEvent& event)
{
    switch (event.kind) {
    case Flag::kKindKey:
        return DispatchKey(event);
    case Flag::kKindMouse:
        // A running drag owns the mouse: dialogs get no moves or clicks, and no screen edge events
        // are sent.
        if (DragNDrop::GetActive())
            return RouteDrag(event);
        // The first delivery may have released the capture or moved the hover.
        return DispatchMouse(event) || DispatchMouse(event);
    case Flag::kKindWheel:
        return DispatchWheel(event);
    default:
        return false;
    }
}

bool eDesktop::DispatchKey(eInputEvent& event)
{
    const bool press = (event.flags & (Flag::kPressed | Flag::kDoublePressed)) != 0;
    if (press) {
        if (HandleGlobalKeys(event))
            return true;
        // A timer repeat carries kRepeated and so cannot restart the long first delay. A press
        // consumed by HandleGlobalKeys has already returned and is not armed.
        if (!(event.flags & Flag::kRepeated))
            StartRepeat(event.code);
    }
    // Handlers may destroy any dialog on the way: everything is held weakly.
    SoftLink<eDialog> top = GetTopDialog(7);
    SoftLink<eDialog> walk = GetKeyboardFocus();
    bool handled = false;
    bool bindings = true;
    while (eDialog* d = walk.Get()) {
        if (d->HasInputFlag(InputFocusable) && d->DispatchKey(event)) {
            handled = true;
            bindings = false;
            break;
        }
        // The top dialog was just offered the key; its bindings are left to FindBindingOrTab,
        // which searches its whole subtree.
        if (d == top.Get())
            break;
        if (press && d->MatchKeyBinding(event)) {
            handled = true;
            bindings = false;
            break;
        }
        walk = d->Parent();
    }
    // Reached when the walk ended unhandled: at the top dialog, at the root, on a destroyed
    // dialog, or with no focus at all.
    if (bindings && press && top.Get())
        handled = FindBindingOrTab(top.Get(), event);
    // With A held and then B pressed, m_repeatKey is B, so releasing A leaves B repeating.
    if ((event.flags & Flag::kReleased) && event.code == m_repeatKey)
        StopRepeat();
    return handled;
}

bool eDesktop::FindBindingOrTab(eDialog* top, const eInputEvent& event)
{
    // Bindings come before Tab, so a dialog can bind Tab for itself.
    if (FindKeyBinding(top, event))
        return true;
    if (event.code != kTabKey || (event.modifiers & (Input::kCtrl | Input::kAlt)))
        return false;
    MoveFocus((event.modifiers & Input::kShift) ? 1 : 0);
    return true;
}

bool eDesktop::HandleGlobalKeys(const eInputEvent& event)
{
    // The version log is written on the side: the press itself stays unhandled.
    m_versionLogKeys.OnKeyPress(event.code, event.modifiers);
    const int all = eVersionLogKeys::kAllModifiers;
    switch (event.code) {
    case kEscapeKey:
        // Clearing accepted before End refuses the drop; RouteDrag's release leaves it as it
        // stands. Without a drag, Escape goes on to the dialogs.
        if (DragNDrop::eGenericInfo* drag = DragNDrop::GetActive()) {
            drag->accepted = 0;
            drag->End();
            return true;
        }
        return false;
    case kToggleDialogLayerKey:
        if ((event.modifiers & all) == all)
            Render::SetLayerVisible(Render::LayerDialog, !Render::IsLayerVisible(Render::LayerDialog));
        return false;
    case kPrintScreenKey:
        TakeScreenshot();
        return true;
    case kConsoleKey:
        // The grave key opens and closes the console, whatever is focused.
        if (eDialog* console = m_console.Get()) {
            // Answering true keeps DispatchKey from arming the repeat, so the desktop's own repeat
            // does not toggle the console while the key is held.
            console->SetEnabled(!console->IsEnabled());
            return true;
        }
        return false;
    default:
        return false;
    }
}

void eDesktop::ReportScreenEdge(const eInputEvent& event)
{
    const Point2i p = GetMousePosition();
    const Point2i screen = GetScreenSize();
    // On a screen 1024 wide, x 0 and 1023 are on the edge and 5 to 1018 count as away. The columns
    // between send nothing, so a pointer trembling near the edge does not alternate between the
    // two events. Movement is passed only for the axis whose edge is touched.
    const bool onSide = p.x < 1 || p.x >= screen.x - 1;
    const bool onTopOrBottom = p.y < 1 || p.y >= screen.y - 1;
    if (onSide || onTopOrBottom) {
        eEventMessage(kEventScreenEdge, 0, onSide ? event.x : 0, onTopOrBottom ? event.y : 0).Send();
    } else if (p.x > kEdgeBand && p.x < screen.x - 1 - kEdgeBand && p.y > kEdgeBand &&
               p.y < screen.y - 1 - kEdgeBand) {
        eEventMessage(kEventAwayFromEdge).Send();
    }
}

bool eDesktop::DispatchMouse(eInputEvent& event)
{
    ReportScreenEdge(event);
    eDialog* receiver = GetMouseCapture();
    if (!receiver) {
        eDialog* top = GetTopDialog(2);
        if (!top)
            return false;
        // FindDialogAt expects the point in the coordinates of the dialog it is called on.
        receiver = top->FindDialogAt(top->ToLocal(GetMousePosition()));
        if (!receiver) {
            receiver = top;
            event.outside = true;
        }
    }
    // The leave and enter handlers of a hover change may destroy the receiver.
    SoftLink<eDialog> held = receiver;
    if (event.flags & Flag::kMotion)
        SetHoverDialog(receiver);
    // Null here means the receiver was destroyed; the event counts as unhandled, and DispatchInput
    // looks for a receiver once more.
    receiver = held.Get();
    return receiver && receiver->OnInput(event);
}

bool eDesktop::RouteDrag(eInputEvent& event)
{
    DragNDrop::eGenericInfo* drag = DragNDrop::GetActive();
    if ((event.flags & Flag::kReleased) && event.code == drag->button) {
        drag->End();
        return true;
    }
    if (event.flags & Flag::kMotion) {
        if (eDialog* top = GetTopDialog(2)) {
            eDialog* target = top->FindDialogAt(top->ToLocal(GetMousePosition()));
            drag->SetTarget(target ? target : top);
        }
    }
    // Releases of other buttons are swallowed too.
    return true;
}

bool eDesktop::DispatchWheel(eInputEvent& event)
{
    if (event.x == 0)
        return false;
    for (eDialog* d = GetHoverDialog(); d; d = d->Parent()) {
        if (d->HasInputFlag(InputWheel)) {
            // While the scope lives, a Destroy called from the handler is deferred instead of
            // deleting the dialog inside its own call.
            eDispatchScope scope(d);
            d->OnMouseWheel(event.x);
            return true;
        }
    }
    return false;
}

void eDesktop::StartRepeat(int code)
{
    m_repeatKey = code;
    SetTimer(kRepeatTimer, kRepeatDelayMs);
}

void eDesktop::StopRepeat()
{
    KillTimer(kRepeatTimer);
    // OnTimer tests for zero, so a tick that still arrives does nothing.
    m_repeatKey = 0;
}

void eDesktop::OnTimer(int id)
{
    if (id != kRepeatTimer || m_repeatKey == 0)
        return;
    // A release made while another window is active may not arrive here, and the key would repeat
    // on.
    if (!Device::IsMainWindowActive()) {
        StopRepeat();
        return;
    }
    eInputEvent repeat(Flag::kKindKey);
    repeat.flags = Flag::kPressed | Flag::kRepeated;
    repeat.code = m_repeatKey;
    DispatchKey(repeat);
    // The repeat's receiver may have stopped it (a dialog turned modal).
    if (m_repeatKey != 0)
        SetTimer(kRepeatTimer, kRepeatPeriodMs);
}

eDesktop* GetDesktop()
{
    return g_desktop;
}

bool DeliverInputEvent(eInputEvent& event)
{
    return g_desktop ? g_desktop->DispatchInput(event) : false;
}

void RequestHoverUpdate(bool now)
{
    if (!g_desktop)
        return;
    // The immediate form runs hover handlers inside the caller; eDialog's change handlers use the
    // posted one.
    if (now)
        eEventMessage(kEventHoverRefresh).Send(g_desktop);
    else
        PostEvent(eEventMessage(kEventHoverRefresh), g_desktop, true);
}

Point2i GetMousePosition()
{
    const Device::Input::eMouse& mouse = Device::Input::Mouse();
    return Point2i(mouse.CursorX(), mouse.CursorY());
}

int32_t GetKeyModifiers()
{
    return Device::Input::Keyboard().GetModifiers();
}

void SetScreenSizeSource(ScreenSizeSource source)
{
    g_screenSize = source;
}

Point2i GetScreenSize()
{
    if (g_screenSize)
        return g_screenSize();
    const Device::eScreen& screen = Device::Screen::Instance();
    return Point2i(screen.Width(), screen.Height());
}

std::string DescribeDialog(const eDialog* dialog)
{
    // Dereferencing makes typeid name the dynamic class; a null dialog would throw
    // std::bad_typeid, so DialogPath tests first.
    const char* mangled = typeid(*dialog).name();
    int status = 0;
    // The demangler returns malloc memory, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    char address[2 * sizeof(void*) + 8];
    std::snprintf(address, sizeof address, "[0x%" PRIxPTR "]", reinterpret_cast<uintptr_t>(dialog));
    return std::string(status == 0 && demangled ? demangled.get() : mangled) + address;
}

std::string DialogPath(const eDialog* dialog)
{
    if (!dialog)
        return "NULL";
    std::string path;
    for (const eDialog* d = dialog; d; d = d->Parent()) {
        const std::string& name = d->Name();
        // The cast matters because isalpha is undefined for negative char values.
        const bool named = !name.empty() && std::isalpha(static_cast<unsigned char>(name[0]));
        // Built from the leaf up: "*-ok", then "*-main*-ok", and the root adds its name behind
        // "|".
        path.insert(0, (d->Parent() ? "*-" : "|") + (named ? name : DescribeDialog(d)));
    }
    return path;
}

} // namespace GUI
