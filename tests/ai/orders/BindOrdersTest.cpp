// The bind orders over a scripted chassis: the final turn below a facing of
// 0.9, failure without progress, 21 escapes from a blocked spot, the
// position bind's 1 then 16 units, the tight bind's grid search with its
// target's areas off and back as they were, the volume bind's points once
// per switchable area, and the failures of a lost volume or entity.
#include "tests/ai/paths/PatherFixture.h"

#include "ai/orders/eBindOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/paths/ePP_Prediction.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Answers every drive step with the scripted status, moving its unit on.
class eScriptChassis : public Actor::eChassis
{
public:
    int GetChassisType() const override { return 2; }
    bool CanMove() const override { return true; }
    bool CanCrewDrive() const override { return true; }
    void CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag) override
    {
        (void)flag;
        // Counts the paths asked for, so a test can tell one drive from a drive that was planned
        // again.
        ++builds;
        for (size_t i = route.size() - 1; i > 0; --i)
            path.AppendLine(int(route.size() - 1 - i), route[i], route[i - 1]);
    }
    // Ending a move is refused before anything else, so it never shifts the unit. Other phases add
    // the step to the position and then report the status. With the defaults a drive is done on
    // its first call without having moved, which is the no-progress case.
    int ExecuteMove(Actor::eMoveTask& order, int phase) override
    {
        (void)order;
        if (phase == Actor::PhaseEnd)
            return Actor::StatusRefused;
        if (step.x != 0.0f || step.y != 0.0f) {
            // The step is relative to where the unit stands, not to the path, so a test must
            // choose a step that points toward its goal. No direction is passed along.
            const Vector3 p = owner->GetPosition() + Vector3(step.x, step.y, 0.0f);
            owner->SetTransform(&p, nullptr);
        }
        return status;
    }

    void InsertCollisionTrack(const Locomotion::PathCursor& cursor) override { (void)cursor; }

    int status = Actor::StatusDone;
    Vector2 step{0.0f, 0.0f};
    int builds = 0;
};

// A crate with a box volume and its obstacle areas.
const char kOneArea[] = R"({game_entity {Skeleton {Bone "b"}}
  {Volume "hull" {Bone "b"} {Position 0 0 5} {Box 40 40 10}}
  {Obstacle "a" {Circle2 {Radius 25}}}})";
// Area "b" has the same circle as "a", so points worked out for either area can be compared one to
// one.
const char kTwoAreas[] = R"({game_entity {Skeleton {Bone "b"}}
  {Volume "hull" {Bone "b"} {Position 0 0 5} {Box 40 40 10}}
  {Obstacle "a" {Circle2 {Radius 25}}} {Obstacle "b" {Circle2 {Radius 25}}}})";

