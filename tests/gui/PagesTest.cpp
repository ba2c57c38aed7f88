// The page registry: pages made by registered name on first use, one
// current page, switches (the inner one wins), the history going back to a
// page made anew or shown again, and the fatal errors of names that make
// no page.
#include "GuiFixture.h"
#include "TestSupport.h"

#include "core/eTags.h"
#include "gui/eDialogPage.h"
#include "gui/ePages.h"

#include <functional>
#include <map>
#include <utility>

namespace GuiTest {
namespace {

// What each name's pages do when they are created and deactivated.
std::map<std::string, std::function<void()>> g_onCreate, g_onDeactivated;
// Counts how often OnCreate has run for a name since SetUp or since a test cleared it, which tells
// a page made anew from the same page shown again.
std::map<std::string, int> g_made;

// One class stands behind the page names of the table below: Name() picks the hook and the
// counter, so a page must have its name before OnCreate runs.
class eTestPage : public eDialogPage
{
public:
    void OnCreate() override
    {
        eDialogPage::OnCreate();
        ++g_made[Name()];
        // Looked up with find, because operator[] would insert an empty function, and calling that
        // throws.
        if (auto hook = g_onCreate.find(Name()); hook != g_onCreate.end())
            hook->second();
    }
    void ShowScript() override { ++shows; }
    // The hook runs last, after the count, because it may start a switch itself. No member of the
    // page is touched once it returns.
    void OnDeactivated() override
    {
        ++deactivations;
        if (auto hook = g_onDeactivated.find(Name()); hook != g_onDeactivated.end())
            hook->second();
    }
    int shows = 0;
    int deactivations = 0;
};

eDialog* MakeTestPage() { return new eTestPage(); }
eDialog* MakeDialog() { return new eDialog(); }
eDialog* MakeNothing() { return nullptr; }

// "notpage" and "nothing" have creators that give a plain dialog and a null pointer, so both are
// known names that still make no page.
GUI::eDialogRecord g_records[] = {
    {"a", &MakeTestPage}, {"b", &MakeTestPage},   {"c", &MakeTestPage},      {"outer", &MakeTestPage},
    {"notpage", &MakeDialog}, {"nothing", &MakeNothing},
};

class Pages : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        for (GUI::eDialogRecord& record : g_records)
            GUI::RegisterDialog(record);
        // The maps outlive a test, and a hook may hold a reference to a local of the test that set
        // it. Leftovers must go before the next test makes or leaves a page.
        g_onCreate.clear();
        g_onDeactivated.clear();
        g_made.clear();
    }
    void TearDown() override
    {
        // The registry forgets its pages before the base fixture tears down, so no page or history
        // entry is carried into the next test.
        GUI::ResetPages();
        GuiFixture::TearDown();
    }
    // Returns what ShowPage gives, which is the page current at the end and not always the named
    // one, since a nested switch may have won. The cast holds just for names made by MakeTestPage.
    static eTestPage* Show(const std::string& name, bool destroyOld = false)
    {
        return static_cast<eTestPage*>(GUI::ShowPage(name, destroyOld));
    }
    // With true GetPage only looks the name up and gives null when there is no such page, so a
    // check never makes the page it asks about.
    static eTestPage* Find(const std::string& name)
    {
        return static_cast<eTestPage*>(GUI::GetPage(name, true));
    }
};

TEST_F(Pages, ANewPageIsNamedUnderTheDesktopHiddenHitTestableAndOfItsSize)
{
    // With false a missing page is made, but making it does not show it or make it current.
    eDialogPage* page = GUI::GetPage("a", false);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Name(), "a");
    EXPECT_EQ(page->Parent(), desktop);
    EXPECT_FALSE(page->IsVisible());
    EXPECT_TRUE(page->HasInputFlag(eDialog::InputHitTest));
    EXPECT_EQ(page->Size(), desktop->Size());
    EXPECT_EQ(GUI::GetCurrentPage(), nullptr) << "not current until shown";
    EXPECT_EQ(page->GetScript(), nullptr);
    EXPECT_EQ(GUI::GetPage("a", false), page) << "found again";
    // The desktop's size changes reach every page.
    desktop->SetSize(800, 600);
    EXPECT_EQ(page->Size(), (Point2i{800, 600}));
}

