// The body simulators' ground and water passes on a flat ground (no
// territory: height 0, normal up) or on a small territory with water cells:
// the ground_hit threshold, the wet-point rule and its mode switch, four
// contacts kept of eight corners, the water check's timing, the mass set-up
// from the volumes, the grenade's once-a-quant damping and the pillar's
// margin contacts.
#include "tests/entity/InteractionFixture.h"
#include "tests/entity/TerrainFixture.h"

#include "entity/physics/eBodySimulator.h"
#include "entity/physics/eRigidBody.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "entity/eVolume.h"
#include "scene/eSceneClippers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using Physics::eRigidBody;

namespace {

struct eHitRecord
{
    float data;
    std::string name;
};
std::vector<eHitRecord>& Hits()
{
    static std::vector<eHitRecord> hits;
    return hits;
}

// {hit_data}: records the event's data and name.
class eHitProbe : public Interaction::eAction
{
public:
    void Execute(Interaction::eInfo& info) override
    {
        Hits().push_back({info.data, info.Has(Interaction::eInfo::BitName) ? info.name.Str() : std::string()});
    }
    void Load(eSDLReader&) override {}
};
Interaction::ActionRegistration g_hitProbe{"hit_data", &Interaction::MakeAction<eHitProbe>};

// {stop_self} and {destroy_self}: the reaction ends the simulation or the entity.
class eStopSelf : public Interaction::eAction
{
public:
    void Execute(Interaction::eInfo& info) override { info.entity->StopSimulation(); }
    void Load(eSDLReader&) override {}
};
class eDestroySelf : public Interaction::eAction
{
public:
    void Execute(Interaction::eInfo& info) override { info.entity->Destroy(0); }
    void Load(eSDLReader&) override {}
};
Interaction::ActionRegistration g_stopSelf{"stop_self", &Interaction::MakeAction<eStopSelf>};
Interaction::ActionRegistration g_destroySelf{"destroy_self", &Interaction::MakeAction<eDestroySelf>};

const char kBox[] = "{Volume \"box\" {Bone \"b\"} {Position 0 0 7} {Box 16 16 14} {Material \"steel\"}}";

class BodySimulators : public InteractionTest::eFixture
{
protected:
    void SetUp() override
    {
        InteractionTest::eFixture::SetUp();
        Interaction::RegisterAction(g_hitProbe);
        Interaction::RegisterAction(g_stopSelf);
        Interaction::RegisterAction(g_destroySelf);
        Hits().clear();
        eRigidBody::ClearContacts();
        Load("{\"loose\" {on ground_hit {hit_data}}}");
        Scene::LoadBuiltInTerrainTypes();
    }
    void TearDown() override
    {
        eRigidBody::ClearContacts();
        Terrain::ReleaseTerritory();
        Terrain::ClearTerritory();
        Scene::ClearTerrainTypes();
        Hits().clear();
        InteractionTest::eFixture::TearDown();
    }
    eRefPtr<eGameEntity> Body(const std::string& name, const std::string& extra, const Vector3& at)
    {
        eGameEntity* prototype =
            Define(name, "{game_entity {Skeleton {Bone \"b\"}} {Props \"loose\"} {Simulation {Able}} {Mass 10} " + std::string(kBox) + extra + "}");
        eRefPtr<eGameEntity> entity = Spawn(*prototype, at);
        // Spawning put it on the ground: the height is set afterwards.
        entity->Placement().T = at;
        entity->UpdatePlacement(1, 1);
        EXPECT_TRUE(entity->StartSimulation(false, "test"));
        return entity;
    }
};

} // namespace

TEST_F(BodySimulators, GroundHitNeedsMoreThanTwoAndAHalfMetresASecond)
{
    struct Case
    {
        float speed;
        bool raised;
    };
    const Case cases[] = {{0.05f, false}, {0.051f, true}, {0.2f, true}};
    int n = 0;
    for (const Case& c : cases) {
        Hits().clear();
        eRigidBody::ClearContacts();
        eRefPtr<eGameEntity> entity = Body("landing" + std::to_string(n++), "", {0, 0, -0.5f});
        entity->GetSimulator()->SetVelocity({0.0f, 0.0f, -c.speed});
        entity->GetSimulator()->DetectContacts();
        ASSERT_EQ(Hits().size(), c.raised ? 1u : 0u) << c.speed;
        if (c.raised) {
            EXPECT_NEAR(Hits()[0].data, c.speed, 1e-6f);
            EXPECT_EQ(Hits()[0].name, "");
        }
        EXPECT_TRUE(entity->IsGrounded());
    }
}

