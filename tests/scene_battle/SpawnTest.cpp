// Spawn requests in a running scene: placement by constrain, explicit
// height and source, one spawn per request, kind filters, effects handed to
// the particle manager, detached entities and the free-place move.
#include "SceneFixture.h"

#include "entity/eEntityFunctions.h"
#include "entity/eEntitySpawn.h"
#include "entity/eFXEntity.h"
#include "entity/eSkeleton.h"
#include "entity/eGameEntity.h"
#include "entity/eZoneShapes.h"
#include "geometry/eBoundingObject.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eSceneQuant.h"
#include "render/particles/eParticleManager.h"

#include <cmath>
#include <random>

using namespace SceneTest;

namespace {

// Each test runs in a scene started from an empty map, so the entities a test counts or collides
// with are mostly those it spawns itself. Tests that count still take a number first and compare
// against it.
class eSpawnTest : public eSceneFixture
{
protected:
    // The base SetUp runs first, then the definitions are put, then the scene starts. "post" is
    // the one with a box volume, so the free-place tests build on it; "glow" is an fx kind, which
    // the sweep test casts to eFXEntity; "puff" carries Manager 3, which turns its spawn into an
    // effect.
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/entity/t/puff.def", "{entity {Manager 3}}");
        Put("/entity/t/glow.def", R"({fx {Skeleton {Bone "b"}} {FromFxEditor}})");
        Put("/entity/t/post.def", R"({game_entity {Skeleton {Bone "b"}} {Volume "v" {Bone "b"} {Box 10 10 10}}})");
        Start("");
    }
    // The name is compared exactly, and every listed entity with that definition counts, whichever
    // request made it.
    static size_t Count(const std::string& definition)
    {
        size_t n = 0;
        for (const eRefPtr<eEntity>& entity : Scene().GetEntities())
            n += entity->GetDefinitionName() == definition;
        return n;
    }
};

TEST_F(eSpawnTest, PositionsFollowTheConstrainUnlessTheHeightIsGiven)
{
    // Only x and y are given here, so the constrain picks the height and the crate lands at z 0.
    // The next request gives z 5 itself and keeps it.
    eEntity* grounded = eEntitySpawn("crate").SetPosition2(10, 20).Spawn();
    ASSERT_NE(grounded, nullptr);
    EXPECT_EQ(grounded->GetPosition(), Vector3(10, 20, 0));
    EXPECT_TRUE(grounded->IsSpawned());
    // The slot id is signed, and -1 means no id, as the detached entity shows. Seen as 16 unsigned
    // bits that is 0xFFFF, so this checks that the scene gave out an id.
    EXPECT_NE(uint16_t(grounded->GetSlotId()), 0xFFFF);

    eEntity* raised = eEntitySpawn("crate").SetPosition(Vector3(10, 20, 5)).Spawn();
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetPosition(), Vector3(10, 20, 5));

    // The X row of a placement is the facing axis, so a direction of (0, 1, 0) shows up as X.y
    // near 1.
    eEntity* turned = eEntitySpawn("crate").SetPosition(Vector3(0, 0, 5)).SetDirection(Vector3(0, 1, 0)).Spawn();
    ASSERT_NE(turned, nullptr);
    EXPECT_NEAR(turned->GetPlacement().X.y, 1.0f, 1e-5f);
}

TEST_F(eSpawnTest, ASourceGivesItsPositionOnlyWhenNoneWasSet)
{
    eEntity* source = eEntitySpawn("crate").SetPosition(Vector3(50, 60, 7)).Spawn();
    ASSERT_NE(source, nullptr);
    // SetSource comes after SetPosition on purpose: a position already set must win over the
    // source's (50, 60, 7).
    eEntity* after = eEntitySpawn("stone").SetPosition(Vector3(1, 2, 3)).SetSource(source, true).Spawn();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetPosition(), Vector3(1, 2, 3));
    eEntitySpawn before("stone");
    before.SetSource(source, true);
    // Masking both position flags shows that the source supplied x and y but no explicit height,
    // which leaves the constrain free to place the stone on the ground.
    EXPECT_EQ(before.GetFlags() & (eEntitySpawn::FlagPosition | eEntitySpawn::FlagPositionZ),
              uint32_t(eEntitySpawn::FlagPosition));
    eEntity* copied = before.Spawn();
    ASSERT_NE(copied, nullptr);
    // The source's height is not taken: the new one stands on the ground.
    EXPECT_EQ(copied->GetPosition(), Vector3(50, 60, 0));
    eEntitySpawn none("stone");
    // A null source is accepted and leaves the request untouched: no flag is set, although the
    // position was asked for.
    none.SetSource(nullptr, true);
    EXPECT_EQ(none.GetFlags(), 0u);
}