// The tests call Execute on the order themselves, so a quant passes only when a test or Run says
// so. Each test starts with the unit at (50, 50) facing along +x.
class BindOrders : public PatherTest::ePatherFixture
{
protected:
    void SetUp() override
    {
        ePatherFixture::SetUp();
        Pather::InstallPatherServices();
        Ground();
        eQuantControl::Instance().SetGameTime(1000);
        eQuantControl::Instance().SetQuantPeriod(20);
        unit = MakeActor();
        // The fixture never deletes the chassis. The plain pointer is kept so that a test can set
        // the step and read the count of builds.
        unit->SetChassis(script = new eScriptChassis());
        unit->SetSlotId(7);
        Place(*unit, {50.0f, 50.0f});
        Order::RegisterMovementOrders();
        Order::RegisterBindOrders();
    }
    void TearDown() override
    {
        // The order goes first because it has the unit as its owner and may still have a child
        // under way. The registry, the services and the unit are let go only after it. A test may
        // have reset the order already, hence the check.
        if (order)
            order->Stop();
        order.reset();
        held.clear();
        eOrder::ResetRegistry();
        Pather::ePredictionRegistry::Get().Reset();
        Pather::RemovePatherServices();
        unit = nullptr;
        ePatherFixture::TearDown();
    }
    // The facing is set on each call, so placing a unit again without one also turns it back to
    // +x.
    static void Place(eActor& actor, const Vector2& at, const Vector2& facing = {1.0f, 0.0f})
    {
        const Vector3 p(at.x, at.y, 0.0f);
        const Vector3 d(facing.x, facing.y, 0.0f);
        actor.SetTransform(&p, &d);
    }
    // Takes ownership and deletes the order held before without stopping it, so a test whose order
    // is still running calls Stop first. The returned reference keeps the concrete type for
    // reading fields and is valid until the next Give or reset.
    template <class T> T& Give(T* made)
    {
        order.reset(made);
        order->SetOwner(unit.Get());
        return *made;
    }
    // Stops at the first result other than Running, and returns Running if the count is used up
    // first. The clock moves on 20 after each Execute, the last one included, and isn't set back
    // between the cases of a test.
    int Run(int times)
    {
        int result = eOrder::Running;
        for (int i = 0; i < times && result == eOrder::Running; ++i) {
            result = order->Execute();
            eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 20);
        }
        return result;
    }
    static std::string SaveText(const eOrder& made)
    {
        IO::eMemoryStream stream(512);
        {
            // The writer is closed and destroyed in its own block before the bytes are read from
            // the stream.
            eSDLWriter writer(stream);
            made.Save(writer);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    eGameEntity* Crate(const char* name, const char* text, const Vector2& at)
    {
        // The reference in held keeps the crate alive behind the plain pointer returned, until
        // held is cleared.
        held.push_back(Spawn(*Define(name, text), Vector3(at.x, at.y, 0.0f)));
        return held.back().Get();
    }

    eRefPtr<eActor> unit;
    eScriptChassis* script = nullptr;
    std::unique_ptr<eOrder> order;
    std::vector<eRefPtr<eGameEntity>> held;
};

} // namespace

TEST_F(BindOrders, AtTheHandsPointTheUnitTurnsOnlyWhenItFacesAwayBelowPointNine)
{
    struct eCase
    {
        float dot;
        int result;
    };
    // The point lies straight along +x from the unit, so the dot is simply the x of the facing.
    // 0.91 is about 24.5 degrees off and 0.89 about 27.1, one on each side of the limit.
    const eCase cases[] = {{1.0f, eOrder::Done}, {0.91f, eOrder::Done}, {0.89f, eOrder::Running}, {-1.0f, eOrder::Running}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.dot);
        const float angle = std::acos(c.dot);
        Place(*unit, {50.0f, 50.0f}, {std::cos(angle), std::sin(angle)});
        auto& bind = Give(Order::eBindHand::Create(Vector3(55.0f, 50.0f, 0.0f), 10.0f, 0.0f));
        EXPECT_EQ(Run(1), c.result);
        if (c.result == eOrder::Running) {
            // The turn runs as a child order in the final phase, so the bind itself stays Running
            // meanwhile.
            EXPECT_EQ(bind.phase, Order::eBind::PhaseFinal);
            EXPECT_NE(dynamic_cast<const Order::eRotate*>(bind.GetChild()), nullptr);
        } else {
            EXPECT_EQ(bind.pointIndex, 0u);
        }
        order->Stop();
    }
}

TEST_F(BindOrders, AMoveIntoReachThatEndsWithoutProgressFailsInsteadOfPlanningAgain)
{
    struct eCase
    {
        const char* name;
        Vector2 step;
        int result;
    };
    // Both drives report done at once and differ only in the distance covered. The walking unit
    // gains 10 of its 1450 units with each drive call, so it is still far from the goal when the
    // six quants are over.
    const eCase cases[] = {{"standing still", {0.0f, 0.0f}, eOrder::Failed}, {"walking", {10.0f, 0.0f}, eOrder::Running}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        Place(*unit, {50.0f, 50.0f});
        script->step = c.step;
        // The chassis is shared by both cases, so its count has to start again from zero.
        script->builds = 0;
        auto& bind = Give(Order::eBindPosition::Create(Vector3(1500.0f, 50.0f, 0.0f)));
        EXPECT_EQ(Run(6), c.result);
        EXPECT_EQ(bind.phase, Order::eBind::PhaseStraight);
        if (c.result == eOrder::Failed) {
            EXPECT_EQ(script->builds, 1) << "one drive, no second plan";
        } else {
            EXPECT_GE(script->builds, 2) << "each drive that made progress plans again";
        }
        order->Stop();
    }
}

