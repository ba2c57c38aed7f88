// The demo mission's condition triggers in the real quant loop: "minefield"
// (Red's mine in the zone "mine") turns on at its first check, "alarm" (the
// go event, raised 3 s in, with Blue by the supply crate) at 3 s, "win"
// (three waves of ten seconds) at 30 s, the patrol's end some seconds
// before it winning nothing; a game saved between them and loaded goes on
// to the unsaved game's checksums and times.
#include "SceneFixture.h"

#include "core/eQuantControl.h"
#include "scene/battle/eScene.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperTasks.h"
#include "script/mission/eHelperTrigger.h"
#include "script/commands/eConditionTermKinds.h"
#include "entity/eGameEntity.h"
#include "core/eTags.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kQuants = 32 * 50;
const char* const kTriggers[] = {"minefield", "alarm", "win"};

class ShippedTriggers : public SceneTest::eShippedFixture
{
protected:
    // Game time of each trigger's first quant on.
    std::map<std::string, int32_t> on;
    void Note()
    {
        for (const char* name : kTriggers) {
            const Helper::eTrigger* trigger = Helper::Triggers().Find(eTag(name));
            ASSERT_NE(trigger, nullptr) << name;
            if (trigger->IsOn() && !on.count(name))
                on[name] = GetGameTime();
        }
    }
};

} // namespace

TEST_F(ShippedTriggers, ThePatrolsEndDoesNotWinTheThirdWaveDoes)
{
    StartDemo();
    const int32_t start = GetGameTime();
    int32_t done = -1;
    for (int q = 0; q < kQuants && !on.count("win"); ++q) {
        eQuantControl::Instance().RunQuant();
        Note();
        if (done < 0 && Helper::Events().GetState(eTag("patrol_done")).value_or(false))
            done = GetGameTime();
    }
    ASSERT_GE(done, 0);
    EXPECT_LT(done - start, 30000) << "the patrol ends before the third wave";
    ASSERT_TRUE(on.count("win"));
    EXPECT_GE(on["win"] - start, 30000);
    EXPECT_LE(on["win"] - start, 30500) << "at the check after the third wave";
}

TEST_F(ShippedTriggers, EachTriggerTurnsOnAtItsTimeAndASaveKeepsThem)
{
    std::vector<uint32_t> plain;
    StartDemo();
    const int32_t start = GetGameTime();
    for (int q = 0; q < kQuants; ++q) {
        // The patrol would end the mission's script first.
        if (q == 20)
            SetPatrolAside();
        eQuantControl::Instance().RunQuant();
        plain.push_back(Scene::GetScene()->GetQuantChecksum());
        Note();
    }
    ASSERT_EQ(on.size(), 3u);
    EXPECT_LE(on["minefield"] - start, 300) << "its first check";
    EXPECT_GE(on["alarm"] - start, 3000);
    EXPECT_LE(on["alarm"] - start, 3500);
    EXPECT_GE(on["win"] - start, 30000);
    EXPECT_LE(on["win"] - start, 30500);
    const std::map<std::string, int32_t> unsaved = on;
    Scene::Manager()->Unload();

    // Saved at 10 s, after the alarm and before the win.
    on.clear();
    StartDemo();
    const int saveAt = 500;
    for (int q = 0; q < saveAt; ++q) {
        if (q == 20)
            SetPatrolAside();
        eQuantControl::Instance().RunQuant();
        Note();
    }
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/demo_triggers/"));
    for (int q = saveAt; q < kQuants; ++q) {
        eQuantControl::Instance().RunQuant();
        ASSERT_EQ(Scene::GetScene()->GetQuantChecksum(), plain[size_t(q)]) << "quant " << q << " after the load";
        Note();
    }
    EXPECT_EQ(on, unsaved);
}

// What the triggers, their terms and the objectives keep between quants is
// read by the next quant: a game that differs there differs in its checksum.
TEST_F(ShippedTriggers, ScriptStateIsInTheQuantChecksum)
{
    StartDemo();
    RunQuants(20);
    const Scene::eScene& scene = *Scene::GetScene();
    Helper::eTrigger* win = Helper::Triggers().Find(eTag("win"));
    Helper::eTask* patrol = Helper::Tasks().Find(eTag("patrol"));
    ASSERT_NE(win, nullptr);
    ASSERT_NE(patrol, nullptr);
    ASSERT_GT(win->condition.terms.Size(), 0u);
    Helper::eTerm* term = win->condition.terms.Item(0);
    const uint32_t base = scene.ComputeActorChecksum();
    struct eCase
    {
        const char* what;
        std::function<void()> change, undo;
    };
    const eCase cases[] = {
        {"trigger disabled", [&] { win->SetFlag(Helper::eTrigger::FlagDisabled, true); },
         [&] { win->SetFlag(Helper::eTrigger::FlagDisabled, false); }},
        {"term mode", [&] { term->mode = Helper::eTerm::Off; }, [&] { term->mode = Helper::eTerm::Work; }},
        {"condition failed", [&] { win->condition.failed = !win->condition.failed; },
         [&] { win->condition.failed = !win->condition.failed; }},
        {"task state", [&] { patrol->state = Helper::eTask::Completed; },
         [&] { patrol->state = Helper::eTask::Hidden; }},
        {"task time", [&] { patrol->status += 20; }, [&] { patrol->status -= 20; }},
    };
    for (const eCase& c : cases) {
        c.change();
        EXPECT_NE(scene.ComputeActorChecksum(), base) << c.what;
        c.undo();
        EXPECT_EQ(scene.ComputeActorChecksum(), base) << c.what;
    }
    // A "rand" term's draw decides its answer at every check.
    auto* rand = static_cast<Helper::eTerm_rand*>(Helper::CreateTerm("rand"));
    win->condition.terms.Append(rand);
    rand->drawn = 0.25f;
    const uint32_t low = scene.ComputeActorChecksum();
    rand->drawn = 0.75f;
    EXPECT_NE(scene.ComputeActorChecksum(), low) << "rand draw";
}

// A script showed an entity tagged "hidden" before the save (its tag kept):
// the loaded game's start of play leaves it shown, while a fresh start hides
// such an entity.
TEST_F(ShippedTriggers, LoadedGameKeepsAShownHiddenEntityShown)
{
    StartDemo();
    RunQuants(20);
    const eTag hidden("hidden"), marker("shown_by_script");
    eGameEntity* shown = nullptr;
    // A soldier: the save keeps the tags and state of the units it carries.
    for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
        if (auto* actor = dynamic_cast<eActor*>(entity.Get()); actor && !actor->IsInactive()) {
            shown = actor;
            break;
        }
    ASSERT_NE(shown, nullptr);
    eTags tags = shown->GetTags();
    tags.Insert(hidden);
    tags.Insert(marker);
    shown->SetTags(tags);
    // The start of play itself hides it.
    Helper::Triggers().StartPlay();
    EXPECT_TRUE(shown->IsInactive());
    shown->SetInactive(false);
    RunQuants(5);

    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/demo_shown_hidden/"));
    eGameEntity* loaded = nullptr;
    for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
        if (auto* game = dynamic_cast<eGameEntity*>(entity.Get()); game && game->GetTags().Contains(marker))
            loaded = game;
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->GetTags().Contains(hidden)) << "the tag came back with the save";
    EXPECT_FALSE(loaded->IsInactive()) << "shown as saved";
    RunQuants(5);
    EXPECT_FALSE(loaded->IsInactive());
}
