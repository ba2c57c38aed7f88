// The controller's keys in the running demo battle on the headless device,
// fed as key events through the device and the GUI: Ctrl+2 keeps two
// riflemen as group 2, 2 selects them again and a second 2 centres the
// camera on them; Q puts the active rifleman under direct control at the
// next quant with the camera following him.
#include "GuiFrameFixture.h"
#include "game_ui/dialogs/eGameSpeedDialog.h"
#include "core/eQuantControl.h"
#include "SceneDataSteps.h"
#include "PendingRecords.h"

#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eDirectControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eInventoryCommand.h"
#include "game_ui/control/eManualCommand.h"
#include "game_ui/control/eSceneControl.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eGameSave.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/frontend/eMainMenus.h"
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/frontend/eSceneIODialog.h"
#include "gui/eDialogFactory.h"
#include "gui/eDialogPage.h"
#include "gui/ePages.h"
#include "gui/ePostedEvents.h"
#include "platform/input/eInputDevice.h"
#include "profile/eProfiles.h"
#include "render/eCamera.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "TestSupport.h"
#include "io/eIOStreamMemory.h"
#include "io/eResourceName.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

using TestSupport::PendingOf;

namespace {

using namespace GuiFrameTest;

constexpr int kSpace = 57, kCtrl = 29, kKey2 = 3, kKeyQ = 16, kPeriod = 52, kKeyP = 25;
constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001;

class eEvents : public eEventable
{
public:
    explicit eEvents(int32_t id) { Subscribe(id); }
    void OnEvent(eEventMessage& message) override { values.push_back(message.a); }
    std::vector<intptr_t> values;
};

class BattleKeys : public GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        StartSceneData();
        saved = FrontEnd::SceneIOServices();
        FrontEnd::SceneIOServices() = {};
        User::InitProfiles();
        ASSERT_TRUE(User::SelectProfile(
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 40)));
        GUI::ShowPage("main", true);
        GUI::Navigation::GoToRoot();
        GUI::Navigation::GoToChild("single");
        GUI::Navigation::GoToChild("demo");
        GUI::Navigation::GoToChild("demo");
        GUI::PushPageHistory("");
        GUI::ShowPage("mission_loading", true);
        for (int i = 0; i < 4; ++i)
            Tap(kSpace);
        ASSERT_EQ(GUI::GetCurrentPage()->Name(), "singleplayer");
        control = GameControl::eGameControl::Instance();
        ASSERT_NE(control, nullptr);
    }
    void TearDown() override
    {
        FrontEnd::CloseBattlePage();
        RunFor(20);
        FrontEnd::SceneIOServices() = saved;
        StopSceneData();
        GuiFrame::TearDown();
        User::ShutdownProfiles();
        eQuantControl::Instance().Reset();
        Core::eConsoleVar::ResetValues();
    }
    void Key(int key, bool down)
    {
        Platform::Input::InjectKey(uint8_t(key), down, m_stamp += 1000);
        Input::PollDevices();
    }
    void Tap(int key)
    {
        Key(key, true);
        Key(key, false);
        RunFor(20);
    }
    void Quants(int count)
    {
        for (int i = 0; i < count; ++i)
            quantTask.Execute();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    // Frames as the render task runs them: the camera steps, then a draw.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            RunFor(10);
            GameControl::UpdateCurrentSceneView();
        }
    }
    void ClickAt(const Vector3& world)
    {
        const Vector3 ndc = Matrix44::TransformCoord(world, Render::CurrentCamera->GetViewProjection());
        const Point2i at = eSceneControl::ScreenToPixel(ndc);
        Platform::Input::InjectCursorPosition(at.x, at.y);
        Input::PollDevices();
        RunFor(20);

        Platform::Input::InjectMouseButton(0, true, m_stamp += 1000);
        Input::PollDevices();
        Platform::Input::InjectMouseButton(0, false, m_stamp += 1000);
        Input::PollDevices();
        RunFor(20);
    }
    // The pending control records, each read through its own class; a
    // record of another kind is stepped over the same way.
    static std::vector<Interface::eControl> PendingControls()
    {
        std::vector<Interface::eControl> found;
        int unknown = 0;
        for (const auto& command : TestSupport::PendingRecords(&unknown))
            if (command->GetKind() == Interface::KindControl)
                found.push_back(static_cast<const Interface::eControl&>(*command));
        EXPECT_EQ(unknown, 0) << "a pending record of kind " << unknown;
        return found;
    }

    GameControl::eGameControl* control = nullptr;
    Core::eQuantThread quantTask;
    FrontEnd::eSceneIOServices saved;
    uint32_t m_stamp = 100000;
};

} // namespace

