// Loose bodies in the real quant loop of the shipped demo mission, on its
// heightmap: a crate dropped from a height comes to rest on the ground, a
// grenade at the speed cap stops on the near side of a thin entity it
// collides with and, driven into the ground, comes back to the surface, and
// a pillar tilted past the limit falls once, stays fallen and fades out; a
// stack of crates settles without gaining energy, a crate dropped on another
// stands on it, and towers of crates dropped onto each other stand; a
// stopped crate knocked on after a saved game runs as in the unsaved one.
#include "SceneFixture.h"

#include "core/eQuantControl.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eRigidBody.h"
#include "entity/terrain/eTerritory.h"
#include "entity/eVolume.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class PhysicsLoop : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        // From game time 0 and fresh draws (the rest and water checks take
        // random phases): a test settles the same whichever ran before it.
        StartDemo();
    }

    static eGameEntity* Spawn(const char* definition, const Vector3& at)
    {
        eEntity* entity = eEntitySpawn(definition).SetPosition(at).Spawn();
        return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
    }
    // A crate set exactly at the point (spawning sets it on the ground) and simulating.
    static eGameEntity* Loose(const Vector3& at)
    {
        eGameEntity* crate = Spawn("crate", at);
        if (!crate)
            return nullptr;
        crate->Placement().T.z = at.z;
        crate->UpdatePlacement(1, 0);
        return crate->StartSimulation(false, "test") ? crate : nullptr;
    }
    static void Quants(int n)
    {
        for (int i = 0; i < n; ++i)
            eQuantControl::Instance().RunQuant();
    }
    // The lowest ground-contact point's height above the terrain under it.
    static float Clearance(eGameEntity& entity)
    {
        std::vector<Physics::eBodySimulator::eSamplePoint> points;
        Physics::eBodySimulator::SamplePoints(entity, Entity::eVolume::AbleContactGround, points);
        float lowest = 1e30f;
        for (const auto& p : points)
            lowest = std::min(lowest, p.point.z - Scene::GetTerrainHeight(p.point));
        return lowest;
    }
};

} // namespace

TEST_F(PhysicsLoop, ADroppedCrateComesToRestOnTheGround)
{
    const Vector3 spot(2000.0f, 1800.0f, 0.0f);
    const float ground = Scene::GetTerrainHeight(spot);
    // Half a metre up: the ground here slopes by 6 degrees, and from much
    // higher a crate lands on its uphill edge hard enough to tumble over the
    // other (flat ground: the contact solver's tests).
    eGameEntity* crate = Spawn("crate", {spot.x, spot.y, ground + 10.0f});
    ASSERT_NE(crate, nullptr);
    ASSERT_TRUE(crate->StartSimulation(false, "test"));
    int quants = 0;
    float lowestSeen = 1e30f;
    while (crate->IsSimulating() && quants < 1000) {
        Quants(1);
        ++quants;
        lowestSeen = std::min(lowestSeen, Clearance(*crate));
    }
    EXPECT_FALSE(crate->IsSimulating()) << "still moving after " << quants << " quants";
    // A moment of fall, then rest: well before 20 s.
    EXPECT_GT(quants, 10);
    EXPECT_LT(quants, 1000);
    EXPECT_NEAR(Clearance(*crate), 0.0f, 1.0f);
    EXPECT_GT(lowestSeen, -5.0f) << "it never sank deep into the ground";
    EXPECT_TRUE(crate->IsGrounded());
    // Upright still: it landed flat, on the slope.
    EXPECT_GT(Vector3::Dot(crate->GetPlacement().Z, Scene::GetTerrainNormal(crate->GetPosition())), 0.99f);
}

