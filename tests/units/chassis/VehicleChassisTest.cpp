// The vehicle and wheel chassis: the drive constants a "Locomotion" block
// gives and the errors it refuses, the fuel reserve's clamps, the speed
// controllers' corner cases, turning toward a heading, the ground samples
// and fit under support points, the wheel and support bones of a skeleton,
// the wheel chassis's steering on paths and under the player's keys, and
// the track chassis's turns on the spot and swerves.
#include "tests/units/ActorTestSupport.h"
#include "tests/entity/TerrainFixture.h"

#include "animation/eIkBone.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "entity/eSkeleton.h"
#include "entity/eColliderProfiles.h"
#include "entity/eVolume.h"
#include "entity/physics/eCollisionPair.h"
#include "entity/physics/eRigidBody.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "units/actor/eActorComponent.h"
#include "units/chassis/eChassisManager.h"
#include "units/chassis/eChassisRailway.h"
#include "units/chassis/eChassisTrack.h"
#include "units/chassis/eChassisVehicle.h"
#include "units/chassis/eChassisWheel.h"
#include "units/chassis/eLocomotionPath.h"
#include "units/chassis/eTrajectory.h"
#include "units/chassis/eTracks.h"
#include "visuals/eMultiMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace ActorTest;

namespace {

// Turns km/h into engine units per millisecond, where a metre is 20 units: 36 km/h is 10 m/s, 200
// units a second, so 36 / 180 = 0.2.
constexpr float kKmh = 1.0f / 180.0f;

// Base of the chassis tests. A test either reads a chassis alone from a text block with Read,
// which needs no actor, or spawns a whole actor with Car when it needs a skeleton, a placement or
// a brain.
class VehicleChassis : public eActorFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first and the bone kinds are registered on top of it; TearDown
        // takes them down in the opposite order.
        eActorFixture::SetUp();
        Bone::RegisterIkBones();
    }
    void TearDown() override
    {
        // The entity references go first, while the territory and the bone kinds are still there.
        // Clearing them after those releases would let entities outlive what they stand on and are
        // built from.
        m_keep.clear();
        Terrain::ReleaseTerritory();
        Bone::ReleaseIkBones();
        eActorFixture::TearDown();
    }
    // Loads a chassis the way a definition file would: the blocks are written to a new file and a
    // reader on it is handed to Load. The reader knows the file's name, so errors can be checked
    // for naming it.
    template <class C> void Read(C& chassis, const std::string& blocks)
    {
        // The counter gives each call its own file, so a second Read in one test never sees the
        // first one's text. The error tests search for the "/entity/test/car" part, so the two
        // must change together.
        const std::string name = "/entity/test/car" + std::to_string(++m_files) + ".def";
        Put(name, blocks);
        eSDLReader reader(name, eSDLKeywordList(nullptr));
        chassis.Load(reader);
    }
    // Runs the code and returns the text of its fatal error, or an empty string when it ends
    // normally. Another kind of exception is not caught and fails the test through gtest.
    static std::string FatalOf(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const TestSupport::FatalError& error) {
            // The message and the report are joined, so a test can look for the wording and for
            // the file and line in one string.
            return std::string(error.what()) + "\n" + error.report;
        }
        return std::string();
    }
    // A spawned actor on the skeleton with a wheel chassis of the blocks.
    eActor* Car(const std::string& bones, const std::string& chassis = "", const char* brain = "")
    {
        // One number names both the skeleton file and the prototype, so several cars in one test
        // do not share either.
        const std::string id = std::to_string(++m_files);
        Put("/mesh/t/car" + id + ".bone", "{bone \"car\" " + bones + "}");
        eGameEntity* prototype = Define("car" + id, "{actor {Skeleton \"/mesh/t/car" + id + ".bone\"} {Chassis \"wheel\" " +
                                                        chassis + "} " + brain + "}");
        // The path tests rely on this spot: their paths start at (100, 50), right under the car,
        // so that it needs no approach.
        eRefPtr<eGameEntity> spawned = Spawn(*prototype, Vector3(100, 50, 0));
        // Car returns a raw pointer, so a counted reference has to be stored before the local one
        // goes out of scope.
        m_keep.push_back(spawned);
        // The cast can give null, and Car passes that on; callers check the result with ASSERT_NE
        // before they use it.
        eActor* actor = eActor::Cast(spawned.Get());
        if (actor) {
            // Crewed and with no driver's seat to man: free to drive.
            actor->SetOperatable(true);
            // With no place left in the list no driver has to be seated, so the movement tests run
            // on an empty car.
            actor->GetChassis().driverPlaces.places.Clear();
        }
        return actor;
    }
    static Actor::eChassisWheel& WheelOf(eActor& actor)
    {
        // Casting to a reference throws std::bad_cast when the actor has another kind of chassis,
        // so a wrong definition fails here and not through a bad pointer later.
        return dynamic_cast<Actor::eChassisWheel&>(actor.GetChassis());
    }
    // Holds the spawned entities for the length of a test; the raw actor pointers that the helpers
    // return rest on these references.
    std::vector<eRefPtr<eGameEntity>> m_keep;
    // Starts again at 0 for each test, because gtest builds a new fixture object per test. Within
    // a test it only grows, which keeps file and prototype names apart.
    int m_files = 0;
};

// Counts the samples a chassis hands out.
class eCounting : public Actor::eSupportPointsProcessor
{
public:
    // Keeps the points in the order they arrive, so a test can check one by its index as well as
    // the number of them.
    void Process(const Vector3& point) override { points.push_back(point); }
    std::vector<Vector3> points;
};

// The truck that most expected numbers come from. Parameters are in metres and degrees, positions
// in units: a wheel radius of 0.5 is 10 units, and the pivots at 40 and -40 give a wheelbase of
// 80. Just "wheel_fl" has a radius of its own; the other three wheels depend on "basis".
const char kTruckBones[] = R"(
  {Bone "basis" {Parameters "wheelradius=0.5;steerMax=30"}}
  {Bone "pivot_front" {Position 40 0 0}}
  {Bone "pivot_back" {Position -40 0 0}}
  {Bone revolute "steer" {Position 40 26 10} {Bone revolute "wheel_fl" {Parameters "radius=0.5"}}}
  {Bone revolute "steer" {Position 40 -26 10} {Bone revolute "wheel_fr"}}
  {Bone revolute "wheel_rl" {Position -40 26 10}}
  {Bone revolute "wheel_rr" {Position -40 -26 10}}
)";

} // namespace

TEST_F(VehicleChassis, LocomotionGivesTheDriveConstantsAndWithoutItTheConstructorsStay)
{
    // No actor is behind this chassis: reading the constants needs the text alone.
    Actor::eChassisWheel plain;
    Read(plain, "{DontUseSlope}");
    // 25 km/h is about 0.139 units per millisecond. It is the top speed both with no Locomotion
    // block and with an empty one, so the two cases below differ by their times and not by their
    // speed.
    const float v = 25.0f * kKmh;
    EXPECT_FLOAT_EQ(plain.stopDeceleration, v / 2000.0f) << "stop time 2 s without a block";
    // Two terms, top speed over StartTime and top speed over StopTime. They are equal here, both
    // times being 2 s.
    EXPECT_FLOAT_EQ(plain.acceleration, v / 2000.0f + v / 2000.0f);
    // 30 degrees a second, written as radians per millisecond. An empty Locomotion block replaces
    // it below by a full turn a second, so writing the block with nothing in it is not the same as
    // leaving it out.
    EXPECT_FLOAT_EQ(plain.turnRate, 30.0f * 3.14159265f / 180000.0f);
    EXPECT_TRUE(plain.vehicleFlags & Actor::eChassisVehicle::DontUseSlope);

    Actor::eChassisWheel defaults;
    Read(defaults, "{Locomotion}");
    EXPECT_FLOAT_EQ(defaults.stopDeceleration, v / 1000.0f) << "the block's own defaults: 1 s";
    EXPECT_FLOAT_EQ(defaults.turnRate, 6.2831855f / 1000.0f);

    Actor::eChassisWheel car;
    // Times are in seconds and SteerOn is in degrees a second. The four times all differ, so a
    // constant made from the wrong one would show.
    Read(car, "{Locomotion {MaxSpeed 36} {StartTime 4} {BrakeTime 1} {StopTime 8} {TurnTime 10} {SteerOn 90}}");
    const float top = 36.0f * kKmh;
    EXPECT_FLOAT_EQ(car.maxSpeed, top);
    EXPECT_FLOAT_EQ(car.stopDeceleration, top / 8000.0f);
    // The coasting share is taken off the braking: 0.2 / 1000 - 0.2 / 8000 = 0.000175 units per
    // millisecond squared.
    EXPECT_FLOAT_EQ(car.brakeDeceleration, top / 1000.0f - top / 8000.0f);
    // Here the coasting share is added: 0.2 / 4000 + 0.2 / 8000 = 0.000075.
    EXPECT_FLOAT_EQ(car.acceleration, top / 4000.0f + top / 8000.0f);
    EXPECT_FLOAT_EQ(car.steerOnRate, 90.0f * 3.14159265f / 180000.0f);
    // Mode 1 runs at 0.67 of the top speed when no Speed block has set it: 0.67 * 0.2 = 0.134,
    // about 24 km/h.
    EXPECT_FLOAT_EQ(car.GetModeSpeed(1, 0), 0.67f * top) << "mode speeds follow the maximum";

    // A "Speed" block before "Locomotion" is overwritten; after it, it wins.
    Actor::eChassisWheel before, after;
    // Blocks are applied in the order they are written. Locomotion recomputes the mode speeds from
    // its maximum, so the earlier 30 km/h is lost and 0.134 comes out; in the other order 30 / 180
    // = 0.167 stays.
    Read(before, "{Speed {Normal 30}} {Locomotion {MaxSpeed 36}}");
    Read(after, "{Locomotion {MaxSpeed 36}} {Speed {Normal 30}}");
    EXPECT_FLOAT_EQ(before.GetModeSpeed(1, 0), 0.67f * top);
    EXPECT_FLOAT_EQ(after.GetModeSpeed(1, 0), 30.0f * kKmh);
}