TEST_F(eSpawnTest, ARequestSpawnsOnceAndAMissingDefinitionStaysPending)
{
    const size_t before = Count("crate");
    {
        // The inner scope matters: the request ends before the count is read, so a second spawn
        // from its destructor would show up as before + 2.
        eEntitySpawn request("crate");
        request.SetPosition2(0, 0);
        EXPECT_NE(request.Spawn(), nullptr);
        EXPECT_EQ(request.Spawn2(), nullptr);
    }
    EXPECT_EQ(Count("crate"), before + 1);
    // Never asked: the end of scope spawns.
    { eEntitySpawn("crate").SetPosition2(5, 5); }
    EXPECT_EQ(Count("crate"), before + 2);

    TestSupport::LogCapture log;
    {
        eEntitySpawn missing("nothing_here");
        EXPECT_EQ(missing.Spawn(), nullptr);
        // A failed spawn does not mark the request done. That is why the end of its scope tries
        // again and gives the second warning counted below.
        EXPECT_EQ(missing.GetFlags() & eEntitySpawn::FlagDone, 0u);
    }
    int warnings = 0;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        warnings += line.text.find("can't spawn entity nothing_here") != std::string::npos;
    // Once by Spawn, once more at the end of the request.
    EXPECT_EQ(warnings, 2);
}

