// A soldier's display name in the demo: his own generated name while his
// breed is no hero, his kind's type name once it is; other entities go by
// their type name.
#include "tests/scene_battle/SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBreeds.h"
#include "core/eRegistry.h"
#include "game_ui/hud/eEntityTexts.h"
#include "scene/eSceneIds.h"

#include <gtest/gtest.h>

namespace {

class ShippedEntityNames : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        StartDemo();
    }
};

} // namespace

TEST_F(ShippedEntityNames, AHeroGoesByHisKindsNameAndEveryoneElseByHisOwn)
{
    auto* soldier = dynamic_cast<eHuman*>(Scene::FindEntityById(0x8000));
    ASSERT_NE(soldier, nullptr);
    auto* breed = const_cast<Human::eBreed*>(soldier->GetBreed());
    ASSERT_NE(breed, nullptr);
    // The demo names no kind of soldier: this one gets a configured text.
    eRegistryKey("units/" + soldier->GetDefinitionName() + "/desc").SetValue("Veteran rifleman");
    ASSERT_EQ(GameControl::GetEntityTypeName(*soldier), "Veteran rifleman");
    const bool was = breed->hero;
    struct
    {
        bool hero;
        std::string name;
    } const rows[] = {
        {false, soldier->GetName()},
        {true, GameControl::GetEntityTypeName(*soldier)},
    };
    for (const auto& row : rows) {
        breed->hero = row.hero;
        EXPECT_EQ(GameControl::GetEntityDisplayName(*soldier), row.name) << "hero " << row.hero;
    }
    breed->hero = was;
    EXPECT_NE(GameControl::GetEntityTypeName(*soldier), soldier->GetName()) << "the rows differ";
    const eEntity* truck = Scene::FindEntityById(0x8007);
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(GameControl::GetEntityDisplayName(*truck), GameControl::GetEntityTypeName(*truck));
}
