// The scene fader in a loaded scene: its timings and the unlock command it
// writes into the interface stream, its saved states; the camera shaker's
// thresholds, cap, end and pause, and that shaking never moves the
// synchronised random sequence.
#include "SceneFixture.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eEventMessage.h"
#include "data/eSDLWriter.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/control/eSceneView.h"
#include "io/eIOStreamMemory.h"
#include "render/eCamera.h"
#include "scene/battle/eScene.h"
#include "scene/eCameraShaker.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneFader.h"

#include <cmath>

using namespace SceneTest;
namespace Fader = Scene::Fader;

namespace {

class eFaderTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Start("");
        // Loading may leave commands in the stream. Emptying it here means that what Pending()
        // returns was written by the test.
        Interface::ResetCommands();
    }
    // Moves the clock to an exact time and runs only the scene's own quant, so a test can jump a
    // second in one step.
    static void At(int32_t ms)
    {
        eQuantControl::Instance().SetGameTime(ms);
        Scene().Quant();
    }
    // The records of the pending stream: (kind, code) pairs.
    static std::vector<std::pair<int, int>> Pending()
    {
        std::vector<std::pair<int, int>> records;
        const uint8_t* data = Interface::PendingData();
        const uint64_t size = Interface::PendingBytes();
        // A select record over an empty list: player, kind, code, mask (2), end of list (2).
        for (uint64_t at = 0; at + 7 <= size; at += 7)
            records.emplace_back(data[at + 1], data[at + 2]);
        return records;
    }
    static std::string Saved()
    {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            Fader::Write(writer);
            // The writer is closed before the stream's bytes are read, so the text is complete.
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    static void Load(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        Fader::Read(reader);
    }
};

} // namespace

TEST_F(eFaderTest, AFadeCoversTheScreenOverItsDurationAndUnlocksTheSelectionOnce)
{
    // The scene's creation reset it: off, showing the picture, with a solid picture.
    EXPECT_EQ(Fader::GetState(), Fader::StateOff);
    EXPECT_FLOAT_EQ(Fader::GetLevel(), 1.0f);
    EXPECT_NE(Fader::GetPicture(), nullptr);

    // The clock is set before Start because the fade counts from the game time at that call.
    eQuantControl::Instance().SetGameTime(10000);
    Fader::Start(2.0f, 0xFF102030u);
    struct Step
    {
        int32_t ms;
        int alpha;
        int32_t state;
    };
    // The alpha is the elapsed share of 255, rounded down: 1000 of 2000 ms gives 127.5, so 127.
    // The step at 13000 repeats the covered state, to show that the unlock command isn't written a
    // second time.
    for (const Step& step : {Step{10000, 0, Fader::StateStart}, Step{11000, 127, Fader::StateStart},
                             Step{12000, 255, Fader::StateOn}, Step{13000, 255, Fader::StateOn}}) {
        At(step.ms);
        EXPECT_EQ(Fader::GetAlpha(), step.alpha) << step.ms;
        EXPECT_EQ(Fader::GetState(), step.state) << step.ms;
    }
    // Written once, as the select command of code 7, for the next quant.
    EXPECT_EQ(Pending(), (std::vector<std::pair<int, int>>{{Interface::KindSelect, Interface::eSelect::Unlock}}));
    Interface::FlushCommands();
    EXPECT_EQ(Interface::PendingBytes(), 0u);

    Fader::Stop(1.0f);
    // Stop only changes the direction. No time has passed, so the screen is still fully covered.
    EXPECT_EQ(Fader::GetAlpha(), 255);
    At(14000);
    EXPECT_EQ(Fader::GetState(), Fader::StateOff);
    EXPECT_EQ(Fader::GetAlpha(), 0);
    EXPECT_FALSE(Fader::IsActive());
    // Only reaching full cover writes the command. Uncovering the screen must leave the stream
    // empty.
    EXPECT_TRUE(Pending().empty());
}

