// The physics game-entity actions on loose boxes standing on flat ground:
// what the impulse applies and where, how many draws it and "pillar_fall"
// make and which tags they record, the velocity cap, gravity, physics on and
// off, standing a pillar up and the grenade hand-over's empty cases.
#include "tests/entity/InteractionFixture.h"

#include "core/XRnd.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/physics/ePlacement.h"
#include "entity/physics/eRigidBody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kBox[] = "{Volume \"box\" {Bone \"b\"} {Position 0 0 7} {Box 16 16 14} {Material \"steel\"}}";

constexpr float kTwoPi = 2.0f * 3.14159265358979f;

// The tags recorded since the ring was reset.
std::vector<std::string> Tags()
{
    std::vector<std::string> tags;
    for (int i = 0; i < XRndTagRing::Position(); ++i)
        tags.emplace_back(XRndTagRing::Entry(i));
    return tags;
}

// The signed draw the actions make from one generator step.
float Symmetric(uint32_t r)
{
    return (float(int32_t(r) - 8388608) + 0.5f) / 8388608.0f;
}

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

class GameEntityActions : public InteractionTest::eFixture
{
protected:
    void SetUp() override
    {
        InteractionTest::eFixture::SetUp();
        Physics::eRigidBody::ClearContacts();
        XRnd::ResetAll();
    }
    void TearDown() override
    {
        Physics::eRigidBody::ClearContacts();
        XRnd::SetCurrent(&XRnd::local);
        XRnd::ResetAll();
        InteractionTest::eFixture::TearDown();
    }
    // A box of 100 kg carrying 20 kg, standing at the point, not simulating.
    eRefPtr<eGameEntity> Box(const Vector3& at, const std::string& simulation = "{Simulation {Able}}")
    {
        const std::string name = "box" + std::to_string(++m_boxes);
        eGameEntity* prototype =
            Define(name, "{game_entity {Skeleton {Bone \"b\"}} " + simulation + " {Mass 100} " + kBox + "}");
        eRefPtr<eGameEntity> entity = Spawn(*prototype, at);
        entity->Placement().T = at;
        entity->UpdatePlacement(1, 1);
        Entity::GameEntityServices().inventoryMass = [](const eGameEntity&) { return 20.0f; };
        entity->UpdateMass();
        return entity;
    }
    void Run(const std::string& name, const std::string& text, Interaction::eInfo& info)
    {
        LoadedAction(name, text)->Execute(info);
    }
    // The impulse a body was given, from its change of speed.
    static Vector3 Momentum(eGameEntity& entity)
    {
        Physics::eBodySimulator* simulator = entity.GetSimulator();
        return simulator->GetVelocity() * simulator->GetMass();
    }

private:
    int m_boxes = 0;
};

} // namespace

// 5 m/s up on 100 kg carrying 20 kg: 600 kg m/s, applied as 12 at the hit
// point (the same body, stopped again, then takes that impulse straight).
TEST_F(GameEntityActions, AnImpulseUpIsScaledByTheMassAndAppliedAtTheEventPosition)
{
    eRefPtr<eGameEntity> box = Box({0, 0, 0});
    Interaction::eInfo info(box.Get());
    const Vector3 hit(3, 2, 7);
    info.SetPosition(hit);
    Run("impulse", "up 5", info);
    ASSERT_TRUE(box->IsSimulating());
    Physics::eBodySimulator& body = *box->GetSimulator();
    ExpectNear(Momentum(*box), Vector3(0, 0, 12), 1e-4f, "impulse");
    const Vector3 turn = body.GetAngularVelocity();
    EXPECT_GT(turn.Length(), 1e-5f);

    body.SetVelocity(Vector3());
    body.SetAngularVelocity(Vector3());
    body.ApplyImpulse(hit, Vector3(0, 0, 12));
    ExpectNear(turn, body.GetAngularVelocity(), 1e-7f, "turn from the hit point");
}

