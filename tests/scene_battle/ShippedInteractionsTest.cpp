// The shipped interaction data at work in the demo mission's quant loop:
// the crate reports on spawn, crumbles on its timers and fades, the ground
// answers with its terrain effect, the trace follows one entity only, the
// house burns room by room, and the charged crate and pillar fly and topple.
#include "SceneFixture.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "entity/extenders/eBurning.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/terrain/eTerritory.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/extenders/eStuffExtender.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class ShippedInteractions : public SceneTest::eShippedFixture
{
protected:
    // The mission's armed grenade goes off 3 s in: its detonation leaves
    // splinters and dust of its own and draws from the synchronised
    // generator, which these counts and flights are not about.
    static void DisarmGrenade()
    {
        if (Entity::eStuffExtender* grenade = Entity::eStuffExtender::OfEntity(Scene::FindEntityById(0x8020)))
            grenade->SetPrepared(false);
    }
    // The red squad's fight with the blue riflemen leaves splinters where
    // its bullets strike, which the crates' own debris counts are not about.
    static void Quiet()
    {
        DisarmGrenade();
        SetRedSquadAside();
    }
    void TearDown() override
    {
        Entity::EntityServices().activeEntity = nullptr;
        Interaction::dbg_interactionEvent.value = 0;
        SceneTest::eShippedFixture::TearDown();
    }
    static size_t Count(const char* definition)
    {
        size_t count = 0;
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            count += entity->GetDefinitionName() == definition && !entity->IsDead() ? 1 : 0;
        return count;
    }
    // Those within 5 m of the point: the battle's own splinters (its shots
    // at wooden things) fall elsewhere.
    static size_t CountNear(const char* definition, const Vector3& at)
    {
        size_t count = 0;
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            count += entity->GetDefinitionName() == definition && !entity->IsDead() &&
                             (entity->GetPosition() - at).Length() < 100.0f
                         ? 1
                         : 0;
        return count;
    }
    static eGameEntity* Crate(uint16_t id)
    {
        eGameEntity* crate = Scene::FindEntityById(id);
        EXPECT_NE(crate, nullptr);
        EXPECT_EQ(crate ? crate->GetDefinitionName() : "", "crate");
        // The map drops its crates from a height; here they stand on the ground.
        if (crate && crate->IsSimulating()) {
            crate->StopSimulation();
            crate->Placement().T.z = Scene::GetTerrainHeight(crate->GetPosition());
            crate->UpdatePlacement(1, 0);
        }
        return crate;
    }
    static void RunUntil(int32_t time)
    {
        while (eQuantControl::Instance().GetGameTime() < time)
            eQuantControl::Instance().RunQuant();
    }
};

TEST_F(ShippedInteractions, TheCrateReportsOnSpawnAndCrumblesOnItsTimers)
{
    {
        TestSupport::LogCapture log;
        StartDemo();
        EXPECT_TRUE(log.Contains("crate: ready with supplies", 1));
    }
    Quiet();
    eGameEntity* crate = Crate(0x1);
    ASSERT_NE(crate, nullptr);
    eRefPtr<eGameEntity> held(crate);
    ASSERT_NE(crate->GetInteraction(), nullptr);
    EXPECT_TRUE(crate->GetInteraction()->flags.Test(eInteractionFlags::Find(eTag("supply"))));

    const Vector3 at = crate->GetPosition();
    const size_t debris = CountNear("debris", at);
    const int32_t start = eQuantControl::Instance().GetGameTime();
    Interaction::eInfo(crate).RaiseMappedEvent("smash");
    RunUntil(start + 1980);
    EXPECT_EQ(CountNear("debris", at), debris) << "the crumble waits two seconds";
    RunUntil(start + 2000);
    EXPECT_EQ(CountNear("debris", at), debris + 1);
    EXPECT_FALSE(crate->IsDead());
    // Then it fades out over one more second (its steps rounded up to whole
    // quants) and goes.
    RunUntil(start + 2500);
    EXPECT_FALSE(crate->IsDead());
    EXPECT_LT(crate->GetOpacity(), 255);
    EXPECT_GT(crate->GetOpacity(), 0);
    RunUntil(start + 2980);
    EXPECT_FALSE(crate->IsDead()) << "then one more";
    RunUntil(start + 3500);
    EXPECT_TRUE(crate->IsDead());

    // The splinter settles and goes two to six seconds later.
    RunUntil(start + 2000 + 7000);
    EXPECT_EQ(CountNear("debris", at), debris);

    // The other crate hands out its supplies once.
    TestSupport::LogCapture log;
    eGameEntity* other = Crate(0x2);
    Interaction::eInfo(other).RaiseMappedEvent("open");
    Interaction::eInfo(other).RaiseMappedEvent("open");
    EXPECT_TRUE(log.Contains("crate: supplies handed out", 1));
    EXPECT_TRUE(log.Contains("crate: empty", 1));
}