TEST_F(BodySimulators, ABoxSunkWithAllEightCornersKeepsFourContactsTheDeepestFirst)
{
    eRefPtr<eGameEntity> entity = Body("sunk", "", {0, 0, -20.0f});
    entity->GetSimulator()->DetectContacts();
    const std::vector<eRigidBody::Contact>& contacts = eRigidBody::Contacts();
    ASSERT_EQ(contacts.size(), 4u);
    EXPECT_NEAR(contacts[0].depth, 20.0f, 1e-3f);
    for (const eRigidBody::Contact& c : contacts) {
        EXPECT_EQ(c.bodyA, &entity->GetSimulator()->GetBody());
        EXPECT_EQ(c.bodyB, nullptr);
        EXPECT_EQ(c.normal, Vector3(0, 0, 1));
        // Steel on the default ground (friction 1.0, restitution 0.3): the
        // larger friction, the smaller restitution.
        EXPECT_FLOAT_EQ(c.friction, 1.4f);
        EXPECT_FLOAT_EQ(c.restitution, 0.1f);
    }
    // The four spread over the box: no two at the same corner.
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j)
            EXPECT_GT(Vector3::Distance(contacts[i].point, contacts[j].point), 1.0f);
    EXPECT_TRUE(entity->GetSimulator()->GetBody().UsesEulerNext());
}

TEST_F(BodySimulators, MassComesFromTheVolumesAndTheCentreFromTheirMiddle)
{
    eRefPtr<eGameEntity> entity = Body("massive", "", {100, 50, 0});
    const eRigidBody& body = entity->GetSimulator()->GetBody();
    EXPECT_FLOAT_EQ(body.GetMass(), 10.0f);
    EXPECT_NEAR(body.GetComOffset().z, 7.0f, 1e-4f);
    EXPECT_NEAR(body.ComPosition().z, 7.0f, 1e-4f);
    // Inner points of a 16 x 16 x 14 box: the flat axis has the largest moment.
    const Vector3& inertia = body.GetInertia();
    EXPECT_GT(inertia.z, inertia.x * 0.5f);
    EXPECT_GT(inertia.x, 0.0f);
    const Vector3& weights = body.GetRestWeights();
    EXPECT_LE(weights.x, 8.0f);
    EXPECT_GT(weights.x, 3.0f);
    EXPECT_LE(weights.z, 7.0f);

    TestSupport::LogCapture log;
    eRefPtr<eGameEntity> bare = Spawn(*Define("bare", "{game_entity {Simulation {Able}} {Mass 12}}"), {0, 0, 0});
    ASSERT_TRUE(bare->StartSimulation(false, "test"));
    EXPECT_TRUE(log.Contains("Simulating entity without volumes : bare{"));
    EXPECT_NEAR(bare->GetSimulator()->GetBody().GetInertia().x, 2.0f, 1e-5f); // M / 6
    // No "Mass": the body keeps its default instead of dividing by zero.
    eRefPtr<eGameEntity> weightless = Spawn(*Define("weightless", "{game_entity {Simulation {Able}}}"), {0, 0, 0});
    ASSERT_TRUE(weightless->StartSimulation(false, "test"));
    EXPECT_GT(weightless->GetSimulator()->GetMass(), 0.0f);
}

// A plate or a rod: its moments about the thin axes sum to the third one but
// for rounding, and the body still takes the entity's own mass.
TEST_F(BodySimulators, AFlatBodyKeepsItsOwnMass)
{
    const char* boxes[] = {"16 16 0.001", "16 0.002 16", "0.001 12 9", "30 0.001 0.001"};
    int n = 0;
    for (const char* box : boxes) {
        const std::string name = "flat" + std::to_string(n++);
        eGameEntity* prototype = Define(
            name, std::string("{game_entity {Skeleton {Bone \"b\"}} {Props \"loose\"} {Simulation {Able}} {Mass 3} "
                              "{Volume \"box\" {Bone \"b\"} {Position 0 0 7} {Box ") + box + "} {Material \"steel\"}}}");
        eRefPtr<eGameEntity> entity = Spawn(*prototype, {40, 30, 0});
        ASSERT_TRUE(entity->StartSimulation(false, "test"));
        const eRigidBody& body = entity->GetSimulator()->GetBody();
        EXPECT_FLOAT_EQ(body.GetMass(), 3.0f) << box;
        EXPECT_NEAR(body.GetComOffset().z, 7.0f, 1e-3f) << box;
        entity->StopSimulation();
    }
}

