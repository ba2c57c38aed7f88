// The grenade avoidance and advance orders over a chassis that steps onto
// each path's goal at once. Grenade: a shielding cover place holds the unit
// there ("grenade-cover"); cover without a wall between does not; a unit
// runs off away from the grenade and, facing away beyond 4 m, throws itself
// down; a single valid flight direction is never taken; with no way off,
// a shielded cover place in reach is taken before the way out of the
// grenade's circle; a live grenade
// lying 1 m off is run up to; a grenade gone ends the
// order 0.5 to 1.5 s later, clearing the avoiding mark; one made by name has
// no grenade and only waits. Advance: with no enemy it walks with reload
// checks every 3 to 6 s; a player's advance with an enemy near keeps moving;
// a vehicle never leaves mode 0 while its situation follows its last
// attack; a saved advance under way loads to the same state.
#include "tests/ai/paths/PatherFixture.h"
#include "ai/humans/eHuman.h"
#include "ai/orders/eGrenadeOrder.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/ePlayerMoveOrders.h"
#include "ai/orders/eCoverOrders.h"
#include "ai/paths/eCoverCache.h"
#include "ai/paths/eCoverModule.h"
#include "scene/eCoverProbe.h"
#include "ai/orders/eBindOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "ai/paths/ePP_Network.h"
#include "ai/paths/ePatherObstacles.h"
#include "ai/paths/ePP_Prediction.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/actor/eActorCover.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/sensing/eActorSensor.h"
#include "units/chassis/eChassis.h"
#include "ai/orders/eGrenadeOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kMetre = 20.0f;

class eStepChassis : public Actor::eChassis
{
public:
    int GetChassisType() const override { return 2; }
    bool CanMove() const override { return true; }
    bool CanCrewDrive() const override { return true; }
    void CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag) override
    {
        (void)flag;
        for (size_t i = route.size() - 1; i > 0; --i)
            path.AppendLine(int(route.size() - 1 - i), route[i], route[i - 1]);
        goal = route.front();
    }
    int ExecuteMove(Actor::eMoveTask& order, int phase) override
    {
        (void)order;
        if (phase == Actor::PhaseEnd)
            return Actor::StatusRefused;
        const Vector3 p(goal.x, goal.y, 0.0f);
        owner->SetTransform(&p, nullptr);
        return Actor::StatusDone;
    }
    void InsertCollisionTrack(const Locomotion::PathCursor& cursor) override { (void)cursor; }
    Vector2 goal{0.0f, 0.0f};
};

const char kCrate[] = R"({game_entity {Skeleton {Bone "b"}}
  {Volume "hull" {Bone "b"} {Position 0 0 1} {Box 2 2 2}}})";

Inventory::eItem* g_grenadeItem = nullptr;

class GrenadeAdvanceOrders : public PatherTest::ePatherFixture
{
protected:
    void SetUp() override
    {
        ePatherFixture::SetUp();
        Pather::InstallPatherServices();
        Scene::RegisterSceneIds();
        Ground();
        eQuantControl::Instance().SetGameTime(1000);
        eQuantControl::Instance().SetQuantPeriod(20);
        unit = MakeActor();
        unit->SetChassis(new eStepChassis());
        unit->SetSlotId(7);
        Place(*unit, {0.0f, 0.0f}, {1.0f, 0.0f});
        Order::RegisterMovementOrders();
        Order::RegisterBindOrders();
        Order::RegisterCoverOrders();
        Order::RegisterWaitOrder();
        Order::RegisterGrenadeOrder();
        Order::RegisterPlayerMoveOrders();
    }
    void TearDown() override
    {
        if (order)
            order->Stop();
        order.reset();
        Inventory::InventoryServices().entityItem = nullptr;
        delete g_grenadeItem;
        g_grenadeItem = nullptr;
        grenade.Reset();
        eOrder::ResetRegistry();
        Pather::ePredictionRegistry::Get().Reset();
        Scene::ReleaseSceneIds();
        Pather::RemovePatherServices();
        unit = nullptr;
        ePatherFixture::TearDown();
    }
    static void Place(eGameEntity& entity, const Vector2& at, const Vector2& facing = {1.0f, 0.0f})
    {
        const Vector3 p(at.x, at.y, 0.0f), d(facing.x, facing.y, 0.0f);
        entity.SetTransform(&p, &d);
    }
    // A grenade at the point: counted while its explosive mark is set; live
    // (its item carries "grenade") when asked.
    void Grenade(const Vector2& at, bool live)
    {
        grenade = Spawn(*Define("grenade", kCrate), Vector3(at.x, at.y, 0.0f));
        grenade->SetExplosive(true);
        if (live) {
            stuff.allTags.Add("grenade");
            g_grenadeItem = new Inventory::eItem(eStuffObject(&stuff, 1));
            Inventory::InventoryServices().entityItem = [](const eGameEntity&) { return g_grenadeItem; };
        }
    }
    Order::eAvoidGrenade& Avoid()
    {
        auto* made = Order::eAvoidGrenade::Create(grenade.Get());
        Give(made);
        return *made;
    }
    void Give(eOrder* made)
    {
        order.reset(made);
        order->SetOwner(unit.Get());
    }
    int Step()
    {
        const int result = order->Execute();
        eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 20);
        return result;
    }
    float FromGrenade() const
    {
        const Vector3 a = unit->GetPosition(), b = grenade->GetPosition();
        return std::hypot(a.x - b.x, a.y - b.y);
    }
    bool Avoiding() const { return (unit->GetChassis().flags & Actor::eChassis::FlagAvoidGrenade) != 0; }

    eRefPtr<eActor> unit;
    std::unique_ptr<eOrder> order;
    eRefPtr<eGameEntity> grenade;
    eStuff stuff;
};

} // namespace