// Where the impulse acts and how many draws it makes: the three draws of
// the random vector are made whatever the spreads, each spread adds one.
TEST_F(GameEntityActions, ImpulsePointsAndDraws)
{
    const struct
    {
        const char* text;
        uint32_t draws;
        bool turns; // applied off the centre of mass
        Vector3 momentum;
    } cases[] = {
        {"up 5", 3, true, {0, 0, 12}},
        {"up 5 no_position", 3, false, {0, 0, 12}},
        {"up 5 com", 3, false, {0, 0, 12}},
        {"up 5 1 no_position", 4, false, {0, 0, 0}},
        {"rnd_dir 0 dir 1 no_position", 3, false, {0, 0, 2.4f}},
        {"fx 10 fy 20 fz 30 no_position", 3, true, {0.2f, 0.4f, 0.6f}},
        {"cz 1 1 cy 1 1 cx 1 1 dir 1 1 up 1 1 rnd_dir 1 1 forward 1 1 fz 1 1 fy 1 1 fx 1 1", 13, true, {0, 0, 0}},
    };
    int n = 0;
    for (const auto& c : cases) {
        eRefPtr<eGameEntity> box = Box({200.0f * float(n++), 0, 0});
        // Starting draws for the body's set-up: the count is the action's own.
        ASSERT_TRUE(box->StartSimulation(false, "test"));
        Interaction::eInfo info(box.Get());
        info.SetPosition(box->GetPosition() + Vector3(5, 0, 3));
        const uint32_t before = XRnd::Current().Count();
        Run("impulse", c.text, info);
        EXPECT_EQ(XRnd::Current().Count() - before, c.draws) << c.text;
        ASSERT_TRUE(box->IsSimulating()) << c.text;
        EXPECT_EQ(box->GetSimulator()->GetAngularVelocity().Length() > 1e-6f, c.turns) << c.text;
        if (c.momentum.Length() > 0.0f)
            ExpectNear(Momentum(*box), c.momentum, 1e-4f, c.text);
    }
}

TEST_F(GameEntityActions, AnImpulseRecordsItsTagOnlyWhileTheSynchronisedGeneratorIsCurrent)
{
    eRefPtr<eGameEntity> box = Box({0, 0, 0});
    Interaction::eInfo info(box.Get());
    Run("impulse", "up 5 1", info);
    EXPECT_TRUE(Tags().empty());
    XRnd::SetCurrent(&XRnd::synced);
    Run("impulse", "up 5 1", info);
    EXPECT_EQ(Tags(), std::vector<std::string>{"rnd:intr.aimp.do"});
}

TEST_F(GameEntityActions, AnImpulseWordOutsideTheListIsFatal)
{
    EXPECT_FATAL(LoadedAction("impulse", "up 5 sideways 3"), "invalid parameter");
    EXPECT_FATAL(LoadedAction("link_grenade_to_nearest_human", "beam"), "unexpected token");
}

// Away from the hit about a horizontal axis, at 0.24 to 0.44 turns a second;
// the draws and tags depend on whether the event has a position and whether
// the simulation starts.
TEST_F(GameEntityActions, PillarFallDrawsAndTags)
{
    // Simulating already: the body's set-up draws come before.
    {
        eRefPtr<eGameEntity> pillar = Box({0, 0, 0});
        ASSERT_TRUE(pillar->StartSimulation(false, "test"));
        XRnd::ResetAll();
        XRnd::SetCurrent(&XRnd::synced);
        Interaction::eInfo info(pillar.Get());
        info.SetPosition({-30, 0, 10});
        XRnd copy = XRnd::synced;
        const uint32_t r = copy.Step();
        Run("pillar_fall", "", info);
        EXPECT_EQ(XRnd::synced.Count(), 1u) << "one draw: the speed";
        EXPECT_EQ(Tags(), std::vector<std::string>{"rnd:intr.aimp.do.sim"});
        const float speed = (0.24f + float(r) * 0.2f / 16777216.0f) * kTwoPi / 1000.0f;
        // D = (30, 0): the turn is about +y, toppling toward +x.
        ExpectNear(pillar->GetSimulator()->GetAngularVelocity(), Vector3(0, speed, 0), 1e-7f, "with position");
    }
    {
        eRefPtr<eGameEntity> pillar = Box({100, 0, 0});
        ASSERT_TRUE(pillar->StartSimulation(false, "test"));
        XRnd::SetCurrent(&XRnd::local);
        XRnd::ResetAll();
        XRnd::SetCurrent(&XRnd::synced);
        Interaction::eInfo info(pillar.Get());
        XRnd copy = XRnd::synced;
        const float z = Symmetric(copy.Step()), y = Symmetric(copy.Step()), x = Symmetric(copy.Step());
        const uint32_t r = copy.Step();
        Run("pillar_fall", "", info);
        EXPECT_EQ(XRnd::synced.Count(), 4u);
        EXPECT_EQ(Tags(), (std::vector<std::string>{"rnd:intr.apf.do.np", "rnd:intr.aimp.do.sim"}));
        const float speed = (0.24f + float(r) * 0.2f / 16777216.0f) * kTwoPi / 1000.0f;
        const float length = std::sqrt(x * x + y * y);
        (void)z;
        ExpectNear(pillar->GetSimulator()->GetAngularVelocity(),
                   Vector3(-y / length * speed, x / length * speed, 0), 1e-7f, "without position");
    }
}

