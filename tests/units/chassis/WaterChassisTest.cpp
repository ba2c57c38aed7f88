// The boat's and the torpedo's chassis: reading and saving the water line,
// sinking at the sink speed once a quant, the hull at the surface, the land
// it refuses and the shore it stops at (and the manager's exit from water),
// standing points, the fall a floating unit refuses, a torpedo's run at its
// depth; the waterborne simulator's hull measure, kept through a saved game.
#include "tests/units/ActorTestSupport.h"
#include "tests/entity/TerrainFixture.h"

#include "animation/eBone.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityFunctions.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneState.h"
#include "units/chassis/eChassisManager.h"
#include "units/chassis/eChassisWater.h"
#include "units/chassis/eLocomotionPath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ActorTest;
using Actor::eChassisTorpedo;
using Actor::eChassisWater;

namespace {

// A lake west of x = 300 (ground 3 m under the surface at 0), a shelving
// shore to x = 400 and land above the water beyond.
float LakeGround(float x, float)
{
    if (x < 300.0f)
        return -60.0f;
    if (x < 400.0f)
        return -60.0f + (x - 300.0f) * 0.9f;
    return 30.0f;
}

class WaterChassis : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        eQuantControl::Instance().SetQuantPeriod(20);
        Terrain::CreateTerritory();
        eRefPtr<Terrain::eHeightmap> piece =
            TerrainTest::ReadPiece(TerrainTest::PieceBlock(80, 40, 0.0f, 0.0f, &LakeGround));
        Terrain::eHeightmap& map = Terrain::GetTerritory()->GetHeightmap();
        map.Merge(*piece, Vector3(0, 0, 0), Matrix34::Identity, nullptr);
        // Without the game's terrain table the block's codes read as ground:
        // the cells under the water level are typed water here.
        for (Terrain::eHeightmap::Cell& cell : map.EditLevel(0).cells)
            if (cell.height < 0)
                cell.SetTypes(4, 4);
        Terrain::SetWaterLevel(0.0f);
    }
    void TearDown() override
    {
        m_keep.clear();
        Terrain::ReleaseTerritory();
        eActorFixture::TearDown();
    }
    template <class C> void Read(C& chassis, const std::string& blocks)
    {
        const std::string name = "/entity/test/boat" + std::to_string(++m_files) + ".def";
        Put(name, blocks);
        eSDLReader reader(name, eSDLKeywordList(nullptr));
        chassis.Load(reader);
    }
    // What the chassis writes of itself against its definition's chassis.
    static std::string Saved(const Actor::eChassis& chassis, const Actor::eChassis& prototype)
    {
        IO::eMemoryStream stream;
        {
            eSDLWriter writer(stream);
            chassis.Save(writer, &prototype);
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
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
    // A spawned boat (hull 4 m by 1.5 m, 0.6 m high) with a water chassis of
    // the blocks and a wheel chassis for land, held by its chassis manager.
    eActor& Boat(const Vector3& at, const std::string& blocks = "")
    {
        const std::string id = std::to_string(++m_files);
        Put("/mesh/t/boat" + id + ".bone", "{bone \"boat\"}");
        eGameEntity* prototype = Define(
            "boat" + id, "{actor {Skeleton \"/mesh/t/boat" + id + ".bone\"} {Volume \"hull\" {Bone \"boat\"} {Box 80 30 12}} "
                         "{Chassis \"water\" {Switch {Terrain \"water\"}} " + blocks + "} {Chassis \"wheel\" {Switch {Terrain \"ground\"}}}}");
        eRefPtr<eGameEntity> spawned = Spawn(*prototype, at);
        m_keep.push_back(spawned);
        eActor* actor = eActor::Cast(spawned.Get());
        actor->SetOperatable(true);
        Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(actor);
        manager->SetCurrent(manager->Find(eTag("water")), false);
        actor->GetChassis().driverPlaces.places.Clear();
        return *actor;
    }
    static eChassisWater& WaterOf(eActor& actor) { return dynamic_cast<eChassisWater&>(actor.GetChassis()); }
    std::vector<eRefPtr<eGameEntity>> m_keep;
    int m_files = 0;
};

} // namespace

