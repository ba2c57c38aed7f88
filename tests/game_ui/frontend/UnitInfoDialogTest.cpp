// The unit information window over the running demo mission on the
// headless device, driven by its events as the HUD drives it: a unit's
// sheet with its halved preview picture, the toggle, the squad sheet for a
// name that is no actor, the remembered page and the scene's end.
#include "tests/velmorand/GuiFrameFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/frontend/eUnitInfoDialog.h"
#include "gui/eButton.h"
#include "game_ui/hud/eVehicleDescription.h"
#include "gui/eDialogFactory.h"
#include "gui/eStaticText.h"
#include "render/eSurface.h"
#include "render/sprites/eSprite.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using MultiplayerGUI::eUnitInfoDialog;

class UnitInfo : public GuiFrameTest::GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        GuiFrameTest::StartSceneData();
        GuiFrameTest::StartDemoView(view);
        if (HasFatalFailure())
            return;
        eUnitInfoDialog::ResetRememberedPage();
        dialog = static_cast<eUnitInfoDialog*>(GUI::CreateTopDialog("mp_unit_info"));
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        view.reset();
        GuiFrameTest::StopSceneData();
        GuiFrame::TearDown();
        eQuantControl::Instance().Reset();
    }
    void Send(int id, const char* name = nullptr)
    {
        eEventMessage message(id, eEventMessage::FromPointer(name));
        dialog->OnEvent(message);
    }

    std::unique_ptr<eSceneView> view;
    eUnitInfoDialog* dialog = nullptr;
};

} // namespace

TEST_F(UnitInfo, EventsToggleAndClear)
{
    EXPECT_FALSE(dialog->IsVisible()) << "hidden until a name comes";
    Send(eUnitInfoDialog::kEventShow, "truck");
    EXPECT_TRUE(dialog->IsVisible());
    EXPECT_EQ(dialog->ShownName(), "truck");
    EXPECT_EQ(dialog->Panel()->Size(), (Point2i{380, 560}));
    ASSERT_NE(dialog->InfoPage(), nullptr);
    EXPECT_TRUE(dialog->InfoPage()->IsVisible());

    Send(eUnitInfoDialog::kEventShow, "truck");
    EXPECT_FALSE(dialog->IsVisible()) << "the same name again hides it";
    EXPECT_EQ(dialog->ShownName(), "");
    EXPECT_TRUE(dialog->Panel()->Children().empty());

    Send(eUnitInfoDialog::kEventShow, "soldier");
    EXPECT_TRUE(dialog->IsVisible());
    Send(eUnitInfoDialog::kEventShow, nullptr);
    EXPECT_FALSE(dialog->IsVisible()) << "a null name hides it";

    Send(eUnitInfoDialog::kEventShow, "truck");
    Send(eUnitInfoDialog::kEventSceneGone);
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_EQ(dialog->ShownName(), "");
    EXPECT_TRUE(dialog->Panel()->Children().empty());
}

// A name that is no actor is a squad: its title and text on a short panel.
TEST_F(UnitInfo, SquadSheet)
{
    Send(eUnitInfoDialog::kEventShow, "red_patrol");
    EXPECT_EQ(dialog->Panel()->Size(), (Point2i{380, 240}));
    EXPECT_EQ(dialog->Window()->GetTitle(), "Red patrol");
    EXPECT_EQ(dialog->InfoPage(), nullptr);
    EXPECT_EQ(dialog->TechPage(), nullptr);
}

// The truck's window: its preview drawn into the shared target and halved
// into the 320 x 192 picture, which the screen shows.
TEST_F(UnitInfo, PreviewPictureOnTheScreen)
{
    const std::vector<uint32_t> before = Frame();
    Send(eUnitInfoDialog::kEventShow, "truck");
    ASSERT_NE(dialog->Picture(), nullptr);
    eSurface* picture = dialog->Picture()->GetSurface();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 320);
    EXPECT_EQ(picture->GetHeight(), 192);
    const std::vector<uint32_t> after = Frame();
    const Point2i at = dialog->Panel()->ToScreen({50, 10});
    int changed = 0, lit = 0;
    for (int y = at.y; y < at.y + 192; y += 2)
        for (int x = at.x; x < at.x + 320; x += 2) {
            changed += At(after, x, y) != At(before, x, y);
            lit += GuiFrameTest::Brightness(At(after, x, y)) > 60;
        }
    EXPECT_GT(changed, 5000) << "the picture is on the screen";
    EXPECT_GT(lit, 200) << "the truck is drawn in it";
}

TEST(UnitInfoTexts, PiercingShowsADashForZero)
{
    const struct
    {
        float value;
        const char* text;
    } kCases[] = {{0.0f, "-"}, {0.99f, "-"}, {-0.5f, "-"}, {1.0f, "1"}, {57.9f, "57"}, {-1.0f, "-1"}};
    for (const auto& c : kCases)
        EXPECT_EQ(eUnitInfoDialog::PiercingText(c.value), c.text) << c.value;
}

namespace {

GameControl::VehicleDescription Tank()
{
    GameControl::VehicleDescription tank;
    tank.classText = "Medium tank";
    tank.typeName = "T";
    tank.maxSpeed = "40";
    tank.crewText = "5";
    tank.flags = GameControl::VehicleDescription::FlagPenetration | GameControl::VehicleDescription::FlagBodyArmour;
    tank.bodyArmour = {45.7f, 30.0f, 20.0f, 10.0f};
    tank.primaryWeapon = "76 mm";
    tank.penetration = {{{10, 80.4f}, {30, 60}, {70, 0.5f}, {90, 0}}};
    tank.rechargeTime = 4.25f;
    return tank;
}

std::vector<std::string> Texts(const eDialog& page)
{
    std::vector<std::string> texts;
    for (const eDialog* child : page.Children())
        if (dynamic_cast<const eStaticText*>(child))
            texts.push_back(child->Text());
    return texts;
}

} // namespace