TEST_F(BattleKeys, CtrlTwoKeepsTheGroupTwoSelectsItAndASecondTwoCentresOnIt)
{
    PlayOutTheIntro();
    eActor* first = Unit(kRifleman);
    eActor* second = Unit(kSecond);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    control->Selection().Clear();
    control->SelectEntity(first, true);
    control->SelectEntity(second, true);
    Key(kCtrl, true);
    Tap(kKey2);
    Key(kCtrl, false);
    ASSERT_EQ(control->GetGroup(1), (std::vector<uint16_t>{kRifleman, kSecond}));

    // A click on the ground elsewhere empties the selection.
    const Vector3 aside = Render::CurrentCamera->GetTarget() + Render::CurrentCamera->GetRight() * 150.0f;
    ClickAt(aside);
    ASSERT_EQ(control->Selection().GetCount(), 0u) << "the click on the ground";
    Tap(kKey2);
    ASSERT_EQ(control->Selection().GetCount(), 2u);
    EXPECT_TRUE(control->Selection().Contains(first));
    EXPECT_TRUE(control->Selection().Contains(second));

    const Vector3 mean = (first->GetPosition() + second->GetPosition()) * 0.5f;
    Tap(kKey2);
    EXPECT_EQ(control->Selection().GetCount(), 2u) << "the selection stays";
    const Vector3 target = Render::CurrentCamera->GetTarget();
    EXPECT_NEAR(target.x, mean.x, 0.5f);
    EXPECT_NEAR(target.y, mean.y, 0.5f);
}

TEST_F(BattleKeys, QPutsTheActiveRiflemanUnderDirectControlAtTheNextQuant)
{
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_TRUE(rifleman->IsOperatable()) << "the demo's rifleman can be taken over";
    control->SelectAlone(rifleman);
    ASSERT_EQ(control->GetActiveEntity(), rifleman);
    eEvents events(GameControl::kEventDirectControl);
    Tap(kKeyQ);
    EXPECT_EQ(control->GetManualUnit(), nullptr) << "a record, run at the next quant";
    Quants(2);
    ASSERT_EQ(control->GetManualUnit(), rifleman);
    ASSERT_EQ(events.values, (std::vector<intptr_t>{1}));
    ASSERT_NE(eSceneView::Current(), nullptr);
    EXPECT_EQ(eSceneView::Current()->GetFollowed(), rifleman) << "the camera follows him";

    // Q again ends it, and he is selected alone once more.
    Tap(kKeyQ);
    Quants(2);
    EXPECT_EQ(control->GetManualUnit(), nullptr);
    EXPECT_EQ(events.values, (std::vector<intptr_t>{1, 0}));
    EXPECT_EQ(eSceneView::Current()->GetFollowed(), nullptr);
    EXPECT_EQ(control->GetActiveEntity(), rifleman);
}

