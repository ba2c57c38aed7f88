// The demo's soldiers fight hand to hand with its "/set/blow/" blows: two
// of opposite sides placed 1.5 m apart trade fists and butts until one of
// them is knocked down; the breeds give them their perks.
#include "SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBreeds.h"
#include "ai/humans/eHumanFight.h"
#include "ai/orders/eFightOrder.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/extenders/eVitalityExtender.h"

#include <gtest/gtest.h>

namespace {

class ShippedFight : public SceneTest::eShippedFixture
{
protected:
    static eHuman* Soldier(uint16_t id) { return dynamic_cast<eHuman*>(Scene::FindEntityById(id)); }
    static void Give(eActor& unit, eOrder* order)
    {
        eActor::OrderMode mode;
        mode.flags = 4 | 1;
        ASSERT_NE(unit.AddOrder(order, mode), nullptr);
    }
};

TEST_F(ShippedFight, TheDemoLoadsItsBlowsAndBreedsWithTheirPerks)
{
    StartDemo();
    std::vector<std::string> names;
    for (const Human::eBlow* blow : Human::Blows())
        names.push_back(blow->name.Str());
    EXPECT_EQ(names, (std::vector<std::string>{"butt", "fist"}));
    for (const char* breed : {"rifleman", "sniper", "officer"}) {
        const int index = Human::Breeds().Find(breed);
        ASSERT_GE(index, 0) << breed;
        const Human::eBreed& found = *Human::Breeds().Item(size_t(index));
        EXPECT_EQ(found.behaviour.Str(), "soldier") << breed;
        EXPECT_EQ(found.perks.Size(), 4u) << breed;
        EXPECT_EQ(found.inHands, 0) << breed;
    }
    eHuman* rifleman = Soldier(0x8000);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NE(rifleman->GetBreed(), nullptr);
    Human::eParams_Melee melee;
    EXPECT_TRUE(rifleman->GetAbilities().Query(Human::eAbilities::KindMelee, *rifleman, melee));
    EXPECT_EQ(Human::eParams_Melee::StrokesText(melee.strokes), "fist butt basic");
}

TEST_F(ShippedFight, TwoSoldiersOfOppositeSidesTradeBlowsUntilOneIsKnockedDown)
{
    StartDemo();
    SetPatrolAside();
    eHuman* blue = Soldier(0x8000);
    eHuman* red = Soldier(0x8003);
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(red, nullptr);
    // 1.5 m apart, face to face.
    const Vector3 at = blue->GetPosition();
    red->Placement().T = Vector3(at.x + 30.0f, at.y, at.z);
    red->Placement().X = Vector3(-1.0f, 0.0f, 0.0f);
    red->Placement().Y = Vector3(0.0f, -1.0f, 0.0f);
    red->UpdatePlacement(1, 0);
    blue->Placement().X = Vector3(1.0f, 0.0f, 0.0f);
    blue->Placement().Y = Vector3(0.0f, 1.0f, 0.0f);
    blue->UpdatePlacement(1, 0);
    ASSERT_TRUE(Human::CanFight(*blue));
    Give(*blue, Order::eFight::Create(red));
    Give(*red, Order::eFight::Create(blue));
    bool down = false;
    for (int quant = 0; quant < 1500 && !down; ++quant) {
        RunQuants(1);
        for (eHuman* man : {red, blue})
            if (const Actor::eVitalityExtender* life = Actor::eVitalityExtender::OfEntity(man))
                down = down || life->IsSenseless();
    }
    EXPECT_TRUE(down) << "one of them goes down";
    const uint32_t flags = red->GetKillFlags() | blue->GetKillFlags();
    EXPECT_EQ(flags & 0x0F, 0x0Fu) << "a landed blow marks the fall";
}

} // namespace