TEST_F(BindOrders, AUnitOnABlockedSpotEscapesTwentyOneTimesThenFails)
{
    Obstacles("{obstacles {wall}}");
    // The box holds the unit, its target and everything for thousands of units around, so no
    // escape can find free ground. The step is left at zero as well, so the unit never leaves its
    // spot.
    AddBox({-4000.0f, -4000.0f}, {4000.0f, 4000.0f}, 0);
    auto& bind = Give(Order::eBindPosition::Create(Vector3(80.0f, 50.0f, 0.0f)));
    // 100 quants is only an upper bound; the bind has to give up by itself before that.
    EXPECT_EQ(Run(100), eOrder::Failed);
    EXPECT_EQ(bind.escapeCount, 21);
    // It fails while still escaping and never gets as far as an approach.
    EXPECT_EQ(bind.phase, Order::eBind::PhaseEscape);
}

TEST_F(BindOrders, APositionBindTakesOneUnitOnItsFirstTestAndSixteenAfterwards)
{
    struct eCase
    {
        float away;
        int first;
        int second;
    };
    // Nobody moves: 0.5 binds at once, 5 after the approach, 20 never.
    const eCase cases[] = {{0.5f, eOrder::Done, eOrder::Done}, {5.0f, eOrder::Running, eOrder::Done},
                           {20.0f, eOrder::Running, eOrder::Failed}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.away);
        Place(*unit, {50.0f, 50.0f});
        Give(Order::eBindPosition::Create(Vector3(50.0f + c.away, 50.0f, 0.0f)));
        // Execute is called directly, so both tests of the distance happen at the same game time.
        // At 5 away the first test refuses (5 is over 1) and the second accepts (5 is within 16);
        // 20 is over both.
        const int first = order->Execute();
        EXPECT_EQ(first, c.first);
        if (first == eOrder::Running) {
            // The second result counts only after a Running first one, so it is not looked at for
            // 0.5.
            EXPECT_EQ(order->Execute(), c.second);
        }
        order->Stop();
    }
}

TEST_F(BindOrders, TheTightBindSearchesWithItsTargetsAreasOffAndLeavesThemAsTheyWere)
{
    Obstacles("{obstacles {wall}}");
    // A wall between the unit and the crate: no straight approach.
    AddBox({95.0f, 20.0f}, {105.0f, 80.0f}, 0);
    // Area "b" starts on in one round and off in the other. A bind that simply switched all areas
    // on after its search would pass the first round and fail the second.
    for (const bool bOffBefore : {false, true}) {
        SCOPED_TRACE(bOffBefore);
        // The first crate stays in held, so in the second round both stand at the same spot.
        eGameEntity* crate = Crate(bOffBefore ? "crate_b_off" : "crate", kTwoAreas, {150.0f, 50.0f});
        eGameEntity::eZone* a = crate->FindZone(eTag("a"));
        eGameEntity::eZone* b = crate->FindZone(eTag("b"));
        ASSERT_TRUE(a && b && a->IsInStorage() && b->IsInStorage());
        if (bOffBefore)
            b->registration.SetEnabled(false);
        auto& bind = Give(Order::eBindTight::Create(crate, 0, 0.0f));
        EXPECT_EQ(Run(1), eOrder::Running);
        EXPECT_FALSE(bind.straight);
        EXPECT_EQ(bind.phase, Order::eBind::PhaseApproach);
        EXPECT_NE(dynamic_cast<const Order::eMove*>(bind.GetChild()), nullptr) << "a grid path to the areas";
        // The bind is still running here: the areas must be back within the quant that searched,
        // not only when the bind ends.
        EXPECT_TRUE(a->registration.IsEnabled());
        EXPECT_EQ(b->registration.IsEnabled(), !bOffBefore);
        order->Stop();
        order.reset();
    }
}