TEST_F(BodySimulators, TheWaterCheckFiresAtOnceThenAtARandomPhaseThenEvery80ms)
{
    eRefPtr<eGameEntity> entity = Body("checked", "", {0, 0, 10});
    Physics::eBodySimulator& simulator = *entity->GetSimulator();
    EXPECT_FALSE(simulator.GetWaterCheck().IsArmed());
    simulator.DetectContacts();
    const int32_t now = GetGameTime();
    const int32_t first = simulator.GetWaterCheck().GetDeadline();
    EXPECT_GE(first, now);
    EXPECT_LT(first, now + 80);
    eQuantControl::Instance().SetGameTime(first);
    simulator.DetectContacts();
    EXPECT_EQ(simulator.GetWaterCheck().GetDeadline(), first + 80);
    simulator.DetectContacts();
    EXPECT_EQ(simulator.GetWaterCheck().GetDeadline(), first + 80);
}

TEST_F(BodySimulators, MoreThanAFifthOfThePointsInWaterSwitchesTheMode)
{
    // Ground at 0 with a water level of 5; water cells where x < 0 (and,
    // in the second map, also y < 0). The box's 8 corners: its 4 bottom ones
    // are below the level, 1 or 2 of them over water.
    struct Case
    {
        bool bothHalves;
        bool inWater;
    };
    const Case cases[] = {{false, true}, {true, false}};
    int n = 0;
    for (const Case& c : cases) {
        Terrain::ReleaseTerritory();
        Terrain::CreateTerritory();
        const auto codes = [&c](int i, int j) {
            const bool wet = i < 20 && (!c.bothHalves || j < 20);
            return wet ? std::pair<int, int>(14, 14) : std::pair<int, int>(1, 1); // v1 code 14: water
        };
        eRefPtr<Terrain::eHeightmap> piece = TerrainTest::ReadPiece(
            TerrainTest::PieceBlock(40, 40, -200, -200, [](float, float) { return 0.0f; }, 10, codes));
        Terrain::SetWaterLevel(5.0f);
        Terrain::GetTerritory()->GetHeightmap().Merge(*piece, Vector3(0, 0, 0), Matrix34::Identity, nullptr);
        eRefPtr<eGameEntity> entity = Body("wading" + std::to_string(n++), "", {0, 0, 0.5f});
        Physics::eBodySimulator& simulator = *entity->GetSimulator();
        simulator.DetectContacts();
        EXPECT_EQ(entity->IsInWater(), c.inWater) << c.bothHalves;
        const eRigidBody& body = simulator.GetBody();
        EXPECT_FLOAT_EQ(body.GetLinearDamping(), c.inWater ? 200.0f : 2000.0f);
        EXPECT_FLOAT_EQ(body.GetGravity().z, c.inWater ? -0.5f * eRigidBody::kGravity : -eRigidBody::kGravity);
    }
}

TEST_F(BodySimulators, AFastEntryIntoWaterRaisesGroundHitNamedWater)
{
    Terrain::CreateTerritory();
    eRefPtr<Terrain::eHeightmap> piece = TerrainTest::ReadPiece(TerrainTest::PieceBlock(
        40, 40, -200, -200, [](float, float) { return 0.0f; }, 10,
        [](int, int) { return std::pair<int, int>(14, 14); }));
    Terrain::SetWaterLevel(20.0f);
    Terrain::GetTerritory()->GetHeightmap().Merge(*piece, Vector3(0, 0, 0), Matrix34::Identity, nullptr);
    eRefPtr<eGameEntity> entity = Body("diver", "", {0, 0, 10.0f});
    entity->GetSimulator()->SetVelocity({0.0f, 0.0f, -0.08f});
    entity->GetSimulator()->DetectContacts();
    ASSERT_EQ(Hits().size(), 1u);
    EXPECT_NEAR(Hits()[0].data, 0.08f, 1e-6f);
    EXPECT_EQ(Hits()[0].name, "water");
    EXPECT_TRUE(entity->IsInWater());
}