TEST_F(PhysicsLoop, AGrenadeAtTheSpeedCapStopsOnTheNearSideOfAThinEntity)
{
    const Vector3 spot(2400.0f, 2000.0f, 0.0f);
    const float ground = Scene::GetTerrainHeight(spot);
    // A crate standing in the way, its near face at x = spot.x - 8.
    eGameEntity* wall = Spawn("crate", {spot.x, spot.y, ground});
    eGameEntity* grenade = Spawn("grenade", {spot.x - 60.0f, spot.y, ground + 7.0f});
    ASSERT_TRUE(wall && grenade);
    ASSERT_TRUE(grenade->CollidesWith(*wall));
    ASSERT_TRUE(grenade->StartSimulation(false, "test"));
    Physics::eBodySimulator* body = grenade->GetSimulator();
    ASSERT_NE(body, nullptr);
    // 5 units a millisecond: 100 units a quant, far more than the crate is wide.
    body->SetVelocity({Physics::eRigidBody::kSpeedLimit, 0.0f, 0.0f});
    Quants(1);
    EXPECT_LT(grenade->GetPosition().x, spot.x - 8.0f);
    EXPECT_GT(grenade->GetPosition().x, spot.x - 8.0f - 3.0f) << "it stopped at the face, not short of it";
    // Without the wall the same throw carries on.
    eGameEntity* free = Spawn("grenade", {spot.x - 60.0f, spot.y + 200.0f, ground + 7.0f});
    ASSERT_TRUE(free->StartSimulation(false, "test"));
    free->GetSimulator()->SetVelocity({Physics::eRigidBody::kSpeedLimit, 0.0f, 0.0f});
    Quants(1);
    EXPECT_GT(free->GetPosition().x, spot.x + 30.0f);
}

TEST_F(PhysicsLoop, AGrenadeDrivenIntoTheGroundIsBackOnTheSurfaceWithinAFewQuants)
{
    const Vector3 spot(2600.0f, 2300.0f, 0.0f);
    const float ground = Scene::GetTerrainHeight(spot);
    eGameEntity* grenade = Spawn("grenade", {spot.x, spot.y, ground - 2.5f});
    ASSERT_NE(grenade, nullptr);
    ASSERT_TRUE(grenade->StartSimulation(false, "test"));
    ASSERT_LT(Clearance(*grenade), -3.0f);
    int quants = 0;
    while (Clearance(*grenade) < -1.0f && quants < 100) {
        Quants(1);
        ++quants;
    }
    EXPECT_LT(quants, 15);
    // And it stays up: the penetration bias holds it against gravity.
    Quants(50);
    EXPECT_GT(Clearance(*grenade), -1.0f);
    EXPECT_LT(Clearance(*grenade), 1.0f);
}

// Thrown straight down at the speed cap, a grenade ends a quant some 40 units
// under the ground: the penetration bias lifts it out, but no higher than
// its own small bounce would (it used to climb some 330 units).
TEST_F(PhysicsLoop, AGrenadeThrownIntoTheGroundAtTheSpeedCapIsNotThrownOut)
{
    const Vector3 spot(2600.0f, 2500.0f, 0.0f);
    const float ground = Scene::GetTerrainHeight(spot);
    eGameEntity* grenade = Spawn("grenade", {spot.x, spot.y, ground + 60.0f});
    ASSERT_NE(grenade, nullptr);
    grenade->Placement().T.z = ground + 60.0f;
    grenade->UpdatePlacement(1, 0);
    ASSERT_TRUE(grenade->StartSimulation(false, "test"));
    grenade->GetSimulator()->SetVelocity({0.0f, 0.0f, -Physics::eRigidBody::kSpeedLimit});
    Quants(1);
    ASSERT_LT(Clearance(*grenade), -30.0f) << "it went deep";
    float highest = -1e30f;
    int back = -1;
    for (int quant = 0; quant < 150; ++quant) {
        Quants(1);
        highest = std::max(highest, Clearance(*grenade));
        if (back < 0 && Clearance(*grenade) > -1.0f)
            back = quant;
    }
    EXPECT_GE(back, 0) << "back on the surface";
    EXPECT_LT(highest, 10.0f);
    EXPECT_NEAR(Clearance(*grenade), 0.0f, 1.0f);
}

