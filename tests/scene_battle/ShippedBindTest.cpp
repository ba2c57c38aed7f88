// Binds in the running demo mission: a rifleman bound to a point walks
// there, and a game saved while he walks loads to the unsaved game's
// checksums every quant after; a rifleman bound to a truck's entry while
// another holds it queues, waits under "rnd:o.bfb.gib", takes the entry
// once it is free and, stopped, leaves no reservation or queue place behind;
// a game saved while he is queued or waits there loads with the entries'
// holders and queues and to the unsaved checksums; a rifleman's turn on the
// spot is granted by his machine and turns him round.
#include "SceneFixture.h"
#include "TreeStatesScope.h"

#include "ai/humans/eHumanLocations.h"
#include "ai/orders/eBindOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "core/XRnd.h"
#include "entity/physics/eBoarder.h"
#include "profile/eProfiles.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/eBrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";
constexpr uint16_t kRifleman = 0x8001;
constexpr uint16_t kTruck = 0x8007;
// Past the crates, near where the rifleman's own order would take him; not
// a round point, which the anchor's own text would round.
const Vector2 kPoint{1980.371f, 2140.613f};

using SceneTest::eTesterProfile;

struct eRun
{
    std::vector<uint32_t> sums;
    Vector2 end{0.0f, 0.0f};
    int phaseAtSave = -1;
    bool bindLeft = false;
};

class ShippedBind : public SceneTest::eShippedFixture
{
protected:
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    static const Order::eBind* BindOf(eActor* unit)
    {
        return unit ? dynamic_cast<const Order::eBind*>(unit->GetBrain()->GetCurrentOrder()) : nullptr;
    }
    static void Give(eActor* unit, eOrder* order)
    {
        // In place of the unit's own orders.
        eActor::OrderMode mode;
        mode.flags = 4 | 1;
        ASSERT_NE(unit->AddOrder(order, mode), nullptr);
    }

    eRun Run(int quants, int saveAt, const std::string& folder)
    {
        eRun run;
        Scene::eManager* manager = BeginDemo();
        // The red squad's fire would down the rifleman on his walk.
        SetRedSquadAside();
        // The walk starts once his rifle has loaded.
        EXPECT_TRUE(WaitOutTheStartReload());
        for (int q = 0; q < quants; ++q) {
            if (q == 5)
                Give(Unit(kRifleman), Order::eBindPosition::Create(Vector3(kPoint.x, kPoint.y, 0.0f)));
            if (q == saveAt) {
                if (const Order::eBind* bind = BindOf(Unit(kRifleman)))
                    run.phaseAtSave = bind->phase;
                manager = SaveAndContinue(*manager, kSaves, folder);
                EXPECT_NE(manager, nullptr);
                if (!manager)
                    return run;
            }
            eQuantControl::Instance().RunQuant();
            run.sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        if (eActor* unit = Unit(kRifleman)) {
            run.end = unit->GetPosition().XY();
            run.bindLeft = BindOf(unit) == nullptr;
        }
        Scene::Manager()->Unload();
        return run;
    }
    eTesterProfile profile;
};

bool TagRecorded(const char* tag)
{
    for (int i = 0; i < XRndTagRing::Size; ++i)
        if (XRndTagRing::Entry(i) && std::strcmp(XRndTagRing::Entry(i), tag) == 0)
            return true;
    return false;
}

} // namespace

TEST_F(ShippedBind, ABindSavedMidWalkLoadsToTheUnsavedChecksumsAndStillBinds)
{
    const eRun unsaved = Run(2000, -1, std::string());
    EXPECT_TRUE(unsaved.bindLeft) << "the bind is over";
    EXPECT_LT(Vector2::Distance(unsaved.end, kPoint), 16.0f);
    const eRun loaded = Run(2000, 300, std::string(kSaves) + "mid_bind/");
    EXPECT_TRUE(loaded.phaseAtSave == Order::eBind::PhaseStraight || loaded.phaseAtSave == Order::eBind::PhaseApproach)
        << "saved while it walks: " << loaded.phaseAtSave;
    ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
    for (size_t q = 0; q < unsaved.sums.size(); ++q)
        ASSERT_EQ(loaded.sums[q], unsaved.sums[q]) << "quant " << q;
    EXPECT_TRUE(loaded.bindLeft);
    EXPECT_LT(Vector2::Distance(loaded.end, kPoint), 16.0f);
}