// A body in the water at the save, running or at rest, is in it after the
// load: it goes on in its water mode, and a fast body's next check raises
// no second splash, as the unsaved body's raises none. The load took it up
// dry, and its first check found it entering the water again.
TEST_F(BodySimulators, ABodyInTheWaterAtTheSaveRaisesNoSecondSplashAfterTheLoad)
{
    Terrain::CreateTerritory();
    eRefPtr<Terrain::eHeightmap> piece = TerrainTest::ReadPiece(TerrainTest::PieceBlock(
        40, 40, -200, -200, [](float, float) { return 0.0f; }, 10,
        [](int, int) { return std::pair<int, int>(14, 14); }));
    Terrain::SetWaterLevel(20.0f);
    Terrain::GetTerritory()->GetHeightmap().Merge(*piece, Vector3(0, 0, 0), Matrix34::Identity, nullptr);
    // The body woken (at rest) and hitting the water fast: the splashes of its check.
    const auto splashes = [](eGameEntity& body) {
        if (!body.IsSimulating()) {
            EXPECT_TRUE(body.StartSimulation(false, "test"));
        }
        body.GetSimulator()->SetVelocity({0.0f, 0.0f, -0.08f});
        Hits().clear();
        body.GetSimulator()->DetectContacts();
        return Hits().size();
    };
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "at rest");
        const std::string name = running ? "swimmer" : "floater";
        Hits().clear();
        eRefPtr<eGameEntity> entity = Body(name, "", {0, 0, 10.0f});
        const eGameEntity* prototype = dynamic_cast<const eGameEntity*>(Entity::FindRawEntity(name));
        ASSERT_NE(prototype, nullptr);
        entity->GetSimulator()->SetVelocity({0.0f, 0.0f, -0.08f});
        entity->GetSimulator()->DetectContacts();
        ASSERT_EQ(Hits().size(), 1u);
        ASSERT_TRUE(entity->IsInWater());
        if (!running)
            entity->StopSimulation();
        const std::string saved = InteractionTest::SavedGamePart(*entity, prototype);
        EXPECT_NE(saved.find(running ? "{State 1}{InWater 1}{Velocity" : "{Simulation {Grounded 0}{InWater 1}{Resting"),
                  std::string::npos)
            << saved;
        const Matrix34 at = entity->GetPlacement();
        EXPECT_EQ(splashes(*entity), 0u) << "the unsaved body";
        entity->StopSimulation();

        eRefPtr<eGameEntity> restored = Make(*prototype);
        restored->SetSlotId(31);
        // Where the save's position and turn put it, as given.
        restored->SetSpawnPlacement(7, at.T, at.X);
        restored->Placement() = at;
        Put("/save/game.scn", saved);
        eSDLReader reader(std::string("/save/game.scn"));
        restored->LoadBlocks(reader);
        restored->Spawn();
        EXPECT_EQ(restored->IsSimulating(), running);
        EXPECT_TRUE(restored->IsInWater());
        ASSERT_NE(restored->GetSimulator(), nullptr);
        EXPECT_FLOAT_EQ(restored->GetSimulator()->GetBody().GetLinearDamping(), 200.0f);
        EXPECT_FLOAT_EQ(restored->GetSimulator()->GetBody().GetGravity().z, -0.5f * eRigidBody::kGravity);
        EXPECT_EQ(splashes(*restored), 0u) << "the loaded body";
        restored->StopSimulation();
        eGameEntity::ClearRestoredVelocities();
    }
}

TEST_F(BodySimulators, AGrenadeIsDampedOnceAQuantByAHardHit)
{
    struct Case
    {
        float speed;
        bool damped;
    };
    const Case cases[] = {{0.05f, false}, {0.07f, true}};
    int n = 0;
    for (const Case& c : cases) {
        eRigidBody::ClearContacts();
        eRefPtr<eGameEntity> grenade = Body("grenade" + std::to_string(n++), "{SimulatorId \"grenade\"}", {0, 0, -0.5f});
        auto* simulator = dynamic_cast<Physics::eGrenadeSimulator*>(grenade->GetSimulator());
        ASSERT_NE(simulator, nullptr);
        simulator->SetVelocity({0.0f, 0.0f, -c.speed});
        simulator->SetAngularVelocity({0.01f, 0.0f, 0.0f});
        simulator->DetectContacts();
        // Four ground contacts, damped by the first only.
        EXPECT_EQ(eRigidBody::Contacts().size(), 4u);
        EXPECT_EQ(simulator->HasBounced(), c.damped);
        EXPECT_NEAR(simulator->GetVelocity().z, c.damped ? -c.speed * 0.15f : -c.speed, 1e-7f) << c.speed;
        EXPECT_NEAR(simulator->GetAngularVelocity().x, c.damped ? 0.001f : 0.01f, 1e-8f);
        for (const eRigidBody::Contact& contact : eRigidBody::Contacts())
            EXPECT_FLOAT_EQ(contact.restitution, 0.1f);
    }
}

