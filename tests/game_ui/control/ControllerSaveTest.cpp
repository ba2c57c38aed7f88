// The controller's "Control" block of a saved game on the running demo: the
// selection, the groups and the silhouettes written and read back, ids that
// a load renumbered followed, group indexes outside the nine skipped, and
// the words that are no part of the block refused naming the file; a unit
// under direct control is saved as "manual" and taken back by the load.
#include "tests/scene_battle/SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eWeaponOrders.h"
#include "game_ui/control/eDirectControl.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eGameSave.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eManualCommand.h"
#include "game_ui/control/eUnitSelection.h"
#include "io/eIOStreamMemory.h"
#include "profile/eSettings.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponry.h"
#include "core/eQuantControl.h"
#include "TestSupport.h"
#include "render/eCamera.h"
#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "game_ui/control/eSceneView.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001, kSniper = 0x8002;

class ControllerSave : public SceneTest::eShippedFixture
{
protected:
    void TearDown() override
    {
        eSDLReader::ResetFileSource();
        eShippedFixture::TearDown();
    }
    static eActor* Actor(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    static GameControl::eGameControl& Control()
    {
        GameControl::eGameControl* control = GameControl::eGameControl::Instance();
        EXPECT_NE(control, nullptr);
        return *control;
    }
    static std::string WriteBlock()
    {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            Control().Write(writer);
            EXPECT_TRUE(writer.Close());
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetLength());
    }
    static void ReadBlock(const std::string& text)
    {
        eSDLReader::SetFileSource([text](const std::string&, std::string& out) {
            out = text;
            return true;
        });
        eSDLReader reader(std::string("/save/control"), GameControl::ControlKeywords());
        Control().Read(reader);
    }
    static void SelectOnly(std::vector<uint16_t> ids)
    {
        Control().Selection().Clear();
        for (uint16_t id : ids)
            Control().SelectEntity(Actor(id), true);
    }
    // The demo started, its rifleman alone selected and taken under direct
    // control, then the given quants on; `freeCount` gets his brain's
    // direct-control count from before.
    eActor* RiflemanUnderDirectControl(int quants, int* freeCount = nullptr)
    {
        StartDemo();
        RunQuants(1);
        if (freeCount)
            *freeCount = Actor(kRifleman)->GetBrain()->DirectControlCount();
        SelectOnly({kRifleman});
        Control().ManualSet(true, false);
        RunQuants(quants);
        return Actor(kRifleman);
    }
    // The weapon-aiming orders in the unit's brain queue.
    // Continuing the save in folder is refused with message, naming the
    // line of file in the save.
    static void ExpectTheLoadRefuses(const std::string& folder, const std::string& message, const std::string& file)
    {
        std::string error;
        try {
            ContinueSave("@/profiles/tester/save/", folder);
        } catch (const TestSupport::FatalError& fatal) {
            error = std::string(fatal.what()) + "\n" + fatal.report;
        }
        if (Scene::Manager())
            Scene::Manager()->Unload();
        EXPECT_NE(error.find(message), std::string::npos) << error;
        EXPECT_NE(error.find("autosave1/" + file + "\", line "), std::string::npos) << error;
    }
    static int AimingOrders(eActor& unit)
    {
        int count = 0;
        for (size_t i = 0; i < unit.GetBrain()->GetOrders().Count(); ++i)
            count += std::string(unit.GetBrain()->GetOrders().At(i)->GetName()) == "eWeaponAiming";
        return count;
    }
    // A view following the rifleman, under direct control or not, saved
    // with a scroll and a glide under way: after the load a new view's
    // frames equal the saved game's to the bit. The new view is left.
    void FramesGoOnAfterALoad(bool direct, std::unique_ptr<eSceneView>& view);
};

} // namespace

TEST_F(ControllerSave, TheBlockReadsBackItsSelectionGroupsAndSilhouettes)
{
    StartDemo();
    RunQuants(1);
    SelectOnly({kRifleman, kSecond});
    Control().AssignGroup(1);
    SelectOnly({kSniper});
    Control().AssignGroup(4);
    Control().SetSilhouettes(true);
    const std::string text = WriteBlock();
    EXPECT_NE(text.find("Silhouettes"), std::string::npos) << text;
    EXPECT_NE(text.find("32770"), std::string::npos) << "ids as 16-bit numbers: " << text;

    Control().SetSilhouettes(false);
    SelectOnly({});
    Control().AssignGroup(1);
    Control().AssignGroup(4);
    ReadBlock(text);
    EXPECT_TRUE(Control().HighlightSwitch(0));
    EXPECT_EQ(Control().GetGroup(1), (std::vector<uint16_t>{kRifleman, kSecond}));
    EXPECT_EQ(Control().GetGroup(4), (std::vector<uint16_t>{kSniper}));
    EXPECT_EQ(Control().Selection().GetPendingIds(), (std::vector<uint16_t>{kSniper}));
    EXPECT_FALSE(Control().Selection().IsPendingManual());
}

// A saved game's silhouette mode is that game's: loading it sets the
// controller's mode and leaves the player's profile setting as it was,
// both ways round.
TEST_F(ControllerSave, ALoadedSilhouetteModeLeavesTheProfilesSettingAlone)
{
    StartDemo();
    RunQuants(1);
    const bool kept = User::LiveSettings().highlightSilhouettes;
    for (const bool profile : {true, false}) {
        Control().SetSilhouettes(!profile);
        const std::string saved = WriteBlock();
        Control().SetSilhouettes(profile);
        ASSERT_EQ(User::LiveSettings().highlightSilhouettes, profile) << "the player's change is written";
        ReadBlock(saved);
        EXPECT_EQ(Control().HighlightSwitch(0), !profile) << "the saved game's mode";
        EXPECT_EQ(User::LiveSettings().highlightSilhouettes, profile) << "the load wrote the profile";
    }
    User::LiveSettings().highlightSilhouettes = kept;
}

