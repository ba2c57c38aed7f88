// The demo loads its "/set/blow/" blows and its breeds with their perks,
// and its soldiers read their abilities through those breeds.
#include "SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBreeds.h"
#include "ai/humans/eHumanFight.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"

#include <gtest/gtest.h>

namespace {

class ShippedFight : public SceneTest::eShippedFixture
{
protected:
    static eHuman* Soldier(uint16_t id) { return dynamic_cast<eHuman*>(Scene::FindEntityById(id)); }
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

} // namespace
