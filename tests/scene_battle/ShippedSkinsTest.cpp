// The demo battle's uniforms: the first side's riflemen wear their breed's
// "blue", the second side's the mission's "red", the sniper's breed names
// none and wears the "skeleton"; a skin other than the breed's comes back
// with a saved game.
#include "SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"

#include <map>
#include <string>

namespace {

class ShippedSkins : public SceneTest::eShippedFixture
{
protected:
    static std::map<uint16_t, std::string> Skins()
    {
        std::map<uint16_t, std::string> worn;
        for (uint16_t id : {uint16_t(0x8000), uint16_t(0x8002), uint16_t(0x8003), uint16_t(0x8012)})
            if (const auto* human = dynamic_cast<const eHuman*>(Scene::FindEntityById(id)))
                worn[id] = human->GetSkin();
        return worn;
    }
};

TEST_F(ShippedSkins, EachSideWearsItsUniformAndASavedGameKeepsIt)
{
    StartDemo();
    RunQuants(10);
    const std::map<uint16_t, std::string> expected = {
        {0x8000, "blue"}, {0x8002, "skeleton"}, {0x8003, "red"}, {0x8012, "red"}};
    EXPECT_EQ(Skins(), expected);
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/shipped_skins/"));
    EXPECT_EQ(Skins(), expected);
    Scene::Manager()->Unload();
}

} // namespace