TEST_F(VehicleChassis, GearsAndTimesTheDriveDividesByAreCheckedNamingTheFile)
{
    struct eCase
    {
        const char* text;
        // Part of the message is enough: the check searches for it inside the whole error text.
        const char* error; // empty: accepted
    };
    // The gear rows sit at the limits: five ratios fit and a sixth is one too many, two equal
    // ratios already break the ascending order, and a ratio of 0 is refused for the rear gears as
    // well. The last three rows put an unknown word into three different blocks, each of which has
    // to refuse it.
    const eCase cases[] = {
        {"{Locomotion {Gears 0.2 0.4 0.6 0.8 1}}", ""},
        {"{Locomotion {Gears 0.2 0.4 0.6 0.8 0.9 1}}", "Too many gears specified"},
        {"{Locomotion {Gears 0.3 0.3}}", "Gear ratios must have ascending order"},
        {"{Locomotion {RearGears 0 0.5}}", "A gear ratio must be above 0"},
        {"{Locomotion {StartTime 0}}", "StartTime must be above 0"},
        {"{Locomotion {StopTime -1}}", "StopTime must be above 0"},
        {"{Locomotion {TurnTime 0}}", "TurnTime must be above 0"},
        {"{Locomotion {Wheels 4}}", "unexpected token"},
        {"{FuelBag {Litres 4}}", "unexpected token"},
        {"{Speed {Reverse 4}}", "unexpected token"},
    };
    for (const eCase& c : cases) {
        // A new chassis for each row, so a load that was broken off half way leaves nothing behind
        // for the next one.
        Actor::eChassisWheel car;
        const std::string error = FatalOf([&] { Read(car, c.text); });
        if (!*c.error) {
            EXPECT_EQ(error, "") << c.text;
            // An accepted block must also have stored its ratios, not just passed without an
            // error.
            EXPECT_EQ(car.forwardGears.count, 5);
            continue;
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
        EXPECT_NE(error.find("/entity/test/car"), std::string::npos) << error;
    }
}

// A train brakes by what its BrakeTime adds to its StopTime's coasting: a
// BrakeTime at or above the StopTime leaves it no brakes, and the reading
// refuses it naming the file and line. A road vehicle brakes by both
// together and keeps such a block.
TEST_F(VehicleChassis, ARailwayBrakeTimeAtOrAboveItsStopTimeIsRefused)
{
    struct eCase
    {
        const char* text;
        bool railway;
        bool refused;
    };
    // For a train the brake is top / BrakeTime - top / StopTime. With 1.5 and 8 s that is above 0,
    // with 8 and 8 it is exactly 0, with 9 and 8 it is negative. The fourth row gives no
    // BrakeTime, so the block's default is what has to lie below 0.4. The last row is the second
    // one read by a road vehicle, which takes it.
    const eCase cases[] = {
        {"{Locomotion {MaxSpeed 10} {BrakeTime 1.5} {StopTime 8}}", true, false},
        {"{Locomotion {MaxSpeed 10} {BrakeTime 8} {StopTime 8}}", true, true},
        {"{Locomotion {MaxSpeed 10} {BrakeTime 9} {StopTime 8}}", true, true},
        {"{Locomotion {MaxSpeed 10} {StopTime 0.4}}", true, true},
        {"{Locomotion {MaxSpeed 10} {BrakeTime 8} {StopTime 8}}", false, false},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A refused load throws out of Read, so the check of the brake value inside runs only for
        // a train that was accepted.
        const std::string error = FatalOf([&] {
            if (c.railway) {
                Actor::eChassisRailway train;
                Read(train, c.text);
                EXPECT_GT(train.brakeDeceleration, 0.0f);
            } else {
                Actor::eChassisWheel car;
                Read(car, c.text);
            }
        });
        if (!c.refused) {
            EXPECT_EQ(error, "");
            continue;
        }
        EXPECT_NE(error.find("must be below StopTime"), std::string::npos) << error;
        EXPECT_NE(error.find("/entity/test/car"), std::string::npos) << error;
        // The whole block is a single line of text, so the line to be named is 1.
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
}

TEST_F(VehicleChassis, TheFuelReserveKeepsItsRemainBetweenZeroAndTheVolume)
{
    Actor::eChassisWheel car;
    // Remain is written before Volume and above it, so the clamp cannot depend on the volume
    // having been read first.
    Read(car, "{FuelBag {Fuel \"diesel petrol\"} {Rate 100} {Remain 90} {Volume 50}}");
    Actor::eFuelBag& fuel = car.fuel;
    EXPECT_TRUE(fuel.IsActive());
    EXPECT_TRUE(fuel.kinds.Contains(eTag("petrol")));
    // The rate is given per kilometre and kept per unit of way: a kilometre is 20000 units, so 100
    // becomes 0.005.
    EXPECT_FLOAT_EQ(fuel.rate, 100.0f / 20000.0f);
    EXPECT_FLOAT_EQ(fuel.remain, 50.0f) << "a remain above the volume is clamped";
    EXPECT_EQ(fuel.owner, &car);

    struct eCase
    {
        const char* what;
        float start;
        // A pointer to a member function lets one table drive Refill, Consume and SetRemain, which
        // all take an amount and return one.
        float (Actor::eFuelBag::*call)(float);
        float amount;
        float result;
        float remain;
    };
    // Refill and Consume return what really went in or out: 20 into 45 of 50 gives 5, and 5 out of
    // 3 gives 3. A negative amount moves nothing, so neither can be used as the other. SetRemain
    // returns the value it stored after clamping.
    const eCase cases[] = {
        {"refill a full one", 50.0f, &Actor::eFuelBag::Refill, 5.0f, 0.0f, 50.0f},
        {"refill past full", 45.0f, &Actor::eFuelBag::Refill, 20.0f, 5.0f, 50.0f},
        {"refill negative", 30.0f, &Actor::eFuelBag::Refill, -20.0f, 0.0f, 30.0f},
        {"consume past empty", 3.0f, &Actor::eFuelBag::Consume, 5.0f, 3.0f, 0.0f},
        {"consume negative", 3.0f, &Actor::eFuelBag::Consume, -5.0f, 0.0f, 3.0f},
        {"set below 0", 3.0f, &Actor::eFuelBag::SetRemain, -5.0f, 0.0f, 0.0f},
        {"set above the volume", 3.0f, &Actor::eFuelBag::SetRemain, 51.0f, 50.0f, 50.0f},
        {"set to not a number", 3.0f, &Actor::eFuelBag::SetRemain, std::nanf(""), 0.0f, 0.0f},
    };
    for (const eCase& c : cases) {
        // Written straight into the field, so that each row starts from its own number whatever
        // the row before left.
        fuel.remain = c.start;
        EXPECT_FLOAT_EQ((fuel.*c.call)(c.amount), c.result) << c.what;
        // This also catches a stored NaN, since NaN compares unequal to everything, the expected 0
        // included.
        EXPECT_FLOAT_EQ(fuel.remain, c.remain) << c.what;
    }

    // After a bad value a refill mends it.
    fuel.SetRemain(std::nanf(""));
    // The full 10 go in only if the remain had become a real 0: a sum with NaN would stay NaN.
    EXPECT_FLOAT_EQ(fuel.Refill(10.0f), 10.0f);
    EXPECT_FLOAT_EQ(fuel.remain, 10.0f);
    // A capacity written below 0 holds nothing: the remain never goes below 0.
    Actor::eChassisWheel broken;
    // No Remain is given, and the volume of -1 lies below the lower clamp. Both limits cannot hold
    // at once, and 0 has to win over the volume.
    Read(broken, "{FuelBag {Fuel \"diesel\"} {Volume -1}}");
    EXPECT_FLOAT_EQ(broken.fuel.SetRemain(0.5f), 0.0f);
    EXPECT_FLOAT_EQ(broken.fuel.Refill(2.0f), 0.0f);
    EXPECT_FLOAT_EQ(broken.fuel.remain, 0.0f);

    // A copy takes the values; its owner stays the copy.
    Actor::eChassisWheel copy;
    copy.CopyFrom(car, 2);
    // The owner points back at the chassis that holds the tank. Copied along with the values, it
    // would leave the copy's tank pointing at the source chassis.
    EXPECT_EQ(copy.fuel.owner, &copy);
    EXPECT_FLOAT_EQ(copy.fuel.volume, 50.0f);
    EXPECT_TRUE(copy.fuel.IsActive());
}

TEST_F(VehicleChassis, FuelBurnsAtTheMaximumSpeedRateOnlyUnderBrainControlOneAndAnEmptyTankStops)
{
    // Remain starts at 5 of 10, away from both clamps, so the amount burnt shows in full.
    const std::string chassis = "{Locomotion {MaxSpeed 25}} {FuelBag {Fuel \"diesel\"} {Rate 100} {Volume 10} {Remain 5}}";
    // The two cars differ in the brain's Control value alone, so a difference in fuel can come
    // from nothing else.
    eActor* driven = Car(kTruckBones, chassis, "{Brain \"actor\" {Control 1}}");
    eActor* idle = Car(kTruckBones, chassis, "{Brain \"actor\" {Control 0}}");
    ASSERT_NE(driven, nullptr);
    ASSERT_NE(idle, nullptr);
    Actor::eChassisWheel& car = WheelOf(*driven);
    car.speed = 0.01f; // slower than the maximum: the burn does not care
    // The move is 10 units long and the speed is 0.01, yet neither sets the burn: by the way
    // driven it would be 10 * 0.005 = 0.05, by the current speed 20 * 0.01 * 0.005 = 0.001.
    car.MoveTo(Vector2(110, 50), Vector2(1, 0), 10.0f);
    // One quant of 20 ms at the top speed: 20 * 0.139 * 0.005, about 0.0139.
    const float expected = 20.0f * (25.0f / 180.0f) * 0.005f;
    EXPECT_NEAR(5.0f - car.fuel.remain, expected, 1e-6f);
    EXPECT_TRUE(car.signals & Actor::eChassis::SignalEngine);
    WheelOf(*idle).MoveTo(Vector2(110, 50), Vector2(1, 0), 10.0f);
    EXPECT_FLOAT_EQ(WheelOf(*idle).fuel.remain, 5.0f);

    EXPECT_TRUE(car.CanMove());
    // SetRemain leaves the reserve active, with its kinds still listed, which is the state that
    // stops the car. Clearing the kinds afterwards makes it inactive with the tank just as empty.
    car.fuel.SetRemain(0.0f);
    EXPECT_FALSE(car.CanMove()) << "an active empty reserve stops the vehicle";
    car.fuel.kinds.Clear();
    EXPECT_TRUE(car.CanMove()) << "an inactive reserve never does";
}

TEST_F(VehicleChassis, SpeedAndModeRequestsKeepToTheLimits)
{
    Actor::eChassisWheel car;
    Read(car, "{Locomotion {MaxSpeed 40}}");
    // Written straight into the field, so the mode and the speed stay as they were until the
    // requests below.
    car.movementModeLimit = 2;
    car.SetMovementSpeed(-1.0f);
    EXPECT_EQ(car.movementSpeed, 0.0f);
    EXPECT_EQ(car.movementMode, 0);
    // 1 unit per millisecond is 180 km/h, far above the maximum of 40 km/h, about 0.222, so the
    // cap has to act.
    car.SetMovementSpeed(1.0f);
    EXPECT_FLOAT_EQ(car.movementSpeed, car.maxSpeed) << "limit 2: the maximum alone caps";
    EXPECT_EQ(car.movementMode, 2);
    car.SetMovementModeLimit(1);
    // Two steps in this order: 4 folds into 2, then the limit of 1 lowers it. The speed follows
    // the mode that is left, 0.67 * 0.222, about 0.149, and not the one asked for.
    car.SetMovementMode(4);
    EXPECT_EQ(car.movementMode, 1) << "mode 4 folds into 2, lowered to the limit";
    EXPECT_FLOAT_EQ(car.movementSpeed, car.GetModeSpeed(1, 0));
}

TEST_F(VehicleChassis, ThePathControllerBrakesAtTheStopAndCannotClimbTheSteepestSlope)
{
    eActor* actor = Car(kTruckBones, "{Locomotion {MaxSpeed 36} {MaxSlope 20}}");
    ASSERT_NE(actor, nullptr);
    Actor::eChassisWheel& car = WheelOf(*actor);
    // Direction 0 is the forward gear: a positive speed drives ahead and a negative one is rolling
    // back.
    car.SetGearDirection(0);
    car.movementSpeed = car.maxSpeed;
    // The argument is the distance left to the stop. At 0 the controller brakes though the car
    // already stands; without a clamp the speed would go below 0 and the car would creep
    // backwards.
    car.UpdateSpeedOnPath(0.0f);
    EXPECT_EQ(car.speed, 0.0f) << "stop distance 0 at rest: braking clamps at 0";
    EXPECT_TRUE(car.signals & Actor::eChassis::SignalBrake);

    // The brake signal of the call before stays set until it is cleared, so it is removed before
    // the start is tried.
    car.signals = 0;
    car.UpdateSpeedOnPath(1000.0f);
    EXPECT_GT(car.speed, 0.0f) << "level ground: it starts";

    // Standing uphill on exactly the steepest slope: the drive step is 0.
    car.speed = 0.0f;
    // With this flag set, the slope values written by hand are the ones the two functions are
    // asked about.
    car.vehicleFlags |= Actor::eChassisVehicle::DontUseSlope;
    car.slope = car.maxSlope;
    car.slopeHeading = 0.0f;
    // The drive fades out toward MaxSlope and is exactly 0 on it, while the pull of the slope
    // still acts backwards. The two together are why the car cannot start there.
    EXPECT_EQ(car.UphillFactor(), 0.0f);
    EXPECT_LT(car.SlopePull(), 0.0f);
    // The slope angles stay as set while the flag is off only: set them by hand.
    car.vehicleFlags &= uint8_t(~Actor::eChassisVehicle::DontUseSlope);
    // Tilts the body's forward axis up by MaxSlope, 20 degrees: X is about (0.940, 0, 0.342) and Z
    // about (-0.342, 0, 0.940). Y stays level, and the three axes remain at right angles and of
    // length 1.
    Matrix34& m = actor->Placement();
    const float s = std::sin(car.maxSlope), c = std::cos(car.maxSlope);
    m.X = Vector3(c, 0, s);
    m.Y = Vector3(0, 1, 0);
    m.Z = Vector3(-s, 0, c);
    car.UpdateSpeedOnPath(1000.0f);
    EXPECT_NEAR(car.slope, car.maxSlope, 1e-4f);
    // Below 0 is accepted too, since the slope may roll the car back; only a start uphill would be
    // wrong.
    EXPECT_LE(car.speed, 0.0f) << "no start on the steepest slope";
}

TEST_F(VehicleChassis, ManualReversalBrakesThenWaitsTheGearSwitchDelay)
{
    eActor* actor = Car(kTruckBones, "{Locomotion {MaxSpeed 36} {GearSwitchDelay 0.1}}");
    ASSERT_NE(actor, nullptr);
    Actor::eChassisWheel& car = WheelOf(*actor);
    // ManualControl hands the car to the keys and the other bits are the keys held, so each change
    // of key writes both.
    car.manualBits = Actor::eChassis::ManualControl | Actor::eChassis::ManualForward;
    car.movementModeLimit = 2;
    // Long enough to gather some speed, so that the reversal has a rolling car to stop.
    for (int q = 0; q < 20; ++q)
        car.UpdateSpeedManual(true, 0.0f);
    EXPECT_GT(car.speed, 0.0f);
    EXPECT_EQ(car.directionSign, 1);
    car.manualBits = Actor::eChassis::ManualControl | Actor::eChassis::ManualBackward;
    car.UpdateSpeedManual(true, 0.0f);
    EXPECT_TRUE(car.braking);
    // The sign turns over in the first quant, before the car has stopped. The speed is measured
    // along the chosen direction, so the same forward roll is now a negative speed, and braking
    // brings it up to 0.
    EXPECT_EQ(car.directionSign, -1);
    EXPECT_LT(car.speed, 0.0f) << "still rolling forward: negative along the rear gear";
    int quants = 0;
    // The limit of 200 quants ends the loop if the braking never reaches 0; the ASSERT after it
    // then reports the failure.
    while (car.speed != 0.0f && quants < 200) {
        car.UpdateSpeedManual(true, 0.0f);
        ++quants;
    }
    ASSERT_EQ(car.speed, 0.0f);
    // The delay of 0.1 s is 100 ms, five quants of 20 ms, so one quant after the stop the car must
    // still be waiting.
    car.UpdateSpeedManual(true, 0.0f);
    EXPECT_EQ(car.speed, 0.0f) << "waits at rest before driving back";
}

TEST_F(VehicleChassis, TurnTowardStopsWithinTheToleranceAndTakesPiCounterclockwise)
{
    eActor* actor = Car(kTruckBones);
    ASSERT_NE(actor, nullptr);
    Actor::eChassisWheel& car = WheelOf(*actor);
    car.facing = Vector2(1, 0);
    // 0.004 radians off counts as arrived: the call returns true and leaves the facing alone.
    // Snapping to the target would make x 0.999992, which EXPECT_FLOAT_EQ tells from 1.
    EXPECT_TRUE(car.TurnToward(Vector2(std::cos(0.004f), std::sin(0.004f))));
    EXPECT_FLOAT_EQ(car.facing.x, 1.0f);
    // Straight behind, both ways round are equally long, so the sign of the angle alone decides
    // the direction of the turn.
    EXPECT_FALSE(car.TurnToward(Vector2(-1, 0)));
    EXPECT_GT(car.facing.y, 0.0f) << "exactly pi is not wrapped: counterclockwise";
    EXPECT_NEAR(std::atan2(car.facing.y, car.facing.x), car.GetTurnRate(), 1e-5f)
        << "one call turns by the rate itself";
}

TEST_F(VehicleChassis, GroundSamplesComeFromSupportPointsOrTheFallbackBoxRows)
{
    Actor::eChassisWheel car;
    const Vector3 forward(1, 0, 0), side(0, 1, 0), origin(0, 0, 0);
    struct eCase
    {
        float back, front;
        size_t samples;
    };
    // The number of samples follows the length of the box but never falls below six: 70 units give
    // 6, 120 give 10, and 10 give 6 again.
    const eCase cases[] = {{-35.0f, 35.0f, 6}, {-60.0f, 60.0f, 10}, {-5.0f, 5.0f, 6}};
    for (const eCase& c : cases) {
        car.supportBack = c.back;
        car.supportFront = c.front;
        // A new collector for each row, since points add up in it.
        eCounting count;
        car.SampleGround(count, forward, side, origin);
        EXPECT_EQ(count.points.size(), c.samples) << c.front - c.back;
    }
    // Two support points are not enough: the box rows are sampled.
    car.supportBack = -35.0f;
    car.supportFront = 35.0f;
    // Two points cannot span a plane, so they are passed over and the box, 70 units long again,
    // gives its six samples.
    car.supportPoints = {Vector3(10, 0, 0), Vector3(-10, 0, 0)};
    eCounting two;
    car.SampleGround(two, forward, side, origin);
    EXPECT_EQ(two.points.size(), 6u);
    // The third point switches the source: now there is one sample for each support point and none
    // from the box. Its height of 2 above the body's origin comes back as -2, with the origin at
    // height 0.
    car.supportPoints.push_back(Vector3(0, 10, 2));
    eCounting three;
    car.SampleGround(three, forward, side, origin);
    ASSERT_EQ(three.points.size(), 3u);
    EXPECT_FLOAT_EQ(three.points[2].z, -2.0f) << "the height that puts the contact on the ground";
}

TEST_F(VehicleChassis, TheBodyFitsTheGroundPlaneAndSamplesOnOneLineStandLevelOnTheirMeanHeight)
{
    // A ramp rising 0.1 a unit eastward: the ground at x = 150 is 20 + 15 = 35. TearDown releases
    // it, so it does not reach the next test.
    TerrainTest::GroundFrom(40, 40, 0.0f, 0.0f, [](float x, float) { return 20.0f + 0.1f * x; });
    eActor* actor = Car(kTruckBones);
    ASSERT_NE(actor, nullptr);
    Actor::eChassisWheel& car = WheelOf(*actor);
    Matrix34 out;
    const Vector3 at(150, 150, 0), east(1, 0, 0);
    // The position and heading are passed in, so the fit is made there and not at the spot where
    // the car was spawned.
    ASSERT_TRUE(car.FitToGround(out, &at, &east));
    const float ground = Terrain::GetTerritory()->GetHeight(150, 150);
    EXPECT_NEAR(out.T.z, ground, 0.05f);
    // The upright of the plane z = 0.1 x is (-0.1, 0, 1) divided by its length, sqrt(1.01), so Z.x
    // is about -0.0995. The forward axis (1, 0, 0.1), scaled the same way, gives X.z of about
    // 0.0995.
    EXPECT_NEAR(out.Z.x, -0.1f / std::sqrt(1.01f), 0.01f) << "the body leans back uphill";
    EXPECT_NEAR(out.X.z, 0.1f / std::sqrt(1.01f), 0.01f);

    // Three support points on one line give no plane.
    car.supportPoints = {Vector3(-20, 0, 0), Vector3(0, 0, 0), Vector3(20, 0, 0)};
    ASSERT_TRUE(car.FitToGround(out, &at, &east));
    EXPECT_NEAR(out.T.z, ground, 0.05f) << "the mean sample height, not 0 under the ground";
    EXPECT_FLOAT_EQ(out.Z.z, 1.0f);
}

// On level ground any heading fits to axes without negative zeros.
TEST_F(VehicleChassis, TheBodyOnLevelGroundHasAxesWithoutNegativeZeros)
{
    TerrainTest::GroundFrom(40, 40, 0.0f, 0.0f, [](float, float) { return 20.0f; });
    eActor* actor = Car(kTruckBones);
    ASSERT_NE(actor, nullptr);
    Actor::eChassisWheel& car = WheelOf(*actor);
    // Headings along both axes and across them, each with its opposite: zeros multiplied by
    // negative parts are where a -0 would come from.
    const Vector3 headings[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0.6f, 0.8f, 0}, {-0.6f, -0.8f, 0}};
    for (const Vector3& heading : headings) {
        Matrix34 out;
        const Vector3 at(150, 150, 0);
        ASSERT_TRUE(car.FitToGround(out, &at, &heading));
        const Vector3* axes[] = {&out.X, &out.Y, &out.Z};
        for (int a = 0; a < 3; ++a)
            for (float v : {axes[a]->x, axes[a]->y, axes[a]->z})
                EXPECT_FALSE(v == 0.0f && std::signbit(v))
                    << "axis " << a << " heading " << heading.x << " " << heading.y;
    }
}

TEST_F(VehicleChassis, SetupWheelsFindsRevoluteWheelsTheirRadiiAndTheSupportBones)
{
    // The added bones try the rules one at a time: a wheel by name that does not turn, a support
    // marked by its parameter, and two supports known by name with different capitals.
    eActor* actor = Car(std::string(kTruckBones) + R"(
  {Bone "WheelSpare" {Position -60 0 30}}
  {Bone "hitch" {Position -64 0 14} {Parameters "support;radius=0.2"}}
  {Bone "Support_front" {Position 50 0 8}}
  {Bone "support_back" {Position -50 0 8}})");
    ASSERT_NE(actor, nullptr);
    Actor::eChassisWheel& car = WheelOf(*actor);
    EXPECT_FLOAT_EQ(car.wheelRadius, 10.0f);
    ASSERT_EQ(car.wheels.size(), 4u) << "a bone named wheel that is not revolute is no wheel";
    // Wheels without a radius of their own take the one from "basis", so all four come out at 10.
    for (const auto& wheel : car.wheels)
        EXPECT_FLOAT_EQ(wheel.radius, 10.0f) << wheel.bone->GetNameTag().Str();
    ASSERT_EQ(car.supportPoints.size(), 3u);
    // "hitch" has a radius of 0.2 m, 4 units, so its contact point is at 14 - 4 = 10. The supports
    // found by name have none and use the wheel radius: 8 - 10 = -2, below the body's origin.
    EXPECT_NEAR(car.supportPoints[0].z, 14.0f - 4.0f, 1e-4f) << "lowered by its own radius";
    EXPECT_NEAR(car.supportPoints[1].z, 8.0f - 10.0f, 1e-4f) << "lowered by the wheel radius";
    EXPECT_FLOAT_EQ(car.wheelbase, 80.0f);
    EXPECT_NEAR(car.steerMax, 30.0f * 3.14159265f / 180.0f, 1e-6f);
    EXPECT_EQ(car.steerBones.size(), 2u);

    // Without "basis" a wheel without "radius" takes the tiny default; a
    // zero radius on "basis" or a wheel is fatal.
    eActor* bare = Car(R"({Bone revolute "wheel" {Position 10 0 10}})");
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(WheelOf(*bare).wheels.size(), 1u);
    // The default is tiny but not 0, because wheels roll by distance over radius and need
    // something to divide by.
    EXPECT_FLOAT_EQ(WheelOf(*bare).wheels[0].radius, 0.00001f);
    // The error comes while the car is being defined or spawned, so the whole Car call is wrapped
    // and not a later step.
    EXPECT_NE(FatalOf([&] { Car(R"({Bone "basis" {Parameters "wheelradius=0"}})"); }).find("Wheel radius is zero"),
              std::string::npos);
    const std::string zero = FatalOf([&] { Car(R"({Bone revolute "wheel_x" {Parameters "radius=0"}})"); });
    EXPECT_NE(zero.find("Invalid bone \"wheel_x\" radius in entity"), std::string::npos) << zero;
}

TEST_F(VehicleChassis, WheelsRollByDistanceOverRadiusAndPivotsSetTheAxles)
{
    eActor* actor = Car(kTruckBones);
    ASSERT_NE(actor, nullptr);
    Actor::eChassisWheel& car = WheelOf(*actor);
    // 5 units over a radius of 10 turn a wheel by 0.5 radians.
    car.RotateWheels(5.0f);
    for (const auto& wheel : car.wheels)
        EXPECT_NEAR(wheel.bone->GetValue(), 0.5f, 1e-6f);
    // Without a mark on a pivot the front axle steers and the rear one is fixed. Offsets are
    // measured along the body from its origin, so the rear one is negative.
    EXPECT_FLOAT_EQ(car.steeredAxleOffset, 40.0f);
    EXPECT_FLOAT_EQ(car.fixedAxleOffset, -40.0f);

    // "main" on the front pivot makes the front axle the fixed one.
    eActor* swapped = Car(R"({Bone "pivot_front" {Position 30 0 0} {Parameters "main"}} {Bone "pivot_back" {Position -50 0 0}})");
    ASSERT_NE(swapped, nullptr);
    EXPECT_FLOAT_EQ(WheelOf(*swapped).fixedAxleOffset, 30.0f);
    EXPECT_FLOAT_EQ(WheelOf(*swapped).steeredAxleOffset, -50.0f);

    // Coinciding pivots and a steering lock of 0 keep the defaults.
    eActor* odd = Car(R"({Bone "basis" {Parameters "steerMax=0"}} {Bone "pivot_front"} {Bone "pivot_back"})");
    ASSERT_NE(odd, nullptr);
    EXPECT_FLOAT_EQ(WheelOf(*odd).wheelbase, 100.0f);
    EXPECT_FLOAT_EQ(WheelOf(*odd).steerMax, 0.7853982f);
}

// The steering angle points the fixed axle along the path, atan(2 tan theta),
// past the keys' lock (30 degrees on this truck's basis): 45 degrees off
// gets atan(2). The quant turns the body by speed x tan(steering) /
// wheelbase, but never past the path's direction: 89.9 degrees off asks for
// nearly 90 degrees, whose tangent would turn it by many radians.
TEST_F(VehicleChassis, SteeringOnAPathPointsTheFixedAxleAlongItUnclampedAndNeverTurnsPastIt)
{
    struct eCase
    {
        float pathDegrees;
        float steer;
    };
    // 10 degrees off the path gives atan(2 * 0.1763), about 0.339 radians or 19.4 degrees. The
    // rows with opposite signs check that left and right mirror each other.
    const float ten = std::atan(2.0f * std::tan(10.0f * 3.14159265f / 180.0f));
    const float square = std::atan(2.0f * std::tan(89.9f * 3.14159265f / 180.0f));
    const eCase cases[] = {
        {0.0f, 0.0f}, {10.0f, ten}, {45.0f, 1.1071487f}, {-45.0f, -1.1071487f}, {89.9f, square}, {-89.9f, -square}};
    for (const eCase& c : cases) {
        eActor* actor = Car(kTruckBones);
        ASSERT_NE(actor, nullptr);
        Actor::eChassisWheel& car = WheelOf(*actor);
        const float a = c.pathDegrees * 3.14159265f / 180.0f;
        Locomotion::Path path;
        // The path starts where the car stands and leaves at the row's angle, so that angle is the
        // whole error in heading.
        path.AppendLine(0, Vector2(100, 50), Vector2(100 + 200 * std::cos(a), 50 + 200 * std::sin(a)));
        // MarkStops has to come before the flag below is cleared, since it works on the same path
        // and the test needs the cleared flag to last.
        path.MarkStops();
        // Already rolling: no turn on the spot to align first.
        path.tasks[0].SetFlag(Locomotion::Task::StartFromRest, false);
        Locomotion::PathCursor cursor;
        cursor.Reset(path);
        Actor::eMoveTask task;
        // The task holds plain pointers to the local path and cursor, so both must live until
        // ExecuteMove has returned.
        task.path = &path;
        task.cursor = &cursor;
        car.movementSpeed = car.maxSpeed;
        // A copy, because ExecuteMove turns the car's facing in place.
        const Vector2 before = car.facing;
        EXPECT_EQ(car.ExecuteMove(task, Actor::PhaseBegin), Actor::StatusRunning) << c.pathDegrees;
        EXPECT_NEAR(car.steerAngle, c.steer, 1e-4f) << c.pathDegrees;
        EXPECT_NE(car.speed, 0.0f);
        // The signed angle between the old and the new facing: the cross product gives the side
        // and the dot product the size, so a turn to the left counts as positive.
        const float turned = std::atan2(before.x * car.facing.y - before.y * car.facing.x,
                                        before.x * car.facing.x + before.y * car.facing.y);
        // The turn that the steering asks for in one quant of 20 ms. At 89.9 degrees off the
        // tangent is about 1146, which makes this 286 times the speed, in radians.
        const float asked = 20.0f * car.speed * std::tan(c.steer) / car.wheelbase;
        // Small requests are carried out as asked; once one would pass the path's direction, the
        // car ends on that direction instead.
        if (std::fabs(asked) <= std::fabs(a))
            EXPECT_NEAR(turned, asked, 1e-5f) << c.pathDegrees;
        else
            EXPECT_NEAR(turned, a, 1e-3f) << c.pathDegrees << ": to the path's direction, not " << asked;
        // The steering bones show the same angle as the chassis keeps, beyond the 30-degree lock
        // too.
        for (const auto& steer : car.steerBones)
            EXPECT_NEAR(static_cast<eRevoluteBone*>(steer)->GetValue(), c.steer, 1e-4f);
    }
}

TEST_F(VehicleChassis, ReversingAtThePathsStartBrakesInsteadOfLeavingIt)
{
    eActor* actor = Car(kTruckBones);
    ASSERT_NE(actor, nullptr);
    Actor::eChassisWheel& car = WheelOf(*actor);
    Locomotion::Path path;
    path.AppendLine(0, Vector2(100, 50), Vector2(300, 50));
    path.MarkStops();
    Locomotion::PathCursor cursor;
    cursor.Reset(path);
    Actor::eMoveTask task;
    task.path = &path;
    task.cursor = &cursor;
    car.SetGearDirection(0);
    // The cursor stands at the very start, so there is no path behind it to roll back along. The
    // speed has to be braked away without moving the body or the cursor.
    car.speed = -0.05f; // rolling back against the path
    car.movementSpeed = car.maxSpeed;
    car.ExecuteMove(task, Actor::PhaseContinue);
    EXPECT_TRUE(car.signals & Actor::eChassis::SignalBrake);
    EXPECT_EQ(car.speed, 0.0f);
    EXPECT_EQ(cursor.t, 0.0f);
    EXPECT_NEAR(actor->GetPosition().x, 100.0f, 1e-4f);
}

TEST_F(VehicleChassis, SteeringKeysBuildUpAndReturnAtTheirRates)
{
    eActor* actor = Car(kTruckBones, "{Locomotion {SteerOn 90} {SteerOff 45}}");
    ASSERT_NE(actor, nullptr);
    Actor::eChassisWheel& car = WheelOf(*actor);
    car.manualBits = Actor::eChassis::ManualControl;
    const float dt = float(eQuantControl::Instance().GetQuantPeriod());
    // The opposite key first returns by the off rate, then turns by the on rate.
    car.steerAngle = 0.3f;
    // The key asks for negative angles while the wheels still stand at 0.3, so a single quant does
    // both steps. At 20 ms the return takes 0.0157 and the turn 0.0314, leaving about 0.253.
    car.manualBits |= Actor::eChassis::ManualTurnA;
    car.DriveQuant();
    EXPECT_NEAR(car.steerAngle, 0.3f - dt * car.steerOffRate - dt * car.steerOnRate, 1e-6f);
    // No key: back toward straight, never past it.
    car.manualBits = Actor::eChassis::ManualControl;
    // Smaller than the 0.0157 one quant takes off, so without a stop at straight the wheels would
    // swing to the other side.
    car.steerAngle = 0.001f;
    car.DriveQuant();
    EXPECT_EQ(car.steerAngle, 0.0f);
    // Held long, it stops at the lock.
    car.manualBits |= Actor::eChassis::ManualTurnB;
    // At 90 degrees a second the 30-degree lock is reached after about 17 quants; the rest of the
    // 100 press against it.
    for (int q = 0; q < 100; ++q)
        car.DriveQuant();
    EXPECT_FLOAT_EQ(car.steerAngle, car.steerMax);
    EXPECT_FLOAT_EQ(car.turnSpeed, car.steerMax);
}

// A truck that stays out of the simulation and wakes a crate it touches
// pushes it: the physics sets the truck's pushing flag and adds the crate's
// mass to what the truck pushes this quant, once however many of the truck's
// volumes touch it; the mass lowers its push ratio to M / (M + 2 P), the flag
// to the blocked ratio below that; the actor's step after the chassis's lets
// it go again.
TEST_F(VehicleChassis, ABodyTheTruckWakesAddsItsMassToWhatItPushesForOneQuant)
{
    // Truck and crate both use the "box" profile, which collides with itself. The profiles are
    // loaded before the definitions below name it.
    Put("/set/colliders.set", R"({colliders {"default" {ColliderId "object"}} {"box" {ColliderId "box"} {CollideWith "box"}}})");
    Entity::LoadColliderProfiles();
    // The bumper fills the front 10 units of the hull, from 140 to 150 in the world, so in the
    // second round two volumes of the truck touch the crate at once.
    const char* const bumpers[] = {"", R"( {Volume "bumper" {Bone "car"} {Position 45 0 10} {Box 10 50 20}})"};
    for (const char* bumper : bumpers) {
        SCOPED_TRACE(*bumper ? "hull and bumper touch it" : "the hull touches it");
        // Contacts are shared by the whole physics and not kept by the fixture, so they are
        // cleared before each round and once more at the end.
        Physics::eRigidBody::ClearContacts();
        const std::string id = std::to_string(++m_files);
        Put("/mesh/t/pusher" + id + ".bone", "{bone \"car\" " + std::string(kTruckBones) + "}");
        eGameEntity* truckKind =
            Define("pusher" + id, "{actor {Skeleton \"/mesh/t/pusher" + id + ".bone\"} {Chassis \"wheel\"} {Mass 1000}"
                                  " {Collider \"box\"} {Volume \"hull\" {Bone \"car\"} {Position 0 0 10} {Box 100 50 20}}" +
                                      std::string(bumper) + "}");
        eGameEntity* crateKind = Define("pushed" + id, R"({game_entity {Skeleton {Bone "b"}} {Simulation {Able}} {Mass 100})"
                                                       R"( {Collider "box"} {Volume "v" {Bone "b"} {Position 0 0 10} {Box 20 20 20}}})");
        ASSERT_NE(truckKind, nullptr);
        ASSERT_NE(crateKind, nullptr);
        eRefPtr<eGameEntity> truck = Spawn(*truckKind, Vector3(100, 50, 0));
        eRefPtr<eGameEntity> crate = Spawn(*crateKind, Vector3(158, 50, 0)); // 2 units into the truck's front
        m_keep.push_back(truck);
        m_keep.push_back(crate);
        eActor* actor = eActor::Cast(truck.Get());
        ASSERT_NE(actor, nullptr);
        Actor::eChassisWheel& car = WheelOf(*actor);
        const float free = car.PushRatio();
        EXPECT_FLOAT_EQ(free, 1.0f);
        // No quant runs here to do it, so the volumes are moved to their entities' places by hand
        // before the collision looks at them.
        for (eGameEntity* e : {truck.Get(), crate.Get()})
            for (const auto& volume : e->GetVolumes().Items())
                volume->UpdateWorldTransform();
        // Driving into it at 36 km/h: too fast to be held up by it.
        car.speed = 0.5f;
        car.velocity = Vector3(0.5f, 0.0f, 0.0f);
        ASSERT_GT(truck->GetVelocity().x, 0.4f);
        Physics::eCollisionPair pair(*truck, *crate);
        pair.Run();
        ASSERT_TRUE(crate->IsSimulating()) << "the truck woke the crate ";
        ASSERT_FALSE(truck->IsSimulating());
        // The crate's own 100 in both rounds: with the bumper a count per touching volume would
        // give 200.
        EXPECT_FLOAT_EQ(car.pushedMass, 100.0f);
        EXPECT_TRUE(car.flags & Actor::eChassis::FlagPushing) << "pushing it is being held up by it";
        const float own = truck->GetOwnMass() + truck->GetInventoryMass();
        // With M = 1000 and P = 100 the mass ratio is 1000 / 1200, about 0.83, so the 0.2 of the
        // blocked flag is the lower and wins.
        EXPECT_FLOAT_EQ(car.PushRatio(), std::min(own / (own + 2.0f * 100.0f), 0.2f)) << "the blocked ratio";
        // The flag hides the mass ratio, so it is taken off to see that ratio alone and put back
        // before EndPushing, which has to clear it.
        car.flags &= ~uint32_t(Actor::eChassis::FlagPushing);
        EXPECT_NEAR(car.PushRatio(), own / (own + 2.0f * 100.0f), 1e-6f);
        car.flags |= Actor::eChassis::FlagPushing;
        car.EndPushing();
        EXPECT_FALSE(car.flags & Actor::eChassis::FlagPushing);
        EXPECT_EQ(car.pushedMass, 0.0f);
        EXPECT_FLOAT_EQ(car.PushRatio(), 1.0f);
        // The crate is put to rest before the next round sets a new pair on the same spot.
        crate->StopSimulation();
    }
    Physics::eRigidBody::ClearContacts();
}

TEST_F(VehicleChassis, MessagesRequestASwerveAndSlowAfterACrush)
{
    Actor::eChassisWheel car;
    car.OnMessage(29, 0, 0);
    EXPECT_TRUE(car.swerveState & Actor::eChassisVehicle::SwerveRequested);
    car.OnMessage(38, 0, 0);
    // The field holds a point in game time and not a length of time: now plus 1300 ms. No quant
    // passes in between, so the clock reads the same on both sides.
    EXPECT_EQ(car.crushSlowUntil, eQuantControl::Instance().GetGameTime() + 1300);
}

// Adds a tracked vehicle to the base fixture's helpers. The human-carrier and towing tests use it
// too, with definitions of their own.
class TrackChassis : public VehicleChassis
{
protected:
    // The components are left out by default; only the swerve test needs tracks that can be
    // damaged one at a time.
    eActor* Tank(bool components = false)
    {
        const std::string id = std::to_string(++m_files);
        std::string bones = "{bone \"hull\" {Bone \"tl\" {Position 0 20 5}} {Bone \"tr\" {Position 0 -20 5}}}";
        Put("/mesh/t/tank" + id + ".bone", bones);
        std::string text = "{actor {Skeleton \"/mesh/t/tank" + id + ".bone\"} {Chassis \"track\" {Locomotion {MaxSpeed 30} {TurnTime 8} {TurnStart 1} {TurnStop 0.5}}}";
        // Volume, component and name go together: each track's volume names the component of the
        // same name, which FindComponent can then look up.
        if (components)
            text += " {Volume \"trackleft\" {Bone \"tl\"} {Box 60 10 10} {Component \"trackleft\"}}"
                    " {Volume \"trackright\" {Bone \"tr\"} {Box 60 10 10} {Component \"trackright\"}}"
                    " {Component \"trackleft\" {RepairTime 1}} {Component \"trackright\" {RepairTime 1}}";
        eGameEntity* prototype = Define("tank" + id, text + "}");
        eRefPtr<eGameEntity> spawned = Spawn(*prototype, Vector3(100, 50, 0));
        m_keep.push_back(spawned);
        eActor* actor = eActor::Cast(spawned.Get());
        if (actor) {
            actor->SetOperatable(true);
            actor->GetChassis().driverPlaces.places.Clear();
        }
        return actor;
    }
    static Actor::eChassisTrack& TrackOf(eActor& actor) { return dynamic_cast<Actor::eChassisTrack&>(actor.GetChassis()); }
};

TEST_F(TrackChassis, ANinetyDegreeTurnAcceleratesThenDeceleratesOntoTheTargetWithoutOvershoot)
{
    eActor* actor = Tank();
    ASSERT_NE(actor, nullptr);
    Actor::eChassisTrack& track = TrackOf(*actor);
    track.facing = Vector2(1, 0);
    float fastest = 0.0f, previous = 0.0f;
    bool slowing = false;
    int quants = 0;
    // TurnToward does one quant's turn and returns true on arrival. The limit ends the loop if it
    // never arrives, and the ASSERT after it reports that.
    while (!track.TurnToward(Vector2(0, 1)) && quants < 2000) {
        const float heading = std::atan2(track.facing.y, track.facing.x);
        EXPECT_LE(heading, 1.5707964f + 1e-5f) << "never past the target";
        // The turn speed is signed and positive for clockwise, so this turn from east to north
        // needs the absolute value.
        const float w = std::fabs(track.turnSpeed);
        fastest = std::max(fastest, w);
        // A single quant slower than the one before proves that the tank slows down while still
        // turning; a sudden stop on arrival would not count, because the loop has ended by then.
        if (w < previous)
            slowing = true;
        previous = w;
        ++quants;
    }
    ASSERT_LT(quants, 2000);
    EXPECT_NEAR(std::atan2(track.facing.y, track.facing.x), 1.5707964f, 0.006f);
    EXPECT_TRUE(slowing);
    EXPECT_LE(fastest, track.GetTurnRate() + 1e-9f);
    // The speed is cleared on arrival, so the next turn starts from rest.
    EXPECT_EQ(track.turnSpeed, 0.0f);
}

TEST_F(TrackChassis, AStandingTankTurnsOnTheSpotWithOneTurnKeyAndNotWithBoth)
{
    eActor* actor = Tank();
    ASSERT_NE(actor, nullptr);
    Actor::eChassisTrack& track = TrackOf(*actor);
    const Vector3 start = actor->GetPosition();
    // The two turn keys cancel out. This is tried first, while the facing is still exactly (1, 0),
    // so even a small turn would show.
    track.manualBits = Actor::eChassis::ManualControl | Actor::eChassis::ManualTurnA | Actor::eChassis::ManualTurnB;
    for (int q = 0; q < 10; ++q)
        track.DriveQuant();
    EXPECT_FLOAT_EQ(track.facing.x, 1.0f) << "both turn keys: no turn";
    track.manualBits = Actor::eChassis::ManualControl | Actor::eChassis::ManualTurnA;
    for (int q = 0; q < 10; ++q)
        track.DriveQuant();
    EXPECT_LT(track.facing.y, 0.0f) << "a positive turn speed turns clockwise";
    EXPECT_NEAR(actor->GetPosition().x, start.x, 1e-4f) << "on the spot";
    EXPECT_NEAR(actor->GetPosition().y, start.y, 1e-4f);
}

TEST_F(TrackChassis, ABrokenTrackSwervesTowardItsDamagedSide)
{
    struct eCase
    {
        const char* damaged; // null: both whole
        uint32_t turnKey;
    };
    const eCase cases[] = {{nullptr, Actor::eChassis::ManualTurnB},
                           {"trackleft", Actor::eChassis::ManualTurnA},
                           {"trackright", Actor::eChassis::ManualTurnB}};
    for (const eCase& c : cases) {
        eActor* actor = Tank(true);
        ASSERT_NE(actor, nullptr);
        Actor::eChassisTrack& track = TrackOf(*actor);
        if (c.damaged) {
            Actor::eComponent* component = actor->FindComponent(eTag(c.damaged));
            ASSERT_NE(component, nullptr) << c.damaged;
            // The state is set on the component directly, so only the one track counts as damaged.
            component->state = Actor::eComponentGeneric::StateBroken;
        }
        // Set in the row with both tracks whole as well, so there a broken chassis has no damaged
        // side to go by and TurnB is expected.
        track.flags |= Actor::eChassis::FlagBroken;
        track.speed = track.maxSpeed;
        // The state word carries its flags in the low bits and the number 600 above the lowest
        // five. The clock is put to 0 and then to 700, one value on each side of it, with an
        // update after both.
        track.swerveState = Actor::eChassisVehicle::SwerveActive | (600u << 5);
        track.swerveClock[1] = 0;
        track.UpdateSwerve();
        track.swerveClock[1] = 700;
        track.UpdateSwerve();
        // The swerve works by pressing the keys itself: forward and one turn key. The mask leaves
        // the other control bits out of the comparison.
        EXPECT_EQ(track.manualBits & Actor::eChassis::ManualKeys, Actor::eChassis::ManualForward | c.turnKey)
            << (c.damaged ? c.damaged : "both whole");
    }
}

// A carried body on a ground rising 0.1 a unit eastward: one carrier or
// three stand it level at the ground under its origin; two, one before and
// one behind, pitch it along the line between the ground under each.
TEST_F(TrackChassis, AHumanCarrierStandsLevelWithOneOrThreeCarriersAndPitchesWithTwo)
{
    TerrainTest::GroundFrom(40, 40, 0.0f, 0.0f, [](float x, float) { return 20.0f + 0.1f * x; });
    const eGameEntity* porter = Define("porter", "{game_entity {Skeleton {Bone \"p\"}}}");
    ASSERT_NE(porter, nullptr);
    for (const int carriers : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(carriers) + " carriers");
        const std::string id = std::to_string(++m_files);
        Put("/mesh/t/stretcher" + id + ".bone",
            R"({bone "body" {Bone "front" {Position 40 0 0}} {Bone "back" {Position -40 0 0}} {Bone "side" {Position 0 30 0}}
                {Bone "h_front" {Position 30 0 0}} {Bone "h_back" {Position -30 0 0}} {Bone "h_side" {Position 0 20 0}}})");
        eGameEntity* prototype = Define("stretcher" + id, "{actor {Skeleton \"/mesh/t/stretcher" + id + ".bone\"}"
                                                          " {Placer {Place \"c1\" {LinkBone \"front\"}} {Place \"c2\" {LinkBone \"back\"}} {Place \"c3\" {LinkBone \"side\"}}}"
                                                          " {Chassis \"human_carrier\" {CarrierPlace \"c1\" \"c2\" \"c3\"} {CarrierBone \"h_front\" \"h_back\" \"h_side\"}}}");
        eRefPtr<eGameEntity> spawned = Spawn(*prototype, Vector3(150, 150, 0));
        m_keep.push_back(spawned);
        eActor* body = eActor::Cast(spawned.Get());
        ASSERT_NE(body, nullptr);
        auto* carrier = dynamic_cast<Actor::eChassisHumanCarrier*>(&body->GetChassis());
        ASSERT_NE(carrier, nullptr);
        // The places are filled in the order of the definition, so two carriers are the one in
        // front and the one behind, and the third stands at the side.
        for (int i = 0; i < carriers; ++i) {
            eRefPtr<eGameEntity> man = Spawn(*porter, Vector3(150, 150, 0));
            m_keep.push_back(man);
            ASSERT_TRUE(body->GetPlacer().LinkToPlace(man.Get(), i));
        }
        ASSERT_EQ(carrier->Carriers().size(), size_t(carriers));
        Matrix34 out;
        const Vector3 at(150, 150, 0), east(1, 0, 0);
        ASSERT_TRUE(carrier->FitToGround(out, &at, &east));
        if (carriers == 2) {
            // Both place bones 40 units either side: the ground 4 above and below.
            EXPECT_NEAR(out.T.z, 35.0f, 0.05f) << "halfway between the carriers' ground";
            // The ground is 39 under the front carrier and 31 under the rear one: 8 up over 80
            // along is the ramp's 0.1, and scaled to length 1 that is about 0.0995.
            EXPECT_NEAR(out.X.z, 0.1f / std::sqrt(1.01f), 0.005f) << "pitched up the rise";
            EXPECT_NEAR(out.Z.z, 1.0f / std::sqrt(1.01f), 0.005f);
        } else {
            EXPECT_NEAR(out.T.z, 35.0f, 0.05f);
            EXPECT_FLOAT_EQ(out.Z.z, 1.0f) << "level";
            EXPECT_FLOAT_EQ(out.X.z, 0.0f);
        }
    }
}

