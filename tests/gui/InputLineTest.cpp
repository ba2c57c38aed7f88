// The input line driven through the desktop as the player types: editing
// keys with their modifiers, selections, the validators and length limits,
// the clipboard (a password copies nothing), the ends of an edit by mode,
// the idle notification and the completion list.
#include "PictureFixture.h"

#include "gui/eInputCompletter.h"
#include "gui/eInputLine.h"
#include "gui/eInputValidator.h"
#include "gui/eListbox.h"
#include "gui/eStaticText.h"
#include "platform/window/eClipboard.h"

namespace GuiTest {
namespace {

constexpr int kBack = 14, kLeft = 203, kRight = 205, kDelete = 211, kInsert = 210, kC = 46, kDown = 208,
              kRightShift = 54;

// Candidates by prefix from a fixed list.
class eListCompleter : public GUI::eInputCompletter
{
public:
    int Complete(int mode, const std::string& text, std::vector<std::string>& candidates) override
    {
        candidates.clear();
        for (const char* name : {"alpha", "alpine", "beta"})
            if (!text.empty() && std::string(name).rfind(text, 0) == 0)
                candidates.push_back(name);
        return mode;
    }
};

class InputLines : public PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        PutScrollBarSkin();
        SetRegistry("interfaceskin/default_skin/inputline/text_style", "<s(10)>");
        SetRegistry("interfaceskin/default_skin/inputline/cursor_char", "|");
        SetRegistry("interfaceskin/main_menu_skin/dialog/text_style", "<s(10)>");
        RegistryRead();
        Platform::ResetClipboard();
        listener = NewProbe(desktop, 0, 400, 10, 10, "listener");
        line = GUI::NewInputLine(desktop, 300, Point2i(10, 10));
        line->MapNotify(listener, -1, 50);
    }
    void TearDown() override
    {
        Platform::ResetClipboard();
        PictureFixture::TearDown();
    }
    // Text and caret as set from outside, the line focused.
    void Start(const std::string& text, int caret)
    {
        GUI::SetKeyboardFocus(line);
        line->SetText(text);
        line->SetCaret(caret);
        listener->commands.clear();
    }
    std::vector<int32_t> Notifications() const
    {
        std::vector<int32_t> codes;
        for (const eCommandEvent& e : listener->commands)
            if (e.command == 50)
                codes.push_back(int32_t(e.code));
        return codes;
    }
    eProbe* listener = nullptr;
    eInputLine* line = nullptr;
};

struct eKeyCase
{
    const char* name;
    const char* text;
    int caret;
    std::vector<int> modifiers;
    int key;
    const char* after;
    int caretAfter;
};

TEST_F(InputLines, EditingKeysWithTheirModifiers)
{
    const eKeyCase cases[] = {
        {"Alt+Backspace empties the line", "hello world", 11, {kLeftAlt}, kBack, "", 0},
        {"Ctrl+Backspace takes the spaces and the word before them", "say word  ", 10, {kLeftCtrl}, kBack, "say ", 4},
        {"Ctrl+Backspace takes letters and digits as one word", "go abc12", 8, {kLeftCtrl}, kBack, "go ", 3},
        {"Ctrl+Backspace takes one other character", "a+b-", 4, {kLeftCtrl}, kBack, "a+b", 3},
        {"Ctrl+Delete takes the digits after the caret", "x 123 y", 2, {kLeftCtrl}, kDelete, "x  y", 2},
        {"Ctrl+Delete at spaces takes them and the next word", "a   bc d", 1, {kLeftCtrl}, kDelete, "a d", 1},
        {"Backspace takes one character", "abc", 2, {}, kBack, "ac", 1},
        {"Delete takes the character at the caret", "abc", 1, {}, kDelete, "ac", 1},
        {"Backspace at the start does nothing", "abc", 0, {}, kBack, "abc", 0},
        {"Ctrl+Left inside a word goes to its start", "one two", 5, {kLeftCtrl}, kLeft, "one two", 4},
        {"Ctrl+Left at a word's start goes to the previous one", "one two", 4, {kLeftCtrl}, kLeft, "one two", 0},
        {"Ctrl+Left at the start stays", "one two", 0, {kLeftCtrl}, kLeft, "one two", 0},
        {"Ctrl+Right goes past the word and its spaces", "one  two", 0, {kLeftCtrl}, kRight, "one  two", 5},
        {"Right stops at the end", "ab", 2, {}, kRight, "ab", 2},
    };
    for (const eKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.text, c.caret);
        for (int m : c.modifiers)
            Key(m, true);
        Tap(c.key);
        for (int m : c.modifiers)
            Key(m, false);
        EXPECT_EQ(line->Text(), c.after);
        EXPECT_EQ(line->Caret(), c.caretAfter);
        const bool edited = std::string(c.text) != c.after;
        EXPECT_EQ(Notifications(), edited ? std::vector<int32_t>{3} : std::vector<int32_t>{});
    }
}

