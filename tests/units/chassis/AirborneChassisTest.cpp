// The airborne chassis: the vertical controller's climb, cap, brake and
// snap; the lift and thrust on a wreck; the climb keywords it refuses; the
// altitude cap under direct control; take-off and landing; banking and
// circling in flight; and a saved aircraft read back.
#include "tests/units/ActorTestSupport.h"

#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneState.h"
#include "units/chassis/eChassisAirborne.h"
#include "units/chassis/eChassisManager.h"
#include "units/chassis/eLocomotionPath.h"
#include "animation/eIkBone.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/physics/eBodySimulator.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ActorTest;
using Actor::eChassisAirborne;

namespace {

// Drives the airborne chassis one step or quant at a time and then compares its fields with values
// worked out by hand. Definition text reaches a chassis in two ways: Read loads it into a bare
// one, while Plane defines and spawns a whole actor and hands back its current chassis. Both
// number their files from m_files, so their names do not collide, and m_keep holds the spawned
// entities so that the returned references last until TearDown. Tests that draw random numbers
// make the synced generator current and count its tags in the ring. Tests that save set the save
// content mask first and put it back to 0 afterwards.
class AirborneChassis : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Bone::RegisterIkBones();
    }
    // Undoes SetUp in reverse: the spawned aircraft are let go while the bone registrations and
    // the base fixture's world are still there.
    void TearDown() override
    {
        m_keep.clear();
        Bone::ReleaseIkBones();
        eActorFixture::TearDown();
    }
    void Read(eChassisAirborne& chassis, const std::string& blocks)
    {
        // The name does more than keep files apart: errors carry it, and the keyword test looks
        // for its "/entity/test/plane" part in the report.
        const std::string name = "/entity/test/plane" + std::to_string(++m_files) + ".def";
        Put(name, blocks);
        eSDLReader reader(name, eSDLKeywordList(nullptr));
        chassis.Load(reader);
    }
    // Joins the fatal error's message and report, so one search covers both. A run without a fatal
    // error gives an empty string, in which an expected text is not found, so the caller's check
    // fails. Other exceptions pass through.
    static std::string FatalOf(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const TestSupport::FatalError& error) {
            return std::string(error.what()) + "\n" + error.report;
        }
        return std::string();
    }
    // A spawned aircraft flying on its airborne chassis at the given height.
    eChassisAirborne& Plane(float height, const std::string& blocks = "", const std::string& bones = "")
    {
        const std::string id = std::to_string(++m_files);
        std::string skeleton;
        if (!bones.empty()) {
            Put("/mesh/t/plane" + id + ".bone", "{bone \"plane\" " + bones + "}");
            skeleton = "{Skeleton \"/mesh/t/plane" + id + ".bone\"} ";
        }
        // The definition holds two chassis, wheel and airborne, so the airborne one has to be
        // picked by its tag further down.
        eGameEntity* prototype = Define("plane" + id, "{actor " + skeleton + "{Chassis \"wheel\"} {Chassis \"airborne\" " +
                                                          blocks + "}}");
        eRefPtr<eGameEntity> spawned = Spawn(*prototype, Vector3(100, 50, height));
        // The caller gets only a plain reference to the chassis. This counted reference keeps the
        // entity, and with it the chassis, alive after the function returns.
        m_keep.push_back(spawned);
        eActor* actor = eActor::Cast(spawned.Get());
        actor->SetOperatable(true);
        // With no driver places left there is none to man, so the aircraft counts as crewed
        // without spawning anyone.
        actor->GetChassis().driverPlaces.places.Clear();
        Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(actor);
        manager->SetCurrent(manager->Find(eTag("airborne")), false);
        // The cast is to a reference, so if the airborne chassis did not become current it throws
        // here instead of handing a wrong type to the test.
        auto& plane = dynamic_cast<eChassisAirborne&>(actor->GetChassis());
        plane.fuel.remain = 1e6f;
        if (!bones.empty())
            plane.SetupWheels();
        return plane;
    }
    std::vector<eRefPtr<eGameEntity>> m_keep;
    int m_files = 0;
};

// The length of a quant in milliseconds. Speeds here are in units per millisecond, so speed * Dt()
// is the way covered in one quant.
float Dt()
{
    return float(eQuantControl::Instance().GetQuantPeriod());
}

// Counts a tag's entries from a remembered ring position up to the present one. The mask wraps the
// index: in a ring of 8, entry 7 is followed by entry 0. The start must be an earlier
// XRndTagRing::Position(), and fewer than Size entries may have been added since, because a full
// lap brings the two positions together and counts nothing.
int TagsSince(int from, const char* tag)
{
    int count = 0;
    for (int i = from; i != XRndTagRing::Position(); i = (i + 1) & (XRndTagRing::Size - 1))
        if (XRndTagRing::Entry(i) && std::strcmp(XRndTagRing::Entry(i), tag) == 0)
            ++count;
    return count;
}

} // namespace