// The towed body is placed on its hook each quant; an eye that the body's
// shape keeps 2 m off the hook lets go only where the hook's place says it
// may (place state 0x10), an eye on the hook never does.
TEST_F(TrackChassis, ATowedBodyWhoseEyeIsPastOneAndAHalfMetresFromTheHookLetsGoWhereThePlaceSaysSo)
{
    struct eCase
    {
        const char* what;
        float eyeSide; // the eye's sideways offset on the towed body, units
        bool letGo;    // the hook's place allows letting go
        bool linked;   // still towed after the carrier moved
    };
    // The limit of 1.5 m is 30 units, so 28 stays linked and 40 lets go where that is allowed. The
    // third row has the same 40 without the permission and must stay linked.
    const eCase cases[] = {{"eye on the hook, may let go", 0.0f, true, true},
                           {"eye 2 m off, may let go", 40.0f, true, false},
                           {"eye 2 m off, may not let go", 40.0f, false, true},
                           {"eye 1.4 m off, may let go", 28.0f, true, true}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = std::to_string(++m_files);
        Put("/mesh/t/tractor" + id + ".bone", R"({bone "hull" {Bone "link2" {Position -50 0 0}}})");
        eGameEntity* tractorDef = Define("tractor" + id, "{game_entity {Skeleton \"/mesh/t/tractor" + id +
                                                             ".bone\"} {Placer {Place \"hook\" {LinkBone \"link2\"}}}}");
        Put("/mesh/t/trailer" + id + ".bone",
            "{bone \"gun\" {Bone \"link1\" {Position 40 " + std::to_string(c.eyeSide) + " 0}}}");
        eGameEntity* trailerDef = Define("trailer" + id, "{actor {Skeleton \"/mesh/t/trailer" + id +
                                                             ".bone\"} {Chassis \"track\"}}");
        eRefPtr<eGameEntity> tractor = Spawn(*tractorDef, Vector3(200, 100, 0));
        // Places the trailer so that its eye is exactly on the hook at (150, 100) whatever the
        // sideways offset: 110 + 40 along and 100 - eyeSide + eyeSide across.
        eRefPtr<eGameEntity> trailer = Spawn(*trailerDef, Vector3(110, 100 - c.eyeSide, 0));
        m_keep.push_back(tractor);
        m_keep.push_back(trailer);
        eActor* gun = eActor::Cast(trailer.Get());
        ASSERT_NE(gun, nullptr);
        ASSERT_TRUE(Entity::LinkByBones(*tractor, *gun, true));
        ASSERT_EQ(gun->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindTowed);
        Entity::ePlacer::ePlace* hook = tractor->GetPlacer().FindPlace(eTag("hook"));
        ASSERT_NE(hook, nullptr);
        // Go by the behaviour here and not by the flag's name: on a hook it is what permits
        // letting go.
        if (c.letGo)
            hook->flags |= Entity::ePlacer::StateDisabled;
        auto& track = dynamic_cast<Actor::eChassisTrack&>(gun->GetChassis());
        // 40 units east, which brings the hook from 150 to 190. UpdatePlacement has to follow, so
        // that the hook's bone has moved before TowQuant reads it.
        tractor->Placement().T = Vector3(240, 100, 0);
        tractor->UpdatePlacement(1, 0);
        EXPECT_TRUE(track.TowQuant()) << "the hook moved";
        EXPECT_EQ(gun->GetCarrier() == tractor.Get(), c.linked);
        // Towed along: the body keeps its trail's length behind the hook.
        const Vector3 hookAt = tractor->GetSkeleton()->FindBone(eTag("link2"))->GetWorldPosition();
        const Vector3 at = gun->GetPosition();
        // The body is placed before the link is judged, so this holds for the one that let go too:
        // with the eye 40 to the side it is 56.6 units from its origin to the hook.
        EXPECT_NEAR(std::hypot(at.x - hookAt.x, at.y - hookAt.y), std::hypot(40.0f, c.eyeSide), 0.01f);
        EXPECT_LT(at.x, hookAt.x);
        EXPECT_GT(at.x, 120.0f) << "it followed the hook";
    }
}