TEST_F(PhysicsLoop, APillarTiltedPastTheLimitFallsOnceAndStaysDown)
{
    struct Case
    {
        float degrees;
        bool falls;
    };
    const Case cases[] = {{25.0f, false}, {26.0f, true}};
    float x = 3000.0f;
    for (const Case& c : cases) {
        x += 300.0f;
        const Vector3 spot(x, 2600.0f, 0.0f);
        eGameEntity* pillar = Spawn("pillar", {spot.x, spot.y, Scene::GetTerrainHeight(spot)});
        ASSERT_NE(pillar, nullptr);
        eRefPtr<eGameEntity> held(pillar);
        const float a = c.degrees * 3.14159265f / 180.0f;
        Matrix34& m = pillar->Placement();
        m.X = {1.0f, 0.0f, 0.0f};
        m.Y = {0.0f, std::cos(a), std::sin(a)};
        m.Z = {0.0f, -std::sin(a), std::cos(a)};
        pillar->UpdatePlacement(1, 0);
        TestSupport::LogCapture log;
        ASSERT_TRUE(pillar->StartSimulation(false, "test"));
        auto* simulator = dynamic_cast<Physics::ePillarSimulator*>(pillar->GetSimulator());
        ASSERT_NE(simulator, nullptr);
        const auto count = [&log] {
            return std::count_if(log.Lines().begin(), log.Lines().end(), [](const auto& line) {
                return line.text.find("pillar: fallen") != std::string::npos;
            });
        };
        Quants(1);
        EXPECT_EQ(simulator->IsFallen(), c.falls) << c.degrees;
        EXPECT_EQ(pillar->HasGameFlag(eGameEntity::FlagPillarFallen), c.falls);
        EXPECT_EQ(count(), c.falls ? 1 : 0) << c.degrees;
        if (!c.falls) {
            // Left alone it would tip further; this case is done.
            pillar->StopSimulation();
            continue;
        }
        Quants(75);
        EXPECT_EQ(count(), 1);
        EXPECT_TRUE(simulator->IsFallen());
        // Lying down by now, and fading out.
        EXPECT_LT(pillar->GetPlacement().Z.z, 0.5f);
        EXPECT_LT(pillar->GetOpacity(), 255);
        Quants(125);
        EXPECT_TRUE(pillar->IsDead()) << "gone once faded";
    }
}

// A crate dropped onto another lands on it and stands there: the two touch
// along their faces with the wood's friction, and the lower one, woken by
// the landing, comes to rest with the upper one.
TEST_F(PhysicsLoop, ACrateDroppedOnAnotherStandsOnIt)
{
    const Vector3 spot(2600.0f, 2200.0f, 0.0f);
    const float ground = Scene::GetTerrainHeight(spot);
    eGameEntity* lower = Spawn("crate", {spot.x, spot.y, ground});
    ASSERT_NE(lower, nullptr);
    eGameEntity* upper = Spawn("crate", {spot.x, spot.y, ground + 60.0f});
    ASSERT_NE(upper, nullptr);
    upper->Placement().T.z = ground + 60.0f;
    upper->UpdatePlacement(1, 0);
    ASSERT_TRUE(upper->StartSimulation(false, "test"));
    // The body zones find each other: the collision step meets its neighbour.
    int quants = 0;
    for (; (upper->IsSimulating() || lower->IsSimulating()) && quants < 3000; ++quants)
        Quants(1);
    EXPECT_FALSE(upper->IsSimulating());
    EXPECT_FALSE(lower->IsSimulating());
    EXPECT_LT(quants, 500) << "both rest within 10 s";
    // The crates are 16 wide and 14 high: the upper one stands on the lower,
    // upright, not beside it and never inside it.
    const Vector3 apart = upper->GetPosition() - lower->GetPosition();
    EXPECT_NEAR(apart.z, 14.0f, 1.5f);
    EXPECT_LT(std::hypot(apart.x, apart.y), 5.0f) << apart.x << " " << apart.y;
    EXPECT_GT(upper->GetPlacement().Z.z, 0.99f);
    EXPECT_TRUE(Physics::eRigidBody::Contacts().empty()) << "the solve empties the list";
}