TEST(AirborneVerticalStep, ClimbsCapsBrakesAndSnaps)
{
    // One quant changes the speed by q * a = 0.01. The new speed already moves the height in the
    // same quant, so from rest the first step is q * q * a = 0.1 units.
    const float a = 0.001f, vmax = 0.1f, q = 10.0f;
    struct Case
    {
        const char* name;
        float z, target, speed;
        float wantSpeed, wantZ;
    };
    // In the row that must not reverse, 0.005 - 0.01 would give -0.005, so the speed stops at 0
    // and the height stays. In the snapping row a step of 10 * 0.004 = 0.04 passes the 0.02 left,
    // and 0.004 is less than the 0.01 one quant can brake.
    const Case cases[] = {
        {"from rest it accelerates toward the target", 0, 1000, 0, q * a, q * q * a},
        {"downward the same", 1000, 0, 0, -q * a, 1000 - q * q * a},
        {"the speed stops at the cap", 0, 1000, vmax, vmax, q * vmax},
        // v = 0.1: stopping distance v^2/(2a) = 5 reaches the 5 units left.
        {"stopping distance reaching the gap brakes", 995, 1000, 0.1f, 0.1f - q * a, 995 + q * (0.1f - q * a)},
        {"a brake never reverses", 1000, 1000, 0.005f, 0.0f, 1000},
        // The step would overshoot and under one quant of braking remains.
        {"snaps to the target", 999.98f, 1000, 0.004f, 0.0f, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto step = eChassisAirborne::VerticalStep(c.z, c.target, c.speed, vmax, a, q);
        EXPECT_NEAR(step.speed, c.wantSpeed, 1e-6f);
        // The height gets the wider tolerance because floats just below 1000 lie about 0.00006
        // apart, too coarse for the 1e-6 used on the speed.
        EXPECT_NEAR(step.z, c.wantZ, 1e-3f);
    }
}

TEST(AirborneWreck, LiftNeedsBothWingsAndSpeedAndThrustNeverLifts)
{
    using W = eChassisAirborne;
    // Gravity in units per square millisecond: 20 units make a metre and a million square
    // milliseconds a square second, which gives 0.0001962.
    const float g = 9.81f * 20.0f / 1000000.0f;
    // The up axis leans, so its z of 0.8 scales the lift. Its y of 0.6 must not show up in the
    // result, since the lift acts straight up.
    const Vector3 up(0.0f, 0.6f, 0.8f), level(1.0f, 0.0f, 0.0f), nose(0.0f, 0.6f, 0.8f);
    const uint8_t wings = W::WingLeft | W::WingRight;
    struct Case
    {
        const char* name;
        uint8_t parts;
        float speed, maxSpeed;
        Vector3 forward;
        Vector3 want;
    };
    // Lift is g times up.z times the speed ratio, capped at 0.75: the second row has a ratio of 3
    // and still gets 0.75. The engine pulls only along the level part of the nose direction, 0.002
    // * 0.6 = 0.0012 in the last row, and adds a tenth of the thrust, 0.0002, downward whatever
    // the nose does.
    const Case cases[] = {
        {"half speed, both wings: half lift", wings, 0.05f, 0.1f, level, Vector3(0, 0, g * 0.8f * 0.5f)},
        {"lift stops at three quarters", wings, 0.3f, 0.1f, level, Vector3(0, 0, g * 0.8f * 0.75f)},
        {"one wing gone: no lift", W::WingLeft, 0.05f, 0.1f, level, Vector3(0, 0, 0)},
        {"no top speed: no lift, not 0/0", wings, 0.05f, 0.0f, level, Vector3(0, 0, 0)},
        {"engine pulls level and down a little", W::Engine, 0.0f, 0.1f, level, Vector3(0.002f, 0, -0.0002f)},
        {"a climbing nose gives no lift", W::Engine, 0.0f, 0.1f, nose, Vector3(0, 0.0012f, -0.0002f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3 f = W::WreckForce(c.parts, c.speed, c.maxSpeed, up, c.forward, 0.002f);
        EXPECT_TRUE(std::isfinite(f.z));
        EXPECT_NEAR(f.x, c.want.x, 1e-7f);
        EXPECT_NEAR(f.y, c.want.y, 1e-7f);
        EXPECT_NEAR(f.z, c.want.z, 1e-7f);
    }
}

TEST_F(AirborneChassis, KeywordsGiveTheFlightParametersAndTheClimbDivisorsMustBePositive)
{
    eChassisAirborne plane;
    Read(plane, "{sideSlopeSpeed 90} {maxSideSlope 30} {maxElevationSpeed 10} {elevationAcceleration 4} "
                "{ignitionTime 3} {onAirTurnRadius 40} {Turn 1}");
    // Degrees per second become radians per millisecond: 90 gives about 0.00157.
    EXPECT_NEAR(plane.bankRate, 90.0f * 0.017453292f / 1000.0f, 1e-9f);
    EXPECT_FLOAT_EQ(plane.bankLimit, 30.0f * 0.017453292f);
    // Metres per second become units per millisecond: 10 * 20 / 1000 = 0.2. The acceleration below
    // is divided by 1000 twice, once for each factor of time.
    EXPECT_FLOAT_EQ(plane.maxElevationSpeed, 0.2f);
    EXPECT_FLOAT_EQ(plane.elevationAcceleration, 4.0f * 20.0f / 1e6f);
    // This angle has no keyword in the text: it follows from the climb speed and the top speed, so
    // a change to either has to carry over to it.
    EXPECT_NEAR(plane.maxClimbAngle, std::atan(0.2f / plane.maxSpeed), 1e-6f);
    const struct
    {
        const char* text;
        const char* says;
    } bad[] = {
        {"{maxElevationSpeed 0}", "must be above 0"},
        {"{elevationAcceleration -1}", "must be above 0"},
        // A negative limit or rate turns the bank's clamp inside out.
        {"{maxSideSlope -10}", "maxSideSlope must not be below 0"},
        {"{sideSlopeSpeed -5}", "sideSlopeSpeed must not be below 0"},
        // The steps know four modes: any other left the aircraft in none.
        {"{AirborneMode 4}", "AirborneMode must be 0 to 3 (read 4)"},
        {"{AirborneMode -1}", "AirborneMode must be 0 to 3 (read -1)"},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.text);
        // Each row gets a fresh chassis, so nothing a failed load left behind reaches the next
        // one.
        eChassisAirborne other;
        const std::string error = FatalOf([&] { Read(other, row.text); });
        EXPECT_NE(error.find(row.says), std::string::npos) << error;
        EXPECT_NE(error.find("/entity/test/plane"), std::string::npos) << error;
    }
}

TEST_F(AirborneChassis, DirectControlCapsTheAltitudeAndOrdersDoNot)
{
    eChassisAirborne& plane = Plane(0.0f);
    plane.SetTargetAltitude(400.0f);
    EXPECT_FLOAT_EQ(plane.altitude, 400.0f) << "an order is not capped";
    // A new target altitude does not change the mode itself. It leaves this mark, and the next
    // Quant acts on it and clears it.
    EXPECT_EQ(plane.modeCheckPending, 1);
    plane.manualBits = Actor::eChassis::ManualControl;
    plane.SetTargetAltitude(300.0f);
    // The request is cut down to the cap, not refused: a refusal would have left the 400 of the
    // earlier order.
    EXPECT_FLOAT_EQ(plane.altitude, 50.0f);
}

TEST_F(AirborneChassis, TakesOffLandsAndFinishesOnTheGround)
{
    eChassisAirborne& plane = Plane(0.0f);
    // The mode and the zero-altitude mark are set by hand, so the test starts in the middle of a
    // take-off and needs only one quant to reach flight.
    plane.airborneMode = eChassisAirborne::ModeTakingOff;
    plane.altitudeIsZero = 0;
    plane.SetTargetAltitude(30.0f);
    plane.Quant();
    EXPECT_EQ(plane.airborneMode, eChassisAirborne::ModeFlying);
    EXPECT_EQ(plane.modeCheckPending, 0);
    plane.SetTargetAltitude(0.0f);
    // Called directly instead of through Quant, so that only the change of mode is seen.
    plane.TakeoffOrLand();
    EXPECT_EQ(plane.airborneMode, eChassisAirborne::ModeLanding);
    EXPECT_EQ(plane.altitudeIsZero, 1);
    // Altitude 0 while taking off with the ground touched lands at once.
    eChassisAirborne& second = Plane(0.0f);
    second.airborneMode = eChassisAirborne::ModeTakingOff;
    second.altitudeIsZero = 1;
    second.groundContact = 1;
    second.modeCheckPending = 1;
    second.TakeoffOrLand();
    EXPECT_EQ(second.airborneMode, eChassisAirborne::ModeGround);
}

TEST_F(AirborneChassis, FlyingItClimbsBanksAtItsRateAndCirclesOnOneDrawnSide)
{
    eChassisAirborne& plane = Plane(0.0f);
    plane.airborneMode = eChassisAirborne::ModeFlying;
    plane.altitude = 10.0f;
    plane.speed = plane.maxSpeed;
    // A slow rate spreads the bank over many quants, which lets the loop below see the limit on
    // each change.
    plane.bankRate = 0.0001f;
    // The current generator is shared by the whole program, so the previous one is kept and put
    // back once the circling quants are done.
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    const int from = XRndTagRing::Position();
    const float q = Dt();
    float previousBank = 0.0f;
    for (int i = 0; i < 20; ++i) {
        plane.Quant();
        // The bank may move by at most bankRate * q in a quant. The small addition only covers
        // float rounding.
        EXPECT_LE(std::fabs(plane.bankAngle - previousBank), plane.bankRate * q + 1e-6f) << i;
        previousBank = plane.bankAngle;
    }
    EXPECT_NE(plane.circleDirection, 0) << "circling without an order";
    EXPECT_EQ(TagsSince(from, "rnd:a.cair.ms"), 20) << "the tag on every circling quant, one draw";
    XRnd::SetCurrent(previous);
    // The altitude of 10 is in metres and the position in units, 20 to the metre, hence a target
    // of 200.
    EXPECT_GT(plane.owner->GetPosition().z, 0.0f) << "climbing toward 200 units";
    EXPECT_NE(plane.bankAngle, 0.0f) << "a circle banks";
    EXPECT_LE(std::fabs(plane.bankAngle), plane.bankLimit);
    // Under direct control the circling ends.
    plane.manualBits = Actor::eChassis::ManualControl;
    // DriveQuant alone is enough to end the circling: direct control clears the drawn side without
    // waiting for Quant.
    plane.DriveQuant();
    EXPECT_EQ(plane.circleDirection, 0);
}

TEST_F(AirborneChassis, ASavedAircraftReadsBackItsFlight)
{
    // The mask must be set before Save for the game state to be written. It is global, so it goes
    // back to 0 once the text has been read.
    Scene::SetSaveContentMask(Scene::SaveGameState);
    eChassisAirborne& plane = Plane(0.0f);
    plane.airborneMode = eChassisAirborne::ModeFlying;
    plane.altitude = 10.0f;
    plane.speed = plane.maxSpeed;
    // A few quants give the climb, the bank and its averaging window values of their own, so the
    // comparison is not just between defaults.
    for (int i = 0; i < 5; ++i) {
        plane.DriveQuant();
        plane.Quant();
    }
    IO::eMemoryStream stream(1024);
    {
        eSDLWriter writer(stream);
        plane.Save(writer, nullptr);
        writer.Close();
    }
    // The stream's bytes are taken with their length, so nothing depends on a terminating zero.
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_NE(text.find("AirborneMode 1"), std::string::npos) << text;
    eChassisAirborne back;
    Read(back, text);
    Scene::SetSaveContentMask(0);
    EXPECT_EQ(back.airborneMode, plane.airborneMode);
    // These comparisons are exact on purpose: a value off by its last bit would let the loaded
    // flight drift away from the unsaved one.
    EXPECT_EQ(back.verticalSpeed, plane.verticalSpeed);
    EXPECT_EQ(back.altitude, plane.altitude) << text;
    EXPECT_EQ(back.bankAngle, plane.bankAngle);
    EXPECT_EQ(back.circleDirection, plane.circleDirection);
    EXPECT_EQ(back.climbRatio, plane.climbRatio);
    EXPECT_EQ(back.bankWindow.Average(), plane.bankWindow.Average());
    // The average alone is not enough. Two windows with equal averages but different sizes answer
    // the next sample differently.
    EXPECT_EQ(back.bankWindow.Size(), plane.bankWindow.Size());
}

// Values too small to matter to a player still steer the next quant: each
// comes back to the bit (a bank of 1e-37 was dropped, and the loaded
// aircraft turned otherwise by a few bits).
TEST_F(AirborneChassis, SmallFlightValuesReadBackToTheBit)
{
    Scene::SetSaveContentMask(Scene::SaveGameState);
    // Compares the bit patterns because == takes -0.0 and 0.0 as equal and would miss a lost sign.
    const auto bits = [](float v) {
        uint32_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    // Written with six fixed decimals, 1e-20 and 1e-37 would both come out as zero, so these
    // values demand a notation that keeps small exponents.
    for (const float v : {1e-37f, -9.424778e-37f, -0.0f, 5e-6f, -1e-20f}) {
        SCOPED_TRACE(v);
        eChassisAirborne& plane = Plane(0.0f);
        plane.airborneMode = eChassisAirborne::ModeFlying;
        // One value goes into five fields, since each field is saved and read on its own and could
        // lose it separately.
        plane.bankAngle = v;
        plane.verticalSpeed = v;
        plane.altitude = v;
        plane.speed = v;
        plane.turnSpeed = v;
        IO::eMemoryStream stream(1024);
        {
            eSDLWriter writer(stream);
            plane.Save(writer, nullptr);
            writer.Close();
        }
        const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
        eChassisAirborne back;
        Read(back, text);
        EXPECT_EQ(bits(back.bankAngle), bits(v)) << text;
        EXPECT_EQ(bits(back.verticalSpeed), bits(v)) << text;
        EXPECT_EQ(bits(back.altitude), bits(v)) << text;
        EXPECT_EQ(bits(back.speed), bits(v)) << text;
        EXPECT_EQ(bits(back.turnSpeed), bits(v)) << text;
    }
    Scene::SetSaveContentMask(0);
}

namespace {

// A nose wheel under "pivot_front", two main wheels under "pivot_back",
// and the four kinds of control surface (a plain bone named like one is none).
const char kPlaneBones[] = R"(
  {Bone "basis" {Parameters "wheelradius=0.5"}}
  {Bone "pivot_front" {Position 60 0 0} {Bone "support_nose" {Position 0 0 10}}}
  {Bone "pivot_back" {Position -10 0 0} {Bone "support_l" {Position 0 30 10}} {Bone "support_r" {Position 0 -30 10}}}
  {Bone revolute "Flap_l" {Position -5 40 20}}
  {Bone revolute "aileron_l" {Position -5 80 20}}
  {Bone revolute "aileron_r" {Position -5 -80 20}}
  {Bone revolute "elevator" {Position -90 0 30} {Parameters "factor=0.5"}}
  {Bone revolute "rudder" {Position -95 0 50}}
  {Bone "flap_fixed" {Position -5 -40 20}}
)";

} // namespace

TEST_F(AirborneChassis, SetupFindsTheControlSurfacesThePivotsSupportsAndTheTurnLimit)
{
    eChassisAirborne& plane = Plane(0.0f, "", kPlaneBones);
    // "Flap_l" counts in spite of its capital letter, while "flap_fixed" is left out because it is
    // not a revolute bone.
    EXPECT_EQ(plane.flapBones.size(), 1u) << "revolute only, names without case";
    EXPECT_EQ(plane.aileronBones.size(), 2u);
    ASSERT_EQ(plane.elevatorBones.size(), 1u);
    EXPECT_FLOAT_EQ(plane.elevatorFactors[0], 0.5f);
    EXPECT_EQ(plane.rudderBones.size(), 1u);
    ASSERT_EQ(plane.frontPivotPoints.size(), 1u);
    EXPECT_NEAR(plane.frontPivotPoints[0].x, 60.0f, 1e-3f);
    // The nose support sits at z 10 and the wheel radius is 0.5 m, which is 10 units, so the
    // contact point lies at 0.
    EXPECT_NEAR(plane.frontPivotPoints[0].z, 0.0f, 1e-3f) << "lowered by the wheel radius";
    EXPECT_EQ(plane.backPivotPoints.size(), 2u);
    // The turn made in one millisecond: the way covered in that time, maxSpeed, is a chord of the
    // turning circle, and a chord s of radius r spans the angle 2 * asin(s / 2r).
    EXPECT_NEAR(plane.steerMax, 2.0f * std::asin(plane.maxSpeed / (2.0f * plane.turnRadius)), 1e-7f);

    // A back pivot without supports of its own takes the skeleton's, less
    // those the front already has, but the first always stays.
    TestSupport::LogCapture log;
    eChassisAirborne& bare = Plane(0.0f, "", R"(
  {Bone "pivot_front" {Position 60 0 0} {Bone "support_nose" {Position 0 0 10}}}
  {Bone "pivot_back" {Position -10 0 0}}
  {Bone "support_tail" {Position -90 0 10}})");
    EXPECT_TRUE(log.Contains("Chassis airborne : no back support bones for"));
    ASSERT_EQ(bare.backPivotPoints.size(), 2u);
    EXPECT_NEAR(bare.backPivotPoints[0].x, 60.0f, 1e-3f) << "the nose wheel, first in the skeleton";
    EXPECT_NEAR(bare.backPivotPoints[1].x, -90.0f, 1e-3f);
    // The same fallback with the bones in another order. Now the tail comes first and is kept as
    // the first point, so the nose wheel is a later copy and is dropped.
    eChassisAirborne& twice = Plane(0.0f, "", R"(
  {Bone "pivot_back" {Position -10 0 0}}
  {Bone "support_tail" {Position -90 0 10}}
  {Bone "pivot_front" {Position 60 0 0} {Bone "support_nose" {Position 0 0 10}}})");
    ASSERT_EQ(twice.backPivotPoints.size(), 1u) << "a later copy of a front point goes";
    EXPECT_NEAR(twice.backPivotPoints[0].x, -90.0f, 1e-3f);
}

TEST_F(AirborneChassis, ControlSurfacesFollowBankClimbAndMode)
{
    eChassisAirborne& plane = Plane(0.0f, "", kPlaneBones);
    plane.airborneMode = eChassisAirborne::ModeFlying;
    plane.bankAngle = 0.3f;
    plane.climbRatio = 0.5f;
    plane.AnimateControlSurfaces();
    EXPECT_FLOAT_EQ(plane.aileronBones[0]->GetValue(), 0.3f);
    EXPECT_FLOAT_EQ(plane.rudderBones[0]->GetValue(), 0.3f);
    // -climb, less the bank's share past 0.1 rad, times the bone's factor.
    EXPECT_NEAR(plane.elevatorBones[0]->GetValue(), (-0.5f - 0.3f / plane.maxSideSlope) * 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(plane.flapBones[0]->GetValue(), 0.0f);
    for (const auto& [mode, flap] : {std::pair{eChassisAirborne::ModeTakingOff, -1.5707964f},
                                     std::pair{eChassisAirborne::ModeLanding, 1.5707964f}}) {
        plane.airborneMode = mode;
        // A single call takes the flaps from one end to the other, -90 to +90 degrees: they are
        // set from the mode and do not ease over several quants.
        plane.AnimateControlSurfaces();
        EXPECT_FLOAT_EQ(plane.flapBones[0]->GetValue(), flap) << mode;
    }
}

TEST_F(AirborneChassis, LandingOnThePivotsFinishesWhenTheBackWheelsTouch)
{
    eChassisAirborne& plane = Plane(0.0f, "", kPlaneBones);
    // Taking off on the nose wheel alone: level, on the ground.
    plane.airborneMode = eChassisAirborne::ModeTakingOff;
    plane.FlightStep(Vector2(100, 50), Vector2(1, 0));
    EXPECT_EQ(plane.groundContact, 0) << "the nose wheel touches: one point less one front point";
    EXPECT_NEAR(plane.attitude.T.z, 0.0f, 1e-3f);
    EXPECT_NEAR(plane.attitude.Z.z, 1.0f, 1e-5f);
    // Landing: the main wheels enter the count and the landing ends.
    plane.airborneMode = eChassisAirborne::ModeLanding;
    plane.FlightStep(Vector2(100, 50), Vector2(1, 0));
    // All three wheels touch now, and three less the one front point makes 2. The same step that
    // finds the contact also ends the landing.
    EXPECT_EQ(plane.groundContact, 2);
    EXPECT_EQ(plane.airborneMode, eChassisAirborne::ModeGround);
    // High above the ground nothing touches and it sinks at its climb rate.
    eChassisAirborne& high = Plane(0.0f, "", kPlaneBones);
    // The entity is lifted by hand after its wheels were set up on the ground. FlightStep takes
    // only a ground position and a heading, so the height has to come from the placement.
    high.owner->Placement().T.z = 400.0f;
    high.airborneMode = eChassisAirborne::ModeLanding;
    high.FlightStep(Vector2(100, 50), Vector2(1, 0));
    EXPECT_EQ(high.airborneMode, eChassisAirborne::ModeLanding);
    EXPECT_LT(high.verticalSpeed, 0.0f);
    // The height moves by the speed after this step's change, not by the one it had before.
    EXPECT_NEAR(high.attitude.T.z, 400.0f + Dt() * high.verticalSpeed, 1e-3f);
}

TEST(AirbornePathCost, RejectsKinksAndReversingAndCountsForwardAndSwitches)
{
    eChassisAirborne plane;
    Locomotion::PathStatistics s;
    s.forwardLength = 1000.0f;
    s.switches = 2;
    // 1000 units are 50 m, which cost 50 * 0.15 = 7.5, and each change of gear adds 1, so the
    // whole comes to 9.5.
    EXPECT_FLOAT_EQ(plane.GetPathCost(s), 1000.0f * 0.05f * 0.15f + 2.0f);
    s.reverseLength = 1.0f;
    EXPECT_EQ(plane.GetPathCost(s), -1.0f) << "an aircraft never reverses";
    // Cleared again so that the kink alone is the reason for the next rejection; -1 stands for a
    // path that cannot be flown.
    s.reverseLength = 0.0f;
    s.kinkAngle = 0.1f;
    EXPECT_EQ(plane.GetPathCost(s), -1.0f);
}

TEST_F(AirborneChassis, TurnTowardTurnsAtMostItsRateAndNeverWaits)
{
    eChassisAirborne& plane = Plane(200.0f);
    plane.facing = Vector2(1, 0);
    const float rate = plane.GetTurnRate();
    // Returns true although the goal is a quarter turn away and only one rate of it has been
    // turned, so true does not mean that the heading is reached.
    EXPECT_TRUE(plane.TurnToward(Vector2(0, 1)));
    EXPECT_NEAR(std::atan2(plane.facing.y, plane.facing.x), rate, 1e-5f) << "counterclockwise, one rate";
    EXPECT_NEAR(plane.owner->GetPosition().x, 100.0f, 1e-4f) << "in place";
}

TEST_F(AirborneChassis, FlyingAPathHoldsItsSpeedBanksOnlyInTurnsAndEndsDone)
{
    eChassisAirborne& plane = Plane(0.0f);
    // Level flight: a climb would shorten the ground step.
    plane.airborneMode = eChassisAirborne::ModeFlying;
    plane.speed = plane.maxSpeed;
    plane.facing = Vector2(1, 0);
    // Circling left it in no gear: the path's forward gear must not turn its
    // speed backward.
    plane.gearDirection = 2;
    const float q = Dt();
    Locomotion::Path straight;
    // The line is 40 quants long at top speed, which is where the expected number of calls comes
    // from.
    straight.AppendLine(0, Vector2(100, 50), Vector2(100 + 40 * q * plane.maxSpeed, 50));
    Locomotion::PathCursor cursor;
    cursor.Reset(straight);
    Actor::eMoveTask task;
    // The task only points to the path and the cursor, so both must outlive the calls that use it.
    task.path = &straight;
    task.cursor = &cursor;
    int status = 0, quants = 0;
    // The bound of 100 turns a move that never finishes into a failed check instead of an endless
    // loop.
    for (; quants < 100 && status != Actor::StatusDone; ++quants) {
        status = plane.ExecuteMove(task, quants == 0 ? Actor::PhaseBegin : Actor::PhaseContinue);
        ASSERT_TRUE(status == Actor::StatusRunning || status == Actor::StatusDone) << status;
        EXPECT_EQ(plane.circleDirection, 0);
    }
    EXPECT_EQ(status, Actor::StatusDone);
    EXPECT_NEAR(float(quants), 40.0f, 2.0f) << "about one step of the top speed a quant";
    EXPECT_EQ(plane.bankWindow.Average(), 0.0f) << "a straight line gives no bank";
    EXPECT_EQ(plane.ExecuteMove(task, Actor::PhaseEnd), Actor::StatusDone);

    // A square corner within the step, tighter than the turn radius: a left
    // bank of the whole limit.
    eChassisAirborne& turning = Plane(0.0f);
    turning.airborneMode = eChassisAirborne::ModeFlying;
    turning.speed = turning.maxSpeed;
    turning.facing = Vector2(1, 0);
    Locomotion::Path corner;
    const Vector3 at = turning.owner->GetPosition();
    corner.AppendLine(0, Vector2(at.x, at.y), Vector2(at.x + 1, at.y));
    corner.AppendLine(1, Vector2(at.x + 1, at.y), Vector2(at.x + 1, at.y + 400));
    // The cursor is used again, so it must be reset to the new path, and the task's path changed
    // with it, before the move begins.
    cursor.Reset(corner);
    task.path = &corner;
    turning.ExecuteMove(task, Actor::PhaseBegin);
    EXPECT_NEAR(turning.bankWindow.Average(), turning.maxSideSlope, 1e-5f);
    EXPECT_GT(turning.turnSpeed, 0.0f) << "counterclockwise";
}

TEST_F(AirborneChassis, AWreckStartsBrokenSpinningAboutItsNoseOnOneTaggedDraw)
{
    eChassisAirborne& plane = Plane(200.0f);
    // Set above 0 so that the drop to 0 on breaking can be seen.
    plane.altitude = 10.0f;
    std::unique_ptr<Physics::eBodySimulator> simulator =
        Physics::CreateSimulator(eTag("airborne"), *plane.owner);
    ASSERT_NE(simulator, nullptr);
    EXPECT_STREQ(simulator->GetName(), "airborne");
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    const int from = XRndTagRing::Position();
    simulator->OnSimulationChanged(true);
    XRnd::SetCurrent(previous);
    EXPECT_EQ(TagsSince(from, "rnd:asim.st"), 1);
    EXPECT_TRUE(plane.IsBroken());
    EXPECT_EQ(plane.altitude, 0.0f) << "broken: no altitude to hold";
    const Vector3 w = simulator->GetAngularVelocity();
    const Vector3& nose = plane.owner->GetPlacement().X;
    // The z part of the cross product of nose and spin: it is 0 when the two point along the same
    // line on the ground plane.
    EXPECT_NEAR(w.y * nose.x - w.x * nose.y, 0.0f, 1e-9f) << "about the forward axis";
    // The dot product gives the spin about the nose, at most 30 degrees a second either way, or
    // about 0.00052 radians per millisecond.
    EXPECT_LE(std::fabs(w.x * nose.x + w.y * nose.y + w.z * nose.z), 30.0f * 0.017453292f / 1000.0f);
}

TEST_F(AirborneChassis, TakingOffStartsTheOwnersTakeoffDelayOfOneSecond)
{
    eChassisAirborne& plane = Plane(0.0f);
    plane.airborneMode = eChassisAirborne::ModeTakingOff;
    plane.altitudeIsZero = 0;
    plane.SetTargetAltitude(30.0f);
    // Taken before the quant that starts the delay, so the due time can be measured against it:
    // 1000 ms, give or take 50.
    const int32_t now = eQuantControl::Instance().GetGameTime();
    plane.Quant();
    ASSERT_EQ(plane.airborneMode, eChassisAirborne::ModeFlying);
    const auto& delays = plane.owner->EnsureInteractionHandler().Delays();
    const auto takeoff = std::find_if(delays.begin(), delays.end(), [](const auto& d) { return d.name == eTag("takeoff"); });
    ASSERT_NE(takeoff, delays.end());
    EXPECT_NEAR(takeoff->due - now, 1000, 50);
    // Already flying: a new altitude starts no second one.
    plane.SetTargetAltitude(40.0f);
    plane.Quant();
    // Still one entry: the delay belongs to the change from taking off to flying, not to each new
    // altitude.
    EXPECT_EQ(std::count_if(delays.begin(), delays.end(), [](const auto& d) { return d.name == eTag("takeoff"); }), 1);
}

TEST_F(AirborneChassis, AWreckDampsLittleInTheAirPlainlyOnceDownAndGetsNoWingForceOnTheGround)
{
    eChassisAirborne& plane = Plane(200.0f);
    std::unique_ptr<Physics::eBodySimulator> simulator = Physics::CreateSimulator(eTag("airborne"), *plane.owner);
    ASSERT_NE(simulator, nullptr);
    Physics::eRigidBody& body = simulator->GetBody();
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    simulator->OnSimulationChanged(true);
    XRnd::SetCurrent(previous);
    EXPECT_EQ(body.GetLinearDamping(), 20000.0f);
    EXPECT_EQ(body.GetAngularDamping(), 20000.0f);
    simulator->OnGroundedChanged(false);
    EXPECT_EQ(body.GetLinearDamping(), 20000.0f) << "leaving the ground changes nothing";
    simulator->OnGroundedChanged(true);
    EXPECT_EQ(body.GetLinearDamping(), 2000.0f);
    EXPECT_EQ(body.GetAngularDamping(), 2000.0f);

    // The same step of a wreck with both wings, in the air and on the ground:
    // only the one in the air is lifted.
    plane.wreckParts = eChassisAirborne::WingLeft | eChassisAirborne::WingRight;
    const Matrix34 start = plane.owner->GetPlacement();
    // Half the top speed gives half the lift, well under the cap of three quarters.
    const float along = 0.5f * plane.GetMaxSpeed();
    // Runs one simulation step from a fixed start and returns the vertical speed. It resets the
    // placement, body, damping, spin and velocity, because the step before may have changed them;
    // only the grounded state may differ between the two calls.
    const auto stepUp = [&](bool grounded) {
        plane.owner->SetGrounded(grounded);
        plane.owner->Placement() = start;
        simulator->PlaceBody(start);
        // Set after the grounded state and to the same values both times, so a lower ground
        // damping cannot pass for a difference in lift.
        body.SetDamping(20000.0f, 20000.0f);
        simulator->SetAngularVelocity(Vector3(0.0f, 0.0f, 0.0f));
        simulator->SetVelocity(Vector3(start.X.x * along, start.X.y * along, 0.0f));
        simulator->SimulateMovement();
        return simulator->GetVelocity().z;
    };
    const float inAir = stepUp(false);
    const float down = stepUp(true);
    const Vector3 lift =
        eChassisAirborne::WreckForce(plane.wreckParts, along, plane.GetMaxSpeed(), start.Z, start.X, 0.0f);
    ASSERT_GT(lift.z, 0.0f);
    // Whatever acts equally in both steps, such as gravity, cancels in the difference. What
    // remains is the lift times one quant, checked to within a tenth.
    EXPECT_NEAR(inAir - down, lift.z * Dt(), 0.1f * lift.z * Dt());
}
