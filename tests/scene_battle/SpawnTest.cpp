// Spawn requests in a running scene: placement by constrain, explicit
// height and source, one spawn per request, kind filters, effects handed to
// the particle manager, detached entities and the free-place move.
#include "SceneFixture.h"

#include "entity/eEntityFunctions.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "render/eParticleManager.h"

using namespace SceneTest;

namespace {

class eSpawnTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/entity/t/puff.def", "{entity {Manager 3}}");
        Put("/entity/t/post.def", R"({game_entity {Skeleton {Bone "b"}} {Volume "v" {Bone "b"} {Box 10 10 10}}})");
        Start("");
    }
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
    eEntity* grounded = eEntitySpawn("crate").SetPosition2(10, 20).Spawn();
    ASSERT_NE(grounded, nullptr);
    EXPECT_EQ(grounded->GetPosition(), Vector3(10, 20, 0));
    EXPECT_TRUE(grounded->IsSpawned());
    EXPECT_NE(uint16_t(grounded->GetSlotId()), 0xFFFF);

    eEntity* raised = eEntitySpawn("crate").SetPosition(Vector3(10, 20, 5)).Spawn();
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetPosition(), Vector3(10, 20, 5));

    eEntity* turned = eEntitySpawn("crate").SetPosition(Vector3(0, 0, 5)).SetDirection(Vector3(0, 1, 0)).Spawn();
    ASSERT_NE(turned, nullptr);
    EXPECT_NEAR(turned->GetPlacement().X.y, 1.0f, 1e-5f);
}

TEST_F(eSpawnTest, ASourceGivesItsPositionOnlyWhenNoneWasSet)
{
    eEntity* source = eEntitySpawn("crate").SetPosition(Vector3(50, 60, 7)).Spawn();
    ASSERT_NE(source, nullptr);
    eEntity* after = eEntitySpawn("stone").SetPosition(Vector3(1, 2, 3)).SetSource(source, true).Spawn();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetPosition(), Vector3(1, 2, 3));
    eEntitySpawn before("stone");
    before.SetSource(source, true);
    EXPECT_EQ(before.GetFlags() & (eEntitySpawn::FlagPosition | eEntitySpawn::FlagPositionZ),
              uint32_t(eEntitySpawn::FlagPosition));
    eEntity* copied = before.Spawn();
    ASSERT_NE(copied, nullptr);
    // The source's height is not taken: the new one stands on the ground.
    EXPECT_EQ(copied->GetPosition(), Vector3(50, 60, 0));
    eEntitySpawn none("stone");
    none.SetSource(nullptr, true);
    EXPECT_EQ(none.GetFlags(), 0u);
}

TEST_F(eSpawnTest, ARequestSpawnsOnceAndAMissingDefinitionStaysPending)
{
    const size_t before = Count("crate");
    {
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
    EXPECT_EQ(eEntitySpawn("stone").SetPosition2(0, 0).SpawnActor(), nullptr);
    EXPECT_EQ(Count("stone"), before + 1);
    EXPECT_EQ(eEntitySpawn("stone").SetPosition2(0, 0).SpawnGameEntity(), nullptr);
    EXPECT_NE(eEntitySpawn("crate").SetPosition2(0, 0).SpawnGameEntity(), nullptr);
    EXPECT_NE(eEntitySpawn("truck").SetPosition2(0, 0).SpawnActor(), nullptr);
    EXPECT_EQ(eEntitySpawn("truck").SetPosition2(0, 0).SpawnHuman(), nullptr);
}

TEST_F(eSpawnTest, AnEffectDefinitionMakesNoEntity)
{
    ASSERT_NE(Entity::FindRawEntity("puff"), nullptr);
    ASSERT_EQ(Entity::FindRawEntity("puff")->GetManager(), 3);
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
    eRefPtr<eEntity> held = eRefPtr<eEntity>::Adopt(entity);
    EXPECT_EQ(entity->GetSlotId(), -1);
    EXPECT_FALSE(entity->IsSpawned());
    EXPECT_EQ(Scene().GetEntities().size(), entities);
    EXPECT_EQ(entity->GetPosition(), Vector3(3, 4, 5));
}

TEST_F(eSpawnTest, ManagerValueAndScaleApply)
{
    eEntity* entity = eEntitySpawn("post").SetPosition2(0, 0).SetManager(2).SetScale(2.0f).Spawn();
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetManager(), 2);
    EXPECT_FLOAT_EQ(entity->GetScale(), 2.0f);
}

TEST_F(eSpawnTest, FindFreePlaceKeepsAFreeStartAndElseStepsOutOnARing)
{
    eGameEntity* first = static_cast<eGameEntity*>(eEntitySpawn("post").SetPosition(Vector3(100, 100, 4)).Spawn());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetBodyZone().GetLocalShape(), nullptr);
    eGameEntity* second = static_cast<eGameEntity*>(eEntitySpawn("post").SetPosition(Vector3(400, 400, 4)).Spawn());
    ASSERT_NE(second, nullptr);
    Vector3 free(400, 400, 4);
    EXPECT_TRUE(Entity::FindFreePlace(*second, free, 0.0f));
    EXPECT_EQ(free, Vector3(400, 400, 4));

    Vector3 point(100, 100, 4);
    ASSERT_TRUE(Entity::FindFreePlace(*second, point, 0.0f));
    EXPECT_EQ(point.z, 0.0f);
    EXPECT_NE(Vector3(point.x, point.y, 0), Vector3(100, 100, 0));

    eEntity* moved = eEntitySpawn("post").SetPosition(Vector3(100, 100, 4)).SetFindFreePlace().Spawn();
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(Vector3(moved->GetPosition().x, moved->GetPosition().y, 0), Vector3(100, 100, 0));
}

} // namespace
