// The advance order in the running demo, answered by the soldier's own
// brain: a red rifleman advancing on the blue start with no enemy inside
// his brain's move radius walks, checking his rifle every 3 to 6 s; with
// the blue riflemen in sight and inside it he stops and fires from where
// he stands; a player's advance begun in combat walks on through the same
// sight; the convoy's truck advancing never leaves mode 0. A game saved
// while he engages loads to the unsaved game's checksums every quant after.
#include "SceneFixture.h"

#include "ai/humans/eHumanBrain.h"
#include "ai/orders/ePlayerMoveOrders.h"
#include "core/eQuantControl.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";
constexpr float kMetre = 20.0f;
// A red patrol rifleman set down east of the blue start.
constexpr uint16_t kRed = 0x8003;
constexpr uint16_t kConvoy = 0x8080;
constexpr int kQuants = 600;

eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }

const Order::eAdvance* AdvanceOf(const eActor* unit)
{
    const Actor::eBrain* brain = unit ? unit->GetBrain() : nullptr;
    return brain ? dynamic_cast<const Order::eAdvance*>(brain->GetCurrentOrder()) : nullptr;
}

struct eAdvanceCase
{
    const char* what;
    uint16_t unit;
    // Where the unit is set down first (x 0: where it stands).
    Vector2 from;
    Vector2 to;
    // The brain's move radius in metres (negative: the brain's own).
    float radiusMetres;
    bool playerCommand;
    // What the run must show: the highest situation, whether it ever
    // engaged and whether it fired from the advance.
    int situation;
    bool engaged;
};

struct eRun
{
    std::vector<uint32_t> sums;
    int savedAt = -1;
    int highestSituation = 0;
    bool engaged = false;
    bool fired = false;
    bool keepMoving = false;
    // Reload checks seen armed, in order.
    std::vector<int32_t> reloadChecks;
    float travelled = 0.0f;
};

class ShippedAdvance : public SceneTest::eShippedFixture
{
protected:
    static bool EnemySubjectWithin(const eActor& unit, float distance)
    {
        const Actor::eHumanBrain* brain = Actor::HumanBrainOf(&unit);
        const Vector3 at = unit.GetPosition();
        for (int list = 0; brain && list < Actor::eSensor::kTypes; ++list)
            for (const Actor::eSensorSubject* subject : unit.GetSensor().Subjects(list)) {
                const float dx = subject->position.x - at.x, dy = subject->position.y - at.y;
                if (brain->IsAcceptableEnemy(*subject) && dx * dx + dy * dy <= distance * distance)
                    return true;
            }
        return false;
    }

    static void Teleport(eActor& unit, const Vector2& at)
    {
        unit.Placement().T = Vector3(at.x, at.y, unit.GetPosition().z);
        unit.UpdatePlacementAll();
    }

