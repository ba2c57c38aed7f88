// The demo mission's fire on the shipped tree: the incendiary grenade goes
// off beside the burnable crate, its fire heats the crate until it ignites,
// the crate is on fire with a flame at its foot and one on its volume, each
// carried by a bone of its own with the flame's views, and the flames go at
// the end of their lifetime while the crate stays on fire and burned; a
// fire lit over water heats once and goes out.
#include "SceneFixture.h"

#include "animation/eView.h"
#include "core/eQuantControl.h"
#include "entity/extenders/eBurning.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/damage/eDamageEffects.h"
#include "units/damage/eFireEffect.h"

#include <gtest/gtest.h>

namespace {

constexpr uint16_t kCrate = 0x8030;

class ShippedBurning : public SceneTest::eShippedFixture
{
};

int FireCount()
{
    int n = 0;
    for (const Damage::eEffect* effect : Damage::GetEffectList().Effects())
        n += dynamic_cast<const Damage::eEffectFire*>(effect) != nullptr;
    return n;
}

size_t FireViews(eGameEntity& entity)
{
    size_t n = 0;
    entity.GetSkeleton()->ForEachView(-1, [&n](eView& view) { n += view.GetName() == eTag("burn_fire"); });
    return n;
}

} // namespace

TEST_F(ShippedBurning, TheGrenadesFireSetsTheCrateAlightAndItsFlamesBurnTheirTime)
{
    StartDemo();
    eGameEntity* crate = Scene::FindEntityById(kCrate);
    ASSERT_NE(crate, nullptr);
    const SoftLink<eGameEntity> held(crate);
    TestSupport::LogCapture log;
    int lit = -1, fireSeen = -1;
    float lastLevel = 0.0f;
    for (int q = 0; q < 1500 && lit < 0; ++q) {
        eQuantControl::Instance().RunQuant();
        ASSERT_TRUE(held.Get());
        if (fireSeen < 0 && FireCount() > 0)
            fireSeen = q;
        if (const Entity::eBurning* burning = Entity::eBurning::OfEntity(crate, false)) {
            if (burning->IsOnFire())
                lit = q;
            else {
                EXPECT_GE(burning->GetHeatLevel() + 1e-6f, lastLevel) << "the fire's heat gathers, quant " << q;
                lastLevel = burning->GetHeatLevel();
            }
        }
    }
    ASSERT_GE(fireSeen, 0) << "the grenade lit its fire";
    ASSERT_GE(lit, 0) << "the crate caught fire";
    EXPECT_GT(lit - fireSeen, 50) << "heat gathers for a while first";
    EXPECT_TRUE(log.Contains("burnable: on fire"));
    const Entity::eBurning* burning = Entity::eBurning::OfEntity(crate, false);
    ASSERT_NE(burning, nullptr);
    EXPECT_TRUE(burning->IsBurned());
    ASSERT_EQ(burning->GetItems().size(), 2u) << "one flame at the foot, one on the volume";
    EXPECT_EQ(burning->GetItems()[0]->Kind(), Entity::eBurning::eItem::KindPoint);
    EXPECT_EQ(burning->GetItems()[1]->Kind(), Entity::eBurning::eItem::KindVolume);
    for (const auto& item : burning->GetItems()) {
        ASSERT_NE(item->bone.Get(), nullptr);
        EXPECT_EQ(crate->GetSkeleton()->FindBone(item->name), item->bone.Get());
    }
    EXPECT_GE(FireViews(*crate), 2u) << "the flames' views hang on their bones";
    EXPECT_NE(burning->GetDebugText().find("i : 2"), std::string::npos) << burning->GetDebugText();

    // The volume flame (15 s) goes first, then the point flame (20 s); the
    // crate stays on fire.
    RunQuants(15 * 50 + 2);
    ASSERT_TRUE(held.Get());
    ASSERT_EQ(burning->GetItems().size(), 1u);
    EXPECT_EQ(burning->GetItems()[0]->Kind(), Entity::eBurning::eItem::KindPoint);
    RunQuants(5 * 50);
    EXPECT_TRUE(burning->GetItems().empty());
    EXPECT_EQ(crate->GetSkeleton()->FindBone(eTag("#burn_item_1")), nullptr) << "its bone went with it";
    EXPECT_EQ(FireViews(*crate), 0u);
    EXPECT_TRUE(burning->IsOnFire());
    EXPECT_EQ(FireCount(), 0) << "the grenade's 12 s fire is out";
}

// Lit over the demo's water, a fire heats what stands in it once and goes
// out in that first update.
TEST_F(ShippedBurning, AFireLitOverWaterHeatsOnceAndGoesOut)
{
    StartDemo();
    Vector3 wet;
    bool found = false;
    for (int k = 0; k < 4000 && !found; ++k) {
        wet = Vector3(float((k * 7919) % 10240), float((k * 104729) % 10240), 0.0f);
        found = Scene::IsWaterPP(Scene::GetTerrainType(wet) & 0xFF);
    }
    ASSERT_TRUE(found) << "the demo map has water";
    eEntity* spawned = eEntitySpawn("crate_burnable").SetPosition2(wet.x, wet.y).Spawn();
    ASSERT_NE(spawned, nullptr);
    auto* crate = static_cast<eGameEntity*>(spawned);
    wet.z = crate->GetPosition().z + 7.0f;
    const size_t before = Damage::GetEffectList().Effects().size();
    eSDLReader text(eSDLSource{"fire {radius 2} {time 10}"});
    std::unique_ptr<Damage::eEffectDesc> desc(Damage::ReadEffectDesc(text));
    desc->Apply(wet, Vector3(0, 0, 1), Scene::Stats::eCause());
    ASSERT_EQ(Damage::GetEffectList().Effects().size(), before + 1);
    RunQuants(1);
    EXPECT_EQ(FireCount(), 0) << "out over water at once";
    const Entity::eBurning* burning = Entity::eBurning::OfEntity(crate, false);
    ASSERT_NE(burning, nullptr) << "heated before it went out";
    EXPECT_FLOAT_EQ(burning->GetHeatLevel(), 1.0f * 20.0f / 5000.0f);
}
