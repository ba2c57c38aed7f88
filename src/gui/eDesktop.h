// The desktop: the root of the dialog tree and the one entry of all input.
//
// It is as large as the screen (following engine event 104, announcing each
// change with 136) and is made once, without a parent, by its registered
// name "desktop"; it keeps its overlays ("hint", "debug_view", the console's
// completion list "input_completter", "console" topmost) above every other
// child. The input devices hand it every event:
// - keys: the global keys first (Escape ends a drag, Print Screen takes a
//   screenshot, the grave key (41) opens and closes the console,
//   Ctrl+Alt+Shift+D hides the GUI layer, the hidden sequence
//   writes the version log); then up the keyboard-focus chain to the dialog
//   that owns input, whose bindings (and those of its enabled descendants,
//   hidden ones included) are searched; then Tab moves the focus (Shift+Tab
//   backward, never with Ctrl or Alt). A held key repeats after 500 ms and
//   then every 20 ms (flag 0x8) until its release, a modal change or the
//   main window losing activation; mouse buttons never repeat.
// - mouse: the screen edge events 109 and 110 first; then the capture, else
//   the deepest hit dialog inside the top modal dialog (or the desktop), else
//   that dialog itself marked outside. An unhandled event is dispatched a
//   second time (the first may have moved the capture or the hover). While a
//   drag runs, moves choose its target and its button's release drops it.
// - wheel: the first wheel-taking dialog from the hover upward.
// Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/tPoint2.h"
#include "gui/eDialog.h"
#include "gui/eVersionLogKeys.h"

#include <string>

class eSprite;

namespace GUI {

class eDesktop : public eDialog
{
public:
    static constexpr int kRepeatTimer = 1;
    static constexpr int kRepeatDelayMs = 500;
    static constexpr int kRepeatPeriodMs = 20;
    static constexpr int kEventModalChanged = GUI::kEventModalChanged;
    static constexpr int kToggleDialogLayerKey = 32;
    static constexpr int kEscapeKey = 1;
    static constexpr int kTabKey = 15;
    static constexpr int kPrintScreenKey = 183;
    static constexpr int kConsoleKey = 41;

    eDesktop();
    ~eDesktop() override;

    // Kind 1 keys, 2 mouse, 3 wheel; other kinds are ignored.
    bool DispatchInput(eInputEvent& event);
    bool DispatchKey(eInputEvent& event);
    bool DispatchMouse(eInputEvent& event);
    bool HandleGlobalKeys(const eInputEvent& event);

    // The scan code being repeated, 0 for none.
    int RepeatKey() const { return m_repeatKey; }
    const eVersionLogKeys& VersionLogKeys() const { return m_versionLogKeys; }
    eDialog* HintOverlay() const { return m_hint.Get(); }
    // The plain white quad that on-screen fills draw tinted (made on first use).
    eSprite* SolidQuad();
    eDialog* ConsoleOverlay() const { return m_console.Get(); }
    eDialog* DebugOverlay() const { return m_debugView.Get(); }

    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    void OnSizeChanged() override;
    void OnCreate() override;
    void OnChildAdded(eDialog* child) override;
    void Detach() override;

private:
    eSprite* m_solidQuad = nullptr;
    bool DispatchWheel(eInputEvent& event);
    bool RouteDrag(eInputEvent& event);
    // The bindings of the top dialog's subtree, then Tab.
    bool FindBindingOrTab(eDialog* top, const eInputEvent& event);
    void ReportScreenEdge(const eInputEvent& event);
    void StartRepeat(int code);
    void StopRepeat();
    // Moves an overlay that is still a child of the desktop to the end.
    void Reappend(eDialog* overlay);

    SoftLink<eDialog> m_hint;
    SoftLink<eDialog> m_console;
    SoftLink<eDialog> m_debugView;
    int m_repeatKey = 0;
    eVersionLogKeys m_versionLogKeys;
};

// The desktop, or null outside CreateDesktop ... ReleaseDesktop.
eDesktop* GetDesktop();

// The input devices' delivery: the desktop's answer, false without one.
bool DeliverInputEvent(eInputEvent& event);

// Now: engine event 102 to the desktop at once; else posted, coalesced, so
// any number of requests in one tick refresh the hover once.
void RequestHoverUpdate(bool now);

// The pointer in screen pixels and the keyboard's modifier bits now.
Point2i GetMousePosition();
int32_t GetKeyModifiers();

// The screen size the desktop follows; tests replace the source (null: the screen device).
using ScreenSizeSource = Point2i (*)();
void SetScreenSizeSource(ScreenSizeSource source);
Point2i GetScreenSize();

// For logs: the class name and "[0x...]"; "|desktop*-main*-ok" from the root down.
std::string DescribeDialog(const eDialog* dialog);
std::string DialogPath(const eDialog* dialog);

} // namespace GUI
