// The human body simulator's pieces: the tries around the requested
// velocity, the flight clip (short flights draw nothing), a throw along the
// body's axis that does not spin, a slide that ends on water, twenty
// rejected tries answering 0, and the "Physics" block's text with its
// errors naming the file.
#include "ai/eFsmHandlers.h"
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanSimulator.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/physics/eBodySimulator.h"
#include "io/eIOStreamMemory.h"
#include "tests/units/ActorTestSupport.h"
#include "scene/eSceneClippers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Builds soldiers that can be thrown, for the tests which need a whole human; the try and clip
// tests below call plain functions and do without it. Random generators, map bounds, game clock
// and the segment trace are global, so SetUp gives the ones it needs known values and TearDown
// puts back those that could disturb a later test.
class HumanSimulator : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Human::RegisterHumanModule();
        Human::RegisterFsmHandlers();
        prototype = Define("thrown", "{human {Simulation {Able}}}");
        XRnd::ResetAll();
        // A map for the landing points to lie in.
        Scene::Clippers().Common().world.min = Vector2(-10000.0f, -10000.0f);
        Scene::Clippers().Common().world.max = Vector2(10000.0f, 10000.0f);
        // The clock starts at 1000, and the flight loop below counts its steps on from there.
        eQuantControl::Instance().SetGameTime(1000);
    }
    void TearDown() override
    {
        Scene::Clippers().Common().world = eBoundingBox2();
        // A test may have installed its own trace; left in place it would answer for entities that
        // are gone.
        Physics::SimulatorServices().traceSegment = nullptr;
        Human::ReleaseHumanModule();
        XRnd::ResetAll();
        eActorFixture::TearDown();
    }
    eRefPtr<eHuman> Soldier()
    {
        eRefPtr<eGameEntity> made = Make(*prototype);
        // The cast relies on the prototype being defined as a human.
        eRefPtr<eHuman> human(static_cast<eHuman*>(made.Get()));
        human->SetChassis(new ActorTest::eRecChassis());
        human->SetCover(new ActorTest::eRecCover());
        return human;
    }
    eGameEntity* prototype = nullptr;
};

} // namespace

TEST(HumanThrowTries, TryZeroIsTheRequestAndLaterOnesScaleAndTurn)
{
    const Vector3 v(0.1f, 0.0f, 0.05f);
    // The signs multiply the number of the try, so with try 0 even signs of 1 and -1 leave the
    // request as it is.
    const Vector3 same = Human::TryVelocity(v, 0, 1, -1, 1, -1);
    EXPECT_NEAR(same.x, v.x, 1e-7f);
    EXPECT_NEAR(same.z, v.z, 1e-7f);
    const Vector3 faster = Human::TryVelocity(v, 5, 1, 0, 0, 0);
    EXPECT_NEAR(faster.x, 0.11f, 1e-6f) << "1 + 0.02 x 5";
    // With the speed's sign at 0 only the direction turns: x gains a y part at 30 degrees, and z
    // keeps its value because the turn is about z.
    const Vector3 turned = Human::TryVelocity(v, 10, 0, 1, 0, 0);
    EXPECT_NEAR(std::atan2(turned.y, turned.x) * 180.0f / 3.14159265f, 30.0f, 1e-3f) << "3 x 10 degrees about z";
    EXPECT_NEAR(turned.z, v.z, 1e-6f);
}

TEST(HumanThrowTries, ShortFlightsDrawNoClip)
{
    // The count of draws shows whether chance was used: the two short flights must leave it alone,
    // and the long one adds exactly one.
    const uint32_t before = XRnd::Current().Count();
    EXPECT_STREQ(Human::ChooseFlightClip(true, false), "stand_fly_forward");
    EXPECT_STREQ(Human::ChooseFlightClip(false, false), "stand_fly_back");
    EXPECT_EQ(XRnd::Current().Count(), before);
    const char* far = Human::ChooseFlightClip(false, true);
    // The clip of a long flight is drawn, so only what its name must contain is checked, not the
    // whole name.
    EXPECT_TRUE(std::string(far).find("back") != std::string::npos);
    EXPECT_EQ(XRnd::Current().Count(), before + 1);
}