TEST_F(eSpawnTest, AnErrorUnwindingThroughARequestSpawnsNothing)
{
    const size_t before = Count("crate");
    try {
        // A request left pending normally spawns when its scope ends. Here the scope is left by an
        // exception, and the destructor must notice the unwinding and do nothing, even though the
        // definition and position are valid.
        eEntitySpawn request("crate");
        request.SetPosition2(0, 0);
        throw std::runtime_error("caller failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Count("crate"), before);
}

TEST_F(eSpawnTest, KindFiltersLeaveTheEntitySpawned)
{
    const size_t before = Count("stone");
    // The kind is checked on the result, after the spawn. A null return therefore does not mean
    // that nothing was made: the stone is in the scene and the caller has no pointer to it.
    EXPECT_EQ(eEntitySpawn("stone").SetPosition2(0, 0).SpawnActor(), nullptr);
    EXPECT_EQ(Count("stone"), before + 1);
    EXPECT_EQ(eEntitySpawn("stone").SetPosition2(0, 0).SpawnGameEntity(), nullptr);
    EXPECT_NE(eEntitySpawn("crate").SetPosition2(0, 0).SpawnGameEntity(), nullptr);
    // The truck passes the actor filter but fails the human one, so the filters differ in how
    // narrow they are.
    EXPECT_NE(eEntitySpawn("truck").SetPosition2(0, 0).SpawnActor(), nullptr);
    EXPECT_EQ(eEntitySpawn("truck").SetPosition2(0, 0).SpawnHuman(), nullptr);
}

TEST_F(eSpawnTest, AnEffectDefinitionMakesNoEntity)
{
    ASSERT_NE(Entity::FindRawEntity("puff"), nullptr);
    ASSERT_EQ(Entity::FindRawEntity("puff")->GetManager(), 3);
    // The whole scene list is measured, not just "puff", so an entity made under any other
    // definition name would be noticed too.
    const size_t entities = Scene().GetEntities().size();
    TestSupport::LogCapture log;
    EXPECT_EQ(eEntitySpawn("puff").SetPosition2(0, 0).Spawn(), nullptr);
    EXPECT_EQ(Scene().GetEntities().size(), entities);
    // Handed to the particle manager, which knows no such effect here.
    EXPECT_TRUE(log.Contains("must be defined in fxmanager.set"));
}

TEST_F(eSpawnTest, ADetachedEntityIsNeitherRegisteredNorSpawned)
{
    const size_t entities = Scene().GetEntities().size();
    eEntity* entity = eEntitySpawn("crate").SetPosition(Vector3(3, 4, 5)).SetDetached().Spawn();
    ASSERT_NE(entity, nullptr);
    // The scene's list does not hold a detached entity, so the test takes over the returned
    // reference and lets it go at the end of the scope.
    eRefPtr<eEntity> held = eRefPtr<eEntity>::Adopt(entity);
    EXPECT_EQ(entity->GetSlotId(), -1);
    EXPECT_FALSE(entity->IsSpawned());
    EXPECT_EQ(Scene().GetEntities().size(), entities);
    // Being detached does not skip the placement: the position and its explicit height are applied
    // as usual.
    EXPECT_EQ(entity->GetPosition(), Vector3(3, 4, 5));
}

TEST_F(eSpawnTest, ManagerValueAndScaleApply)
{
    // The manager value set on the request still yields an entity, unlike "puff", whose Manager 3
    // stands in the definition.
    eEntity* entity = eEntitySpawn("post").SetPosition2(0, 0).SetManager(2).SetScale(2.0f).Spawn();
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetManager(), 2);
    EXPECT_FLOAT_EQ(entity->GetScale(), 2.0f);
}

TEST_F(eSpawnTest, FindFreePlaceKeepsAFreeStartAndElseStepsOutOnARing)
{
    // The cast is unchecked and relies on "post" being a game_entity definition.
    eGameEntity* first = static_cast<eGameEntity*>(eEntitySpawn("post").SetPosition(Vector3(100, 100, 4)).Spawn());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetBodyZone().GetLocalShape(), nullptr);
    eGameEntity* second = static_cast<eGameEntity*>(eEntitySpawn("post").SetPosition(Vector3(400, 400, 4)).Spawn());
    ASSERT_NE(second, nullptr);
    // This is the spot where the second post itself stands. It must not block itself, so the start
    // is returned unchanged, with its height of 4.
    Vector3 free(400, 400, 4);
    EXPECT_TRUE(Entity::FindFreePlace(*second, free, 0.0f));
    EXPECT_EQ(free, Vector3(400, 400, 4));

    Vector3 point(100, 100, 4);
    ASSERT_TRUE(Entity::FindFreePlace(*second, point, 0.0f));
    // A point found on a ring is put at height 0; only a free start keeps its own z.
    EXPECT_EQ(point.z, 0.0f);
    EXPECT_NE(Vector3(point.x, point.y, 0), Vector3(100, 100, 0));

    eEntity* moved = eEntitySpawn("post").SetPosition(Vector3(100, 100, 4)).SetFindFreePlace().Spawn();
    ASSERT_NE(moved, nullptr);
    // Both heights are zeroed before comparing, so a mere drop from 4 to 0 would not pass as a
    // move; x or y has to differ.
    EXPECT_NE(Vector3(moved->GetPosition().x, moved->GetPosition().y, 0), Vector3(100, 100, 0));
}

TEST_F(eSpawnTest, AnEntitySweptWhileTheRequestWaitsIsNeitherSourceNorPrototype)
{
    eEntity* source = eEntitySpawn("crate").SetPosition2(5, 0).Spawn();
    eEntity* prototype = eEntitySpawn("post").SetPosition2(50, 0).Spawn();
    ASSERT_TRUE(source && prototype);
    eEntitySpawn effect("glow");
    // The source's position is copied into the request now, not at the spawn, so x 5 survives the
    // removal of the source.
    effect.SetSource(source, true);
    eEntitySpawn copy("post");
    copy.SetPrototype(prototype).SetPosition2(80, 0);
    source->Destroy(1);
    prototype->Destroy(1);
    // Destroy alone leaves the sweep to be done; this call removes both entities while the two
    // requests still refer to them.
    Scene().RemoveDeadEntities();

    eFXEntity* fx = dynamic_cast<eFXEntity*>(effect.Spawn());
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->GetSource(), nullptr);
    // The placement it took from the source stays.
    EXPECT_EQ(fx->GetPosition().x, 5.0f);
    // A lost prototype makes the spawn fail. The request does not fall back on its own definition
    // "post", though that one exists, and it stays pending.
    EXPECT_EQ(copy.Spawn(), nullptr);
    EXPECT_FALSE(copy.GetFlags() & eEntitySpawn::FlagDone);
    EXPECT_EQ(Count("/entity/t/post.def"), 0u);
}

