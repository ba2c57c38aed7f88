// Custom action instructions that act on the demo's world: installing by
// click and by drag, planting without a neighbour, and the checks that
// fail an action (no railway, a patient that is not down).
#include "tests/scene_battle/SceneFixture.h"

#include "core/XRnd.h"
#include "animation/eBone.h"
#include "data/eSDLReader.h"
#include "entity/eSkeleton.h"
#include "entity/eEntitySpawn.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eCustomActionOrder.h"
#include "game_ui/control/ePlayerActions.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryLocation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Interface::Action;
using eActionTarget = Interface::Action::eTarget;

// Runs single custom instructions straight on a rifleman, without an order around them, and looks
// at what they leave in the demo's world. MakeAction reads an action from text, RunFirst executes
// the first instruction of its list, and FoundNear then searches for the entity that should have
// appeared. The install and plant tests also compare the synchronised generator's count before and
// after, since the number of draws is part of the expected result.
constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001;

class ShippedCustomWorld : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        LoadActions();
        StartDemo();
        RunQuants(2);
        folder = TestSupport::ScratchFolder("shipped_custom_world");
    }
    void TearDown() override
    {
        eShippedFixture::TearDown();
        ReleaseActions();
    }
    eCustom* MakeAction(const std::string& body)
    {
        // A raised count gives each call its own file, key and name, so several actions can live
        // side by side in one test, as in the last one, which makes three.
        const std::filesystem::path path = folder / std::to_string(++count);
        std::ofstream(path, std::ios::binary) << "{action " << body << "}";
        const std::string key = "/test/world" + std::to_string(count) + ".set";
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(key));
        eCustom* action = new eCustom();
        action->SetName(eTag("world" + std::to_string(count)));
        eSDLReader reader(key, "action");
        action->Load(reader);
        return action;
    }
    // Runs the action's first instruction as its order would, with the
    // synchronised generator current; answers its result.
    bool RunFirst(eCustom& action, eActor& unit, const eActionTarget& target)
    {
        // The draw counts the tests compare are those of XRnd::synced, so it has to be current
        // during the call; the former generator is put back before returning.
        XRnd* before = XRnd::SetCurrent(&XRnd::synced);
        const bool result = action.GetInstructions().list.front()->Execute(action, nullptr, &unit, target);
        XRnd::SetCurrent(before);
        return result;
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    static eEntity* FoundNear(const Vector3& point, const char* definition)
    {
        // The sphere only narrows the search; a match needs the right definition and less than 1
        // unit of distance in x and y. Height is ignored in that distance, and the first match
        // wins.
        for (eGameEntity* entity : Interface::EntitiesInSphere(point, 100.0f))
            if (entity->GetDefinitionName() == definition && std::hypot(entity->GetPosition().x - point.x, entity->GetPosition().y - point.y) < 1.0f)
                return entity;
        return nullptr;
    }
    std::filesystem::path folder;
    int count = 0;
};

} // namespace

TEST_F(ShippedCustomWorld, InstallByClickDrawsOnceAndByDragFacesAlongIt)
{
    eActor* unit = Unit(kRifleman);
    ASSERT_NE(unit, nullptr);
    eCustom* action = MakeAction("{target ground} {instructions {install \"crate\" 1 exact_placement}}");
    const Vector3 forward = unit->GetPlacement().X;
    for (const bool dragged : {false, true}) {
        SCOPED_TRACE(dragged);
        // The second click lies 100 units further along x, so the search near it cannot pick up
        // the crate left by the first pass.
        const Vector3 click = unit->GetPosition() + Vector3(dragged ? 200.0f : 100.0f, 50.0f, 0.0f);
        eActionTarget target;
        target.anchor.SetPoint(click);
        if (dragged)
            target.anchor.SetSecondPoint(click + Vector3(0.0f, 30.0f, 0.0f));
        const uint32_t draws = XRnd::synced.Count();
        ASSERT_TRUE(RunFirst(*action, *unit, target));
        // With a drag the facing comes from the drag line and nothing is drawn; a plain click
        // costs one draw.
        EXPECT_EQ(XRnd::synced.Count() - draws, dragged ? 0u : 1u);
        // Exact placement: from the click, 1 m (20 wu) along the unit's facing.
        const Vector3 expected = click + forward * 20.0f;
        eEntity* crate = FoundNear(expected, "crate");
        ASSERT_NE(crate, nullptr);
        EXPECT_NEAR(crate->GetPosition().x, expected.x, 0.01f);
        EXPECT_NEAR(crate->GetPosition().y, expected.y, 0.01f);
        if (dragged) {
            // The drag runs from the click to 30 units along y, direction (0, 1, 0), so the
            // crate's X axis should have a y of 1.
            EXPECT_NEAR(crate->GetPlacement().X.y, 1.0f, 1e-4f) << "along the drag";
        }
    }
}

TEST_F(ShippedCustomWorld, PlantWithoutANeighbourGrowsTheDefault)
{
    eActor* unit = Unit(kRifleman);
    ASSERT_NE(unit, nullptr);
    // The soldier plants from his hand: the rifle is spent.
    ASSERT_NE(Inventory::GetRightHandStuff(unit), nullptr);
    eCustom* action = MakeAction("{target ground} {instructions {plant \"no_such_kind\" default \"crate\"}}");
    const Vector3 click = unit->GetPosition() + Vector3(150.0f, 0.0f, 0.0f);
    eActionTarget target;
    target.anchor.SetPoint(click);
    const uint32_t draws = XRnd::synced.Count();
    ASSERT_TRUE(RunFirst(*action, *unit, target));
    EXPECT_EQ(XRnd::synced.Count() - draws, 1u) << "the angle only: no texture to pick";
    // The click is only the fallback: with a right_hand bone the crate is expected at the hand,
    // not at the click 150 units away.
    Vector3 at = click;
    if (eSkeleton* skeleton = unit->GetSkeleton())
        if (eBone* hand = skeleton->FindBone(eTag("right_hand")))
            at = hand->GetWorldPosition();
    EXPECT_NE(FoundNear(at, "crate"), nullptr);
}

TEST_F(ShippedCustomWorld, ChecksFailTheActionAndSpendNothing)
{
    eActor* unit = Unit(kRifleman);
    eActor* other = Unit(kSecond);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(other, nullptr);
    eEntity* crate = eEntitySpawn("crate").SetPosition(unit->GetPosition() + Vector3(60.0f, 0.0f, 0.0f)).Spawn();
    ASSERT_NE(crate, nullptr);
    eActionTarget atCrate;
    atCrate.anchor.SetEntity(crate, eTag());
    EXPECT_FALSE(RunFirst(*MakeAction("{target entity} {instructions {rail_check_free}}"), *unit, atCrate))
        << "no railway";
    EXPECT_TRUE(RunFirst(*MakeAction("{target ground} {instructions {rail_check_free}}"), *unit, eActionTarget()))
        << "no entity: nothing to check";
    // A patient who is not down takes no injection: the hand keeps its item.
    const eStuff* held = Inventory::GetRightHandStuff(unit);
    // Without an item in hand the last comparison could hold trivially, null against null.
    ASSERT_NE(held, nullptr);
    eActionTarget atOther;
    atOther.anchor.SetEntity(other, eTag());
    // The instruction answers true though nothing was injected, so the unchanged pointer in the
    // hand is what shows that no item was spent.
    EXPECT_TRUE(RunFirst(*MakeAction("{target entity} {instructions {injection}}"), *unit, atOther));
    EXPECT_EQ(Inventory::GetRightHandStuff(unit), held);
}
