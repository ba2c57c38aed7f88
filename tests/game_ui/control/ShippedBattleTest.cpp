// The demo battle left to its soldiers' behaviour tree ("ai_tree" 1) on the
// headless device for 90 s of game time: the blue soldiers fire in bursts
// with pauses between them, red is hit and its unarmed rifleman falls; the
// first attack that fires leaves its soldier's labels (dbg_ai) from it on;
// two runs of the same start keep the same checksums and shots; a frame of
// the battle is kept in the test's scratch folder and its path printed.
#include "tests/game_ui/control/ShippedViewFixture.h"
#include "tests/scene_battle/LoadedRifles.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBrain.h"
#include "ai/humans/eHumanLocations.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/weapons/eBullet.h"
#include "units/actor/eFsm.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kQuants = 90 * 50;
// The red rifleman carries no rifle.
constexpr uint16_t kUnarmedRed = 0x8012;

struct eSoldierLog
{
    bool seen = false;
    uint8_t player = 0;
    int shots = 0;
    bool hit = false;
    bool dead = false;
    float health = 0.0f;
    // Game times of his shots.
    std::vector<int32_t> shotTimes;
    // His brain's fire pauses: when each began and its end.
    std::vector<std::pair<int32_t, int32_t>> pauses;
    int32_t pauseEnd = 0;
};

struct eBattle
{
    std::vector<uint32_t> sums;
    std::map<uint16_t, eSoldierLog> soldiers;
};

class ShippedBattle : public GuiFrameTest::ShippedView
{
protected:
    ShippedBattle() : ShippedView("shipped_battle") {}
    void SetUp() override
    {
        m_treeWas = Human::TreeStatesOn();
        Human::SetTreeStatesOn(true);
        ShippedView::SetUp();
        if (HasFatalFailure())
            return;
        *Core::eConsoleVar::Find<int>("dbg_ai") = 1;
    }
    void TearDown() override
    {
        ShippedView::TearDown();
        Human::SetTreeStatesOn(m_treeWas);
    }
    // The switch as the fixture found it, put back when the case ends.
    bool m_treeWas = true;
    // The demo again from game time 0 with the generators' first draws.
    void Restart()
    {
        view.reset();
        if (Scene::Manager())
            Scene::Manager()->Unload();
        eQuantControl::Instance().ResetGameTime();
        XRnd::ResetAll();
        GuiFrameTest::StartDemoView(view);
        SceneTest::LoadEveryRifleAtOnce();
    }
    static float HealthOf(const eActor& actor)
    {
        const auto* vitality = dynamic_cast<const Actor::eVitalityExtender*>(Entity::GetVitality(&actor));
        return vitality ? vitality->GetHealth() : 0.0f;
    }
    std::set<const Actor::eBullet*> m_flying;
    static void Note(eBattle& battle)
    {
        for (const auto& [id, actor] : Scene::ActorsById()) {
            if (!actor)
                continue;
            eSoldierLog& log = battle.soldiers[uint16_t(actor->GetSlotId())];
            const float health = HealthOf(*actor);
            if (!log.seen) {
                log.seen = true;
                log.player = actor->GetPlayer();
                log.health = health;
            }
            log.hit = log.hit || health < log.health;
            log.health = health;
            log.dead = log.dead || Entity::IsDead(actor, false);
            const auto* brain = dynamic_cast<const Actor::eHumanBrain*>(actor->GetBrain());
            if (brain && brain->firePauseEnd != log.pauseEnd) {
                log.pauseEnd = brain->firePauseEnd;
                log.pauses.emplace_back(eQuantControl::Instance().GetGameTime(), log.pauseEnd);
            }
        }
    }
    eBattle Play(int quants)
    {
        eBattle battle;
        m_flying.clear();
        Note(battle);
        for (int q = 0; q < quants; ++q) {
            eQuantControl::Instance().RunQuant();
            // A projectile not in flight the quant before was fired now.
            std::set<const Actor::eBullet*> flying;
            for (const Actor::eBullet* bullet : Actor::eBullet::All()) {
                flying.insert(bullet);
                if (m_flying.count(bullet) || !bullet->shooter)
                    continue;
                eSoldierLog& log = battle.soldiers[uint16_t(bullet->shooter->GetSlotId())];
                ++log.shots;
                log.shotTimes.push_back(eQuantControl::Instance().GetGameTime());
            }
            m_flying.swap(flying);
            battle.sums.push_back(Scene::GetScene()->GetQuantChecksum());
            Note(battle);
        }
        return battle;
    }
};

} // namespace