TEST_F(BodySimulators, APillarTouchesTheGroundWithinItsMargin)
{
    eRefPtr<eGameEntity> pillar = Body("post", "{SimulatorId \"pillar\"}", {0, 0, 0.5f});
    auto* simulator = dynamic_cast<Physics::ePillarSimulator*>(pillar->GetSimulator());
    ASSERT_NE(simulator, nullptr);
    simulator->SetVelocity({0.0f, 0.0f, 0.01f});
    simulator->SetAngularVelocity({0.002f, 0.0f, 0.01f});
    simulator->DetectContacts();
    // Standing: no upward motion, no spin about its own axis.
    EXPECT_EQ(simulator->GetVelocity().z, 0.0f);
    EXPECT_EQ(simulator->GetAngularVelocity().z, 0.0f);
    EXPECT_FLOAT_EQ(simulator->GetAngularVelocity().x, 0.002f);
    const std::vector<eRigidBody::Contact>& contacts = eRigidBody::Contacts();
    ASSERT_EQ(contacts.size(), 4u);
    for (const eRigidBody::Contact& c : contacts) {
        EXPECT_NEAR(c.depth, 0.5f, 1e-4f);
        EXPECT_FLOAT_EQ(c.friction, 1.5f);
        EXPECT_FLOAT_EQ(c.restitution, 0.4f);
    }
    EXPECT_TRUE(pillar->IsGrounded());
    EXPECT_FALSE(simulator->IsFallen());
    EXPECT_EQ(simulator->GetPivot(), Vector3(0, 0, 0.5f));
}

// A tipping column is held to the foot it stood on when its run began,
// which its placement (moved off it by each step, rounded in the save) does
// not give back: loaded at the rounded placement it is held to the same
// foot, to the bit, and its next quant places its body as the unsaved one's.
// A Position edited in the file stands: the column tips about that.
TEST_F(BodySimulators, ATippingPillarIsHeldToItsFootThroughASave)
{
    eRefPtr<eGameEntity> pillar = Body("column", "{SimulatorId \"pillar\"}", {40.0037f, 30.0021f, 0.5f});
    const eGameEntity* prototype = dynamic_cast<const eGameEntity*>(Entity::FindRawEntity("column"));
    ASSERT_NE(prototype, nullptr);
    auto* simulator = dynamic_cast<Physics::ePillarSimulator*>(pillar->GetSimulator());
    ASSERT_NE(simulator, nullptr);
    simulator->SetVelocity({0.003f, -0.002f, 0.0f});
    simulator->SetAngularVelocity({0.002f, 0.001f, 0.0f});
    simulator->DetectContacts();
    eRigidBody::ClearContacts();
    // The step and write-back of a quant (the test world has no map to clamp to).
    simulator->GetBody().Step(20.0f);
    pillar->Placement() = simulator->GetBody().GetEntityTransform();
    pillar->UpdatePlacement(3, 2);
    ASSERT_TRUE(pillar->IsSimulating());
    ASSERT_FALSE(simulator->IsFallen());
    const Vector3 foot = simulator->GetPivot();
    ASSERT_NE(pillar->GetPosition().x, foot.x) << "the step moved it off its foot";
    const std::string saved = InteractionTest::SavedGamePart(*pillar, prototype);
    const Matrix34 at = pillar->GetPlacement();
    // Where the save's rounded Position puts it, or an edited one.
    const auto load = [&](const Vector3& position) {
        eRefPtr<eGameEntity> restored = Make(*prototype);
        restored->SetSlotId(32);
        restored->SetSpawnPlacement(7, position, at.X);
        restored->Placement() = at;
        restored->Placement().T = position;
        Put("/save/column.scn", saved);
        eSDLReader reader(std::string("/save/column.scn"));
        restored->LoadBlocks(reader);
        restored->Spawn();
        eGameEntity::ClearRestoredVelocities();
        return restored;
    };
    const Vector3 rounded(std::round(at.T.x * 100.0f) / 100.0f, std::round(at.T.y * 100.0f) / 100.0f,
                          std::round(at.T.z * 100.0f) / 100.0f);
    eRefPtr<eGameEntity> restored = load(rounded);
    ASSERT_TRUE(restored->IsSimulating());
    auto* loaded = dynamic_cast<Physics::ePillarSimulator*>(restored->GetSimulator());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetPivot().x, foot.x);
    EXPECT_EQ(loaded->GetPivot().y, foot.y);
    EXPECT_EQ(restored->GetPlacement().T, at.T);
    // The next quant's contact pass holds both to their foot.
    eRigidBody::ClearContacts();
    simulator->DetectContacts();
    eRigidBody::ClearContacts();
    loaded->DetectContacts();
    eRigidBody::ClearContacts();
    EXPECT_EQ(restored->GetPlacement().T, pillar->GetPlacement().T);
    EXPECT_EQ(loaded->GetBody().GetState().com, simulator->GetBody().GetState().com);
    restored->StopSimulation();

    eRefPtr<eGameEntity> moved = load({90.0f, 30.0f, rounded.z});
    ASSERT_TRUE(moved->IsSimulating());
    auto* edited = dynamic_cast<Physics::ePillarSimulator*>(moved->GetSimulator());
    ASSERT_NE(edited, nullptr);
    EXPECT_NEAR(edited->GetPivot().x, 90.0f, 1e-4f);
    edited->DetectContacts();
    eRigidBody::ClearContacts();
    EXPECT_NEAR(moved->GetPosition().x, 90.0f, 1e-4f);
    moved->StopSimulation();
    pillar->StopSimulation();
}