// A load that renumbered a saved entity gives its new id to every later
// reference in the same file: groups and the selection follow it.
TEST_F(ControllerSave, IdsTheLoadRenumberedAreFollowed)
{
    StartDemo();
    Scene::eEntityRegistrator* entities = Scene::EntityRegistrator();
    ASSERT_NE(entities, nullptr);
    const int base = entities->Second().base;
    entities->Second().AddRemap(40000 - base, kSniper - base);
    ReadBlock("{Selection 0 40000 32768}\n{Group 3 40000 32769}\n");
    EXPECT_EQ(Control().GetGroup(3), (std::vector<uint16_t>{kSniper, kSecond}));
    EXPECT_EQ(Control().Selection().GetPendingIds(), (std::vector<uint16_t>{kSniper, kRifleman}));
}

TEST_F(ControllerSave, AGroupIndexOutsideTheNineLeavesEveryGroupAlone)
{
    StartDemo();
    ReadBlock("{Group 0 32768}");
    for (const char* text : {"{Group 9 32769}", "{Group -1 32769}", "{Group 2147483647 32769}"}) {
        ReadBlock(text);
        EXPECT_EQ(Control().GetGroup(0), (std::vector<uint16_t>{kRifleman})) << text;
        for (int i = 1; i < GameControl::eGameControl::kGroups; ++i)
            EXPECT_TRUE(Control().GetGroup(i).empty()) << text << " group " << i;
    }
}

TEST_F(ControllerSave, WordsThatAreNoPartOfTheBlockAreFatalNamingTheFile)
{
    StartDemo();
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"{Selection 0 manaul 32768}", "unexpected token"},
        {"{Selection 0 32768 Group 1}", "unexpected token"},
        {"{Actors 1 2}", "unexpected token"},
        {"{Bogus 1}", "unexpected token"},
        // The aim of direct control, each a sound record (below) with one
        // fault: too short, a sample count past the numbers, an age below 0,
        // ages out of order, a hold state of 3, an age past any game time, a
        // sample and an average out of range.
        {"{ManualAim 32768 1 2}", "malformed aim of direct control"},
        {"{ManualAim 32768 0 1 0 0 0 4 0 1}", "malformed aim of direct control"},
        {"{ManualAim 32768 0 1 0 0 0 1 -5 1 0 0 0 0 0 0 0 0 0 0 0 0}", "malformed aim of direct control"},
        {"{ManualAim 32768 0 1 0 0 0 2 5 1 9 1 0 0 0 0 0 0 0 0 0 0 0 0}", "malformed aim of direct control"},
        {"{ManualAim 32768 3 1 0 0 0 1 5 1 0 0 0 0 0 0 0 0 0 0 0 0}", "malformed aim of direct control"},
        {"{ManualAim 32768 0 1 0 0 0 1 3e9 1 0 0 0 0 0 0 0 0 0 0 0 0}", "malformed aim of direct control"},
        {"{ManualAim 32768 0 1 0 0 0 1 5 1e39 0 0 0 0 0 0 0 0 0 0 0 0}", "malformed aim of direct control"},
        {"{ManualAim 32768 0 1 0 0 1e39 1 5 1 0 0 0 0 0 0 0 0 0 0 0 0}", "malformed aim of direct control"},
        // The aim point (x y z, kind, aimed entity, automatic target, waiting
        // to be sent) and the exact camera, each with one fault: an aim
        // kind of 2, an entity id past 16 bits, a coordinate out of range, a
        // waiting flag of 2, a camera number out of range.
        {"{AimPoint 32768 1 2 3 2 -1 -1 0}", "malformed aim point of direct control"},
        {"{AimPoint 32768 1 2 3 3 70000 -1 0}", "malformed aim point of direct control"},
        {"{AimPoint 32768 1 2 3e9 1 -1 -1 0}", "malformed aim point of direct control"},
        {"{AimPoint 32768 1 2 3 1 -1 -1 2}", "malformed aim point of direct control"},
        {"{CameraExact 1 2 3 4 5 6 1e39}", "malformed camera of direct control"},
    };
    // The sound records the faults above are made from: one sample, then two.
    ReadBlock("{ManualAim 32768 0 1 0 0 0 1 5 1 0 0 0 0 0 0 0 0 0 0 0 0}");
    ReadBlock("{ManualAim 32768 0 1 0 0 0 2 9 1 5 1 0 0 0 0 0 0 0 0 0 0 0 0}");
    ReadBlock("{AimPoint 32768 1 2 3 3 32769 -1 1}");
    for (const Case& c : cases) {
        EXPECT_FATAL(ReadBlock(c.text), c.message);
        try {
            ReadBlock(c.text);
        } catch (const TestSupport::FatalError& error) {
            EXPECT_NE(std::string(error.what()).find("/save/control"), std::string::npos) << error.what();
        }
    }
}

