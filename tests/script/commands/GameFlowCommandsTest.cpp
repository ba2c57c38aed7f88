// The game-flow, scene and scenario commands read from mission text and run
// without a scene: the timer's texts, game over sent once per change, the
// progress counter, objectives, fades, the reinforcements' state machine
// and its checks, and find and replace over triggers, waypoints and
// functions (a renamed variable reaching the operand's text included).
#include "script/commands/eGameFlowCommands.h"
#include "script/commands/eHelperCommandScenario.h"
#include "script/commands/eSceneCommands.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperCameraPath.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperProcessor.h"
#include "script/mission/eHelperReinforcement.h"
#include "script/mission/eHelperTasks.h"
#include "script/mission/eHelperThreadStatement.h"
#include "script/mission/eHelperTrigger.h"
#include "script/commands/eHelperCommandScene.h"
#include "script/mission/eHelperWaypoint.h"

#include "TestSupport.h"
#include "core/eEventMessage.h"
#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "scene/battle/eCarryOver.h"
#include "scene/battle/eScenarioMessage.h"
#include "scene/eSceneFader.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eScriptContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Helper;

namespace {

// Counts the engine events of one id and keeps their second parameter.
struct eEvents_ : eEventable
{
    // Subscribing in the constructor means an instance records only what is sent after it is
    // built. Tests therefore create it just before the step they measure.
    explicit eEvents_(int32_t id) { Subscribe(id); }
    void OnEvent(eEventMessage& message) override { seen.push_back(message.b); }
    std::vector<intptr_t> seen;
};

// The helper lists, the clock, the scene values and the game progress are shared by the whole
// process. The fixture resets them before and after each test, so neither an earlier test nor a
// later one sees leftovers.
class eFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseMissionHelpers();
        RegisterMissionHelpers();
        eQuantControl::Instance().Reset();
        // The clock starts at 1000 ms rather than 0, so an absolute end time can be told from a
        // plain duration.
        eQuantControl::Instance().SetGameTime(1000);
        Scene::SetStarted(false);
        Scene::ResetSceneValues();
        Scene::GameProgress() = Scene::eGameProgress();
    }
    void TearDown() override
    {
        // Both events go out while the helper lists still exist, so a listener that reaches into
        // them finds them filled. Releasing the helpers first would break that order.
        eEventMessage(kEventSceneEnding).Send();
        eEventMessage(kEventSceneDestroyed).Send();
        ReleaseMissionHelpers();
        Scene::GameProgress() = Scene::eGameProgress();
        Scene::ResetSceneValues();
        eQuantControl::Instance().Reset();
    }
    // A command made by name from its properties' text.
    static std::unique_ptr<eCommand> Command(const char* name, const std::string& properties)
    {
        // The new command is owned by the returned pointer. EXPECT_NE records a failed creation
        // but does not stop, which is why the next step tests the pointer again.
        std::unique_ptr<eCommand> command(CreateCommand(name, 0));
        EXPECT_NE(command, nullptr) << name;
        // With empty text nothing is parsed and the command keeps the values it was constructed
        // with.
        if (command && !properties.empty()) {
            eSDLReader reader(eSDLSource{properties});
            DDA::Load(*command, reader);
        }
        return command;
    }
    static void Run(eCommand& command)
    {
        eScriptContext context;
        command.Execute(context);
    }
    // Fills the global helper lists from mission text; tests then reach the items by name through
    // Events(), Tasks(), Triggers() and the like.
    static void Read(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        ReadSections(reader);
    }
    // The clock must move before the event is sent, because listeners compare their due times with
    // the current game time.
    static void QuantAt(int32_t ms)
    {
        eQuantControl::Instance().SetGameTime(ms);
        eEventMessage(kEventQuant).Send();
    }
};