TEST_F(BodySimulators, AVolumeMassThatOverflowsLeavesAFinitePlacement)
{
    // Densities a modder may write: one so large that the volume's mass is no
    // longer a number, one below zero. The body must stay where it stands and
    // keep the entity's mass.
    const char* densities[] = {"1e38", "-3", "0"};
    int n = 0;
    for (const char* density : densities) {
        const std::string name = "dense" + std::to_string(n++);
        eGameEntity* prototype = Define(
            name, std::string("{game_entity {Skeleton {Bone \"b\"}} {Props \"loose\"} {Simulation {Able}} {Mass 10} "
                              "{Volume \"box\" {Bone \"b\"} {Position 0 0 7} {Box 16 16 14} {Material \"steel\"} "
                              "{Density ") + density + "}}}");
        eRefPtr<eGameEntity> entity = Spawn(*prototype, {40, 30, 0});
        entity->Placement().T = {40, 30, 50};
        entity->UpdatePlacement(1, 1);
        ASSERT_TRUE(entity->StartSimulation(false, "test"));
        eRigidBody& body = entity->GetSimulator()->GetBody();
        EXPECT_FLOAT_EQ(body.GetMass(), 10.0f) << density;
        const Vector3 com = body.ComPosition();
        EXPECT_TRUE(std::isfinite(com.x) && std::isfinite(com.y) && std::isfinite(com.z)) << density;
        body.Step(20.0f);
        const Vector3 at = body.GetEntityTransform().T;
        EXPECT_NEAR(at.x, 40.0f, 1e-3f) << density;
        EXPECT_NEAR(at.y, 30.0f, 1e-3f) << density;
        EXPECT_NEAR(at.z, 50.0f, 0.1f) << density;
        entity->StopSimulation();
    }
    // A mass that is a number, with moments that are not: the entity's mass
    // on a point-like body.
    eGameEntity* prototype =
        Define("heavy", "{game_entity {Skeleton {Bone \"b\"}} {Props \"loose\"} {Simulation {Able}} {Mass 10} "
                        "{Volume \"box\" {Bone \"b\"} {Position 0 0 7} {Box 16 16 14} {Material \"steel\"} "
                        "{Density 6e33}}}");
    eRefPtr<eGameEntity> entity = Spawn(*prototype, {0, 0, 0});
    ASSERT_TRUE(entity->StartSimulation(false, "test"));
    const eRigidBody& body = entity->GetSimulator()->GetBody();
    EXPECT_FLOAT_EQ(body.GetMass(), 10.0f);
    EXPECT_TRUE(body.GetInertia().IsFinite());
    EXPECT_NEAR(body.GetComOffset().z, 7.0f, 1e-3f);
    entity->StopSimulation();
}

