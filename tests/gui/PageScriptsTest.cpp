// Page scripts: ".ps" files read into the page-script core, the page hooks
// (create with its key bindings, show, commands, destroy), the page actions
// and creators, and what happens when a script closes its own page.
#include "PictureFixture.h"
#include "TestSupport.h"

#include "core/eTags.h"
#include "data/eDDABinders.h"
#include "data/eDDAPack.h"
#include "data/eText.h"
#include "gui/eButton.h"
#include "gui/eDialogPage.h"
#include "gui/ePageScripts.h"
#include "gui/ePages.h"
#include "script/events/eScriptEvaluators.h"

#include <string>

namespace GuiTest {
namespace {

// The scroller of the front end, as a test double: notification 3 when its text ends.
class eTestScroller : public eDialog
{
public:
    void Finish() { Notify(3); }
};
eDialog* MakeScroller() { return new eTestScroller(); }
GUI::eDialogRecord g_scrollerRecord{"text_scroller", &MakeScroller};

// A page with two reflected values; what they held when it went stays behind.
int g_lastCounter = 0;
std::string g_lastNote;
class eMarkPage : public eDialogPage
{
public:
    ~eMarkPage() override
    {
        g_lastCounter = counter;
        g_lastNote = note;
    }
    // The marks start empty before the create handler runs.
    void OnCreate() override
    {
        if (GetScript())
            DDA::Pack(std::string(), GetScript()->Variable("log"));
        eDialogPage::OnCreate();
    }
    void Describe() override
    {
        DDA::PropertyInt("counter", counter);
        DDA::PropertyString("note", note);
    }
    int counter = 0;
    std::string note;
};
eDialog* MakeMarkPage() { return new eMarkPage(); }
GUI::eDialogRecord g_pageRecords[] = {{"p1", &MakeMarkPage}, {"p2", &MakeMarkPage}, {"p3", &MakeMarkPage}};

std::string Mark(const std::string& mark)
{
    return "{set \"$log\" {add \"$log\" \"" + mark + "\"}}";
}

class PageScripts : public PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        Script::ReleaseStandardKeywords();
        Script::RegisterStandardKeywords();
        Script::ResetExecution();
        GUI::RegisterDialog(g_scrollerRecord);
        for (GUI::eDialogRecord& record : g_pageRecords)
            GUI::RegisterDialog(record);
        SetRegistry("interfaceskin/main_menu_skin/dialog/text_style", "<s(10)>");
        RegistryRead();
        GUI::ResetPages();
        g_lastCounter = 0;
        g_lastNote.clear();
    }
    void TearDown() override
    {
        GUI::ResetPages();
        for (GUI::eDialogRecord& record : g_pageRecords)
            GUI::UnregisterDialog(record);
        GUI::UnregisterDialog(g_scrollerRecord);
        PictureFixture::TearDown();
        Script::PageCore().Clear();
        Script::ResetExecution();
    }
    // One script file "/interface/pages/script/test.ps" of blocks, read as at GUI start-up.
    void Load(const std::string& blocks)
    {
        PutText("/interface/pages/script/test.ps", "{script\n" + blocks + "\n}\n");
        GUI::LoadPageScripts();
    }
    eMarkPage* Page(const std::string& name, const std::string& scripts)
    {
        eTags set;
        set.Parse(scripts, ' ');
        return dynamic_cast<eMarkPage*>(GUI::ShowPage(name, set, false));
    }
    static std::string Log(eDialogPage* page)
    {
        std::string text;
        DDA::UnpackStr(text, page->GetScript()->Variable("log"));
        return text;
    }
};

TEST_F(PageScripts, EqualSetsShareATableAndAPageGetsOnlyTheScriptsItNames)
{
    Load("{\"a\" {on \"show\" " + Mark("a") + "}}\n{\"a b\" {on \"show\" " + Mark("b") + "}}");
    eMarkPage* p1 = Page("p1", "a b");
    eMarkPage* p2 = Page("p2", "b a");
    eMarkPage* p3 = Page("p3", "a");
    ASSERT_TRUE(p1 && p2 && p3);
    EXPECT_EQ(p1->GetFunctionTable(), p2->GetFunctionTable());
    EXPECT_NE(p1->GetFunctionTable(), p3->GetFunctionTable());
    // "show" runs at each activation; p3 lacks the script "a b".
    EXPECT_EQ(Log(p1), "ab");
    EXPECT_EQ(Log(p3), "a");
    p1->Activate();
    EXPECT_EQ(Log(p1), "abab");
    // Without names a page has no handler.
    EXPECT_EQ(GUI::ShowPage("", eTags::Empty(), false)->GetScript(), nullptr);
}