// ---- grenade avoidance

// Where the unit stands decides the first reaction: in a cover place whose
// wall stands between it and the grenade it stays and crouches; in one
// whose wall does not, or out in the open, it runs off.
TEST_F(GrenadeAdvanceOrders, ShieldingCoverHoldsTheUnitAndAnyOtherPlaceSendsItRunning)
{
    struct eCase
    {
        const char* name;
        bool inCover;
        Vector2 wallBegin, wallEnd;
        int step;
        bool alerted;
    };
    const eCase cases[] = {
        {"wall between", true, {30.0f, -40.0f}, {30.0f, 40.0f}, Order::eAvoidGrenade::StepReacting, true},
        {"wall behind", true, {-30.0f, -40.0f}, {-30.0f, 40.0f}, Order::eAvoidGrenade::StepRanOff, false},
        {"open ground", false, {}, {}, Order::eAvoidGrenade::StepRanOff, false},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        Place(*unit, {0.0f, 0.0f});
        Grenade({60.0f, 0.0f}, false);
        Actor::eCover& cover = unit->GetCover();
        cover.place = Cover::ePlace();
        if (c.inCover) {
            cover.place.cover_class = 1;
            cover.place.position = Vector2(0.0f, 0.0f);
            cover.place.has_wall = true;
            cover.place.wall_begin = c.wallBegin;
            cover.place.wall_end = c.wallEnd;
        }
        Order::eAvoidGrenade& avoid = Avoid();
        EXPECT_EQ(Step(), eOrder::Running);
        EXPECT_EQ(avoid.GetStep(), c.step);
        EXPECT_EQ(avoid.IsAlerted(), c.alerted);
        EXPECT_TRUE(Avoiding());
        order->Stop();
        EXPECT_FALSE(Avoiding()) << "the finish clears the avoiding mark";
        order.reset();
        cover.place = Cover::ePlace();
    }
}

// Out in the open the unit runs 2 m straight away from the grenade (the
// direction farthest from it wins); facing away and now beyond 4 m it throws
// itself down.
TEST_F(GrenadeAdvanceOrders, TheUnitRunsStraightAwayAndFacingAwayBeyondFourMetresLiesDown)
{
    Place(*unit, {0.0f, 0.0f}, {-1.0f, 0.0f});
    Grenade({3.0f * kMetre, 0.0f}, false);
    Order::eAvoidGrenade& avoid = Avoid();
    EXPECT_EQ(Step(), eOrder::Running);
    EXPECT_EQ(avoid.GetStep(), Order::eAvoidGrenade::StepRanOff);
    ASSERT_NE(order->DescribeToString().find("[eMove]"), std::string::npos) << order->DescribeToString();
    for (int i = 0; i < 10 && avoid.GetStep() == Order::eAvoidGrenade::StepRanOff; ++i)
        EXPECT_EQ(Step(), eOrder::Running);
    EXPECT_NEAR(unit->GetPosition().x, -2.0f * kMetre, 1.0f) << "2 m directly away";
    EXPECT_NEAR(unit->GetPosition().y, 0.0f, 1.0f);
    EXPECT_GT(FromGrenade(), 4.0f * kMetre);
    EXPECT_EQ(avoid.GetStep(), Order::eAvoidGrenade::StepReacting);
    EXPECT_TRUE(avoid.IsAlerted());
}

// A still, live grenade between 0.5 and 2 m is run up to, stopping 0.4 m
// short, inside the kicking reach and clear of it (to kick it); one
// that is not live, only marked explosive, is run from.
TEST_F(GrenadeAdvanceOrders, AStillLiveGrenadeAMetreOffIsRunUpToAndAMarkedOneIsRunFrom)
{
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "marked");
        Place(*unit, {0.0f, 0.0f});
        Grenade({1.0f * kMetre, 0.0f}, live);
        Avoid();
        EXPECT_EQ(Step(), eOrder::Running);
        EXPECT_EQ(Step(), eOrder::Running);
        if (live)
            EXPECT_NEAR(FromGrenade(), 0.4f * kMetre, 0.05f * kMetre) << "within kicking reach, off the grenade";
        else
            EXPECT_GT(FromGrenade(), 2.5f * kMetre);
        order->Stop();
        order.reset();
        Inventory::InventoryServices().entityItem = nullptr;
        delete g_grenadeItem;
        g_grenadeItem = nullptr;
    }
}