TEST_F(eFlowTest, TheTimerRunsForItsTextAndHides)
{
    struct eCase
    {
        const char* time;
        int32_t ms;
    };
    // The text is minutes and seconds, or seconds alone: "1:30" is 60 + 30 = 90 s. Empty or
    // unreadable text counts as 0, and a missing part after the colon adds nothing, so "2:" is 120
    // s.
    const eCase cases[] = {{"1:30", 90000}, {"45", 45000}, {"0:30", 30000}, {"", 0}, {"x:y", 0}, {"2:", 120000}};
    for (const eCase& c : cases) {
        auto timer = Command("timer", std::string("{time \"") + c.time + "\"} {title \"t/key\"}");
        // A new listener for each case starts its count at zero. The event is expected once even
        // when the text gives a duration of 0.
        eEvents_ set(Scene::kEventTimerSet);
        Run(*timer);
        EXPECT_EQ(Scene::GetTimerEnd(), 1000 + c.ms) << c.time;
        EXPECT_EQ(set.seen.size(), 1u) << c.time;
        EXPECT_EQ(Scene::GetTimerCaption(), "t/key");
    }
    // Hiding sets the end to 0, which differs from a timer of no length: that one ends at the
    // current time, 1000.
    auto hide = Command("timer", "{hide 1}");
    Run(*hide);
    EXPECT_EQ(Scene::GetTimerEnd(), 0);
    EXPECT_EQ(hide->Caption(), "hide");
    EXPECT_EQ(Command("timer", "{time \"1:30\"} {title \"a\"}")->Caption(), "1:30 \"a\"");
}

TEST_F(eFlowTest, GameOverIsSentOncePerChangeWithItsFlagAndText)
{
    eEvents_ over(Scene::kEventGameOver);
    auto win = Command("gameover", "{result \"win\"} {message \"m/won\"}");
    // A win stores result 1 and sends flag 1; a loss stores result 2 and sends flag 0. The second
    // run of the win finds result 1 already stored and sends nothing, so the list stays at one
    // entry until the loss.
    auto loose = Command("gameover", "{result \"loose\"}");
    Run(*win);
    Run(*win);
    EXPECT_EQ(Scene::GameProgress().result, 1);
    EXPECT_EQ(over.seen, (std::vector<intptr_t>{1}));
    Run(*loose);
    EXPECT_EQ(Scene::GameProgress().result, 2);
    EXPECT_EQ(over.seen, (std::vector<intptr_t>{1, 0}));
    EXPECT_EQ(win->Caption(), "win \"m/won\"");

    Run(*Command("gamestatus", "{status \"3\"}"));
    EXPECT_EQ(Scene::GameProgress().status, 3);
}

TEST_F(eFlowTest, TheProgressCounterAddsBeforeItSetsAndHidesItsCaption)
{
    Run(*Command("objective_progress", "{set 4} {title \"p/key\"}"));
    EXPECT_EQ(Scene::GetObjectiveCounter(), 4);
    // When both fields are given, add wins and set has no effect: 4 + 2 = 6, where setting first
    // would give 5 and setting last 3. The caption shown earlier also stays, so "other" is
    // dropped.
    Run(*Command("objective_progress", "{set 3} {add 2} {title \"other\"}"));
    EXPECT_EQ(Scene::GetObjectiveCounter(), 6);
    EXPECT_EQ(Scene::GetObjectiveCaption(), "p/key");
    // Hiding clears the caption only; the count of 6 is kept.
    Run(*Command("objective_progress", "{hide 1}"));
    EXPECT_EQ(Scene::GetObjectiveCaption(), "");
    EXPECT_EQ(Scene::GetObjectiveCounter(), 6);
}

TEST_F(eFlowTest, ATaskChangesStateOnlyWhenItDiffers)
{
    Read(R"({tasks {"hold" {desc "d/hold"}} {"patrol" {state "hidden"}}})");
    // Created after the tasks are read, so only changes made by the commands are counted. "hold"
    // becomes completed and sends one event, "patrol" is already hidden, and the unknown name
    // "nothing" is passed over.
    eEvents_ changed(kEventObjectiveChanged);
    Run(*Command("task", "{name \"hold\"} {state \"complete\"}"));
    EXPECT_EQ(Tasks().Find(eTag("hold"))->state, eTask::Completed);
    Run(*Command("task", "{name \"patrol\"} {state \"hide\"}"));
    Run(*Command("task", "{name \"nothing\"} {state \"fail\"}"));
    EXPECT_EQ(changed.seen.size(), 1u);
}