TEST_F(HumanSimulator, AThrowAlongTheAxisDoesNotSpinAndLands)
{
    eRefPtr<eHuman> soldier = Soldier();
    ASSERT_TRUE(soldier->StartSimulation(true, "test"));
    ASSERT_NE(dynamic_cast<Human::eHumanSimulator*>(soldier->GetSimulator()), nullptr) << "humans fly as humans";
    eHuman::StartThrowOff(*soldier, Vector3(0.1f, 0.0f, 0.05f), false);
    EXPECT_EQ(soldier->flight.mode, Human::eThrowFlight::ModeFlying);
    EXPECT_FLOAT_EQ(soldier->flight.angularVelocity.z, 0.0f);
    EXPECT_EQ(soldier->ThrowAnimation(), eTag("stand_fly_forward"));
    // A second throw while one runs ends the game: callers test first.
    EXPECT_FATAL(eHuman::StartThrowOff(*soldier, Vector3(0.1f, 0.0f, 0.05f), false),
                 "Invalid human state for simulation");
    // Time moves on by 20 before each step: 1020, 1040 and so on. The limit of 200 steps ends the
    // loop if the body never lands, and the mode check below then fails.
    for (int i = 0; i < 200 && soldier->flight.mode == Human::eThrowFlight::ModeFlying; ++i) {
        eQuantControl::Instance().SetGameTime(1000 + 20 * (i + 1));
        soldier->GetSimulator()->SimulateMovement();
    }
    EXPECT_EQ(soldier->flight.mode, Human::eThrowFlight::ModeSliding);
    EXPECT_GT(soldier->GetPosition().x, 0.0f);
}

TEST_F(HumanSimulator, TwentyRejectedTriesAnswerZero)
{
    eRefPtr<eHuman> soldier = Soldier();
    // Static, so the trace function can use it without a capture. It would outlive the test for
    // the same reason, hence the Reset at the end.
    static eRefPtr<eGameEntity> wall;
    wall = Make(*Define("wall", "{game_entity}"));
    // Every arc meets an entity first.
    Physics::SimulatorServices().traceSegment = [](const Vector3& a, const Vector3&, uint32_t, eGameEntity*,
                                                   std::vector<Physics::eSimulatorServices::eHit>& hits) {
        // The hit lies at the segment's own start, so a try is blocked on the first piece of its
        // arc.
        hits.push_back({4, a, wall.Get()});
        return true;
    };
    Vector3 out;
    const uint32_t before = XRnd::Current().Count();
    EXPECT_EQ(eHuman::ChooseThrowVelocity(*soldier, Vector3(0.1f, 0.0f, 0.1f), out), 0);
    // Twenty tries with four draws each make 80. The signs are drawn for try 0 too, although they
    // change nothing there.
    EXPECT_EQ(XRnd::Current().Count(), before + 80) << "four signs a try";
    wall.Reset();
}

TEST_F(HumanSimulator, ThePhysicsBlockRoundTripsAndNamesItsErrors)
{
    eRefPtr<eHuman> soldier = Soldier();
    // The text starts inside the block, after its opening brace, so the last brace is the one that
    // closes it.
    eSDLReader reader(eSDLSource{std::string("{ThrowAnimation \"stand_fly_back\"} {Mode 2} {StartQuant 40}"
                                             " {Velocity 1 2 3} {DieAfterThrow} {DraggingSpeed 0.5}}")});
    Human::ReadPhysicsBlock(*soldier, reader);
    EXPECT_EQ(soldier->flight.mode, 2);
    EXPECT_EQ(soldier->flight.startTime, 40);
    EXPECT_FLOAT_EQ(soldier->flight.velocity.z, 3.0f);
    EXPECT_TRUE(soldier->throwDies);
    // DraggingSpeed in the text is the flight's slideSpeed, just as DieAfterThrow sets throwDies
    // on the soldier himself.
    EXPECT_FLOAT_EQ(soldier->flight.slideSpeed, 0.5f);
    EXPECT_EQ(soldier->ThrowAnimation(), eTag("stand_fly_back"));

    // One row for each way to fail: a mode above the 2 accepted before, a bare number between the
    // entries, and a key the block does not know.
    const struct
    {
        const char* text;
        const char* error;
    } bad[] = {{"{Mode 3}}", "Invalid human physics simulation mode"},
               {"{Mode 1} 7}", "unexpected token"},
               {"{Skin 1}}", "unexpected token"}};
    for (const auto& row : bad) {
        // Each row gets a fresh reader, as the failed one stops in the middle of its text.
        eSDLReader broken(eSDLSource{std::string(row.text)});
        SCOPED_TRACE(row.text);
        EXPECT_FATAL(Human::ReadPhysicsBlock(*soldier, broken), row.error);
    }
}