TEST_F(InputLines, ShiftSelectsAndATypedCharacterReplacesTheSelection)
{
    Start("abcdefg", 2);
    for (int i = 0; i < 3; ++i)
        Chord({kLeftShift}, kRight);
    EXPECT_EQ(line->GetSelection(), (std::pair<int32_t, int32_t>(2, 5)));
    Tap(45); // 'x'
    EXPECT_EQ(line->Text(), "abxfg");
    EXPECT_FALSE(line->HasSelection());
    EXPECT_EQ(line->Caret(), 3);
    // Shift gives the upper row of the layout.
    Chord({kRightShift}, 45);
    EXPECT_EQ(line->Text(), "abxXfg");
    // Ctrl+A selects all; a left arrow without Shift drops the selection.
    Chord({kLeftCtrl}, kA);
    EXPECT_EQ(line->GetSelection(), (std::pair<int32_t, int32_t>(0, 6)));
    Tap(kLeft);
    EXPECT_FALSE(line->HasSelection());
    // Shift+Delete cuts: the selection goes to the clipboard and out of the text, leaving none.
    line->SetSelection(1, 4);
    Chord({kLeftShift}, kDelete);
    EXPECT_EQ(line->Text(), "afg");
    EXPECT_FALSE(line->HasSelection());
    EXPECT_EQ(line->Caret(), 1);
    std::string clip;
    ASSERT_TRUE(Platform::GetClipboardText(clip));
    EXPECT_EQ(clip, "bxX");
}

TEST_F(InputLines, AReadOnlyLineCopiesButNeverChanges)
{
    Start("secret plan", 0);
    line->SetReadOnly(true);
    line->SetSelection(0, 6);
    Chord({kLeftShift}, kDelete);
    EXPECT_EQ(line->Text(), "secret plan");
    std::string clip;
    ASSERT_TRUE(Platform::GetClipboardText(clip));
    EXPECT_EQ(clip, "secret");
    for (int key : {kBack, kDelete, 45})
        Tap(key);
    Chord({kLeftCtrl}, 47); // Ctrl+V
    EXPECT_EQ(line->Text(), "secret plan");
    EXPECT_EQ(Notifications(), std::vector<int32_t>{});
}

TEST_F(InputLines, PastedTextIsFilteredAndCutToTheLimits)
{
    std::string pasted(200, 'n');
    pasted[3] = '<';
    pasted[7] = '>';
    pasted[9] = '\t';
    Platform::SetClipboardText(pasted);
    line->SetValidator(GUI::g_fileNameValidator);
    Start("", 0);
    Chord({kLeftShift}, kInsert);
    EXPECT_EQ(line->Text(), std::string(128, 'n'));
    EXPECT_EQ(line->Caret(), 128);
    EXPECT_EQ(Notifications(), std::vector<int32_t>{3});

    // The line's own limit wins when smaller; with both at 0 the default's 65535 holds.
    line->SetMaxLength(50);
    Start("", 0);
    Chord({kLeftCtrl}, 47);
    EXPECT_EQ(line->Text(), std::string(50, 'n'));
    line->SetMaxLength(0);
    line->SetValidator(nullptr);
    Platform::SetClipboardText(std::string(66000, 'm'));
    Start("", 0);
    Chord({kLeftCtrl}, 47);
    EXPECT_EQ(line->Text().size(), size_t(GUI::kDefaultMaxLength));

    // Text set from outside passes the validator as well.
    line->SetValidator(GUI::g_numberValidator);
    line->SetText("1<2>.5x");
    EXPECT_EQ(line->Text(), "12.5");
}

