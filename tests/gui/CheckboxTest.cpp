// Check boxes and radio groups: the value's changes and their
// notifications, toggling on the press, Space without modifiers, the mark
// by value, settings and face, the label beside the box; one selected radio
// button per group, silent deselection and the group's index.
#include "PictureFixture.h"

#include "gui/eCheckbox.h"
#include "gui/eRadiogroup.h"
#include "gui/eStaticText.h"

#include <sstream>

namespace GuiTest {
namespace {

// The normal and hovered faces of the default skin, with alpha first where the registry text has
// it last.
constexpr uint32_t kFace = 0xff404040u, kMouseFace = 0xff606060u;
constexpr int kListen = 42, kSpace = 57;

class Checkboxes : public PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        // One strip holds all ten marks as frames of 13 by 13, each in a colour of its own, so a
        // single pixel tells which mark was drawn.
        PutStrip("/p/check", 13, 13, StripColours(10));
        // Both skins get the same keys and differ only in the normal face colour, chosen by the
        // skin's first letter. A difference in the marks between them can therefore only come from
        // the face being light or dark.
        for (const char* skin : {"default_skin", "light"}) {
            const std::string at = std::string("interfaceskin/") + skin + "/";
            SetRegistry(at + "checkbox/check", "/p/check");
            SetRegistry(at + "checkbox/face_color/normal", skin[0] == 'l' ? "e0e0e0ff" : "404040ff");
            SetRegistry(at + "checkbox/face_color/focused_mouse", "606060ff");
            SetRegistry(at + "checkbox/text_style/normal", "<s(8)c(ffffff)>");
            SetRegistry(at + "checkbox/text_style/focused_mouse", "<s(10)c(ffff00)>");
            SetRegistry(at + "checkbox/text_style/disabled", "<s(8)c(808080)>");
            SetRegistry(at + "static_text/disabled_text_color", "7a7a72ff");
        }
        RegistryRead();
        listener = NewProbe(desktop, 630, 470, 1, 1);
    }
    template <class D> D* Listened(D* dialog)
    {
        // Only notification code 3 is mapped, so Heard() counts changes of value or selection and
        // not the other events a dialog may report. The radio group is listened to in the same
        // way.
        dialog->MapNotify(listener, 3, kListen);
        return dialog;
    }
    int Heard() const
    {
        int n = 0;
        // The comparison adds 1 for each matching command and 0 for any other.
        for (const eCommandEvent& e : listener->commands)
            n += e.command == kListen;
        return n;
    }
    eProbe* listener = nullptr;
};

// The count follows the changes: setting 2 makes 1, the clicks to 1 and 0 make 3, and then Toggle
// to 1, SetCheck(2) and Toggle to 1 again make 6. Setting the same value and the press released
// outside add nothing.
TEST_F(Checkboxes, AClickTurnsTheThirdStateCheckedThenUncheckedAndEveryChangeNotifies)
{
    eCheckbox* box = Listened(GUI::NewCheckbox(desktop, "Mines", {100, 100}));
    box->SetCheck(2);
    EXPECT_EQ(Heard(), 1);
    box->SetCheck(2);
    EXPECT_EQ(Heard(), 1) << "the same value sends nothing";
    Click(105, 105);
    EXPECT_EQ(box->Value(), 1);
    Click(105, 105);
    EXPECT_EQ(box->Value(), 0);
    EXPECT_EQ(Heard(), 3);
    // A press that ends outside changes nothing.
    MoveTo(105, 105);
    // The box toggles on the release by default, so a press that leaves the box before it must
    // keep the value 0.
    Button(0, true);
    MoveTo(5, 5);
    Button(0, false);
    EXPECT_EQ(box->Value(), 0);
    box->Toggle();
    EXPECT_EQ(box->Value(), 1);
    box->SetCheck(2);
    box->Toggle();
    EXPECT_EQ(box->Value(), 1) << "the third state toggles to checked";
    EXPECT_EQ(Heard(), 6);
}