TEST_F(eFaderTest, ANonPositiveDurationChangesNothing)
{
    // A refused call must not take over the colour either: white is passed in, and the default is
    // still there afterwards.
    for (float seconds : {0.0f, -1.0f}) {
        Fader::Start(seconds, 0xFFFFFFFFu);
        Fader::Stop(seconds);
        EXPECT_EQ(Fader::GetState(), Fader::StateOff) << seconds;
        EXPECT_EQ(Fader::GetColour(), Fader::kDefaultColour) << seconds;
    }
}

TEST_F(eFaderTest, SavedStatesResumeTheFade)
{
    EXPECT_EQ(Saved(), "") << "off writes an empty block";

    eQuantControl::Instance().SetGameTime(5000);
    Fader::Start(2.0f, 0xFF00FF00u);
    const std::string starting = Saved();
    EXPECT_NE(starting.find("{State \"start\"}"), std::string::npos) << starting;
    EXPECT_NE(starting.find("{Start 5000}"), std::string::npos) << starting;

    // A load into a fresh scene continues from the saved start time.
    Start("");
    // The new scene has reset the fader, so what follows comes from the saved text alone.
    Load(starting);
    EXPECT_EQ(Fader::GetState(), Fader::StateStart);
    EXPECT_EQ(Fader::GetColour(), 0xFF00FF00u);
    // At 6000 the fade is 1000 of its 2000 ms old, counted from the saved start at 5000 and not
    // from the load.
    At(6000);
    EXPECT_EQ(Fader::GetAlpha(), 127);

    // Saved while covered: the first quant after loading writes the command again.
    At(7000);
    ASSERT_EQ(Fader::GetState(), Fader::StateOn);
    const std::string covered = Saved();
    Start("");
    // The fade above wrote its own command at 7000. It is removed so that the single record
    // counted at the end can only come from the loaded fade.
    Interface::ResetCommands();
    Load(covered);
    // A covered screen comes back as a fade still starting, although its time is already over. The
    // next quant finds 2020 of 2000 ms gone, turns it on and so writes the command again.
    EXPECT_EQ(Fader::GetState(), Fader::StateStart);
    At(7020);
    EXPECT_EQ(Fader::GetState(), Fader::StateOn);
    EXPECT_EQ(Pending().size(), 1u);
}

// A loaded fade ends in the quant the unsaved one does: its duration comes
// back to the bit (one ulp over a second ends a quant later).
TEST_F(eFaderTest, ALoadedFadeEndsInTheSameQuant)
{
    // This is the next float above one second. At 6000 the elapsed second is still just short of
    // it, so the fade ends at 6020. A duration saved with too few digits would come back as 1.0
    // and end at 6000.
    const float duration = std::nextafter(1.0f, 2.0f);
    // Returns the time one step after the fade ended, 6040 for an end at 6020. Both runs are
    // shifted alike, so the results can be compared. The bound of 7000 stops the loop if the fade
    // never ends.
    auto run = [&](bool save) {
        Start("");
        eQuantControl::Instance().SetGameTime(5000);
        Fader::Start(duration, 0xFF000000u);
        int32_t t = 5000;
        for (; t <= 7000 && Fader::GetState() == Fader::StateStart; t += 20) {
            // 5500 is 25 steps of 20 ms after the start, so the loop does reach it. The save and
            // load happen before that quant runs, and the quant then continues the loaded fade.
            if (save && t == 5500) {
                const std::string text = Saved();
                Start("");
                Load(text);
            }
            At(t);
        }
        return t;
    };
    const int32_t plain = run(false);
    EXPECT_EQ(run(true), plain);
}

TEST_F(eFaderTest, AnUnknownSavedStateIsOffWithAWarningNamingTheFile)
{
    TestSupport::LogCapture log;
    Fader::Start(1.0f, 0xFF000000u);
    // The other values are well formed, so only the state's name can cause the warning.
    Load("{State \"dimmed\"}{Start 0}{Duration 1.0}{Color 0xff000000}");
    EXPECT_EQ(Fader::GetState(), Fader::StateOff);
    EXPECT_FALSE(Fader::IsActive()) << "it is not drawn for ever";
    EXPECT_TRUE(log.Contains("Fader: unknown state \"dimmed\""));
    EXPECT_TRUE(log.Contains("line 1"));
}