// At its limit a line takes no typed character and a paste only the room
// left: the limit never cuts away the text after the caret.
TEST_F(InputLines, AFullLineKeepsItsTextWhenTypedOrPastedInto)
{
    line->SetMaxLength(5);
    Start("abcde", 2);
    Tap(kD);
    EXPECT_EQ(line->Text(), "abcde");
    EXPECT_EQ(line->Caret(), 2);
    EXPECT_TRUE(Notifications().empty());
    // A character that replaces a selection fits.
    line->SetSelection(1, 3);
    Tap(kD);
    EXPECT_EQ(line->Text(), "adde");
    EXPECT_EQ(Notifications(), std::vector<int32_t>{3});

    Platform::SetClipboardText("XYZ");
    Start("abc", 1);
    Chord({kLeftCtrl}, 47);
    EXPECT_EQ(line->Text(), "aXYbc");
    EXPECT_EQ(line->Caret(), 3);
    Start("abcde", 0);
    Chord({kLeftCtrl}, 47);
    EXPECT_EQ(line->Text(), "abcde");
    EXPECT_TRUE(Notifications().empty());
    // A negative length of the line's own lifts no validator's limit.
    line->SetMaxLength(-1);
    line->SetValidator(GUI::g_fileNameValidator);
    line->SetText(std::string(200, 'n'));
    EXPECT_EQ(line->Text().size(), size_t(GUI::eInputFileNameValidator::kMaxLength));
}

TEST_F(InputLines, EveryValidatorRefusesTheMarkupBrackets)
{
    GUI::eInputValidator* validators[] = {GUI::g_defaultValidator, GUI::g_numberValidator, GUI::g_identValidator,
                                          GUI::g_fileNameValidator, GUI::g_onlineNameValidator};
    for (GUI::eInputValidator* validator : validators) {
        line->SetValidator(validator);
        Start("", 0);
        Chord({kLeftShift}, 51); // '<'
        Chord({kLeftShift}, 52); // '>'
        EXPECT_EQ(line->Text(), "");
        EXPECT_FALSE(validator->Accept('<'));
        EXPECT_FALSE(validator->Accept('>'));
        EXPECT_FALSE(validator->Accept('\x1f'));
    }
    // What sets the variants apart.
    EXPECT_TRUE(GUI::g_identValidator->Accept('?'));
    EXPECT_FALSE(GUI::g_fileNameValidator->Accept('?'));
    EXPECT_TRUE(GUI::g_onlineNameValidator->Accept('='));
    EXPECT_FALSE(GUI::g_identValidator->Accept('='));
    EXPECT_TRUE(GUI::g_fileNameValidator->Accept(char(0xE9))) << "a letter of code page 1252";
    EXPECT_FALSE(GUI::g_numberValidator->Accept('a'));
    // The keypad's digits without Num Lock, and Backspace never types.
    char c = 0;
    EXPECT_TRUE(GUI::g_numberValidator->TranslateKey(71, 0, c));
    EXPECT_EQ(c, '7');
    EXPECT_FALSE(GUI::g_defaultValidator->TranslateKey(kBack, 0, c));
    // Ctrl with a letter is a control code, refused.
    EXPECT_FALSE(GUI::g_defaultValidator->TranslateKey(kA, Input::kCtrl, c));
}

TEST_F(InputLines, APasswordShowsStarsAndCopiesNothing)
{
    line->SetLineFlag(eInputLine::LinePassword, true);
    Start("hunter2", 7);
    DrawFrame();
    EXPECT_EQ(line->Part(0)->Text(), "<s(10)>*******");
    EXPECT_EQ(line->CharWidth('h'), line->CharWidth('*'));
    line->SetSelection(0, -1);
    for (auto keys : {std::initializer_list<int>{kLeftCtrl}, std::initializer_list<int>{kLeftShift}}) {
        Platform::ResetClipboard();
        Chord(keys, keys.begin()[0] == kLeftCtrl ? kC : kDelete);
        std::string clip;
        EXPECT_FALSE(Platform::GetClipboardText(clip)) << clip;
    }
    Start("hunter2", 7);
    line->SetSelection(0, -1);
    Chord({kLeftCtrl}, kInsert);
    std::string clip;
    EXPECT_FALSE(Platform::GetClipboardText(clip));
}