// A towed gun drives no path of its own: dragged by its hook it still
// follows its tracer bone and turns its belt by the distance it was pulled.
TEST_F(TrackChassis, ATowedGunPrintsAndTurnsItsBeltAsItIsDragged)
{
    const std::string id = std::to_string(++m_files);
    Put("/mesh/t/tractor" + id + ".bone", R"({bone "hull" {Bone "link2" {Position -50 0 0}}})");
    eGameEntity* tractorDef = Define("tractor" + id, "{game_entity {Skeleton \"/mesh/t/tractor" + id +
                                                         ".bone\"} {Placer {Place \"hook\" {LinkBone \"link2\"}}}}");
    Put("/mesh/t/trailer" + id + ".bone", R"({bone "gun" {Bone "link1" {Position 40 0 0}} {Bone "wheel"}})");
    // Lengths here are in metres: a tracer step of 0.5 is 10 units and a belt length of 2 is 40.
    eGameEntity* trailerDef =
        Define("trailer" + id, "{actor {Skeleton \"/mesh/t/trailer" + id +
                                   ".bone\"} {Chassis \"track\" {track \"belt\" {Tracer {Bone \"wheel\"} {Step 0.5}}"
                                   " {TextureScroller {Length 2}}}}}");
    eRefPtr<eGameEntity> tractor = Spawn(*tractorDef, Vector3(200, 100, 0));
    eRefPtr<eGameEntity> trailer = Spawn(*trailerDef, Vector3(110, 100, 0));
    m_keep.push_back(tractor);
    m_keep.push_back(trailer);
    eActor* gun = eActor::Cast(trailer.Get());
    ASSERT_NE(gun, nullptr);
    ASSERT_TRUE(Entity::LinkByBones(*tractor, *gun, true));
    auto& track = dynamic_cast<Actor::eChassisTrack&>(gun->GetChassis());
    ASSERT_NE(track.tracks, nullptr);
    Actor::eTrack& belt = *track.tracks->trackList.at(0);
    ASSERT_NE(belt.tracerBone, nullptr) << "bound to the gun's skeleton";
    eMultiMesh mesh;
    // The belt scrolls whatever mesh it points at, so a plain local one is enough to read the
    // texture offset back.
    belt.scrollerMesh = &mesh;

    float pulled = 0.0f;
    // Two pulls, because the first only sets the tracer's starting point. The hook goes to 190 and
    // then 250, the gun to 150 and then 210.
    for (const float x : {240.0f, 300.0f}) {
        const Vector3 before = gun->GetPosition();
        tractor->Placement().T = Vector3(x, 100, 0);
        tractor->UpdatePlacement(1, 0);
        ASSERT_TRUE(track.TowQuant());
        pulled += gun->GetPosition().x - before.x;
    }
    ASSERT_GT(pulled, 90.0f) << "dragged 100 units east";
    EXPECT_EQ(belt.started, 1);
    // The first pull starts the tracer where the bone came to (150, 40
    // behind the hook); the second, to 210, walks it on in steps of 10 while
    // more than a step remains: to 200.
    EXPECT_NEAR(belt.tracerBone->GetWorldPosition().x, 210.0f, 1e-3f);
    EXPECT_NEAR(belt.lastPoint.x, 200.0f, 1e-3f);
    EXPECT_NEAR(belt.lastPoint.y, 100.0f, 1e-3f);
    // Pulled forward along its own axis the gun faces its hook: the belt
    // turns forward by the distance over its 40-unit length.
    const float want = std::fmod(pulled / 40.0f, 1.0f);
    // 100 units are 2.5 belt lengths; whole lengths drop out and 0.5 is left. Only the size is
    // checked, for the offset and for the mesh, and not the sign.
    EXPECT_NEAR(std::fabs(belt.scrollOffset), want, 1e-3f);
    EXPECT_NEAR(std::fabs(mesh.GetTextureOffset()[1]), want, 1e-3f);
}