// Period ("common/next_unit") with two own units moves on to the other; with
// one left it keeps him active and centres the camera on him.
TEST_F(BattleKeys, NextUnitWithOneUnitCentresTheCameraOnIt)
{
    eActor* rifleman = Unit(kRifleman);
    eActor* second = Unit(kSecond);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NE(second, nullptr);
    const int player = Scene::GetCurrentPlayer();
    std::vector<eActor*> setAside;
    for (const auto& [id, actor] : Scene::ActorsById())
        if (actor && actor != rifleman && actor != second && eActor::IsControllableBy(actor, player)) {
            actor->SetAbleFlag(Actor::AbleSelect, false);
            setAside.push_back(actor);
        }
    control->SelectAlone(rifleman);
    Tap(kPeriod);
    EXPECT_EQ(control->GetActiveEntity(), second) << "two units: the other one";

    second->SetAbleFlag(Actor::AbleSelect, false);
    control->SelectAlone(rifleman);
    eSceneView* view = eSceneView::Current();
    ASSERT_NE(view, nullptr);
    view->LookAt(rifleman->GetPosition() + Vector3(400.0f, -300.0f, 0.0f));
    RunFor(20);
    Tap(kPeriod);
    EXPECT_EQ(control->GetActiveEntity(), rifleman);
    EXPECT_EQ(control->Selection().GetCount(), 1u);
    const Vector3 target = Render::CurrentCamera->GetTarget();
    EXPECT_NEAR(target.x, rifleman->GetPosition().x, 0.5f);
    EXPECT_NEAR(target.y, rifleman->GetPosition().y, 0.5f);
    second->SetAbleFlag(Actor::AbleSelect, true);
    for (eActor* actor : setAside)
        actor->SetAbleFlag(Actor::AbleSelect, true);
}

namespace {

// The game speed windows open on the desktop.
int SpeedDialogs()
{
    int count = 0;
    for (eDialog* child : GUI::GetDesktop()->Children())
        if (dynamic_cast<GameControl::eGameSpeedDialog*>(child) && !child->HasFlag(eDialog::FlagDestroyPending))
            ++count;
    return count;
}

} // namespace

// P ("common/slowdown") opens the game speed dialog over the battle, once
// a press.
TEST_F(BattleKeys, POpensTheGameSpeedDialog)
{
    ASSERT_EQ(SpeedDialogs(), 0);
    Tap(kKeyP);
    EXPECT_EQ(SpeedDialogs(), 1);
    EXPECT_TRUE(eQuantControl::Instance().IsPaused()) << "the window holds the game";
    if (eDialog* speed = GUI::GetDesktop()->FindDialog("game_speed_dialog"))
        speed->Destroy();
    RunFor(20);
    EXPECT_FALSE(eQuantControl::Instance().IsPaused());
}

// Either Alt key, pressed or released while the scene view takes drops,
// makes the GUI re-read the capture (one posted hover refresh); without the
// drop flag it asks for nothing.
TEST_F(BattleKeys, AltReReadsTheCaptureOnlyWhileTheSceneViewTakesDrops)
{
    constexpr int kLeftAlt = 56, kRightAlt = 184;
    eSceneView* view = eSceneView::Current();
    ASSERT_NE(view, nullptr);
    const auto posted = [this](int key, bool down) {
        GUI::ResetPostedEvents();
        Key(key, down);
        return GUI::PostedEventCount();
    };
    view->SetFlagBits(eDialog::FlagDropTarget, false);
    const size_t quiet = posted(kLeftAlt, true);
    posted(kLeftAlt, false);
    view->SetFlagBits(eDialog::FlagDropTarget, true);
    EXPECT_EQ(posted(kLeftAlt, true), quiet + 1);
    EXPECT_EQ(posted(kLeftAlt, false), quiet + 1);
    EXPECT_EQ(posted(kRightAlt, true), quiet + 1);
    posted(kRightAlt, false);
    view->SetFlagBits(eDialog::FlagDropTarget, false);
}