// Direct control is written as "manual" even with nothing selected, and a
// saved game holding it gives the unit back to direct control once loaded.
TEST_F(ControllerSave, AnAutosaveUnderDirectControlRestoresItOnLoad)
{
    const SceneTest::eTesterProfile profile;
    StartDemo();
    RunQuants(1);
    eActor* rifleman = Actor(kRifleman);
    ASSERT_TRUE(rifleman->IsOperatable());
    SelectOnly({kRifleman});
    SceneTest::eEventLog events({GameControl::kEventDirectControl});
    Control().ManualSet(true, false);
    EXPECT_EQ(Control().GetManualUnit(), nullptr) << "nothing before the quant";
    RunQuants(1);
    ASSERT_EQ(Control().GetManualUnit(), rifleman);
    EXPECT_EQ(Control().Selection().GetCount(), 0u);
    ASSERT_EQ(events.Count(GameControl::kEventDirectControl), 1);
    EXPECT_EQ(events.firsts.back(), 1);
    EXPECT_TRUE(rifleman->GetWeaponry().IsManual());
    const std::string text = WriteBlock();
    EXPECT_NE(text.find("manual 32768"), std::string::npos) << text;

    ASSERT_TRUE(GameControl::SaveGame(""));
    Scene::Manager()->Unload();
    ASSERT_NE(ContinueSave("@/profiles/tester/save/", "@/profiles/tester/save/autosave1/"), nullptr);
    eActor* loaded = Actor(kRifleman);
    ASSERT_NE(loaded, nullptr);
    RunQuants(1);
    EXPECT_EQ(Control().GetManualUnit(), loaded);
}

// An examination open when the game is saved comes back with the load: its
// end still lets go of the brains it held, which kept their counts.
TEST_F(ControllerSave, AnExaminationSavedOpenEndsAfterTheLoadAndLetsGoOfItsHolds)
{
    const SceneTest::eTesterProfile profile;
    StartDemo();
    RunQuants(1);
    eActor* rifleman = Actor(kRifleman);
    eActor* second = Actor(kSecond);
    ASSERT_NE(rifleman->GetBrain(), nullptr);
    ASSERT_NE(second->GetBrain(), nullptr);
    const int holds = rifleman->GetBrain()->ManualCount(), otherHolds = second->GetBrain()->ManualCount();
    Control().BeginExamination(rifleman, second, false);
    ASSERT_EQ(rifleman->GetBrain()->ManualCount(), holds + 1);
    const std::string text = WriteBlock();
    EXPECT_NE(text.find("Examination 0 32768 32769"), std::string::npos) << text;

    ASSERT_TRUE(GameControl::SaveGame(""));
    Scene::Manager()->Unload();
    ASSERT_NE(ContinueSave("@/profiles/tester/save/", "@/profiles/tester/save/autosave1/"), nullptr);
    eActor* loaded = Actor(kRifleman);
    eActor* loadedSecond = Actor(kSecond);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loadedSecond, nullptr);
    EXPECT_TRUE(Control().HasExamination(0));
    EXPECT_EQ(Control().GetExaminationPartner(loaded), loadedSecond);
    EXPECT_EQ(loaded->GetBrain()->ManualCount(), holds + 1);
    Control().EndExamination(0);
    EXPECT_EQ(loaded->GetBrain()->ManualCount(), holds);
    EXPECT_EQ(loadedSecond->GetBrain()->ManualCount(), otherHolds);
    EXPECT_FALSE(Control().IsInExamination(loadedSecond));

    // A player past the pairs or a side that names nothing opens none.
    for (const char* block : {"{Examination 18 32768 32769}", "{Examination 1 32768}", "{Examination 1 32768 40000}"}) {
        ReadBlock(block);
        EXPECT_FALSE(Control().HasExamination(1)) << block;
        EXPECT_FALSE(Control().IsInExamination(loaded)) << block;
    }
}

// The aim of direct control goes on after a load from where it was: the
// first update of the loaded game gives the hold state and the smoothed aim
// (its windows, the aim kind held) the saved game gives one quant on, where
// a fresh solver would start from a single sample.
TEST_F(ControllerSave, TheAimOfDirectControlGoesOnAfterALoadAsInTheSavedGame)
{
    const SceneTest::eTesterProfile profile;
    eActor* rifleman = RiflemanUnderDirectControl(1);
    ASSERT_EQ(Control().GetManualUnit(), rifleman);
    const Vector3 point = rifleman->GetPosition() + Vector3{300.0f, 60.0f, 0.0f};
    for (int i = 0; i < 12; ++i) {
        Interface::eManualUpdateTarget(rifleman, point + Vector3{float(i) * 4.0f, 0.0f, 0.0f}, true).Send();
        RunQuants(1);
    }
    GameControl::eManualControl* manual = GameControl::DirectControls().Current();
    ASSERT_NE(manual, nullptr);
    ASSERT_TRUE(manual->GetAimSolver().HasSolution());
    std::vector<float> saved;
    const int32_t savedAt = eQuantControl::Instance().GetGameTime();
    manual->ExportAim(savedAt, saved);
    ASSERT_GT(saved.size(), 20u) << "a window of samples";
    const std::string text = WriteBlock();
    EXPECT_NE(text.find("ManualAim 32768"), std::string::npos) << text;

    // Numbers in, the same numbers out.
    GameControl::eManualControl probe;
    ASSERT_TRUE(probe.ImportAim(savedAt, saved));
    std::vector<float> again;
    probe.ExportAim(savedAt, again);
    EXPECT_EQ(again, saved);

    ASSERT_TRUE(GameControl::SaveGame(""));
    RunQuants(1);
    std::vector<float> straight;
    manual->ExportAim(eQuantControl::Instance().GetGameTime(), straight);
    const Vector3 straightAim = manual->GetAimSolver().GetAimPoint();

    Scene::Manager()->Unload();
    ASSERT_NE(ContinueSave("@/profiles/tester/save/", "@/profiles/tester/save/autosave1/"), nullptr);
    ASSERT_EQ(eQuantControl::Instance().GetGameTime(), savedAt);
    RunQuants(1);
    ASSERT_EQ(Control().GetManualUnit(), Actor(kRifleman));
    GameControl::eManualControl* loaded = GameControl::DirectControls().Current();
    ASSERT_NE(loaded, nullptr);
    std::vector<float> after;
    loaded->ExportAim(eQuantControl::Instance().GetGameTime(), after);
    // The numbers: the hold state, the aim kind, the hold deadline, the cut
    // radius, three aim point windows, the spread window, three first-hit
    // windows; the spread's newest sample is the shooter's answer of this
    // quant, taken while the rifle's loading read from the save still waits
    // for its restart.
    ASSERT_EQ(after.size(), straight.size());
    const size_t spread = 4 + 3 * (2 + 2 * size_t(straight[5]));
    ASSERT_LT(spread + 1, straight.size());
    EXPECT_GT(straight[spread], 0.0f) << "a spread to compare";
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i], straight[i]) << "number " << i;
    }
    const Vector3 loadedAim = loaded->GetAimSolver().GetAimPoint();
    EXPECT_EQ(loadedAim.x, straightAim.x);
    EXPECT_EQ(loadedAim.y, straightAim.y);
    EXPECT_EQ(loadedAim.z, straightAim.z);
}