TEST_F(BodySimulators, AGroundHitReactionThatEndsTheBodyLeavesNoContactOfIt)
{
    // The hard landing's ground_hit runs before the ground contacts are
    // recorded: a reaction that stops the simulation or destroys the entity
    // must not be followed by contacts naming its body. The grenade and the
    // pillar take the same road.
    Load("{\"stopper\" {on ground_hit {stop_self}}}\n{\"killer\" {on ground_hit {destroy_self}}}");
    const char* simulators[] = {"generic", "grenade", "pillar"};
    int n = 0;
    for (const char* props : {"stopper", "killer"})
        for (const char* simulator : simulators) {
            eRigidBody::ClearContacts();
            const std::string name = std::string(props) + std::to_string(n++);
            eGameEntity* prototype = Define(name, "{game_entity {Skeleton {Bone \"b\"}} {Props \"" + std::string(props) +
                                                      "\"} {SimulatorId \"" + simulator +
                                                      "\"} {Simulation {Able}} {Mass 10} " + std::string(kBox) + "}");
            eRefPtr<eGameEntity> entity = Spawn(*prototype, {0, 0, 0});
            entity->Placement().T = {0, 0, -2.0f};
            entity->UpdatePlacement(1, 1);
            ASSERT_TRUE(entity->StartSimulation(false, "test"));
            Physics::eBodySimulator* body = entity->GetSimulator();
            ASSERT_STREQ(body->GetName(), simulator);
            body->SetVelocity({0.0f, 0.0f, -0.2f});
            body->DetectContacts();
            EXPECT_TRUE(props == std::string("killer") ? entity->IsDead() : !entity->IsSimulating())
                << name << " " << simulator;
            for (const eRigidBody::Contact& c : eRigidBody::Contacts())
                EXPECT_FALSE(c.Names(&body->GetBody())) << name << " " << simulator;
        }
}

namespace {

struct eTraceCall
{
    Vector3 start, end;
    uint32_t flags;
    eGameEntity* own;
};
std::vector<eTraceCall>& TraceCalls()
{
    static std::vector<eTraceCall> calls;
    return calls;
}

// A world box of 2000 units about the origin for the clamp of every step.
void OpenClipper()
{
    Scene::Clippers().Reset();
    Scene::Clippers().EnsureDefault();
    Scene::Clippers().Item(0)->world = eBoundingBox2(Vector2(-1000, -1000), Vector2(1000, 1000));
    Scene::Clippers().BuildCommon();
    Scene::Clippers().SetForAllPlayers(eTag("[auto]"));
}

} // namespace

TEST_F(BodySimulators, AGrenadeTracesOnlyASegmentLongerThanFiveCentimetres)
{
    OpenClipper();
    Physics::eSimulatorServices saved = Physics::SimulatorServices();
    Physics::SimulatorServices().traceSegment = [](const Vector3& start, const Vector3& end, uint32_t flags,
                                                   eGameEntity* own, std::vector<Physics::eSimulatorServices::eHit>&) {
        TraceCalls().push_back({start, end, flags, own});
        return false;
    };
    struct Case
    {
        float perQuant;
        bool traced;
    };
    const Case cases[] = {{0.9f, false}, {3.0f, true}};
    int n = 0;
    for (const Case& c : cases) {
        TraceCalls().clear();
        eGameEntity* prototype = Define("thrown" + std::to_string(n++),
                                        "{game_entity {Skeleton {Bone \"b\"}} {Props \"loose\"} {SimulatorId \"grenade\"} "
                                        "{Simulation {Able}} {Mass 1} " + std::string(kBox) + "}");
        eRefPtr<eGameEntity> grenade = Spawn(*prototype, {0, 0, 0});
        grenade->Placement().T = {0, 0, 300};
        grenade->UpdatePlacement(1, 1);
        ASSERT_TRUE(grenade->StartSimulation(false, "test"));
        Physics::eBodySimulator* simulator = grenade->GetSimulator();
        simulator->GetBody().SetGravity({});
        simulator->GetBody().SetDamping(0.0f, 0.0f);
        simulator->SetVelocity({c.perQuant / 20.0f, 0.0f, 0.0f});
        const Vector3 before = simulator->GetComPosition();
        simulator->SimulateMovement();
        const Vector3 after = simulator->GetComPosition();
        EXPECT_NEAR(after.x - before.x, c.perQuant, 1e-4f);
        ASSERT_EQ(TraceCalls().size(), c.traced ? 1u : 0u) << c.perQuant;
        if (c.traced) {
            EXPECT_EQ(TraceCalls()[0].start, before);
            EXPECT_EQ(TraceCalls()[0].end, after);
            EXPECT_EQ(TraceCalls()[0].flags, 0x112002u);
            EXPECT_EQ(TraceCalls()[0].own, grenade.Get());
        }
        grenade->StopSimulation();
    }
    Physics::SimulatorServices() = saved;
    Scene::Clippers().Reset();
}

