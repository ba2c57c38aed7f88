// The demo's "plant" on the panel's "use" button, driven through the
// headless device: with the sniper selected, Ctrl+U ("actions/use") forces
// it, a click on the ground beside the autumn bush makes him plant, and
// the bush that grows at his hand is drawn (the frame changes where it stands when
// it is hidden and is the same again once it is shown).
#include "DemoBattleFixture.h"

#include "core/eEngineThreads.h"
#include "entity/eGameEntity.h"
#include "entity/terrain/eTerritory.h"
#include "game_ui/control/eCustomActionOrder.h"
#include "game_ui/control/eSceneControl.h"
#include "profile/eKeys.h"
#include "render/eCamera.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using namespace GuiFrameTest;

constexpr int kCtrl = 29, kKeyU = 22;
constexpr uint16_t kSniper = 0x8002, kAutumnBush = 0x80A5;

class PlantUseBattle : public DemoBattleFrame
{
protected:
    void SetUp() override
    {
        EnterTheDemoBattle("plant_tester", "plant_battle");
        if (HasFatalFailure())
            return;
        eCamera& camera = *Render::CurrentCamera;
        camera.SetFov(0.9f);
        camera.LookAt(kSpot + Vector3(0, -250, 350), kSpot, 0, true);
        RunFor(20);
    }
    void Key(int key, bool down)
    {
        Platform::Input::InjectKey(uint8_t(key), down, stamp += 1000);
        Input::PollDevices();
    }
    void Click(const Point2i& at)
    {
        Platform::Input::InjectCursorPosition(at.x, at.y);
        Input::PollDevices();
        RunFor(20);
        Platform::Input::InjectMouseButton(0, true, stamp += 300);
        Input::PollDevices();
        RunFor(20);
        Platform::Input::InjectMouseButton(0, false, stamp += 300);
        Input::PollDevices();
        RunFor(20);
    }
    static Point2i PixelOf(const Vector3& world)
    {
        const Vector3 ndc = Matrix44::TransformCoord(world, Render::CurrentCamera->GetViewProjection());
        return eSceneControl::ScreenToPixel(ndc);
    }
    static std::vector<eGameEntity*> GrownBushes()
    {
        std::vector<eGameEntity*> grown;
        for (const auto& [id, entity] : Scene::EntitiesById())
            if (entity && id != kAutumnBush && entity->GetDefinitionName() == "bush8")
                grown.push_back(entity);
        return grown;
    }
    // Pixels of a box around the point that differ between two frames.
    int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const Point2i& at) const
    {
        int count = 0;
        const int height = int(a.size()) / width;
        for (int y = std::max(0, at.y - 30); y < std::min(height, at.y + 30); ++y)
            for (int x = std::max(0, at.x - 30); x < std::min(width, at.x + 30); ++x)
                count += At(a, x, y) != At(b, x, y) ? 1 : 0;
        return count;
    }

    const Vector3 kSpot{1250.0f, 1440.0f, 0.0f};
};

} // namespace

TEST_F(PlantUseBattle, CtrlUForcesPlantAndAGroundClickGrowsABushThatIsDrawn)
{
    eActor* sniper = eActor::Cast(Scene::FindEntityById(kSniper));
    ASSERT_NE(sniper, nullptr);
    Interface::Action::eCustom* plant = Interface::Action::FindCustomAction(eTag("plant"));
    ASSERT_NE(plant, nullptr);
    EXPECT_EQ(plant->GetButton(), "use");
    EXPECT_EQ(Interface::Action::FindUseAction(), plant) << "the first action on the \"use\" button";
    EXPECT_NE(plant->hotKey, 0) << "\"actions/use\" gave it its key";

    control->SelectAlone(sniper);
    RunFor(20);
    Key(kCtrl, true);
    Tap(kKeyU);
    Key(kCtrl, false);
    RunFor(20);
    ASSERT_EQ(control->GetForcedAction(), plant) << "Ctrl+U forces the sniper's use action";

    const Vector3 ground(kSpot.x, kSpot.y, Scene::GetTerrainHeight(kSpot));
    Click(PixelOf(ground));
    Core::eQuantThread quants;
    bool ordered = false;
    for (int q = 0; q < 1500 && GrownBushes().empty(); ++q) {
        quants.Execute();
        ordered = ordered || dynamic_cast<const Order::eCustomActionOrder*>(sniper->GetBrain()->GetCurrentOrder());
    }
    EXPECT_TRUE(ordered) << "the click gave him the custom action's order";
    const std::vector<eGameEntity*> grown = GrownBushes();
    ASSERT_EQ(grown.size(), 1u) << "a bush grew";
    const Vector3 d = grown[0]->GetPosition() - sniper->GetPosition();
    EXPECT_LT(std::hypot(d.x, d.y), 40.0f) << "at his hand";

    RunFor(40);
    const Point2i at = PixelOf(grown[0]->GetPosition() + Vector3(0, 0, 10));
    ASSERT_TRUE(at.x > 30 && at.y > 30) << "the bush is in view";
    const std::vector<uint32_t> shown = Frame();
    grown[0]->SetDrawn(false);
    const std::vector<uint32_t> hidden = Frame();
    grown[0]->SetDrawn(true);
    const std::vector<uint32_t> again = Frame();
    EXPECT_GT(Differing(shown, hidden, at), 40) << "the bush is drawn at its place";
    EXPECT_EQ(Differing(shown, again, at), 0) << "and drawn the same once shown again";
}

// A binding cleared in the settings leaves its action without a key once the
// bindings are read again (a custom action on the "use" button and a
// built-in one alike); bound again, the key comes back.
TEST_F(PlantUseBattle, AClearedBindingLeavesItsActionWithoutAKeyAfterTheBindingsAreReadAgain)
{
    struct Case
    {
        const char* binding;
        Interface::Action::eGeneric* action;
    };
    const Case cases[] = {{"actions/use", Interface::Action::FindCustomAction(eTag("plant"))},
                          {"actions/examine", Interface::Action::FindAction("examine")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binding);
        ASSERT_NE(c.action, nullptr);
        const int32_t key = c.action->hotKey;
        ASSERT_NE(key, 0);
        User::eKeyValue* value = User::LiveKeyBindings().values.Find(c.binding);
        ASSERT_NE(value, nullptr);
        const std::string bound = value->value;
        value->value.clear();
        control->LoadKeyBindings();
        EXPECT_EQ(c.action->hotKey, 0) << "cleared";
        value->value = bound;
        control->LoadKeyBindings();
        EXPECT_EQ(c.action->hotKey, key) << "bound again";
    }
}