// The rifle's target under direct control goes on after a load as in the
// saved game: the load takes back the controller's aim point rather than
// working it out again from the mouse at the switch-on, and the camera to
// the bit (the scene's camera block rounds it), through which the aim
// follows the mouse at each new tenth of a second. The target the rifle
// holds, the point its aimer aims at and the camera's eye match to the bit.
TEST_F(ControllerSave, TheRifleKeepsItsTargetAfterALoadUnderDirectControl)
{
    const SceneTest::eTesterProfile profile;
    eActor* rifleman = RiflemanUnderDirectControl(8);
    ASSERT_EQ(Control().GetManualUnit(), rifleman);
    struct eSeen
    {
        Vector3 held, aimed, controller, eye;
    };
    const auto seen = [](eActor* unit) {
        Actor::eWeapon* rifle = GameControl::SelectedWeapon(*unit);
        EXPECT_NE(rifle, nullptr);
        return rifle ? eSeen{rifle->GetTarget().GetStoredPosition(), rifle->GetAimer().GetTargetPoint(),
                             Control().GetAimPoint(), Render::CurrentCamera->GetEye()}
                     : eSeen{};
    };
    ASSERT_TRUE(GameControl::SaveGame(""));
    std::vector<eSeen> straight;
    for (int i = 0; i < 12; ++i) {
        RunQuants(1);
        straight.push_back(seen(rifleman));
    }
    Scene::Manager()->Unload();
    ASSERT_NE(ContinueSave("@/profiles/tester/save/", "@/profiles/tester/save/autosave1/"), nullptr);
    for (int i = 0; i < 12; ++i) {
        RunQuants(1);
        ASSERT_EQ(Control().GetManualUnit(), Actor(kRifleman));
        const eSeen loaded = seen(Actor(kRifleman));
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ((&loaded.held.x)[k], (&straight[size_t(i)].held.x)[k]) << "held target, quant " << i << " axis " << k;
            EXPECT_EQ((&loaded.aimed.x)[k], (&straight[size_t(i)].aimed.x)[k]) << "aimed point, quant " << i << " axis " << k;
            EXPECT_EQ((&loaded.controller.x)[k], (&straight[size_t(i)].controller.x)[k])
                << "controller's aim point, quant " << i << " axis " << k;
            EXPECT_EQ((&loaded.eye.x)[k], (&straight[size_t(i)].eye.x)[k]) << "camera's eye, quant " << i << " axis " << k;
        }
    }
}

namespace {

int64_t g_clock = 1;
int64_t TestClock()
{
    return g_clock;
}

// The real clock back, and no scene view left over.
struct eFrameClock
{
    eFrameClock() { SetClockSource(&TestClock); }
    ~eFrameClock() { SetClockSource(nullptr); }
};

} // namespace

// The scene view following the unit under direct control goes on after a
// load as in the saved game: its follow offset, the screen edge's scroll
// and its smoother and a glide under way come back with the camera, so a
// new view's frames after the load move the camera bit for bit as the
// saved game's would. Frames are 10 ms apart (a frame factor of 1, as the
// first frame of a view has).
void ControllerSave::FramesGoOnAfterALoad(bool direct, std::unique_ptr<eSceneView>& view)
{
    view = std::make_unique<eSceneView>();
    eActor* rifleman = nullptr;
    if (direct) {
        rifleman = RiflemanUnderDirectControl(8);
        ASSERT_EQ(Control().GetManualUnit(), rifleman);
    } else {
        StartDemo();
        RunQuants(1);
        SelectOnly({kRifleman});
        rifleman = Actor(kRifleman);
        view->SetFollow(rifleman, eSceneView::FollowKeep);
        RunQuants(8);
        ASSERT_EQ(Control().GetManualUnit(), nullptr);
    }
    ASSERT_EQ(view->GetFollowed(), rifleman) << "the camera follows him";
    const auto frame = [](eSceneView& on) {
        g_clock += 10 * TicksPerMs();
        on.UpdateCamera(false);
    };
    struct eSeen
    {
        Vector3 eye, target;
    };
    const auto seen = [] { return eSeen{Render::CurrentCamera->GetEye(), Render::CurrentCamera->GetTarget()}; };
    // The mouse at the right edge: the scroll moves the camera and the
    // follow offset with it; a glide toward a point ahead.
    eEventMessage edge(109);
    edge.b = 3;
    for (int i = 0; i < 2; ++i)
        view->OnEvent(edge);
    ASSERT_NE(view->GetEdgeScroll().x, 0);
    for (int i = 0; i < 3; ++i) {
        RunQuants(1);
        frame(*view);
    }
    view->FlyTo(rifleman->GetPosition() + Vector3(200.0f, 100.0f, 0.0f), true);
    frame(*view);
    ASSERT_TRUE(view->GetTimedPan().IsActive()) << "the glide runs across the save";
    const Vector3 offset = view->GetFollowOffset();

    ASSERT_TRUE(GameControl::SaveGame(""));
    std::vector<eSeen> straight;
    for (int i = 0; i < 12; ++i) {
        RunQuants(1);
        frame(*view);
        frame(*view);
        straight.push_back(seen());
    }
    Scene::Manager()->Unload();
    view.reset();
    // A new view, with nothing of the old one: all it goes on from is read.
    view = std::make_unique<eSceneView>();
    ASSERT_NE(ContinueSave("@/profiles/tester/save/", "@/profiles/tester/save/autosave1/"), nullptr);
    ASSERT_NE(Actor(kRifleman), nullptr);
    EXPECT_EQ(view->GetFollowed(), Actor(kRifleman));
    EXPECT_EQ(view->GetFollowOffset().x, offset.x);
    EXPECT_EQ(view->GetFollowOffset().y, offset.y);
    for (int i = 0; i < 12; ++i) {
        RunQuants(1);
        frame(*view);
        frame(*view);
        ASSERT_EQ(Control().GetManualUnit(), direct ? Actor(kRifleman) : nullptr);
        const eSeen loaded = seen();
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ((&loaded.eye.x)[k], (&straight[size_t(i)].eye.x)[k]) << "eye, step " << i << " axis " << k;
            EXPECT_EQ((&loaded.target.x)[k], (&straight[size_t(i)].target.x)[k]) << "target, step " << i << " axis " << k;
        }
    }
}