TEST_F(ShippedInteractions, TheGroundAnswersWithItsTerrainsEffect)
{
    StartDemo();
    eGameEntity* crate = Crate(0x2);
    ASSERT_NE(crate, nullptr);
    const int fx = (Scene::GetObjectTerrainType(crate->GetPosition()) >> 8) & 0xFF;
    EXPECT_EQ(Scene::GetFxName(fx), eTag("grass"));
    EXPECT_EQ(Scene::GetFxEffect(fx), eTag("dust"));
    ASSERT_NE(Interaction::FindTerrainEffect(eTag("splash")), nullptr) << "effects.set holds what terrains.set names";
    const size_t debris = Count("debris");
    Interaction::eInfo info(crate);
    Interaction::SpawnTerrainEffect(Interaction::EffectDetonate, info);
    EXPECT_EQ(info.position, crate->GetPosition());
    EXPECT_EQ(Count("debris"), debris + 1) << "a detonation on dry ground throws up a splinter";
    Interaction::SpawnTerrainEffect(Interaction::EffectHit, info);
    EXPECT_EQ(Count("debris"), debris + 1);
}

TEST_F(ShippedInteractions, TheEventTraceFollowsTheTracedEntityOnly)
{
    StartDemo();
    static eGameEntity* s_traced;
    s_traced = Crate(0x1);
    Entity::EntityServices().activeEntity = [] { return static_cast<eEntity*>(s_traced); };
    Interaction::dbg_interactionEvent.value = 1;
    TestSupport::LogCapture log;
    Interaction::eInfo(Crate(0x2)).RaiseMappedEvent("open");
    Interaction::eInfo(s_traced).RaiseMappedEvent("open");
    size_t traced = 0;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        traced += line.text.find("EVENT: effect \"open\"") != std::string::npos ? 1 : 0;
    EXPECT_EQ(traced, 1u);
}

// The mission's charged crate and pillar, driven by their spawn entries:
// the real blast wave beside the crate throws it up and away; it comes down
// with a ground hit, whose terrain effect throws up dust where it lands, and
// breaks two seconds after the blast, fading out; the pillar's blast topples
// it, it raises "fallen" and fades until it is gone.
TEST_F(ShippedInteractions, TheChargedCrateFliesAndBreaksAndThePillarTopplesAndFades)
{
    StartDemo();
    Quiet();
    eRefPtr<eGameEntity> crate(Scene::FindEntityById(0x800C));
    eRefPtr<eGameEntity> pillar(Scene::FindEntityById(0x800D));
    ASSERT_NE(crate.Get(), nullptr);
    ASSERT_NE(pillar.Get(), nullptr);
    static eGameEntity* s_traced;
    s_traced = crate.Get();
    Entity::EntityServices().activeEntity = [] { return static_cast<eEntity*>(s_traced); };
    Interaction::dbg_interactionEvent.value = 1;
    TestSupport::LogCapture log;
    const auto events = [&log](const char* name) {
        size_t n = 0;
        for (const TestSupport::LogCapture::Line& line : log.Lines())
            n += line.text.rfind(std::string("EVENT: ") + name + "\n", 0) == 0 ? 1 : 0;
        return n;
    };

    const Vector3 standing = crate->GetPosition();
    RunUntil(8980);
    EXPECT_FALSE(crate->IsSimulating()) << "the charge waits nine seconds";
    // The blast's impulse is drawn from the synchronised stream: seeded here,
    // the flight does not hang on how many draws the rest of the demo made.
    XRnd::synced.SetSeed(1);
    EXPECT_EQ(events("blast"), 0u);
    // The front reaches the crate within a few quants. The blast draws from
    // the synchronised generator before the units' own draws of its quant:
    // from one start, the crate's flight does not hang on how many units
    // the mission has.
    while (events("blast") == 0 && eQuantControl::Instance().GetGameTime() < 9200) {
        XRnd::ResetAll();
        eQuantControl::Instance().RunQuant();
    }
    ASSERT_EQ(events("blast"), 1u);
    const int32_t blasted = eQuantControl::Instance().GetGameTime();
    EXPECT_TRUE(crate->IsSimulating());
    EXPECT_GT(crate->GetVelocity().z, 0.05f) << "thrown up (more than 2.5 m/s)";

    float highest = standing.z;
    bool airborne = false;
    while (!(airborne && crate->IsGrounded()) && eQuantControl::Instance().GetGameTime() < blasted + 1900) {
        eQuantControl::Instance().RunQuant();
        airborne = airborne || !crate->IsGrounded();
        highest = std::max(highest, crate->GetPosition().z);
    }
    ASSERT_TRUE(airborne && crate->IsGrounded()) << "down again before it breaks";
    EXPECT_GT(highest, standing.z + 20.0f) << "at least a metre up";
    const Vector3 landed = crate->GetPosition();
    EXPECT_GT(Vector3::Distance(Vector3(landed.x, landed.y, 0), Vector3(standing.x, standing.y, 0)), 10.0f)
        << "and away from the blast";
    size_t dust = 0;
    for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
        if (entity->GetDefinitionName() == "dust" && !entity->IsDead() &&
            Vector3::Distance(entity->GetPosition(), landed) < 20.0f &&
            Vector3::Distance(entity->GetPosition(), standing) > 10.0f)
            ++dust;
    EXPECT_GE(dust, 1u) << "the terrain's dust where it came down";
    EXPECT_FALSE(pillar->IsSimulating()) << "the pillar's charge waits eleven seconds";

    // Counted where it came down: the guns' bursts at the red soldiers to
    // the east strike splinters off there meanwhile.
    const size_t debris = CountNear("debris", landed);
    RunUntil(blasted + 1980);
    EXPECT_EQ(CountNear("debris", landed), debris);
    RunUntil(blasted + 2040);
    EXPECT_EQ(CountNear("debris", landed), debris + 1) << "broken two seconds after the blast";
    RunUntil(blasted + 2600);
    EXPECT_LT(crate->GetOpacity(), 255);
    RunUntil(blasted + 3600);
    EXPECT_TRUE(crate->IsDead());

    // The pillar two seconds later.
    RunUntil(11600);
    EXPECT_TRUE(pillar->IsSimulating() || pillar->HasGameFlag(eGameEntity::FlagPillarFallen));
    RunUntil(13000);
    EXPECT_TRUE(log.Contains("pillar: fallen"));
    EXPECT_TRUE(pillar->HasGameFlag(eGameEntity::FlagPillarFallen));
    EXPECT_LT(pillar->GetPlacement().Z.z, 0.7f) << "toppled";
    EXPECT_LT(pillar->GetOpacity(), 255);
    RunUntil(16000);
    EXPECT_TRUE(pillar->IsDead()) << "faded out and gone";
}

} // namespace

