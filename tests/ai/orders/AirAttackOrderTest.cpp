// The air attack order over a chassis that arrives at once: the states a
// strike flies through, the attack line from the targets' heading, the text
// copy that resumes without locating the target again, the weapon
// distances, and the trigger let go by a stop in the attack run.
#include "tests/ai/paths/PatherFixture.h"

#include "ai/orders/eAirAttackOrder.h"
#include "ai/orders/eOrderSelector.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eLocomotionPath.h"
#include "geometry/trace/eTraceVolume.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Every drive arrives at its path's end in one step.
class eArrivingChassis : public Actor::eChassis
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
        end = route.front();
    }
    // PhaseEnd is answered before halfWay is touched, so ending a drive neither moves the aircraft
    // nor counts as a step.
    int ExecuteMove(Actor::eMoveTask& order, int phase) override
    {
        (void)order;
        if (phase == Actor::PhaseEnd)
            return Actor::StatusRefused;
        // Half way first, so each leg takes two quants.
        halfWay = !halfWay;
        if (halfWay)
            return Actor::StatusRunning;
        // Only x and y jump to the end of the path. The height is kept, so the aircraft stays at
        // the 400 it was placed at.
        owner->Placement().T = Vector3(end.x, end.y, owner->GetPosition().z);
        return Actor::StatusDone;
    }
    void InsertCollisionTrack(const Locomotion::PathCursor& cursor) override { (void)cursor; }
    Vector2 end{0.0f, 0.0f};
    // Carried over from leg to leg: a finished leg leaves it false, so the next one starts with a
    // running step again. A leg broken off after its first step leaves it true, and the next leg
    // then arrives at once.
    bool halfWay = false;
};

// A selector of fixed entities.
class eFixedSelector : public Order::eSelectorLink
{
public:
    // The clone copies the list of raw pointers, not the entities, so the targets have to outlive
    // every clone.
    Order::eSelectorLink* CloneLink() const override { return new eFixedSelector(*this); }
    const std::vector<eGameEntity*>& SelectActorsNow() override { return chosen; }
    void ReadLink(eSDLReader& reader) { (void)reader; }
    void WriteLink(eSDLWriter& writer) { (void)writer; }
    std::vector<eGameEntity*> chosen;
};

// Draws once from the current generator at each selection and notes what it saw.
class eDrawingSelector : public eFixedSelector
{
public:
    Order::eSelectorLink* CloneLink() const override { return new eDrawingSelector(*this); }
    const std::vector<eGameEntity*>& SelectActorsNow() override
    {
        // Braces evaluate from left to right, so the generator is identified before it is stepped.
        // Step moves the generator on, so two selections see the same draw only if it was seeded
        // again in between.
        seen->push_back({XRnd::IsSyncedCurrent(), XRnd::Current().Step()});
        return chosen;
    }
    struct eSeen
    {
        bool synced;
        uint32_t draw;
    };
    // Shared between clones: draws made through a copy of the selector still show up in the list
    // the test holds.
    std::shared_ptr<std::vector<eSeen>> seen = std::make_shared<std::vector<eSeen>>();
};

// Records each state entered and each trigger change.
class eWatchedAttack : public Order::eAirAttack
{
public:
    void ApplyTrigger() override
    {
        // Noted before the base class acts, so the list holds the value each call was made with.
        // It grows per call, and comparing it with {true, false} also proves that no further call
        // came.
        triggers.push_back(triggerHeld);
        eAirAttack::ApplyTrigger();
    }
    std::vector<bool> triggers;
};

