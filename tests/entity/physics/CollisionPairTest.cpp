// The collision of two touching game entities: which pairs are tested over
// the collider profiles, which contacts the solver gets, and that a side
// destroyed by an event in the middle of the pass leaves none naming it.
#include "tests/entity/GameEntityFixture.h"

#include "core/XRnd.h"
#include "entity/physics/eCollisionPair.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/physics/ePlacement.h"
#include "entity/eVolume.h"
#include "entity/physics/eRigidBody.h"
#include "scene/eSceneClippers.h"

#include <cmath>

namespace {

const char kProfiles[] = R"({colliders
  {"default" {ColliderId "object"}}
  {"box" {ColliderId "box"} {CollideWith "box" "wall"}}
  {"wall" {ColliderId "wall"}}
  {"ghost" {ColliderId "ghost"} {CollideWith "box"} {NoContactsAtAll}}
  {"shy" {ColliderId "shy"} {CollideWith "box"} {NoContactWith "box"}}
  {"stable" {ColliderId "stable"} {CollideWith "box"} {NoCollideForStable}}
  {"anon" {CollideWith "box"}}
  {"pusher" {ColliderId "pusher"} {CollideWith "box"} {CanPush "box"}}
  {"loose" {ColliderId "loose"} {CollideWith "loose"} {RejectColliderByVolume}}
  {"points" {ColliderId "points"} {CollideWith "box"} {PointCollider}}
})";

const char kBoxVolume[] = R"({Volume "v" {Bone "b"} {Position 0 0 10} {Box 20 20 20}})";

// A game entity that destroys itself when one of its reporting volumes is touched.
class eFragile : public eGameEntity
{
public:
    void OnMessage(const eMessage& message) override
    {
        eGameEntity::OnMessage(message);
        if (message.type == MsgVolumeTouched && !IsDead())
            Destroy(0);
    }
    eEntity* CreateInstance() const override { return new eFragile(); }
    void ReportTouches() { SetGameFlag(FlagTouchReports, true); }
};