// Once the grenade is gone the order waits 0.5 to 1.5 s, ends with 1 and
// takes the avoiding mark off the chassis; one made by name has no grenade
// and does only that.
TEST_F(GrenadeAdvanceOrders, TheOrderEndsHalfASecondToOneAndAHalfAfterTheGrenadeWentAndALoadedOneOnlyWaits)
{
    for (const bool byName : {false, true}) {
        SCOPED_TRACE(byName ? "by name" : "grenade gone");
        Place(*unit, {0.0f, 0.0f});
        if (byName) {
            Give(eOrder::CreateByName("eAvoidGrenade"));
        } else {
            Grenade({6.0f * kMetre, 0.0f}, false);
            Avoid();
            EXPECT_EQ(Step(), eOrder::Running);
            grenade->SetExplosive(false);
        }
        auto& avoid = dynamic_cast<Order::eAvoidGrenade&>(*order);
        const int32_t gone = eQuantControl::Instance().GetGameTime();
        EXPECT_EQ(Step(), eOrder::Running);
        EXPECT_EQ(avoid.GetStep(), Order::eAvoidGrenade::StepOver);
        EXPECT_GE(avoid.GetEndTime(), gone + 500);
        EXPECT_LE(avoid.GetEndTime(), gone + 1500);
        int result = eOrder::Running;
        while (result == eOrder::Running && eQuantControl::Instance().GetGameTime() < gone + 2000)
            result = Step();
        EXPECT_EQ(result, eOrder::Done);
        EXPECT_GE(eQuantControl::Instance().GetGameTime(), avoid.GetEndTime());
        EXPECT_FALSE(Avoiding());
        order.reset();
        grenade.Reset();
    }
}

// ---- advance

// No enemy: the advance walks to its point as a move task, its first reload
// check due 0.5 to 2 s after the start and the next 3 to 6 s after that,
// and ends with 1 when the walk does.
TEST_F(GrenadeAdvanceOrders, AnAdvanceWithoutAnEnemyWalksWithReloadChecksEveryThreeToSixSeconds)
{
    auto* advance = Order::eAdvance::Create(Vector2(400.0f, 0.0f));
    Give(advance);
    const int32_t start = eQuantControl::Instance().GetGameTime();
    EXPECT_EQ(Step(), eOrder::Running);
    EXPECT_NE(order->DescribeToString().find("[eMoveTask]"), std::string::npos);
    EXPECT_EQ(order->DescribeToString().find("no_enemy // no_enemy"), 11u) << order->DescribeToString();
    const int32_t first = advance->ReloadCheck().GetDeadline();
    EXPECT_GE(first, start + 500);
    EXPECT_LE(first, start + 2000);
    // The step chassis arrives at once: keep it walking with a far point.
    int result = eOrder::Running;
    for (int i = 0; i < 200 && result == eOrder::Running; ++i)
        result = Step();
    EXPECT_EQ(result, eOrder::Done);
    EXPECT_NEAR(unit->GetPosition().x, 400.0f, 1.0f);
    EXPECT_EQ(advance->GetSituation(), Order::eAdvance::NoEnemy);
    EXPECT_EQ(advance->GetMode(), Order::eAdvance::ModeMoving);
}

// While it walks with no enemy, a due reload check is armed again 3 to 6 s on
// (the walk given a long wait in its place so that it is still under way).
TEST_F(GrenadeAdvanceOrders, ADueReloadCheckIsRearmedThreeToSixSecondsOn)
{
    auto* advance = Order::eAdvance::Create(Vector2(400.0f, 0.0f));
    Give(advance);
    Step();
    advance->SetChild(Order::eWait::Create(100.0f));
    const int32_t due = advance->ReloadCheck().GetDeadline();
    eQuantControl::Instance().SetGameTime(due);
    EXPECT_EQ(Step(), eOrder::Running);
    EXPECT_GE(advance->ReloadCheck().GetDeadline(), due + 3000);
    EXPECT_LE(advance->ReloadCheck().GetDeadline(), due + 6000);
}

// A player's advance (the order's player-command mark) started with an enemy
// within 35 m keeps walking when the unit comes into battle; the mark is
// read once and cleared. Without the enemy near it would not be kept moving.
TEST_F(GrenadeAdvanceOrders, APlayersAdvanceWithAnEnemyNearKeepsMovingAndReadsItsMarkOnce)
{
    sensor->lastThreat = -100000;
    for (const float distance : {30.0f, 40.0f}) {
        SCOPED_TRACE(distance);
        Actor::eSensorSubject* enemy = sensor->CreateSubject(nullptr);
        enemy->actor = unit.Get();
        enemy->link = unit.Get();
        enemy->relation = Actor::eSensorSubject::RF_CLASSIFIED | Actor::eSensorSubject::RF_THREAT;
        enemy->position = Vector3(distance * kMetre, 0.0f, 0.0f);
        enemy->positionTime = eQuantControl::Instance().GetGameTime();
        auto* advance = Order::eAdvance::Create(Vector2(400.0f, 0.0f));
        advance->SetFlag(eOrder::FlagPlayerCommand, true);
        Give(advance);
        EXPECT_EQ(Step(), eOrder::Running);
        EXPECT_FALSE(advance->HasFlag(eOrder::FlagPlayerCommand));
        EXPECT_EQ(advance->IsKeepMoving(), distance < 35.0f);
        brain->flags |= Actor::eBrain::FlagInBattle;
        EXPECT_EQ(Step(), eOrder::Running);
        EXPECT_EQ(advance->GetSituation(), Order::eAdvance::EnemyInRange);
        EXPECT_EQ(advance->GetMode(), Order::eAdvance::ModeMoving);
        brain->flags &= ~uint32_t(Actor::eBrain::FlagInBattle);
        order->Stop();
        order.reset();
        sensor->ReleaseSubject(enemy);
        Place(*unit, {0.0f, 0.0f});
    }
}

