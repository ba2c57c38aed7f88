// The console: the buffer's lines as the log prints them (line feeds, the
// 800-pixel break in the line's colour, the 500-line and 128-command
// limits, lines from another thread), typed lines with backslash
// continuation and their echo, the history walk, a pinned view, the closed
// console's 5-second overlay of the newest 16 lines, and completion ranked
// by the fuzzy score. Glyphs of the test font are 5 pixels wide.
#include "PictureFixture.h"

#include "../support/TestSupport.h"
#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eLogStream.h"
#include "core/eRGBAColor.h"
#include "gui/eConsole.h"
#include "gui/eInputLine.h"
#include "gui/eListbox.h"

#include <thread>

namespace GuiTest {
namespace {

// GameView takes no argument, so the dialog it hands to SetDefaultFocusSource has to come through
// this global. TearDown removes the source first and then clears the pointer.
eDialog* g_gameView = nullptr;
eDialog* GameView() { return g_gameView; }

constexpr int kGrave = 41, kUp = 200, kDown = 208, kPageUp = 201, kEnd = 207;
// The prefix the buffer puts before a line it begins. A line broken for width gets its own prefix
// and then the last colour tag of the line before, which is this same prefix when the text named
// no colour.
const std::string W = GUI::eConsoleBuffer::kLineStart;

// ProbeCommand appends here and never clears, so a test that runs the command twice sees the words
// of both runs. SetUp empties it.
std::vector<std::string> g_probeArguments;
void ProbeCommand(ActiveTemplate::eParser& parser)
{
    // The first token that is not an identifier ends the loop. "probe one two" leaves "one" and
    // "two"; the command's own name is not among them.
    for (parser.NextToken(); parser.Kind() == ActiveTemplate::TokenIdent; parser.NextToken())
        g_probeArguments.push_back(parser.Token());
}

// Every test gets a fresh desktop, but the line buffer, the command table and the log sink are
// reached through free functions and outlive it, so they are reset both before and after each
// test.
class Console : public PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        PutScrollBarSkin();
        SetRegistry("interfaceskin/default_skin/console/text_style", "<s(10)>");
        SetRegistry("interfaceskin/default_skin/console/face_color", "102030ff");
        SetRegistry("interfaceskin/main_menu_skin/dialog/text_style", "<s(10)>");
        RegistryRead();
        // The console measures its style when it is made: a desktop made with the skin.
        GUI::ReleaseDesktop();
        GUI::CreateDesktop();
        desktop = GUI::GetDesktop();
        console = dynamic_cast<eConsole*>(desktop->ConsoleOverlay());
        // A failed ASSERT leaves SetUp here. The test body is then skipped but TearDown still
        // runs, so TearDown may not rely on anything below this line or on console being set.
        ASSERT_NE(console, nullptr);
        GUI::ResetConsoleBuffer();
        ActiveTemplate::ResetCommands();
        ActiveTemplate::ResetConsoleContext();
        ActiveTemplate::RegisterCoreCommands();
        ActiveTemplate::RegisterCommand("probe", &ProbeCommand, "records its words");
        g_probeArguments.clear();
        // Set last, so that nothing logged while the desktop and the commands are made lands in
        // the buffer. The tests compare the whole list of lines and would see it.
        Core::SetConsoleLineSink(&GUI::ConsolePrint);
    }
    void TearDown() override
    {
        // Taken off first, so that lines logged during the rest of the tear-down no longer reach
        // the buffer that is reset below.
        Core::SetConsoleLineSink(nullptr);
        GUI::SetDefaultFocusSource(nullptr);
        g_gameView = nullptr;
        ActiveTemplate::ResetCommands();
        ActiveTemplate::ResetConsoleContext();
        GUI::ResetConsoleBuffer();
        PictureFixture::TearDown();
    }
    // Copies the texts with their tags, so a result taken before a later print keeps its old
    // content.
    static std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const GUI::eConsoleBuffer::eLine& line : GUI::ConsoleBuffer().Lines())
            texts.push_back(line.text);
        return texts;
    }
    // The key toggles, so this is for a closed console only. The ASSERT ends just this helper; the
    // calling test goes on after a failure.
    void Open()
    {
        Tap(kGrave);
        ASSERT_TRUE(console->IsEnabled());
    }
    // Only Enter goes through the keyboard; the text is set directly, without key presses. The
    // console must be open, or Enter would not go to its line.
    void TypeLine(const std::string& text)
    {
        console->InputLine()->SetText(text);
        Tap(kEnter);
    }

    eConsole* console = nullptr;
};