class eCollisions : public GameEntityTest::eFixture
{
protected:
    void SetUp() override
    {
        eFixture::SetUp();
        Put("/set/colliders.set", kProfiles);
        Entity::LoadColliderProfiles();
        Physics::eRigidBody::ClearContacts();
    }
    void TearDown() override
    {
        Physics::eRigidBody::ClearContacts();
        eFixture::TearDown();
    }
    eGameEntity* Kind(const std::string& profile)
    {
        return Define(profile + "_thing", "{game_entity {Skeleton {Bone \"b\"}} " + std::string(kBoxVolume) +
                                              " {Simulation {Able}} {Mass 10} {Collider \"" + profile + "\"}}");
    }
    // A slab of the material on a block tilted by the angle about x at x,
    // touching it from the start; the block never simulates.
    struct eSlope
    {
        eRefPtr<eGameEntity> block, slab;
        Matrix34 tilt;
    };
    // The slab and block kinds of the material. The generator starts anew:
    // the slab's moments come from random inside points, whatever ran before.
    void SlopeKinds(const char* material, float friction)
    {
        XRnd::ResetAll();
        Put("/set/material.set", std::string("{materials {") + material + " {Physics {Friction " +
                                     std::to_string(friction) + "} {Restitution 0}}}}");
        Entity::LoadMaterials();
        Scene::Clippers().Common().world.min = Vector2(-4000.0f, -4000.0f);
        Scene::Clippers().Common().world.max = Vector2(4000.0f, 4000.0f);
        m_slabKind = Define("slab", std::string(R"({game_entity {Skeleton {Bone "b"}} {Simulation {Able}})") +
                                        R"( {Mass 10} {Collider "box"} {Volume "v" {Bone "b"} {Position 0 0 4})" +
                                        R"( {Box 20 20 8} {Density 1} {Material ")" + material + "\"}}}");
        m_blockKind = Define("block", std::string(R"({game_entity {Skeleton {Bone "b"}} {Mass 1000})") +
                                          R"( {Collider "wall"} {Volume "v" {Bone "b"} {Box 200 200 10})" +
                                          R"( {Material ")" + material + "\"}}}");
    }
    eSlope SlabOnSlope(float degrees, float x)
    {
        eGameEntity* slabKind = m_slabKind;
        eGameEntity* blockKind = m_blockKind;
        eSlope slope;
        const float a = degrees * 3.14159265f / 180.0f;
        slope.tilt = Matrix34({1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}, {x, 0, 300});
        // Placed after spawning, which sets an entity on the ground.
        slope.block = Spawn(*blockKind, slope.tilt.T);
        slope.block->Placement() = slope.tilt;
        slope.block->UpdatePlacement(1, 0);
        slope.slab = Spawn(*slabKind, slope.tilt.T);
        slope.slab->Placement() = slope.tilt;
        // Into the block's top by a little, so they touch from the start
        // (the block's origin is its middle, below the slab's).
        slope.slab->Placement().T = slope.tilt.T + slope.tilt.Z * 4.7f;
        slope.slab->UpdatePlacement(1, 0);
        return slope;
    }
    // One quant of the slab and the block alone: the scene's bone pass (the
    // volumes follow their placements), the pair, the solve, the slab's step.
    static void SlopeQuant(eSlope& slope)
    {
        eQuantControl::Instance().AdvanceTime();
        Physics::eRigidBody::ClearContacts();
        for (eGameEntity* e : {slope.slab.Get(), slope.block.Get()})
            for (const auto& volume : e->GetVolumes().Items())
                volume->UpdateWorldTransform();
        Physics::eCollisionPair pair(*slope.slab, *slope.block);
        pair.Run();
        if (!Physics::eRigidBody::Contacts().empty())
            Physics::eRigidBody::SolveContacts(20.0f);
        slope.slab->GetSimulator()->SimulateMovement();
    }
    eGameEntity* m_slabKind = nullptr;
    eGameEntity* m_blockKind = nullptr;
    static size_t ContactsNaming(const eGameEntity& entity)
    {
        size_t count = 0;
        const Physics::eRigidBody* body = entity.GetSimulator() ? &entity.GetSimulator()->GetBody() : nullptr;
        for (const Physics::eRigidBody::Contact& contact : Physics::eRigidBody::Contacts())
            count += body && contact.Names(body);
        return count;
    }
};

} // namespace