// Hit from straight above, the pillar has no side to fall away from: it
// topples along x at the drawn speed, never at the unscaled radian a
// millisecond the degenerate direction would give.
TEST_F(GameEntityActions, APillarHitFromStraightAboveTopplesAtTheDrawnSpeed)
{
    eRefPtr<eGameEntity> pillar = Box({0, 0, 0});
    ASSERT_TRUE(pillar->StartSimulation(false, "test"));
    Interaction::eInfo info(pillar.Get());
    info.SetPosition(pillar->GetPosition() + Vector3(0, 0, 40));
    XRnd copy = XRnd::Current();
    const uint32_t r = copy.Step();
    Run("pillar_fall", "", info);
    const float speed = (0.24f + float(r) * 0.2f / 16777216.0f) * kTwoPi / 1000.0f;
    ExpectNear(pillar->GetSimulator()->GetAngularVelocity(), Vector3(0, speed, 0), 1e-7f, "straight above");
}

// Physics is allowed first, so a pillar without "Able" falls; one linked to
// a carrier that disables linked simulation cannot: no simulation tag and no
// speed draw.
TEST_F(GameEntityActions, APillarThatCannotSimulateMakesNoSpeedDraw)
{
    {
        eRefPtr<eGameEntity> standing = Box({500, 0, 0}, "");
        Interaction::eInfo info(standing.Get());
        Run("pillar_fall", "", info);
        EXPECT_TRUE(standing->IsSimulating());
        EXPECT_GT(standing->GetSimulator()->GetAngularVelocity().Length(), 0.0f);
    }
    XRnd::ResetAll();
    eRefPtr<eGameEntity> carrier = Box({0, 0, 0});
    eRefPtr<eGameEntity> pillar = Box({0, 0, 0}, "{Simulation {Able} {DisableLinked}}");
    eBone* bone = carrier->GetSkeleton() ? carrier->GetSkeleton()->FindBone(eTag("b")) : nullptr;
    ASSERT_NE(bone, nullptr);
    ASSERT_TRUE(Entity::eLinkRequest(1, pillar.Get(), bone).Execute());
    XRnd::SetCurrent(&XRnd::synced);
    Interaction::eInfo info(pillar.Get());
    info.SetPosition({-30, 0, 0});
    Run("pillar_fall", "", info);
    EXPECT_FALSE(pillar->IsSimulating());
    EXPECT_EQ(XRnd::synced.Count(), 0u);
    EXPECT_TRUE(Tags().empty());
}

TEST_F(GameEntityActions, ConstrainVelocityCapsTheSpeedAtTheGivenKilometresAnHour)
{
    const struct
    {
        const char* cap;
        Vector3 velocity;
        Vector3 expected;
    } cases[] = {
        {"36", {0.3f, 0.0f, 0.4f}, {0.12f, 0.0f, 0.16f}}, // 0.5 capped at 0.2 (10 m/s)
        {"36", {0.1f, 0.1f, 0.0f}, {0.1f, 0.1f, 0.0f}},   // slower: unchanged
        {"-36", {0.3f, 0.0f, 0.4f}, {0.0f, 0.0f, 0.0f}},  // below zero: still, never turned round
    };
    for (const auto& c : cases) {
        std::unique_ptr<Interaction::eAction> cap = LoadedAction("constrain_velocity", c.cap);
        eRefPtr<eGameEntity> box = Box({0, 0, 100});
        ASSERT_TRUE(box->StartSimulation(false, "test"));
        box->GetSimulator()->SetVelocity(c.velocity);
        Interaction::eInfo info(box.Get());
        cap->Execute(info);
        ExpectNear(box->GetSimulator()->GetVelocity(), c.expected, 1e-6f, "cap");
    }
}