TEST_F(eFlowTest, FadeWithNoTimeLeavesTheScreenAndSceneCommandsSummarise)
{
    // The fader is global and the fixture does not name it in its setup, so the test clears it
    // here and again after the timed fade.
    Scene::Fader::Reset();
    Run(*Command("fade", "{on 1} {time 0}"));
    EXPECT_FALSE(Scene::Fader::IsActive());
    Run(*Command("fade", "{on 1} {time 0.5}"));
    EXPECT_TRUE(Scene::Fader::IsActive());
    Scene::Fader::Reset();
    // Each entry holds a command name and its properties, split at the first bar, beside the
    // summary expected in the editor.
    const std::pair<const char*, const char*> cases[] = {
        {"fade|{on 1} {time 0.5}", "on 0.5"},
        {"con|{text \"Hold\"}", "\"Hold\""},
        {"environment|{name \"night_rain\"}", "\"night_rain\""},
        {"entity_manager|{enabled 0}", "-"},
        {"fog_mode|{enable \"on\"}", "E+"},
        {"fog_in_zone|{zone \"village\"} {enable \"off\"}", "\"village\" E-"},
        {"scenario|{camera {name \"intro\"}} {message {text \"k\"}}", "C\"intro\" T\"k\""},
        {"reinforcement|{operation \"score_add\"} {score 5}", "C+= 5"},
        {"task|{name \"hold\"} {state \"fail\"}", "\"hold\" F"},
        {"game_speed|{mode \"fast\"}", "fast"},
    };
    for (const auto& [entry, summary] : cases) {
        const std::string text = entry;
        const size_t bar = text.find('|');
        EXPECT_EQ(Command(text.substr(0, bar).c_str(), text.substr(bar + 1))->Caption(), summary) << entry;
    }
}

TEST_F(eFlowTest, TheConsoleLineGoesToChannelOneEvenEmpty)
{
    TestSupport::LogCapture log;
    Run(*Command("con", "{text \"Hold the crossroads\"}"));
    Run(*Command("con", ""));
    // ASSERT rather than EXPECT, since the lines are indexed below and a missing one must end the
    // test.
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].channel, 1);
    EXPECT_NE(log.Lines()[0].text.find("Hold the crossroads"), std::string::npos);
    EXPECT_EQ(log.Lines()[1].channel, 1);
}

TEST_F(eFlowTest, AScenarioReplacesTheGlobalStepBeforeItsEvent)
{
    // The listener reads the current scenario while the event is being handled. If the event went
    // out before the step was replaced, the list would show the preceding camera instead of
    // "intro" and "outro".
    struct eStep : eEventable
    {
        eStep() { Subscribe(Scene::kEventScenarioStart); }
        void OnEvent(eEventMessage&) override { cameras.push_back(Scene::CurrentScenario().camera.Str()); }
        std::vector<std::string> cameras;
    } steps;
    Run(*Command("scenario", "{camera {name \"intro\"}}"));
    Run(*Command("scenario", "{camera {name \"outro\"} {loop 1}}"));
    EXPECT_EQ(steps.cameras, (std::vector<std::string>{"intro", "outro"}));
    EXPECT_TRUE(Scene::CurrentScenario().loop);
    // The current step is global, so the looping "outro" is cleared before the test ends.
    Scene::CurrentScenario().Reset();
}