TEST_F(eCollisions, PairAdmissionFollowsTheProfiles)
{
    struct eCase
    {
        const char* a;
        const char* b;
        bool aStatic, bStatic, aSimulates;
        bool admitted, aIgnores;
    };
    const eCase cases[] = {
        {"box", "box", false, false, false, true, false},
        {"box", "wall", false, true, false, true, false},
        {"wall", "box", true, false, false, true, false},  // B tests: its profile collides with walls
        {"wall", "box", false, true, false, false, false}, // only the static side could test
        {"wall", "wall", false, false, false, false, false},
        {"ghost", "box", false, false, false, true, true},
        {"shy", "box", false, false, false, true, true},
        {"stable", "box", false, true, false, false, false},
        {"stable", "box", false, true, true, true, false},
        {"anon", "box", false, true, false, true, false},  // no ColliderId: only its own list decides
        {"box", "anon", false, true, false, false, false},
        {"pusher", "box", false, true, false, true, false}, // pushes actors only
    };
    for (const eCase& c : cases) {
        const std::string what = std::string(c.a) + " against " + c.b;
        eRefPtr<eGameEntity> a = Spawn(*Kind(c.a), Vector3(0, 0, 0));
        eRefPtr<eGameEntity> b = Spawn(*Kind(c.b), Vector3(15, 0, 0));
        if (c.aSimulates) {
            ASSERT_TRUE(a->StartSimulation(false, "test")) << what;
        }
        a->SetStatic(c.aStatic);
        b->SetStatic(c.bStatic);
        EXPECT_EQ(Physics::eCollisionPair::Admits(*a, *b, false), c.admitted) << what;
        EXPECT_EQ(a->IgnoresContactWith(*b), c.aIgnores) << what;
        // The marked record of a pair whose other side runs its own step is left to it.
        if (c.admitted && b->HasFlag(eEntity::FlagQuantWanted)) {
            EXPECT_FALSE(Physics::eCollisionPair::Admits(*a, *b, true)) << what;
        }
        if (a->IsSimulating())
            a->StopSimulation();
    }
    // The other's state: dead or torn down is never met; switched off still is.
    struct eStateCase
    {
        const char* what;
        void (*apply)(eGameEntity&);
        bool admitted;
    };
    const eStateCase states[] = {
        {"as spawned", [](eGameEntity&) {}, true},
        {"dead", [](eGameEntity& e) { e.Destroy(0); }, false},
        {"torn down", [](eGameEntity& e) { e.Finalize(); }, false},
        {"switched off", [](eGameEntity& e) { e.SetInactive(true); }, true},
    };
    for (const eStateCase& c : states) {
        eRefPtr<eGameEntity> a = Spawn(*Kind("box"), Vector3(0, 0, 0));
        eRefPtr<eGameEntity> b = Spawn(*Kind("box"), Vector3(15, 0, 0));
        a->SetStatic(false);
        b->SetStatic(true);
        c.apply(*b);
        EXPECT_EQ(a->CollidesWith(*b), c.admitted) << c.what;
        EXPECT_EQ(Physics::eCollisionPair::Admits(*a, *b, false), c.admitted) << c.what;
    }
    // Neither is tested while one carries the other.
    eRefPtr<eGameEntity> carrier = Spawn(*Kind("box"), Vector3(0, 0, 0));
    eRefPtr<eGameEntity> load = Spawn(*Kind("box"), Vector3(5, 0, 0));
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, load.Get(), carrier->GetSkeleton()).SetNoAlign(true).Execute());
    EXPECT_FALSE(Physics::eCollisionPair::Admits(*carrier, *load, false));
    EXPECT_FALSE(Physics::eCollisionPair::Admits(*load, *carrier, false));
}

TEST_F(eCollisions, TouchingBoxesStartEachOtherAndGiveTheSolverCappedFaceContacts)
{
    eRefPtr<eGameEntity> a = Spawn(*Kind("box"), Vector3(0, 0, 0));
    // 15 units into each other along x: face on face.
    eRefPtr<eGameEntity> b = Spawn(*Kind("box"), Vector3(5, 0, 0));
    ASSERT_TRUE(a->StartSimulation(false, "test"));
    Physics::eCollisionPair pair(*a, *b);
    pair.Run();
    EXPECT_TRUE(pair.WasTouched());
    EXPECT_TRUE(b->IsSimulating()) << "started by \"Collide\"";
    // The four corners of the face they share, not one point a box could
    // tip over; with the materials' friction (here the default's 1.0 and
    // restitution 0.3), as on the ground.
    ASSERT_EQ(Physics::eRigidBody::Contacts().size(), 4u);
    for (const Physics::eRigidBody::Contact& contact : Physics::eRigidBody::Contacts()) {
        EXPECT_EQ(contact.bodyA, &a->GetSimulator()->GetBody());
        EXPECT_EQ(contact.bodyB, &b->GetSimulator()->GetBody());
        EXPECT_FLOAT_EQ(contact.depth, 10.0f) << "half a metre at most";
        EXPECT_NEAR(contact.normal.x, -1.0f, 1e-5f) << "from B toward A";
        EXPECT_FLOAT_EQ(contact.friction, 1.0f);
        EXPECT_FLOAT_EQ(contact.restitution, 0.3f);
        // On A's face toward B, at the corners of the shared face.
        EXPECT_NEAR(contact.point.x, 10.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(contact.point.y), 10.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(contact.point.z - 10.0f), 10.0f, 1e-3f);
    }
    EXPECT_FLOAT_EQ(a->GetCarriedLoad(), 10.0f);
    EXPECT_FLOAT_EQ(b->GetCarriedLoad(), 10.0f);
}

