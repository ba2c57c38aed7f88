// The unit panels over the demo battle on the real headless device, driven
// by the platform's injected mouse: a click on the squad leader's entry in
// the squads column selects him; the soldier bar then shows his portrait
// and his health bar at their places (pixels read back), and the bar
// shrinks once he is hurt. The frames are kept in the test's scratch
// folder.
#include "DemoBattleFixture.h"
#include "GuiFrameFixture.h"
#include "SceneDataSteps.h"

#include "core/eEventMessage.h"
#include "core/eActiveTemplate.h"
#include "core/eQuantControl.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/frontend/eSceneIODialog.h"
#include "game_ui/hud/eInterfaceSettings.h"
#include "game_ui/hud/panels/eActorBars.h"
#include "game_ui/hud/panels/eGroupPanels.h"
#include "game_ui/hud/panels/eUnitPanels.h"
#include "game_ui/hud/panels/eWeaponSelectors.h"
#include "gui/eDialogPage.h"
#include "gui/ePages.h"
#include "gui/eScreenshots.h"
#include "platform/input/eInputDevice.h"
#include "profile/eProfiles.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/extenders/eVitalityExtender.h"
#include "TestSupport.h"

#include <filesystem>

namespace {

using namespace GuiFrameTest;

// Scene ids for Unit(), not actor ids. The panels name their entries by the actor's own id, so the
// tests go from one to the other through GetActorId().
constexpr uint16_t kRifleman = 0x8000, kTruck = 0x8007;
constexpr uint32_t kHealthRed = 0xFFE02020u;

// Adds what both tests share to the demo battle: injected clicks, kept screenshots, lookups by id
// and by path, and a reading of the health bar from the drawn pixels.
class UnitBarsBattle : public DemoBattleFrame
{
protected:
    void SetUp() override
    {
        EnterTheDemoBattle("panels_tester", "unit_bars_battle");
        // A fatal assertion leaves only the function it stands in, so a failed start of the battle
        // has to be checked here before more time is run on it.
        if (HasFatalFailure())
            return;
        RunFor(400);
    }
    // Takes a screen position, so callers convert with ToScreen first. The move, the press and the
    // release are each polled and given 20 ms before the next one is injected, so they arrive as
    // separate steps.
    void Click(const Point2i& at)
    {
        Platform::Input::InjectCursorPosition(at.x, at.y);
        Input::PollDevices();
        RunFor(20);
        // Each button event is stamped 300 later than the one before: from a stamp of s, the press
        // gets s + 300, the release s + 600 and the next click's press s + 900.
        Platform::Input::InjectMouseButton(0, true, stamp += 300);
        Input::PollDevices();
        RunFor(20);
        Platform::Input::InjectMouseButton(0, false, stamp += 300);
        Input::PollDevices();
        RunFor(20);
    }
    void Keep(const char* name)
    {
        // Copies whatever frame.png holds now, so it belongs after the Frame() it should keep and
        // before the next one. Without overwrite_existing, copy_file throws when the target is
        // already there.
        std::filesystem::copy_file(GUI::GetScreenshotPath("frame.png"), scratch / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The tests use the result at once for GetActorId(), so the id must name an actor of the demo
    // map.
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    eDialog* Bar() { return GameControl::BattlePage()->FindDialog("gc_main_bar"); }
    // Null stands for a missing main bar, a path that leads nowhere and a dialog of another type
    // alike, so one null check in a test covers all three.
    template <class T> T* Find(const char* path) { return Bar() ? dynamic_cast<T*>(Bar()->FindDialog(path)) : nullptr; }
    // The red share of a bar's row: how far along it the health colour reaches.
    int RedRun(const std::vector<uint32_t>& pixels, const eDialog& bar)
    {
        // Samples the row at half the bar's height and keeps the last match, so a gap in the
        // colour does not end the run: matches at x = 0 to 25 give 26, no match gives 0.
        int run = 0;
        for (int x = 0; x < bar.Width(); ++x) {
            const Point2i at = bar.ToScreen({x, bar.Height() / 2});
            // The top byte is set on the pixel to equal the one in kHealthRed, so only the colour
            // channels can differ.
            if (Near(At(pixels, at.x, at.y) | 0xFF000000u, kHealthRed, 24))
                run = x + 1;
        }
        return run;
    }

};

} // namespace

TEST_F(UnitBarsBattle, AClickInTheSquadsColumnSelectsAndTheSoldierBarShowsHim)
{
    auto* squads = Find<GameControl::ePanelSquads>("panel_squads");
    ASSERT_NE(squads, nullptr);
    ASSERT_TRUE(squads->IsVisibleInTree()) << "the column lists the player's squads and lone units";
    // The entry's name is the actor id in decimal text; the scene id 0x8000 is only the way to the
    // actor.
    auto* entry = dynamic_cast<GameControl::ePanelActor*>(squads->FindDialog(std::to_string(Unit(kRifleman)->GetActorId())));
    ASSERT_NE(entry, nullptr) << "the squad leader stands for his squad";
    ASSERT_NE(entry->GetMainChild(), nullptr);
    EXPECT_EQ(entry->Size(), (Point2i{104, 52}));
    // The point (52, 26) is half of the 104 by 52 size checked above, given in the main child's
    // own coordinates.
    Click(entry->GetMainChild()->ToScreen({52, 26}));
    RunFor(100);
    ASSERT_EQ(control->GetActiveEntity(), Unit(kRifleman)) << "the entry's click selected him";

    auto* soldierBar = Find<GameControl::eActorHumanBar>("gc_unit_bar/gc_human_bar");
    auto* vehicleBar = Find<GameControl::eActorVehicleBar>("gc_unit_bar/gc_vehicle_bar");
    ASSERT_NE(soldierBar, nullptr);
    ASSERT_NE(vehicleBar, nullptr);
    EXPECT_TRUE(soldierBar->IsShown());
    EXPECT_FALSE(vehicleBar->IsShown());
    GameControl::ePanelHuman* panel = soldierBar->Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Position(), (Point2i{9, 36}));
    EXPECT_EQ(panel->GetActor(), Unit(kRifleman));
    ASSERT_NE(panel->healthBar, nullptr);
    EXPECT_EQ(panel->healthBar->ToScreen({0, 0}), panel->ToScreen({105, 116})) << "the meters at (100, 111), the bar at (5, 5)";

