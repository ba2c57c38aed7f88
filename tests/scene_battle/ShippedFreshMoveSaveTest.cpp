// A move given to a demo rifleman and saved in its first quants (before it
// ran, after its first step, after its second) loads to the unsaved game's
// checksums for the next 300 quants: alone on his stack, pushed over his own
// walk, and standing inside a crate, where the move escapes first and may be
// saved between two escapes.
#include "SceneFixture.h"

#include "ai/orders/eMovementOrders.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eOrderComplex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";
constexpr int kGiveAt = 10;
constexpr int kQuants = 300;

using SceneTest::eTesterProfile;

class ShippedFreshMoveSave : public SceneTest::eShippedFixture
{
protected:
    eActor* Rifleman() const { return eActor::Cast(Scene::FindEntityById(rifleman)); }

    // Alone on his stack, or pushed over the walk he has.
    void GiveMove()
    {
        eActor* unit = Rifleman();
        ASSERT_NE(unit, nullptr);
        ASSERT_NE(unit->GetBrain(), nullptr);
        if (alone) {
            SetPatrolAside();
            unit->GetBrain()->GetOrders().Truncate(0);
        }
        if (inCrate) {
            // The truck gun's gunner, a few metres off, would shoot him there.
            SetGunCrewAside(eActor::Cast(Scene::FindEntityById(0x8011)));
            const Vector3 crate(1320.0f, 1300.0f, 0.0f);
            unit->SetTransform(&crate, nullptr);
        }
        const Vector3 at = unit->GetPosition();
        eActor::OrderMode mode;
        mode.flags = 1;
        ASSERT_NE(unit->AddOrder(Order::eMoveTask::Create(Vector2(at.x + 160.0f, at.y + 120.0f)), mode), nullptr);
    }

    // Checksums of the quants after the order was given; saved and loaded
    // `saveAfter` quants after it when not negative.
    std::vector<uint32_t> Run(int saveAfter, const std::string& folder, bool* drove = nullptr)
    {
        std::vector<uint32_t> sums;
        Scene::eManager* manager = BeginDemo();
        EXPECT_NE(manager, nullptr);
        if (!manager)
            return sums;
        RunQuants(kGiveAt);
        GiveMove();
        return ChecksumsSavingAt(manager, kQuants, saveAfter, kSaves, folder, {}, [&] {
            if (drove && Rifleman())
                if (const auto* task = dynamic_cast<const Order::eMoveTask*>(Rifleman()->GetBrain()->GetCurrentOrder()))
                    *drove = *drove || task->GetState() == Order::eMoveTask::StateDriving;
        });
    }
    uint16_t rifleman = 0;
    bool alone = true;
    bool inCrate = false;
    eTesterProfile profile;
};

} // namespace

TEST_F(ShippedFreshMoveSave, AMoveSavedInItsFirstQuantsLoadsToTheUnsavedChecksums)
{
    struct eCase
    {
        const char* what;
        uint16_t rifleman;
        bool alone;
        bool inCrate;
    };
    // A Red patrol rifleman set aside, a Blue one whose own walk the order is
    // pushed over, and the first put inside the supply crate.
    const eCase cases[] = {{"alone", 0x8003, true, false},
                           {"over his walk", 0x8001, false, false},
                           {"inside a crate", 0x8003, true, true}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        rifleman = c.rifleman;
        alone = c.alone;
        inCrate = c.inCrate;
        bool drove = false;
        const std::vector<uint32_t> unsaved = Run(-1, std::string(), &drove);
        ASSERT_EQ(unsaved.size(), size_t(kQuants));
        ASSERT_TRUE(drove) << "the rifleman drives a planned path";
        for (int after : {0, 1, 2}) {
            SCOPED_TRACE("saved " + std::to_string(after) + " quants after the order");
            const std::string folder =
                std::string(kSaves) + "fresh_move_" + std::to_string(&c - cases) + "_" + std::to_string(after) + "/";
            const std::vector<uint32_t> loaded = Run(after, folder);
            ASSERT_EQ(loaded.size(), unsaved.size());
            for (size_t q = 0; q < unsaved.size(); ++q)
                ASSERT_EQ(loaded[q], unsaved[q]) << "quant " << q;
        }
    }
}

