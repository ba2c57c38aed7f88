// The test page's question before quitting, on the real headless device at
// 1024 x 768: the confirm box stands centred over the page with its active
// title bar and its shadow; dragged by its title bar with injected mouse
// records it reads back at its new place, shadow and all; Enter then
// answers yes (5) and the program is asked to quit, while Escape only
// closes the box.
#include "GuiFrameFixture.h"

#include "core/eMainLoop.h"
#include "gui/eButton.h"
#include "gui/eDialogBox.h"
#include "gui/eDialogPage.h"
#include "gui/eFocus.h"
#include "gui/eGroup.h"
#include "gui/ePages.h"
#include "gui/eStandardBoxes.h"
#include "gui/eStaticText.h"
#include "platform/input/eInputDevice.h"

namespace {

using namespace GuiFrameTest;

constexpr uint32_t kActiveTitle = 0x3f5a74;
constexpr int kEnter = 28, kEscape = 1;

class QuitQuestion : public GuiFrame
{
protected:
    void TearDown() override
    {
        Core::ClearQuitRequest();
        GuiFrame::TearDown();
    }
    void PointAt(const Point2i& at)
    {
        Platform::Input::InjectCursorPosition(at.x, at.y);
        Input::PollDevices();
    }
    void LeftButton(bool down)
    {
        Platform::Input::InjectMouseButton(0, down, m_stamp += 1000);
        Input::PollDevices();
    }
    void Tap(int key)
    {
        Platform::Input::InjectKey(uint8_t(key), true, m_stamp += 1000);
        Input::PollDevices();
        Platform::Input::InjectKey(uint8_t(key), false, m_stamp += 1000);
        Input::PollDevices();
    }
    eConfirmBox* Ask()
    {
        eDialog* quit = GUI::GetCurrentPage()->FindDialog("dialog/quit");
        PointAt(quit->ToScreen({quit->Width() / 2, quit->Height() / 2}));
        LeftButton(true);
        LeftButton(false);
        return dynamic_cast<eConfirmBox*>(desktop->FindDialog("quit_question"));
    }
    // The box's title bar, its shadow right of its far edge, against the page without it.
    void ExpectBoxAt(const std::vector<uint32_t>& frame, const std::vector<uint32_t>& page, const eDialogBox& box)
    {
        const Point2i title{box.X() + 3, box.Y() + 3};
        EXPECT_TRUE(Near(At(frame, title.x, title.y), kActiveTitle, 3)) << std::hex << At(frame, title.x, title.y);
        const Point2i shade{box.X() + box.Width() + 2, box.Y() + box.Height() / 2};
        EXPECT_LT(Brightness(At(frame, shade.x, shade.y)), Brightness(At(page, shade.x, shade.y)))
            << "the shadow darkens the page right of the box";
        const Point2i below{box.X() + box.Width() / 2, box.Y() + box.Height() + 2};
        EXPECT_LT(Brightness(At(frame, below.x, below.y)), Brightness(At(page, below.x, below.y)))
            << "and below it";
    }

    uint32_t m_stamp = 100000;
};

TEST_F(QuitQuestion, TheBoxIsDraggedByItsTitleBarAndEnterThenAnswersYes)
{
    // A light swatch behind where the box stands and goes, so its shadow shows.
    GUI::NewColorView(desktop, {700, 420}, 0xffd8d8d0u, {160, 170});
    const std::vector<uint32_t> page = Frame();
    eConfirmBox* box = Ask();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(Core::IsQuitRequested());
    EXPECT_EQ(box->TitleBar()->Caption()->Text(), "Confirm");
    EXPECT_EQ(box->FindDialog("yes")->Text(), "Yes") << "the shipped language texts";
    EXPECT_EQ(box->FindDialog("no")->Text(), "No");
    EXPECT_EQ(box->Position(), (Point2i{(1024 - box->Width()) / 2, (768 - box->Height()) / 2}));
    EXPECT_TRUE(box->TitleBar()->IsActive());
    ExpectBoxAt(Frame(), page, *box);

    const Point2i start = box->Position();
    const Point2i grab = box->TitleBar()->ToScreen({30, box->TitleBar()->Height() / 2});
    PointAt(grab);
    LeftButton(true);
    for (int step = 1; step <= 4; ++step)
        PointAt({grab.x + 40 * step, grab.y + 25 * step});
    LeftButton(false);
    ASSERT_EQ(box->Position(), (Point2i{start.x + 160, start.y + 100}));
    const std::vector<uint32_t> moved = Frame();
    ExpectBoxAt(moved, page, *box);
    EXPECT_FALSE(Near(At(moved, start.x + 3, start.y + 3), kActiveTitle, 3)) << "nothing left at the old place";

    int answer = 0;
    class eListener : public eDialog
    {
    public:
        explicit eListener(int& out) : m_out(out) {}
        void OnCommand(const GUI::eCommandEvent& event) override { m_out = int(event.code); }
        int& m_out;
    };
    eListener listener(answer);
    box->MapNotify(&listener, -1, 90);
    Tap(kEnter);
    RunFor(20);
    EXPECT_EQ(answer, 5);
    EXPECT_TRUE(Core::IsQuitRequested());
    EXPECT_EQ(desktop->FindDialog("quit_question"), nullptr);
}

TEST_F(QuitQuestion, EscapeOnlyClosesTheQuestion)
{
    eConfirmBox* box = Ask();
    ASSERT_NE(box, nullptr);
    // The script's button event again while the question is open: still one question.
    GUI::GetCurrentPage()->FindDialog("dialog/quit")->Notify(eButton::kNotifyClick);
    int questions = 0;
    for (const eDialog* child : desktop->Children())
        questions += child->Name() == "quit_question";
    EXPECT_EQ(questions, 1);
    Tap(kEscape);
    RunFor(20);
    EXPECT_EQ(desktop->FindDialog("quit_question"), nullptr);
    EXPECT_FALSE(Core::IsQuitRequested());
}

} // namespace