// With the soldier tree on, the red soldiers' attacks search cover and fill
// cells of the cover cache, which a loaded game starts empty: the fill must
// not take the game's draws (it did, and the load split 80 quants on), nor
// may a move to cover under way restart after the load.
TEST_F(ShippedBind, UnderTheSoldierTreeABindSavedMidWalkLoadsToTheUnsavedChecksums)
{
    eRun unsaved;
    eRun loaded;
    {
        SceneTest::eTreeStatesScope tree(true);
        unsaved = Run(2000, -1, std::string());
        loaded = Run(2000, 300, std::string(kSaves) + "tree_bind/");
    }
    ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
    for (size_t q = 0; q < unsaved.sums.size(); ++q)
        ASSERT_EQ(loaded.sums[q], unsaved.sums[q]) << "quant " << q;
    EXPECT_EQ(loaded.bindLeft, unsaved.bindLeft);
}

TEST_F(ShippedBind, ABindToATakenEntryWaitsUnderItsTagTakesItOnceFreeAndReleasesAllOnStop)
{
    StartDemo();
    RunQuants(10);
    eActor* unit = Unit(kRifleman);
    eGameEntity* truck = dynamic_cast<eGameEntity*>(Scene::FindEntityById(kTruck));
    eGameEntity* other = dynamic_cast<eGameEntity*>(Scene::FindEntityById(0x8013));
    ASSERT_TRUE(unit && truck && other);
    eRefPtr<eGameEntity> hold(other);
    Entity::eBoarder& boarder = truck->GetBoarder();
    ASSERT_FALSE(boarder.Doors().empty());
    for (Entity::eBoarder::eDoor& door : boarder.Doors())
        door.user = other;
    eOrderReport report;
    auto* bind = Order::eBindForBoard::Create(truck, eTag("driver"));
    bind->SetReportSink(&report);
    Give(unit, bind);
    XRndTagRing::Reset();
    bool waited = false, queued = false;
    int32_t waitMs = 0;
    for (int q = 0; q < 3000 && !waited; ++q) {
        RunQuants(1);
        const Order::eBind* running = BindOf(unit);
        ASSERT_NE(running, nullptr) << "quant " << q << " report " << report.report;
        for (const Entity::eBoarder::eDoor& door : boarder.GetDoors())
            for (const auto& waiting : door.waiting)
                queued = queued || waiting.Get() == unit;
        if (const auto* wait = dynamic_cast<const Order::eWait*>(running->GetChild())) {
            waited = true;
            waitMs = wait->total;
        }
    }
    ASSERT_TRUE(waited) << "at the entry, which another holds";
    EXPECT_TRUE(queued) << "the approach joins the entry's queue";
    EXPECT_TRUE(TagRecorded("rnd:o.bfb.gib"));
    EXPECT_GE(waitMs, 200);
    EXPECT_LE(waitMs, 700);
    EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(truck->GetPlacer().FindPlaceIndex(eTag("driver")))].reservation,
              unit)
        << "the place is reserved meanwhile";

    for (Entity::eBoarder::eDoor& door : boarder.Doors())
        door.user = nullptr;
    // Once free the entry is the unit's, and the bind finishes at it.
    auto holds = [&boarder, unit]() {
        for (const Entity::eBoarder::eDoor& door : boarder.GetDoors())
            if (door.user.Get() == unit)
                return true;
        return false;
    };
    bool reserved = false;
    for (int q = 0; q < 500 && report.report == eOrder::Running && !reserved; ++q) {
        RunQuants(1);
        const Order::eBind* running = BindOf(unit);
        reserved = running && running->phase == Order::eBind::PhaseFinal && holds() &&
                   !dynamic_cast<const Order::eWait*>(running->GetChild());
    }
    EXPECT_TRUE(reserved || report.report == eOrder::Done) << "report " << report.report;
    // Stopped by the unit's next order: nothing of the bind stays held.
    Give(unit, Order::eWait::Create(1.0f));
    EXPECT_EQ(report.order, nullptr) << "gone from the stack";
    EXPECT_FALSE(holds());
    EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(truck->GetPlacer().FindPlaceIndex(eTag("driver")))].reservation,
              nullptr);
    for (const Entity::eBoarder::eDoor& door : boarder.GetDoors())
        for (const auto& waiting : door.waiting)
            EXPECT_NE(waiting.Get(), unit) << "out of the queues";
}