// Kinetic and potential energy of the bodies (rotation about the entity's
// axes, which are the crate's principal axes).
static double Energy(const std::vector<eGameEntity*>& bodies)
{
    double energy = 0.0;
    for (eGameEntity* entity : bodies) {
        Physics::eBodySimulator* simulator = entity->GetSimulator();
        if (!simulator)
            continue;
        Physics::eRigidBody& body = simulator->GetBody();
        const float m = body.GetMass();
        const Vector3 g = body.GetGravity();
        energy -= double(m) * Vector3::Dot(g, body.ComPosition());
        if (!entity->IsSimulating())
            continue;
        energy += 0.5 * m * Vector3::Dot(body.Velocity(), body.Velocity());
        const Matrix34& axes = entity->GetPlacement();
        const Vector3& w = body.AngularVelocity();
        const Vector3& inertia = body.GetInertia();
        const float wx = Vector3::Dot(w, axes.X), wy = Vector3::Dot(w, axes.Y), wz = Vector3::Dot(w, axes.Z);
        energy += 0.5 * (inertia.x * wx * wx + inertia.y * wy * wy + inertia.z * wz * wz);
    }
    return energy;
}

// Three crates set on each other, touching, settle without their energy
// ever growing: the contacts take energy out, never put it in.
TEST_F(PhysicsLoop, ABoxStacksEnergyNeverGrowsWhileItSettles)
{
    const Vector3 spot(2200.0f, 2400.0f, 0.0f);
    const float ground = Scene::GetTerrainHeight(spot);
    std::vector<eGameEntity*> stack;
    for (int k = 0; k < 3; ++k) {
        eGameEntity* crate = Loose({spot.x, spot.y, ground + 14.0f * float(k)});
        ASSERT_NE(crate, nullptr);
        stack.push_back(crate);
    }
    const double start = Energy(stack);
    // One crate lifted by a unit: the scale of what counts as growth.
    const double unit = -double(stack[0]->GetSimulator()->GetBody().GetMass()) *
                        stack[0]->GetSimulator()->GetBody().GetGravity().z;
    ASSERT_GT(unit, 0.0);
    double highest = start;
    int quants = 0;
    const auto moving = [&stack] {
        return std::any_of(stack.begin(), stack.end(), [](eGameEntity* e) { return e->IsSimulating(); });
    };
    for (; moving() && quants < 2000; ++quants) {
        Quants(1);
        highest = std::max(highest, Energy(stack));
    }
    EXPECT_FALSE(moving()) << "still settling after " << quants << " quants";
    EXPECT_LE(highest, start + 0.25 * unit) << "grew by " << (highest - start) / unit << " unit lifts";
    // And it went somewhere: the stack's weight came down, not up.
    EXPECT_LT(Energy(stack), start);
}

// Towers of three and of five crates, each dropped a little onto the one
// below: they settle and stand, upright and stacked, their energy never
// growing; and standing, they stay where they settled for seconds.
TEST_F(PhysicsLoop, TowersOfCratesDroppedOntoEachOtherSettleAndStand)
{
    for (int n : {3, 5}) {
        SCOPED_TRACE(n);
        const Vector3 spot(n == 3 ? 1800.0f : 2800.0f, 2600.0f, 0.0f);
        const float ground = Scene::GetTerrainHeight(spot);
        std::vector<eGameEntity*> tower;
        for (int k = 0; k < n; ++k) {
            // 6 units (30 cm) of air under each.
            const float z = ground + 20.0f * float(k) + 2.0f;
            eGameEntity* crate = Loose({spot.x, spot.y, z});
            ASSERT_NE(crate, nullptr);
            tower.push_back(crate);
        }
        const double unit = -double(tower[0]->GetSimulator()->GetBody().GetMass()) *
                            tower[0]->GetSimulator()->GetBody().GetGravity().z;
        const double start = Energy(tower);
        double highest = start;
        const auto moving = [&tower] {
            return std::any_of(tower.begin(), tower.end(), [](eGameEntity* e) { return e->IsSimulating(); });
        };
        int quants = 0;
        for (; moving() && quants < 1500; ++quants) {
            Quants(1);
            highest = std::max(highest, Energy(tower));
        }
        ASSERT_FALSE(moving()) << "still settling after " << quants << " quants";
        EXPECT_LE(highest, start + 0.25 * unit) << "grew by " << (highest - start) / unit << " unit lifts";
        std::vector<Vector3> settled;
        for (int k = 0; k < n; ++k) {
            const Vector3 p = tower[size_t(k)]->GetPosition();
            settled.push_back(p);
            EXPECT_GT(tower[size_t(k)]->GetPlacement().Z.z, 0.99f) << k;
            EXPECT_NEAR(p.z - ground, 14.0f * float(k), 2.0f) << k;
            EXPECT_LT(std::hypot(p.x - spot.x, p.y - spot.y), 4.0f) << k;
        }
        // Five seconds more: nothing moves.
        Quants(250);
        for (int k = 0; k < n; ++k)
            EXPECT_LT(Vector3::Distance(tower[size_t(k)]->GetPosition(), settled[size_t(k)]), 0.1f) << k;
        EXPECT_LE(Energy(tower), start + 0.25 * unit);
    }
}