// Builds one aircraft west of two targets whose centre is (80, 80), and steps its order by hand.
// Give makes an order, CopyThroughText replaces it with a saved and reloaded one, and Fly runs it
// while moving the game clock. The fixture owns one order at a time, so a reference to the
// previous one dies when the next is owned.
class AirAttack : public PatherTest::ePatherFixture
{
protected:
    void SetUp() override
    {
        ePatherFixture::SetUp();
        Pather::InstallPatherServices();
        Ground();
        // The map edge 2000 units from the origin; the pather reaches beyond it.
        Scene::Clippers().Common().world = eBoundingBox2(Vector2(-2000.0f, -2000.0f), Vector2(2000.0f, 2000.0f));
        eQuantControl::Instance().SetGameTime(1000);
        // The same 20 that Fly adds to the game time after each step; the two have to agree.
        eQuantControl::Instance().SetQuantPeriod(20);
        aircraft = MakeActor();
        aircraft->SetChassis(chassis = new eArrivingChassis());
        aircraft->SetSlotId(7);
        At(*aircraft, {-1500.0f, 0.0f}, 400.0f);
        for (int i = 0; i < 2; ++i) {
            targets.push_back(MakeActor());
            targets.back()->SetSlotId(int16_t(8 + i));
            targets.back()->SetDrawn(true);
            selector.chosen.push_back(targets.back().Get());
        }
        // The mean of (60, 80) and (100, 80) is (80, 80), the point the tests expect as the attack
        // target.
        At(*targets[0], {60.0f, 80.0f});
        At(*targets[1], {100.0f, 80.0f});
    }
    void TearDown() override
    {
        // The order goes first, while the pather services, the aircraft and the targets it works
        // with still exist. Stop is also called here on orders that have already ended or been
        // stopped.
        if (order)
            order->Stop();
        order.reset();
        Pather::RemovePatherServices();
        targets.clear();
        aircraft = nullptr;
        ePatherFixture::TearDown();
    }
    static void At(eActor& actor, const Vector2& at, float z = 0.0f, const Vector3* facing = nullptr)
    {
        Matrix34& placement = actor.Placement();
        // Without a facing the axes stay as they are. The facing must be a horizontal unit vector,
        // as Y is made by turning it 90 degrees about the vertical: (0, 1, 0) gives Y = (-1, 0,
        // 0).
        if (facing) {
            placement.X = *facing;
            placement.Y = Vector3(-facing->y, facing->x, 0.0f);
            placement.Z = Vector3(0.0f, 0.0f, 1.0f);
        }
        placement.T = Vector3(at.x, at.y, z);
    }
    eWatchedAttack& Give(int passes, bool moveFromBack = false)
    {
        Order::eAirAttack::eDescriptor descriptor;
        descriptor.selector = &selector;
        descriptor.passes = passes;
        descriptor.moveFromBack = moveFromBack;
        // Keeps the choice of weapon out of chance, so that runs can be compared.
        descriptor.randomWeapon = false;
        auto* watched = new eWatchedAttack();
        watched->Init(descriptor);
        return Own(watched);
    }
    // A copy through the text form, owned in place of the order.
    eWatchedAttack& CopyThroughText(eWatchedAttack& attack)
    {
        IO::eMemoryStream stream(512);
        {
            // The inner scope finishes the writer before the stream's bytes are read into the
            // string.
            eSDLWriter writer(stream);
            attack.Save(writer);
            writer.Close();
        }
        const std::string saved(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
        auto* copy = new eWatchedAttack();
        eSDLReader reader(eSDLSource{saved});
        copy->Load(reader);
        // The stand-in selector has no text form of its own.
        copy->selector.reset(selector.CloneLink());
        // The source has to be stopped here because Own deletes it. One that never started is
        // still in StateNone and has nothing to stop. Callers may use only the returned reference
        // afterwards.
        if (attack.state != Order::eAirAttack::StateNone)
            attack.Stop();
        return Own(copy);
    }
    eWatchedAttack& Own(eWatchedAttack* made)
    {
        // Takes ownership and deletes the order held before. The typed reference is returned
        // because the member knows only the base class and the tests read fields of
        // eWatchedAttack.
        order.reset(made);
        order->SetOwner(aircraft.Get());
        return *made;
    }
    // The states entered, one entry per change, until the order ends.
    std::vector<int> Fly(eWatchedAttack& attack, int quants, int* result = nullptr)
    {
        // The state is read after each Execute, so steps ending in 1, 1, 2 give {1, 2}, and a
        // state entered and left within one step would not be listed. If the quants run out first,
        // the result is still Running, which a test expecting Done reports as a failure.
        std::vector<int> states;
        int r = eOrder::Running;
        for (int i = 0; i < quants && r == eOrder::Running; ++i) {
            r = attack.Execute();
            if (states.empty() || states.back() != attack.state)
                states.push_back(attack.state);
            eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 20);
        }
        if (result)
            *result = r;
        return states;
    }

    eRefPtr<eActor> aircraft;
    eArrivingChassis* chassis = nullptr;
    std::vector<eRefPtr<eActor>> targets;
    eFixedSelector selector;
    std::unique_ptr<eOrder> order;
};

} // namespace