TEST_F(ShippedInteractions, TheHouseBurnsRoomByRoomFromTheMiddleOut)
{
    StartDemo();
    eGameEntity* house = Scene::FindEntityById(0x800a);
    ASSERT_NE(house, nullptr);
    ASSERT_EQ(house->GetDefinitionName(), "house");
    const Vector3 at = house->GetPosition();
    TestSupport::LogCapture log;
    RunUntil(19980);
    EXPECT_FALSE(log.Contains("house: fire"));
    // Each room's smoke rises where the room stands; the rooms at either
    // end are as far from the middle, so they go in the house's own order.
    // A puff is new when the quant before had no puff of it (a gone one's
    // memory may come back for the next).
    std::vector<const eEntity*> previous;
    std::vector<int> offsets;
    while (eQuantControl::Instance().GetGameTime() < 32000) {
        eQuantControl::Instance().RunQuant();
        std::vector<const eEntity*> live;
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities()) {
            if (entity->GetDefinitionName() != "smoke" || entity->IsDead())
                continue;
            live.push_back(entity.Get());
            if (std::find(previous.begin(), previous.end(), entity.Get()) == previous.end()) {
                offsets.push_back(int(std::lround(entity->GetPosition().x - at.x)));
                EXPECT_NEAR(entity->GetPosition().y, at.y, 0.01f);
            }
        }
        previous = live;
    }
    EXPECT_TRUE(log.Contains("house: fire", 1));
    EXPECT_EQ(offsets, (std::vector<int>{0, -40, 40}));
    // Each room burns with a flame of its own.
    const Entity::eBurning* burning = Entity::eBurning::OfEntity(house, false);
    ASSERT_NE(burning, nullptr);
    EXPECT_TRUE(burning->IsOnFire());
    std::vector<std::string> flames;
    for (const std::unique_ptr<Entity::eBurning::eItem>& item : burning->GetItems())
        if (const auto* flame = dynamic_cast<const Entity::eBurning::eItemVolume*>(item.get()))
            flames.push_back(flame->volumeName.Str());
    EXPECT_EQ(flames, (std::vector<std::string>{"middle", "west", "east"}));
    ASSERT_NE(house->GetInteraction(), nullptr);
    EXPECT_TRUE(house->GetInteraction()->GetItems().empty()) << "the run is over";
    EXPECT_TRUE(house->GetInteraction()->Calls().empty());
}
