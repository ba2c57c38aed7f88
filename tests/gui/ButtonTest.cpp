// Buttons: the visual state by enabling, the mouse and the focus; clicks on
// the release only while still pressed; state buttons acting on the press;
// auto-repeat at 0, 500 and every 50 ms; picture buttons' frames by state;
// text buttons' natural size, bevelled face and skin fallback; Return,
// its key repeat and the arrow keys.
#include "PictureFixture.h"

#include "gui/eButton.h"
#include "render/text/eTextLayout.h"

#include <sstream>

namespace GuiTest {
namespace {

// These are the skin's face colours as the code returns them, with alpha in the top byte. The
// registry strings put alpha last, so "404040ff" is read as 0xff404040.
constexpr uint32_t kNormal = 0xff404040u, kMouse = 0xff606060u, kKeyboard = 0xff505050u, kPressed = 0xff202020u,
                   kDisabled = 0xff303030u;
// The command number the listener filters on, so that other commands reaching it are not counted
// as clicks.
constexpr int kListen = 42;

class Buttons : public PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        const std::string skin = "interfaceskin/default_skin/";
        SetRegistry(skin + "dialog/face_color", "112233ff");
        SetRegistry(skin + "dialog/text_style", "<s(8)c(ffffff)>");
        SetRegistry(skin + "button/face_color/normal", "404040ff");
        SetRegistry(skin + "button/face_color/focused_mouse", "606060ff");
        SetRegistry(skin + "button/face_color/focused_keyboard", "505050ff");
        SetRegistry(skin + "button/face_color/pressed", "202020ff");
        SetRegistry(skin + "button/face_color/disabled", "303030ff");
        // The normal style has size 8 and the other four size 10, picked by the first letter of
        // the state's name. A change of state therefore shows in the caption's measured extent as
        // well as in its tags.
        for (const char* state : {"normal", "focused_mouse", "focused_keyboard", "pressed", "disabled"})
            SetRegistry(skin + "button/text_style/" + state, std::string("<s(") + (state[0] == 'n' ? "8" : "10") +
                                                                  ")c(ffffff)>");
        // A second skin without the button keys.
        SetRegistry("interfaceskin/bare/dialog/face_color", "445566ff");
        SetRegistry("interfaceskin/bare/dialog/text_style", "<s(12)>");
        RegistryRead();
        // The listener is one pixel in size and far from the points the tests click, so it does
        // not get in the way of the mouse.
        listener = NewProbe(desktop, 630, 470, 1, 1);
        // The time of each click is kept instead of a bare count, because the auto-repeat case
        // compares the intervals. Clicks() is simply the number of stored times.
        listener->onCommand = [this](const eCommandEvent& event) {
            if (event.command == kListen)
                clickTimes.push_back(g_now);
        };
    }
    // Returns the pointer with its own type, so a case can go on to call methods of the derived
    // button, such as IsChecked.
    template <class B> B* Listened(B* button)
    {
        button->MapNotify(listener, eButton::kNotifyClick, kListen);
        return button;
    }
    int Clicks() const { return int(clickTimes.size()); }

    eProbe* listener = nullptr;
    std::vector<int64_t> clickTimes;
};