// A reinforcement of score 5, delay 12 s, called at 1 s.
TEST_F(eFlowTest, AReinforcementRunsItsCallAndIsCheckedAtMostFiveSecondsApart)
{
    Read(R"({event "called"} {event "arrived"} {waypoints {"landing" {position 0 0 0}}}
        {reinforcements {scoreTotal 12} {scoreCurrent 5}
          {"convoy" {score 5} {delay 12} {eventStart "called"} {eventEnd "arrived"} {waypoint "landing"}}
          {"convoy_b" {count -1}} {"air" {state "hidden"}}})");
    eReinforcements& list = Reinforcements();
    ASSERT_EQ(list.Size(), 3u);
    eReinforcement& convoy = *list.Find(eTag("convoy"));
    EXPECT_TRUE(convoy.IsAvailable());
    // The call spends the score (5 - 5 = 0) and the single use "convoy" has by default, moves its
    // waypoint to the given point and raises the start event.
    list.CallByIndex(0, Vector3(300, 400, 0));
    EXPECT_EQ(convoy.state, eReinforcement::Working);
    EXPECT_EQ(convoy.count, 0);
    EXPECT_EQ(list.scoreCurrent, 0);
    EXPECT_EQ(Waypoints().Find(eRemapableId(eTag("landing")))->GetPosition().x, 300.0f);
    EXPECT_EQ(*Events().GetState(eTag("called")), true);
    // Arrival is due at 1000 + 12000 = 13000, more than five seconds away, so the first check is
    // set at 1000 + 5000 = 6000.
    EXPECT_EQ(list.nextCheck, 6000);
    // Hidden while working: it stays working and arrives hidden.
    list.SetShown("conv*", false);
    EXPECT_EQ(convoy.state, eReinforcement::Working);
    struct eCheck
    {
        int32_t at;
        int32_t next;
        int state;
    };
    // At 6000 there are 7 s left, so the next check is 5 s later. At 11000 only 2 s are left, so
    // it falls on the arrival time itself. At 13000 the convoy arrives, takes the hidden state and
    // the five-second step resumes.
    const eCheck checks[] = {{6000, 11000, eReinforcement::Working},
                             {11000, 13000, eReinforcement::Working},
                             {13000, 18000, eReinforcement::Hidden}};
    for (const eCheck& check : checks) {
        QuantAt(check.at);
        EXPECT_EQ(list.nextCheck, check.next) << check.at;
        EXPECT_EQ(convoy.state, check.state) << check.at;
    }
    EXPECT_EQ(*Events().GetState(eTag("arrived")), true);
    EXPECT_FALSE(convoy.IsAvailable()) << "its one use is spent";

    TestSupport::LogCapture log;
    list.CallByIndex(7, Vector3());
    EXPECT_TRUE(log.Contains("reinforcement #7 is not available"));
    // Names are matched here with regard to case: "AIR" finds nothing and only logs, while "air"
    // below works.
    list.SetShown("AIR", true);
    EXPECT_TRUE(log.Contains("unknown reinforcement \"AIR\""));
    EXPECT_EQ(list.Find(eTag("air"))->state, eReinforcement::Hidden);
    list.SetShown("air", true);
    EXPECT_EQ(list.Find(eTag("air"))->state, eReinforcement::Available);

    // A negative count never runs out.
    eReinforcement& endless = *list.Find(eTag("convoy_b"));
    for (int i = 0; i < 3; ++i) {
        // The state is put back by hand before each call, so the count is the only thing that
        // could stop a further use.
        endless.state = eReinforcement::Available;
        endless.Call(Vector3());
        EXPECT_EQ(endless.count, -1);
    }
}

TEST_F(eFlowTest, TheScoreIsClampedToItsTotal)
{
    eReinforcements& list = Reinforcements();
    list.SetScoreTotal(12);
    list.scoreCurrent = 8;
    // The returned sum is not cut at the total: 8 + 10 gives 18 while 12 is stored. It is cut at
    // zero, as 12 - 20 returns and stores 0.
    EXPECT_EQ(list.AddScore(10), 18);
    EXPECT_EQ(list.scoreCurrent, 12);
    EXPECT_EQ(list.AddScore(-20), 0);
    EXPECT_EQ(list.scoreCurrent, 0);
    list.scoreCurrent = 9;
    // Lowering the total pulls the current score down with it, here from 9 to 0.
    list.SetScoreTotal(0);
    EXPECT_EQ(list.scoreTotal, 0);
    EXPECT_EQ(list.scoreCurrent, 0);
    // The total has to be raised first. With the total still 0, the 7 added next would be clamped
    // away.
    Run(*Command("reinforcement", "{operation \"score_total\"} {score 20}"));
    Run(*Command("reinforcement", "{operation \"score_add\"} {score 7}"));
    EXPECT_EQ(list.scoreCurrent, 7);
}