TEST_F(ControllerSave, TheSceneViewsFramesGoOnAfterALoadAsInTheSavedGame)
{
    const SceneTest::eTesterProfile profile;
    const eFrameClock clock;
    std::unique_ptr<eSceneView> view;
    FramesGoOnAfterALoad(true, view);
    ASSERT_FALSE(HasFatalFailure());

    // Records no view could have written are refused naming the save: one
    // fault each in a sound record of no follow and a fresh view's numbers.
    const auto record = [](const char* id, size_t at, const char* value, size_t count) {
        std::vector<std::string> numbers(36, "0");
        for (size_t i : {15u, 21u, 29u})
            numbers[i] = "1";
        if (at < numbers.size())
            numbers[at] = value;
        numbers.resize(count);
        std::string text = std::string("{SceneView ") + id;
        for (const std::string& number : numbers)
            text += " " + number;
        return text + "}";
    };
    ReadBlock(record("-1", 99, "", 36));
    EXPECT_EQ(view->GetFollowed(), nullptr) << "the sound record is read";
    // The reset at the end of a load (the scene is ready) hands the read
    // state back to the view, once.
    ReadBlock(record("-1", 4, "4", 36));
    ASSERT_EQ(view->GetEdgeScroll().x, 4);
    eEventMessage ready(1011);
    view->OnEvent(ready);
    EXPECT_EQ(view->GetEdgeScroll().x, 4) << "the loaded scroll outlives the reset";
    view->OnEvent(ready);
    EXPECT_EQ(view->GetEdgeScroll().x, 0) << "a later reset is a reset";
    struct eFault
    {
        const char* what;
        std::string text;
    };
    const eFault faults[] = {
        {"a follow mode of 2", record("-1", 0, "2", 36)},
        {"half a pixel of scroll", record("-1", 4, "1.5", 36)},
        {"a reset flag of 2", record("-1", 15, "2", 36)},
        {"a number out of range", record("-1", 7, "1e39", 36)},
        {"a number short", record("-1", 99, "", 35)},
        {"an entity id past 16 bits", record("70000", 99, "", 36)},
    };
    for (const eFault& fault : faults) {
        SCOPED_TRACE(fault.what);
        EXPECT_FATAL(ReadBlock(fault.text), "malformed scene view");
        try {
            ReadBlock(fault.text);
        } catch (const TestSupport::FatalError& error) {
            EXPECT_NE(std::string(error.what()).find("/save/control"), std::string::npos) << error.what();
        }
    }
    view.reset();
}

// Without direct control too: the view that follows a selected unit is
// saved with its camera.
TEST_F(ControllerSave, TheFollowingViewsFramesGoOnAfterALoadWithoutDirectControl)
{
    const SceneTest::eTesterProfile profile;
    const eFrameClock clock;
    std::unique_ptr<eSceneView> view;
    FramesGoOnAfterALoad(false, view);
    view.reset();
}