TEST_F(Checkboxes, TogglingOnThePressChangesAndNotifiesThereAndTheReleaseDoesNothingMore)
{
    eCheckbox* box = Listened(GUI::NewCheckbox(desktop, "", {100, 100}));
    box->SetTogglesOnPress(true);
    MoveTo(105, 105);
    Button(0, true);
    EXPECT_EQ(box->Value(), 1);
    EXPECT_EQ(Heard(), 1);
    // The value is already 1 from the press. If the release toggled as well, it would fall back to
    // 0 and a second notification would arrive.
    Button(0, false);
    EXPECT_EQ(box->Value(), 1);
    EXPECT_EQ(Heard(), 1);
}

TEST_F(Checkboxes, SpaceWithoutModifiersTogglesAndWithShiftDoesNot)
{
    eCheckbox* box = Listened(GUI::NewCheckbox(desktop, "Mines", {100, 100}));
    box->SetFocusable(true);
    GUI::SetKeyboardFocus(box);
    Tap(kSpace);
    EXPECT_EQ(box->Value(), 1);
    // The box still has the focus and would go to 0 if the modifier were ignored. The final count
    // of 1 belongs to the first Space alone.
    Chord({kLeftShift}, kSpace);
    EXPECT_EQ(box->Value(), 1);
    Chord({kLeftCtrl}, kSpace);
    EXPECT_EQ(box->Value(), 1);
    Tap(kEnter);
    EXPECT_EQ(box->Value(), 1) << "Return is no click for a check box";
    EXPECT_EQ(Heard(), 1);
}

// Each row gives a value, the two settings and the kind of face, and the id of the mark expected,
// with -1 for none. An unchecked box has a mark only with the picture box or the alternative
// marks; with both, the alternative mark wins, as in the row that gives 14. The third state
// ignores both settings, and values outside 0 to 2 show nothing.
TEST_F(Checkboxes, TheMarkFollowsTheValueTheSettingsAndTheFace)
{
    struct eCase
    {
        int value;
        bool altMarks, pictureBox, light;
        int id;
    };
    const eCase cases[] = {
        {0, false, false, false, -1}, {0, false, true, false, 6}, {0, false, true, true, 5},
        {0, true, true, false, 14},   {0, true, false, true, 12}, {1, false, false, false, 8},
        {1, false, true, true, 7},    {1, true, false, false, 13}, {1, true, false, true, 11},
        {2, false, false, false, 10}, {2, true, true, true, 9},    {3, false, true, false, -1},
        {-1, true, false, false, -1},
    };
    int holder = 0;
    for (const eCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " alt " << c.altMarks << " box " << c.pictureBox
                                        << " light " << c.light);
        // The skin is switched only around the making of the box, which keeps it afterwards. The
        // restore must come before the next round so that its box starts from the default skin.
        if (c.light)
            GUI::SelectSkin(holder, "light");
        eCheckbox* box = GUI::NewCheckbox(desktop, "", {100, 100});
        if (c.light)
            GUI::RestoreSkin(holder);
        EXPECT_EQ(box->IsLightFace(), c.light);
        box->SetAltMarks(c.altMarks);
        box->SetPictureBox(c.pictureBox);
        box->SetCheck(c.value);
        EXPECT_EQ(box->CurrentAnimation(), c.id);
        // Ids show the check picture's frames 0..9 as 8, 7, 6, 5, 10, 9, 13, 11, 14, 12.
        if (c.id >= 0) {
            // Turns the frame really shown back into an id: for id 6 the picture must be at frame
            // 2. Even frames are the marks for a dark face and odd ones those for a light face.
            // The check is skipped for -1, where there is no frame to index the table with.
            EXPECT_EQ(eCheckbox::kFrameIds[ShownFrame(*box)], c.id);
        }
        // Each round puts its box in the same place, so the one before is removed first.
        box->Destroy();
    }
}