namespace {

// The truck's entries as ids: each entry's holder, then its queue.
std::vector<int> EntryIds(eGameEntity* truck)
{
    std::vector<int> ids;
    for (const Entity::eBoarder::eDoor& door : truck->GetBoarder().GetDoors()) {
        ids.push_back(door.user ? door.user->GetSlotId() : -1);
        for (const auto& waiting : door.waiting)
            ids.push_back(waiting ? waiting->GetSlotId() : -1);
        ids.push_back(-2);
    }
    return ids;
}

struct eEntryRun
{
    std::vector<uint32_t> sums;
    int savedAt = -1;
    std::vector<int> entriesSaved, entriesLoaded;
    bool queuedAtSave = false;
    bool tookEntry = false;
};

class ShippedEntryBind : public SceneTest::eShippedFixture
{
protected:
    static eActor* Rifleman() { return eActor::Cast(Scene::FindEntityById(kRifleman)); }
    static eGameEntity* Truck() { return dynamic_cast<eGameEntity*>(Scene::FindEntityById(kTruck)); }
    static eGameEntity* Holder() { return dynamic_cast<eGameEntity*>(Scene::FindEntityById(0x8013)); }
    static const Order::eBind* BindOf(eActor* unit)
    {
        return unit ? dynamic_cast<const Order::eBind*>(unit->GetBrain()->GetCurrentOrder()) : nullptr;
    }
    static bool Queued(eActor* unit)
    {
        for (const Entity::eBoarder::eDoor& door : Truck()->GetBoarder().GetDoors())
            for (const auto& waiting : door.waiting)
                if (waiting.Get() == unit)
                    return true;
        return false;
    }