// Against a brute-force search over the same rings: posts scattered at
// off-grid points, starts inside and outside them, at several heights.
TEST_F(eSpawnTest, FindFreePlaceMatchesABruteForceRingSearch)
{
    // The fixed seed gives the same scatter on each run with the same standard library, so a
    // failing k can be run again.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-45.0f, 45.0f);
    std::vector<Vector3> posts;
    for (int i = 0; i < 40; ++i) {
        const Vector3 at(spread(random) + 0.137f, spread(random) + 0.291f, 0.0f);
        ASSERT_NE(eEntitySpawn("post").SetPosition(at).Spawn(), nullptr);
        posts.push_back(at);
    }
    // The searching post stands far off at (900, 900), away from the scattered posts and the
    // starts, so it plays no part in freeAt.
    eGameEntity* self = static_cast<eGameEntity*>(eEntitySpawn("post").SetPosition(Vector3(900, 900, 0)).Spawn());
    ASSERT_NE(self, nullptr);
    eBoundingBox3 box;
    self->GetBodyZone().GetLocalShape()->GetBox3(box);
    const Vector3 half = (box.max - box.min) * 0.5f;
    // The ring step is half the diagonal of the body's box. For a box spanning 10 on each axis the
    // halves are 5, giving the root of 75, about 8.66.
    const float s = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    ASSERT_GT(s, 0.0f);
    // Two boxes block each other only when they overlap on all three axes. The comparisons are
    // strict, so boxes that merely touch count as free. One box serves both sides because each
    // body is a "post".
    auto freeAt = [&](const Vector3& p) {
        for (const Vector3& q : posts)
            if (p.x + box.max.x > q.x + box.min.x && p.x + box.min.x < q.x + box.max.x &&
                p.y + box.max.y > q.y + box.min.y && p.y + box.min.y < q.y + box.max.y &&
                p.z + box.max.z > q.z + box.min.z && p.z + box.min.z < q.z + box.max.z)
                return false;
        return true;
    };
    int moved = 0;
    for (int k = 0; k < 60; ++k) {
        const Vector3 start(spread(random), spread(random), float(k % 3));
        Vector3 expected = start;
        bool found = freeAt(start);
        // Rings grow outwards and the search ends with the first one that has a free point; if all
        // 50 fail, the expected point stays the start and found stays false.
        for (int n = 1; n <= 50 && !found; ++n) {
            std::vector<Vector3> ring;
            // The order of the points matters, since the first free one wins. The two x sides come
            // first, without corners, and the y sides follow with them. Ring 1 has 2 + 6 = 8
            // points, ring 2 has 6 + 10 = 16.
            for (int i = -(n - 1); i <= n - 1; ++i)
                for (float x : {start.x - float(n) * s, start.x + float(n) * s})
                    ring.emplace_back(x, start.y + float(i) * s, 0.0f);
            for (int i = -n; i <= n; ++i)
                for (float y : {start.y - float(n) * s, start.y + float(n) * s})
                    ring.emplace_back(start.x + float(i) * s, y, 0.0f);
            for (const Vector3& p : ring)
                if (!found && freeAt(p)) {
                    expected = p;
                    found = true;
                }
        }
        Vector3 got = start;
        // The point is passed in and out, so it begins as the start. The result must agree with
        // the search before the coordinates are worth comparing.
        ASSERT_EQ(Entity::FindFreePlace(*self, got, 0.0f), found) << k;
        EXPECT_NEAR(got.x, expected.x, 1e-3f) << k;
        EXPECT_NEAR(got.y, expected.y, 1e-3f) << k;
        EXPECT_EQ(got.z, expected.z) << k;
        moved += got.x != start.x || got.y != start.y;
    }
    // Both branches were taken.
    EXPECT_GT(moved, 5);
    EXPECT_LT(moved, 55);
}

