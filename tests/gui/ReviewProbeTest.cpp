// Review probes (throwaway).
#include "GuiFixture.h"

#include "core/eSoftLink.h"

#include <algorithm>

namespace GuiTest {
namespace {

class Probe : public GuiFixture
{
};

// A probe that destroys something from a chosen callback.
class eKiller : public eProbe
{
public:
    std::function<void()> onFocus, onEnter, onLeaveK, onClick, onPress, onKeyDown, onTimer, onEvent;
    void OnFocusChanged() override
    {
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
        if (m.id == 0x7001 && onEvent)
            onEvent();
    }
};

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

TEST_F(Probe, FocusHandlersDestroying)
{
    eKiller* a = NewKiller(desktop, 0, 0, 50, 50, "a");
    eKiller* b = NewKiller(desktop, 100, 0, 50, 50, "b");
    a->SetFocusable(true);
    b->SetFocusable(true);
    GUI::SetKeyboardFocus(a);
    SoftLink<eDialog> al = a, bl = b;
    a->onFocus = [&] {
        if (eDialog* d = al.Get())
            d->Destroy();
    };
    GUI::SetKeyboardFocus(b);
    EXPECT_EQ(GUI::GetKeyboardFocus(), b);
    Tick();
    EXPECT_EQ(al.Get(), nullptr);
    // b destroys its parent when it loses focus
    eKiller* w = NewKiller(desktop, 0, 100, 200, 200, "w");
    eKiller* c = NewKiller(w, 0, 0, 10, 10, "c");
    c->SetFocusable(true);
    GUI::SetKeyboardFocus(c);
    SoftLink<eDialog> wl = w;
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
    b->Destroy();
    Tick();
    EXPECT_EQ(bl.Get(), nullptr);
    EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr);
}

TEST_F(Probe, HoverHandlersDestroying)
{
    eKiller* a = NewKiller(desktop, 0, 0, 50, 50, "a");
    eKiller* b = NewKiller(desktop, 100, 0, 50, 50, "b");
    SoftLink<eDialog> al = a, bl = b;
    a->onEnter = [&] {
        if (eDialog* d = al.Get())
            d->Destroy();
    };
    MoveTo(10, 10);
    EXPECT_NE(GUI::GetHoverDialog(), a);
    Tick();
    EXPECT_EQ(al.Get(), nullptr);
    MoveTo(110, 10);
    EXPECT_EQ(GUI::GetHoverDialog(), b);
    b->onLeaveK = [&] {
        if (eDialog* d = bl.Get())
            d->Destroy();
    };
    MoveTo(300, 300);
    Tick();
    EXPECT_EQ(bl.Get(), nullptr);
    EXPECT_EQ(GUI::GetHoverDialog(), desktop);
}

TEST_F(Probe, CaptureHolderDestroyingItselfOnClick)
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
    MoveTo(30, 30);
    Button(0, false);
    Tick();
    EXPECT_EQ(bl.Get(), nullptr);
}

TEST_F(Probe, KeyHandlersDestroying)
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
    w->BindKey(kA, 5);
    Tap(kA);
    Tick();
    EXPECT_EQ(wl.Get(), nullptr);
    EXPECT_EQ(fl.Get(), nullptr);
    // A binding's command destroys the binding dialog's parent
    eKiller* p = NewKiller(desktop, 0, 0, 200, 200, "p");
    eKiller* q = NewKiller(p, 0, 0, 10, 10, "q");
    SoftLink<eDialog> pl = p;
    q->BindKey(kA, 6);
    q->onCommand = [&](const eCommandEvent&) {
        if (eDialog* d = pl.Get())
            d->Destroy();
    };
    Tap(kA);
    Tick();
    EXPECT_EQ(pl.Get(), nullptr);
}

TEST_F(Probe, TimerAndEventHandlersDestroying)
{
    eKiller* a = NewKiller(desktop, 0, 0, 50, 50, "a");
    SoftLink<eDialog> al = a;
    a->onTimer = [&] {
        if (eDialog* d = al.Get())
            d->Destroy();
    };
    a->SetTimer(3, 20);
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(al.Get(), nullptr);
    eKiller* b = NewKiller(desktop, 0, 0, 50, 50, "b");
    eKiller* c = NewKiller(desktop, 0, 0, 50, 50, "c");
    SoftLink<eDialog> bl = b, cl = c;
    b->Subscribe(0x7001);
    c->Subscribe(0x7001);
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
    m->MapEvent(0x7003, 10);
    m->onCommand = [&](const eCommandEvent&) {
        if (eDialog* d = ml.Get())
            d->Destroy();
    };
    eEventMessage(0x7002).Send();
    EXPECT_NE(ml.Get(), nullptr);
    Tick();
    EXPECT_EQ(ml.Get(), nullptr);
}