TEST_F(AirAttack, OnePassFliesApproachDiveRunAndLeaves)
{
    eWatchedAttack& attack = Give(1);
    int result = 0;
    const std::vector<int> states = Fly(attack, 200, &result);
    EXPECT_EQ(result, eOrder::Done);
    // The numbers follow the flight: 1 approach, 2 dive, 3 attack run, 5 leaving. State 4, the
    // turn back, is absent because no second pass follows.
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(attack.triggers, (std::vector<bool>{true, false})) << "held over the target only";
    // The run went through the targets' centre and out past the map edge.
    EXPECT_NEAR(attack.target.x, 80.0f, 1e-3f);
    EXPECT_NEAR(attack.target.y, 80.0f, 1e-3f);
    // The absolute value accepts a way out on either side, as this test does not fix the sense of
    // the attack line. The map ends at 2000.
    EXPECT_GT(std::fabs(attack.exit.x), 2000.0f);
}

TEST_F(AirAttack, TwoPassesTurnBackBetweenRuns)
{
    eWatchedAttack& attack = Give(2);
    int result = 0;
    const std::vector<int> states = Fly(attack, 400, &result);
    EXPECT_EQ(result, eOrder::Done);
    // State 4 leads back to a full approach, dive and run. The last run goes straight to 5.
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 5}));
}

TEST_F(AirAttack, MoveFromBackFliesAlongTheTargetsHeading)
{
    // Both targets face the same way, so their common heading is north as well. It must be set
    // before the first step, which lays the attack line.
    const Vector3 north(0.0f, 1.0f, 0.0f);
    for (auto& target : targets)
        At(*target, target->GetPosition().XY(), 0.0f, &north);
    eWatchedAttack& attack = Give(1, true);
    Fly(attack, 1);
    EXPECT_NEAR(attack.direction.x, 0.0f, 1e-5f);
    EXPECT_NEAR(attack.direction.y, 1.0f, 1e-5f);
    EXPECT_LT(attack.entry.y, -2000.0f) << "in from the south";
    EXPECT_GT(attack.exit.y, 2000.0f) << "out to the north";
    // A line due north through (80, 80) keeps x at 80 along its whole length, while y runs from
    // below -2000 to above 2000.
    EXPECT_NEAR(attack.entry.x, 80.0f, 1e-3f);
}

TEST_F(AirAttack, NoTargetDestroysTheAircraftAndFails)
{
    // Emptied before the order is made, so a selector cloned from this one is empty too.
    selector.chosen.clear();
    TestSupport::LogCapture log;
    eWatchedAttack& attack = Give(1);
    int result = 0;
    Fly(attack, 5, &result);
    EXPECT_EQ(result, eOrder::Failed);
    EXPECT_TRUE(log.Contains("Can't locate target for air_attack"));
}

TEST_F(AirAttack, AStopInTheAttackRunLetsGoOfTheTrigger)
{
    eWatchedAttack& attack = Give(3);
    // Stepped directly instead of through Fly, to halt on the first step that ends in the attack
    // run. The limit of 50 keeps a stuck order from looping forever, and the assertion below then
    // reports it.
    for (int i = 0; i < 50 && attack.state != Order::eAirAttack::StateAttack; ++i)
        attack.Execute();
    ASSERT_EQ(attack.state, Order::eAirAttack::StateAttack);
    ASSERT_TRUE(attack.triggerHeld);
    attack.Stop();
    EXPECT_FALSE(attack.triggerHeld);
    // The closing false shows that the stop went through ApplyTrigger and did not merely clear the
    // flag.
    EXPECT_EQ(attack.triggers, (std::vector<bool>{true, false}));
}