// Each case plays a short scenario and returns all it saw as one string, so a failure shows the
// whole sequence of states and counts. The states appear as numbers: 0 normal, 1 pressed, 2 mouse
// over, 3 keyboard focus, 4 disabled. Buttons are placed at (100, 100), so (105, 105) is inside
// them and (5, 5) is outside.
TEST_F(Buttons, StatesClicksAndFramesAsOneTable)
{
    struct eCase
    {
        const char* name;
        std::function<std::string()> run;
        const char* expected;
    };
    const std::vector<eCase> cases = {
        {"disabled shows 4 and takes no click; enabling recomputes at once",
         [this] {
             auto* b = this->Listened(GUI::NewCaptionButton(this->desktop, "Fire", 100, 100));
             b->SetEnabled(false);
             std::ostringstream out;
             out << b->VisualState();
             // The click is refused but leaves the mouse over the button. That is why enabling it
             // goes straight to state 2 and not to 0.
             this->Click(105, 105);
             out << " clicks " << this->Clicks();
             b->SetEnabled(true);
             out << " then " << b->VisualState();
             return out.str();
         },
         "4 clicks 0 then 2"},
        {"the mouse over a focused button gives 2, not 3",
         [this] {
             auto* b = GUI::NewCaptionButton(this->desktop, "Fire", 100, 100);
             b->SetFocusable(true);
             GUI::SetKeyboardFocus(b);
             std::ostringstream out;
             out << b->VisualState();
             this->MoveTo(105, 105);
             out << " " << b->VisualState();
             // The focus was kept all along, so state 3 returns as soon as the mouse no longer
             // hides it.
             this->MoveTo(5, 5);
             out << " " << b->VisualState();
             return out.str();
         },
         "3 2 3"},
        {"press, leave, release sends nothing; coming back does not restore the press",
         [this] {
             auto* b = this->Listened(GUI::NewCaptionButton(this->desktop, "Fire", 100, 100));
             std::ostringstream out;
             this->MoveTo(105, 105);
             this->Button(0, true);
             out << b->VisualState();
             // Leaving while the button is held drops the press at once: the state goes from 1 to
             // 0, and the release outside finds nothing to complete.
             this->MoveTo(5, 5);
             out << " " << b->VisualState();
             this->Button(0, false);
             out << " clicks " << this->Clicks();
             this->MoveTo(105, 105);
             this->Button(0, true);
             // The second round returns to the button before the release. The count stays 0, so
             // only a press and release without leaving between them make a click; the plain click
             // that follows brings it to 1.
             this->MoveTo(5, 5);
             this->MoveTo(105, 105);
             this->Button(0, false);
             out << " back " << this->Clicks();
             this->Click(105, 105);
             out << " click " << this->Clicks() << " at " << b->VisualState();
             return out.str();
         },
         "1 0 clicks 0 back 0 click 1 at 2"},
        {"a state button toggles and notifies on the press; release nothing; Return no toggle",
         [this] {
             auto* b = this->Listened(GUI::NewCaptionStateButton(this->desktop, "Hold", 100, 100));
             b->SetFocusable(true);
             std::ostringstream out;
             this->MoveTo(105, 105);
             this->Button(0, true);
             out << "checked " << b->IsChecked() << " clicks " << this->Clicks();
             this->Button(0, false);
             out << " released " << this->Clicks();
             // A checked state button keeps the pressed look, state 1, even with the mouse away. A
             // plain button would show 0 here.
             this->MoveTo(5, 5);
             out << " away " << b->VisualState();
             GUI::SetKeyboardFocus(b);
             // Return brings the count from 1 to 2 but leaves the button checked, so it notifies
             // without toggling.
             this->Tap(kEnter);
             out << " return " << this->Clicks() << " checked " << b->IsChecked();
             return out.str();
         },
         "checked 1 clicks 1 released 1 away 1 return 2 checked 1"},
        {"an auto-repeat button notifies at the press, 500 ms later, then every 50 ms",
         [this] {
             auto* b = this->Listened(GUI::NewCaptionAutoButton(this->desktop, "More", 100, 100));
             this->MoveTo(105, 105);
             this->Button(0, true);
             // The times are reported relative to the press, which makes the first entry 0 and the
             // expected string independent of the clock's starting value.
             const int64_t start = g_now;
             // In 700 ms come the press itself, the first repeat at 500 and four more at 550, 600,
             // 650 and 700, six clicks in all. The end time is included.
             this->RunUntil(start + 700);
             this->Button(0, false);
             std::ostringstream out;
             for (int64_t time : this->clickTimes)
                 out << time - start << " ";
             out << "released " << b->VisualState();
             // Another 200 ms would hold four more repeats, so an unchanged count of 6 shows that
             // the release ended them.
             this->RunUntil(start + 900);
             out << " clicks " << this->Clicks();
             return out.str();
         },
         "0 500 550 600 650 700 released 2 clicks 6"},
        {"a two-frame picture: frame 0 when normal, frame 1 otherwise",
         [this] {
             this->PutStrip("/p/two", 20, 10, StripColours(2));
             auto* b = GUI::NewPictureButton(this->desktop, "/p/two", 100, 100);
             std::ostringstream out;
             // The state is set directly, without mouse or keys, so each of the five is reached on
             // its own and in numeric order.
             for (int state = 0; state < 5; ++state) {
                 b->SetVisualState(state);
                 out << ShownFrame(*b) << " ";
             }
             return out.str();
         },
         "0 1 1 1 1 "},
        {"a one-frame picture shows nothing but in the normal state",
         [this] {
             this->PutSolid("/p/one", 20, 10, 0xff00ff00u);
             auto* b = GUI::NewPictureButton(this->desktop, "/p/one", 100, 100);
             std::ostringstream out;
             for (int state = 0; state < 5; ++state) {
                 b->SetVisualState(state);
                 // ShownFrame gives -1 when no frame is shown, which is how the missing pictures
                 // of states 1 to 4 appear in the string.
                 out << ShownFrame(*b) << " ";
             }
             return out.str();
         },
         "0 -1 -1 -1 -1 "},
        {"a five-frame picture: each state its frame, sized to the frame",
         [this] {
             this->PutStrip("/p/five", 20, 10, StripColours(5));
             auto* b = GUI::NewPictureButton(this->desktop, "/p/five", 100, 100);
             std::ostringstream out;
             // The strip holds five frames, yet the button measures 20 by 10, the size of one of
             // them.
             out << b->Width() << "x" << b->Height() << ":";
             // The frames do not follow the order of the state numbers: pressed (1) shows frame 2
             // and mouse over (2) frame 1, and likewise keyboard focus (3) shows frame 4 and
             // disabled (4) frame 3. A new strip has to be drawn in that order.
             for (int state = 0; state < 5; ++state) {
                 b->SetVisualState(state);
                 out << " " << ShownFrame(*b);
             }
             b->SetPicture("");
             out << " emptied " << b->Animations().size();
             return out.str();
         },
         "20x10: 0 2 1 4 3 emptied 0"},
        {"a text button is its caption's extent in its state's style plus 11 and 5",
         [this] {
             auto* b = GUI::NewCaptionButton(this->desktop, "Fire at will", 100, 100);
             const Point2i normal = GUI::MeasureText("Fire at will", "<s(8)c(ffffff)>");
             std::ostringstream out;
             out << "+" << b->Width() - normal.x << " +" << b->Height() - normal.y;
             b->SetVisualState(eButton::StateMouse);
             const Point2i large = GUI::MeasureText("Fire at will", "<s(10)c(ffffff)>");
             // The natural size is asked for here, while the first pair reads the size the button
             // was given when made. Both must exceed the caption's extent by the same 11 and 5.
             const Point2i natural = b->GetNaturalSize();
             out << " hovered +" << natural.x - large.x << " +" << natural.y - large.y;
             // Proves that the two styles really measure differently; if they did not, the hovered
             // pair would say nothing about the state's style being used.
             out << " wider " << (large.x > normal.x);
             return out.str();
         },
         "+11 +5 hovered +11 +5 wider 1"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one listener, so the clicks of the case before must not count in this
        // one.
        clickTimes.clear();
        EXPECT_EQ(c.run(), c.expected);
        // The loop runs over a copy of the child list, so destroying a child cannot disturb the
        // iteration. The listener and the desktop's three overlays are spared because later cases
        // still need them.
        for (eDialog* child : std::vector<eDialog*>(desktop->Children()))
            if (child != listener && child != desktop->HintOverlay() && child != desktop->ConsoleOverlay() &&
                child != desktop->DebugOverlay())
                child->Destroy();
        // The mouse is parked outside and the focus cleared, or the next button made at (100, 100)
        // could start out hovered.
        MoveTo(5, 5);
        GUI::SetKeyboardFocus(nullptr);
    }
}

TEST_F(Buttons, ReturnClicksAndItsKeyRepeatClicksAgain)
{
    auto* b = Listened(GUI::NewCaptionButton(desktop, "Fire", 100, 100));
    b->SetFocusable(true);
    GUI::SetKeyboardFocus(b);
    Key(kEnter, true);
    EXPECT_EQ(Clicks(), 1);
    EXPECT_FALSE(b->pressed) << "the look does not change";
    // The key is still down during this wait. At least two clicks are asked for, not an exact
    // number, so the test does not depend on the desktop's repeat rate.
    RunUntil(g_now + 530);
    EXPECT_GE(Clicks(), 2) << "the desktop's repeat reaches the button";
    Key(kEnter, false);
    // A button that is not focusable never takes the focus, so never shows 3.
    auto* plain = GUI::NewCaptionButton(desktop, "Plain", 200, 100);
    // The request is refused because the button was never made focusable, and its state stays
    // normal.
    GUI::SetKeyboardFocus(plain);
    EXPECT_NE(GUI::GetKeyboardFocus(), plain);
    EXPECT_EQ(plain->VisualState(), eButton::StateNormal);
}

// The fourth button lies between A and B in x but 100 lower, so it would be visited if the search
// looked at x alone. Three steps right from A go through B and C and back to A; one step left from
// A then wraps to C.
TEST_F(Buttons, LeftAndRightMoveTheFocusAmongTheButtonsOfTheRow)
{
    auto* a = GUI::NewCaptionButton(desktop, "A", 100, 100);
    auto* b = GUI::NewCaptionButton(desktop, "B", 200, 100);
    auto* c = GUI::NewCaptionButton(desktop, "C", 300, 100);
    auto* below = GUI::NewCaptionButton(desktop, "D", 150, 200);
    for (eButton* button : {static_cast<eButton*>(a), static_cast<eButton*>(b), static_cast<eButton*>(c),
                            static_cast<eButton*>(below)})
        button->SetFocusable(true);
    GUI::SetKeyboardFocus(a);
    constexpr int kLeft = 203, kRight = 205;
    Tap(kRight);
    EXPECT_EQ(GUI::GetKeyboardFocus(), b);
    Tap(kRight);
    Tap(kRight);
    EXPECT_EQ(GUI::GetKeyboardFocus(), a) << "around the row, past the button below";
    Tap(kLeft);
    EXPECT_EQ(GUI::GetKeyboardFocus(), c);
    EXPECT_EQ(c->VisualState(), eButton::StateKeyboard);
    EXPECT_EQ(a->VisualState(), eButton::StateNormal);
}

TEST_F(Buttons, ATextButtonPaintsABevelledFaceByItsState)
{
    auto* b = GUI::NewCaptionButton(desktop, "Fire", 100, 100);
    // The checks below read the button's own buffer, so there is no point in going on without one.
    ASSERT_TRUE(b->HasFlag(eDialog::FlagBuffered));
    DrawFrame();
    const int w = b->Width(), h = b->Height();
    // The bevel is one pixel wide: the corner (0, 0) has the light shade, while (1, 1) already has
    // the plain face colour. This is why the later checks read the face at (1, 1).
    EXPECT_EQ(BufferPixel(*b, 0, 0), GUI::BevelShade(kNormal, true)) << "light top left";
    EXPECT_EQ(BufferPixel(*b, w - 1, h - 1), GUI::BevelShade(kNormal, false)) << "dark bottom right";
    EXPECT_EQ(BufferPixel(*b, 1, 1), kNormal);
    // The caption, centred, in the style's white.
    int white = 0, left = w, right = 0;
    // Finds the leftmost and rightmost fully white pixel. The start values w and 0 are replaced by
    // the first hit. With a width of 40 and white from 5 to 33, the margins are 5 and 6, which is
    // within the tolerance of 2.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (BufferPixel(*b, x, y) == 0xffffffffu) {
                ++white;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(white, 20);
    // The measured extent ends with the spacing after the last glyph.
    EXPECT_LE(std::abs(left - (w - 1 - right)), 2) << "about as far from either side";
    MoveTo(105, 105);
    Button(0, true);
    DrawFrame();
    // The pressed face swaps the two shades, dark at the top left and light at the bottom right.
    EXPECT_EQ(BufferPixel(*b, 0, 0), GUI::BevelShade(kPressed, false)) << "sunken when pressed";
    EXPECT_EQ(BufferPixel(*b, w - 1, h - 1), GUI::BevelShade(kPressed, true));
    EXPECT_EQ(BufferPixel(*b, 1, 1), kPressed);
    Button(0, false);
    DrawFrame();
    // The mouse is still over the button after the release, so the face goes to the hovered colour
    // and not to the normal one.
    EXPECT_EQ(BufferPixel(*b, 1, 1), kMouse);
    b->SetFocusable(true);
    // The mouse has to leave first, because hovering takes precedence over the focus and would
    // hide the keyboard colour.
    MoveTo(5, 5);
    GUI::SetKeyboardFocus(b);
    DrawFrame();
    EXPECT_EQ(BufferPixel(*b, 1, 1), kKeyboard);
    // The button had the focus a moment ago; the disabled colour wins over it.
    b->SetEnabled(false);
    DrawFrame();
    EXPECT_EQ(BufferPixel(*b, 1, 1), kDisabled);
    // Without its face only the caption is drawn.
    b->drawFace = false;
    // drawFace is a plain field, so setting it cannot ask for a repaint by itself. Without this
    // call the buffer could keep the old face.
    b->MarkDirty();
    DrawFrame();
    EXPECT_EQ(BufferPixel(*b, 1, 1), 0u);
}

TEST_F(Buttons, ASkinWithoutTheButtonKeysGivesThePlainDialogsFaceAndStyle)
{
    int holder = 0;
    // The skin is selected only while the first button is made. It goes on using that skin after
    // the restore, so the two buttons can be compared side by side under different skins.
    GUI::SelectSkin(holder, "bare");
    auto* bare = GUI::NewCaptionButton(desktop, "Fire", 100, 100);
    GUI::RestoreSkin(holder);
    auto* skinned = GUI::NewCaptionButton(desktop, "Fire", 100, 200);
    // The bare skin has no button keys, so colour 0 comes from its dialog/face_color "445566ff"
    // and text 2 from its dialog/text_style. Colour 8 has no such substitute and reads as 0.
    EXPECT_EQ(uint32_t(bare->GetSkinColor(0)), 0xff445566u);
    EXPECT_EQ(bare->GetSkinText(2), "<s(12)>");
    EXPECT_EQ(bare->GetSkinColor(8), 0) << "no fallback for the other states";
    EXPECT_EQ(uint32_t(skinned->GetSkinColor(0)), kNormal);
    // The pressed caption gets x(+1)y(+1) behind the centring tags, inside the same group. The
    // normal caption gets only the centring tags.
    EXPECT_EQ(skinned->CaptionTags(eButton::StatePressed), "<s(10)c(ffffff)x.y.x(+1)y(+1)>");
    EXPECT_EQ(bare->CaptionTags(eButton::StateNormal), "<s(12)x.y.>");
    EXPECT_EQ(GUI::AppendTags("", "x.y."), "x.y.");
}

TEST(CaptionTags, TheCentringTagsGoWhereTheLayoutReadsItsInitialTags)
{
    // A layout reads the initial tags up to the end of their first group:
    // tags after a trailing space or in a second group would be lost.
    struct eCase
    {
        const char* style;
        const char* tags;
        // The size the layout must have read from the style, or 0 to leave out that check.
        int size;
    };
    // The tags go just before the bracket that closes the first group, or at the end when the
    // style has no brackets. In the last case the first '>' stands inside the parentheses of
    // f(a>b) and does not close the group, so the tags must land after s(9).
    for (const eCase& c : {eCase{"", "x.y.", 0}, eCase{"s(10)", "s(10)x.y.", 10},
                           eCase{"<s(10)c(e8e0c8)>", "<s(10)c(e8e0c8)x.y.>", 10},
                           eCase{"<s(10)> ", "<s(10)x.y.> ", 10}, eCase{"<s(10)><c(ff0000)>", "<s(10)x.y.><c(ff0000)>", 10},
                           eCase{"<f(a>b)s(9)>", "<f(a>b)s(9)x.y.>", 9}}) {
        SCOPED_TRACE(c.style);
        const std::string tags = GUI::AppendTags(c.style, "x.y.");
        EXPECT_EQ(tags, c.tags);
        Text::eLayout layout;
        layout.Begin(tags.c_str());
        // Both alignments being 1 shows that the layout took the added tags as initial ones.
        // Comparing the strings alone would not prove that the parser accepts the place.
        EXPECT_EQ(layout.Base().horizontalAlign, 1);
        EXPECT_EQ(layout.Base().verticalAlign, 1);
        if (c.size) {
            EXPECT_EQ(layout.Base().size, c.size) << "the style itself still read";
        }
    }
}

} // namespace
} // namespace GuiTest