TEST_F(WaterChassis, KeywordsReadInMetresAndACopyStartsAtItsTargetLine)
{
    eChassisWater read;
    Read(read, "{WaterLine 0.5} {CurWaterLine 0.25} {SinkSpeed 1}");
    EXPECT_FLOAT_EQ(read.waterLine, 10.0f);
    EXPECT_FLOAT_EQ(read.currentWaterLine, 5.0f);
    EXPECT_FLOAT_EQ(read.sinkSpeed, 0.02f);
    eChassisWater defaults;
    EXPECT_FLOAT_EQ(defaults.sinkSpeed, 0.01f) << "0.5 m/s";
    eChassisWater copy;
    copy.CopyFrom(read, 2);
    EXPECT_FLOAT_EQ(copy.currentWaterLine, 10.0f) << "a spawned boat starts at its target depth";
    EXPECT_EQ(copy.GetChassisType(), 5);
}

TEST_F(WaterChassis, ASinkSpeedOfHalfAMetreASecondTakesTwoThousandQuantsPerMetreWhateverTheQuant)
{
    eActor& actor = Boat(Vector3(100, 100, 0), "{SinkSpeed 0.5}");
    eChassisWater& boat = WaterOf(actor);
    EXPECT_NEAR(actor.GetPosition().z, 0.0f, 1e-4f) << "afloat at its own line";
    boat.waterLine = 20.0f;
    for (int i = 0; i < 1999; ++i)
        boat.Quant();
    EXPECT_TRUE(boat.IsMoving()) << "still sinking after 1999 quants of 20 ms";
    EXPECT_LT(boat.currentWaterLine, 20.0f);
    boat.Quant();
    EXPECT_NEAR(boat.currentWaterLine, 20.0f, 1e-3f);
    EXPECT_NEAR(actor.GetPosition().z, -20.0f, 1e-3f) << "an idle hull is seated at the new line";
    const float z = actor.GetPosition().z;
    boat.Quant();
    EXPECT_FALSE(boat.IsMoving());
    EXPECT_EQ(actor.GetPosition().z, z);
}

TEST_F(WaterChassis, ASavedBoatWritesItsCurrentLineOnlyWhileSinkingAndReadsBackToTheBit)
{
    eChassisWater prototype;
    Read(prototype, "{WaterLine 0.3}");
    const auto save = [&](const eChassisWater& chassis) { return Saved(chassis, prototype); };
    eChassisWater still;
    still.CopyFrom(prototype, 2);
    EXPECT_EQ(save(still).find("CurWaterLine"), std::string::npos);
    EXPECT_EQ(save(still).find("WaterLine"), std::string::npos) << "the definition's line is not written";

    eChassisWater sinking;
    sinking.CopyFrom(prototype, 2);
    sinking.waterLine = 17.3f;
    sinking.currentWaterLine = 7.123457f;
    const std::string text = save(sinking);
    EXPECT_NE(text.find("CurWaterLine"), std::string::npos) << text;
    Put("/t/saved_boat.txt", text);
    eChassisWater loaded;
    loaded.CopyFrom(prototype, 2);
    eSDLReader reader("/t/saved_boat.txt", eSDLKeywordList(nullptr));
    loaded.Load(reader);
    EXPECT_EQ(loaded.waterLine, sinking.waterLine);
    EXPECT_EQ(loaded.currentWaterLine, sinking.currentWaterLine) << text;
}

TEST_F(WaterChassis, ItMovesFreelyOnOpenWaterAndRefusesLandAndTheShoreItDrivesInto)
{
    eActor& actor = Boat(Vector3(100, 200, 0), "{WaterLine 0.3}");
    eChassisWater& boat = WaterOf(actor);
    Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(&actor);

    boat.MoveTo(Vector2(110, 200), Vector2(1, 0), 10.0f);
    EXPECT_EQ(boat.moveRefused, 0);
    EXPECT_NEAR(actor.GetPosition().x, 110.0f, 1e-3f) << "deep water under the whole hull";
    EXPECT_NEAR(actor.GetPosition().z, -6.0f, 1e-3f);
    EXPECT_FLOAT_EQ(boat.lastWaterPosition.x, 110.0f);

    boat.MoveTo(Vector2(500, 200), Vector2(1, 0), 390.0f);
    EXPECT_EQ(boat.moveRefused, 1) << "dry land";
    EXPECT_NEAR(actor.GetPosition().x, 110.0f, 1e-3f);
    Actor::eMoveTask task;
    EXPECT_EQ(boat.ExecuteMove(task, Actor::PhaseContinue), Actor::StatusRefused);
    EXPECT_EQ(boat.moveRefused, 0) << "the refusal lives for one step";

    // Driving east, the bow's corners reach the shelf where the ground
    // rises above the hull's bottom (0.9 m under the surface).
    boat.velocity = Vector3(0.1f, 0.0f, 0.0f);
    boat.MoveTo(Vector2(330, 200), Vector2(1, 0), 220.0f);
    EXPECT_EQ(boat.moveRefused, 1) << "the shore opposes the motion";
    EXPECT_NEAR(actor.GetPosition().x, 110.0f, 1e-3f);
    // The manager's mode itself is the running game's (its terrain under the unit).
    (void)manager;
}