TEST_F(eCollisions, StillPairsByVolumeMovingApartAreNotTested)
{
    // Neither simulating, both by volume: the relative speed along A to B decides.
    struct eCase
    {
        const char* profile;
        float speed; // of B along +x, metres per second
        bool tested;
    };
    for (const eCase& c : {eCase{"box", 0.01f, false}, eCase{"box", -0.03f, true}, eCase{"loose", 0.01f, true}}) {
        eRefPtr<eGameEntity> a = Spawn(*Kind(c.profile), Vector3(0, 0, 0));
        eRefPtr<eGameEntity> b = Spawn(*Kind(c.profile), Vector3(15, 0, 0));
        // A carrier's velocity stands for B's own while it does not simulate.
        eRefPtr<eGameEntity> cart = Spawn(*Kind(c.profile), Vector3(900, 0, 0));
        ASSERT_TRUE(cart->StartSimulation(false, "test"));
        cart->GetSimulator()->SetVelocity(Vector3(c.speed * 0.02f, 0, 0));
        ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, b.Get(), cart->GetSkeleton()).SetNoAlign(true).Execute());
        Physics::eRigidBody::ClearContacts();
        Physics::eCollisionPair pair(*a, *b);
        pair.Run();
        EXPECT_EQ(pair.WasTouched(), c.tested) << c.profile << " " << c.speed;
        b->GetPlaceLink().Unlink();
    }
}

TEST_F(eCollisions, ASideDestroyedByItsTouchEventLeavesNoContact)
{
    Put("/entity/fragile.def", "{game_entity {Skeleton {Bone \"b\"}} {Volume \"v\" {Bone \"b\"} {Position 0 0 10} "
                               "{Box 20 20 20} {able {overlap}}} {Simulation {Able}} {Mass 10} {Collider \"box\"}}");
    Entity::RegisterDefinition("/entity/fragile.def");
    eGameEntity* prototype = static_cast<eGameEntity*>(Entity::FindRawEntity("fragile"));
    ASSERT_NE(prototype, nullptr);
    eRefPtr<eFragile> fragile = eRefPtr<eFragile>::Adopt(new eFragile());
    fragile->CopyFrom(*prototype, eResource::AcquireCopy);
    fragile->ReportTouches();
    fragile->Placement().T = Vector3(5, 0, 0);
    fragile->Spawn();
    eRefPtr<eGameEntity> a = Spawn(*Kind("box"), Vector3(0, 0, 0));
    eRefPtr<eGameEntity> other = Spawn(*Kind("box"), Vector3(-200, 0, 0));
    ASSERT_TRUE(a->StartSimulation(false, "test"));
    ASSERT_TRUE(fragile->StartSimulation(false, "test"));
    // A contact of the fragile body from an earlier pair of the pass.
    Physics::eRigidBody::AddContact(Physics::eRigidBody::Contact(&fragile->GetSimulator()->GetBody(), nullptr,
                                                                 Vector3(5, 0, 0), Vector3(0, 0, 1), 1, 0, 0));
    Physics::eCollisionPair pair(*a, *fragile);
    pair.Run();
    EXPECT_TRUE(fragile->IsDead());
    EXPECT_EQ(ContactsNaming(*fragile), 0u);
    EXPECT_EQ(ContactsNaming(*a), 0u) << "the pair stopped";
    // The solve after the pass meets no record of it.
    Physics::eRigidBody::SolveContacts(20.0f);
    EXPECT_TRUE(Physics::eRigidBody::Contacts().empty());
    (void)other;
}