    std::vector<uint32_t> pixels = Frame();
    Keep("soldier.png");
    // What lies in the box or the left hand is drawn half transparent.
    int shown = 0;
    for (GameControl::eHumanWeaponView* view : {soldierBar->Primary(), soldierBar->Secondary()}) {
        // A selector without an item or a picture has no colour to check. The count of the others
        // keeps the loop from passing with nothing compared.
        if (!view->ShownStuff() || !view->Picture())
            continue;
        ++shown;
        // The top byte of the colour is its alpha: 128 for a dimmed view, 254 for a full one.
        EXPECT_EQ(view->Picture()->Colour() >> 24, view->IsDimmed() ? 128u : 254u) << view->Kind();
    }
    EXPECT_GT(shown, 0) << "the rifleman's selectors show his kit";
    const Point2i portrait = panel->ToScreen({32, 32});
    const uint32_t face = At(pixels, portrait.x, portrait.y);
    EXPECT_GT(Brightness(face), 60) << "the portrait stands at the panel's corner: " << std::hex << face;
    const int whole = RedRun(pixels, *panel->healthBar);
    EXPECT_GE(whole, 80) << "a healthy soldier's bar runs nearly the full 88 pixels";

    auto* vitality = Actor::eVitalityExtender::OfEntity(Unit(kRifleman));
    ASSERT_NE(vitality, nullptr);
    vitality->SetHealth(vitality->GetMaxHealth() * 0.3f);
    RunFor(600);
    pixels = Frame();
    const int hurt = RedRun(pixels, *panel->healthBar);
    // Measured against the healthy run, not a fixed width: a run of 88 gives a limit of 58, while
    // 30 percent of it is about 26. The lower bound of 10 rules out a bar that vanished.
    EXPECT_LT(hurt, whole * 2 / 3) << "the bar shrank to his health";
    EXPECT_GT(hurt, 10);

    Keep("hurt.png");