// A vehicle in battle stays in mode 0 and walks on, while its situation
// follows the time since its last attack: accessible within 10 s, in range
// after.
TEST_F(GrenadeAdvanceOrders, AVehicleStaysMovingWhileItsSituationFollowsItsLastAttack)
{
    unit->OnMessage({eEntity::MsgPrototypeCreated, 0, 0});
    ASSERT_TRUE(unit->HasGeneric());
    unit->GetGeneric().props.Add("vehicle");
    brain->flags |= Actor::eBrain::FlagInBattle;
    brain->lastAttackTime = eQuantControl::Instance().GetGameTime();
    auto* advance = Order::eAdvance::Create(Vector2(4000.0f, 0.0f));
    Give(advance);
    Step();
    advance->SetChild(Order::eWait::Create(100.0f));
    EXPECT_EQ(Step(), eOrder::Running);
    EXPECT_EQ(advance->GetSituation(), Order::eAdvance::EnemyAccessible);
    EXPECT_EQ(advance->GetMode(), Order::eAdvance::ModeMoving);
    eQuantControl::Instance().SetGameTime(brain->lastAttackTime + 10100);
    EXPECT_EQ(Step(), eOrder::Running);
    EXPECT_EQ(advance->GetSituation(), Order::eAdvance::EnemyInRange);
    EXPECT_EQ(advance->GetMode(), Order::eAdvance::ModeMoving);
    EXPECT_NE(order->DescribeToString().find("[eWait]"), std::string::npos) << "the walk was not stopped";
}

// Saved under way into a game, an advance loads with its walk and its checks
// and runs on to the same state as the unsaved one; its text form alone (a
// copy) is the point.
TEST_F(GrenadeAdvanceOrders, AnAdvanceSavedUnderWayLoadsToTheSameStateAndItsCopyIsThePoint)
{
    auto* advance = Order::eAdvance::Create(Vector2(400.0f, 20.0f));
    Give(advance);
    Step();
    advance->SetChild(Order::eWait::Create(5.0f));
    const auto saved = [](const eOrder& from) {
        IO::eMemoryStream stream(512);
        {
            eSDLWriter writer(stream);
            from.Save(writer);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    const auto sum = [](const eOrder& of) {
        eSyncer syncer;
        of.WriteSyncState(syncer);
        return syncer.GetCrc();
    };
    EXPECT_EQ(saved(*advance).find("400 20"), 0u) << saved(*advance);
    std::string game;
    Scene::SetSaveContentMask(Scene::SaveGameState);
    game = saved(*advance);
    Scene::SetSaveContentMask(0);
    std::unique_ptr<eOrder> loaded(eOrder::CreateByName("eAdvance"));
    ASSERT_NE(loaded, nullptr);
    eSDLReader reader(eSDLSource{game});
    loaded->Load(reader);
    loaded->SetOwner(unit.Get());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded->Execute(), order->Execute());
        eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 20);
        EXPECT_EQ(sum(*loaded), sum(*order)) << game;
    }
    EXPECT_NE(loaded->DescribeToString().find("[eWait]"), std::string::npos);
    loaded->Stop();
}