TEST_F(Console, LineFeedsBeginLinesOnlyWhenMoreTextFollows)
{
    GUI::ConsolePrint("a\n\nb");
    EXPECT_EQ(Texts(), (std::vector<std::string>{W + "a", W, W + "b"}));
    // The feed is only remembered: the count stays at 3 until the next print brings text, and "c"
    // then begins the fourth line.
    GUI::ConsolePrint("\n");
    EXPECT_EQ(Texts().size(), 3u) << "a final line feed leaves no empty line";
    // The return wipes the prefix together with the "c", which is why the line reads "d" without W
    // in front.
    GUI::ConsolePrint("c\rd");
    EXPECT_EQ(Texts().back(), "d") << "a carriage return empties the line";
}

TEST_F(Console, ALineWiderThan800PixelsGoesOnInItsColour)
{
    const std::string red = "<c(ff0000ff)>";
    // Measured in the style SetUp gave the console, so that perLine matches the console's own
    // count. An advance of 5 gives 160 characters to the line.
    const int advance = GUI::TextAdvance('x', "<s(10)>");
    ASSERT_GT(advance, 0);
    const int perLine = 800 / advance;
    // Two characters short of the width, then five spaces: two fit, the third would pass 800.
    GUI::ConsolePrint(red + std::string(size_t(perLine - 2), 'x') + "     tail <<b\n");
    std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], W + red + std::string(size_t(perLine - 2), 'x') + "  ");
    EXPECT_EQ(texts[1], W + red + "tail <<b") << "the spaces at the break are dropped";
    // The tag is found in the continued line itself, so a further break would carry red on again.
    // The doubled '<' after it is not mistaken for a tag.
    EXPECT_EQ(GUI::LastColorTag(texts[1]), red);

    // A word wider than the panel breaks by characters.
    GUI::ResetConsoleBuffer();
    // At 160 to a line these 330 letters make lines of 160, 160 and 10.
    GUI::ConsolePrint(std::string(size_t(2 * perLine + 10), 'z'));
    texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], W + std::string(size_t(perLine), 'z'));
    EXPECT_EQ(texts[1], W + W + std::string(size_t(perLine), 'z')) << "in the colour of the line before";
    // Still two prefixes and not three: a break carries on only the last colour tag, so they do
    // not pile up over a long text.
    EXPECT_EQ(texts[2], W + W + std::string(10, 'z'));
    // Other tags are measured with the whole line: a larger size breaks sooner.
    GUI::ResetConsoleBuffer();
    const int large = GUI::TextAdvance('x', "<s(12)>");
    ASSERT_GT(large, advance);
    // Exactly two lines' worth at the larger size. With an advance of 6, for example, that is 133
    // letters to a line and 266 in all; measured at the smaller size, the first line would come
    // out longer.
    GUI::ConsolePrint("<s(12)>" + std::string(size_t(2 * (800 / large)), 'x'));
    texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], W + "<s(12)>" + std::string(size_t(800 / large), 'x'));
    // A doubled '<' stays whole across a break.
    GUI::ResetConsoleBuffer();
    std::string angles;
    // At 160 to a line this makes 165 pairs, or 330 characters. Two lines come out because a pair
    // counts as one glyph; counted by characters there would be three.
    for (int i = 0; i < perLine + 5; ++i)
        angles += "<<";
    GUI::ConsolePrint(angles);
    ASSERT_EQ(Texts().size(), 2u);
    for (std::string text : Texts()) {
        // A loop, because the continued line starts with two prefixes. Only '<' characters are
        // left afterwards, and an odd number of them would mean a pair was split.
        while (text.rfind(W, 0) == 0)
            text.erase(0, W.size());
        EXPECT_EQ(text.size() % 2, 0u) << text;
    }
}