// A walk under direct control saved while the walk key is held: the key let
// go at once, the loaded game stands him on the same quant as the saved game
// would (the rifle's hold on its ready state, saved as an index, is let go
// in that first quant too) and goes on with him to the bit. The unit comes
// back under direct control as it was saved: his chassis and weapons in
// manual mode, his brain held once, so the switch-on after the load holds
// it no second time and letting go frees it.
TEST_F(ControllerSave, AWalkSavedUnderDirectControlEndsOnTheSameQuantAfterALoad)
{
    const SceneTest::eTesterProfile profile;
    int free = 0;
    eActor* rifleman = RiflemanUnderDirectControl(1, &free);
    ASSERT_EQ(Control().GetManualUnit(), rifleman);
    const int held = rifleman->GetBrain()->DirectControlCount();
    ASSERT_EQ(held, free + 1);
    const eTag canAim("can-aim"), walk("walk");
    for (int q = 0; q < 400 && !rifleman->GetFsm().CurrentStateHas(canAim); ++q)
        RunQuants(1);
    ASSERT_TRUE(rifleman->GetFsm().CurrentStateHas(canAim)) << "out of the start's loading";
    const auto key = [](eActor* unit, bool down) {
        Interface::eManual command(Interface::eManual::kForward, unit);
        command.SetFlag(Interface::eManual::FlagOn, down);
        Interface::WriteCommand(command);
    };
    key(rifleman, true);
    RunQuants(30);
    ASSERT_TRUE(rifleman->GetFsm().CurrentStateHas(walk)) << "he walks while the key is held";
    ASSERT_TRUE(GameControl::SaveGame(""));
    const int32_t savedAt = eQuantControl::Instance().GetGameTime();
    struct eSeen
    {
        bool walking;
        Vector3 position;
    };
    // The quants after the save: whether he still walks, and where he is.
    const auto run = [&](eActor* unit) {
        std::vector<eSeen> seen;
        for (int q = 0; q < 20; ++q) {
            RunQuants(1);
            seen.push_back({unit->GetFsm().CurrentStateHas(walk), unit->GetPosition()});
        }
        return seen;
    };
    key(rifleman, false);
    const std::vector<eSeen> straight = run(rifleman);
    ASSERT_FALSE(straight.back().walking) << "the key let go, he stands";

    Scene::Manager()->Unload();
    ASSERT_NE(ContinueSave("@/profiles/tester/save/", "@/profiles/tester/save/autosave1/"), nullptr);
    ASSERT_EQ(eQuantControl::Instance().GetGameTime(), savedAt);
    eActor* loaded = Actor(kRifleman);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->GetChassis().IsManual());
    EXPECT_TRUE(loaded->GetWeaponry().IsManual());
    EXPECT_EQ(loaded->GetBrain()->DirectControlCount(), held);
    // The key went up while the game loaded: no release reaches the unit.
    const std::vector<eSeen> after = run(loaded);
    ASSERT_EQ(Control().GetManualUnit(), loaded);
    EXPECT_EQ(loaded->GetBrain()->DirectControlCount(), held) << "the switch-on holds him no second time";
    // The order that turns him toward his aim came back with the save, and
    // the switch-on queued no second one.
    EXPECT_EQ(AimingOrders(*loaded), 1);
    for (size_t q = 0; q < straight.size(); ++q) {
        SCOPED_TRACE("quant " + std::to_string(q + 1) + " after the save");
        EXPECT_EQ(after[q].walking, straight[q].walking);
        EXPECT_EQ(after[q].position.x, straight[q].position.x);
        EXPECT_EQ(after[q].position.y, straight[q].position.y);
        EXPECT_EQ(after[q].position.z, straight[q].position.z);
    }
    Control().ManualSet(false, false);
    RunQuants(1);
    EXPECT_EQ(Control().GetManualUnit(), nullptr);
    EXPECT_FALSE(loaded->GetChassis().IsManual());
    EXPECT_FALSE(loaded->GetWeaponry().IsManual());
    EXPECT_EQ(loaded->GetBrain()->DirectControlCount(), free) << "let go, his brain is his own";
    EXPECT_EQ(AimingOrders(*loaded), 0) << "the loaded order goes with the brain's reset";
}

// Saved while the aiming order turns the rifleman with his chassis held,
// the loaded order holds it still, the chassis turns for the loaded rifle's
// place again, and the hold goes once the turn is over.
TEST_F(ControllerSave, TheAimsChassisHoldOutlivesASave)
{
    const SceneTest::eTesterProfile profile;
    eActor* rifleman = RiflemanUnderDirectControl(1);
    ASSERT_EQ(Control().GetManualUnit(), rifleman);
    SetRedSquadAside();
    for (int q = 0; q < 400 && !rifleman->GetFsm().CurrentStateHas(eTag("can-aim")); ++q)
        RunQuants(1);
    ASSERT_TRUE(rifleman->GetFsm().CurrentStateHas(eTag("can-aim")));
    const auto aiming = [](eActor& unit) -> Order::eWeaponAiming* {
        const auto& orders = unit.GetBrain()->GetOrders();
        for (size_t i = 0; i < orders.Count(); ++i)
            if (auto* order = dynamic_cast<Order::eWeaponAiming*>(orders.At(i)))
                return order;
        return nullptr;
    };
    const auto turning = [&](eActor& unit) {
        return aiming(unit) && dynamic_cast<const Order::eRotate*>(aiming(unit)->GetChild());
    };
    // Behind him, his rifle at rest: the order turns him by a turn order.
    const Vector3 x = rifleman->GetPlacement().X;
    const Vector3 way(-x.x, -x.y, 0.0f);
    const Vector3 point = rifleman->GetPosition() + way * (300.0f / std::hypot(x.x, x.y));
    Render::CurrentCamera->LookAt(point + Vector3(0.0f, 0.0f, 600.0f) + way * 0.01f, point, 0.0f, true);
    for (int q = 0; q < 60 && !turning(*rifleman); ++q) {
        Inventory::GetRightHandEntity(rifleman)->SetStatic(true);
        RunQuants(1);
    }
    ASSERT_TRUE(turning(*rifleman));
    ASSERT_TRUE(aiming(*rifleman)->chassisHeld);
    ASSERT_TRUE(GameControl::SaveGame(""));
    Scene::Manager()->Unload();

    const std::string folder = "@/profiles/tester/save/autosave1/";
    const std::string mission = SceneTest::ReadUserFile(folder + "mission.scn");
    ASSERT_NE(mission.find("{eWeaponAiming 1 {"), std::string::npos);
    ASSERT_NE(ContinueSave("@/profiles/tester/save/", folder), nullptr);
    eActor* loaded = Actor(kRifleman);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(aiming(*loaded), nullptr);
    EXPECT_TRUE(aiming(*loaded)->chassisHeld);
    EXPECT_TRUE(turning(*loaded));
    RunQuants(1);
    ASSERT_EQ(Control().GetManualUnit(), loaded);
    const Actor::eWeapon* rifle = loaded->GetWeaponry().GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    ASSERT_TRUE(turning(*loaded));
    EXPECT_TRUE(aiming(*loaded)->chassisHeld);
    EXPECT_EQ(loaded->GetChassis().aimingPlace, &rifle->GetPlace()) << "the chassis turns for the loaded rifle";
    for (int q = 0; q < 200 && turning(*loaded); ++q)
        RunQuants(1);
    RunQuants(2);
    EXPECT_FALSE(turning(*loaded));
    EXPECT_FALSE(aiming(*loaded)->chassisHeld);
    EXPECT_EQ(loaded->GetChassis().aimingPlace, nullptr);
    Control().ManualSet(false, false);
    RunQuants(1);
}