TEST_F(PageScripts, TwoCreateHandlersRunInReadingOrderUnlessTheLaterOverloads)
{
    Load("{\"x\" {on create " + Mark("1") + "} {on destroy {dda \"note\" \"$log\"}}}\n" + //
         "{\"x y\" {on create " + Mark("2") + "}}\n" +                              //
         "{\"x z\" {on create overload " + Mark("3") + "}}");
    eMarkPage* both = Page("p1", "x y");
    eMarkPage* only = Page("p2", "x z");
    EXPECT_EQ(Log(both), "12");
    EXPECT_EQ(Log(only), "3");
    // The destroy handler runs at detach, with the page's variables.
    both->Destroy();
    EXPECT_EQ(GUI::GetPage("p1", true), nullptr);
    EXPECT_EQ(g_lastNote, "12");
}

TEST_F(PageScripts, AlignAndPercentActionsPlaceTheTarget)
{
    Load("{\"x\" {on create"
         " {dialog \"dialog\" {size 1024 768}"
         "   {dialog \"dialog\" {size_percent 50 50.0} {align end center}}}"
         " {dialog \"corner\"}}}");
    eMarkPage* page = Page("p1", "x");
    eDialog* inner = page->FindDialog("dialog/dialog");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Size(), (Point2i{512, 384}));
    EXPECT_EQ(inner->Position(), (Point2i{1024 - 512, (768 - 384) / 2}));
    // No class "corner": warned, nothing made.
    EXPECT_EQ(page->FindDialog("corner"), nullptr);
}