TEST_F(WaterChassis, UnderDirectControlTheHullIsPushedOffTheShoreInsteadOfStopping)
{
    eActor& actor = Boat(Vector3(100, 200, 0), "{WaterLine 0.3}");
    eChassisWater& boat = WaterOf(actor);
    boat.manualBits |= Actor::eChassis::ManualControl;
    boat.velocity = Vector3(0.1f, 0.0f, 0.0f);
    boat.speed = 1.0f;
    boat.MoveTo(Vector2(330, 200), Vector2(1, 0), 220.0f);
    EXPECT_EQ(boat.moveRefused, 0);
    EXPECT_LT(actor.GetPosition().x, 330.0f) << "pushed back toward open water";
    EXPECT_GT(actor.GetPosition().x, 328.0f) << "by at most 1.5 x its speed";
}

TEST_F(WaterChassis, StandingPointsNeedWaterDeeperThanTheLine)
{
    eChassisWater boat;
    boat.waterLine = 20.0f;
    struct Case
    {
        const char* name;
        Vector3 point;
        bool want;
    };
    const Case cases[] = {
        {"open water 3 m deep", Vector3(100, 100, 0), true},
        {"the shelf under 1 m of water", Vector3(350, 100, 0), false},
        {"dry land", Vector3(500, 100, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boat.CanStandAt(c.point), c.want);
    }
}

TEST_F(WaterChassis, AFloatingBoatIsNotKnockedOverButABrokenOneIs)
{
    eActor& actor = Boat(Vector3(100, 200, 0));
    EXPECT_TRUE(actor.GetChassis().IsInWater());
    Entity::Falldown(&actor);
    EXPECT_FALSE(actor.IsSimulating()) << "afloat";
    actor.GetChassis().SetBroken(true);
    EXPECT_FALSE(actor.GetChassis().IsInWater());
}

TEST_F(WaterChassis, PathsReverseAtAHigherCostThanAWheeledVehicle)
{
    eChassisWater boat;
    Locomotion::PathStatistics statistics;
    statistics.forwardLength = 200.0f;
    statistics.reverseLength = 100.0f;
    statistics.switches = 1;
    EXPECT_FLOAT_EQ(boat.GetPathCost(statistics), 200 * 0.05f * 0.15f + 100 * 0.05f * 0.35f + 1);
    statistics.kinkAngle = 0.1f;
    EXPECT_EQ(boat.GetPathCost(statistics), -1.0f);
}

TEST_F(WaterChassis, ATorpedoAcceleratesToItsTopSpeedAtItsDepthAndNeverWithoutAcceleration)
{
    struct Case
    {
        const char* name;
        const char* blocks;
        float wantSpeed;
    };
    const Case cases[] = {
        {"no acceleration: never moves", "{MaxSpeed 10} {Depth 1}", 0.0f},
        {"reaches its top speed and keeps it", "{MaxSpeed 10} {Acceleration 10} {Depth 1}", 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::to_string(++m_files);
        Put("/mesh/t/torpedo" + id + ".bone", "{bone \"torpedo\"}");
        eGameEntity* prototype = Define("torpedo" + id, "{actor {Skeleton \"/mesh/t/torpedo" + id +
                                                          ".bone\"} {Chassis \"torpedo\" " + c.blocks + "}}");
        eRefPtr<eGameEntity> spawned = Spawn(*prototype, Vector3(50, 100, 0));
        m_keep.push_back(spawned);
        eActor& actor = *eActor::Cast(spawned.Get());
        auto& torpedo = dynamic_cast<eChassisTorpedo&>(actor.GetChassis());
        EXPECT_FLOAT_EQ(torpedo.GetMaxSpeed(), 0.2f);
        for (int i = 0; i < 100; ++i)
            torpedo.Quant();
        EXPECT_FLOAT_EQ(torpedo.runSpeed, c.wantSpeed);
        // 0.004 units/ms more each quant up to 0.2 at the 50th, then 4 units a quant.
        const float travelled = c.wantSpeed > 0.0f ? 20.0f * 0.004f * 1275.0f + 50.0f * 4.0f : 0.0f;
        EXPECT_NEAR(actor.GetPosition().x, 50.0f + travelled, 0.05f);
        EXPECT_FLOAT_EQ(actor.GetPosition().z, -20.0f) << "1 m under the surface";
    }
}

// A torpedo saved on its run keeps the speed it has gathered (it ran from
// rest again after a load); one at rest writes nothing of its own, and a
// speed past its top one is refused with the file named.
TEST_F(WaterChassis, ATorpedoSavedOnItsRunGoesOnAtItsSpeed)
{
    eChassisTorpedo prototype;
    Read(prototype, "{MaxSpeed 10} {Acceleration 10} {Depth 1}");
    const auto save = [&](const eChassisTorpedo& chassis) { return Saved(chassis, prototype); };
    eChassisTorpedo still;
    still.CopyFrom(prototype, 2);
    EXPECT_EQ(save(still).find("RunSpeed"), std::string::npos);

    eChassisTorpedo running;
    running.CopyFrom(prototype, 2);
    running.runSpeed = 0.123456789f;
    const std::string text = save(running);
    Put("/t/saved_torpedo.txt", text);
    eChassisTorpedo loaded;
    loaded.CopyFrom(prototype, 2);
    eSDLReader reader("/t/saved_torpedo.txt", eSDLKeywordList(nullptr));
    loaded.Load(reader);
    EXPECT_EQ(loaded.runSpeed, running.runSpeed) << text;

    Put("/t/bad_torpedo.txt", "{RunSpeed 0.5}");
    eChassisTorpedo bad;
    bad.CopyFrom(prototype, 2);
    const std::string error = FatalOf([&] {
        eSDLReader badReader("/t/bad_torpedo.txt", eSDLKeywordList(nullptr));
        bad.Load(badReader);
    });
    EXPECT_NE(error.find("RunSpeed 0.5 is outside 0..MaxSpeed"), std::string::npos) << error;
    EXPECT_NE(error.find("/t/bad_torpedo.txt"), std::string::npos) << error;
}

// Under physics the boat floats on four corners while its hull is whole and
// on what is left of its buoyant volumes once one is gone: sunk 0.5 m, a
// whole hull rises level, a hull without its right float rolls toward it.
TEST_F(WaterChassis, AWholeHullFloatsOnItsCornersAndADamagedOneOnItsRemainingVolumes)
{
    const char* floats = "{Volume \"float_l\" {Bone \"boat\"} {Position 0 10 0} {Box 80 10 12} {able {float}}} "
                         "{Volume \"float_r\" {Bone \"boat\"} {Position 0 -10 0} {Box 80 10 12} {able {float}}} {Mass 100}";
    struct Case
    {
        const char* name;
        bool damaged;
    };
    for (const Case c : {Case{"whole", false}, Case{"the right float gone", true}}) {
        SCOPED_TRACE(c.name);
        const std::string id = std::to_string(++m_files);
        Put("/mesh/t/hull" + id + ".bone", "{bone \"boat\"}");
        eGameEntity* prototype = Define("hull" + id, "{actor {Skeleton \"/mesh/t/hull" + id + ".bone\"} " +
                                                         std::string(floats) + " {Chassis \"water\"}}");
        eRefPtr<eGameEntity> spawned = Spawn(*prototype, Vector3(100, 200, 0));
        m_keep.push_back(spawned);
        eActor& actor = *eActor::Cast(spawned.Get());
        actor.Placement().T.z = -10.0f;
        actor.UpdatePlacement(3, 1);
        std::unique_ptr<Physics::eBodySimulator> simulator = Physics::CreateSimulator(eTag("water"), actor);
        auto& water = dynamic_cast<Actor::eWaterborneSimulator&>(*simulator);
        EXPECT_EQ(water.buoyantVolumeCount, 2) << "the definition's floats";
        water.Setup();
        water.OnSimulationChanged(true);
        if (c.damaged)
            actor.GetVolumes().FindByName(eTag("float_r"))->SetFlag(Entity::eVolume::AbleFloat, false);
        water.ApplyBuoyancy();
        water.GetBody().StepEuler(20.0f, false);
        EXPECT_GT(water.GetVelocity().z, 0.0f) << "sunk below its line it rises";
        const float roll = water.GetAngularVelocity().x;
        if (c.damaged)
            EXPECT_GT(std::fabs(roll), 1e-6f) << "only the left float lifts";
        else
            EXPECT_LT(std::fabs(roll), 1e-6f) << "the corners lift it level";
    }
}

// A loaded game must go on as the saved one: a boat that has finished
// sinking to a line other than its definition's reads back at that line
// rather than starting again from the definition's.
TEST_F(WaterChassis, ABoatThatHasSunkToANewLineLoadsAtThatLine)
{
    eChassisWater prototype;
    Read(prototype, "{WaterLine 0.3}");
    eChassisWater sunk;
    sunk.CopyFrom(prototype, 2);
    sunk.waterLine = 17.3f;
    sunk.currentWaterLine = 17.3f;
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        sunk.Save(writer, &prototype);
    }
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    Put("/t/sunk_boat.txt", text);
    eChassisWater loaded;
    loaded.CopyFrom(prototype, 2);
    eSDLReader reader("/t/sunk_boat.txt", eSDLKeywordList(nullptr));
    loaded.Load(reader);
    EXPECT_EQ(loaded.waterLine, sunk.waterLine) << text;
    EXPECT_EQ(loaded.currentWaterLine, sunk.currentWaterLine) << text;
    EXPECT_FALSE(loaded.IsMoving()) << "it does not sink again after loading";
}

// The odd hulls: floats that hold no room fall back on the corners (no
// division by their zero sum), a hull that has lost every float gets no
// lift at all, and one without floats measures 3 m by 3 m.
TEST_F(WaterChassis, OddHullsFloatOnTheirCornersOrNotAtAll)
{
    struct Case
    {
        const char* name;
        const char* volumes;
        const char* gone; // floats cleared after the start
        bool wantLift;
        float wantLength; // 0: not checked
    };
    const Case cases[] = {
        {"the float left holds no room",
         "{Volume \"float_l\" {Bone \"boat\"} {Position 0 10 0} {Box 80 10 0} {able {float}}} "
         "{Volume \"float_r\" {Bone \"boat\"} {Position 0 -10 0} {Box 80 10 12} {able {float}}}",
         "float_r", true, 0.0f},
        {"every float gone",
         "{Volume \"float_l\" {Bone \"boat\"} {Position 0 10 0} {Box 80 10 12} {able {float}}} "
         "{Volume \"float_r\" {Bone \"boat\"} {Position 0 -10 0} {Box 80 10 12} {able {float}}}",
         "float_l float_r", false, 0.0f},
        {"no floats at all", "{Volume \"hull\" {Bone \"boat\"} {Box 80 30 12}}", "", true, 60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::to_string(++m_files);
        Put("/mesh/t/odd" + id + ".bone", "{bone \"boat\"}");
        eGameEntity* prototype = Define("odd" + id, "{actor {Skeleton \"/mesh/t/odd" + id + ".bone\"} " +
                                                        std::string(c.volumes) + " {Mass 100} {Chassis \"water\"}}");
        eRefPtr<eGameEntity> spawned = Spawn(*prototype, Vector3(100, 200, 0));
        m_keep.push_back(spawned);
        eActor& actor = *eActor::Cast(spawned.Get());
        actor.Placement().T.z = -10.0f;
        actor.UpdatePlacement(3, 1);
        std::unique_ptr<Physics::eBodySimulator> simulator = Physics::CreateSimulator(eTag("water"), actor);
        auto& water = dynamic_cast<Actor::eWaterborneSimulator&>(*simulator);
        water.Setup();
        water.OnSimulationChanged(true);
        if (c.wantLength > 0.0f) {
            EXPECT_FLOAT_EQ(water.hullLength, c.wantLength);
            EXPECT_FLOAT_EQ(water.hullWidth, c.wantLength);
        }
        for (const std::string name : {std::string("float_l"), std::string("float_r")})
            if (std::string(c.gone).find(name) != std::string::npos)
                actor.GetVolumes().FindByName(eTag(name))->SetFlag(Entity::eVolume::AbleFloat, false);
        const float before = water.GetVelocity().z;
        water.ApplyBuoyancy();
        water.GetBody().StepEuler(20.0f, false);
        const float vz = water.GetVelocity().z;
        ASSERT_TRUE(std::isfinite(vz));
        if (c.wantLift)
            EXPECT_GT(vz, before) << "lifted";
        else
            EXPECT_LT(vz, before) << "nothing holds it up: it falls";
        EXPECT_TRUE(std::isfinite(water.GetAngularVelocity().x));
    }
}

// A damaged hull that has drifted since physics took it: each float's lift
// acts at where the float is now. Moved 10 m along x from where it started,
// a hull whose one float lies on its side axis gets roll only, no pitch.
TEST_F(WaterChassis, ADriftingDamagedHullIsLiftedWhereItsFloatsAreNow)
{
    const std::string id = std::to_string(++m_files);
    Put("/mesh/t/drift" + id + ".bone", "{bone \"boat\"}");
    eGameEntity* prototype = Define(
        "drift" + id, "{actor {Skeleton \"/mesh/t/drift" + id + ".bone\"} "
                      "{Volume \"float_l\" {Bone \"boat\"} {Position 0 10 0} {Box 80 10 12} {able {float}}} "
                      "{Volume \"float_r\" {Bone \"boat\"} {Position 0 -10 0} {Box 80 10 12} {able {float}}} "
                      "{Mass 100} {Chassis \"water\"}}");
    eRefPtr<eGameEntity> spawned = Spawn(*prototype, Vector3(100, 200, 0));
    m_keep.push_back(spawned);
    eActor& actor = *eActor::Cast(spawned.Get());
    actor.Placement().T.z = -10.0f;
    actor.UpdatePlacement(3, 1);
    std::unique_ptr<Physics::eBodySimulator> simulator = Physics::CreateSimulator(eTag("water"), actor);
    auto& water = dynamic_cast<Actor::eWaterborneSimulator&>(*simulator);
    water.Setup();
    water.OnSimulationChanged(true);
    actor.GetVolumes().FindByName(eTag("float_r"))->SetFlag(Entity::eVolume::AbleFloat, false);
    // Drifted 200 units east, still over deep water.
    actor.Placement().T.x = 300.0f - 20.0f;
    actor.UpdatePlacement(3, 1);
    water.PlaceBody(actor.GetPlacement());
    water.ApplyBuoyancy();
    water.GetBody().StepEuler(20.0f, false);
    EXPECT_GT(water.GetVelocity().z, 0.0f);
    EXPECT_GT(std::fabs(water.GetAngularVelocity().x), 1e-6f) << "the left float rolls it";
    EXPECT_LT(std::fabs(water.GetAngularVelocity().y), 1e-6f) << "no pitch: the lift is under the float";
}

// The bubble bones of a sinking hull: a bone named "fx_bulb..." (any case)
// shows within 1 m of the surface over water and hides elsewhere; other
// bones are left as they are.
TEST_F(WaterChassis, BubbleBonesShowOnlyWithinAMetreOfTheSurfaceOverWater)
{
    Put("/t/bubbles.bone", R"({bone "hull" {Bone "FX_Bulb_a"}})");
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/t/bubbles.bone"));
    ASSERT_NE(root.Get(), nullptr);
    eBone& bulb = *root->FindBone(eTag("FX_Bulb_a"));
    struct Case
    {
        const char* name;
        Vector3 at;
        bool visibleBefore;
        bool want;
    };
    const Case cases[] = {
        {"at the surface over water: shown", Vector3(100, 100, 0), false, true},
        {"exactly 1 m down: shown", Vector3(100, 100, -20), false, true},
        {"deeper than 1 m: hidden", Vector3(100, 100, -21), true, false},
        {"1 m up: shown", Vector3(100, 100, 20), false, true},
        {"over land at the level: hidden", Vector3(500, 100, 0), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix34 m = Matrix34::Identity;
        m.T = c.at;
        bulb.SetWorldMatrix(m);
        bulb.SetVisibility(c.visibleBefore);
        root->SetVisibility(false);
        Actor::UpdateBubbleBones(*root);
        EXPECT_EQ(bulb.IsVisible(), c.want);
        EXPECT_FALSE(root->IsVisible()) << "not a bubble bone";
    }
}

// The hull is measured once, as the boat's run starts, along its axes then.
// A game saved during the run keeps the measure: the load's own start,
// turned as the boat is by then, would measure other last bits, and the
// buoyancy of every later step would differ from the unsaved game's.
TEST_F(WaterChassis, AHullMeasuredAtTheRunsStartIsKeptThroughASavedGame)
{
    const std::string id = std::to_string(++m_files);
    Put("/mesh/t/kept" + id + ".bone", "{bone \"boat\"}");
    eGameEntity* prototype = Define(
        "kept" + id, "{actor {Skeleton \"/mesh/t/kept" + id + ".bone\"} "
                     "{Volume \"float_l\" {Bone \"boat\"} {Position 0 10 0} {Box 80 10 12} {able {float}}} "
                     "{Volume \"float_r\" {Bone \"boat\"} {Position 0 -10 0} {Box 80 10 12} {able {float}}} "
                     "{Mass 100} {Chassis \"water\"} {Simulation {Able}} {SimulatorId \"water\"}}");
    eRefPtr<eGameEntity> boat = Spawn(*prototype, Vector3(100, 200, 0));
    m_keep.push_back(boat);
    boat->SetSlotId(21);
    Matrix34::SetRotationZ(boat->Placement(), 0.7f);
    boat->Placement().T = Vector3(100, 200, -10);
    boat->UpdatePlacement(3, 1);
    ASSERT_TRUE(boat->StartSimulation(false, "test"));
    auto* water = dynamic_cast<Actor::eWaterborneSimulator*>(boat->GetSimulator());
    ASSERT_NE(water, nullptr);
    const float length = water->hullLength, width = water->hullWidth;
    // Turned on since, as its run would turn it.
    Matrix34::SetRotationZ(boat->Placement(), -1.9f);
    boat->Placement().T = Vector3(100, 200, -10);
    boat->UpdatePlacement(3, 1);
    water->GetBody().SetEntityTransform(boat->GetPlacement());
    water->OnSimulationChanged(true);
    ASSERT_FALSE(water->hullLength == length && water->hullWidth == width) << "measured anew it differs";
    water->hullLength = length, water->hullWidth = width;

    Scene::SetSaveContentMask(Scene::SaveGameState);
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        writer.PushKeywords(eGameEntity::GameKeywords());
        boat->SaveGameEntityPart(writer, prototype);
        writer.PopKeywords();
        ASSERT_TRUE(writer.Close());
    }
    const std::string saved(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_NE(saved.find("{Measures "), std::string::npos) << saved;
    Put("/t/kept_boat", saved);
    eRefPtr<eGameEntity> loaded = Make(*prototype);
    m_keep.push_back(loaded);
    loaded->SetSlotId(21);
    {
        eSDLReader reader(std::string("/t/kept_boat"));
        loaded->LoadBlocks(reader);
    }
    loaded->Placement() = boat->GetPlacement();
    loaded->Spawn();
    ASSERT_TRUE(loaded->IsSimulating()) << saved;
    auto* back = dynamic_cast<Actor::eWaterborneSimulator*>(loaded->GetSimulator());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->hullLength, length);
    EXPECT_EQ(back->hullWidth, width);
    eGameEntity::ClearRestoredVelocities();

    // A measure that is no number, or more of them than a simulator keeps, is refused by name.
    for (const char* row : {"{Simulation {Measures 1 1e39}}", "{Simulation {Measures 1 2 3 4 5}}"}) {
        Put("/t/bad_boat", row);
        eRefPtr<eGameEntity> bad = Make(*prototype);
        m_keep.push_back(bad);
        bad->SetSlotId(22);
        const std::string fatal = FatalOf([&bad] {
            eSDLReader reader(std::string("/t/bad_boat"));
            bad->LoadBlocks(reader);
        });
        EXPECT_NE(fatal.find("/t/bad_boat"), std::string::npos) << row << fatal;
        EXPECT_TRUE(fatal.find("Measure out of range") != std::string::npos ||
                    fatal.find("Too many measures") != std::string::npos)
            << row << fatal;
        eGameEntity::ClearRestoredVelocities();
    }
    Scene::SetSaveContentMask(0);
}