TEST_F(BodySimulators, ABodyPushedOutOfItsClipperIsClampedAndReplacedInTheSameQuant)
{
    OpenClipper();
    eRefPtr<eGameEntity> entity = Body("pushed", "", {980, 0, 300});
    Physics::eBodySimulator* simulator = entity->GetSimulator();
    simulator->SetVelocity({2.0f, 0.0f, 0.0f}); // 40 units a quant
    simulator->SimulateMovement();
    const float limit = 1000.0f - entity->GetSize();
    EXPECT_NEAR(entity->GetPosition().x, limit, 1e-3f);
    // The body stands where the entity was put back, not outside.
    EXPECT_NEAR(simulator->GetBody().GetEntityTransform().T.x, limit, 1e-3f);
    EXPECT_NEAR(simulator->GetComPosition().x, limit, 1e-3f);
    Scene::Clippers().Reset();
}

TEST_F(BodySimulators, ABodyDestroyedOrStoppedInTheCollisionPassLeavesNoContact)
{
    // Three sunk boxes record their ground contacts; then one is destroyed
    // (a contact event's reaction), one stops simulating, one stays.
    eRefPtr<eGameEntity> destroyed = Body("destroyed", "", {0, 0, -2.0f});
    eRefPtr<eGameEntity> stopped = Body("stopped", "", {100, 0, -2.0f});
    eRefPtr<eGameEntity> kept = Body("kept", "", {200, 0, -2.0f});
    for (eGameEntity* e : {destroyed.Get(), stopped.Get(), kept.Get()})
        e->GetSimulator()->DetectContacts();
    ASSERT_EQ(eRigidBody::Contacts().size(), 12u);
    const eRigidBody* gone = &destroyed->GetSimulator()->GetBody();
    const eRigidBody* still = &stopped->GetSimulator()->GetBody();
    destroyed->Destroy(0);
    stopped->StopSimulation();
    int live = 0;
    for (const eRigidBody::Contact& c : eRigidBody::Contacts()) {
        EXPECT_FALSE(c.Names(gone));
        EXPECT_FALSE(c.Names(still));
        live += c.Names(&kept->GetSimulator()->GetBody());
    }
    EXPECT_EQ(live, 4);
    // The solve moves only the kept body.
    const Vector3 before = stopped->GetSimulator()->GetVelocity();
    eRigidBody::SolveContacts(20.0f);
    EXPECT_EQ(stopped->GetSimulator()->GetVelocity(), before);
    EXPECT_GT(kept->GetSimulator()->GetVelocity().z, 0.0f);
    EXPECT_TRUE(eRigidBody::Contacts().empty());
}

// A record registered again stays where it is and keeps the records behind
// it: other modules append theirs after the three, and a start-up table run
// twice must lose none of them.
TEST(SimulatorRegistry, RegisteringARecordAgainKeepsTheRecordsBehindIt)
{
    Physics::ReleaseSimulators();
    const auto make = [](eGameEntity& entity) { return std::make_unique<Physics::eBodySimulator>(entity); };
    Physics::eSimulatorRecord a{"a", make}, b{"b", make}, c{"c", make};
    Physics::RegisterSimulator(a);
    Physics::RegisterSimulator(b);
    Physics::RegisterSimulator(a);
    EXPECT_EQ(Physics::FindSimulator(eTag("b")), &b);
    EXPECT_EQ(Physics::FindSimulator(eTag("a")), &a);
    Physics::ReleaseSimulators();

    Physics::RegisterSimulators();
    Physics::RegisterSimulator(c);
    Physics::RegisterSimulators();
    for (const char* name : {"generic", "grenade", "pillar", "c"})
        EXPECT_NE(Physics::FindSimulator(eTag(name)), nullptr) << name;
    EXPECT_EQ(Physics::FindSimulator(eTag("c")), &c);
    Physics::ReleaseSimulators();
}