TEST_F(GameEntityActions, GravityPhysicsWorkAndPillarUp)
{
    eRefPtr<eGameEntity> box = Box({0, 0, 0});
    Interaction::eInfo info(box.Get());
    ASSERT_TRUE(box->StartSimulation(false, "test"));
    const float mass = box->GetSimulator()->GetMass();
    Run("gravity", "9.81", info);
    ExpectNear(box->GetSimulator()->GetBody().GetGravity(), Vector3(0, 0, -0.0001962f), 1e-10f, "gravity");
    // A pull that is no number is refused as the data is read.
    for (const char* text : {"1e39", "-1e39"})
        EXPECT_FATAL(LoadedAction("gravity", text), "Gravity out of range");
    EXPECT_FLOAT_EQ(box->GetSimulator()->GetMass(), mass);

    Run("physics_work", "0", info);
    EXPECT_FALSE(box->IsSimulating());
    EXPECT_FALSE(box->StartSimulation(false, "test")) << "physics is not allowed";
    Run("physics_work", "", info);
    EXPECT_TRUE(box->StartSimulation(false, "test"));

    // Lying on its side, fallen: stood upright, physics off.
    Matrix34& m = box->Placement();
    m.X = {0, 0, 1};
    m.Y = {0, 1, 0};
    m.Z = {-1, 0, 0};
    box->SetPlacedOnGround(true);
    Run("pillar_up", "", info);
    EXPECT_FALSE(box->IsSimulating());
    EXPECT_FALSE(box->HasGameFlag(eGameEntity::FlagSimulationAble));
    EXPECT_FALSE(box->HasGameFlag(eGameEntity::FlagPillarFallen));
    ExpectNear(box->GetPlacement().Z, Vector3(0, 0, 1), 1e-6f, "upright");
    EXPECT_NEAR(Vector3::Dot(box->GetPlacement().X, box->GetPlacement().Z), 0.0f, 1e-6f);

    // "fall_down" restarts only a running simulation.
    Run("fall_down", "", info);
    EXPECT_FALSE(box->IsSimulating());
}

// The entity is told of a change of the bit only; an explosive one stays in
// the registry of moving entities, so only clearing the bit takes it out.
TEST_F(GameEntityActions, ExplosiveSetsAndClearsItsBit)
{
    static int s_left;
    s_left = 0;
    Entity::GameEntityServices().leaveMovingRegistry = [](eGameEntity&) { ++s_left; };
    eRefPtr<eGameEntity> box = Box({0, 0, 0});
    Interaction::eInfo info(box.Get());
    Run("explosive", "", info);
    EXPECT_TRUE(box->HasGameFlag(eGameEntity::FlagExplosive));
    EXPECT_EQ(s_left, 0);
    Run("explosive", "0", info);
    EXPECT_FALSE(box->HasGameFlag(eGameEntity::FlagExplosive));
    EXPECT_EQ(s_left, 1);
    Run("explosive", "0", info);
    EXPECT_EQ(s_left, 1) << "no change, no notice";
}

// Without an effector, or with one whose places hold no human, the grenade
// stays as it is.
TEST_F(GameEntityActions, AGrenadeWithoutAnOccupiedHumanPlaceIsLeftAlone)
{
    eRefPtr<eGameEntity> grenade = Box({0, 0, 50});
    eRefPtr<eGameEntity> vehicle = Box({10, 0, 0});
    ASSERT_TRUE(grenade->StartSimulation(false, "test"));
    Interaction::eInfo alone(grenade.Get());
    Run("link_grenade_to_nearest_human", "teleport", alone);
    Interaction::eInfo hit(grenade.Get());
    hit.SetEffector(vehicle.Get());
    Run("link_grenade_to_nearest_human", "", hit);
    EXPECT_TRUE(grenade->IsSimulating());
    EXPECT_TRUE(grenade->HasGameFlag(eGameEntity::FlagSimulationAble));
    EXPECT_EQ(grenade->GetPosition(), Vector3(0, 0, 50));
}