TEST_F(Pages, ShowingTheCurrentPageAgainChangesNothing)
{
    eTestPage* a = Show("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GUI::GetCurrentPage(), a);
    EXPECT_TRUE(a->IsShown());
    EXPECT_EQ(a->shows, 1);
    // A switch to the page that is already current returns it without deactivating it or running
    // its show event.
    EXPECT_EQ(Show("a"), a);
    EXPECT_EQ(a->shows, 1) << "no show event while it is visible and enabled";
    EXPECT_EQ(a->deactivations, 0);
}

TEST_F(Pages, ASwitchStartedWhileAPageIsMadeWins)
{
    // The test compares with this starting value, as the counter need not stand at 0 here.
    const int switches = GUI::PageSwitchCount();
    // This runs inside OnCreate, so "b" is shown completely while the call for "outer" is still
    // waiting for its page.
    g_onCreate["outer"] = [] { GUI::ShowPage("b", false); };
    eTestPage* shown = Show("outer");
    eTestPage* outer = Find("outer");
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(shown, Find("b"));
    EXPECT_EQ(GUI::GetCurrentPage(), Find("b"));
    EXPECT_FALSE(outer->IsVisible()) << "the outer call does not activate its page";
    EXPECT_EQ(outer->shows, 0);
    // And one started by the deactivated page.
    g_onDeactivated["b"] = [] { GUI::ShowPage("c", false); };
    // "a" is made, then "b" is deactivated to make room, and its hook shows "c" before "a" could
    // be activated.
    eTestPage* current = Show("a");
    EXPECT_EQ(current, Find("c"));
    EXPECT_EQ(Find("b")->deactivations, 1);
    EXPECT_FALSE(Find("a")->IsVisible());
    // Overtaken switches count too: "outer", "b", "a" and "c" make four.
    EXPECT_EQ(GUI::PageSwitchCount(), switches + 4);
}

TEST_F(Pages, GoingBackToADestroyedPageMakesItAnew)
{
    eTestPage* a = Show("a");
    // The empty name stands for the current page, so "a" is what gets stored.
    GUI::PushPageHistory("");
    EXPECT_EQ(GUI::PageHistorySize(), 1u);
    EXPECT_EQ(GUI::PageHistoryAt(0), "a");
    eTestPage* b = Show("b", true);
    EXPECT_EQ(Find("a"), nullptr) << "destroyed with the switch";
    EXPECT_TRUE(b->IsShown());
    // The history holds names, not pointers, so the entry survives the destruction of its page and
    // the name is enough to make a second one.
    ASSERT_TRUE(GUI::PageBack(false));
    eTestPage* again = Find("a");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(g_made["a"], 2);
    EXPECT_EQ(GUI::GetCurrentPage(), again);
    EXPECT_EQ(again->shows, 1);
    EXPECT_FALSE(b->IsVisible()) << "kept, hidden";
    EXPECT_EQ(GUI::PageHistorySize(), 0u);
    EXPECT_FALSE(GUI::PageBack(false)) << "an empty history";
    (void)a;
}

TEST_F(Pages, ASwitchFromThePageThatADestroyingSwitchTakesAwayWins)
{
    // The old page's deactivation (run by its destruction) switches pages:
    // to another one, then back to its own name, which makes it anew.
    struct eCase
    {
        const char* target;
        const char* current;
    };
    for (const eCase& c : {eCase{"c", "c"}, eCase{"a", "a"}}) {
        SCOPED_TRACE(c.target);
        Show("a");
        // Cleared after the first "a" is made, so that the count below covers the destroying
        // switch alone.
        g_made.clear();
        const std::string target = c.target;
        // Lets the hook switch one time. It is set to false before the nested ShowPage, so the new
        // "a" can be deactivated later without showing itself again.
        bool once = true;
        g_onDeactivated["a"] = [target, &once] {
            if (std::exchange(once, false))
                GUI::ShowPage(target, false);
        };
        eTestPage* shown = Show("b", true);
        eTestPage* current = Find(c.current);
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(shown, current);
        EXPECT_EQ(GUI::GetCurrentPage(), current);
        EXPECT_TRUE(current->IsShown());
        EXPECT_FALSE(Find("b")->IsVisible()) << "the outer switch does not activate its page";
        EXPECT_EQ(g_made["a"], target == "a" ? 1 : 0) << "the page being destroyed is made anew";
        // Both remaining pages are closed, so the next case starts with none of them left over.
        GUI::ClosePage("b");
        GUI::ClosePage(c.current);
    }
}

TEST_F(Pages, GoingBackToAHiddenPageShowsTheSamePageAgain)
{
    eTestPage* a = Show("a");
    GUI::PushPageHistory("");
    Show("b");
    EXPECT_FALSE(a->IsVisible());
    EXPECT_EQ(a->deactivations, 1);
    // The page was hidden and not destroyed, so going back finds it by name: its show count rises
    // to 2 while g_made stays at 1.
    ASSERT_TRUE(GUI::PageBack(false));
    EXPECT_EQ(GUI::GetCurrentPage(), a);
    EXPECT_EQ(a->shows, 2) << "its show event runs again";
    EXPECT_EQ(g_made["a"], 1);
}

TEST_F(Pages, APageWaitingForItsDestructionIsGoneForTheRegistry)
{
    eTestPage* a = Show("a");
    {
        // A's own button asks for the switch: A is busy and dies at the next tick.
        GUI::eDispatchScope busy(a);
        // The registry drops "a" at once although the dialog itself lives on, so its name is free
        // for a new page before the old one is gone.
        Show("b", true);
        EXPECT_EQ(Find("a"), nullptr);
        ASSERT_TRUE(a->HasFlag(eDialog::FlagDestroyPending));
        eTestPage* fresh = Show("a");
        EXPECT_NE(fresh, a) << "a new page, not the dying one";
        EXPECT_EQ(GUI::GetCurrentPage(), fresh);
    }
    // The scope has ended, so the tick can carry out the waiting destruction. It must take the old
    // page and leave the new one registered under the same name.
    Tick();
    EXPECT_EQ(g_made["a"], 2);
    EXPECT_NE(Find("a"), nullptr);
}

TEST_F(Pages, NamesThatMakeNoPageAreFatal)
{
    // An unregistered name and a creator that returns null end in the same message; a dialog of
    // the wrong class has its own.
    EXPECT_FATAL(GUI::ShowPage("missing", false), "Page 'missing' not found");
    EXPECT_FATAL(GUI::ShowPage("nothing", false), "Page 'nothing' not found");
    EXPECT_FATAL(GUI::GetPage("notpage", false), "Dialog 'notpage' is not a eDialogPage");
    EXPECT_EQ(GUI::GetPage("missing", true), nullptr) << "a lookup alone says nothing";
    EXPECT_EQ(GUI::CreateDialog("nothing", desktop), nullptr) << "a creator that gives nothing";
    EXPECT_EQ(GUI::GetCurrentPage(), nullptr);
}

TEST_F(Pages, NamesKeepTheirCaseAndTheEmptyNameMakesAPlainPage)
{
    eDialogPage* lower = GUI::GetPage("a", false);
    // Only "a" has a record, yet "A" finds its creator: case is ignored for the creator but kept
    // for the page's name, so these are two pages.
    eDialogPage* upper = GUI::GetPage("A", false);
    EXPECT_NE(lower, upper);
    EXPECT_EQ(upper->Name(), "A");
    eDialogPage* plain = GUI::GetPage("", false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(dynamic_cast<eTestPage*>(plain), nullptr);
    EXPECT_EQ(GUI::GetPage("", true), plain);
    GUI::ShowPage("", false);
    EXPECT_EQ(GUI::GetCurrentPage(), plain);
    GUI::ClosePage("");
    EXPECT_EQ(GUI::GetPage("", true), plain) << "the empty name of the current page closes nothing";
}

TEST_F(Pages, WithoutACurrentPageTheEmptyNameDoesNothing)
{
    GUI::PushPageHistory("");
    EXPECT_EQ(GUI::PageHistorySize(), 0u);
    GUI::ClosePage("");
    GUI::PopPageHistory();
    GUI::ClosePage("nobody");
    EXPECT_EQ(GUI::PageHistorySize(), 0u);
    eTestPage* a = Show("a");
    // A name can be pushed without its page existing; the empty name after it adds the current "a"
    // at index 1, the newest end.
    GUI::PushPageHistory("b");
    GUI::PushPageHistory("");
    EXPECT_EQ(GUI::PageHistoryAt(1), "a");
    GUI::PopPageHistory();
    EXPECT_EQ(GUI::PageHistorySize(), 1u);
    GUI::ClosePage("");
    EXPECT_EQ(Find("a"), nullptr);
    EXPECT_EQ(GUI::GetCurrentPage(), nullptr) << "a closed page is no longer current";
    EXPECT_EQ(GUI::GetPage("a", false)->Name(), "a") << "made anew";
    (void)a;
}

TEST_F(Pages, ResettingForgetsWithoutDestroying)
{
    eTestPage* a = Show("a");
    GUI::PushPageHistory("");
    // The pointer stays usable afterwards, because the page is still a child of the desktop and
    // just its registration is gone.
    GUI::ResetPages();
    EXPECT_EQ(GUI::GetCurrentPage(), nullptr);
    EXPECT_EQ(GUI::PageHistorySize(), 0u);
    EXPECT_EQ(Find("a"), nullptr);
    EXPECT_EQ(a->Parent(), desktop) << "still there";
    GUI::LoadPageScripts();
    EXPECT_EQ(GUI::GetCurrentPage(), nullptr);
}

} // namespace
} // namespace GuiTest