TEST_F(InputLines, TheEndOfAnEditByMode)
{
    // A plain line: Return and Escape notify 4 and travel on to the desktop's bindings.
    bool boundReturn = false;
    listener->onCommand = [&](const eCommandEvent& e) { boundReturn |= e.command == 60; };
    desktop->BindKey(kEnter, 60, listener);
    Start("abc", 3);
    Tap(kEnter);
    EXPECT_EQ(Notifications(), std::vector<int32_t>{4});
    EXPECT_TRUE(boundReturn);
    EXPECT_EQ(GUI::GetKeyboardFocus(), line);

    // A modal line: focus activates it (whole text selected, 5), Return commits (7) and lets go.
    line->SetModal(true);
    GUI::SetKeyboardFocus(nullptr);
    listener->commands.clear();
    GUI::SetKeyboardFocus(line);
    EXPECT_EQ(GUI::GetMouseCapture(), line);
    EXPECT_EQ(line->GetSelection(), (std::pair<int32_t, int32_t>(0, 3)));
    Tap(kEnter);
    EXPECT_EQ(Notifications(), (std::vector<int32_t>{5, 7}));
    EXPECT_NE(GUI::GetKeyboardFocus(), line);
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);

    struct eOutside
    {
        bool commitOutside;
        int button;
        int32_t code;
    };
    for (const eOutside& c : {eOutside{false, 0, 8}, eOutside{true, 0, 7}, eOutside{true, 1, 8}}) {
        line->SetLineFlag(eInputLine::LineCommitOutside, c.commitOutside);
        GUI::SetKeyboardFocus(line);
        listener->commands.clear();
        MoveTo(500, 300);
        Button(c.button, true);
        Button(c.button, false);
        EXPECT_EQ(Notifications(), std::vector<int32_t>{c.code}) << c.commitOutside << " button " << c.button;
        EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
    }
    GUI::SetKeyboardFocus(line);
    listener->commands.clear();
    Tap(kEscape);
    EXPECT_EQ(Notifications(), std::vector<int32_t>{8});
}

TEST_F(InputLines, IdleNotifiesOnce3000msAfterTheLastPress)
{
    line->SetLineFlag(eInputLine::LineIdleNotify, true);
    Start("", 0);
    Tap(kA);
    const int64_t pressed = g_now;
    RunUntil(pressed + 2000);
    Tap(kA);
    const int64_t last = g_now;
    RunUntil(last + 2990);
    EXPECT_EQ(Notifications(), (std::vector<int32_t>{3, 3}));
    RunUntil(last + 3010);
    EXPECT_EQ(Notifications(), (std::vector<int32_t>{3, 3, 9}));
    RunUntil(last + 10000);
    EXPECT_EQ(Notifications(), (std::vector<int32_t>{3, 3, 9}));
    // With idle notify, Return commits and is consumed.
    listener->commands.clear();
    Tap(kEnter);
    EXPECT_EQ(Notifications(), std::vector<int32_t>{7});
}

// The skin's seconds times 1000: none, not a number or below a millisecond is
// half a second, and a period past the int range stops at its end.
TEST_F(InputLines, TheBlinkPeriodIsTheSkinsSecondsInMillisecondsWithinTheIntRange)
{
    const std::pair<const char*, int> cases[] = {
        {"0.25", 250},      {"", 500},           {"0.0009", 500},       {"-2", 500},      {"nan", 500},
        {"-1e12", 500},     {"1e12", INT32_MAX}, {"inf", INT32_MAX},    {"2147483.647", INT32_MAX},
    };
    for (const auto& [text, period] : cases) {
        SetRegistry("interfaceskin/default_skin/inputline/blink_period", text);
        RegistryRead();
        EXPECT_EQ(line->GetBlinkPeriod(), period) << text;
    }
    // The skin tables keep a value a later reading no longer finds.
    SetRegistry("interfaceskin/default_skin/inputline/blink_period", "0.5");
    RegistryRead();
    EXPECT_EQ(line->GetBlinkPeriod(), 500);
}