TEST_F(PhysicsLoop, TheDemoMissionsCratesFallFromTheirHeightAndSettle)
{
    std::vector<eGameEntity*> crates;
    for (uint16_t id : {uint16_t(0x1), uint16_t(0x2)}) {
        eEntity* entity = Scene::FindEntityById(id);
        ASSERT_NE(entity, nullptr);
        crates.push_back(static_cast<eGameEntity*>(entity));
    }
    for (eGameEntity* crate : crates) {
        EXPECT_TRUE(crate->IsSimulating());
        EXPECT_GT(Clearance(*crate), 50.0f);
    }
    Quants(1000);
    for (eGameEntity* crate : crates) {
        EXPECT_FALSE(crate->IsSimulating());
        EXPECT_NEAR(Clearance(*crate), 0.0f, 1.0f);
    }
}

// A tower of three crates at rest, its top one tapped sideways: the tap
// wakes the crate under it and that one the crate under it in turn, each
// taking the rest phase of the one that woke it, so the three check for rest
// together and go to sleep again in one quant, still standing.
TEST_F(PhysicsLoop, ATappedCrateWakesTheChainUnderItWhichSleepsAgainWithIt)
{
    const Vector3 spot(2200.0f, 2000.0f, 0.0f);
    const float ground = Scene::GetTerrainHeight(spot);
    std::vector<eGameEntity*> tower;
    for (int k = 0; k < 3; ++k) {
        eGameEntity* crate = Loose({spot.x, spot.y, ground + 14.0f * float(k)});
        ASSERT_NE(crate, nullptr);
        tower.push_back(crate);
    }
    const auto moving = [&tower](int k) { return tower[size_t(k)]->IsSimulating(); };
    const auto any = [&] { return moving(0) || moving(1) || moving(2); };
    for (int quants = 0; any() && quants < 1500; ++quants)
        Quants(1);
    ASSERT_FALSE(any()) << "the tower settles first";
    eGameEntity& top = *tower[2];
    ASSERT_TRUE(top.StartSimulation(false, "test"));
    Physics::eBodySimulator* simulator = top.GetSimulator();
    simulator->ApplyImpulse(top.GetPosition() + Vector3(0, 0, 7), Vector3(simulator->GetMass() * 0.004f, 0, 0));
    std::vector<Vector3> settled;
    for (eGameEntity* crate : tower)
        settled.push_back(crate->GetPosition());
    int woke[3] = {-1, -1, -1}, slept[3] = {-1, -1, -1};
    for (int q = 0; q < 1000 && (q < 5 || any()); ++q) {
        Quants(1);
        for (int k = 0; k < 3; ++k) {
            if (moving(k) && woke[k] < 0)
                woke[k] = q;
            if (!moving(k) && woke[k] >= 0 && slept[k] < 0)
                slept[k] = q;
        }
        if (moving(0) && moving(1) && moving(2)) {
            const float timer = top.GetSimulator()->GetBody().GetRestTimer();
            EXPECT_EQ(tower[0]->GetSimulator()->GetBody().GetRestTimer(), timer) << q;
            EXPECT_EQ(tower[1]->GetSimulator()->GetBody().GetRestTimer(), timer) << q;
        }
    }
    // Down the chain one quant at a time: each pass meets the crate above
    // already moving.
    EXPECT_EQ(woke[2], 0);
    EXPECT_EQ(woke[1], 1);
    EXPECT_EQ(woke[0], 2);
    ASSERT_GT(slept[2], 2);
    EXPECT_LT(slept[2], 200);
    EXPECT_EQ(slept[1], slept[2]) << "one rest phase";
    EXPECT_EQ(slept[0], slept[2]) << "one rest phase";
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(tower[size_t(k)]->GetPlacement().Z.z, 0.99f) << k;
        EXPECT_LT(Vector3::Distance(tower[size_t(k)]->GetPosition(), settled[size_t(k)]), 3.0f) << k;
    }
}