// 1e39 reads as an infinite float; of a parent with no size it is NaN. A
// dialog far out inside another far out still has its place on the screen.
TEST_F(PageScripts, PercentagesPastEveryPixelStopFarOutAndNaNIsZero)
{
    constexpr int32_t kFar = 1 << 24;
    Load("{\"x\" {on create"
         " {dialog \"dialog\" {size 100 100}"
         "   {dialog \"dialog\" {location_percent 1e30 -1e39} {size 0 0}"
         "     {dialog \"dialog\" {size_percent 1e39 -1e39} {location_percent -1e39 1e39}}}}}}"
         " {\"y\" {on create"
         " {dialog \"dialog\" {size 100 100} {location_percent 1e30 1e30}"
         "   {dialog \"dialog\" {size_percent 1e30 50} {location_percent 1e30 -1e30}}}}}");
    eMarkPage* page = Page("p1", "x");
    eDialog* middle = page->FindDialog("dialog/dialog");
    eDialog* inner = page->FindDialog("dialog/dialog/dialog");
    ASSERT_NE(middle, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(middle->Position(), (Point2i{kFar, -kFar}));
    EXPECT_EQ(inner->Size(), (Point2i{0, 0}));
    EXPECT_EQ(inner->Position(), (Point2i{0, 0}));

    eMarkPage* other = Page("p2", "y");
    eDialog* outer = other->FindDialog("dialog");
    eDialog* far = other->FindDialog("dialog/dialog");
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(outer->Position(), (Point2i{kFar, kFar}));
    EXPECT_EQ(far->Position(), (Point2i{kFar, -kFar}));
    EXPECT_EQ(far->Size(), (Point2i{kFar, 50}));
    const Point2i origin = other->ToScreen(Point2i(0, 0));
    EXPECT_EQ(far->ToScreen(Point2i(0, 0)), (Point2i{origin.x + 2 * kFar, origin.y}));
    EXPECT_EQ(far->ToScreen(far->Size()).x, origin.x + 3 * kFar);
}

TEST_F(PageScripts, AlignWordsAreCheckedAsTheFileIsRead)
{
    // The last word of the form from a macro, and a navigation's exit in the last place.
    Load("(define \"mid\" center) (define \"out\" {navigation exit})\n"
         "{\"x\" {on create {dialog \"dialog\" {size 100 50} {align end (\"mid\")}} (\"out\")}}");
    eMarkPage* page = Page("p1", "x");
    EXPECT_EQ(page->FindDialog("dialog")->Position(), (Point2i{640 - 100, (480 - 50) / 2}));

    for (const char* form : {"{align end middle}", "{align \"end\" center}", "{navigation into}"}) {
        PutText("/interface/pages/script/test.ps", std::string("{script {\"x\" {on create\n") + form + "}}}");
        try {
            GUI::LoadPageScripts();
            ADD_FAILURE() << "no error for " << form;
        } catch (const TestSupport::FatalError& e) {
            const std::string what = e.what();
            EXPECT_TRUE(what.find("unexpected token") != std::string::npos ||
                        what.find("Identifier expected!") != std::string::npos)
                << what;
            EXPECT_NE(what.find("test.ps\", line 2"), std::string::npos) << what;
        }
    }
}

TEST_F(PageScripts, ACreatorReplacesASameNamedChildAndLaterActionsActOnTheOldTarget)
{
    Load("{\"x\" {on create"
         " {dialog \"dialog\" {size 10 10}}"
         " {dialog \"dialog\" {size 20 20} {text \"inner\"}}"
         " {text \"outer\"} {size 300 200}}}");
    eMarkPage* page = Page("p1", "x");
    ASSERT_EQ(page->Children().size(), 1u);
    eDialog* child = page->FindDialog("dialog");
    EXPECT_EQ(child->Size(), (Point2i{20, 20}));
    EXPECT_EQ(child->Text(), "inner");
    EXPECT_EQ(page->Text(), "outer");
    EXPECT_EQ(page->Size(), (Point2i{300, 200}));
}

TEST_F(PageScripts, AnUnregisteredClassWarnsWithFileAndLineAndSkipsItsActions)
{
    TestSupport::LogCapture log;
    Load("{\"x\" {on create\n"
         " {dialog \"no_such_class\" " + Mark("nested") + "}\n"
         " {scroller \"story\" " + Mark("scroll") + "}\n" + Mark("after") + "}}");
    GUI::UnregisterDialog(g_scrollerRecord);
    eMarkPage* page = Page("p1", "x");
    EXPECT_EQ(Log(page), "after");
    EXPECT_TRUE(log.Contains("No dialog class 'no_such_class'", 2));
    EXPECT_TRUE(log.Contains("test.ps\", line 3", 2));
    // The scroller's warning names the class that is missing, not the scroller.
    EXPECT_TRUE(log.Contains("No dialog class 'text_scroller': the creator \"story\"", 2));
    EXPECT_TRUE(log.Contains("test.ps\", line 4", 2));
    EXPECT_TRUE(page->Children().empty());
}

TEST_F(PageScripts, ButtonAndEndEventsRunByTheSourcesName)
{
    Load("{\"x\" {on create {button \"go\"} {button \"stop\"} {scroller \"story\"} {button_arrange}"
         "   {dialog \"dialog\" {button \"inner\"}}}"
         " {on button \"go\" " + Mark("g") + "} {on end \"story\" " + Mark("e") + "}"
         " {on button \"inner\" " + Mark("i") + "}}");
    eMarkPage* page = Page("p1", "x");
    auto* go = dynamic_cast<eTextbutton*>(page->FindDialog("go"));
    eDialog* stop = page->FindDialog("stop");
    auto* story = dynamic_cast<eTestScroller*>(page->FindDialog("story"));
    ASSERT_TRUE(go && stop && story);
    // Stacked up from the far corner, first at the bottom.
    EXPECT_EQ(go->Position(), (Point2i{640 - go->Width(), 480 - go->Height()}));
    EXPECT_EQ(stop->Y(), go->Y() - stop->Height());
    EXPECT_EQ(go->Text(), "go") << "the name's text, untranslated";
    go->Notify(eButton::kNotifyClick);
    stop->Notify(eButton::kNotifyClick);
    story->Finish();
    EXPECT_EQ(Log(page), "ge");
    // A button made inside another creator reports to the page all the same.
    page->FindDialog("dialog/inner")->Notify(eButton::kNotifyClick);
    EXPECT_EQ(Log(page), "gei");
    // Pressed for real: the pointer over it, a click.
    Click(go->X() + 2, go->Y() + 2);
    EXPECT_EQ(Log(page), "geig");
}

TEST_F(PageScripts, KeyEventsRunOnlyUnderThePlainSpellingOfTheirCombination)
{
    Load("{\"x\" {on key \"CTRL + KEY_S\" " + Mark("s") + "} {on key \"ctrl+key_a\" " + Mark("a") + "}"
         " {on key \"KEY_ESCAPE\" " + Mark("x") + "} {on key \"key_esc\" " + Mark("e") + "}}");
    eMarkPage* page = Page("p1", "x");
    int keys = 0;
    for (const GUI::eNotifyEntry& entry : page->NotifyMap())
        keys += entry.command == Script::eFunctionTablePage::kCommandKey;
    EXPECT_EQ(keys, 4) << "every spelling binds its key";
    GUI::SetKeyboardFocus(page);
    Chord({29}, 31); // Ctrl + S
    Chord({29}, 30); // Ctrl + A: bound, but "ctrl+key_a" is not how it is printed
    Tap(1);          // Escape: its plain name is "KEY_ESC"
    EXPECT_EQ(Log(page), "se");
}

TEST_F(PageScripts, NavigationIntoALocationThatIsNotThereStops)
{
    Load("{\"x\" {on create {navigation enter \"campaign\"}}}");
    EXPECT_FATAL(Page("p1", "x"), "Page location \"campaign\" not found");
}

TEST_F(PageScripts, AKeyThatNamesNoKeyStopsWithItsText)
{
    Load("{\"x\"\n{on key \"CTRL + KEY_NOPE\"}}");
    EXPECT_FATAL(Page("p1", "x"), "Invalid key for bind: \"CTRL + KEY_NOPE\"\nfile \"/interface/pages/script/test.ps\", line 3");
}

TEST_F(PageScripts, DdaSetsAPropertyOfThePageAndDelaysFireInThePagesContext)
{
    Load("{\"x\" {on create {dda \"counter\" 5} {delay 1 {text \"later\"} {dda \"counter\" 6}}}}");
    eMarkPage* page = Page("p1", "x");
    EXPECT_EQ(page->counter, 5);
    RunUntil(500);
    EXPECT_EQ(page->Text(), "");
    RunUntil(1100);
    EXPECT_EQ(page->Text(), "later");
    EXPECT_EQ(page->counter, 6);
}

TEST_F(PageScripts, AHandlerClosingItsOwnPageRunsToItsEndAndThePageGoesAtTheNextTick)
{
    Load("{\"x\" {on create {button \"close\"} {button \"back\"}}"
         " {on button \"close\" " + Mark("1") + " {dialog_close \"/p1\"} " + Mark("2") + " {text \"gone\"}}"
         " {on button \"back\" {page_back} " + Mark("b") + "}"
         " {on destroy " + Mark("d") + " {dda \"note\" \"$log\"}}}");
    eMarkPage* page = Page("p1", "x");
    SoftLink<eDialog> alive(page);
    // With no history "page_back" does nothing.
    page->FindDialog("back")->Notify(eButton::kNotifyClick);
    EXPECT_EQ(Log(page), "b");
    eDialog* close = page->FindDialog("close");
    close->Notify(eButton::kNotifyClick);
    // Out of the tree at once, the run goes on to its end on the page
    // waiting for deletion, and the destroy handler runs when it goes.
    EXPECT_EQ(GUI::GetPage("p1", true), nullptr);
    ASSERT_NE(alive.Get(), nullptr);
    EXPECT_EQ(page->Text(), "gone");
    Tick();
    EXPECT_EQ(alive.Get(), nullptr);
    EXPECT_EQ(g_lastNote, "b12d");
    EXPECT_EQ(Script::ContextDepth(), 0u);
}

TEST_F(PageScripts, NoPathClosesTheDesktop)
{
    TestSupport::LogCapture log;
    Load("{\"x\" {on create {button \"go\"}}"
         " {on button \"go\" {dialog_close \"/\"} {dialog_close \"..\"} {dialog \"..\"} " + Mark("g") + "}}");
    eMarkPage* page = Page("p1", "x");
    page->FindDialog("go")->Notify(eButton::kNotifyClick);
    Tick();
    EXPECT_EQ(GUI::GetDesktop(), desktop);
    EXPECT_EQ(GUI::GetPage("p1", true), page);
    EXPECT_EQ(Log(page), "g");
    EXPECT_TRUE(log.Contains("A page script does not close the desktop (path \"/\")", 2));
    EXPECT_TRUE(log.Contains("A page script does not close the desktop (path \"..\")", 2));
}

TEST_F(PageScripts, ADestroyHandlerClosingItsOwnPageRunsOnce)
{
    Load("{\"x\" {on destroy {set \"$n\" {add \"$n\" 1}} {dialog_close \"/p1\"} {dda \"counter\" \"$n\"}}"
         " {on create {set \"$n\" 0}}}");
    eMarkPage* page = Page("p1", "x");
    page->Destroy();
    Tick();
    EXPECT_EQ(g_lastCounter, 1);
    EXPECT_EQ(GUI::GetPage("p1", true), nullptr);
    EXPECT_EQ(Script::ContextDepth(), 0u);
}

TEST_F(PageScripts, ShutdownClearsTheCoreAndTheGlobalKeywordsStayUsable)
{
    Load("{\"x\" {on create {if {eq {itos 4} \"4\"} " + Mark("i") + "}}}");
    EXPECT_EQ(Log(Page("p1", "x")), "i");
    GUI::ReleaseDesktop();
    GUI::ShutdownPages();
    EXPECT_TRUE(Script::PageCore().Blocks().empty());
    GUI::CreateDesktop();
    desktop = GUI::GetDesktop();
    // Read again after the shutdown: the page keywords and the language's own still work.
    Load("{\"x\" {on create {if {eq {itos 5} \"5\"} " + Mark("j") + "} {text \"again\"}}}");
    eMarkPage* page = Page("p1", "x");
    EXPECT_EQ(Log(page), "j");
    EXPECT_EQ(page->Text(), "again");
}

} // namespace
} // namespace GuiTest
