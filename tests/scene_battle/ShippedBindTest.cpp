// Binds in the running demo mission: a rifleman bound to a point walks
// there, and a game saved while he walks loads to the unsaved game's
// checksums every quant after; a rifleman bound to a truck's entry while
// another holds it queues, waits under "rnd:o.bfb.gib", takes the entry
// once it is free and, stopped, leaves no reservation or queue place behind.
#include "SceneFixture.h"

#include "ai/orders/eBindOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "core/XRnd.h"
#include "entity/physics/eBoarder.h"
#include "profile/eProfiles.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";
constexpr uint16_t kRifleman = 0x8001;
constexpr uint16_t kTruck = 0x8007;
// Past the crates, near where the rifleman's own order would take him; not
// a round point, which the anchor's own text would round.
const Vector2 kPoint{1980.371f, 2140.613f};

struct eTesterProfile
{
    eTesterProfile()
    {
        static User::eProfile tester("tester");
        User::SetCurrentProfile(tester);
    }
    ~eTesterProfile() { User::ShutdownProfiles(); }
};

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