// A slab resting on a tilted block that never simulates (the static world):
// the pair's face contacts carry the materials' friction, so the slab holds
// below the friction angle (21.8 degrees for 0.4) and slides above it.
TEST_F(eCollisions, ASlabOnATiltedBlockSlidesOnlyPastTheFrictionAngle)
{
    SlopeKinds("ice", 0.4f);
    struct eCase
    {
        float degrees;
        bool slides;
    };
    float x = -2000.0f;
    for (const eCase& c : {eCase{10, false}, eCase{18, false}, eCase{26, true}, eCase{35, true}}) {
        x += 500.0f;
        const float a = c.degrees * 3.14159265f / 180.0f;
        eSlope slope = SlabOnSlope(c.degrees, x);
        const Matrix34& tilt = slope.tilt;
        eGameEntity* slab = slope.slab.Get();
        ASSERT_TRUE(slab->StartSimulation(false, "test"));
        ASSERT_FALSE(slope.block->StartSimulation(false, "test")) << "the block is the static world";
        const Vector3 start = slab->GetPosition();
        for (int quant = 0; quant < 100 && slab->IsSimulating(); ++quant)
            SlopeQuant(slope);
        const Vector3 moved = slab->GetPosition() - start;
        const float down = -Vector3::Dot(moved, tilt.Y); // along the slope, downhill
        if (c.slides) {
            // g (sin a - 0.4 cos a) t^2 / 2 over 2 s, less the first quants'.
            const float expected = 0.5f * 0.0001962f * (std::sin(a) - 0.4f * std::cos(a)) * 2000.0f * 2000.0f;
            EXPECT_GT(down, 0.6f * expected) << c.degrees;
            EXPECT_LT(down, 1.2f * expected) << c.degrees;
        } else {
            // Held: it settles into the block by the bias it keeps and creeps
            // by a few centimetres at most before it rests.
            EXPECT_LT(std::fabs(down), 2.0f) << c.degrees;
            EXPECT_LT(std::fabs(moved.x), 1.0f) << c.degrees;
        }
        // It never went into the block or tipped.
        EXPECT_GT(slab->GetPlacement().Z.z, std::cos(a) - 0.01f) << c.degrees;
        EXPECT_GT(Vector3::Dot(slab->GetPosition() - tilt.T, tilt.Z), 3.5f) << c.degrees;
    }
}

// A point collider lying still under a box that falls onto it: its corners
// inside the box approach it (the relative velocity, not its own, which is
// zero) and become contacts of its body, pushed out downward.
TEST_F(eCollisions, AStillPointColliderMeetsABoxFallingOntoIt)
{
    eRefPtr<eGameEntity> box = Spawn(*Kind("box"), Vector3(0, 0, 0));
    eRefPtr<eGameEntity> points = Spawn(*Kind("points"), Vector3(3, 3, 0));
    // The point collider's top 1 unit into the box's bottom, one of its
    // corners well inside the box's footprint.
    box->Placement().T = Vector3(0, 0, 19.0f);
    box->UpdatePlacement(1, 0);
    for (eGameEntity* e : {box.Get(), points.Get()})
        for (const auto& volume : e->GetVolumes().Items())
            volume->UpdateWorldTransform();
    ASSERT_TRUE(box->StartSimulation(false, "test"));
    box->GetSimulator()->SetVelocity({0.0f, 0.0f, -0.05f});
    Physics::eCollisionPair pair(*box, *points);
    pair.Run();
    ASSERT_TRUE(points->IsSimulating());
    const Physics::eRigidBody* own = &points->GetSimulator()->GetBody();
    size_t corners = 0;
    for (const Physics::eRigidBody::Contact& c : Physics::eRigidBody::Contacts())
        if (c.bodyA == own) {
            ++corners;
            EXPECT_EQ(c.bodyB, &box->GetSimulator()->GetBody());
            EXPECT_NEAR(c.normal.z, -1.0f, 1e-4f);
            EXPECT_NEAR(c.depth, 1.0f, 1e-3f);
        }
    EXPECT_EQ(corners, 1u);
    EXPECT_LE(Physics::eRigidBody::Contacts().size(), 4u);
}

