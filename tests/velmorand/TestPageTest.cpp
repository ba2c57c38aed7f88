// The developer's test page on the real headless device at 1024 x 768, laid
// out by its shipped page script: "test" shows the title picture (toned sepia) at the
// top, the product name with the version under it and the "Quit" button at
// the bottom right of the script's panel in its normal face; with the
// pointer over the button the face turns to the hover colour and the
// button's hint fades in above the pointer; a click (the script's button
// event) asks first, and yes asks the program to quit; Escape (the script's
// key event) asks too; a new desktop size runs the script's layout again.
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

class TestPage : public GuiFrame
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

TEST_F(TestPage, TheButtonsNormalFaceThenUnderThePointerItsHoverFaceAndItsHint)
{
    ASSERT_EQ(GUI::GetScreenSize(), (Point2i{1024, 768}));
    eDialogPage* page = GUI::GetCurrentPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Name(), "test");
    EXPECT_EQ(page->Size(), (Point2i{1024, 768}));
    EXPECT_TRUE(page->IsShown());
    eDialog* title = page->FindDialog("title");
    eDialog* version = page->FindDialog("version");
    eDialog* panel = page->FindDialog("dialog");
    auto* quit = dynamic_cast<eTextbutton*>(page->FindDialog("dialog/quit"));
    ASSERT_TRUE(title && version && panel && quit);
    EXPECT_EQ(quit->Text(), "Quit") << "from the shipped language file";
    EXPECT_EQ(version->Text(), std::string("Velmorand ") + Core::GetVersionText());
    EXPECT_EQ(title->Size(), (Point2i{384, 96})) << "the generated title picture";
    EXPECT_EQ(title->Position(), (Point2i{(1024 - 384) / 2, 0})) << "\"align center begin\"";
    EXPECT_EQ(version->Y(), title->Y() + 96 + 16);
    // The panel: "size_percent 90.0 25.0", "location_percent 5.0 70.0".
    EXPECT_EQ(panel->Size(), (Point2i{921, 192}));
    EXPECT_EQ(panel->Position(), (Point2i{51, 537}));
    // "button_arrange": the first button at the panel's far corner.
    EXPECT_EQ(quit->Position(), (Point2i{921 - quit->Width(), 192 - quit->Height()}));
    const Point2i onScreen = quit->ToScreen({0, 0});

    const std::vector<uint32_t> normal = Frame();
    // Inside the face, clear of the centred caption.
    const Point2i face{onScreen.x + 2, onScreen.y + 2};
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
    const Point2i pointer{onScreen.x + quit->Width() / 2, onScreen.y + quit->Height() / 2};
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
    // Below the pointer the hint above it leaves the face alone.
    const Point2i lowFace{onScreen.x + 2, onScreen.y + quit->Height() - 3};
    EXPECT_TRUE(Near(At(hovered, lowFace.x, lowFace.y), 0x3f5a74, 2)) << std::hex << At(hovered, lowFace.x, lowFace.y);
    EXPECT_TRUE(Near(At(hinted, lowFace.x, lowFace.y), 0x3f5a74, 2)) << "the face stays under the hint";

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
    Core::ClearQuitRequest();
    // The game would end here; the shutdown's wait box goes with the menu boxes.
    eEventMessage(1014).Send();
    RunFor(100);
    ASSERT_EQ(desktop->FindDialog("quit_question"), nullptr);

    // Escape on the page: the script's key event asks the same question.
    Platform::Input::InjectKey(1, true, 6000);
    Input::PollDevices();
    Platform::Input::InjectKey(1, false, 6010);
    Input::PollDevices();
    question = dynamic_cast<eDialogBox*>(desktop->FindDialog("quit_question"));
    ASSERT_NE(question, nullptr);
    question->SendCommand(eDialogBox::kCommandNo, nullptr);
    RunFor(100);
    EXPECT_FALSE(Core::IsQuitRequested());

    // A new desktop size lays the page out again.
    // A new desktop size runs the script's layout again: new dialogs, placed
    // for the new size, the hint given again.
    desktop->SetSize(1280, 1024);
    EXPECT_EQ(page->Size(), (Point2i{1280, 1024}));
    title = page->FindDialog("title");
    panel = page->FindDialog("dialog");
    quit = dynamic_cast<eTextbutton*>(page->FindDialog("dialog/quit"));
    ASSERT_TRUE(title && panel && quit);
    EXPECT_EQ(title->Position(), (Point2i{(1280 - 384) / 2, 0}));
    EXPECT_EQ(version->Y(), title->Y() + 96 + 16);
    EXPECT_EQ(panel->Size(), (Point2i{1152, 256}));
    EXPECT_EQ(quit->Position(), (Point2i{1152 - quit->Width(), 256 - quit->Height()}));
    EXPECT_EQ(quit->Hint(), "Leave Velmorand for the desktop");
    EXPECT_EQ(page->Children().size(), 3u) << "the old title and panel replaced, not added to";
}

} // namespace
