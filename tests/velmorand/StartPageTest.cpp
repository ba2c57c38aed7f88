// The first page on the real headless device at 1024 x 768: "start" shows
// the title picture (toned sepia), the product name with the version and the "Quit"
// button in its normal face; with the pointer over the button the face
// turns to the hover colour and the button's hint fades in above the
// pointer; a click asks first, and yes asks the program to quit; a new
// desktop size lays the page out again.
#include "GuiFrameFixture.h"

#include "core/eMainLoop.h"
#include "core/eVersion.h"
#include "gui/eButton.h"
#include "gui/eDialogBox.h"
#include "gui/eDialogPage.h"
#include "gui/eFocus.h"
#include "gui/eHint.h"
#include "gui/ePages.h"
#include "platform/input/eInputDevice.h"

namespace {

using namespace GuiFrameTest;

class StartPage : public GuiFrame
{
protected:
    void TearDown() override
    {
        Core::ClearQuitRequest();
        GuiFrame::TearDown();
    }
    void PointAt(int x, int y)
    {
        Platform::Input::InjectCursorPosition(x, y);
        Input::PollDevices();
    }
};

TEST_F(StartPage, TheButtonsNormalFaceThenUnderThePointerItsHoverFaceAndItsHint)
{
    ASSERT_EQ(GUI::GetScreenSize(), (Point2i{1024, 768}));
    eDialogPage* page = GUI::GetCurrentPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Name(), "start");
    EXPECT_EQ(page->Size(), (Point2i{1024, 768}));
    EXPECT_TRUE(page->IsShown());
    eDialog* title = page->FindDialog("title");
    eDialog* version = page->FindDialog("version");
    auto* quit = dynamic_cast<eTextbutton*>(page->FindDialog("quit"));
    ASSERT_TRUE(title && version && quit);
    EXPECT_EQ(quit->Text(), "Quit") << "from the shipped language file";
    EXPECT_EQ(version->Text(), std::string("Velmorand ") + Core::GetVersionText());
    EXPECT_EQ(title->Size(), (Point2i{384, 96})) << "the generated title picture";
    EXPECT_EQ(title->X(), (1024 - 384) / 2);
    EXPECT_EQ(quit->X(), (1024 - quit->Width()) / 2);

    const std::vector<uint32_t> normal = Frame();
    // Inside the face, clear of the centred caption.
    const Point2i face{quit->X() + 2, quit->Y() + 2};
    EXPECT_TRUE(Near(At(normal, face.x, face.y), 0x2f3a46, 2)) << std::hex << At(normal, face.x, face.y);
    // The rim's colour 0xc8a860 has brightness 169, which the shipped toning picture turns into 0xac997a.
    EXPECT_TRUE(Near(At(normal, title->X() + 1, title->Y() + 48), 0xac997a, 3))
        << "the title's rim through its sepia material " << std::hex << At(normal, title->X() + 1, title->Y() + 48);
    int glyphs = 0;
    for (int y = version->Y(); y < version->Y() + version->Height(); ++y)
        for (int x = version->X(); x < version->X() + version->Width(); ++x)
            glyphs += Near(At(normal, x, y), 0xe8e0c8, 24);
    EXPECT_GT(glyphs, 20) << "the product name and version in the skin's text colour";

    // The pointer over the button: the hover face, then the hint.
    const Point2i pointer{quit->X() + quit->Width() / 2, quit->Y() + quit->Height() / 2};
    PointAt(pointer.x, pointer.y);
    ASSERT_EQ(GUI::GetHoverDialog(), quit);
    EXPECT_EQ(quit->VisualState(), eButton::StateMouse);
    const std::vector<uint32_t> hovered = Frame();
    EXPECT_TRUE(Near(At(hovered, face.x, face.y), 0x3f5a74, 2)) << std::hex << At(hovered, face.x, face.y);
    EXPECT_FALSE(GUI::GetHint()->IsVisible());
    RunFor(765);
    GUI::eHint* hint = GUI::GetHint();
    ASSERT_TRUE(hint->IsVisible());
    EXPECT_EQ(GUI::GetHintOwner(), quit);
    EXPECT_EQ(hint->TextChild()->Text(), "Leave Velmorand for the desktop");
    EXPECT_LT(hint->Y() + hint->Height(), pointer.y) << "above the pointer";
    const std::vector<uint32_t> hinted = Frame();
    const Point2i inside{hint->X() + 2, hint->Y() + hint->Height() / 2};
    EXPECT_TRUE(Near(At(hinted, inside.x, inside.y), 0xf6eec8, 6)) << std::hex << At(hinted, inside.x, inside.y);
    EXPECT_TRUE(Near(At(hinted, face.x, face.y), 0x3f5a74, 2)) << "the face stays under the hint";

    // The click asks first; yes quits (no listener of the quit request: "q").
    EXPECT_FALSE(Core::IsQuitRequested());
    Platform::Input::InjectMouseButton(0, true, 5000);
    Input::PollDevices();
    Platform::Input::InjectMouseButton(0, false, 5010);
    Input::PollDevices();
    EXPECT_FALSE(Core::IsQuitRequested());
    auto* question = dynamic_cast<eDialogBox*>(desktop->FindDialog("quit_question"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->GetTitle(), "Confirm");
    question->SendCommand(eDialogBox::kCommandYes, nullptr);
    EXPECT_TRUE(Core::IsQuitRequested());

    // A new desktop size lays the page out again.
    desktop->SetSize(1280, 1024);
    EXPECT_EQ(page->Size(), (Point2i{1280, 1024}));
    EXPECT_EQ(quit->Position(), (Point2i{(1280 - quit->Width()) / 2, 1024 - 160}));
    EXPECT_EQ(title->X(), (1280 - 384) / 2);
}

} // namespace