// Boxed into a corridor that only the straight-ahead direction leaves, the
// unit has one valid flight direction, whose score is 0: it does not flee
// (its step stays 0) but goes on to cover or out of the grenade's circle.
// Without the walls it flees.
TEST_F(GrenadeAdvanceOrders, ASingleValidFlightDirectionNeverWins)
{
    Obstacles(R"({obstacles {crate {walker 50} {tank 40}} {wall {walker 30} {tank 30}}})");
    eRefPtr<eActor> mason = MakeActor(false);
    mason->SetImpregnability(1);
    const Vector2 at(80.0f, 80.0f);
    for (const bool walled : {true, false}) {
        SCOPED_TRACE(walled ? "walled" : "open");
        if (walled) {
            AddBox({60.0f, 100.0f}, {400.0f, 140.0f}, 1, mason.Get());
            AddBox({60.0f, 20.0f}, {400.0f, 60.0f}, 1, mason.Get());
            AddBox({0.0f, 0.0f}, {60.0f, 160.0f}, 1, mason.Get());
        }
        Place(*unit, at);
        Grenade({70.0f, 80.0f}, false);
        Pather::eAgent agent;
        agent.SetEntity(unit.Get());
        int free = 0;
        for (int i = 0; i < 16; ++i) {
            const float angle = float(i) * 3.14159265f / 8.0f;
            const Vector2 end(at.x + 90.0f * std::cos(angle), at.y + 90.0f * std::sin(angle));
            free += Pather::eLineProbe(agent, at, end).Cost() < Pather::kImpassable;
        }
        EXPECT_EQ(free, walled ? 1 : 16);
        Order::eAvoidGrenade& avoid = Avoid();
        EXPECT_EQ(Step(), eOrder::Running);
        EXPECT_EQ(avoid.GetStep(), walled ? Order::eAvoidGrenade::StepDeciding : Order::eAvoidGrenade::StepRanOff);
        ASSERT_NE(avoid.GetChild(), nullptr);
        if (walled) {
            // No cover place in this ground: the way out of the grenade's
            // circle (its radius the unit's distance plus 2 units), a plain
            // walk, not a flight and not a move to cover.
            const std::string described = order->DescribeToString();
            EXPECT_NE(described.find("[eMove]"), std::string::npos) << described;
            EXPECT_EQ(described.find("[eMoveToCover]"), std::string::npos) << described;
            EXPECT_EQ(Step(), eOrder::Running);
            EXPECT_GT(FromGrenade(), 12.0f) << "out of the circle";
        }
        order->Stop();
        order.reset();
        areas.clear();
        shapes.clear();
    }
}

// The cover row of the decision: in the same corridor, with a crate of
// 1 m against its south wall 2.5 to 3.5 m east of the unit and the grenade
// beyond it, no way leads off; of the crate's faces only the one toward the
// unit is shielded from the grenade (the search finds the others first),
// and it lies within the 5 m of the search: the unit goes there, not out
// of the grenade's circle.
// The crate's walls give cover only when it stands still (static); a
// crate that may move gives none and the unit sets off out of the circle.
namespace {
std::vector<std::pair<Vector2, Vector2>> g_crates;
} // namespace

TEST_F(GrenadeAdvanceOrders, ASafeCoverInReachIsTakenBeforeLeavingTheCircle)
{
    // The cover search wants a "human" type and a path network for the
    // unit's own type.
    LoadTypes(R"({pathers
  {Profile "walker" {Network} {Radius 0.5} {Height 0 0 0 1 0 0 0 0 0 -1 0 0 0 0 0} {Terrain "ground" 1 "road" 0.5 "swamp" 1 0}}
  {Profile "human" {Human} {Radius 0.5} {Height 0 0 0 1 0 0 0 0 0 -1 0 0 0 0 0} {Terrain "ground" 1 "road" 0.5 "swamp" 1 0}}})",
              R"({obstacles {crate {walker 50} {human 50}} {wall {walker 30} {human 30}}})");
    Cover::RegisterCoverModule();
    // Walls measured by the cover probe: the crates, 1 m high, and nothing else.
    Cover::ProbeServices().make = [](uint32_t, const eBoundingObject&, eGameEntity*) -> void* { return &g_crates; };
    Cover::ProbeServices().hits = [](void*, const Vector3& from, const Vector3& to) {
        for (const auto& [lo, hi] : g_crates) {
            if (from.z >= 20.0f)
                continue;
            float t0 = 0.0f, t1 = 1.0f;
            const float d[2] = {to.x - from.x, to.y - from.y}, p[2] = {from.x, from.y};
            const float l[2] = {lo.x, lo.y}, h[2] = {hi.x, hi.y};
            bool meets = true;
            for (int i = 0; i < 2 && meets; ++i) {
                if (std::fabs(d[i]) < 1e-9f) {
                    meets = p[i] >= l[i] && p[i] <= h[i];
                    continue;
                }
                float u0 = (l[i] - p[i]) / d[i], u1 = (h[i] - p[i]) / d[i];
                if (u0 > u1)
                    std::swap(u0, u1);
                t0 = std::max(t0, u0);
                t1 = std::min(t1, u1);
                meets = t0 <= t1;
            }
            if (meets)
                return true;
        }
        return false;
    };
    Cover::ProbeServices().destroy = [](void*) {};
    Cover::ProbeServices().groundHeight = [](const Vector2&) { return 0.0f; };
    Pather::RegisterNetworkVariables();
    struct eRelease
    {
        ~eRelease()
        {
            Pather::DestroyNetworks();
            Pather::ResetObstacles();
            g_crates.clear();
            Cover::ProbeServices() = Cover::eProbeServices();
            Cover::ReleaseCoverModule();
        }
    } release;

    // Only a human looks for cover.
    {
        auto* soldier = new eHuman();
        soldier->SetChassis(new eStepChassis());
        soldier->SetSensor(sensor = new ActorTest::eRecSensor());
        soldier->SetWeaponry(weaponry = new ActorTest::eRecWeaponry());
        soldier->SetCover(cover = new ActorTest::eRecCover());
        soldier->SetBrain(brain = new ActorTest::eRecBrain());
        unit = eRefPtr<eActor>::Adopt(soldier);
        unit->SetSlotId(7);
    }
    eRefPtr<eActor> mason = MakeActor(false);
    mason->SetImpregnability(1);
    const Vector2 crateLo(130.0f, 60.0f), crateHi(150.0f, 76.0f);
    for (const bool still : {true, false}) {
        SCOPED_TRACE(still ? "a crate standing still" : "a crate that may move");
        Cover::eCache::Get().Resize(eBoundingBox2(Vector2(0.0f, 0.0f), Vector2(240.0f, 240.0f)));
        AddBox({60.0f, 100.0f}, {400.0f, 140.0f}, 1, mason.Get());
        AddBox({60.0f, 20.0f}, {400.0f, 60.0f}, 1, mason.Get());
        AddBox({0.0f, 0.0f}, {60.0f, 160.0f}, 1, mason.Get());
        eRefPtr<eGameEntity> crate = Spawn(*Define("box", kCrate), Vector3(140.0f, 68.0f, 0.0f));
        crate->SetStatic(still);
        AddBox(crateLo, crateHi, 0, crate.Get());
        g_crates = {{crateLo, crateHi}};
        // The search weighs a place by the walk to it, over the path network.
        Pather::CreateNetworks();
        Pather::GetNetwork(0)->Rebuild();
        Place(*unit, {80.0f, 80.0f});
        Grenade({170.0f, 80.0f}, false);
        Order::eAvoidGrenade& avoid = Avoid();
        EXPECT_EQ(Step(), eOrder::Running);
        EXPECT_EQ(avoid.GetStep(), Order::eAvoidGrenade::StepDeciding) << "no flight";
        ASSERT_NE(avoid.GetChild(), nullptr);
        auto* toCover = dynamic_cast<Order::eMoveToCover*>(avoid.GetChild());
        if (still) {
            ASSERT_NE(toCover, nullptr) << order->DescribeToString();
            const Cover::ePlace& place = toCover->GetPlace();
            EXPECT_TRUE(avoid.IsSafePlace(place));
            EXPECT_LT(place.position.x, crateLo.x) << "beyond the crate from the grenade";
            EXPECT_LT(Vector2::Distance(place.position, Vector2(80.0f, 80.0f)), 5.0f * kMetre);
            EXPECT_TRUE(place.hold_pose);
        } else {
            EXPECT_EQ(toCover, nullptr) << order->DescribeToString();
            EXPECT_NE(order->DescribeToString().find("[eMove]"), std::string::npos) << order->DescribeToString();
        }
        order->Stop();
        order.reset();
        areas.clear();
        shapes.clear();
        Cover::eCache::Get().Clear();
        Pather::DestroyNetworks();
    }
}