    // The ammunition bar shows the soldier's counters: his kind is infantry.
    eDialog* ammo = Find<eDialog>("gc_ammo_bar");
    ASSERT_NE(ammo, nullptr);
    ASSERT_NE(ammo->FindDialog("infantry"), nullptr);
    EXPECT_TRUE(ammo->FindDialog("infantry")->IsVisible()) << "a soldier's rounds are counted";
    EXPECT_FALSE(ammo->FindDialog("vehicle")->IsVisible());
    EXPECT_NE(dynamic_cast<GameControl::eAmmoCounter*>(ammo->FindDialog("infantry")->FindDialog("rifle")), nullptr);
}

// The convoy truck is the player's crewed vehicle (the one by the start has
// no brain and no crew, so the player cannot command it and the column does
// not list it): its entry selects it, and the vehicle bar shows its scheme
// with the engine marked once it breaks, and the crew row its driver.
TEST_F(UnitBarsBattle, AClickOnTheConvoyTrucksEntryShowsItsSchemeAndCrew)
{
    constexpr uint16_t kConvoyTruck = 0x8080, kDriver = 0x8082;
    auto* squads = Find<GameControl::ePanelSquads>("panel_squads");
    ASSERT_NE(squads, nullptr);
    // The missing entry proves something only because the column itself was found just above.
    EXPECT_EQ(squads->FindDialog(std::to_string(Unit(kTruck)->GetActorId())), nullptr)
        << "an uncrewed truck without a brain is nobody's to command";
    auto* entry =
        dynamic_cast<GameControl::ePanelActor*>(squads->FindDialog(std::to_string(Unit(kConvoyTruck)->GetActorId())));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->GetMainChild(), nullptr);
    Click(entry->GetMainChild()->ToScreen({52, 26}));
    RunFor(100);
    ASSERT_EQ(control->GetActiveEntity(), Unit(kConvoyTruck)) << "the entry's click selected the truck";
    eDialog* ammo = Find<eDialog>("gc_ammo_bar");
    ASSERT_NE(ammo, nullptr);
    EXPECT_TRUE(ammo->FindDialog("vehicle")->IsVisible()) << "a vehicle's rounds are counted";
    EXPECT_FALSE(ammo->FindDialog("infantry")->IsVisible());

    auto* soldierBar = Find<GameControl::eActorHumanBar>("gc_unit_bar/gc_human_bar");
    auto* vehicleBar = Find<GameControl::eActorVehicleBar>("gc_unit_bar/gc_vehicle_bar");
    ASSERT_NE(soldierBar, nullptr);
    ASSERT_NE(vehicleBar, nullptr);
    EXPECT_FALSE(soldierBar->IsShown());
    ASSERT_TRUE(vehicleBar->IsShown());
    GameControl::ePanelVehicle* panel = vehicleBar->Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetActor(), Unit(kConvoyTruck));
    GameControl::eStructureView* scheme = panel->structure;
    ASSERT_NE(scheme, nullptr);
    EXPECT_FALSE(scheme->Folder().empty()) << "the truck has its scheme";

    auto* crew = Find<GameControl::ePanelCrew>("gc_group_bar/panel_crew");
    // The crew row may stand in the group bar or elsewhere on the battle page; the test fails only
    // when both lookups miss.
    if (!crew)
        crew = dynamic_cast<GameControl::ePanelCrew*>(GameControl::BattlePage()->FindDialog("panel_crew"));
    ASSERT_NE(crew, nullptr);
    RunFor(400);
    EXPECT_TRUE(crew->IsVisibleInTree()) << "the crew row stands for the vehicle";
    EXPECT_NE(crew->FindDialog(std::to_string(Unit(kDriver)->GetActorId())), nullptr) << "the driver in the cab";

    // Read from the interface settings, so the test follows a changed colour; the top byte is set
    // as on the sampled pixels.
    const uint32_t broken = GameControl::eSettings::Instance().structureBroken | 0xFF000000u;
    const Point2i engine = scheme->ToScreen({50, 30});
    std::vector<uint32_t> pixels = Frame();
    Keep("truck.png");
    // Without this sample from before the break, a pixel that had the broken colour all along
    // would pass the last check.
    EXPECT_FALSE(Near(At(pixels, engine.x, engine.y) | 0xFF000000u, broken, 24)) << "a whole engine is not marked";
    // The command names a component but no unit; the last check passes only if it reaches the
    // truck selected above.
    ActiveTemplate::ExecuteConsoleLine("g_component break \"engine\"");
    RunFor(100);
    // The earlier pixels are a snapshot, so the change shows only in a newly drawn frame.
    pixels = Frame();
    Keep("truck_engine_broken.png");
    EXPECT_TRUE(Near(At(pixels, engine.x, engine.y) | 0xFF000000u, broken, 24))
        << "the engine in the broken colour: " << std::hex << At(pixels, engine.x, engine.y);
}