    // Gives the case's advance after the rifles are loaded, then runs the
    // quants; saved at the first quant due says so when a folder is given.
    template <class Due> eRun Run(const eAdvanceCase& c, const std::string& folder, Due due)
    {
        eRun run;
        Scene::eManager* manager = BeginDemo();
        SetPatrolAside();
        // The truck's gunner would shoot the red rifleman on his way in.
        SetGunCrewAside(Unit(0x8011));
        LoadTheRiflesAtOnce();
        eActor* unit = Unit(c.unit);
        EXPECT_NE(unit, nullptr);
        if (!unit)
            return run;
        if (c.from.x != 0.0f)
            Teleport(*unit, c.from);
        if (c.radiusMetres >= 0.0f)
            unit->GetBrain()->SetMoveRadius(c.radiusMetres * kMetre);
        // The player's advance walks on through the blue riflemen's sight;
        // they hold their fire, for whether their shots kill him on his way
        // hangs on the draws, which any unit added to the demo moves.
        if (c.playerCommand)
            for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
                if (eActor* blue = eActor::Cast(entity.Get()); blue && blue->GetPlayer() == 0 && blue->GetBrain())
                    blue->GetBrain()->SetFireMode(1);
        // Begun in combat: the order is given once his sensor holds a blue
        // soldier near, which the start's scans reach in their own time.
        if (c.playerCommand) {
            bool near = false;
            for (int q = 0; q < 250 && !near; ++q) {
                eQuantControl::Instance().RunQuant();
                near = EnemySubjectWithin(*unit, 35.0f * kMetre);
            }
            EXPECT_TRUE(near) << "his sensor holds a blue soldier within 35 m";
        }
        const Vector3 start = unit->GetPosition();
        auto* advance = Order::eAdvance::Create(c.to);
        advance->SetFlag(eOrder::FlagPlayerCommand, c.playerCommand);
        eActor::OrderMode mode;
        mode.flags = 4 | 1;
        EXPECT_NE(unit->AddOrder(advance, mode), nullptr);
        for (int q = 0; q < kQuants; ++q) {
            if (!folder.empty() && run.savedAt < 0 && due(q)) {
                run.savedAt = q;
                manager = SaveAndContinue(*manager, kSaves, folder);
                EXPECT_NE(manager, nullptr);
                if (!manager)
                    return run;
            }
            eQuantControl::Instance().RunQuant();
            run.sums.push_back(Scene::GetScene()->GetQuantChecksum());
            if (const Order::eAdvance* now = AdvanceOf(Unit(c.unit))) {
                run.highestSituation = std::max<int>(run.highestSituation, now->GetSituation());
                run.engaged = run.engaged || now->GetMode() == Order::eAdvance::ModeEngaging;
                run.fired = run.fired || now->DescribeToString().find("[eWeaponFire]") != std::string::npos;
                run.keepMoving = now->IsKeepMoving();
                const int32_t check = now->ReloadCheck().GetDeadline();
                if (run.reloadChecks.empty() || run.reloadChecks.back() != check)
                    run.reloadChecks.push_back(check);
            }
        }
        if (eActor* after = Unit(c.unit)) {
            const Vector3 at = after->GetPosition();
            run.travelled = std::hypot(at.x - start.x, at.y - start.y);
        }
        Scene::Manager()->Unload();
        return run;
    }
    eRun Run(const eAdvanceCase& c) { return Run(c, std::string(), [](int) { return false; }); }

    // The engaging case run until the advance engages; then, with the held
    // rifle tagged as a missile when asked, the shots the advance starts in
    // the next 2 s (a missile held is let go only after 3 s).
    int ShotsStartedOnceEngaged(bool missile)
    {
        BeginDemo();
        SetPatrolAside();
        LoadTheRiflesAtOnce();
        eActor* unit = Unit(kRed);
        EXPECT_NE(unit, nullptr);
        if (!unit)
            return -1;
        Teleport(*unit, {850.0f, 1420.0f});
        unit->GetBrain()->SetMoveRadius(60.0f * kMetre);
        eActor::OrderMode mode;
        mode.flags = 4 | 1;
        EXPECT_NE(unit->AddOrder(Order::eAdvance::Create({1300.0f, 1400.0f}), mode), nullptr);
        int shots = -1;
        for (int q = 0; q < kQuants && shots < 0; ++q) {
            eQuantControl::Instance().RunQuant();
            const Order::eAdvance* advance = AdvanceOf(unit);
            if (advance && advance->GetMode() == Order::eAdvance::ModeEngaging)
                shots = 0;
        }
        EXPECT_EQ(shots, 0) << "engaged";
        eStuff* held = Inventory::GetRightHandStuff(unit);
        EXPECT_NE(held, nullptr) << "the rifle in hand";
        if (shots < 0 || !held) {
            Scene::Manager()->Unload();
            return -1;
        }
        if (missile)
            held->allTags.Insert(eTag("missile"));
        const eOrder* last = AdvanceOf(unit) ? AdvanceOf(unit)->GetChild() : nullptr;
        for (int q = 0; q < 100; ++q) {
            eQuantControl::Instance().RunQuant();
            const Order::eAdvance* advance = AdvanceOf(unit);
            const eOrder* child = advance ? advance->GetChild() : nullptr;
            if (child && child != last && child->DescribeToString().find("[eWeaponFire]") != std::string::npos)
                ++shots;
            last = child;
        }
        Scene::Manager()->Unload();
        return shots;
    }