// Returns null when the statement at that index is not a command, so a caller must check before
// using the result.
const eCommand* CommandAt(const Thread::eBlock& block, size_t index)
{
    const auto* wrapper = dynamic_cast<const Thread::eCommandWrapper*>(block.At(index));
    return wrapper ? wrapper->GetCommand() : nullptr;
}

// Tests depend on this layout. In "t1" the actions are the scenario at index 0, the fog at 1 and
// the variable at 2, so reordering them breaks the lookups. The two trigger cameras differ only in
// case, and the function's "other" must stay untouched by a search for "intro".
const char kScript[] = R"({event "go"} {vars {"wave"}}
    {zone "circle" {position 0 0 0} {Name "gate"} {Radius 10}}
    {triggers
      {"t1" {condition {terms {"1.event" {id "go"}}}}
        {actions {scenario {camera {name "intro"}}} {fog_in_zone {zone "gate"} {enable "off"}} {set_i {var "wave$"} {value 1}}}}
      {"t2" {actions {scenario {camera {name "INTRO"}} {message {text "Find the bridge"}}}}}}
    {waypoints {"w1" {position 0 0 0} {commands {fog_in_zone {zone "gate"} {enable "on"}}}}}
    {functions {"f" {scenario {camera {name "other"}}}}})";

// Gathers camera names in trigger order. Waypoints and functions are not visited, so "other" does
// not appear in the result.
std::vector<std::string> Cameras()
{
    std::vector<std::string> names;
    for (size_t i = 0; i < Triggers().Size(); ++i) {
        struct eCollect : eSearch
        {
            // A local struct cannot use the enclosing function's variables, so the output list is
            // handed over by pointer.
            std::vector<std::string>* out;
            void VisitCamera(eTag& camera) override { out->push_back(camera.Str()); }
        } collect;
        collect.out = &names;
        Triggers().Item(i)->VisitReferences(collect);
    }
    return names;
}

TEST_F(eFlowTest, ReplacingACameraNameFollowsEveryReferenceWhateverItsLetters)
{
    Read(kScript);
    Processor::eParams request;
    request.request = Processor::Replace;
    request.atom = Processor::AtomCamera;
    // Spelled unlike either reference on purpose: "Intro" has to match both "intro" and "INTRO".
    request.find.camera = eTag("Intro");
    request.replaceWith.camera = eTag("outro");
    EXPECT_TRUE(request.Run());
    EXPECT_EQ(Cameras(), (std::vector<std::string>{"outro", "outro"}));

    Processor::eParams empty;
    empty.atom = Processor::AtomCamera;
    EXPECT_FALSE(empty.Run()) << "nothing to find";
}

TEST_F(eFlowTest, ARenamedTrajectoryInARunningMissionRenamesItsReferences)
{
    Read(kScript);
    auto* intro = new Camera::eTrajectory;
    intro->name = eTag("intro");
    Trajectories().Append(intro);
    eEvents_ renamed(Camera::kEventTrajectoryRenamed);
    Trajectories().SetItemName(intro, "before");
    EXPECT_TRUE(renamed.seen.empty()) << "not running: only the name";
    // The script spells the second camera "INTRO", yet it reads back as "intro": tags differing
    // only in case share one spelling.
    EXPECT_EQ(Cameras(), (std::vector<std::string>{"intro", "intro"}));
    // The old name is restored first, because the references still say "intro" and a rename can
    // follow them only from that name.
    Trajectories().SetItemName(intro, "intro");
    // The started flag decides whether a rename reaches the references and sends its event. It is
    // switched off again right after the one rename under test.
    Scene::SetStarted(true);
    Trajectories().SetItemName(intro, "sunrise");
    Scene::SetStarted(false);
    EXPECT_EQ(renamed.seen.size(), 1u);
    EXPECT_EQ(Cameras(), (std::vector<std::string>{"sunrise", "sunrise"}));
}

