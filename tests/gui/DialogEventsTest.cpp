// Notify maps, commands, notifications, key bindings, mouse maps and drag
// detection of dialogs.
#include "GuiFixture.h"

#include "TestSupport.h"
#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eEventDispatcher.h"

namespace GuiTest {
namespace {

// Connects probe dialogs through notify maps and checks the commands that come out at the other
// end. A map entry ties a code to a command and a target; a notification, key, mouse event or
// engine event is matched against the source's entries, and the target records each command it
// receives. The walk runs from the last entry to the first, so later mappings are heard earlier.
// Commands arrive before the triggering call returns, except for posted notifications, which need
// a Tick. The quit tests follow the default commands on to the console.
class DialogEvents : public GuiFixture
{
};

TEST_F(DialogEvents, ANegativeCodeHearsEveryNotificationAndFlag0x10SilencesTheDialog)
{
    eProbe* source = NewProbe(desktop, 0, 0, 10, 10, "source");
    eProbe* all = NewProbe(desktop, 0, 0, 10, 10, "all");
    eProbe* threes = NewProbe(desktop, 0, 0, 10, 10, "threes");
    source->MapNotify(all, -1, 9);
    source->MapNotify(threes, 3, 8);
    for (int code : {3, 4, 0})
        source->Notify(code);
    ASSERT_EQ(all->commands.size(), 3u);
    // The second notification was 4. The command carries the code that was really sent, not the -1
    // of the mapping.
    EXPECT_EQ(all->commands[1].code, 4);
    EXPECT_EQ(all->commands[1].command, 9);
    EXPECT_EQ(threes->Commands(), (std::vector<int32_t>{8}));
    // The flag works on the sending side: the map keeps its entries, but nothing goes out to
    // either listener.
    source->SetFlagBits(eDialog::FlagNoNotify, true);
    source->Notify(3);
    EXPECT_EQ(all->commands.size(), 3u);
    EXPECT_EQ(threes->commands.size(), 1u);
}

TEST_F(DialogEvents, TheLastBindingOfAKeyWinsAndUnbindRemovesThemAll)
{
    eProbe* dialog = NewProbe(desktop, 0, 0, 10, 10, "dialog");
    eProbe* target = NewProbe(desktop, 0, 0, 10, 10, "target");
    dialog->BindKey(Input::kCtrl | kA, 21, target);
    // BindKey returns the new entry, so further fields can be set on it; extra is passed on
    // unchanged in the command.
    dialog->BindKey(Input::kCtrl | kA, 22, target).extra = 44;
    dialog->BindKey(kA, 23);
    eInputEvent press(D::kKindKey);
    press.flags = D::kPressed;
    press.code = kA;
    press.modifiers = Input::kCtrl;
    EXPECT_TRUE(dialog->MatchKeyBinding(press));
    // Both Ctrl+A entries fit the press, but matching stops at the first hit from the end, so 21
    // is not sent.
    ASSERT_EQ(target->commands.size(), 1u);
    EXPECT_EQ(target->commands[0].command, 22);
    EXPECT_EQ(target->commands[0].code, kA);
    EXPECT_EQ(target->commands[0].kind, GUI::kCommandKey);
    EXPECT_EQ(target->commands[0].source, dialog);
    EXPECT_EQ(target->commands[0].extra, 44);
    dialog->UnbindKey(Input::kCtrl | kA);
    EXPECT_FALSE(dialog->MatchKeyBinding(press));
    // Modifiers are part of the key: both Ctrl+A entries are gone, while the one for plain A stays
    // and answers once the modifiers are cleared.
    EXPECT_EQ(dialog->NotifyMap().size(), 1u);
    press.modifiers = 0;
    EXPECT_TRUE(dialog->MatchKeyBinding(press));
    EXPECT_EQ(dialog->Commands(), (std::vector<int32_t>{23})) << "a binding without a target goes to its dialog";
}

TEST_F(DialogEvents, KeyZeroIsFatalForBindAndUnbind)
{
    eProbe* dialog = NewProbe(desktop, 0, 0, 10, 10, "dialog");
    EXPECT_FATAL(dialog->BindKey(0, 1), "Invalid key for bind");
    EXPECT_FATAL(dialog->UnbindKey(0), "Invalid key for bind");
    // The fatal error comes before anything is stored, so a refused key leaves no entry behind.
    EXPECT_TRUE(dialog->NotifyMap().empty());
}

TEST_F(DialogEvents, ARepeatedMappingIsWarnedAboutAndDeliversOnce)
{
    eProbe* source = NewProbe(desktop, 0, 0, 10, 10, "source");
    eProbe* target = NewProbe(desktop, 0, 0, 10, 10, "target");
    TestSupport::LogCapture log;
    source->MapNotify(target, 7, 3);
    source->MapNotify(target, 7, 3);
    EXPECT_TRUE(log.Contains("Multiply notify mapping: dlg(eDialog*), cmd(7), code(3)", 2));
    // The same target and code with another command is a mapping of its own, not a repeat, so the
    // map grows to two entries.
    source->MapNotify(target, 7, 4);
    EXPECT_EQ(source->NotifyMap().size(), 2u);
    source->Notify(7);
    EXPECT_EQ(target->Commands(), (std::vector<int32_t>{4, 3}));
}

TEST_F(DialogEvents, MappingAnEngineEventTwiceKeepsOneEntryAndOneSubscription)
{
    eProbe* dialog = NewProbe(desktop, 0, 0, 10, 10, "dialog");
    constexpr int32_t kId = 0x5000;
    dialog->MapEvent(kId, 31);
    // The second call replaces the command of the existing entry, 31 by 32, instead of adding one.
    dialog->MapEvent(kId, 32);
    EXPECT_EQ(dialog->NotifyMap().size(), 1u);
    const std::vector<eEventable*>* subscribers = eEventDispatcher::Instance().Subscribers(kId);
    ASSERT_NE(subscribers, nullptr);
    // A second subscription would deliver each engine event to the dialog twice.
    EXPECT_EQ(std::count(subscribers->begin(), subscribers->end(), dialog), 1);
    eEventMessage message(kId, 17);
    message.Send();
    ASSERT_EQ(dialog->commands.size(), 1u);
    EXPECT_EQ(dialog->commands[0].command, 32);
    EXPECT_EQ(dialog->commands[0].kind, GUI::kCommandNotify);
    // The code holds an address, valid only as long as the message lives; here the message is a
    // local that is still in scope.
    const auto* delivered = reinterpret_cast<const eEventMessage*>(dialog->commands[0].code);
    EXPECT_EQ(delivered->a, 17) << "the code points at the engine event";
}

TEST_F(DialogEvents, MouseEventMapsSendTheFlagsAndButton)
{
    eProbe* dialog = NewProbe(desktop, 50, 50, 100, 100, "dialog");
    eProbe* listener = NewProbe(desktop, 0, 0, 10, 10, "listener");
    dialog->MapMouseEvents(listener, 21, 0);
    dialog->MapMouseEvents(listener, 22, D::kReleased);
    EXPECT_TRUE(dialog->HasFlag(eDialog::FlagMouseMaps));
    // A mask of 0 is stored as 0x77 in the upper half, the place where a sent code carries its
    // flags, and the entry then hears both press and release.
    EXPECT_EQ(uint32_t(dialog->NotifyMap()[0].code), 0x770000u);
    MoveTo(60, 60);
    // Moving onto the dialog may already have sent commands, which would upset the counts below.
    listener->commands.clear();
    Button(1, true);
    ASSERT_EQ(listener->commands.size(), 1u);
    EXPECT_EQ(listener->commands[0].command, 21);
    // The flags sit above bit 16 and the button's input code, here 512, below.
    EXPECT_EQ(listener->commands[0].code, intptr_t(D::kPressed) << 16 | 512);
    EXPECT_EQ(listener->commands[0].kind, GUI::kCommandMouse);
    Button(1, false);
    // The press sent 21 alone; the release fits both entries and adds 22, then 21.
    EXPECT_EQ(listener->Commands(), (std::vector<int32_t>{21, 22, 21})) << "last entry first";
}

TEST_F(DialogEvents, ADragStartsBeyondThreePixelsFromThePress)
{
    eProbe* dialog = NewProbe(desktop, 100, 100, 50, 50, "dialog");
    dialog->SetInputFlag(eDialog::InputDraggable, true);
    MoveTo(110, 110);
    Button(0, true);
    EXPECT_EQ(GUI::GetMouseCapture(), dialog);
    MoveTo(113, 107);
    EXPECT_EQ(dialog->Count("drag"), 0) << "3 pixels is no drag";
    Button(0, false);
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
    EXPECT_EQ(dialog->Count("left click"), 1);

    MoveTo(110, 110);
    Button(0, true);
    MoveTo(113, 113);
    // The pointer is 3 pixels away on both axes, more than 4 along the diagonal, and still no
    // drag: the limit holds for each axis separately. The next move makes it 4 on x.
    EXPECT_EQ(dialog->Count("drag"), 0);
    MoveTo(114, 113);
    EXPECT_EQ(dialog->Count("drag"), 1);
    // The drag reports where the button went down, not where the pointer was when the limit was
    // passed.
    EXPECT_EQ(dialog->dragPoint, Point2i(110, 110));
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr) << "the capture ends when the drag starts";
    MoveTo(130, 130);
    EXPECT_EQ(dialog->Count("drag"), 1);
}

TEST_F(DialogEvents, RepeatsReachNeitherHandlerNorBindingsWithoutInputFlag0x2)
{
    eProbe* dialog = NewProbe(desktop, 0, 0, 10, 10, "dialog");
    dialog->BindKey(kA, 51);
    // Makes the probe report keys as handled, so the false results below can only come from the
    // repeat being held back.
    dialog->keysHandled = true;
    eInputEvent repeat(D::kKindKey);
    repeat.flags = D::kPressed | D::kRepeated;
    repeat.code = kA;
    EXPECT_FALSE(dialog->DispatchKey(repeat));
    EXPECT_FALSE(dialog->MatchKeyBinding(repeat));
    EXPECT_EQ(dialog->Count("down"), 0);
    // This one switch opens both roads, the key handler and the bindings.
    dialog->SetAcceptsKeyRepeat(true);
    EXPECT_TRUE(dialog->DispatchKey(repeat));
    EXPECT_TRUE(dialog->MatchKeyBinding(repeat));
    EXPECT_EQ(dialog->Count("down"), 1);
    dialog->SetEnabled(false);
    EXPECT_FALSE(dialog->DispatchKey(repeat)) << "a disabled dialog handles no key";
    eInputEvent click(D::kKindMouse);
    click.flags = D::kPressed;
    click.code = 256;
    EXPECT_TRUE(dialog->OnInput(click)) << "but swallows mouse events";
    EXPECT_EQ(dialog->Count("down"), 1);
}

TEST_F(DialogEvents, APostedNotificationArrivesAfterEverythingThatCalledItReturned)
{
    eProbe* source = NewProbe(desktop, 0, 0, 10, 10, "source");
    eProbe* target = NewProbe(desktop, 0, 0, 10, 10, "target");
    source->MapNotify(target, 3, 41);
    source->MapNotify(target, 4, 42);
    // Runs inside Notify(3). The posted 4 is queued, so 42 is still missing when Notify has
    // returned, and comes with the tick.
    target->onCommand = [&](const eCommandEvent& e) {
        if (e.command == 41)
            source->PostNotify(4);
    };
    source->Notify(3);
    EXPECT_EQ(target->Commands(), (std::vector<int32_t>{41}));
    Tick();
    EXPECT_EQ(target->Commands(), (std::vector<int32_t>{41, 42}));
    ASSERT_EQ(target->commands.size(), 2u);
    EXPECT_EQ(target->commands[1].code, 4);
}

// Registers the core console commands for each test, since the quit road ends in a console
// command. They are added after the base set-up and removed before the base tear-down.
class QuitCommand : public DialogEvents
{
protected:
    void SetUp() override
    {
        DialogEvents::SetUp();
        ActiveTemplate::RegisterCoreCommands();
    }
    void TearDown() override
    {
        ActiveTemplate::ResetCommands();
        DialogEvents::TearDown();
    }
};

class eQuitListener : public eEventable
{
public:
    explicit eQuitListener(bool handles) : m_handles(handles) { Subscribe(GUI::kEventQuitRequest); }
    void OnEvent(eEventMessage& message) override
    {
        ++heard;
        // The message's b carries the address of an int belonging to the sender. Writing 1 there
        // claims the request and keeps the console quit from running.
        if (m_handles)
            *eEventMessage::ToPointer<int>(message.b) = 1;
    }
    int heard = 0;

private:
    bool m_handles;
};

TEST_F(QuitCommand, WithoutAListenerTheConsoleQuitRuns)
{
    eProbe* dialog = NewProbe(desktop, 0, 0, 10, 10, "dialog");
    eEventCounter quit(1);
    dialog->SendCommand(GUI::kCommandClose, nullptr);
    EXPECT_EQ(quit.messages.size(), 1u) << "command 1 asks for 2, which runs \"q\"";
    EXPECT_EQ(dialog->Commands(), (std::vector<int32_t>{1, 2}));
    {
        // The block ends this listener's subscription before the one that claims the request is
        // made.
        eQuitListener listener(false);
        dialog->SendCommand(GUI::kCommandQuit, nullptr);
        EXPECT_EQ(listener.heard, 1);
        EXPECT_EQ(quit.messages.size(), 2u) << "a listener that leaves the word alone does not stop it";
    }
    eQuitListener listener(true);
    dialog->SendCommand(GUI::kCommandQuit, nullptr);
    // Still 2, as the listener claimed the request.
    EXPECT_EQ(quit.messages.size(), 2u);
}

TEST_F(DialogEvents, TheHintIsAskedFromTheNotifyMapWhenTheStoredOneIsEmpty)
{
    eProbe* dialog = NewProbe(desktop, 0, 0, 10, 10, "dialog");
    eProbe* owner = NewProbe(desktop, 0, 0, 10, 10, "owner");
    // The hint is asked for as notification 0, so the mapping has to use that code.
    dialog->MapNotify(owner, 0, 40);
    // For this command extra is the address of the string to fill, not a number.
    owner->onCommand = [](const eCommandEvent& e) { *reinterpret_cast<std::string*>(e.extra) = "asked"; };
    std::string hint;
    dialog->GetHintText(hint);
    EXPECT_EQ(hint, "");
    dialog->SetInputFlag(eDialog::InputHintFromNotify, true);
    dialog->GetHintText(hint);
    EXPECT_EQ(hint, "asked");
    // The stored hint wins even though the flag is still set and the owner would answer.
    dialog->SetHint("stored");
    dialog->GetHintText(hint);
    EXPECT_EQ(hint, "stored");
}

} // namespace
} // namespace GuiTest
