// Grenade avoidance in the running demo mission: the mission's armed frag
// grenade by the truck, its fuse lit again once the rifles are loaded; a
// blue rifleman under his own brain set beside it and given "eAvoidGrenade"
// is, when it goes off, outside the blast's reach, in a cover place whose
// wall shields him, or flat on the ground more than 4 m off, and lives, from
// each distance its choice depends on (a kick at his feet, a run up to it
// and a kick, a run away).
#include "SceneFixture.h"
#include "TreeStatesScope.h"

#include "ai/orders/eGrenadeOrder.h"
#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eDamageEffectDesc.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eFsm.h"
#include "entity/terrain/eTerritory.h"
#include "units/eBrain.h"
#include "units/extenders/eStuffExtender.h"
#include "units/inventory/eStuff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint16_t kGrenade = 0x8020;
constexpr uint16_t kRifleman = 0x8000;
constexpr float kMetre = 20.0f;

class ShippedGrenadeAvoid : public SceneTest::eShippedFixture
{
protected:
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    static eGameEntity* Grenade()
    {
        eGameEntity* grenade = Scene::FindEntityById(kGrenade);
        return grenade && !grenade->IsDead() ? grenade : nullptr;
    }
    // The farthest any of the grenade kind's effects reaches.
    static float Reach()
    {
        const Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(Grenade());
        float reach = 0.0f;
        if (stuff && stuff->GetStuff())
            for (const auto& effect : stuff->GetStuff()->damages)
                if (effect)
                    reach = std::max(reach, effect->GetRadius());
        return reach;
    }
};

} // namespace

TEST_F(ShippedGrenadeAvoid, ARiflemanBesideTheLiveGrenadeIsClearInCoverOrFlatWhenItGoesOffAndLives)
{
    struct eCase
    {
        const char* what;
        float metres;
    };
    const eCase cases[] = {
        {"at his feet: kicked away", 0.3f},
        {"a metre off: run up to", 1.0f},
        {"three metres off: run from", 3.0f},
    };
    SceneTest::eTreeStatesScope tree(false);
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartDemo();
        RunQuants(5);
        SetRedSquadAside();
        SetPatrolAside();
        SetBoardersAside();
        eGameEntity* grenade = Grenade();
        ASSERT_NE(grenade, nullptr);
        Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(grenade);
        ASSERT_TRUE(stuff && stuff->IsArmed()) << "the mission's grenade burns from the start";
        // The start's loading takes most of the fuse: each case starts
        // with the rifles loaded and the fuse lit again.
        stuff->SetPrepared(false);
        LoadTheRiflesAtOnce();
        ASSERT_TRUE(WaitOutTheStartReload());
        stuff->SetPrepared(true);
        const float reach = Reach();
        ASSERT_GT(reach, 0.0f) << "the frag grenade's blast has a reach";
        eActor* unit = Unit(kRifleman);
        ASSERT_TRUE(unit && unit->GetBrain());
        unit->GetBrain()->Reset(0x401);
        // His own brain decides, not the player's: control mode 0 (the
        // player's soldier only turns away where he stands).
        unit->GetBrain()->settings &= ~3u;
        ASSERT_FALSE(unit->IsBrainMode1());
        unit->GetCover().Release();
        const Vector3 at = grenade->GetPosition();
        // East of it: the truck and its trailer stand to the west.
        const Vector3 spot(at.x + c.metres * kMetre, at.y, 0.0f);
        unit->Placement().T = Vector3(spot.x, spot.y, Scene::GetTerrainHeight(spot));
        unit->UpdatePlacementAll();
        eOrder* avoid = eOrder::CreateByName("eAvoidGrenade");
        ASSERT_NE(avoid, nullptr);
        delete avoid;
        eActor::OrderMode mode;
        mode.flags = 4 | 1;
        ASSERT_NE(unit->AddOrder(Order::eAvoidGrenade::Create(grenade), mode), nullptr);

        Vector3 last = at;
        bool shielded = false, lying = false;
        int quants = 0;
        for (; quants < 1000 && Grenade(); ++quants) {
            last = Grenade()->GetPosition();
            const auto* order = unit->GetBrain() ? dynamic_cast<const Order::eAvoidGrenade*>(unit->GetBrain()->GetCurrentOrder())
                                                  : nullptr;
            const Actor::eCover& cover = unit->GetCover();
            shielded = order && cover.place.cover_class != 0 && order->IsSafePlace(cover.place);
            lying = unit->HasFsm() && unit->GetFsm().CurrentStateHas(eTag("grenade-lie"));
            RunQuants(1);
        }
        ASSERT_EQ(Grenade(), nullptr) << "went off within 1000 quants";
        const Vector3 p = unit->GetPosition();
        const float away = std::sqrt((p.x - last.x) * (p.x - last.x) + (p.y - last.y) * (p.y - last.y) +
                                     (p.z - last.z) * (p.z - last.z));
        // Flat on the ground facing away, more than 4 m off, is the
        // protection the open ground leaves once he has run his 2 m.
        EXPECT_TRUE(away > reach || shielded || (lying && away > 4.0f * kMetre))
            << "at " << away << " wu from the blast, its reach " << reach << (lying ? ", lying" : "");
        RunQuants(50);
        EXPECT_FALSE(unit->IsDead()) << "he lives through it";
        Scene::Manager()->Unload();
    }
}