// The words a save under direct control adds, broken, are refused naming the
// file; a save from before them (no flags, no aiming order, the brain's count
// raised) loads under direct control with the brain held once, and letting
// go frees it.
TEST_F(ControllerSave, TheDirectControlWordsOfASaveAreCheckedAndAnOlderSaveLoads)
{
    const SceneTest::eTesterProfile profile;
    int free = 0;
    RiflemanUnderDirectControl(3, &free);
    ASSERT_EQ(Control().GetManualUnit(), Actor(kRifleman));
    const int held = Actor(kRifleman)->GetBrain()->DirectControlCount();
    ASSERT_EQ(held, free + 1);
    ASSERT_TRUE(GameControl::SaveGame(""));
    Scene::Manager()->Unload();
    const std::string folder = "@/profiles/tester/save/autosave1/";
    const std::string path = IO::ExpandPath(folder + "mission.scn");
    const std::string mission = SceneTest::ReadUserFile(folder + "mission.scn");
    for (const char* word : {"{DirectControl}", "{ManualFire}", "{eWeaponAiming 1 {"})
        ASSERT_NE(mission.find(word), std::string::npos) << word;
    const struct
    {
        const char* pattern;
        const char* broken;
        const char* message;
    } cases[] = {
        {"\\{DirectControl\\}", "{DirectControl 1}", "Block terminator expected!"},
        {"\\{ManualFire\\}", "{ManualFire 1}", "Block terminator expected!"},
        {"\\{eWeaponAiming 1 \\{0 0", "{eWeaponAiming 1 {2 0", "look changed 2 is outside 0..1"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.broken);
        const std::string text =
            std::regex_replace(mission, std::regex(one.pattern), one.broken, std::regex_constants::format_first_only);
        ASSERT_NE(text, mission);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        ExpectTheLoadRefuses(folder, one.message, "mission.scn");
    }

    // From before the words: the switch-on after the load takes him anew.
    std::string old = std::regex_replace(mission, std::regex("\\{DirectControl\\}"), "");
    old = std::regex_replace(old, std::regex("\\{ManualFire\\}"), "");
    old = std::regex_replace(old, std::regex("\\{eWeaponAiming 1 \\{0 0 \\{\\}\\}\\}"), "");
    ASSERT_EQ(old.find("eWeaponAiming"), std::string::npos);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
    ASSERT_NE(ContinueSave("@/profiles/tester/save/", folder), nullptr);
    eActor* loaded = Actor(kRifleman);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->GetChassis().IsManual());
    RunQuants(1);
    ASSERT_EQ(Control().GetManualUnit(), loaded);
    EXPECT_TRUE(loaded->GetChassis().IsManual());
    EXPECT_TRUE(loaded->GetWeaponry().IsManual());
    EXPECT_EQ(loaded->GetBrain()->DirectControlCount(), held) << "held once";
    EXPECT_EQ(AimingOrders(*loaded), 1);
    Control().ManualSet(false, false);
    RunQuants(1);
    EXPECT_EQ(Control().GetManualUnit(), nullptr);
    EXPECT_EQ(loaded->GetBrain()->DirectControlCount(), free) << "let go, his brain is his own";
    EXPECT_EQ(AimingOrders(*loaded), 0);
}