// A movement key held while Q takes the rifleman over moves him at once,
// without a new press.
TEST_F(BattleKeys, AMovementKeyHeldAtTheSwitchOnMovesTheUnit)
{
    PlayOutTheIntro();
    constexpr int kKeyW = 17;
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    control->SelectAlone(rifleman);
    Quants(2);
    const Vector3 before = rifleman->GetPosition();
    Key(kKeyW, true);
    RunFor(20);
    Tap(kKeyQ);
    EXPECT_EQ(PendingOf(Interface::KindManual, Interface::eManual::kForward), 0) << "nothing held to re-press yet";
    Quants(2);
    ASSERT_EQ(control->GetManualUnit(), rifleman);
    Quants(40);
    const Vector3 moved = rifleman->GetPosition() - before;
    EXPECT_GT(moved.x * moved.x + moved.y * moved.y, 20.0f * 20.0f) << "he walks on the held key";
    Key(kKeyW, false);
    Tap(kKeyQ);
    Quants(2);
    EXPECT_EQ(control->GetManualUnit(), nullptr);
}

// The camera keys through the device move the camera itself: the four
// scroll keys along the camera's forward and right, + and - its distance,
// Delete and Page Down its yaw, Home and End its view angle.
TEST_F(BattleKeys, TheCameraKeysSteerTheCamera)
{
    PlayOutTheIntro();
    constexpr int kUp = 200, kDown = 208, kLeft = 203, kRight = 205, kAdd = 78, kMinus = 74, kDelete = 211,
                  kNext = 209, kHome = 199, kEnd = 207;
    eCamera* camera = Render::CurrentCamera;
    ASSERT_NE(camera, nullptr);
    struct eState
    {
        Vector3 target, forward, right;
        float distance, yaw, view, eyeToTarget;
    };
    const auto state = [camera] {
        const Vector3 d = camera->GetEye() - camera->GetTarget();
        return eState{camera->GetTarget(),       camera->GetForward(),        camera->GetRight(),
                      Scene::GetCameraDistance(), Scene::GetCameraYawAngle(), Scene::GetCameraViewAngle(),
                      std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)};
    };
    const auto along = [](const Vector3& d, const Vector3& axis) { return d.x * axis.x + d.y * axis.y; };
    const struct
    {
        const char* what;
        int key;
        bool (*moved)(const eState& a, const eState& b, float (*along)(const Vector3&, const Vector3&));
    } cases[] = {
        {"up: ahead", kUp, [](const eState& a, const eState& b, auto f) { return f(b.target - a.target, a.forward) > 5.0f; }},
        {"down: back", kDown, [](const eState& a, const eState& b, auto f) { return f(b.target - a.target, a.forward) < -5.0f; }},
        {"left", kLeft, [](const eState& a, const eState& b, auto f) { return f(b.target - a.target, a.right) < -5.0f; }},
        {"right", kRight, [](const eState& a, const eState& b, auto f) { return f(b.target - a.target, a.right) > 5.0f; }},
        {"+: nearer", kAdd, [](const eState& a, const eState& b, auto) { return b.distance < a.distance && b.eyeToTarget < a.eyeToTarget - 1.0f; }},
        {"-: farther", kMinus, [](const eState& a, const eState& b, auto) { return b.distance > a.distance && b.eyeToTarget > a.eyeToTarget + 1.0f; }},
        {"delete: yaw up", kDelete, [](const eState& a, const eState& b, auto) { return b.yaw > a.yaw && (b.forward.x != a.forward.x || b.forward.y != a.forward.y); }},
        {"page down: yaw down", kNext, [](const eState& a, const eState& b, auto) { return b.yaw < a.yaw && (b.forward.x != a.forward.x || b.forward.y != a.forward.y); }},
        {"home: view up", kHome, [](const eState& a, const eState& b, auto) { return b.view > a.view && b.forward.z != a.forward.z; }},
        {"end: view down", kEnd, [](const eState& a, const eState& b, auto) { return b.view < a.view && b.forward.z != a.forward.z; }},
    };
    for (const auto& c : cases) {
        const eState a = state();
        Key(c.key, true);
        Frames(30);
        EXPECT_NE(control->GetCameraKeys(), 0u) << c.what;
        Key(c.key, false);
        Frames(10);
        EXPECT_EQ(control->GetCameraKeys(), 0u) << c.what;
        const eState b = state();
        EXPECT_TRUE(c.moved(a, b, along)) << c.what << ": target " << a.target.x << "," << a.target.y << " -> "
                                          << b.target.x << "," << b.target.y << " distance " << a.distance << " -> "
                                          << b.distance << " yaw " << a.yaw << " -> " << b.yaw << " view " << a.view
                                          << " -> " << b.view;
    }
}