// A walk that fails in the very quant the unit comes into battle still
// fails the advance: the change leaves it walking, so nothing took the
// failed walk's place, and the next quant must not call it done.
TEST_F(GrenadeAdvanceOrders, AWalkFailingAsTheBattleBeginsFailsTheAdvance)
{
    struct eFailing : public eSingleOrder
    {
        const char* GetName() const override { return "eFailing"; }
        int Process(int phase) override { return phase == 2 ? Done : Failed; }
    };
    auto* advance = Order::eAdvance::Create(Vector2(400.0f, 0.0f));
    Give(advance);
    EXPECT_EQ(Step(), eOrder::Running);
    advance->SetChild(new eFailing());
    brain->flags |= Actor::eBrain::FlagInBattle;
    int result = Step();
    EXPECT_EQ(advance->GetSituation(), Order::eAdvance::EnemyInRange);
    if (result == eOrder::Running)
        result = Step();
    EXPECT_EQ(result, eOrder::Failed);
    brain->flags &= ~uint32_t(Actor::eBrain::FlagInBattle);
}

// The grenade destroyed while the unit runs off: the run ends, the order
// waits out its end and finishes, taking the avoiding mark off.
TEST_F(GrenadeAdvanceOrders, AGrenadeDestroyedMidRunEndsTheOrder)
{
    Place(*unit, {0.0f, 0.0f}, {-1.0f, 0.0f});
    Grenade({3.0f * kMetre, 0.0f}, false);
    Order::eAvoidGrenade& avoid = Avoid();
    EXPECT_EQ(Step(), eOrder::Running);
    ASSERT_NE(avoid.GetChild(), nullptr);
    grenade->SendMessage(eEntity::MsgDestroyRequest);
    grenade.Reset();
    EXPECT_EQ(avoid.GetGrenade(), nullptr);
    int result = eOrder::Running;
    for (int i = 0; i < 200 && result == eOrder::Running; ++i)
        result = Step();
    EXPECT_EQ(result, eOrder::Done);
    EXPECT_EQ(avoid.GetStep(), Order::eAvoidGrenade::StepOver);
    EXPECT_FALSE(Avoiding());
}