TEST_F(BindOrders, AVolumeBindProposesItsFootprintPointsOncePerSwitchableArea)
{
    size_t perArea = 0;
    for (const char* text : {kOneArea, kTwoAreas}) {
        // This compares addresses, not text, which works because the loop goes over the two arrays
        // themselves.
        const bool two = text == kTwoAreas;
        SCOPED_TRACE(two);
        eGameEntity* crate = Crate(two ? "crate_two" : "crate_one", text, {150.0f, 50.0f});
        auto& bind = Give(Order::eBindVolume::Create(crate, eTag("hull")));
        // Both steps are called by hand and the bind is never executed, so the points are read as
        // they were collected.
        bind.ComputeReach();
        bind.CollectPoints();
        ASSERT_FALSE(bind.points.empty());
        // Points along each side of the footprint, o + k x spacing.
        const float side = 2.0f * bind.footprint.halfLength;
        // The footprint is a square, so one side's count serves for all four. With a side of 40
        // and a spacing of 16, say, it would be int(2.5) + 1 = 3 points a side and 12 in all.
        const size_t expected = 4 * size_t(int(side / bind.spacing) + 1);
        if (!two) {
            perArea = bind.points.size();
            EXPECT_NEAR(2.0f * bind.footprint.halfWidth, 40.0f, 0.5f);
            EXPECT_EQ(perArea, expected);
            // The middle of a side is only 20 from the crate's centre, inside the circle of 25, so
            // points there have to be moved outward. The 0.01 allows for rounding.
            for (const Vector2& p : bind.points)
                EXPECT_GE(Vector2::Distance(p, {150.0f, 50.0f}), 25.0f + bind.standOff - 0.01f)
                    << "pushed out of the area by the stand-off";
        } else {
            // This needs the count from the one-area round, which therefore comes first in the
            // loop. The second half must repeat the first in the same order.
            ASSERT_EQ(bind.points.size(), 2 * perArea);
            for (size_t i = 0; i < perArea; ++i)
                EXPECT_EQ(bind.points[i], bind.points[i + perArea]);
        }
        order.reset();
    }
}

TEST_F(BindOrders, AVolumeBindWithoutItsVolumeOrABindWithoutItsEntityFails)
{
    eGameEntity* crate = Crate("crate", kOneArea, {150.0f, 50.0f});
    Give(Order::eBindVolume::Create(crate, eTag("no_such_volume")));
    EXPECT_EQ(Run(1), eOrder::Failed);
    eRefPtr<eGameEntity> gone = Spawn(*Define("gone", kOneArea), Vector3(150.0f, 50.0f, 0.0f));
    Give(Order::eBindBone::Create(gone.Get(), eTag("examine")));
    // The bind is made while the entity exists and loses it before its first Execute, so the
    // failure comes from running, not from creation.
    gone = nullptr;
    held.clear();
    EXPECT_EQ(Run(1), eOrder::Failed);
}

TEST_F(BindOrders, ExaminingAnEntityWithoutExamineBonesBindsTightlyAtDistanceZero)
{
    eGameEntity* crate = Crate("crate", kOneArea, {150.0f, 50.0f});
    // The crate's only bone is "b", so there is no examine bone to bind to. The bind is only
    // inspected, never run, and needs no owner.
    std::unique_ptr<Order::eBind> bind(Order::eBindBone::CreateForExamine(crate));
    const auto* tight = dynamic_cast<const Order::eBindTight*>(bind.get());
    ASSERT_NE(tight, nullptr);
    EXPECT_EQ(tight->distance, 0.0f);
    EXPECT_EQ(tight->probeFirst, 0);
}