TEST_F(eFaderTest, AnUnexpectedKeywordInTheBlockIsFatal)
{
    // A block stands where the start time's number belongs.
    EXPECT_THROW(Load("{Duration 1.0}{Start {State \"on\"}}"), std::exception);
}

namespace {

class eShakerTest : public eFaderTest
{
protected:
    void SetUp() override
    {
        // The base loads the scene first; the camera and the shaker are fetched only after that.
        eFaderTest::SetUp();
        camera = Render::CurrentCamera;
        ASSERT_NE(camera, nullptr);
        camera->SetViewportSize(640, 480);
        camera->SetNearOverride(1);
        camera->SetFarOverride(5000);
        // The camera stands at the origin and looks along x, so a positive x is in front of it and
        // a negative one behind.
        camera->LookAt(Vector3(0, 0, 0), Vector3(1000, 0, 0), 0, true);
        shaker = Scene::CameraShaker();
        ASSERT_NE(shaker, nullptr);
        // Shaking is off by default, so without this line no test here would see a shake.
        Scene::cam_shake.value = 1;
        // The synchronised generator is made the current one, so a shaker that simply drew from
        // the current generator would be found out.
        XRnd::SetCurrent(&XRnd::synced);
    }
    // The quant event, which the shaker hears like the scene.
    static void Tick(int32_t ms)
    {
        eQuantControl::Instance().SetGameTime(ms);
        eEventMessage(Scene::kEventQuant).Send();
    }
    eCamera* camera = nullptr;
    Scene::eCameraShaker* shaker = nullptr;
};

} // namespace

TEST_F(eShakerTest, BlastsStartAShakeOnlyInViewAndInReach)
{
    struct Case
    {
        Vector3 at;
        float strength;
        bool shakes;
    };
    const float metre = Scene::eCameraShaker::kMetre;
    // The strength needed grows with distance: 5 is too weak at 20 metres but enough at 14, and 7
    // is enough at 20. At 101 metres even 10 does nothing. The last blast is strong and near
    // enough, but behind the camera.
    for (const Case& c : {Case{{20 * metre, 0, 0}, 5.0f, false}, Case{{20 * metre, 0, 0}, 7.0f, true},
                          Case{{14 * metre, 0, 0}, 5.0f, true}, Case{{101 * metre, 0, 0}, 10.0f, false},
                          Case{{-20 * metre, 0, 0}, 10.0f, false}}) {
        // Strengths add up, so a shake left from the case before would spoil the next one.
        shaker->Reset();
        shaker->Shake(c.at, c.strength);
        EXPECT_EQ(shaker->IsRunning(), c.shakes) << c.at.x << " " << c.strength;
        if (c.shakes) {
            EXPECT_GE(shaker->duration, 0.7f);
            EXPECT_LE(shaker->duration, 1.0f);
        }
    }
}

TEST_F(eShakerTest, StrengthsAddUpToThirtyUnitsAndTheOffsetEndsAtZero)
{
    eQuantControl::Instance().SetGameTime(1000);
    shaker->Shake(Vector3(200, 0, 0), 20.0f);
    shaker->Shake(Vector3(200, 0, 0), 20.0f);
    // Two blasts of 20 would make 40; the sum is held at 30.
    EXPECT_FLOAT_EQ(shaker->amplitude, 30.0f);
    Tick(1100);
    EXPECT_GT(shaker->offset.Length(), 0.0f);
    EXPECT_LE(shaker->offset.Length(), 30.0f);
    // This is a full second after the blasts, the longest a shake can last, so it must be over
    // whatever duration was drawn.
    Tick(2000);
    EXPECT_FALSE(shaker->IsRunning());
    EXPECT_EQ(shaker->offset, Vector3());
    EXPECT_FLOAT_EQ(shaker->roll, 0.0f);
}