// The unit keys through the device on two selected riflemen write their
// records: G the move mode, L, X and Z a pose, E the weapon's readying; C
// makes the active unit commander, or forms the selection into a squad.
// Both stand in move mode 0: G asks for mode 1, L lies them down (1), X
// keeps them up (0), Z squats them (2), E toggles (2).
TEST_F(BattleKeys, TheUnitKeysSendTheirRecords)
{
    PlayOutTheIntro();
    constexpr int kKeyG = 34, kKeyL = 38, kKeyX = 45, kKeyZ = 44, kKeyE = 18, kKeyC = 46;
    eActor* first = Unit(kRifleman);
    eActor* second = Unit(kSecond);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const struct
    {
        int key;
        bool both;
        uint8_t kind, code;
        int value; // the pose for a movement record, else the value; -1 not checked
    } cases[] = {
        {kKeyG, true, Interface::KindControl, Interface::eControl::MoveMode, 1},
        {kKeyL, true, Interface::KindControl, Interface::eControl::Movement, 1},
        {kKeyX, true, Interface::KindControl, Interface::eControl::Movement, 0},
        {kKeyZ, true, Interface::KindControl, Interface::eControl::Movement, 2},
        {kKeyE, true, Interface::KindControl, Interface::eControl::WeaponPrepare, 2},
        {kKeyC, false, Interface::KindSelect, Interface::eSelect::MakeCommander, -1},
        {kKeyC, true, Interface::KindSelect, Interface::eSelect::FormSquad, -1},
    };
    for (const auto& c : cases) {
        control->SelectAlone(first);
        if (c.both)
            control->SelectEntity(second, true);
        Interface::ResetCommands();
        Tap(c.key);
        EXPECT_EQ(PendingOf(c.kind, c.code), 1) << c.key << (c.both ? " on both" : " on one");
        if (c.kind == Interface::KindControl) {
            const std::vector<Interface::eControl> records = PendingControls();
            ASSERT_EQ(records.size(), 1u) << c.key;
            const Interface::eControl& record = records[0];
            EXPECT_EQ(record.code, c.code) << c.key;
            EXPECT_EQ(c.code == Interface::eControl::Movement ? record.a : int32_t(record.value), c.value) << c.key;
            EXPECT_EQ(record.units, (std::vector<uint16_t>{first->GetActorId(), second->GetActorId()})) << c.key;
        }
        Interface::ResetCommands();
    }
}

// L on a tractor that tows the field gun, with no soldiers selected,
// unhooks the gun at the next quant: the demo's truck is a "tractor" by its
// kind, and operatable while its passengers sit in it.
TEST_F(BattleKeys, LOnTheTowingTruckUnhooksItsGun)
{
    PlayOutTheIntro();
    constexpr int kKeyL = 38;
    constexpr uint16_t kTruck = 0x8007, kFieldGun = 0x8009;
    eActor* truck = Unit(kTruck);
    ASSERT_NE(truck, nullptr);
    eGameEntity* gun = Scene::FindEntityById(kFieldGun);
    ASSERT_EQ(truck->GetPlaceLink().FindLinkedByPlaceKind(), gun) << "towed from the start";
    ASSERT_TRUE(truck->GetGeneric().props.Contains(eTag("tractor")));
    ASSERT_TRUE(truck->IsOperatable()) << "crewed";
    control->SelectAlone(truck);
    control->Selection().UpdateState();
    ASSERT_EQ(control->Selection().GetCount(), 1u);
    Interface::ResetCommands();
    Tap(kKeyL);
    ASSERT_EQ(PendingOf(Interface::KindControl, Interface::eControl::Tow), 1);
    EXPECT_EQ(PendingOf(Interface::KindControl, Interface::eControl::Movement), 0) << "no pose for a truck";
    Quants(2);
    EXPECT_EQ(truck->GetPlaceLink().FindLinkedByPlaceKind(), nullptr);
    EXPECT_FALSE(gun->IsLinked());
}