// Held on a slope, a slab creeps while it simulates: the friction impulse
// stops its mid-step velocity (the velocity plus half a step of gravity),
// while the Euler step moves it by its end-of-step velocity, so each quant
// carries it g sin(a) h^2 / 2 downhill. That is under the rest rule's unit
// per 600 ms at any angle the friction holds, so the two-check rule stops
// it within a few checks and it creeps no further: a few centimetres.
TEST_F(eCollisions, ASlabHeldOnASlopeCreepsHalfAStepOfGravityPerQuantUntilItRests)
{
    SlopeKinds("rough", 0.8f);
    const float h = 20.0f;
    float x = -2500.0f;
    for (float degrees : {5.0f, 18.0f, 28.0f}) {
        SCOPED_TRACE(degrees);
        x += 800.0f;
        const float a = degrees * 3.14159265f / 180.0f;
        eSlope slope = SlabOnSlope(degrees, x);
        const Matrix34& tilt = slope.tilt;
        eGameEntity* slab = slope.slab.Get();
        ASSERT_TRUE(slab->StartSimulation(false, "test"));
        const Vector3 start = slab->GetPosition();
        int simulated = 0;
        float lastStep = 0.0f;
        // Ten seconds of quants.
        for (int quant = 0; quant < 500 && slab->IsSimulating(); ++quant) {
            const float before = -Vector3::Dot(slab->GetPosition() - start, tilt.Y);
            SlopeQuant(slope);
            lastStep = -Vector3::Dot(slab->GetPosition() - start, tilt.Y) - before;
            ++simulated;
        }
        const float creep = -Vector3::Dot(slab->GetPosition() - start, tilt.Y);
        const float perQuant = 0.5f * 0.0001962f * std::sin(a) * h * h;
        EXPECT_FALSE(slab->IsSimulating()) << "it came to rest";
        // The first periodic check compares with no earlier placement; the
        // second arms and the step after it confirms.
        EXPECT_GT(simulated, 30);
        EXPECT_LT(simulated, 70);
        // Give or take the slab's small turns, which depend on its moments.
        EXPECT_NEAR(lastStep, perQuant, 0.25f * perQuant) << "the design's creep, no more";
        EXPECT_NEAR(creep, float(simulated) * perQuant, 0.25f * float(simulated) * perQuant);
        EXPECT_LT(creep, 1.5f);
    }
}

namespace {

// Two simulating boxes 15 units into each other, their body areas in the
// storage in the order made; the storage's pass records their contact, then
// each runs its collision step as the scene does, in the order given.
struct eTouching
{
    eRefPtr<eGameEntity> first, second;
};

// Away from the origin: an entity at (0, 0) has no position given yet and
// keeps its areas out of the storage.
const Vector3 kAt(300, 300, 0);

// The scene's bone pass first: the volumes follow their placements.
// A simulating entity stops being static at its next placement; here at once.
void RecordContacts(std::initializer_list<eGameEntity*> entities)
{
    for (eGameEntity* e : entities)
        e->SetStatic(false);
    for (eGameEntity* e : entities)
        for (const auto& volume : e->GetVolumes().Items())
            volume->UpdateWorldTransform();
    for (int kind = 0; kind < 2; ++kind)
        Scene::GetSpatialStorage(kind)->UpdateCollisions();
}

const Physics::eRigidBody* BodyOf(const eGameEntity& entity) { return &entity.GetSimulator()->GetBody(); }

} // namespace