// Walled in on every side with the grenade beside him: no direction, no
// cover, no way out of the circle; the order fails and its finish still
// takes the avoiding mark off.
TEST_F(GrenadeAdvanceOrders, NoWayToAvoidTheGrenadeFails)
{
    Obstacles(R"({obstacles {crate {walker 50} {tank 40}} {wall {walker 30} {tank 30}}})");
    eRefPtr<eActor> mason = MakeActor(false);
    mason->SetImpregnability(1);
    AddBox({60.0f, 100.0f}, {400.0f, 140.0f}, 1, mason.Get());
    AddBox({60.0f, 20.0f}, {400.0f, 60.0f}, 1, mason.Get());
    AddBox({0.0f, 0.0f}, {60.0f, 160.0f}, 1, mason.Get());
    AddBox({100.0f, 0.0f}, {160.0f, 160.0f}, 1, mason.Get());
    Place(*unit, {80.0f, 80.0f});
    Grenade({70.0f, 80.0f}, false);
    Order::eAvoidGrenade& avoid = Avoid();
    EXPECT_EQ(Step(), eOrder::Failed);
    EXPECT_EQ(avoid.GetChild(), nullptr);
    order->Stop();
    EXPECT_FALSE(Avoiding());
}

// A saved advance with a bad field is an error, never a half-read order.
TEST_F(GrenadeAdvanceOrders, ASavedAdvanceWithABadFieldIsAnError)
{
    const char* const texts[] = {
        "nan 3",                           // the point
        "1",                               // cut short
        "1 2 {9 0 0 0 0 0 0 0 0",          // mode
        "1 2 {0 5 0 0 0 0 0 0 0",          // situation
        "1 2 {0 0 -1 0 0 0 0 0 0",         // previous situation
        "1 2 {0 0 0 2 0 0 0 0 0",          // keep moving
        "1 2 {0 0 0",                      // progress cut short
        "1 2 {0 0 0 0 0 0 0 0 0 junk}",    // no target
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::unique_ptr<eOrder> loaded(eOrder::CreateByName("eAdvance"));
        eSDLReader reader(eSDLSource{std::string(text)});
        EXPECT_ANY_THROW(loaded->Load(reader));
    }
}

// Saved into a game while the unit runs off, the order loads with its step,
// its grenade and its run, and from the same world and draws steps through
// lying down, the grenade going and the wait to the same checksums and
// reports as the unsaved one. A copy through text keeps nothing.
TEST_F(GrenadeAdvanceOrders, AnAvoidanceSavedMidRunLoadsToTheUnsavedChecksums)
{
    Place(*unit, {0.0f, 0.0f}, {-1.0f, 0.0f});
    Grenade({3.0f * kMetre, 0.0f}, false);
    // The saved game names the grenade by its scene id.
    grenade->SetSlotId(0x21);
    Scene::SetEntityById(0x21, grenade.Get());
    Order::eAvoidGrenade& avoid = Avoid();
    ASSERT_EQ(Step(), eOrder::Running);
    ASSERT_EQ(avoid.GetStep(), Order::eAvoidGrenade::StepRanOff);
    ASSERT_NE(avoid.GetChild(), nullptr);
    const auto saved = [](const eOrder& from, bool game) {
        IO::eMemoryStream stream(512);
        Scene::SetSaveContentMask(game ? uint32_t(Scene::SaveGameState) : 0u);
        {
            eSDLWriter writer(stream);
            from.Save(writer);
            writer.Close();
        }
        Scene::SetSaveContentMask(0);
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    const auto sum = [](const eOrder& of) {
        eSyncer syncer;
        of.WriteSyncState(syncer);
        return syncer.GetCrc();
    };
    EXPECT_EQ(saved(avoid, false), "");
    const std::string game = saved(avoid, true);
    ASSERT_NE(game.find("eMove"), std::string::npos) << game;
    const int32_t time = eQuantControl::Instance().GetGameTime();
    const Vector3 at = unit->GetPosition(), facing = unit->GetPlacement().X;
    const uint32_t flags = unit->GetChassis().flags;
    const uint32_t seed = XRnd::synced.Seed(), draws = XRnd::synced.Count();
    const XRnd* was = XRnd::SetCurrent(&XRnd::synced);

    // The grenade stops being a threat at the 6th step.
    const auto run = [&](eOrder& of, std::vector<std::pair<int, uint32_t>>& trace) {
        grenade->SetExplosive(true);
        for (int i = 0; i < 100 && (trace.empty() || trace.back().first == eOrder::Running); ++i) {
            if (i == 6)
                grenade->SetExplosive(false);
            const int result = of.Execute();
            trace.emplace_back(result, sum(of));
            eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 20);
        }
    };
    std::vector<std::pair<int, uint32_t>> unsaved, loaded;
    run(*order, unsaved);
    order->Stop();
    order.reset();
    ASSERT_EQ(unsaved.back().first, eOrder::Done);

    eQuantControl::Instance().SetGameTime(time);
    unit->SetTransform(&at, &facing);
    unit->GetChassis().flags = flags;
    XRnd::synced.Restore(seed, draws);
    std::unique_ptr<eOrder> copy(eOrder::CreateByName("eAvoidGrenade"));
    eSDLReader reader(eSDLSource{game});
    copy->Load(reader);
    copy->SetOwner(unit.Get());
    auto& back = dynamic_cast<Order::eAvoidGrenade&>(*copy);
    EXPECT_EQ(back.GetGrenade(), grenade.Get());
    EXPECT_EQ(back.GetStep(), Order::eAvoidGrenade::StepRanOff);
    run(*copy, loaded);
    EXPECT_EQ(loaded, unsaved) << game;
    EXPECT_FALSE(Avoiding());
    XRnd::SetCurrent(const_cast<XRnd*>(was));
    Scene::EraseEntityById(0x21);
}