TEST_F(ShippedBattle, TheBlueSideFiresInBurstsTheUnarmedRedFallsAndTwoRunsGoTheSameWay)
{
    Restart();
    const eBattle first = Play(kQuants);
    std::map<uint8_t, int> shots, shooters, hits;
    bool pauseInRange = false;
    for (const auto& [id, log] : first.soldiers) {
        shots[log.player] += log.shots;
        shooters[log.player] += log.shots > 0 ? 1 : 0;
        hits[log.player] += log.hit ? 1 : 0;
        std::printf("unit %04x player %d shots %d hit %d dead %d health %.1f:", unsigned(id), int(log.player),
                    log.shots, int(log.hit), int(log.dead), double(log.health));
        for (size_t i = 0; i < log.shotTimes.size(); ++i)
            std::printf(" %d", int(log.shotTimes[i]));
        std::printf("\n");
        // A pause the brain took between two of his shots, none fired in it.
        for (const auto& [begin, end] : log.pauses) {
            std::printf("  pause %d-%d\n", int(begin), int(end));
            bool before = false, after = false;
            for (const int32_t at : log.shotTimes) {
                before = before || at <= begin;
                after = after || at >= end;
                EXPECT_FALSE(at > begin && at < end) << "unit " << id << " fired at " << at << " in his pause";
            }
            pauseInRange = pauseInRange || (before && after && end - begin >= 300 && end - begin <= 1100);
        }
    }
    // Blue's soldiers (player 0) fire on their own; the red patrol stays
    // under its squad's orders and its rifleman has no rifle.
    EXPECT_GE(shooters[0], 3) << "blue soldiers fire";
    EXPECT_GT(shots[0], 10);
    EXPECT_TRUE(pauseInRange) << "a pause of 0.3 to 1.1 s between two bursts";
    EXPECT_GT(hits[1], 0) << "red is hit";
    ASSERT_EQ(first.soldiers.count(kUnarmedRed), 1u);
    EXPECT_TRUE(first.soldiers.at(kUnarmedRed).dead) << "the unarmed red rifleman falls";

    // The first attack that fires: the soldier's labels from it on, and his
    // burst before his next label.
    const eActor* attacker = nullptr;
    size_t from = 0;
    int32_t attackAt = INT32_MAX, attackEnd = INT32_MAX;
    int burst = 0;
    for (const auto& [id, actor] : Scene::ActorsById()) {
        const Actor::eBrain* brain = actor ? actor->GetBrain() : nullptr;
        if (!brain || !first.soldiers.count(uint16_t(actor->GetSlotId())))
            continue;
        const eSoldierLog& log = first.soldiers.at(uint16_t(actor->GetSlotId()));
        const auto& events = brain->EventLog();
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].text.find("battle.attacking") == std::string::npos)
                continue;
            const int32_t end = i + 1 < events.size() ? events[i + 1].time : INT32_MAX;
            int fired = 0;
            for (const int32_t at : log.shotTimes)
                fired += at >= events[i].time && at < end ? 1 : 0;
            if (fired > 0 && events[i].time < attackAt) {
                attacker = actor;
                from = i;
                attackAt = events[i].time;
                attackEnd = end;
                burst = fired;
            }
            if (fired > 0)
                break;
        }
    }
    ASSERT_NE(attacker, nullptr) << "an attack fires";
    const auto& events = attacker->GetBrain()->EventLog();
    std::vector<std::string> labels;
    std::string sequence;
    for (size_t i = from; i < events.size() && i < from + 4; ++i) {
        labels.push_back(events[i].text.substr(events[i].text.rfind('.') + 1));
        sequence += std::to_string(events[i].time) + " " + events[i].text + "\n";
    }
    std::printf("first firing attack of %04x, %d shots until %d:\n%s", unsigned(attacker->GetSlotId()), burst,
                int(attackEnd), sequence.c_str());
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0].rfind("attacking", 0), 0u);
    EXPECT_GE(burst, 2) << "a burst";
    EXPECT_NE(labels[1].rfind("attacking", 0), 0u) << "then a move or an aim before the next attack";

    const std::vector<uint32_t> frame = Kept("battle.png");
    EXPECT_FALSE(frame.empty());
    std::printf("battle frame: %s\n", (scratch / "battle.png").c_str());

    Restart();
    const eBattle second = Play(kQuants);
    ASSERT_EQ(second.sums.size(), first.sums.size());
    for (size_t q = 0; q < first.sums.size(); ++q)
        ASSERT_EQ(second.sums[q], first.sums[q]) << "quant " << q + 1;
    for (const auto& [id, log] : first.soldiers)
        EXPECT_EQ(second.soldiers.at(id).shotTimes, log.shotTimes) << std::hex << id;
}