TEST_F(InputLines, TabAcceptsTheCurrentCompletion)
{
    line->SetCompleter(new eListCompleter());
    Start("", 0);
    Tap(kA);
    Tap(38); // 'l'
    eListbox* list = line->CompletionList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Name(), "input_completter");
    EXPECT_TRUE(line->IsCompletionShown());
    ASSERT_EQ(list->ItemCount(), 2);
    EXPECT_EQ(list->GetItem(0)->Text(), "alpha");
    EXPECT_EQ(list->Selected(), 0);
    EXPECT_EQ(list->Position(), (Point2i{10, 10 + line->Height() + 7}));
    EXPECT_EQ(list->Width(), 150);
    EXPECT_EQ(list->Height(), 2 * 27);
    Tap(kDown);
    EXPECT_EQ(list->Selected(), 1);
    listener->commands.clear();
    Tap(kTab);
    EXPECT_EQ(line->Text(), "alpine ");
    EXPECT_EQ(line->Caret(), 7);
    EXPECT_FALSE(line->IsCompletionShown());
    EXPECT_EQ(Notifications(), std::vector<int32_t>{3});
    EXPECT_EQ(GUI::GetKeyboardFocus(), line) << "Tab did not move the focus";
    // A text without candidates hides the list.
    line->SetText("al");
    line->UpdateCompletion(0);
    EXPECT_TRUE(line->IsCompletionShown());
    Tap(45);
    EXPECT_FALSE(line->IsCompletionShown());

    // A double click on a candidate takes it, and typing goes on in the line,
    // not in the list that the click focused and that is hidden now.
    line->SetText("al");
    line->UpdateCompletion(0);
    DrawFrame();
    eListboxItem* row = list->GetItem(1);
    ASSERT_EQ(row->Parent(), list);
    const Point2i at = row->ToScreen(Point2i(row->Width() / 2, row->Height() / 2));
    MoveTo(at.x, at.y);
    const uint32_t t = 900000;
    for (uint32_t k = 0; k < 4; ++k) {
        Platform::Input::InjectMouseButton(0, k % 2 == 0, t + 10 * k);
        Input::PollDevices();
    }
    EXPECT_EQ(line->Text(), "alpine ");
    EXPECT_FALSE(line->IsCompletionShown());
    EXPECT_EQ(GUI::GetKeyboardFocus(), line);

    // Lines made and destroyed again and again leave no lists behind.
    auto lists = [&] {
        int count = 0;
        for (eDialog* child : desktop->Children())
            count += child->Name() == "input_completter";
        return count;
    };
    const int before = lists();
    for (int i = 0; i < 3; ++i) {
        eInputLine* other = GUI::NewInputLine(desktop, 200, Point2i(10, 200));
        other->SetCompleter(new eListCompleter());
        other->SetText("al");
        other->UpdateCompletion(0);
        ASSERT_TRUE(other->IsCompletionShown());
        other->Destroy();
        Tick();
    }
    EXPECT_EQ(lists(), before);
}

TEST_F(InputLines, APressPutsTheCaretBeforeTheCharacterUnderThePointerAndDraggingSelects)
{
    line->SetText("abcdefgh");
    const int advance = line->CharWidth('a');
    ASSERT_GT(advance, 0);
    // Inside the fourth character: the caret lands before it.
    MoveTo(10 + 3 * advance + 1, 15);
    Button(0, true);
    EXPECT_EQ(GUI::GetKeyboardFocus(), line);
    EXPECT_EQ(line->Caret(), 3);
    EXPECT_EQ(GUI::GetMouseCapture(), line);
    MoveTo(10 + 6 * advance + 1, 15);
    EXPECT_EQ(line->GetSelection(), (std::pair<int32_t, int32_t>(3, 6)));
    MoveTo(600, 15);
    EXPECT_EQ(line->Caret(), 8) << "past the last character: the end";
    Button(0, false);
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
    EXPECT_EQ(line->GetSelection(), (std::pair<int32_t, int32_t>(3, 8)));
    // A double press on the focused line selects everything.
    MoveTo(12, 15);
    const uint32_t t = 900000;
    for (uint32_t k = 0; k < 3; ++k) {
        Platform::Input::InjectMouseButton(0, k % 2 == 0, t + 10 * k);
        Input::PollDevices();
    }
    EXPECT_EQ(line->GetSelection(), (std::pair<int32_t, int32_t>(0, 8)));
    EXPECT_EQ(line->Caret(), 8);
}

TEST_F(InputLines, TheViewJumpsBackEightCharactersAtTheLeftEdge)
{
    line->SetSize(50, line->Height()); // ten characters of 5 pixels
    Start("abcdefghijklmnopqrstuvwxyz", 26);
    EXPECT_GT(line->FirstVisible(), 10);
    line->SetCaret(line->FirstVisible());
    const int32_t edge = line->FirstVisible();
    Tap(kLeft);
    EXPECT_EQ(line->Caret(), edge - 1);
    EXPECT_EQ(line->FirstVisible(), std::max(0, edge - 1 - 8));
}

} // namespace
} // namespace GuiTest