TEST_F(eFlowTest, ScopesTextsAndVariables)
{
    Read(kScript);
    // Zones in commands only, once the terms are left out.
    Processor::eParams zones;
    zones.request = Processor::Replace;
    zones.atom = Processor::AtomZone;
    zones.find.zone = eTag("gate");
    zones.replaceWith.zone = eTag("door");
    // With this off, the fog command in "t1" must keep its zone although the name matches.
    zones.processCommands = false;
    EXPECT_TRUE(zones.Run());
    const auto* fog = dynamic_cast<const eCmd_fog_in_zone*>(CommandAt(Triggers().Item(0)->actions, 1));
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->zone, eTag("gate")) << "commands are left out";

    // Texts by pattern; found but never replaced.
    struct eMatches : Processor::eParams
    {
        int count = 0;
        void VisitText(std::string& text) override
        {
            // The base visitor sets matched, which is then counted and cleared so each text is
            // judged alone. Run still returns true, so its result does not depend on the flag left
            // by the last text.
            Processor::eParams::VisitText(text);
            count += matched ? 1 : 0;
            matched = false;
        }
    } texts;
    texts.atom = Processor::AtomText;
    texts.find.text = "Find*";
    EXPECT_TRUE(texts.Run());
    EXPECT_EQ(texts.count, 1);

    // A variable's replacement reaches the operand's text.
    Processor::eParams vars;
    vars.request = Processor::Replace;
    vars.atom = Processor::AtomVar;
    vars.find.var = eTag("wave$");
    vars.replaceWith.var = eTag("round$");
    EXPECT_TRUE(vars.Run());
    const auto* set = dynamic_cast<const eCmd_set_i*>(CommandAt(Triggers().Item(0)->actions, 2));
    ASSERT_NE(set, nullptr);
    // The request holds tags while the command keeps its variable as text, so this checks that the
    // new name is written into that text.
    EXPECT_EQ(set->var, "round$");
}

TEST(FindAndReplaceMids, ReplacesRemovesAndSearchesInOrder)
{
    struct eCase
    {
        int request;
        std::vector<int16_t> replacement;
        std::vector<uint16_t> after;
        bool matched;
    };
    // Ids are replaced in pairs and keep their places: 3 becomes 4 and 5 becomes 6, turning {5, 7,
    // 3} into {6, 7, 4}. An empty replacement removes the found ids, and a search changes nothing.
    const eCase cases[] = {{Processor::Replace, {4, 6}, {6, 7, 4}, true},
                           {Processor::Replace, {}, {7}, true},
                           {Processor::Search, {}, {5, 7, 3}, true}};
    for (const eCase& c : cases) {
        Processor::eParams params;
        params.request = c.request;
        params.atom = Processor::AtomMids;
        // The order differs from the list searched, where 5 comes before 3, and the ids are still
        // found.
        params.find.mids = {3, 5};
        params.replaceWith.mids = c.replacement;
        std::vector<uint16_t> ids{5, 7, 3};
        params.VisitMids(ids);
        EXPECT_EQ(ids, c.after);
        EXPECT_EQ(params.matched, c.matched);
    }
    Processor::eParams miss;
    miss.atom = Processor::AtomMids;
    // Every id sought must be present. The list has 3 but not 8, so there is no match.
    miss.find.mids = {3, 8};
    std::vector<uint16_t> ids{5, 7, 3};
    miss.VisitMids(ids);
    EXPECT_FALSE(miss.matched);
    std::vector<uint16_t> none;
    miss.find.mids = {3};
    miss.VisitMids(none);
    EXPECT_FALSE(miss.matched) << "an empty list is ignored";
    Processor::eParams uneven;
    uneven.request = Processor::Replace;
    uneven.atom = Processor::AtomMids;
    uneven.find.mids = {3, 5};
    // Two ids cannot be paired with one replacement, so the request is refused. Only an empty list
    // may differ in length, as it means removal.
    uneven.replaceWith.mids = {4};
    EXPECT_FALSE(uneven.Run());
}

} // namespace
