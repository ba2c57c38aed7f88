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

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace ActorTest;
using Actor::eChassisAirborne;

namespace {

class AirborneChassis : public eActorFixture
{
protected:
    void TearDown() override
    {
        m_keep.clear();
        eActorFixture::TearDown();
    }
    void Read(eChassisAirborne& chassis, const std::string& blocks)
    {
        const std::string name = "/entity/test/plane" + std::to_string(++m_files) + ".def";
        Put(name, blocks);
        eSDLReader reader(name, eSDLKeywordList(nullptr));
        chassis.Load(reader);
    }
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
    eChassisAirborne& Plane(float height, const std::string& blocks = "")
    {
        const std::string id = std::to_string(++m_files);
        eGameEntity* prototype =
            Define("plane" + id, "{actor {Chassis \"wheel\"} {Chassis \"airborne\" " + blocks + "}}");
        eRefPtr<eGameEntity> spawned = Spawn(*prototype, Vector3(100, 50, height));
        m_keep.push_back(spawned);
        eActor* actor = eActor::Cast(spawned.Get());
        actor->SetOperatable(true);
        actor->GetChassis().driverPlaces.places.Clear();
        Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(actor);
        manager->SetCurrent(manager->Find(eTag("airborne")), false);
        auto& plane = dynamic_cast<eChassisAirborne&>(actor->GetChassis());
        plane.fuel.remain = 1e6f;
        return plane;
    }
    std::vector<eRefPtr<eGameEntity>> m_keep;
    int m_files = 0;
};

float Dt()
{
    return float(eQuantControl::Instance().GetQuantPeriod());
}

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
    const float a = 0.001f, vmax = 0.1f, q = 10.0f;
    struct Case
    {
        const char* name;
        float z, target, speed;
        float wantSpeed, wantZ;
    };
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
        EXPECT_NEAR(step.z, c.wantZ, 1e-3f);
    }
}

TEST(AirborneWreck, LiftNeedsBothWingsAndSpeedAndThrustNeverLifts)
{
    using W = eChassisAirborne;
    const float g = 9.81f * 20.0f / 1000000.0f;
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
    EXPECT_NEAR(plane.bankRate, 90.0f * 0.017453292f / 1000.0f, 1e-9f);
    EXPECT_FLOAT_EQ(plane.bankLimit, 30.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(plane.maxElevationSpeed, 0.2f);
    EXPECT_FLOAT_EQ(plane.elevationAcceleration, 4.0f * 20.0f / 1e6f);
    EXPECT_NEAR(plane.maxClimbAngle, std::atan(0.2f / plane.maxSpeed), 1e-6f);
    for (const char* bad : {"{maxElevationSpeed 0}", "{elevationAcceleration -1}"}) {
        SCOPED_TRACE(bad);
        eChassisAirborne other;
        const std::string error = FatalOf([&] { Read(other, bad); });
        EXPECT_NE(error.find("must be above 0"), std::string::npos) << error;
        EXPECT_NE(error.find("/entity/test/plane"), std::string::npos) << error;
    }
}

TEST_F(AirborneChassis, DirectControlCapsTheAltitudeAndOrdersDoNot)
{
    eChassisAirborne& plane = Plane(0.0f);
    plane.SetTargetAltitude(400.0f);
    EXPECT_FLOAT_EQ(plane.altitude, 400.0f) << "an order is not capped";
    EXPECT_EQ(plane.modeCheckPending, 1);
    plane.manualBits = Actor::eChassis::ManualControl;
    plane.SetTargetAltitude(300.0f);
    EXPECT_FLOAT_EQ(plane.altitude, 50.0f);
}

TEST_F(AirborneChassis, TakesOffLandsAndFinishesOnTheGround)
{
    eChassisAirborne& plane = Plane(0.0f);
    plane.airborneMode = eChassisAirborne::ModeTakingOff;
    plane.altitudeIsZero = 0;
    plane.SetTargetAltitude(30.0f);
    plane.Quant();
    EXPECT_EQ(plane.airborneMode, eChassisAirborne::ModeFlying);
    EXPECT_EQ(plane.modeCheckPending, 0);
    plane.SetTargetAltitude(0.0f);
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
    plane.bankRate = 0.0001f;
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    const int from = XRndTagRing::Position();
    const float q = Dt();
    float previousBank = 0.0f;
    for (int i = 0; i < 20; ++i) {
        plane.Quant();
        EXPECT_LE(std::fabs(plane.bankAngle - previousBank), plane.bankRate * q + 1e-6f) << i;
        previousBank = plane.bankAngle;
    }
    EXPECT_NE(plane.circleDirection, 0) << "circling without an order";
    EXPECT_EQ(TagsSince(from, "rnd:a.cair.ms"), 20) << "the tag on every circling quant, one draw";
    XRnd::SetCurrent(previous);
    EXPECT_GT(plane.owner->GetPosition().z, 0.0f) << "climbing toward 200 units";
    EXPECT_NE(plane.bankAngle, 0.0f) << "a circle banks";
    EXPECT_LE(std::fabs(plane.bankAngle), plane.bankLimit);
    // Under direct control the circling ends.
    plane.manualBits = Actor::eChassis::ManualControl;
    plane.DriveQuant();
    EXPECT_EQ(plane.circleDirection, 0);
}

TEST_F(AirborneChassis, ASavedAircraftReadsBackItsFlight)
{
    Scene::SetSaveContentMask(Scene::SaveGameState);
    eChassisAirborne& plane = Plane(0.0f);
    plane.airborneMode = eChassisAirborne::ModeFlying;
    plane.altitude = 10.0f;
    plane.speed = plane.maxSpeed;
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
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_NE(text.find("AirborneMode 1"), std::string::npos) << text;
    eChassisAirborne back;
    Read(back, text);
    Scene::SetSaveContentMask(0);
    EXPECT_EQ(back.airborneMode, plane.airborneMode);
    EXPECT_EQ(back.verticalSpeed, plane.verticalSpeed);
    EXPECT_EQ(back.altitude, plane.altitude) << text;
    EXPECT_EQ(back.bankAngle, plane.bankAngle);
    EXPECT_EQ(back.circleDirection, plane.circleDirection);
    EXPECT_EQ(back.climbRatio, plane.climbRatio);
    EXPECT_EQ(back.bankWindow.Average(), plane.bankWindow.Average());
    EXPECT_EQ(back.bankWindow.Size(), plane.bankWindow.Size());
}