    SceneTest::eTesterProfile profile;
};

// The red rifleman set 20 m west of the blue riflemen, away from the crewed
// gun, and sent toward them; his brain's move radius widened to 60 m takes
// them in.
const eAdvanceCase kEngaging = {"an enemy in sight and inside the move radius", kRed, {850.0f, 1420.0f},
                                {1300.0f, 1400.0f}, 60.0f, false, Order::eAdvance::EnemyAccessible, true};

const eAdvanceCase kCases[] = {
    {"no enemy: walks with reload checks", kRed, {0.0f, 0.0f}, {6200.0f, 5600.0f}, -1.0f, false,
     Order::eAdvance::NoEnemy, false},
    kEngaging,
    {"a player's advance begun in combat walks on", kRed, {850.0f, 1420.0f}, {1300.0f, 1400.0f}, 60.0f, true,
     Order::eAdvance::EnemyInRange, false},
    {"a vehicle stays moving", kConvoy, {0.0f, 0.0f}, {3700.0f, 2600.0f}, -1.0f, false, Order::eAdvance::NoEnemy,
     false},
};

} // namespace

TEST_F(ShippedAdvance, TheSoldiersBrainAnswersTheAdvance)
{
    for (const eAdvanceCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const eRun run = Run(c);
        EXPECT_EQ(run.engaged, c.engaged);
        if (c.engaged) {
            EXPECT_EQ(run.highestSituation, Order::eAdvance::EnemyAccessible);
            EXPECT_TRUE(run.fired) << "fired from the advance";
        } else if (c.situation == Order::eAdvance::NoEnemy && c.unit == kRed) {
            EXPECT_EQ(run.highestSituation, Order::eAdvance::NoEnemy);
            EXPECT_GT(run.travelled, 10.0f * kMetre) << "walked on";
            // Each check armed again 3 to 6 s after the one that fell due
            // (within the quant it was seen in).
            ASSERT_GE(run.reloadChecks.size(), 2u);
            for (size_t i = 1; i < run.reloadChecks.size(); ++i) {
                EXPECT_GE(run.reloadChecks[i] - run.reloadChecks[i - 1], 3000);
                EXPECT_LE(run.reloadChecks[i] - run.reloadChecks[i - 1], 6000 + 40);
            }
        } else if (c.playerCommand) {
            EXPECT_TRUE(run.keepMoving);
            EXPECT_GE(run.highestSituation, c.situation) << "the enemy was seen";
            EXPECT_GT(run.travelled, 5.0f * kMetre) << "walked on";
        } else {
            EXPECT_GT(run.travelled, 5.0f * kMetre) << "drove on";
        }
    }
}

// Saved while the red rifleman engages, the game loads to the unsaved
// checksums quant by quant.
TEST_F(ShippedAdvance, AnAdvanceSavedWhileEngagingLoadsToTheUnsavedChecksums)
{
    const eRun unsaved = Run(kEngaging);
    const eRun loaded = Run(kEngaging, std::string(kSaves) + "advance_engaging/", [](int) {
        const Order::eAdvance* advance = AdvanceOf(Unit(kRed));
        return advance && advance->GetMode() == Order::eAdvance::ModeEngaging;
    });
    ASSERT_GE(loaded.savedAt, 0);
    ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
    for (size_t q = 0; q < unsaved.sums.size(); ++q)
        ASSERT_EQ(loaded.sums[q], unsaved.sums[q]) << "quant " << q << ", saved at " << loaded.savedAt;
    EXPECT_EQ(loaded.fired, unsaved.fired);
}

// What the brain finds urgent comes before the attack even when it names no
// order to run: while he holds a missile the engaging advance starts no shot,
// where with the rifle alone it goes on firing.
TEST_F(ShippedAdvance, AnUrgentHoldWithNoOrderComesBeforeTheAttack)
{
    EXPECT_GT(ShotsStartedOnceEngaged(false), 0) << "the rifle alone fires on";
    EXPECT_EQ(ShotsStartedOnceEngaged(true), 0) << "the missile held";
}
