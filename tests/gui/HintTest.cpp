// The hint on a replaced clock: shown after the pointer rests 500 ms, faded
// in over 255 ms, gone 4000 ms later, kept inside the desktop's edges, shown
// anew when its dialog's hint text changes; a static text's look.
#include "GuiDrawFixture.h"

#include "gui/eHint.h"
#include "gui/eStaticText.h"
#include "render/sprites/eSprite.h"

namespace GuiTest {
namespace {

class Hints : public GuiDrawFixture
{
protected:
    void SetUp() override
    {
        GuiDrawFixture::SetUp();
        SetRegistry("interfaceskin/default_skin/hint/offset", "4");
        SetRegistry("interfaceskin/default_skin/hint/face_color", "ffffe0ff");
        RegistryRead();
        // The hint was made with the desktop, before the skin had its keys: they are read on first use.
        hint = GUI::GetHint();
        ASSERT_NE(hint, nullptr);
    }
    eProbe* Hinted(int x, int y, int width, int height, const char* text)
    {
        eProbe* probe = NewProbe(desktop, x, y, width, height);
        probe->SetHint(text);
        return probe;
    }
    // Moves onto the dialog and lets the clock run until the hint shows.
    int64_t RestOn(int x, int y)
    {
        MoveTo(x, y);
        const int64_t start = g_now;
        while (!hint->IsVisible() && g_now < start + 1000)
            Tick();
        return g_now - start;
    }
    uint8_t TextAlpha() const
    {
        eSprite* buffer = hint->TextChild()->Buffer();
        return buffer ? uint8_t(buffer->Vertices()[0].colour >> 24) : 0;
    }
    GUI::eHint* hint = nullptr;
};

TEST_F(Hints, AHintShowsAfter500msFadesInOver255msAndGoesAfter4000ms)
{
    eProbe* button = Hinted(100, 100, 60, 20, "Take cover");
    const int64_t waited = RestOn(110, 110);
    EXPECT_GE(waited, 500);
    EXPECT_LE(waited, 510);
    ASSERT_TRUE(hint->IsVisible());
    EXPECT_EQ(GUI::GetHintOwner(), button);
    const int64_t shown = g_now;
    EXPECT_EQ(hint->TextChild()->Text(), "Take cover");
    // The text's natural size with the offset: 2 x 4 wider, 4 higher.
    const Point2i text = GUI::MeasureText("Take cover", hint->GetSkinText(2));
    EXPECT_EQ(hint->Size(), (Point2i{text.x + 8, text.y + 4}));
    EXPECT_EQ(hint->TextChild()->Position(), (Point2i{4, 2})) << "centred";

    g_now = shown + 100 * TicksPerMs();
    DrawFrame();
    EXPECT_EQ(TextAlpha(), 100);
    EXPECT_FALSE(hint->FadeComplete());
    g_now = shown + 255 * TicksPerMs();
    DrawFrame();
    EXPECT_EQ(TextAlpha(), 255);
    EXPECT_TRUE(hint->FadeComplete());

    RunUntil(shown + 3990);
    EXPECT_TRUE(hint->IsVisible());
    RunUntil(shown + 4010);
    EXPECT_FALSE(hint->IsVisible());
    EXPECT_EQ(GUI::GetHintOwner(), nullptr);
}

TEST_F(Hints, TheHintSitsAboveThePointerInsideTheRightAndTopEdges)
{
    Hinted(0, 0, 640, 480, "Reinforcements");
    RestOn(300, 200);
    EXPECT_EQ(hint->Position(), (Point2i{300, 200 - 5 - hint->Height()}));
    MoveTo(639, 200);
    EXPECT_EQ(hint->X(), 300) << "a move over the same dialog leaves the hint where it is";
    GUI::ShowHintNow();
    EXPECT_EQ(hint->X(), 640 - hint->Width());
    EXPECT_TRUE(hint->FadeComplete()) << "shown at once: opaque";
    MoveTo(300, 3);
    GUI::ShowHintNow();
    EXPECT_EQ(hint->Y(), 0) << "may cover the pointer";
}

// A dialog may lift its hint higher above the pointer while it gives the
// text; the next dialog's hint sits at the usual 5 pixels again.
TEST_F(Hints, ADialogThatLiftsItsHintHasItThatFarAboveThePointer)
{
    class eLifted : public eProbe
    {
    public:
        void GetHintText(std::string& text) override
        {
            text = "Rifle (5)";
            GUI::SetHintLift(16);
        }
    };
    eLifted* lifted = new eLifted();
    lifted->OnCreate();
    lifted->SetParent(desktop);
    lifted->SetSize(200, 200);
    lifted->SetPosition(0, 0);
    Hinted(300, 0, 200, 200, "Reinforcements");
    RestOn(100, 150);
    ASSERT_EQ(GUI::GetHintOwner(), lifted);
    EXPECT_EQ(hint->TextChild()->Text(), "Rifle (5)");
    EXPECT_EQ(hint->Position(), (Point2i{100, 150 - 16 - hint->Height()}));
    MoveTo(350, 150);
    GUI::ShowHintNow();
    EXPECT_EQ(hint->TextChild()->Text(), "Reinforcements");
    EXPECT_EQ(hint->Position(), (Point2i{350, 150 - 5 - hint->Height()}));
}

TEST_F(Hints, ADialogWithoutAHintTextHidesThePreviousHintAndShowsNone)
{
    Hinted(100, 100, 60, 20, "Take cover");
    Hinted(200, 100, 60, 20, "");
    RestOn(110, 110);
    ASSERT_TRUE(hint->IsVisible());
    EXPECT_GT(RestOn(210, 110), 900);
    EXPECT_FALSE(hint->IsVisible());
}

TEST_F(Hints, AChangedHintTextOfTheShownDialogShowsAtOnceAndOnlyTheHideTimerRuns)
{
    eProbe* button = Hinted(100, 100, 60, 20, "Take cover");
    eProbe* other = Hinted(300, 100, 60, 20, "Other");
    RestOn(110, 110);
    g_now += 50 * TicksPerMs();
    other->SetHint("Still other");
    EXPECT_FALSE(hint->FadeComplete()) << "another dialog's text changes nothing";
    button->SetHint("Fall back");
    EXPECT_EQ(hint->TextChild()->Text(), "Fall back");
    EXPECT_TRUE(hint->FadeComplete());
    const int64_t refreshed = g_now;
    RunUntil(refreshed + 3990);
    EXPECT_TRUE(hint->IsVisible());
    RunUntil(refreshed + 4010);
    EXPECT_FALSE(hint->IsVisible());
    button->SetHint("Hold");
    EXPECT_FALSE(hint->IsVisible()) << "a hidden hint is not shown again";
}

TEST_F(Hints, ADisabledStaticTextDrawsItsCaptionInTheDisabledColour)
{
    SetRegistry("interfaceskin/default_skin/static_text/disabled_text_color", "ff0000ff");
    RegistryRead();
    auto* label = Make<eStaticText>(desktop, 10, 10, -1, -1);
    label->SetText("Fire");
    label->SetSize(-1, -1);
    EXPECT_EQ(label->Size(), GUI::MeasureText("Fire", label->GetSkinText(2)));
    DrawFrame();
    const uint32_t white = BufferPixel(*label, 0, 0);
    EXPECT_EQ(white, 0xFFFFFFFFu) << "the default text colour";
    label->SetEnabled(false);
    DrawFrame();
    EXPECT_EQ(BufferPixel(*label, 0, 0), 0xFFFF0000u);
}

TEST_F(Hints, TheHintGoesWhenItsDialogIsDestroyedOrHiddenMidFade)
{
    // Shown with fade and 100 ms into it; each way of losing its dialog hides it at once.
    const std::function<void(eProbe*)> ends[] = {
        [](eProbe* d) { d->Destroy(); },
        [](eProbe* d) {
            GUI::eDispatchScope running(d);
            d->Destroy();
        },
        [](eProbe* d) { d->SetVisible(false); },
    };
    int x = 110;
    for (const auto& end : ends) {
        eProbe* dialog = Hinted(100, 100, 60, 20, "Hello");
        SoftLink<eDialog> link = dialog;
        RestOn(x += 2, 110);
        ASSERT_TRUE(hint->IsVisible());
        g_now += 100 * TicksPerMs();
        DrawFrame();
        end(dialog);
        EXPECT_FALSE(hint->IsVisible()) << x;
        EXPECT_EQ(GUI::GetHintOwner(), nullptr) << x;
        DrawFrame();
        Tick();
        EXPECT_FALSE(hint->IsVisible()) << x;
        if (eDialog* hidden = link.Get())
            hidden->Destroy();
        RunUntil(g_now + 5000);
    }
}

} // namespace
} // namespace GuiTest