// A saved avoidance with a bad field is an error, never a half-read order.
TEST_F(GrenadeAdvanceOrders, ASavedAvoidanceWithABadFieldIsAnError)
{
    const char* const texts[] = {
        "{4 0 0 -1 {}}",      // step
        "{1 2 0 -1 {}}",      // alert mark
        "{1 0 0 70000 {}}",   // grenade id
        "{1 0 0 -1 {eNoSuchOrder}}",
        "{1 0 0 -1",          // cut short
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::unique_ptr<eOrder> loaded(eOrder::CreateByName("eAvoidGrenade"));
        eSDLReader reader(eSDLSource{std::string(text)});
        EXPECT_ANY_THROW(loaded->Load(reader));
    }
}

// A still, live grenade 0.3 m from the unit is kicked: it simulates, and
// flies off at 9 m/s and 45 degrees upward along the flight direction (here
// the unit's facing, with no friends about), never back into the unit; the
// unit drops to the ground
// and the alert is undone at the finish.
TEST_F(GrenadeAdvanceOrders, AGrenadeAtTheFeetIsKickedAwayAtNineMetresPerSecondAndFortyFiveDegrees)
{
    struct eCase
    {
        const char* name;
        Vector2 facing;
        Vector2 grenadeAt;
        Vector2 kicked;
    };
    const eCase cases[] = {
        {"ahead", {1.0f, 0.0f}, {6.0f, 0.0f}, {1.0f, 0.0f}},
        {"to the side", {0.0f, -1.0f}, {0.0f, -6.0f}, {0.0f, -1.0f}},
        {"aslant", {0.6f, 0.8f}, {-3.0f, 4.0f}, {0.6f, 0.8f}},
        // Facing away from a grenade behind him, his flight direction leads
        // back through his own legs: the kick sends it on away from him.
        {"behind him", {1.0f, 0.0f}, {-6.0f, 0.0f}, {-1.0f, 0.0f}},
        {"behind, aslant", {0.6f, 0.8f}, {0.0f, -6.0f}, {0.6f, -0.8f}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        Place(*unit, {0.0f, 0.0f}, c.facing);
        Grenade(c.grenadeAt, true);
        grenade->SetSimulationAble(true);
        ASSERT_FALSE(grenade->IsSimulating());
        Order::eAvoidGrenade& avoid = Avoid();
        EXPECT_EQ(Step(), eOrder::Running);
        ASSERT_TRUE(grenade->IsSimulating());
        EXPECT_TRUE(avoid.IsAlerted());
        EXPECT_EQ(avoid.GetChild(), nullptr) << "a kick is not a run";
        const Vector3 v = grenade->GetVelocity();
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        EXPECT_NEAR(speed, 9.0f * 0.02f, 1e-4f);
        const float flat = std::hypot(v.x, v.y);
        EXPECT_NEAR(std::atan2(v.z, flat), 3.14159265f / 4.0f, 1e-3f) << "45 degrees up";
        EXPECT_NEAR(v.x / flat, c.kicked.x, 1e-4f);
        EXPECT_NEAR(v.y / flat, c.kicked.y, 1e-4f);
        order->Stop();
        order.reset();
        Inventory::InventoryServices().entityItem = nullptr;
        delete g_grenadeItem;
        g_grenadeItem = nullptr;
        grenade->StopSimulation();
        grenade.Reset();
    }
}

// Whether the wall shields is a question of the ground plan alone: the wall
// is a segment on the map, so the place's point raised 0.7 m over the
// ground and a grenade in the air above or below give the same answer as
// on flat ground.
TEST_F(GrenadeAdvanceOrders, TheSafePlaceTestHoldsAtAnyHeightOfGrenadeOrPlace)
{
    struct eCase
    {
        const char* name;
        Vector3 grenadeAt;
        bool safe;
    };
    const eCase cases[] = {
        {"across the wall", {60.0f, 0.0f, 0.0f}, true},
        {"across the wall, in the air", {60.0f, 0.0f, 2.0f * kMetre}, true},
        {"across the wall, below the place", {60.0f, 0.0f, -3.0f * kMetre}, true},
        {"past the wall's end", {60.0f, 120.0f, 0.0f}, false},
        {"on the place's side", {-60.0f, 0.0f, 1.0f * kMetre}, false},
    };
    Cover::ePlace place;
    place.cover_class = 1;
    place.position = Vector2(0.0f, 0.0f);
    place.has_wall = true;
    place.wall_begin = Vector2(30.0f, -40.0f);
    place.wall_end = Vector2(30.0f, 40.0f);
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        Grenade(c.grenadeAt.XY(), false);
        grenade->SetTransform(&c.grenadeAt, nullptr);
        Order::eAvoidGrenade& avoid = Avoid();
        EXPECT_EQ(avoid.IsSafePlace(place), c.safe);
        order.reset();
        grenade.Reset();
    }
}