// Comma under direct control ends it and names the unit before him, which
// is selected alone once direct control has ended. The rifleman has the
// lowest own id, so the walk back wraps to the highest selectable one: the
// broken truck's second boarder (a walk forward would give 0x8001).
TEST_F(BattleKeys, CommaUnderDirectControlEndsItAndSelectsTheOtherUnitAfterwards)
{
    PlayOutTheIntro();
    constexpr int kComma = 51;
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    control->SelectAlone(rifleman);
    Tap(kKeyQ);
    Quants(2);
    ASSERT_EQ(control->GetManualUnit(), rifleman);
    Interface::ResetCommands();
    Tap(kComma);
    EXPECT_EQ(PendingOf(Interface::KindManual, Interface::eManual::kDirectControl), 1);
    EXPECT_EQ(PendingOf(Interface::KindControl, Interface::eControl::Unit), 1);
    Quants(2);
    EXPECT_EQ(control->GetManualUnit(), nullptr);
    ASSERT_NE(control->GetActiveEntity(), nullptr);
    EXPECT_EQ(control->GetActiveEntity(), Unit(0x80E9)) << "the unit before him";
    EXPECT_EQ(control->Selection().GetCount(), 1u);
    EXPECT_TRUE(control->Selection().Contains(Unit(0x80E9)));
}

// The autosave the mission asks for at its second wave (engine event 1039),
// taken while Q holds the rifleman under direct control, writes the
// controller's "Selection" as "manual" and his id; loading it from the save
// list gives him back to direct control with the camera following him.
TEST_F(BattleKeys, TheMissionsAutosaveUnderDirectControlLoadsBackUnderIt)
{
    PlayOutTheIntro();
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    control->SelectAlone(rifleman);
    Tap(kKeyQ);
    Quants(2);
    ASSERT_EQ(control->GetManualUnit(), rifleman);
    eEvents requests(GameControl::kEventAutosaveRequest);
    const std::string saves = IO::ExpandPath(Scene::ProfileSaveFolder());
    ASSERT_FALSE(saves.empty());
    const std::filesystem::path folder = std::filesystem::path(saves) / "autosave1";
    for (int i = 0; i < 2000 && !std::filesystem::exists(folder / "status"); ++i)
        Quants(1);
    ASSERT_TRUE(std::filesystem::exists(folder / "status")) << folder;
    EXPECT_EQ(requests.values.size(), 1u) << "asked for by the mission";
    ASSERT_EQ(control->GetManualUnit(), rifleman) << "still his when saved";

    // The controller's block among the saved files, as text.
    std::string block;
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder)) {
        if (!file.is_regular_file())
            continue;
        std::ifstream in(file.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find("Selection");
        if (at != std::string::npos)
            block = text.substr(at, 64);
    }
    ASSERT_FALSE(block.empty()) << "no \"Selection\" saved in " << folder;
    EXPECT_NE(block.find("manual 32768"), std::string::npos) << block;

    FrontEnd::CloseBattlePage();
    RunFor(20);
    Scene::eSaveList list;
    const Scene::eSaveInfo* entry = nullptr;
    for (const Scene::eSaveInfo& save : list.Entries())
        if (save.manager && save.manager->GetSaveFolder().find("autosave1") != std::string::npos)
            entry = &save;
    ASSERT_NE(entry, nullptr);
    FrontEnd::LoadSavedGame(*entry);
    RunFor(20);
    control = GameControl::eGameControl::Instance();
    ASSERT_NE(control, nullptr);
    Quants(2);
    eActor* loaded = Unit(kRifleman);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(control->GetManualUnit(), loaded);
    ASSERT_NE(eSceneView::Current(), nullptr);
    EXPECT_EQ(eSceneView::Current()->GetFollowed(), loaded);
}