// A place is blocked by a body whose own box meets the footprint, not by one
// the storage lists because two long arms filed in its cell (of a kind the
// test does not ask for) spread that cell's box over the place.
TEST_F(eSpawnTest, FindFreePlaceIsNotBlockedByABodyBesideLongArmsInItsCell)
{
    ASSERT_NE(eEntitySpawn("post").SetPosition(Vector3(0, 0, 0)).Spawn(), nullptr);
    eGameEntity* self = static_cast<eGameEntity*>(eEntitySpawn("post").SetPosition(Vector3(900, 900, 0)).Spawn());
    ASSERT_NE(self, nullptr);
    eSpatialStorage* storage = Scene::GetSpatialStorage(0);
    ASSERT_NE(storage, nullptr);
    // The arms cross at the origin. Each is only 10 wide, but a box around both reaches from -400
    // to 400 in x and y, and so covers (200, 200), which neither arm touches.
    eBoundingHandler alongX(Vector3(-400, -5, 0), Vector3(400, 5, 10));
    eBoundingHandler alongY(Vector3(-5, -400, 0), Vector3(5, 400, 10));
    // The areas hold pointers to the handlers, so they are declared after them and destroyed
    // before them.
    eSpatialArea armX(storage, &alongX, eGameEntity::KindSensible, 0);
    eSpatialArea armY(storage, &alongY, eGameEntity::KindSensible, 0);
    struct eCase
    {
        Vector3 start;
        bool arms;
        bool stays;
    };
    // The first case is the control without arms, and the next two must stay put with them. The
    // last start, (3, 3), overlaps the real post at the origin and must move, which shows that the
    // arms do not hide true blockers.
    const eCase cases[] = {
        {{200, 200, 0}, false, true},
        {{200, 200, 0}, true, true},
        {{-150, 260, 0}, true, true},
        {{3, 3, 0}, true, false},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.x << " " << c.start.y << (c.arms ? " with" : " without") << " arms");
        if (c.arms) {
            armX.Insert();
            armY.Insert();
        }
        Vector3 point = c.start;
        EXPECT_TRUE(Entity::FindFreePlace(*self, point, 0.0f));
        EXPECT_EQ(point == c.start, c.stays) << point.x << " " << point.y;
        // The arms are taken out again after each case, so the next Insert starts from areas that
        // are not in the storage.
        if (c.arms) {
            armX.Remove();
            armY.Remove();
        }
    }
}

TEST_F(eSpawnTest, ABoneGivesPlacementAndFacingAndAMissingBoneIsSkipped)
{
    eEntity* carrier = eEntitySpawn("post").SetPosition(Vector3(100, 50, 7)).SetDirection(Vector3(0, 1, 0)).Spawn();
    ASSERT_NE(carrier, nullptr);
    eBone* bone = carrier->GetSkeleton()->FindBone(eTag("b"));
    ASSERT_NE(bone, nullptr);
    const Matrix34 world = bone->GetWorldMatrix();
    // The bone must face along y for the test to tell anything: the default facing is x, so only a
    // facing taken from the bone gives X.y near 1.
    ASSERT_NEAR(world.X.y, 1.0f, 1e-5f);

    // Oriented by the bone: its place, its height and its first axis, over
    // whatever position and direction were given.
    eEntity* oriented =
        eEntitySpawn("crate").SetPosition2(1, 2).SetDirection(Vector3(-1, 0, 0)).SetBone(bone, 1).Spawn();
    ASSERT_NE(oriented, nullptr);
    EXPECT_NEAR(oriented->GetPosition().x, world.T.x, 1e-4f);
    EXPECT_NEAR(oriented->GetPosition().y, world.T.y, 1e-4f);
    EXPECT_NEAR(oriented->GetPosition().z, world.T.z, 1e-4f);
    EXPECT_NEAR(oriented->GetPlacement().X.y, 1.0f, 1e-5f);
    // Without the orient value it faces along x.
    eEntity* plain = eEntitySpawn("crate").SetDirection(Vector3(0, -1, 0)).SetBone(bone, 0).Spawn();
    ASSERT_NE(plain, nullptr);
    EXPECT_NEAR(plain->GetPosition().x, world.T.x, 1e-4f);
    // Facing x comes neither from the bone, which faces y, nor from the given direction (0, -1,
    // 0): a bone without the orient value drops both.
    EXPECT_NEAR(plain->GetPlacement().X.x, 1.0f, 1e-5f);
    // The bone flag without a bone: the position and direction given hold.
    eEntitySpawn none("crate");
    none.SetPosition2(3, 4).SetDirection(Vector3(0, -1, 0)).SetBone(nullptr, 1);
    // The flag is set even for a null bone, so the flag alone does not promise a bone; the spawn
    // has to look at the pointer as well.
    EXPECT_TRUE(none.GetFlags() & eEntitySpawn::FlagBone);
    eEntity* skipped = none.Spawn();
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(skipped->GetPosition(), Vector3(3, 4, 0));
    EXPECT_NEAR(skipped->GetPlacement().X.y, -1.0f, 1e-5f);
}

} // namespace