TEST_F(Probe, ModalStacksOfThreeClosedInEveryOrder)
{
    eProbe* view = NewProbe(desktop, 0, 0, 640, 480, "view");
    view->SetFocusable(true);
    GUI::SetKeyboardFocus(view);
    int order[3] = {0, 1, 2};
    do {
        eProbe* boxes[3];
        eProbe* fields[3];
        for (int i = 0; i < 3; ++i) {
            boxes[i] = NewProbe(desktop, 10 * i, 0, 100, 100, "box");
            fields[i] = NewProbe(boxes[i], 1, 1, 5, 5, "f");
            fields[i]->SetFocusable(true);
            boxes[i]->SetModal(true);
            GUI::SetKeyboardFocus(fields[i]);
            ASSERT_EQ(GUI::GetKeyboardFocus(), fields[i]);
        }
        // model: saved[i] = what was focused before i opened
        std::vector<int> stack{0, 1, 2};
        std::vector<eDialog*> saved{view, fields[0], fields[1]};
        for (int k = 0; k < 3; ++k) {
            const int which = order[k];
            const size_t pos = size_t(std::find(stack.begin(), stack.end(), which) - stack.begin());
            eDialog* expected = nullptr;
            if (pos + 1 == stack.size())
                expected = saved[pos];
            else
                saved[pos + 1] = saved[pos];
            stack.erase(stack.begin() + std::ptrdiff_t(pos));
            saved.erase(saved.begin() + std::ptrdiff_t(pos));
            // a field of a box already destroyed is gone
            for (int j = 0; j < 3; ++j)
                if (expected == fields[j] && std::find(order, order + k, j) != order + k)
                    expected = nullptr;
            if (!expected && stack.empty())
                expected = nullptr; // no default focus source set
            boxes[which]->Destroy();
            EXPECT_EQ(GUI::GetKeyboardFocus(), expected)
                << order[0] << order[1] << order[2] << " step " << k;
        }
        EXPECT_TRUE(GUI::eModalDialogs::Instance().Stack().empty());
        GUI::SetKeyboardFocus(view);
    } while (std::next_permutation(order, order + 3));
}

TEST_F(Probe, TabWithNothingFocusable)
{
    NewProbe(desktop, 0, 0, 10, 10, "x");
    Tap(kTab);
    EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr);
    Chord({kLeftShift}, kTab);
    EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr);
    // hidden and disabled members
    eProbe* w = NewProbe(desktop, 0, 0, 300, 300, "w");
    eProbe* a = NewProbe(w, 0, 0, 10, 10, "a");
    eProbe* b = NewProbe(w, 20, 0, 10, 10, "b");
    eProbe* inner = NewProbe(w, 40, 0, 50, 50, "inner");
    eProbe* c = NewProbe(inner, 0, 0, 10, 10, "c");
    for (eProbe* p : {a, b, c})
        p->SetFocusable(true);
    b->SetEnabled(false);
    inner->SetVisible(false);
    Tap(kTab);
    EXPECT_EQ(GUI::GetKeyboardFocus(), a);
    Tap(kTab);
    EXPECT_EQ(GUI::GetKeyboardFocus(), a);
    inner->SetVisible(true);
    Tap(kTab);
    EXPECT_EQ(GUI::GetKeyboardFocus(), c);
}

TEST_F(Probe, RegisteringTwiceKeepsTheRecordsAfterIt)
{
    GUI::eDialogRecord r1{"probe_one", [] { return static_cast<eDialog*>(new eDialog()); }};
    GUI::eDialogRecord r2{"probe_two", [] { return static_cast<eDialog*>(new eDialog()); }};
    GUI::RegisterDialog(r1);
    GUI::RegisterDialog(r2);
    GUI::RegisterDialog(r1);
    eDialog* d = GUI::CreateDialog("probe_two", desktop);
    EXPECT_NE(d, nullptr);
    GUI::UnregisterDialog(r1);
    GUI::UnregisterDialog(r2);
}

TEST_F(Probe, ReparentingDuringNotify)
{
    eProbe* a = NewProbe(desktop, 0, 0, 100, 100, "a");
    eProbe* b = NewProbe(desktop, 200, 0, 100, 100, "b");
    eProbe* src = NewProbe(a, 0, 0, 10, 10, "src");
    src->MapNotify(a, 3, 1000);
    src->MapNotify(b, 3, 1001);
    a->onCommand = [&](const eCommandEvent&) { src->SetParent(b); };
    b->onCommand = [&](const eCommandEvent&) { src->SetParent(a); a->Destroy(); };
    src->Notify(3);
    Tick();
}

} // namespace
} // namespace GuiTest