// Weapons rebuilt under direct control get the aim again at the next aim
// step, forced (the rebuilt places hold no aim of their own yet). Saved
// between the rebuild and that step, the loaded game still owes the forced
// send: the same records on the same quants, and the rifle aims on the same
// quants at the same points as in the saved game.
TEST_F(ControllerSave, WeaponsRebuiltJustBeforeASaveGetTheirAimOnTheSameQuantAfterTheLoad)
{
    const SceneTest::eTesterProfile profile;
    eActor* rifleman = RiflemanUnderDirectControl(8);
    ASSERT_EQ(Control().GetManualUnit(), rifleman);
    const int32_t period = eQuantControl::Instance().GetQuantPeriod();
    // The quant of an aim step has run: the next one is a whole step away.
    for (int q = 0; q < 10 && !GameControl::eGameControl::AimStepAt(eQuantControl::Instance().GetGameTime(), period); ++q)
        RunQuants(1);
    ASSERT_TRUE(GameControl::eGameControl::AimStepAt(eQuantControl::Instance().GetGameTime(), period));
    rifleman->GetWeaponry().RebuildWeapons();
    struct eSeen
    {
        int updates;
        int32_t state;
        Vector3 aimed;
    };
    const auto seen = [](eActor* unit) {
        const uint8_t* data = Interface::PendingData();
        int updates = 0;
        for (uint64_t i = 0; i + 2 < Interface::PendingBytes(); ++i)
            updates += data[i + 1] == Interface::KindManual && data[i + 2] == Interface::eManual::kUpdateTarget;
        Actor::eWeapon* rifle = GameControl::SelectedWeapon(*unit);
        EXPECT_NE(rifle, nullptr);
        return rifle ? eSeen{updates, rifle->GetAimer().state, rifle->GetAimer().GetTargetPoint()} : eSeen{updates, -1, {}};
    };
    ASSERT_TRUE(GameControl::SaveGame(""));
    std::vector<eSeen> straight;
    int sent = 0;
    for (int i = 0; i < 12; ++i) {
        RunQuants(1);
        straight.push_back(seen(rifleman));
        sent += straight.back().updates;
    }
    ASSERT_EQ(sent, 1) << "the forced send, once";
    Scene::Manager()->Unload();
    ASSERT_NE(ContinueSave("@/profiles/tester/save/", "@/profiles/tester/save/autosave1/"), nullptr);
    for (int i = 0; i < 12; ++i) {
        RunQuants(1);
        ASSERT_EQ(Control().GetManualUnit(), Actor(kRifleman));
        const eSeen loaded = seen(Actor(kRifleman));
        const eSeen& then = straight[size_t(i)];
        EXPECT_EQ(loaded.updates, then.updates) << "quant " << i;
        EXPECT_EQ(loaded.state, then.state) << "quant " << i;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ((&loaded.aimed.x)[k], (&then.aimed.x)[k]) << "quant " << i << " axis " << k;
    }
}

// The soldier's body heading with a notification not yet delivered, and the
// forced aim a rebuild owes, come back from a save as they were; broken
// rows are refused naming the save's file, and a save from before either
// loads as it always did.
TEST_F(ControllerSave, TheBodysHeadingAndTheOwedAimAreSavedCheckedAndOlderSavesLoad)
{
    const SceneTest::eTesterProfile profile;
    eActor* rifleman = RiflemanUnderDirectControl(8);
    ASSERT_EQ(Control().GetManualUnit(), rifleman);
    auto* soldier = dynamic_cast<eHuman*>(rifleman);
    ASSERT_NE(soldier, nullptr);
    const float angle = -2.7182817f;
    soldier->SetBodyDirection(angle);
    soldier->PostNotification(eHuman::NotifyBodyTurn, 0);
    rifleman->GetWeaponry().RebuildWeapons();
    ASSERT_TRUE(GameControl::SaveGame(""));
    Scene::Manager()->Unload();
    const std::string folder = "@/profiles/tester/save/autosave1/";
    struct eFile
    {
        std::string name, path, text;
    };
    eFile files[2];
    for (int i = 0; i < 2; ++i) {
        files[i].name = i == 0 ? "mission.scn" : "game.scn";
        files[i].path = IO::ExpandPath(folder + files[i].name);
        files[i].text = SceneTest::ReadUserFile(folder + files[i].name);
    }
    const std::regex body("\\{BodyDirection [^ }]+ 2 0\\}"), aim("(\\{AimPoint [^}]*) 1\\}");
    ASSERT_TRUE(std::regex_search(files[0].text, body)) << "the heading and the notification owed";
    ASSERT_TRUE(std::regex_search(files[1].text, aim)) << "the forced aim owed";
    const auto restore = [&] {
        for (const eFile& file : files)
            std::ofstream(file.path, std::ios::binary | std::ios::trunc) << file.text;
    };

    ASSERT_NE(ContinueSave("@/profiles/tester/save/", folder), nullptr);
    auto* loaded = dynamic_cast<eHuman*>(Actor(kRifleman));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetBodyDirection(), angle);
    EXPECT_EQ(loaded->GetPendingNotification(), eHuman::NotifyBodyTurn);
    Scene::Manager()->Unload();

    const struct
    {
        int file;
        const std::regex& pattern;
        const char* broken;
        const char* message;
    } cases[] = {
        {0, body, "{BodyDirection 9 2 0}", "body direction out of range"},
        {0, body, "{BodyDirection 1 5 0}", "unknown pending notification"},
        {1, aim, "$1 2}", "malformed aim point of direct control"},
        {0, body, "{BodyDirection nan 2 0}", "Number expected"},
        {0, body, "{BodyDirection 1e40 2 0}", "body direction out of range"},
        {0, body, "{BodyDirection 1 2}", "Integer expected"},
        {0, body, "{BodyDirection 1 2 0 7}", "Block terminator expected"},
        {1, aim, "$1 4294967297}", "Integer out of range"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.broken);
        const eFile& file = files[one.file];
        const std::string text =
            std::regex_replace(file.text, one.pattern, one.broken, std::regex_constants::format_first_only);
        ASSERT_NE(text, file.text);
        restore();
        std::ofstream(file.path, std::ios::binary | std::ios::trunc) << text;
        ExpectTheLoadRefuses(folder, one.message, file.name);
    }

    // From before both: no heading, nothing owed, and the aim row one word shorter.
    std::ofstream(files[0].path, std::ios::binary | std::ios::trunc) << std::regex_replace(files[0].text, body, "");
    std::ofstream(files[1].path, std::ios::binary | std::ios::trunc) << std::regex_replace(files[1].text, aim, "$1}");
    ASSERT_NE(ContinueSave("@/profiles/tester/save/", folder), nullptr);
    loaded = dynamic_cast<eHuman*>(Actor(kRifleman));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetBodyDirection(), 0.0f);
    EXPECT_EQ(loaded->GetPendingNotification(), 0);
    RunQuants(1);
    EXPECT_EQ(Control().GetManualUnit(), loaded);
}