// What a crewed gun's extender asks of its chassis: the pushers' places
// become the places that must be manned to move it (marked as requested).
// Whether it is on its path is whether its crew can drive it, whatever its
// order does: the squads and the selection terms ask it of a standing gun
// too; a broken chassis is not.
TEST_F(TrackChassis, APushedGunsWorkersManItsDriverPlacesAndItIsOnItsPathWhileItsCrewCanDriveIt)
{
    const std::string id = std::to_string(++m_files);
    Put("/mesh/t/gun" + id + ".bone", R"({bone "gun" {Bone "p1" {Position -26 10 0}} {Bone "p2" {Position -26 -10 0}}})");
    eGameEntity* prototype = Define("gun" + id, "{actor {Skeleton \"/mesh/t/gun" + id + ".bone\"}"
                                                " {Placer {Place \"driver1\" {LinkBone \"p1\"}} {Place \"driver2\" {LinkBone \"p2\"}}"
                                                " {Place \"seat\"}} {Chassis \"track\"}}");
    eRefPtr<eGameEntity> spawned = Spawn(*prototype, Vector3(100, 50, 0));
    m_keep.push_back(spawned);
    eActor* gun = eActor::Cast(spawned.Get());
    ASSERT_NE(gun, nullptr);
    gun->SetOperatable(true);
    Actor::eChassis& chassis = gun->GetChassis();
    // Without workers it needs no one: on its path in every state of its
    // order, standing too; broken, in none.
    for (const auto state : {Actor::eChassis::PatherIdle, Actor::eChassis::PatherRotating,
                             Actor::eChassis::PatherMoving, Actor::eChassis::PatherBlocked,
                             Actor::eChassis::PatherWaiting}) {
        chassis.patherState = state;
        EXPECT_TRUE(chassis.IsOnPath()) << int(state);
    }
    chassis.patherState = Actor::eChassis::PatherMoving;
    // The order still says moving, so only the broken state can make the answer false.
    chassis.SetBroken(true);
    EXPECT_FALSE(chassis.IsOnPath());
    chassis.SetBroken(false);
    // The gun is put back in working order with an idle order before it is given workers.
    gun->SetOperatable(true);
    chassis.patherState = Actor::eChassis::PatherIdle;
    eTags workers;
    workers.Insert(eTag("driver1"));
    workers.Insert(eTag("driver2"));
    chassis.AssignWorkers(workers, 0.0f, -1.0f);
    EXPECT_TRUE(chassis.driverPlaces.places.Contains(eTag("driver1")));
    EXPECT_TRUE(chassis.driverPlaces.places.Contains(eTag("driver2")));
    // The two workers are the whole list, so nothing else has slipped in beside them.
    EXPECT_EQ(chassis.driverPlaces.places.Size(), 2u);
    EXPECT_GE(chassis.driverPlaces.id, 0);
    Entity::ePlacer& placer = gun->GetPlacer();
    EXPECT_TRUE(placer.FindPlace(eTag("driver1"))->options & Entity::ePlacer::OptionRequested);
    EXPECT_TRUE(placer.FindPlace(eTag("driver2"))->options & Entity::ePlacer::OptionRequested);
    // The seat is a place of the same gun but not a worker's, so it must stay unmarked.
    EXPECT_FALSE(placer.FindPlace(eTag("seat"))->options & Entity::ePlacer::OptionRequested);
}