TEST_F(AirAttack, ATextCopyResumesInItsStateWithItsPoints)
{
    eWatchedAttack& attack = Give(2);
    for (int i = 0; i < 50 && attack.state != Order::eAirAttack::StateDive; ++i)
        attack.Execute();
    ASSERT_EQ(attack.state, Order::eAirAttack::StateDive);
    IO::eMemoryStream stream(512);
    {
        eSDLWriter writer(stream);
        attack.Save(writer);
        writer.Close();
    }
    const std::string saved(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    auto* copy = new eWatchedAttack();
    {
        eSDLReader reader(eSDLSource{saved});
        copy->Load(reader);
    }
    EXPECT_TRUE(copy->loaded);
    // The targets move away: a copy that located again would follow them.
    for (auto& target : targets)
        At(*target, target->GetPosition().XY() + Vector2(500.0f, 0.0f));
    // Taken by value, because Own deletes the attack before the comparison. The targets' centre
    // has moved from x = 80 to 580, so a fresh location would miss the saved point by 500.
    const Vector3 target = attack.target;
    attack.Stop();
    Own(copy);
    Fly(*copy, 1);
    EXPECT_EQ(copy->state, Order::eAirAttack::StateDive) << "resumed in its saved state";
    EXPECT_FALSE(copy->loaded);
    EXPECT_NEAR(copy->target.x, target.x, 1e-3f);
    EXPECT_EQ(copy->passes, 2);
}

TEST_F(AirAttack, WeaponDistancesByPlaceType)
{
    using D = Order::eAirAttack::eDistances;
    // The near flag shortens the approach distance only: 200 becomes 90 for a bomb and 350 becomes
    // 250 for a rocket. Release and lead stay the same. An empty type gets the short bomb
    // distances even when not near.
    const struct { const char* type; bool near; D expected; } rows[] = {
        {"bomb", true, {50, 90, 20}},    {"bomb", false, {50, 200, 20}},   {"zenite", false, {50, 200, 20}},
        {"rocket", true, {120, 250, 70}}, {"rocket", false, {120, 350, 70}}, {"", false, {50, 90, 20}},
    };
    for (const auto& row : rows) {
        const D got = Order::eAirAttack::DistancesFor(eTag(row.type), row.near);
        EXPECT_EQ(got.release, row.expected.release) << row.type;
        EXPECT_EQ(got.approach, row.expected.approach) << row.type << row.near;
        EXPECT_EQ(got.lead, row.expected.lead) << row.type;
    }
    TestSupport::LogCapture log;
    // An unknown type falls back to the same 50, 90 and 20 as an empty one, but is also logged.
    const D other = Order::eAirAttack::DistancesFor(eTag("cannon"), false);
    EXPECT_EQ(other.release, 50.0f);
    EXPECT_EQ(other.approach, 90.0f);
    EXPECT_EQ(other.lead, 20.0f);
    EXPECT_TRUE(log.Contains("Unknown weapon place \"cannon\" type for air_attack"));
}

// A copy taken in the attack run holds the trigger again (the weaponry does
// not keep it through a save), and skips only its first location: after its
// turn the next pass lays a new attack line.
TEST_F(AirAttack, ACopyInTheRunHoldsTheTriggerAndLaysTheNextLineAnew)
{
    eWatchedAttack& attack = Give(2);
    for (int i = 0; i < 50 && attack.state != Order::eAirAttack::StateAttack; ++i)
        attack.Execute();
    ASSERT_EQ(attack.state, Order::eAirAttack::StateAttack);
    eWatchedAttack& copy = CopyThroughText(attack);
    // Load alone has restored the flag. The copy's own trigger list is still empty, so its first
    // entry must come from the resumed run.
    ASSERT_TRUE(copy.triggerHeld);
    copy.Execute();
    ASSERT_FALSE(copy.triggers.empty());
    EXPECT_TRUE(copy.triggers.front()) << "the weaponry is handed the held trigger";
    EXPECT_FALSE(copy.loaded) << "the skip is spent on resuming";

    bool approachFlown = false;
    // Runs from the rest of the first attack through the turn and the second approach, and halts
    // at the second dive. A length above 0.5 tells a laid direction from a zero vector.
    for (int i = 0; i < 100 && copy.state != Order::eAirAttack::StateDive; ++i) {
        copy.Execute();
        if (copy.state == Order::eAirAttack::StateApproach) {
            EXPECT_GT(copy.direction.Length(), 0.5f) << "a new attack line for the second pass";
            approachFlown = true;
        }
    }
    EXPECT_TRUE(approachFlown);
    int result = 0;
    Fly(copy, 200, &result);
    EXPECT_EQ(result, eOrder::Done);
}

// A copy of an order that never ran starts afresh: it flies its strike.
TEST_F(AirAttack, ACopyTakenBeforeTheStartFliesTheWholeStrike)
{
    // The order given here has not been stepped, so the text holds an unstarted strike, and the
    // copy must go through the same states as a fresh one.
    eWatchedAttack& copy = CopyThroughText(Give(1));
    int result = 0;
    const std::vector<int> states = Fly(copy, 200, &result);
    EXPECT_EQ(result, eOrder::Done);
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 5}));
}