// Which of two touching entities runs their pair must not hang on which
// body area the storage met first (a loaded game registers them anew, in
// another order): the lower id runs it, whatever the storage's order and
// whichever steps first, and the pair runs once.
TEST_F(eCollisions, APairOfTwoSteppingEntitiesRunsOnceFromTheLowerIdWhateverTheStorageOrder)
{
    eGameEntity* kind = Kind("box");
    struct eCase
    {
        int16_t firstId, secondId; // slot ids of the body made first and second
        bool firstStepsFirst;
    };
    for (const eCase& c : {eCase{5, 9, true}, eCase{5, 9, false}, eCase{9, 5, true}, eCase{9, 5, false}}) {
        SCOPED_TRACE(testing::Message() << c.firstId << " " << c.secondId << " " << c.firstStepsFirst);
        eRefPtr<eGameEntity> first = Spawn(*kind, kAt);
        eRefPtr<eGameEntity> second = Spawn(*kind, kAt + Vector3(15, 0, 0));
        first->SetSlotId(c.firstId);
        second->SetSlotId(c.secondId);
        ASSERT_TRUE(first->GetBodyZone().IsInStorage());
        ASSERT_TRUE(second->GetBodyZone().IsInStorage());
        ASSERT_TRUE(first->StartSimulation(false, "test"));
        ASSERT_TRUE(second->StartSimulation(false, "test"));
        ASSERT_TRUE(first->HasFlag(eEntity::FlagQuantWanted) && second->HasFlag(eEntity::FlagQuantWanted));
        RecordContacts({first.Get(), second.Get()});
        ASSERT_EQ(first->GetBodyZone().registration.m_contacts.size(), 1u);
        ASSERT_EQ(second->GetBodyZone().registration.m_contacts.size(), 1u);
        Physics::eRigidBody::ClearContacts();
        eGameEntity* order[2] = {first.Get(), second.Get()};
        if (!c.firstStepsFirst)
            std::swap(order[0], order[1]);
        for (eGameEntity* e : order)
            e->Collide();
        const eGameEntity& lower = c.firstId < c.secondId ? *first : *second;
        const eGameEntity& higher = c.firstId < c.secondId ? *second : *first;
        ASSERT_EQ(Physics::eRigidBody::Contacts().size(), 4u) << "the face's corners, once";
        for (const Physics::eRigidBody::Contact& contact : Physics::eRigidBody::Contacts()) {
            EXPECT_EQ(contact.bodyA, BodyOf(lower));
            EXPECT_EQ(contact.bodyB, BodyOf(higher));
        }
        first->StopSimulation();
        second->StopSimulation();
        first->Destroy(0);
        second->Destroy(0);
    }
}

// One entity touching two others meets them in id order, not in the order
// its contact list was filled.
TEST_F(eCollisions, AnEntityMeetsItsNeighboursInIdOrder)
{
    eGameEntity* kind = Kind("box");
    for (bool leftLower : {true, false}) {
        SCOPED_TRACE(leftLower);
        eRefPtr<eGameEntity> middle = Spawn(*kind, kAt);
        eRefPtr<eGameEntity> left = Spawn(*kind, kAt - Vector3(15, 0, 0));
        eRefPtr<eGameEntity> right = Spawn(*kind, kAt + Vector3(15, 0, 0));
        middle->SetSlotId(2);
        left->SetSlotId(leftLower ? 3 : 4);
        right->SetSlotId(leftLower ? 4 : 3);
        for (eGameEntity* e : {middle.Get(), left.Get(), right.Get()}) {
            ASSERT_TRUE(e->GetBodyZone().IsInStorage());
            ASSERT_TRUE(e->StartSimulation(false, "test"));
        }
        RecordContacts({middle.Get(), left.Get(), right.Get()});
        ASSERT_EQ(middle->GetBodyZone().registration.m_contacts.size(), 2u);
        Physics::eRigidBody::ClearContacts();
        middle->Collide();
        const eGameEntity& near = leftLower ? *left : *right;
        const eGameEntity& far = leftLower ? *right : *left;
        ASSERT_EQ(Physics::eRigidBody::Contacts().size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(Physics::eRigidBody::Contacts()[i].bodyA, BodyOf(*middle)) << i;
            EXPECT_EQ(Physics::eRigidBody::Contacts()[i].bodyB, BodyOf(i < 4 ? near : far)) << i;
        }
        for (eGameEntity* e : {middle.Get(), left.Get(), right.Get()}) {
            e->StopSimulation();
            e->Destroy(0);
        }
    }
}