TEST_F(Checkboxes, TheBoxIsSunkenInTheFaceColourOfTheMomentAndTheMarkOverIt)
{
    eCheckbox* box = GUI::NewCheckbox(desktop, "", {100, 100});
    EXPECT_EQ(box->GetBoxSize(), (Point2i{13, 13}));
    // Paints straight into a sprite of 20 by 20, larger than the box, so that a pixel just past
    // its edge can be checked too. Each call starts with a new sprite, and nothing is left over
    // from the paint before.
    auto paint = [&] {
        eRefPtr<eSprite> target = Target(20, 20);
        GUI::ePaintContext context(*target);
        box->OnPaint(context);
        return target;
    };
    eRefPtr<eSprite> target = paint();
    // Dark at the top left and light at the bottom right is the sunken look, the same shading as a
    // pressed button.
    EXPECT_EQ(SpritePixel(*target, 0, 0), GUI::BevelShade(kFace, false));
    EXPECT_EQ(SpritePixel(*target, 12, 12), GUI::BevelShade(kFace, true));
    EXPECT_EQ(SpritePixel(*target, 6, 6), kFace) << "no mark when unchecked";
    EXPECT_EQ(SpritePixel(*target, 13, 6), 0u) << "nothing past the box";
    MoveTo(105, 105);
    EXPECT_EQ(SpritePixel(*paint(), 6, 6), kMouseFace);
    box->SetCheck(1);
    // Value 1 on a dark face has id 8, which is frame 0. The mark covers the hovered face in the
    // middle of the box.
    EXPECT_EQ(SpritePixel(*paint(), 6, 6), FrameColour(0)) << "the mark of frame 0 for a dark face";
    box->SetPictureBox(true);
    box->SetCheck(0);
    // Value 0 with the picture box has id 6, which is frame 2. The corner pixel is read because
    // the painted box would have its bevel there.
    EXPECT_EQ(SpritePixel(*paint(), 0, 0), FrameColour(2)) << "the picture box instead of the painted one";
}

TEST_F(Checkboxes, TheLabelStandsBesideTheBoxInTheStyleOfTheMoment)
{
    eCheckbox* box = GUI::NewCheckbox(desktop, "Mines", {100, 100});
    eStaticText* label = box->Label();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->IsVisible());
    // The label starts 4 pixels past the 13-pixel box, and the whole control is as wide as box,
    // gap and label together. Its height is that of the taller of the two.
    EXPECT_EQ(label->Position(), (Point2i{13 + 4, 0}));
    EXPECT_EQ(label->Size(), GUI::MeasureText("Mines", "<s(8)c(ffffff)>"));
    EXPECT_EQ(box->Size(), (Point2i{13 + 4 + label->Width(), std::max(13, label->Height())}));
    MoveTo(105, 105);
    // The label has no hover state set by the test; it takes its style from the box's state, here
    // the size 10 of focused_mouse.
    EXPECT_EQ(label->GetSkinText(2), "<s(10)c(ffff00)>");
    // A disabled caption keeps a visible colour of its own.
    box->SetEnabled(false);
    EXPECT_EQ(label->GetSkinText(2), "<s(8)c(808080)>");
    // The colour found in the painted text is the static text's own disabled colour, not the
    // 808080 of the check box's disabled style.
    EXPECT_NE(label->PaintedText().find("7a7a72ff"), std::string::npos) << label->PaintedText();
    box->SetText("");
    EXPECT_FALSE(label->IsVisible());
    EXPECT_EQ(box->GetNaturalSize(), (Point2i{13, 13}));
}

// Runs on the same skins and listener with four radio buttons, 20 pixels apart, in a group at
// (100, 100). A probe stands between the third and the fourth among the group's children.
class RadioGroups : public Checkboxes
{
protected:
    void SetUp() override
    {
        Checkboxes::SetUp();
        group = Listened(GUI::NewRadioGroup(desktop, {100, 100}));
        for (int i = 0; i < 3; ++i)
            radios.push_back(GUI::NewTextRadioButton(group, "Option", 0, i * 20));
        // A child that is no radio button does not count.
        NewProbe(group, 80, 0, 5, 5);
        // This is the group's fifth child but its fourth radio button, so its index is 3.
        radios.push_back(GUI::NewTextRadioButton(group, "Last", 0, 60));
        group->SetSize(-1, -1);
    }
    // The index here is a place on the screen and not a position in the group. The two differ once
    // a button has been destroyed.
    void ClickRadio(int index) { Click(105, 105 + index * 20); }
    // Gives the group's index and then one digit for each button, such as "1:0100". Both are shown
    // because they are stored apart and can disagree.
    std::string Selection() const
    {
        std::ostringstream out;
        out << group->selectedIndex << ":";
        for (eRadiobutton* radio : radios)
            out << radio->IsSelected();
        return out.str();
    }
    eRadiogroup* group = nullptr;
    std::vector<eRadiobutton*> radios;
};

