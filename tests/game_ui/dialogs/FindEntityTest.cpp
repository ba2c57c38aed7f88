// The designer's find window over the running demo mission: which line
// counts, the ids as typed, a seated soldier standing for his vehicle, the
// camera on a waypoint, failures on the log (the selection cleared), and
// the focus remembered across windows.
#include "tests/velmorand/GuiFrameFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/dialogs/eFindEntityDialog.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/eInputLine.h"
#include "render/eCamera.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using SceneEditor::eFindEntityDialog;

// Drives the find window the way a designer would: fill its three lines, send the find command,
// then read the result from the game control's selection, the camera target or the captured log.
// SetUp brings up the scene data, the demo view and the window in that order, since each search
// needs a running scene to look in. TearDown takes them down in reverse. The id parsing test needs
// none of this and calls the static parsers directly.
class FindEntity : public GuiFrameTest::GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        GuiFrameTest::StartSceneData();
        GuiFrameTest::StartDemoView(view);
        // A fatal assertion inside a helper returns only from that helper, so SetUp has to stop
        // itself here.
        if (HasFatalFailure())
            return;
        // The remembered line outlives each window, so without this reset the focus left by one
        // test would decide where the next one starts.
        eFindEntityDialog::ResetRememberedFocus();
        control = GameControl::eGameControl::Instance();
        ASSERT_NE(control, nullptr);
        dialog = Open();
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override
    {
        // Null when SetUp stopped early or when a test closed the window itself.
        if (dialog)
            dialog->Destroy();
        view.reset();
        GuiFrameTest::StopSceneData();
        GuiFrame::TearDown();
        eQuantControl::Instance().Reset();
    }
    static eFindEntityDialog* Open() { return static_cast<eFindEntityDialog*>(GUI::CreateTopDialog("find_entity")); }
    // Overwrites all three lines, empty strings included, so no text from an earlier search can
    // take part in the next.
    void Find(const std::string& actor, const std::string& entity, const std::string& waypoint)
    {
        dialog->Line(eFindEntityDialog::LineActor)->SetText(actor);
        dialog->Line(eFindEntityDialog::LineEntity)->SetText(entity);
        dialog->Line(eFindEntityDialog::LineWaypoint)->SetText(waypoint);
        dialog->SendCommand(eFindEntityDialog::kCommandFind, dialog);
    }
    std::vector<uint16_t> Selected() const
    {
        std::vector<uint16_t> ids;
        for (eActor* actor : control->Selection().GetSelectedActors())
            ids.push_back(uint16_t(actor->GetSlotId()));
        return ids;
    }

    // Actor ids differ from the entity ids the tests name, so the id is looked up in the scene and
    // printed as decimal or with the 0x prefix. A missing actor gives id 0.
    static std::string ActorId(uint16_t entity, bool hex)
    {
        const eActor* actor = eActor::Cast(Scene::FindEntityById(entity));
        const unsigned id = actor ? actor->GetActorId() : 0;
        char text[16];
        std::snprintf(text, sizeof(text), hex ? "0x%x" : "%u", id);
        return text;
    }

    std::unique_ptr<eSceneView> view;
    GameControl::eGameControl* control = nullptr;
    eFindEntityDialog* dialog = nullptr;
};

} // namespace

TEST(FindEntityIds, AsTyped)
{
    const struct
    {
        const char* text;
        // An entity of 0 means that parse is not checked, while an actor of 0 is an expected
        // result. "31" is decimal 31 as an actor but 0x31 as an entity, and 98304 keeps its low 16
        // bits: 98304 - 65536 = 32768.
        uint16_t actor, entity;
    } kCases[] = {{"31", 31, 0x31},    {"0x1f", 31, 0}, {"0X1F", 31, 0}, {"1f", 0, 0x1F},
                  {"8000", 8000, 0x8000}, {"98304", 32768, 0}, {"rifleman", 0, 0}};
    for (const auto& c : kCases) {
        EXPECT_EQ(eFindEntityDialog::ParseActorId(c.text), c.actor) << c.text;
        if (c.entity) {
            EXPECT_EQ(eFindEntityDialog::ParseEntityId(c.text), c.entity) << c.text;
        }
    }
}

// Only the first filled line counts; a seated soldier is his vehicle.
TEST_F(FindEntity, ActorBeforeEntityAndTheSeatedSoldiersVehicle)
{
    Find(ActorId(0x8000, false), "8001", "");
    EXPECT_EQ(Selected(), std::vector<uint16_t>{0x8000});
    // "landing" is a real waypoint, yet the entity line comes before it and wins.
    Find("", "8001", "landing");
    EXPECT_EQ(Selected(), std::vector<uint16_t>{0x8001}) << "the entity line, read as hexadecimal";
    Find(ActorId(0x8082, true), "", "");
    EXPECT_EQ(Selected(), std::vector<uint16_t>{0x8080}) << "the driver's truck, not the driver";
    const Vector3& target = Render::CurrentCamera->GetTarget();
    EXPECT_NEAR(target.x, 3800.0f, 80.0f);
    EXPECT_NEAR(target.y, 1500.0f, 80.0f);
}

// A failed search still clears the selection, and says so.
TEST_F(FindEntity, FailuresClearTheSelectionAndLog)
{
    // Start from a real selection, so that the empty one below shows the failed search cleared it.
    Find(ActorId(0x8000, true), "", "");
    ASSERT_EQ(Selected(), std::vector<uint16_t>{0x8000});
    TestSupport::LogCapture log;
    Find("0x7777", "", "");
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(log.Contains("Find failed: actor (0x7777) not found", 3));

    Find("", "", "landing");
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(log.Contains("Find failed: waypoint (landing) was found, but cant be selected in current editor", 3));
    // Although logged as a failure, the waypoint search still moves the camera.
    const Vector3& target = Render::CurrentCamera->GetTarget();
    EXPECT_NEAR(target.x, 3000.0f, 80.0f) << "the camera went to the waypoint";
    EXPECT_NEAR(target.y, 3000.0f, 80.0f);
    Find("", "", "nowhere");
    EXPECT_TRUE(log.Contains("Find failed: waypoint (nowhere) not found", 3));
}

// Closed while the waypoint line has the focus, the next window focuses it.
TEST_F(FindEntity, FocusRemembered)
{
    EXPECT_EQ(GUI::GetKeyboardFocus(), dialog->Line(eFindEntityDialog::LineActor)) << "the actor line first";
    GUI::SetKeyboardFocus(dialog->Line(eFindEntityDialog::LineWaypoint));
    dialog->SendCommand(eFindEntityDialog::kCommandClose, dialog);
    // Dropped at once, so that TearDown cannot destroy the closed window a second time.
    dialog = nullptr;
    RunFor(20);
    EXPECT_EQ(eFindEntityDialog::RememberedFocus(), eFindEntityDialog::LineWaypoint);
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GUI::GetKeyboardFocus(), dialog->Line(eFindEntityDialog::LineWaypoint));
    EXPECT_FALSE(dialog->IsModal());
}