// A game entity of the human kind, as the crew of a vehicle is.
class eTestHuman : public eGameEntity
{
public:
    eTestHuman() { m_kind |= KindHuman; }
    eEntity* CreateInstance() const override { return new eTestHuman(); }
};

// The grenade goes to the place whose human is nearest: a nearer occupant
// that is no human does not count; teleported it stands at the place's
// bone, else it is linked into that bone; either way its physics stop.
TEST_F(GameEntityActions, AGrenadeGoesToTheNearestHumanInTheVehiclesPlaces)
{
    eGameEntity* truck = Define("truck", R"({game_entity {Skeleton {Bone "hull"
        {Bone "front" {Position 40 0 10}} {Bone "middle" {Position 0 0 10}} {Bone "back" {Position -40 0 10}}}}
        {Placer {Place "driver" {LinkBone "front"}} {Place "cargo" {LinkBone "middle"}}
                {Place "gunner" {LinkBone "back"}}}})");
    eGameEntity* crew = Define("crew", "{game_entity " + std::string(kBox) + "}");
    const auto human = [crew](const Vector3& at) {
        eRefPtr<eGameEntity> made = eRefPtr<eGameEntity>::Adopt(new eTestHuman());
        made->CopyFrom(*crew, eResource::AcquireCopy);
        made->Placement().T = at;
        made->Spawn();
        return made;
    };
    for (const bool teleport : {true, false}) {
        SCOPED_TRACE(teleport);
        eRefPtr<eGameEntity> vehicle = Spawn(*truck, Vector3(0, 0, 0));
        eRefPtr<eGameEntity> driver = human(Vector3()), gunner = human(Vector3());
        eRefPtr<eGameEntity> load = Spawn(*crew, Vector3());
        ASSERT_TRUE(vehicle->GetPlacer().LinkToPlace(driver.Get(), 0));
        ASSERT_TRUE(vehicle->GetPlacer().LinkToPlace(load.Get(), 1));
        ASSERT_TRUE(vehicle->GetPlacer().LinkToPlace(gunner.Get(), 2));
        // Nearest the cargo, then the gunner behind it.
        eRefPtr<eGameEntity> grenade = Box({-10, 0, 30});
        ASSERT_TRUE(grenade->StartSimulation(false, "test"));
        Interaction::eInfo hit(grenade.Get());
        hit.SetEffector(vehicle.Get());
        Run("link_grenade_to_nearest_human", teleport ? "teleport" : "", hit);
        EXPECT_FALSE(grenade->IsSimulating());
        EXPECT_FALSE(grenade->HasGameFlag(eGameEntity::FlagSimulationAble));
        ExpectNear(grenade->GetPosition(), Vector3(-40, 0, 10), 1e-3f, "at the gunner's bone");
        if (teleport) {
            EXPECT_FALSE(grenade->IsLinked());
        } else {
            EXPECT_TRUE(grenade->IsLinked());
            EXPECT_EQ(grenade->GetCarrier(), vehicle.Get());
        }
    }
}

// A terrain effect runs its actions without an entity (the body that hit
// the ground is only the effector): "spawn" places what it makes at the
// event's point, and without a point it has nowhere to put it.
TEST_F(GameEntityActions, ASpawnWithoutAnEntityPlacesItsEntityAtTheEventPoint)
{
    Define("puff", "{game_entity}");
    static std::vector<eRefPtr<eEntity>> s_made;
    s_made.clear();
    Entity::EntityServices().registerEntity = [](eEntity& entity) {
        s_made.emplace_back(&entity);
        return true;
    };
    std::unique_ptr<Interaction::eAction> spawn = LoadedAction("spawn", "\"puff\" {probe \"made\"}");
    Interaction::eInfo ground(nullptr);
    spawn->Execute(ground);
    EXPECT_TRUE(InteractionTest::Ran().empty());
    ground.SetPosition({30, 40, 0});
    spawn->Execute(ground);
    EXPECT_EQ(InteractionTest::Ran(), std::vector<std::string>{"made"});
    ASSERT_EQ(s_made.size(), 1u);
    EXPECT_EQ(s_made[0]->GetPosition().x, 30.0f);
    EXPECT_EQ(s_made[0]->GetPosition().y, 40.0f);
    s_made.clear();
}