TEST_F(VehicleChassis, TheManagerMakesItsCurrentChassisByNameOrKeepsItWhenNothingMatches)
{
    eActor* both = eActor::Cast(Define("amphibian", R"({actor {Chassis "wheel"} {Chassis "track"}})"));
    ASSERT_NE(both, nullptr);
    Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(both);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->Chassis().size(), 2u);
    // With two chassis in a definition the later one is current at first, while the list keeps the
    // order they were written in.
    EXPECT_EQ(both->GetChassis().name, eTag("track"));
    EXPECT_EQ(manager->Find(eTag("wheel")), manager->Chassis()[0]);
    EXPECT_EQ(manager->Find(eTag("water")), nullptr);
    EXPECT_FALSE(manager->HasAirborne());

    // No chassis has a switch condition: the terrain changes nothing.
    manager->Reevaluate();
    EXPECT_EQ(both->GetChassis().name, eTag("track"));
    // A "Current" naming a kind not in the list changes nothing either.
    manager->currentName = eTag("water");
    manager->OnEvent({0, 0});
    EXPECT_EQ(both->GetChassis().name, eTag("track"));
    manager->currentName = eTag("wheel");
    manager->OnEvent({0, 0});
    EXPECT_EQ(both->GetChassis().name, eTag("wheel"));
    EXPECT_EQ(manager->Current(), manager->Chassis()[0]);

    // The switch hands the run-time state over.
    auto* wheel = dynamic_cast<Actor::eChassisVehicle*>(manager->Chassis()[0]);
    ASSERT_NE(wheel, nullptr);
    wheel->speed = 0.05f;
    wheel->gearDirection = 0;
    // The second argument is true here, and the speed of 0.05 set on the wheels has to arrive at
    // the tracks, so a moving vehicle does not stop dead when it switches.
    manager->SetCurrent(manager->Chassis()[1], true);
    EXPECT_FLOAT_EQ(dynamic_cast<Actor::eChassisVehicle&>(both->GetChassis()).speed, 0.05f);

    const std::string name = "/entity/test/manager.def";
    Put(name, "{Speed 4}");
    const std::string error = FatalOf([&] {
        eSDLReader reader(name, eSDLKeywordList(nullptr));
        manager->Load(reader);
    });
    EXPECT_NE(error.find("unexpected token"), std::string::npos) << error;
}