// The technical sheet, row by row: armour truncated, piercing "-" where it
// truncates to 0, the reload to a tenth, one machine gun or several.
TEST_F(UnitInfo, TechnicalSheetRows)
{
    Send(eUnitInfoDialog::kEventShow, "truck");
    GameControl::VehicleDescription tank = Tank();
    tank.machineGuns = {{"Bow", "7.62 mm"}};
    dialog->ShowSheet("t", tank);
    ASSERT_NE(dialog->TechPage(), nullptr);
    EXPECT_EQ(Texts(*dialog->TechPage()),
              (std::vector<std::string>{"Armour (front, side, rear, top)", "Body: 45 30 20 10", "Main gun: 76 mm",
                                        "Range, m: 10 30 70 90", "Piercing, mm: 80 60 - -", "Reload: 4.2 s",
                                        "Machine gun: 7.62 mm"}));
    tank.machineGuns = {{"Bow", "7.62 mm"}, {"Turret", "7.62 mm"}};
    tank.flags = 0;
    dialog->ShowSheet("t", tank);
    ASSERT_NE(dialog->TechPage(), nullptr) << "machine guns alone are technical data";
    EXPECT_EQ(Texts(*dialog->TechPage()),
              (std::vector<std::string>{"Machine guns", "Bow: 7.62 mm", "Turret: 7.62 mm"}));
}

// A title wider than the panel: the name as the window's title, the class
// above it in size 21.
TEST_F(UnitInfo, LongClassGoesAboveTheName)
{
    Send(eUnitInfoDialog::kEventShow, "truck");
    GameControl::VehicleDescription tank = Tank();
    dialog->ShowSheet("t", tank);
    EXPECT_EQ(dialog->Window()->GetTitle(), "Medium tank T");
    EXPECT_FALSE(dialog->ClassLabel()->IsVisible());
    tank.classText = "Heavy assault breakthrough tank of the second line";
    tank.typeName = "Type 97 Chi-Ha Shinhoto Kai with its long gun";
    dialog->ShowSheet("t", tank);
    EXPECT_EQ(dialog->Window()->GetTitle(), tank.typeName);
    EXPECT_TRUE(dialog->ClassLabel()->IsVisible());
    EXPECT_EQ(dialog->ClassLabel()->Text(), "<s(21)>" + tank.classText);
}

// The page shown last opens next; a unit with no technical data has
// neither the technical page nor the buttons.
TEST_F(UnitInfo, TechnicalPageRemembered)
{
    Send(eUnitInfoDialog::kEventShow, "truck");
    dialog->ShowSheet("t", Tank());
    ASSERT_NE(dialog->TechPage(), nullptr);
    EXPECT_TRUE(dialog->InfoPage()->IsVisible());
    EXPECT_FALSE(dialog->TechPage()->IsVisible());
    EXPECT_FALSE(dialog->InfoButton()->IsVisible());
    EXPECT_TRUE(dialog->TechButton()->IsVisible());
    dialog->SendCommand(eUnitInfoDialog::CommandTech, dialog);
    EXPECT_FALSE(dialog->InfoPage()->IsVisible());
    EXPECT_TRUE(dialog->TechPage()->IsVisible());
    EXPECT_TRUE(dialog->InfoButton()->IsVisible());
    EXPECT_FALSE(dialog->TechButton()->IsVisible());

    Send(eUnitInfoDialog::kEventShow, "soldier");
    EXPECT_EQ(dialog->TechPage(), nullptr);
    EXPECT_EQ(dialog->InfoButton(), nullptr);
    EXPECT_EQ(dialog->TechButton(), nullptr);
    EXPECT_TRUE(dialog->InfoPage()->IsVisible()) << "without technical data the information page shows";

    dialog->ShowSheet("t", Tank());
    ASSERT_NE(dialog->TechPage(), nullptr);
    EXPECT_TRUE(dialog->TechPage()->IsVisible()) << "the technical page was shown last";
    EXPECT_FALSE(dialog->InfoPage()->IsVisible());
}

// Speed and crew under the picture: speed at 150, crew on the next row
// (3 pixels up from the speed's bottom), or at 150 without a speed.
TEST_F(UnitInfo, SpeedAndCrewRows)
{
    Send(eUnitInfoDialog::kEventShow, "truck");
    const auto row = [&](const std::string& text) -> const eDialog* {
        for (const eDialog* child : dialog->Panel()->Children())
            if (dynamic_cast<const eStaticText*>(child) && child->Text() == text)
                return child;
        return nullptr;
    };
    GameControl::VehicleDescription tank = Tank();
    dialog->ShowSheet("t", tank);
    const eDialog* speed = row("Speed: 40");
    const eDialog* crew = row("Crew: 5");
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(crew, nullptr);
    EXPECT_EQ(speed->X(), 0);
    EXPECT_EQ(speed->Y(), 150);
    EXPECT_EQ(crew->X(), 0);
    EXPECT_EQ(crew->Y(), speed->Y() + speed->Height() - 3);

    tank.maxSpeed.clear();
    dialog->ShowSheet("t", tank);
    EXPECT_EQ(row("Speed: 40"), nullptr);
    ASSERT_NE(row("Crew: 5"), nullptr);
    EXPECT_EQ(row("Crew: 5")->Y(), 150);
    tank.crewText.clear();
    dialog->ShowSheet("t", tank);
    EXPECT_EQ(row("Crew: 5"), nullptr);
}