TEST_F(Console, TheBufferKeeps500LinesAnd128Commands)
{
    for (int i = 0; i <= 500; ++i)
        GUI::ConsolePrint("line " + std::to_string(i) + "\n");
    std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 500u);
    EXPECT_EQ(texts.front(), W + "line 1") << "the 501st line removed the first";
    EXPECT_EQ(texts.back(), W + "line 500");

    GUI::eConsoleBuffer& buffer = GUI::ConsoleBuffer();
    // A fresh history already holds one empty entry, and it counts towards the 128. Adding c0 to
    // c127 makes 129, which pushes the empty one out; c128 then pushes out c0.
    EXPECT_EQ(buffer.History(), std::vector<std::string>{""});
    for (int i = 0; i < 128; ++i)
        buffer.AddToHistory("c" + std::to_string(i));
    EXPECT_EQ(buffer.History().size(), 128u);
    EXPECT_EQ(buffer.History().front(), "c0") << "the 128th command removed the empty oldest entry";
    buffer.AddToHistory("c128");
    EXPECT_EQ(buffer.History().front(), "c1");
    // c5 is still in the list, so it moves instead of being added, and nothing falls off the
    // front.
    buffer.AddToHistory("c5");
    EXPECT_EQ(buffer.History().back(), "c5");
    EXPECT_EQ(buffer.History().size(), 128u) << "re-entered, moved to the end";
}

TEST_F(Console, LinesFromAnotherThreadWaitForTheMainThread)
{
    std::thread worker([] { Core::eLogStream(0) << "from the loader"; });
    worker.join();
    // A fresh buffer holds one line with nothing but its prefix. The waiting text later goes onto
    // that line instead of beginning another.
    EXPECT_EQ(Texts(), std::vector<std::string>{W}) << "nothing printed on the worker";
    DrawFrame();
    EXPECT_EQ(Texts(), std::vector<std::string>{W + "from the loader"});

    // A burst larger than the queue keeps its newest 2000 texts, in order.
    GUI::ResetConsoleBuffer();
    std::thread burst([] {
        // 2500 texts less the newest 2000 drops t0 to t499. They contain no line feeds, so they
        // run together and break only at the panel's width.
        for (int i = 0; i < 2500; ++i)
            GUI::ConsolePrint("t" + std::to_string(i) + " ");
    });
    burst.join();
    DrawFrame();
    const std::vector<std::string> texts = Texts();
    ASSERT_GT(texts.size(), 1u);
    EXPECT_EQ(texts.front().rfind(W + "t500 t501 ", 0), 0u) << texts.front();
    const std::string& last = texts.back();
    EXPECT_EQ(last.substr(last.size() - 6), "t2499 ");
}