    // Another holds every entry of the truck from quant 10 to 700 while the
    // rifleman binds to its driver's entry; saved (when a folder is given)
    // at a quant he walks in an entry's queue, or the first he waits at it.
    eEntryRun Run(const std::string& folder, bool whileQueued)
    {
        eEntryRun run;
        Scene::eManager* manager = BeginDemo();
        for (int q = 0; q < 1200; ++q) {
            if (q == 10) {
                for (Entity::eBoarder::eDoor& door : Truck()->GetBoarder().Doors())
                    door.user = Holder();
                eActor::OrderMode mode;
                mode.flags = 4 | 1;
                EXPECT_NE(Rifleman()->AddOrder(Order::eBindForBoard::Create(Truck(), eTag("driver")), mode), nullptr);
            }
            if (q == 700)
                for (Entity::eBoarder::eDoor& door : Truck()->GetBoarder().Doors())
                    door.user = nullptr;
            const Order::eBind* bind = BindOf(Rifleman());
            const bool due = whileQueued ? q >= 60 && Queued(Rifleman())
                                         : bind && dynamic_cast<const Order::eWait*>(bind->GetChild());
            if (!folder.empty() && run.savedAt < 0 && due) {
                run.savedAt = q;
                run.queuedAtSave = Queued(Rifleman());
                run.entriesSaved = EntryIds(Truck());
                manager = SaveAndContinue(*manager, kSaves, folder);
                EXPECT_NE(manager, nullptr);
                if (!manager)
                    return run;
                run.entriesLoaded = EntryIds(Truck());
            }
            eQuantControl::Instance().RunQuant();
            run.sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        for (const Entity::eBoarder::eDoor& door : Truck()->GetBoarder().GetDoors())
            run.tookEntry = run.tookEntry || door.user.Get() == Rifleman();
        Scene::Manager()->Unload();
        return run;
    }
    eTesterProfile profile;
};

} // namespace

// The entries' holders and queues are saved: a game saved while the bind is
// queued for a held entry, or waits at it, loads with the holders and the
// queues as they were and runs on to the unsaved game's checksums.
TEST_F(ShippedEntryBind, AnEntryBindSavedQueuedOrMidWaitLoadsToTheUnsavedChecksums)
{
    const eEntryRun unsaved = Run(std::string(), false);
    struct eCase
    {
        const char* what;
        bool whileQueued;
        const char* folder;
    } const cases[] = {
        {"queued for the entry", true, "entry_queued/"},
        {"waiting at the entry", false, "entry_wait/"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        const eEntryRun loaded = Run(std::string(kSaves) + c.folder, c.whileQueued);
        ASSERT_GE(loaded.savedAt, 0);
        EXPECT_LT(loaded.savedAt, 700);
        EXPECT_EQ(loaded.queuedAtSave, c.whileQueued);
        EXPECT_EQ(loaded.entriesLoaded, loaded.entriesSaved) << "holders and queues loaded back";
        ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
        for (size_t q = 0; q < unsaved.sums.size(); ++q)
            ASSERT_EQ(loaded.sums[q], unsaved.sums[q]) << "quant " << q << ", saved at " << loaded.savedAt;
        EXPECT_EQ(loaded.tookEntry, unsaved.tookEntry);
    }
}

// A standing rifleman told to face a point behind him asks his machine for
// the turn on the spot, gets it and turns round; the order ends.
TEST_F(ShippedBind, AFootSoldiersRotateOrderTurnsHimRound)
{
    StartDemo();
    RunQuants(10);
    eActor* unit = Unit(kRifleman);
    ASSERT_NE(unit, nullptr);
    const Vector3 at = unit->GetPosition();
    const Vector3 forward = unit->GetPlacement().X;
    const Vector3 behind(at.x - 10.0f * forward.x, at.y - 10.0f * forward.y, at.z);
    eOrderReport report;
    auto* rotate = Order::eRotate::Create(eTarget(behind), 0.0f);
    rotate->SetReportSink(&report);
    Give(unit, rotate);
    bool turning = false;
    for (int q = 0; q < 400 && report.report == eOrder::Running; ++q) {
        RunQuants(1);
        turning = turning || unit->GetFsm().CurrentStateHas(eTag("rotate"));
    }
    EXPECT_TRUE(turning) << "the machine granted the turn";
    EXPECT_EQ(report.report, eOrder::Done) << "the turn ends";
    const Vector3 facing = unit->GetPlacement().X;
    const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y);
    ASSERT_GT(length, 0.0f);
    EXPECT_LT(facing.x / length * forward.x + facing.y / length * forward.y, -0.99f) << "he faces the point behind";
}

// A turn toward a soldier who drops out of it goes on toward where he was:
// the order's kept point goes through a save, and the loaded game turns
// the same way, quant by quant.
TEST_F(ShippedBind, ATurnWhoseTargetDroppedOutGoesOnTheSameWayAfterALoad)
{
    struct eTurnRun
    {
        std::vector<uint32_t> sums;
        Vector3 kept{0.0f, 0.0f, 0.0f};
        bool runningAtSave = false;
    };
    const auto run = [this](bool save) {
        eTurnRun out;
        Scene::eManager* manager = BeginDemo();
        EXPECT_NE(manager, nullptr);
        if (!manager)
            return out;
        EXPECT_TRUE(WaitOutTheStartReload());
        eActor* unit = Unit(kRifleman);
        EXPECT_NE(unit, nullptr);
        if (!unit)
            return out;
        // The soldier he turns to stands behind him, off to one side.
        const Vector3 at = unit->GetPosition();
        const Vector3 forward = unit->GetPlacement().X;
        eActor* other = nullptr;
        for (uint16_t id = 1; id <= 41 && !other; ++id)
            if (eActor* candidate = Scene::FindActorById(id); candidate && candidate != unit) {
                const Vector3 d = candidate->GetPosition() - at;
                if (d.x * forward.x + d.y * forward.y < -0.5f * std::hypot(d.x, d.y))
                    other = candidate;
            }
        EXPECT_NE(other, nullptr) << "someone behind the rifleman";
        if (!other)
            return out;
        auto* rotate = Order::eRotate::Create(eTarget(other, eTag()), 0.0f);
        Give(unit, rotate);
        RunQuants(2);
        auto* running = dynamic_cast<Order::eRotate*>(unit->GetBrain()->GetCurrentOrder());
        EXPECT_NE(running, nullptr);
        if (!running)
            return out;
        // As when the soldier leaves play: the target lets him go.
        running->target.Clear();
        RunQuants(1);
        out.runningAtSave = dynamic_cast<Order::eRotate*>(unit->GetBrain()->GetCurrentOrder()) != nullptr;
        if (save && !(manager = SaveAndContinue(*manager, kSaves, std::string(kSaves) + "dropped_turn/")))
            return out;
        if (auto* loaded = dynamic_cast<Order::eRotate*>(Unit(kRifleman)->GetBrain()->GetCurrentOrder()))
            out.kept = loaded->target.GetStoredPosition();
        for (int q = 0; q < 60; ++q) {
            RunQuants(1);
            out.sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        Scene::Manager()->Unload();
        return out;
    };
    const eTurnRun plain = run(false);
    const eTurnRun loaded = run(true);
    ASSERT_TRUE(plain.runningAtSave) << "the turn is under way at the save";
    EXPECT_NE(plain.kept.x, 0.0f);
    EXPECT_EQ(std::memcmp(&loaded.kept, &plain.kept, sizeof plain.kept), 0) << "the kept point after the load";
    ASSERT_EQ(loaded.sums.size(), plain.sums.size());
    for (size_t q = 0; q < plain.sums.size(); ++q)
        ASSERT_EQ(loaded.sums[q], plain.sums[q]) << "quant " << q;
}