// The selector picks under the local generator seeded with the group seed:
// every location of one strike sees the same draws, and the synchronised
// generator is current again afterwards.
TEST_F(AirAttack, TheSelectorDrawsFromTheSeededLocalGenerator)
{
    eDrawingSelector drawing;
    drawing.chosen = selector.chosen;
    Order::eAirAttack::eDescriptor descriptor;
    descriptor.selector = &drawing;
    descriptor.passes = 2;
    descriptor.randomWeapon = false;
    // The synchronised generator is made current so that a selector called without the switch
    // would be noticed. The previous one is put back only after the check that follows the flight,
    // since restoring it earlier would spoil that check.
    XRnd* before = XRnd::SetCurrent(&XRnd::synced);
    auto* made = new eWatchedAttack();
    made->Init(descriptor);
    eWatchedAttack& attack = Own(made);
    int result = 0;
    Fly(attack, 400, &result);
    EXPECT_TRUE(XRnd::IsSyncedCurrent());
    XRnd::SetCurrent(before);
    EXPECT_EQ(result, eOrder::Done);
    // Also keeps the loop below from passing on an empty list, and front() from being read there.
    ASSERT_GE(drawing.seen->size(), 3u) << "located at each approach and dive";
    for (const auto& seen : *drawing.seen) {
        EXPECT_FALSE(seen.synced);
        EXPECT_EQ(seen.draw, drawing.seen->front().draw);
    }
}

TEST_F(AirAttack, TheAirPathDrawsTheLegsStillToFlyAndTheQueryNeedsAStart)
{
    struct eLines : TraceVolume::eLineSink
    {
        // Collects the lines in the order they are drawn, which the checks on joined legs rely on.
        bool AddLine(const Vector3& a, const Vector3& b, uint32_t colour) override
        {
            drawn.push_back({a, b, colour});
            return true;
        }
        struct eLine
        {
            Vector3 a, b;
            uint32_t colour;
        };
        std::vector<eLine> drawn;
    };
    eWatchedAttack& attack = Give(1);
    eOrderQuery query;
    query.kind = eOrderQuery::KindAirPath;
    EXPECT_FALSE(attack.Query(query)) << "not started: nothing to draw";
    // One step is enough to lay the line and its points. The loop below then sets the state by
    // hand, and the aircraft does not move between rows.
    Fly(attack, 1);
    ASSERT_EQ(attack.state, Order::eAirAttack::StateApproach);
    EXPECT_TRUE(attack.Query(query)) << "started: drawn (no device here, so into nothing)";
    // Approach, release and target legs, then only what is left of them;
    // the leg flown starts at the aircraft.
    const Vector3 plane = aircraft->GetPosition();
    const struct
    {
        int32_t state;
        size_t lines;
    } rows[] = {{Order::eAirAttack::StateApproach, 3}, {Order::eAirAttack::StateDive, 2},
                {Order::eAirAttack::StateAttack, 1}, {Order::eAirAttack::StateLeave, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        eLines lines;
        attack.state = row.state;
        attack.DrawPath(&lines);
        ASSERT_EQ(lines.drawn.size(), row.lines);
        // Leaving draws nothing, so there is no first or last line to look at.
        if (row.lines == 0)
            continue;
        EXPECT_EQ(lines.drawn[0].a.x, plane.x);
        EXPECT_EQ(lines.drawn[0].a.y, plane.y);
        EXPECT_EQ(lines.drawn.back().b.x, attack.target.x) << "the last leg ends on the target";
        for (size_t i = 1; i < lines.drawn.size(); ++i) {
            EXPECT_NE(lines.drawn[i].colour, lines.drawn[0].colour) << "a leg not flown has another colour";
            EXPECT_EQ(lines.drawn[i].a.x, lines.drawn[i - 1].b.x) << "the legs join";
        }
    }
    // Puts back the state the order had really reached, for the Stop in TearDown.
    attack.state = Order::eAirAttack::StateApproach;
}