TEST_F(Console, ABackslashContinuesTheLineAndEachLineIsEchoedAsTyped)
{
    TestSupport::LogCapture log;
    Open();
    TypeLine("probe one\\");
    EXPECT_TRUE(g_probeArguments.empty());
    // The backslash has become a space, which is what separates the words once "two" is appended.
    EXPECT_EQ(console->PendingInput(), "probe one ");
    TypeLine("two");
    EXPECT_EQ(g_probeArguments, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(console->PendingInput(), "");
    // The joined command goes into the history, whereas the echo checked below keeps the two lines
    // as they were typed, backslash included.
    EXPECT_EQ(GUI::ConsoleBuffer().History().back(), "probe one two");
    const std::string olive = std::string("<c(") + ColorToText(eRGBAColor(127, 127, 0)) + ")>";
    EXPECT_TRUE(log.Contains(olive + "> probe one\\", 0));
    EXPECT_TRUE(log.Contains(olive + "> two", 0));
    EXPECT_EQ(console->InputLine()->Text(), "");
    // An error of the line comes back in red.
    TypeLine("nosuch");
    EXPECT_TRUE(log.Contains("<c(red)>atom not found : 'nosuch'", 0));
    const std::vector<std::string> texts = Texts();
    // The same message is looked for in the buffer as well, where it must stand as a line of its
    // own behind the prefix.
    EXPECT_NE(std::find(texts.begin(), texts.end(), W + "<c(red)>atom not found : 'nosuch'"), texts.end());
}

TEST_F(Console, UpAndDownWalkTheHistory)
{
    Open();
    // An unknown command is remembered too. The history is now the empty entry at 0 and "abc" at
    // 1, and the walk stops at both ends without wrapping round.
    TypeLine("abc");
    eInputLine* line = console->InputLine();
    GUI::eConsoleBuffer& buffer = GUI::ConsoleBuffer();
    Tap(kUp);
    EXPECT_EQ(line->Text(), "abc");
    Tap(kUp);
    EXPECT_EQ(line->Text(), "") << "the empty oldest entry";
    EXPECT_EQ(buffer.HistoryCursor(), 0);
    Tap(kUp);
    EXPECT_EQ(buffer.HistoryCursor(), 0);
    Tap(kDown);
    EXPECT_EQ(line->Text(), "abc");
    Tap(kDown);
    EXPECT_EQ(line->Text(), "abc");
    EXPECT_EQ(buffer.HistoryCursor(), 1);
}

TEST_F(Console, APinnedViewStaysUntilCtrlEnd)
{
    for (int i = 0; i < 40; ++i)
        GUI::ConsolePrint("line " + std::to_string(i) + "\n");
    Open();
    // ScrollLine counts from 0 and follows the newest line while the view is not pinned, so 40
    // lines give 39.
    EXPECT_EQ(console->ScrollLine(), 39);
    Chord({kLeftCtrl}, kPageUp);
    EXPECT_TRUE(console->IsPinned());
    EXPECT_EQ(console->ScrollLine(), 14) << "the top";
    GUI::ConsolePrint("more\n");
    EXPECT_EQ(console->ScrollLine(), 14);
    // Page Up pins whatever the modifiers; Ctrl+End lets go.
    Chord({kLeftCtrl}, kEnd);
    EXPECT_FALSE(console->IsPinned());
    EXPECT_EQ(console->ScrollLine(), 40);
    Chord({kLeftShift}, kPageUp);
    EXPECT_TRUE(console->IsPinned());
    // One page is 7 lines here, from 40 to 33. With Ctrl the same key went straight to the top.
    EXPECT_EQ(console->ScrollLine(), 33);
    Tap(kEnter);
    EXPECT_FALSE(console->IsPinned()) << "Enter unpins";
}

TEST_F(Console, ClosedItShowsNewLinesFor5SecondsTheNewest16AtMost)
{
    for (int i = 0; i < 20; ++i)
        GUI::ConsolePrint("line " + std::to_string(i) + "\n");
    ASSERT_FALSE(console->IsEnabled());
    DrawFrame();
    const int64_t shown = g_now;
    EXPECT_EQ(console->FirstTimedLine(), 4) << "the newest 16 of 20";
    ASSERT_NE(console->Sprite(), nullptr);
    // Ten milliseconds before the end the lines still show; at exactly 5000 they are gone, so the
    // limit itself no longer counts.
    g_now = shown + 4990;
    EXPECT_EQ(console->FirstTimedLine(), 4);
    g_now = shown + 5000;
    EXPECT_EQ(console->FirstTimedLine(), -1) << "all expired";
    GUI::ConsolePrint("fresh\n");
    DrawFrame();
    EXPECT_EQ(console->FirstTimedLine(), 20) << "the new line at the top";
    g_now += 5000;
    EXPECT_EQ(console->FirstTimedLine(), -1);
}

TEST_F(Console, CompletionRanksTheCommandNames)
{
    for (const char* name : {"s_exe", "r_execute", "execute_all", "xe_test"})
        ActiveTemplate::RegisterCommand(name, &ProbeCommand, "");
    GUI::eATCompletter completer;
    std::vector<std::string> candidates;
    completer.Complete(0, "exe", candidates);
    // "exec" comes from the core commands. Names that begin with the typed text precede those that
    // contain it further on, and xe_test is left out because no 'x' follows an 'e' in it.
    EXPECT_EQ(candidates, (std::vector<std::string>{"exec", "execute_all", "s_exe", "r_execute"}));
    // The list still holds the four names from the call before, so this also shows that Complete
    // empties it.
    EXPECT_EQ(completer.Complete(0, "exec x", candidates), 4);
    EXPECT_TRUE(candidates.empty()) << "arguments are not completed";

    // Typed in the console: the list shows, Tab takes the first.
    Open();
    eInputLine* line = console->InputLine();
    // Pressed as keys and not set with SetText, since the list has to open from typing.
    Tap(18); // 'e'
    Tap(45); // 'x'
    Tap(18);
    ASSERT_TRUE(line->IsCompletionShown());
    EXPECT_EQ(line->CompletionList()->GetItem(0)->Text(), "exec");
    Tap(kTab);
    EXPECT_EQ(line->Text(), "exec ");
}

TEST_F(Console, TheGraveKeyOpensAndClosesTheConsoleAndGivesTheFocusBack)
{
    eProbe* field = NewProbe(desktop, 10, 10, 50, 20, "field");
    field->SetFocusable(true);
    GUI::SetKeyboardFocus(field);
    Open();
    EXPECT_TRUE(console->InputLine()->IsVisible());
    EXPECT_EQ(GUI::GetKeyboardFocus(), console->InputLine());
    GUI::SetKeyboardFocus(field);
    EXPECT_EQ(GUI::GetKeyboardFocus(), console->InputLine()) << "the focus stays on the line while open";
    Tap(kGrave);
    EXPECT_FALSE(console->IsEnabled());
    EXPECT_FALSE(console->InputLine()->IsVisible());
    EXPECT_EQ(GUI::GetKeyboardFocus(), field);
    EXPECT_EQ(console->InputLine()->Text(), "") << "the grave key typed nothing";
}

// The remembered dialog may have gone meanwhile: closing then leaves the
// focus with the game's default dialog instead of taking it from everyone.
TEST_F(Console, ClosingGivesTheFocusBackOnlyToARememberedDialogThatCanTakeIt)
{
    eProbe* game = NewProbe(desktop, 0, 300, 50, 20, "game");
    game->SetFocusable(true);
    g_gameView = game;
    GUI::SetDefaultFocusSource(&GameView);
    // Each round makes the remembered dialog unable to take the focus in another way: destroyed,
    // disabled, not focusable, hidden.
    for (int way = 0; way < 4; ++way) {
        eProbe* field = NewProbe(desktop, 10, 10, 50, 20, "field");
        field->SetFocusable(true);
        GUI::SetKeyboardFocus(field);
        Open();
        {
            // Destroyed from inside its own dispatch: its deletion waits for the next tick.
            GUI::eDispatchScope scope(field);
            if (way == 0)
                field->Destroy();
            else if (way == 1)
                field->SetEnabled(false);
            else if (way == 2)
                field->SetFocusable(false);
            else
                field->SetVisible(false);
            Tap(kGrave);
        }
        EXPECT_FALSE(console->IsEnabled());
        EXPECT_EQ(GUI::GetKeyboardFocus(), game) << way;
        // In round 0 the field has already been destroyed. The tick then carries out the deletion
        // before the next round makes a new field.
        if (way != 0)
            field->Destroy();
        Tick();
    }
}

// A click on the completion list pulls the focus back to the line; the
// list, hidden with the closed console, never gets the focus afterwards.
TEST_F(Console, AClickOnTheCompletionListLeavesNoFocusOnItOnceClosed)
{
    eProbe* field = NewProbe(desktop, 10, 10, 50, 20, "field");
    field->SetFocusable(true);
    GUI::SetKeyboardFocus(field);
    Open();
    eInputLine* line = console->InputLine();
    Tap(18); // 'e'
    Tap(45); // 'x'
    ASSERT_TRUE(line->IsCompletionShown());
    DrawFrame();
    eListboxItem* row = line->CompletionList()->GetItem(0);
    ASSERT_EQ(row->Parent(), line->CompletionList());
    // The middle of the row in its own coordinates, turned into the screen position that Click
    // needs.
    const Point2i at = row->ToScreen(Point2i(row->Width() / 2, row->Height() / 2));
    Click(at.x, at.y);
    EXPECT_EQ(GUI::GetKeyboardFocus(), line);
    Tap(kGrave);
    EXPECT_FALSE(line->CompletionList()->IsVisible());
    EXPECT_EQ(GUI::GetKeyboardFocus(), field);
}

TEST_F(Console, DestroyedWhileOpenItDoesNotPullTheFocusBackIntoItself)
{
    eProbe* game = NewProbe(desktop, 0, 300, 50, 20, "game");
    game->SetFocusable(true);
    g_gameView = game;
    GUI::SetDefaultFocusSource(&GameView);
    Open();
    ASSERT_EQ(GUI::GetKeyboardFocus(), console->InputLine());
    {
        // The scope holds the deletion back, so the focus can be checked while the console is
        // destroyed but still in memory, and again after the tick has deleted it. From then on the
        // fixture's console pointer is stale; TearDown does not touch it.
        GUI::eDispatchScope scope(console);
        console->Destroy();
        EXPECT_EQ(GUI::GetKeyboardFocus(), game) << "not the line of the console on its way out";
    }
    Tick();
    EXPECT_EQ(GUI::GetKeyboardFocus(), game);
}

} // namespace
} // namespace GuiTest