TEST_F(RadioGroups, AClickSelectsOneAndTheGroupNotifiesOnceWithItsIndex)
{
    ClickRadio(0);
    EXPECT_EQ(Selection(), "0:1000");
    EXPECT_EQ(Heard(), 1);
    EXPECT_EQ(radios[0]->VisualState(), eButton::StatePressed) << "a selected button looks pressed";
    ClickRadio(1);
    EXPECT_EQ(Selection(), "1:0100");
    EXPECT_EQ(Heard(), 2);
    ClickRadio(1);
    EXPECT_EQ(Selection(), "1:0100");
    EXPECT_EQ(Heard(), 2) << "the selected one changes nothing";
    ClickRadio(3);
    EXPECT_EQ(Selection(), "3:0001") << "counted among radio buttons only";
    // The mouse is now over the last button, so the one deselected before shows neither the
    // pressed nor the hovered look.
    EXPECT_EQ(radios[1]->VisualState(), eButton::StateNormal);
}

// Selecting notifies whether it comes from the group or from the button, while clearing is silent
// either way. An index past the last button, 7 with four buttons, clears the selection as -1 does.
TEST_F(RadioGroups, SelectingByIndexAndByTheButtonItself)
{
    group->Select(2);
    EXPECT_EQ(Selection(), "2:0010");
    EXPECT_EQ(Heard(), 1);
    group->Select(-1);
    EXPECT_EQ(Selection(), "-1:0000");
    EXPECT_EQ(Heard(), 1) << "clearing sends nothing";
    radios[0]->SetSelected(true);
    EXPECT_EQ(Selection(), "0:1000");
    EXPECT_EQ(Heard(), 2);
    radios[0]->SetSelected(false);
    // Deselecting through the button clears only its own flag. Code that reads selectedIndex must
    // not take it as proof that the button there is selected.
    EXPECT_EQ(Selection(), "0:0000") << "the index still points at it";
    EXPECT_EQ(Heard(), 2);
    group->Select(7);
    EXPECT_EQ(Selection(), "-1:0000");
}

TEST_F(RadioGroups, ReturnResendsOnlyFromTheSelectedButtonAndSelectOnPressActsOnThePress)
{
    for (eRadiobutton* radio : radios)
        radio->SetFocusable(true);
    GUI::SetKeyboardFocus(radios[0]);
    // Return on a focused button that is not selected neither selects nor notifies. Once Select(0)
    // has sent the first notification, the same key sends the second.
    Tap(kEnter);
    EXPECT_EQ(Heard(), 0);
    group->Select(0);
    Tap(kEnter);
    EXPECT_EQ(Heard(), 2);
    EXPECT_EQ(Selection(), "0:1000") << "the selected button notifying again stays selected";
    radios[2]->SetSelectsOnPress(true);
    // This point lies in the third button, which covers y from 140. The press brings the count to
    // 3 and the release leaves it there.
    MoveTo(105, 145);
    Button(0, true);
    EXPECT_EQ(Selection(), "2:0010");
    Button(0, false);
    EXPECT_EQ(Heard(), 3);
}

TEST_F(RadioGroups, AButtonLeavingTheGroupLeavesItExclusive)
{
    // The index names a position; a button before the selected one leaving
    // shifts the others under it.
    group->Select(2);
    // The selected button moves from position 2 to 1, while the index 2 now names the last button.
    // Deselecting only the button at the index would leave the old one selected.
    radios[0]->Destroy();
    // The pointer is dropped together with the button, because Selection() reads every entry.
    radios.erase(radios.begin());
    // The remaining buttons keep their places on the screen, so place 1 is now the first radio
    // button of the group and gives index 0.
    ClickRadio(1);
    EXPECT_EQ(Selection(), "0:100") << "the one selected before is deselected";
    EXPECT_EQ(Heard(), 2);
    group->Select(2);
    EXPECT_EQ(Selection(), "2:001");
    group->ClearSelection();
    EXPECT_EQ(Selection(), "-1:000");
}

} // namespace
} // namespace GuiTest