TEST_F(eShakerTest, ShakingNeverMovesTheSynchronisedSequence)
{
    const uint32_t seed = XRnd::synced.Seed(), count = XRnd::synced.Count();
    eQuantControl::Instance().SetGameTime(1000);
    shaker->Shake(Vector3(200, 0, 0), 10.0f);
    ASSERT_TRUE(shaker->IsRunning());
    eQuantControl::Instance().SetGameTime(1100);
    // The shaker's step is called directly here, so nothing else in the scene's quant can draw and
    // blur the comparison.
    shaker->Quant();
    EXPECT_GT(shaker->offset.Length(), 0.0f);
    EXPECT_EQ(XRnd::synced.Seed(), seed);
    EXPECT_EQ(XRnd::synced.Count(), count);
    // If the shaker changes the current generator for its own draws, it has to put the
    // synchronised one back.
    EXPECT_TRUE(XRnd::IsSyncedCurrent());
}

TEST_F(eShakerTest, OffByDefaultNothingStarts)
{
    Scene::cam_shake.value = 0;
    const uint32_t count = XRnd::synced.Count();
    // The same blast starts a shake in the other tests, so only the switch can hold it back here.
    shaker->Shake(Vector3(200, 0, 0), 10.0f);
    EXPECT_FALSE(shaker->IsRunning());
    EXPECT_EQ(XRnd::synced.Count(), count);
}

TEST_F(eShakerTest, WhilePausedTheCameraTargetIsTheUnshakenPoint)
{
    eQuantControl::Instance().SetGameTime(1000);
    shaker->Shake(Vector3(200, 0, 0), 10.0f);
    Tick(1100);
    ASSERT_GT(shaker->offset.Length(), 0.0f);
    // The address of this variable identifies who holds the pause, so adding and removing must use
    // the same one.
    const int holder = 0;
    eQuantControl::Instance().AddPause(&holder);
    // Apply is given the unshaken point. The offset still isn't zero, so only the pause keeps it
    // out of the target.
    shaker->Apply(Vector3(500, 10, 0));
    EXPECT_EQ(camera->GetTarget(), Vector3(500, 10, 0));
    eQuantControl::Instance().RemovePause(&holder);
    shaker->Apply(Vector3(500, 10, 0));
    EXPECT_EQ(camera->GetTarget(), Vector3(500, 10, 0) + shaker->offset);
}

TEST_F(eShakerTest, TheSceneViewFollowsTheShakeEachFrameAndComesBackToItsPoint)
{
    // The step runs only while a scene exists: the fixture's own. (A
    // stand-in put over it and cleared afterwards left that scene running
    // unseen under the next tests of the process.)
    ASSERT_NE(Scene::GetScene(), nullptr);
    // The destructor puts both switches back even when a failed ASSERT leaves the test early, so
    // later tests don't run without lifting and limits.
    struct eNoScene
    {
        ~eNoScene()
        {
            cam_liftAuto.value = 1;
            Scene::cam_clip.value = 1;
        }
    } noScene;
    // No ground and no map limits here: the target stays where it is put.
    cam_liftAuto.value = 0;
    Scene::cam_clip.value = 0;
    eSceneView view;
    const Vector3 point(500, 10, 0);
    view.LookAt(point);
    ASSERT_EQ(camera->GetTarget(), point);
    view.UpdateCamera(false);
    EXPECT_EQ(camera->GetTarget(), point) << "no shake, no change";

    eQuantControl::Instance().SetGameTime(1000);
    shaker->Shake(Vector3(200, 0, 0), 10.0f);
    // Several frames are needed to catch drift. A view that took the shaken target for its own
    // point would add the next offset on top of it, and the difference would grow from frame to
    // frame.
    for (int32_t at : {1100, 1120, 1140}) {
        Tick(at);
        ASSERT_GT(shaker->offset.Length(), 0.0f);
        view.UpdateCamera(false);
        const Vector3 off = camera->GetTarget() - point;
        EXPECT_NEAR((off - shaker->offset).Length(), 0.0f, 1e-3f) << "around the same point at " << at;
    }
    // The shake is long over, so the view has to drop the last offset and return to its point.
    Tick(3000);
    ASSERT_FALSE(shaker->IsRunning());
    view.UpdateCamera(false);
    EXPECT_NEAR((camera->GetTarget() - point).Length(), 0.0f, 1e-3f);
    // A second update without a shake must not move the camera again, as taking the offset away
    // twice would.
    view.UpdateCamera(false);
    EXPECT_NEAR((camera->GetTarget() - point).Length(), 0.0f, 1e-3f);
}
