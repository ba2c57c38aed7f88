// Extenders in the scene's quant: a placed entity whose extender switches
// its quant event on takes an id, gets event 11 in every quant of the
// scene and gives the id up when it switches off.
#include "SceneFixture.h"

#include "entity/extenders/eExtender.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneIds.h"

#include <functional>

using namespace SceneTest;

namespace {

// An extender that hands quant event 11 to a callback, so the test can count the calls and act
// from inside one.
class eTicker : public Entity::eExtender
{
public:
    eResource* CreateEmpty() const override { return new eTicker(); }
    void OnEvent(const Entity::eEntityEvent& event) override
    {
        // The callback is tested first because calling an empty std::function throws, and the
        // ticker has none until the test sets it.
        if (event.event == 11 && onQuant)
            onQuant(*this);
    }
    std::function<void(eTicker&)> onQuant;
};

Entity::eExtenderRegistration g_ticker;

class SceneExtenders : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Entity::RegisterExtender(g_ticker, "ticker", []() -> Entity::eExtender* { return new eTicker(); });
        Put("/entity/demo/beacon.def", R"({game_entity {Props "wood"} {Extender "ticker"}})");
        reloads = 0;
    }
};

} // namespace

TEST_F(SceneExtenders, AQuantEventSwitchedOnComesInEveryQuantUntilSwitchedOff)
{
    Start("{Land} {Entity \"beacon\" 0x20 {Position 100 100}}");
    eGameEntity* beacon = static_cast<eGameEntity*>(Scene::FindEntityById(0x20));
    ASSERT_NE(beacon, nullptr);
    eTicker& ticker = *static_cast<eTicker*>(beacon->FindExtender(eTag("ticker")));
    EXPECT_EQ(ticker.GetOwner(), beacon);
    int quants = 0;
    ticker.onQuant = [&](eTicker& self) {
        // The extender switches itself off from inside its own event, so the entity leaves the
        // active list while the scene is still running that quant.
        if (++quants == 3)
            self.SetQuantEvent(false);
    };
    eQuantControl::Instance().RunQuant();
    EXPECT_EQ(quants, 0);
    EXPECT_FALSE(beacon->HasFlag(eEntity::FlagQuantWanted));

    ticker.SetQuantEvent(true);
    EXPECT_TRUE(beacon->HasFlag(eEntity::FlagQuantWanted));
    for (int i = 0; i < 5; ++i)
        eQuantControl::Instance().RunQuant();
    // Five quants ran but the third switched the event off, so the last two brought no call.
    EXPECT_EQ(quants, 3);
    EXPECT_FALSE(beacon->HasFlag(eEntity::FlagQuantWanted));
    const auto& active = Scene().GetActiveList();
    EXPECT_EQ(std::find(active.begin(), active.end(), beacon), active.end());

    ticker.onQuant = [&](eTicker&) { ++quants; };
    ticker.SetQuantEvent(true);
    eQuantControl::Instance().RunQuant();
    eQuantControl::Instance().RunQuant();
    // The count goes on from 3, with one call for each of the two quants just run.
    EXPECT_EQ(quants, 5);
    ticker.SetQuantEvent(false);
    // The callback refers to the local counter, while the beacon stays in the scene after this
    // function returns. It is cleared so that no later call can reach the dead variable.
    ticker.onQuant = nullptr;
}