TEST_F(BindOrders, ALoadedBindWhoseEntityIsGoneEndsWithTwo)
{
    struct eCase
    {
        const char* name;
        const char* text;
    };
    // Saved under way (phase 3), the entity id now unused.
    const eCase cases[] = {
        {"eBindTight", "2 0x7abc \"\" 150 50 0 0 0 0 1 5 3 700 50 50 150 50 0 0 1 150 50 150 50 0 1 120 0"},
        {"eBindBone", "2 0x7abc \"\" 150 50 0 0 0 0 \"examine\" 3 700 50 50 150 50 0 0 0 150 50 0 0"},
        {"eBindForBoard", "2 0x7abc \"\" 150 50 0 0 0 0 \"driver\" 3 700 50 50 150 50 0 0 0 150 50 0 0"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<eOrder> made(eOrder::CreateByName(c.name));
        ASSERT_NE(made, nullptr);
        eSDLReader reader(eSDLSource{std::string(c.text)});
        // Loading has to succeed although the id finds nothing; the failure is due only at the
        // first Execute.
        made->Load(reader);
        auto& bind = Give(dynamic_cast<Order::eBind*>(made.release()));
        // Checked before the run, to show that the bind resumes in the middle of its approach
        // rather than starting over.
        EXPECT_EQ(bind.phase, Order::eBind::PhaseApproach);
        EXPECT_EQ(Run(1), eOrder::Failed);
        EXPECT_EQ(bind.GetChild(), nullptr);
    }
}

// A bind that made its approach move at the end of a quant and is saved
// before that move stepped: the loaded move is the planned one, not one
// under way, so it starts as the unsaved one does (its drive planned
// afresh) and the loaded bind saves the same text again.
TEST_F(BindOrders, ABindSavedWithAnApproachMoveNotSteppedYetLoadsItPlannedNotUnderWay)
{
    script->step = Vector2(10.0f, 0.0f);
    auto& bind = Give(Order::eBindPosition::Create(Vector3(150.0f, 50.0f, 0.0f)));
    ASSERT_EQ(order->Execute(), eOrder::Running);
    ASSERT_EQ(bind.phase, Order::eBind::PhaseApproach);
    const auto* planned = dynamic_cast<const Order::eMove*>(bind.GetChild());
    ASSERT_NE(planned, nullptr);
    // This is the state the test is about: the first Execute made the move but has not stepped it.
    ASSERT_FALSE(planned->IsUnderWay());
    const std::string saved = SaveText(bind);

    std::unique_ptr<eOrder> made(eOrder::CreateByName("eBindPosition"));
    auto* copy = dynamic_cast<Order::eBind*>(made.get());
    ASSERT_NE(copy, nullptr);
    eSDLReader reader(eSDLSource{saved});
    copy->Load(reader);
    copy->SetOwner(unit.Get());
    const auto* loaded = dynamic_cast<const Order::eMove*>(copy->GetChild());
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->IsUnderWay()) << "loaded as driving";
    EXPECT_EQ(loaded->GetPath().points.size(), planned->GetPath().points.size());
    // Equal text covers the fields that are not compared one by one.
    EXPECT_EQ(SaveText(*copy), saved);

    // Stepped once each from the same spot: both plan the same drive.
    const int before = script->builds;
    EXPECT_EQ(order->Execute(), eOrder::Running);
    // The count is taken as a difference, since the chassis goes on counting for both binds.
    const int unsavedBuilds = script->builds - before;
    const Vector3 unsavedAt = unit->GetPosition();
    order->Stop();
    // This deletes the first bind, so bind and planned must not be used from here on.
    order.reset(made.release());
    // The first bind's step may have moved the unit, so it is put back for the copy to plan from
    // the same start. Both then do the same arithmetic, which is why the positions can be compared
    // exactly.
    Place(*unit, {50.0f, 50.0f});
    const int reloaded = script->builds;
    EXPECT_EQ(order->Execute(), eOrder::Running);
    EXPECT_EQ(script->builds - reloaded, unsavedBuilds);
    EXPECT_EQ(unit->GetPosition().x, unsavedAt.x);
    EXPECT_EQ(unit->GetPosition().y, unsavedAt.y);
}