// A unit that flies writes each chassis against its definition's and the
// one it flies with; read back, the same chassis is current, and the
// "current" property switches it.
TEST_F(VehicleChassis, TheManagerWritesItsChassisAndTheCurrentOneAndReadsThemBack)
{
    eActor* plane = eActor::Cast(Define("plane", R"({actor {Chassis "wheel"} {Chassis "airborne"}})"));
    ASSERT_NE(plane, nullptr);
    Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(plane);
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->HasAirborne());
    // "airborne" stands last in the definition, so choosing "wheel" makes sure that the name
    // written below is the chosen one and not the last in the list.
    manager->SetCurrent(manager->Find(eTag("wheel")), false);
    const auto written = [&](const Actor::eChassisManager* reference) {
        IO::eMemoryStream stream(256);
        {
            // The writer lives in a block of its own and is closed there, so its text is complete
            // in the stream before the bytes are read.
            eSDLWriter writer(stream);
            manager->Save(writer, reference);
            writer.Close();
        }
        // Built from pointer and length, because the stream's bytes need not end in a zero.
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    // With no reference to compare against, both chassis and the current one are written.
    const std::string text = written(nullptr);
    const size_t wheel = text.find("Chassis \"wheel\"");
    const size_t air = text.find("Chassis \"airborne\"");
    EXPECT_NE(wheel, std::string::npos) << text;
    EXPECT_NE(air, std::string::npos) << text;
    EXPECT_LT(wheel, air) << "in the list's order: " << text;
    EXPECT_NE(text.find("ChassisManager"), std::string::npos) << text;
    EXPECT_NE(text.find("Current \"wheel\""), std::string::npos) << text;

    // Read back as the actor's loader reads a saved unit.
    eActor* back = eActor::Cast(Define("plane_back", "{actor " + text + "}"));
    ASSERT_NE(back, nullptr);
    Actor::eChassisManager* loaded = Actor::eChassisManager::OfEntity(back);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Chassis().size(), 2u);
    // Reading sets just the wanted name; the event makes it current, so the check has to come
    // after it.
    loaded->OnEvent({0, 0});
    EXPECT_EQ(back->GetChassis().name, eTag("wheel"));

    // Against a definition already on wheels, the current one is not written.
    manager->currentName = eTag("wheel");
    EXPECT_EQ(written(manager).find("ChassisManager"), std::string::npos);

    // Without an airborne chassis there is nothing to choose.
    eActor* amphibian = eActor::Cast(Define("amphibian2", R"({actor {Chassis "wheel"} {Chassis "track"}})"));
    ASSERT_NE(amphibian, nullptr);
    IO::eMemoryStream stream(256);
    {
        eSDLWriter writer(stream);
        Actor::eChassisManager::OfEntity(amphibian)->Save(writer, nullptr);
        writer.Close();
    }
    const std::string plain(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    // The chassis themselves are still written, as the next check shows; only the choice between
    // them is left out.
    EXPECT_EQ(plain.find("ChassisManager"), std::string::npos) << plain;
    EXPECT_NE(plain.find("Chassis \"track\""), std::string::npos) << plain;
}
