// Dialogs destroyed from inside their own handlers and their neighbours'
// handlers: nothing is deleted while one of its operations runs, and capture,
// hover and focus never point at a dialog that went.
#include "GuiFixture.h"

#include "core/eSoftLink.h"

#include <algorithm>

namespace GuiTest {
namespace {

using Destruction = GuiFixture;

// A probe that destroys something from a chosen callback.
class eKiller : public eProbe
{
public:
    // Each callback stays empty until a test assigns it, and the overrides check for that because
    // calling an empty std::function throws. The tests assign lambdas that capture their locals by
    // reference, so no callback may run once the test body has ended.
    std::function<void()> onFocus, onEnter, onLeaveK, onClick, onPress, onKeyDown, onTimer, onEvent;
    void OnFocusChanged() override
    {
        // The base handler runs before the callback in these overrides. The callback may destroy
        // this very dialog, so it comes last and no member is touched after it.
        eProbe::OnFocusChanged();
        if (onFocus)
            onFocus();
    }
    void OnMouseEnter() override
    {
        eProbe::OnMouseEnter();
        if (onEnter)
            onEnter();
    }
    void OnMouseLeave() override
    {
        eProbe::OnMouseLeave();
        if (onLeaveK)
            onLeaveK();
    }
    void OnLeftClick() override
    {
        eProbe::OnLeftClick();
        if (onClick)
            onClick();
    }
    void OnLeftPress() override
    {
        eProbe::OnLeftPress();
        if (onPress)
            onPress();
    }
    // Key events come through here too. A key with a callback set runs only that callback and
    // reports false; any other event, or a key without a callback, goes to eProbe, whose answer is
    // passed on.
    bool OnMouseDown(eInputEvent& event) override
    {
        if (event.kind == D::kKindKey && onKeyDown) {
            onKeyDown();
            return false;
        }
        return eProbe::OnMouseDown(event);
    }
    void OnTimer(int id) override
    {
        eProbe::OnTimer(id);
        if (onTimer)
            onTimer();
    }
    void OnEvent(eEventMessage& m) override
    {
        eProbe::OnEvent(m);
        // Only 0x7001 sets off the callback; other engine events stop at the base handler.
        if (m.id == 0x7001 && onEvent)
            onEvent();
    }
};

// The caller gets a plain pointer but never deletes it. Tests call Destroy and watch the dialog
// through a SoftLink, which turns null once the dialog is deleted.
eKiller* NewKiller(eDialog* parent, int x, int y, int w, int h, const char* name)
{
    auto* k = new eKiller();
    k->SetName(name);
    k->OnCreate();
    k->SetParent(parent);
    k->SetSize(w, h);
    k->SetPosition(x, y);
    return k;
}

TEST_F(Destruction, FocusHandlersDestroyingTheOldFocusItsParentOrThemselves)
{
    eKiller* a = NewKiller(desktop, 0, 0, 50, 50, "a");
    eKiller* b = NewKiller(desktop, 100, 0, 50, 50, "b");
    a->SetFocusable(true);
    b->SetFocusable(true);
    GUI::SetKeyboardFocus(a);
    SoftLink<eDialog> al = a, bl = b;
    // Set while a already holds the focus, so its first call comes from losing it. Going through
    // the link makes a later call harmless, since Get then returns null.
    a->onFocus = [&] {
        if (eDialog* d = al.Get())
            d->Destroy();
    };
    // a is destroyed in the middle of this change, and the focus must still arrive at b.
    GUI::SetKeyboardFocus(b);
    EXPECT_EQ(GUI::GetKeyboardFocus(), b);
    // Deletion can wait for the next tick, so the links are read after one.
    Tick();
    EXPECT_EQ(al.Get(), nullptr);
    // b destroys its parent when it loses focus
    eKiller* w = NewKiller(desktop, 0, 100, 200, 200, "w");
    eKiller* c = NewKiller(w, 0, 0, 10, 10, "c");
    c->SetFocusable(true);
    GUI::SetKeyboardFocus(c);
    SoftLink<eDialog> wl = w;
    // Destroying w takes its child c along, so c's own handler brings c down while it is still
    // running.
    c->onFocus = [&] {
        if (eDialog* d = wl.Get())
            d->Destroy();
    };
    GUI::SetKeyboardFocus(b);
    Tick();
    EXPECT_EQ(wl.Get(), nullptr);
    // b destroys itself when its own Detach drops focus
    b->onFocus = [&] {
        if (eDialog* d = bl.Get())
            d->Destroy();
    };
    // b got the focus back from c above. Destroying b drops that focus, which runs the handler,
    // which calls Destroy again on a dialog already being destroyed.
    b->Destroy();
    Tick();
    EXPECT_EQ(bl.Get(), nullptr);
    EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr);
}

TEST_F(Destruction, EnterAndLeaveHandlersDestroyingTheirOwnDialog)
{
    eKiller* a = NewKiller(desktop, 0, 0, 50, 50, "a");
    eKiller* b = NewKiller(desktop, 100, 0, 50, 50, "b");
    SoftLink<eDialog> al = a, bl = b;
    a->onEnter = [&] {
        if (eDialog* d = al.Get())
            d->Destroy();
    };
    MoveTo(10, 10);
    // Only the address is compared. The handler has destroyed a by now, so the pointer must not be
    // followed.
    EXPECT_NE(GUI::GetHoverDialog(), a);
    Tick();
    EXPECT_EQ(al.Get(), nullptr);
    MoveTo(110, 10);
    EXPECT_EQ(GUI::GetHoverDialog(), b);
    b->onLeaveK = [&] {
        if (eDialog* d = bl.Get())
            d->Destroy();
    };
    // (300, 300) lies outside both dialogs, so once b has gone the hover falls to the desktop.
    MoveTo(300, 300);
    Tick();
    EXPECT_EQ(bl.Get(), nullptr);
    EXPECT_EQ(GUI::GetHoverDialog(), desktop);
}

TEST_F(Destruction, ACaptureHolderDestroyedByItsPressOrClickLetsTheCaptureGo)
{
    eKiller* a = NewKiller(desktop, 0, 0, 50, 50, "a");
    a->SetInputFlag(eDialog::InputDraggable, true);
    SoftLink<eDialog> al = a;
    a->onClick = [&] {
        if (eDialog* d = al.Get())
            d->Destroy();
    };
    MoveTo(10, 10);
    Button(0, true);
    EXPECT_EQ(GUI::GetMouseCapture(), a);
    Button(0, false);
    // Read before the tick: the capture has to go as soon as the click handler destroys its
    // holder, not when the dialog is finally deleted.
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
    Tick();
    EXPECT_EQ(al.Get(), nullptr);
    // The press destroys the capture holder
    eKiller* b = NewKiller(desktop, 0, 0, 50, 50, "b");
    b->SetInputFlag(eDialog::InputDraggable, true);
    SoftLink<eDialog> bl = b;
    b->onPress = [&] {
        if (eDialog* d = bl.Get())
            d->Destroy();
    };
    Button(0, true);
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
    // The button is still down here. The move and the release have to cope with a press whose
    // dialog is gone.
    MoveTo(30, 30);
    Button(0, false);
    Tick();
    EXPECT_EQ(bl.Get(), nullptr);
}

TEST_F(Destruction, KeyHandlersAndBindingsDestroyingTheDialogsOnTheirChain)
{
    eKiller* w = NewKiller(desktop, 0, 0, 200, 200, "w");
    eKiller* f = NewKiller(w, 0, 0, 10, 10, "f");
    f->SetFocusable(true);
    w->SetFocusable(true);
    GUI::SetKeyboardFocus(f);
    SoftLink<eDialog> wl = w, fl = f;
    f->onKeyDown = [&] {
        if (eDialog* d = wl.Get())
            d->Destroy();
    };
    // w binds the same key that f handles, so the key has a second taker above f, and f's handler
    // has just destroyed it.
    w->BindKey(kA, 5);
    Tap(kA);
    Tick();
    EXPECT_EQ(wl.Get(), nullptr);
    EXPECT_EQ(fl.Get(), nullptr);
    // A binding's command destroys the binding dialog's parent
    eKiller* p = NewKiller(desktop, 0, 0, 200, 200, "p");
    eKiller* q = NewKiller(p, 0, 0, 10, 10, "q");
    SoftLink<eDialog> pl = p;
    // q is never given the focus; its binding is expected to answer the key all the same.
    q->BindKey(kA, 6);
    q->onCommand = [&](const eCommandEvent&) {
        if (eDialog* d = pl.Get())
            d->Destroy();
    };
    Tap(kA);
    Tick();
    EXPECT_EQ(pl.Get(), nullptr);
}

TEST_F(Destruction, TimerAndEngineEventHandlersDestroyingThemselvesAndEachOther)
{
    eKiller* a = NewKiller(desktop, 0, 0, 50, 50, "a");
    SoftLink<eDialog> al = a;
    a->onTimer = [&] {
        if (eDialog* d = al.Get())
            d->Destroy();
    };
    a->SetTimer(3, 20);
    // The ticks have to cover both the timer firing and the deletion that follows it.
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(al.Get(), nullptr);
    eKiller* b = NewKiller(desktop, 0, 0, 50, 50, "b");
    eKiller* c = NewKiller(desktop, 0, 0, 50, 50, "c");
    SoftLink<eDialog> bl = b, cl = c;
    b->Subscribe(0x7001);
    c->Subscribe(0x7001);
    // b first destroys c, a subscriber to the same event, and then itself, all while that event is
    // being sent out.
    b->onEvent = [&] {
        if (eDialog* d = cl.Get())
            d->Destroy();
        if (eDialog* d = bl.Get())
            d->Destroy();
    };
    eEventMessage(0x7001).Send();
    Tick();
    EXPECT_EQ(bl.Get(), nullptr);
    EXPECT_EQ(cl.Get(), nullptr);
    // The engine-event map: the dialog destroys itself in the mapped command
    eKiller* m = NewKiller(desktop, 0, 0, 50, 50, "m");
    SoftLink<eDialog> ml = m;
    m->MapEvent(0x7002, 9);
    // This second entry is never triggered here; it only means that the map holds more than the
    // entry in use when the dialog is destroyed.
    m->MapEvent(0x7003, 10);
    m->onCommand = [&](const eCommandEvent&) {
        if (eDialog* d = ml.Get())
            d->Destroy();
    };
    eEventMessage(0x7002).Send();
    // The dialog must outlast Send and may go only with the tick.
    EXPECT_NE(ml.Get(), nullptr);
    Tick();
    EXPECT_EQ(ml.Get(), nullptr);
}

TEST_F(Destruction, ListenersReparentingTheSourceAndDestroyingItsParentMidNotification)
{
    // The map is walked last to first: b hears first, moves the source back
    // under a and destroys a, so a's entry finds its listener gone.
    eProbe* a = NewProbe(desktop, 0, 0, 100, 100, "a");
    eProbe* b = NewProbe(desktop, 200, 0, 100, 100, "b");
    eProbe* src = NewProbe(a, 0, 0, 10, 10, "src");
    // The last argument is the command the listener receives, so heard shows who was told: 1000
    // for a, 1001 for b.
    src->MapNotify(a, 3, 1000);
    src->MapNotify(b, 3, 1001);
    std::vector<int32_t> heard;
    a->onCommand = [&](const eCommandEvent& e) {
        heard.push_back(e.command);
        src->SetParent(b);
    };
    b->onCommand = [&](const eCommandEvent& e) {
        heard.push_back(e.command);
        // src has to be under a again before a is destroyed, so that it is taken down with its
        // parent while its own Notify is still running.
        src->SetParent(a);
        a->Destroy();
    };
    SoftLink<eDialog> al = a, sl = src;
    src->Notify(3);
    // A 1000 here would mean that a was called after its destruction.
    EXPECT_EQ(heard, std::vector<int32_t>{1001});
    // No tick has passed: a dialog with no operation running is deleted at once, while src, still
    // inside Notify, has to wait.
    EXPECT_EQ(al.Get(), nullptr) << "a was not dispatching";
    ASSERT_NE(sl.Get(), nullptr) << "the notifying dialog lives until the next tick";
    EXPECT_EQ(src->Parent(), nullptr);
    Tick();
    EXPECT_EQ(sl.Get(), nullptr);
}

} // namespace
} // namespace GuiTest