// A crate that fell and stopped keeps its simulator; given another mass (as
// a soldier's kit changes his) it is saved without its body. A game saved and loaded then knocks it on
// from where its rest and water checks stood: quant for quant its run, the
// scene's checksum and the synchronised generator's draws are the unsaved
// game's, through its coming to rest again.
TEST_F(PhysicsLoop, AStoppedCrateWithAnotherMassIsKnockedOnAfterALoadAsInTheUnsavedGame)
{
    struct eStep
    {
        Matrix34 placement;
        bool moving = false;
        uint32_t draws = 0;
        uint32_t checksum = 0;
    };
    const Vector3 spot(2200.0f, 2000.0f, 0.0f);
    const auto play = [&spot](bool save) {
        std::vector<eStep> steps;
        if (!BeginDemo())
            return steps;
        eGameEntity* crate = Loose({spot.x, spot.y, Scene::GetTerrainHeight(spot) + 30.0f});
        if (!crate)
            return steps;
        const int32_t id = crate->GetSlotId();
        for (int q = 0; crate->IsSimulating() && q < 1500; ++q)
            Quants(1);
        if (crate->IsSimulating() || !crate->GetSimulator())
            return steps;
        // As a kit would change it (the crate has none: the test gives it
        // back after the load, as the kit's load would).
        const float mass = crate->GetOwnMass() * 1.5f;
        crate->SetMass(mass);
        // Off the quant the run stopped in, between two of its checks.
        Quants(7);
        if (save) {
            if (!SaveAndReload("@/profiles/tester/save/knocked/"))
                return steps;
            eEntity* found = Scene::FindEntityById(uint16_t(id));
            crate = found && (found->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(found) : nullptr;
            if (!crate || crate->IsSimulating())
                return steps;
            crate->SetMass(mass);
        }
        if (!crate->StartSimulation(false, "test"))
            return steps;
        Physics::eBodySimulator* simulator = crate->GetSimulator();
        simulator->ApplyImpulse(crate->GetPosition() + Vector3(0, 0, 7), Vector3(simulator->GetMass() * 0.004f, 0, 0));
        for (int q = 0; q < 400 && (q < 5 || crate->IsSimulating()); ++q) {
            Quants(1);
            steps.push_back({crate->GetPlacement(), crate->IsSimulating(), XRnd::synced.Count(),
                             Scene::GetScene()->GetQuantChecksum()});
        }
        Scene::Manager()->Unload();
        return steps;
    };
    Scene::Manager()->Unload();
    const std::vector<eStep> plain = play(false);
    const std::vector<eStep> loaded = play(true);
    ASSERT_GT(plain.size(), 5u);
    ASSERT_FALSE(plain.back().moving) << "the knocked crate stops again";
    ASSERT_EQ(loaded.size(), plain.size()) << "it stops in the same quant";
    for (size_t q = 0; q < plain.size(); ++q) {
        const Matrix34& a = plain[q].placement;
        const Matrix34& b = loaded[q].placement;
        bool same = true;
        for (const auto& [u, v] : {std::pair{&a.X, &b.X}, {&a.Y, &b.Y}, {&a.Z, &b.Z}, {&a.T, &b.T}})
            same = same && u->x == v->x && u->y == v->y && u->z == v->z;
        ASSERT_TRUE(same && plain[q].moving == loaded[q].moving &&
                    plain[q].draws == loaded[q].draws && plain[q].checksum == loaded[q].checksum)
            << "quant " << q << " of the knock: draws " << loaded[q].draws << " against " << plain[q].draws
            << ", checksum " << loaded[q].checksum << " against " << plain[q].checksum << ", moving "
            << loaded[q].moving << " against " << plain[q].moving
            << ", at " << b.T.x << " " << b.T.y << " " << b.T.z << " against " << a.T.x << " " << a.T.y << " "
            << a.T.z;
    }
}