// The lower id leaves the pair to the other only when the other keeps a
// record of the contact: an area whose filter does not take the partner's
// kind hears of no contact and its step never meets the pair.
TEST_F(eCollisions, APairOnlyOneSideHearsOfRunsFromThatSide)
{
    eGameEntity* kind = Kind("box");
    for (bool deafIsLower : {true, false}) {
        SCOPED_TRACE(deafIsLower);
        eRefPtr<eGameEntity> deaf = Spawn(*kind, kAt);
        eRefPtr<eGameEntity> hearing = Spawn(*kind, kAt + Vector3(15, 0, 0));
        deaf->SetSlotId(deafIsLower ? 3 : 7);
        hearing->SetSlotId(deafIsLower ? 7 : 3);
        deaf->GetBodyZone().registration.m_filterMask = 0;
        for (eGameEntity* e : {deaf.Get(), hearing.Get()})
            ASSERT_TRUE(e->StartSimulation(false, "test"));
        RecordContacts({deaf.Get(), hearing.Get()});
        ASSERT_EQ(deaf->GetBodyZone().registration.m_contacts.size(), 0u);
        ASSERT_EQ(hearing->GetBodyZone().registration.m_contacts.size(), 1u);
        Physics::eRigidBody::ClearContacts();
        deaf->Collide();
        hearing->Collide();
        EXPECT_EQ(Physics::eRigidBody::Contacts().size(), 4u) << "the pair ran once";
        for (eGameEntity* e : {deaf.Get(), hearing.Get()}) {
            e->StopSimulation();
            e->Destroy(0);
        }
    }
}

// Two simulating boxes that list each other run their pair once, from the
// step of the lower id, whichever the storage took in first (a loaded game
// registers them in another order than the unsaved one did).
TEST_F(eCollisions, OfTwoBoxesListingEachOtherTheLowerIdRunsThePairWhicheverCameFirst)
{
    // Off the origin: a spawn there counts as placed nowhere and files no body.
    float x = 100.0f;
    eGameEntity* box = Kind("box");
    for (const bool lowerFirst : {true, false}) {
        SCOPED_TRACE(lowerFirst ? "the lower id registered first" : "the higher id registered first");
        Physics::eRigidBody::ClearContacts();
        eRefPtr<eGameEntity> first = Spawn(*box, Vector3(x, 0, 0));
        eRefPtr<eGameEntity> second = Spawn(*box, Vector3(x + 5.0f, 0, 0));
        x += 1000.0f;
        first->SetSlotId(int16_t(lowerFirst ? 0x8001 : 0x8002));
        second->SetSlotId(int16_t(lowerFirst ? 0x8002 : 0x8001));
        ASSERT_TRUE(first->StartSimulation(false, "test"));
        ASSERT_TRUE(second->StartSimulation(false, "test"));
        // Moving, as bodies thrown at each other are.
        first->SetStatic(false);
        second->SetStatic(false);
        Main().UpdateCollisions();
        for (eGameEntity* e : {first.Get(), second.Get()})
            for (const auto& volume : e->GetVolumes().Items())
                volume->UpdateWorldTransform();
        ASSERT_FALSE(first->GetBodyZone().registration.m_contacts.empty());
        ASSERT_FALSE(second->GetBodyZone().registration.m_contacts.empty());
        eGameEntity& lower = lowerFirst ? *first : *second;
        eGameEntity& higher = lowerFirst ? *second : *first;
        Physics::CollideWithNeighbours(higher);
        EXPECT_TRUE(Physics::eRigidBody::Contacts().empty()) << "left to the lower id's step";
        Physics::CollideWithNeighbours(lower);
        EXPECT_EQ(Physics::eRigidBody::Contacts().size(), 4u) << "run from the lower id's step";
        for (eGameEntity* e : {first.Get(), second.Get()}) {
            e->StopSimulation();
            e->Destroy(0);
        }
    }
    Physics::eRigidBody::ClearContacts();
}