// A move task whose drive ended plans the next one at the end of its quant;
// that move first steps in the next quant. Saved in between, the loaded move
// starts there as the unsaved one does (it was loaded as under way and built
// its path on a generator of its own, two draws short).
TEST_F(ShippedFreshMoveSave, ATaskSavedWithAMoveItPlannedAndHasNotSteppedLoadsToTheUnsavedChecksums)
{
    rifleman = 0x8003;
    alone = true;
    inCrate = true;
    // The quants after which the task holds a move not stepped yet.
    std::vector<int> pending;
    {
        Scene::eManager* manager = BeginDemo();
        ASSERT_NE(manager, nullptr);
        RunQuants(kGiveAt);
        GiveMove();
        for (int q = 0; q < kQuants; ++q) {
            eQuantControl::Instance().RunQuant();
            const auto* task = Rifleman() ? dynamic_cast<const Order::eMoveTask*>(Rifleman()->GetBrain()->GetCurrentOrder())
                                          : nullptr;
            const auto* move = task ? dynamic_cast<const Order::eMove*>(task->GetChild()) : nullptr;
            if (move && !move->IsUnderWay())
                pending.push_back(q + 1);
        }
        Scene::Manager()->Unload();
    }
    ASSERT_FALSE(pending.empty()) << "the task never planned a move it had not stepped";
    const std::vector<uint32_t> unsaved = Run(-1, std::string());
    const int after = pending.front();
    const std::vector<uint32_t> loaded = Run(after, std::string(kSaves) + "fresh_move_pending/");
    ASSERT_EQ(loaded.size(), unsaved.size());
    for (size_t q = 0; q < unsaved.size(); ++q)
        ASSERT_EQ(loaded[q], unsaved[q]) << "quant " << q << ", saved " << after << " quants after the order";
}

// Saved in the middle of his walk and loaded: before any quant runs he
// reports moving as he did at the save (his stamina beat reads it before
// his move steps again), and his orders dropped before that step leave him
// as they leave the unsaved rifleman: his pather state idle, no move order
// on his chassis.
TEST_F(ShippedFreshMoveSave, AWalkSavedMidWayReportsItsMotionAtOnceAndEndsAsTheUnsavedOneWhenDropped)
{
    rifleman = 0x8003;
    struct eState
    {
        uint32_t sent = 0;
        int32_t pather = -1;
        bool moveOrder = false;
    };
    const auto state = [this] {
        eState s;
        if (eActor* unit = Rifleman()) {
            const Actor::eChassis& chassis = unit->GetChassis();
            s.sent = chassis.sentSignals;
            s.pather = chassis.patherState;
            s.moveOrder = (chassis.flags & Actor::eChassis::FlagMoveOrder) != 0;
        }
        return s;
    };
    eState before, loaded, droppedUnsaved, droppedLoaded;
    for (const bool save : {false, true}) {
        Scene::eManager* manager = BeginDemo();
        ASSERT_NE(manager, nullptr);
        // He holds still while his rifle loads at the start.
        ASSERT_TRUE(WaitOutTheStartReload());
        GiveMove();
        RunQuants(40);
        if (save) {
            before = state();
            manager = SaveAndContinue(*manager, kSaves, std::string(kSaves) + "walk_mid_way/");
            ASSERT_NE(manager, nullptr);
            loaded = state();
        }
        ASSERT_NE(Rifleman(), nullptr);
        Rifleman()->GetBrain()->GetOrders().Truncate(0);
        (save ? droppedLoaded : droppedUnsaved) = state();
        Scene::Manager()->Unload();
    }
    ASSERT_NE(before.sent & Actor::eChassis::SignalMoving, 0u) << "walking at the save";
    EXPECT_EQ(loaded.sent, before.sent) << "his motion as reported at the save";
    EXPECT_EQ(droppedUnsaved.pather, Actor::eChassis::PatherIdle);
    EXPECT_FALSE(droppedUnsaved.moveOrder);
    EXPECT_EQ(droppedLoaded.pather, droppedUnsaved.pather);
    EXPECT_EQ(droppedLoaded.moveOrder, droppedUnsaved.moveOrder);
}
