// The entity functions in a running scene: bones and views shown, hidden
// and added, links, impulses and falls, clones with their occupants,
// skeleton swaps (volumes, materials, bones gone from under an occupant),
// decal refits and the standing-entities snapshot; in the demo mission, a
// land patch's skeleton swap refitting the map mesh.
#include "SceneFixture.h"

#include "animation/eView.h"
#include "core/XRnd.h"
#include "entity/eEntityFunctions.h"
#include "entity/eEntityServices.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePhysics.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "entity/extenders/eLandPatchExtender.h"
#include "entity/terrain/eTerritory.h"
#include "render/eVideoMesh.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneValues.h"
#include "visuals/eBigMesh.h"
#include "visuals/eBigPolyView.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eBox.h"
#include "geometry/spatial/eViewPyramid.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

using namespace SceneTest;

namespace {

// Both "c" and "d" carry a view named "v1", and only the one under "c" starts hidden, so a test
// can tell a choice by name from a choice by bone. The "wood" props give the volumes their default
// material, and the simulation block lets falls and impulses start a body.
const char kLamp[] = R"({game_entity {Props "wood"}
  {Skeleton {Bone "b" {Bone "c" {SpriteView {Name "v1"} {Visible 0}} {SpriteView {Name "v2"}}}
                      {Bone "d" {SpriteView {Name "v1"}}}}}
  {Volume "v" {Bone "b"} {Box 10 10 10}}
  {Simulation {Able}}})";
// The tests address the places by index: 0 is "seat", tied to "seat_bone", and 1 is "inner", tied
// to no bone. There is no simulation block, and the impulse test relies on that.
const char kCart[] = R"({game_entity {Skeleton {Bone "b" {Bone "seat_bone"}}}
  {Volume "v" {Bone "b"} {Box 20 20 10}}
  {Placer {Place "seat" {LinkBone "seat_bone"}} {Place "inner"}}})";
// A skeleton without the seat bone and with volumes of no material.
const char kWreck[] = R"({game_entity {Skeleton {Bone "b" {Bone "c"}}} {Volume "w" {Bone "b"} {Box 4 4 4}}})";
// A skeleton and no volumes.
const char kShell[] = R"({game_entity {Skeleton {Bone "b" {Bone "shell"}}}})";
// A lamp whose view box is 40 wide around its position.
const char kPost[] = R"({game_entity {Skeleton {ViewVolume {Extent 20 20 5}} {Bone "b" {SpriteView {Name "p"}}}}})";
// A plain entity with one view on each of two nested bones, so an addition that took only the root
// bone's views would come out one short.
const char kHalo[] = R"({entity {Skeleton {Bone "r" {SpriteView {Name "h1"}} {Bone "s" {SpriteView {Name "h2"}}}}}})";

// Shared ground for the tests below: a few small definitions, a started scene, and helpers to
// spawn an entity and to find its views by name.
class eEntityFunctionsTest : public eSceneFixture
{
protected:
    // The base set-up comes first, then the definitions, and the scene starts last, so every
    // definition is in place before a test spawns from it.
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/entity/t/lamp.def", kLamp);
        Put("/entity/t/cart.def", kCart);
        Put("/entity/t/wreck.def", kWreck);
        Put("/entity/t/shell.def", kShell);
        Put("/entity/t/halo.def", kHalo);
        Put("/entity/t/post.def", kPost);
        // The volume names bone "b", which this definition doesn't declare itself: it exists only
        // through the skeleton taken from "shell".
        Put("/entity/t/sourced.def", R"({game_entity {SkeletonSrc "shell"} {Volume "v" {Bone "b"} {Box 2 2 2}}})");
        Start("");
    }
    // The cast is unchecked, so the name must be that of a game_entity definition. Callers assert
    // the result before they use it.
    static eGameEntity* Make(const char* definition, const Vector3& at)
    {
        return static_cast<eGameEntity*>(eEntitySpawn(definition).SetPosition(at).SpawnGameEntity());
    }
    // Matches come back in the order of the skeleton walk, and the tests lean on it: for a lamp's
    // "v1", index 0 is the view under "c" and index 1 the one under "d".
    static std::vector<eView*> Views(eEntity& entity, const char* name)
    {
        std::vector<eView*> found;
        entity.GetSkeleton()->ForEachView(-1, [&](eView& view) {
            if (view.GetName() == eTag(name))
                found.push_back(&view);
        });
        return found;
    }
};

// The lamp's three views are followed through a chain of calls, each starting from the state the
// last one left, so the order of the steps matters.
TEST_F(eEntityFunctionsTest, ProcessViewShowsHidesAndWarns)
{
    eGameEntity* lamp = Make("lamp", Vector3(10, 10, 0));
    ASSERT_NE(lamp, nullptr);
    const std::vector<eView*> v1 = Views(*lamp, "v1");
    ASSERT_EQ(v1.size(), 2u);
    const std::vector<eView*> v2 = Views(*lamp, "v2");
    ASSERT_EQ(v2.size(), 1u);
    // The starting state has to be hidden, or the show below would prove nothing.
    ASSERT_TRUE(v1[0]->HasFlag(eView::FlagHidden));

    // Show by name below "c" only: the "v1" under "d" is left alone.
    Entity::ProcessView(lamp, Entity::ViewShow, eTag("v1"), eTag("c"));
    EXPECT_FALSE(v1[0]->HasFlag(eView::FlagHidden));
    // An empty name hides every view of the subtree; the whole tree without a bone.
    Entity::ProcessView(lamp, Entity::ViewHide, eTag(), eTag("c"));
    EXPECT_TRUE(v1[0]->HasFlag(eView::FlagHidden));
    EXPECT_TRUE(v2[0]->HasFlag(eView::FlagHidden));
    // The "v1" under "d" lies outside the subtree of "c", so the nameless hide must not reach it.
    EXPECT_FALSE(v1[1]->HasFlag(eView::FlagHidden));
    // With a name but no bone the search covers the whole skeleton, which is how the view under
    // "d" is reached at last.
    Entity::ProcessView(lamp, Entity::ViewHide, eTag("v1"), eTag());
    EXPECT_TRUE(v1[1]->HasFlag(eView::FlagHidden));

    TestSupport::LogCapture log;
    Entity::ProcessView(lamp, Entity::ViewShow, eTag(), eTag("nowhere"));
    EXPECT_TRUE(log.Contains("bone nowhere not present in entity"));
    // 7 stands for an action the function doesn't handle; the number has to appear in the warning.
    Entity::ProcessView(lamp, 7, eTag(), eTag());
    EXPECT_TRUE(log.Contains("Unimplemented ProcessView() action = 7"));
    // A null entity is accepted without effect; the check is simply that the call returns.
    Entity::ProcessView(nullptr, Entity::ViewShow, eTag(), eTag());
}

TEST_F(eEntityFunctionsTest, SetBoneVisibleTakesTheSubtree)
{
    eGameEntity* lamp = Make("lamp", Vector3(10, 10, 0));
    ASSERT_NE(lamp, nullptr);
    eBone* c = lamp->GetSkeleton()->FindBone(eTag("c"));
    eBone* d = lamp->GetSkeleton()->FindBone(eTag("d"));
    Entity::SetBoneVisible(lamp, eTag("b"), false);
    EXPECT_FALSE(c->IsVisible());
    EXPECT_FALSE(d->IsVisible());
    // The child's own flag is read as well: hiding "b" writes into each bone below it, and "c"
    // doesn't merely answer for its parent.
    EXPECT_EQ(c->GetFlags() & eBone::FlagVisible, 0);
    // "d" becomes visible again although its parent "b" is still hidden, so visibility is kept per
    // bone and showing one leaves its sibling "c" alone.
    Entity::SetBoneVisible(lamp, eTag("d"), true);
    EXPECT_TRUE(d->IsVisible());
    EXPECT_FALSE(c->IsVisible());
    // An unknown bone and a null entity must both be harmless, with nothing to check but the
    // return.
    Entity::SetBoneVisible(lamp, eTag("missing"), true);
    Entity::SetBoneVisible(nullptr, eTag("b"), true);
}

TEST_F(eEntityFunctionsTest, AddViewInstancesEveryViewOfTheDefinitionUnderOneName)
{
    eGameEntity* lamp = Make("lamp", Vector3(10, 10, 0));
    ASSERT_NE(lamp, nullptr);
    Entity::AddView(lamp, "halo", eTag("glow"), eTag("d"));
    const std::vector<eView*> glow = Views(*lamp, "glow");
    // Two views, one from each bone of the halo, and both end up on the single bone "d": the
    // halo's own bone tree isn't carried over.
    ASSERT_EQ(glow.size(), 2u);
    for (eView* view : glow)
        EXPECT_EQ(view->GetOwner(), lamp->GetSkeleton()->FindBone(eTag("d")));
    // Instances: the definition's own views keep their names.
    eEntity* halo = Entity::FindRawEntity("halo");
    ASSERT_NE(halo, nullptr);
    // Counts the definition's views that took the new name. One or more would mean that the shared
    // definition had been renamed, which would show in whatever is made from it later.
    int named = 0;
    halo->GetSkeleton()->ForEachView(-1, [&named](eView& view) { named += view.GetName() == eTag("glow"); });
    EXPECT_EQ(named, 0);
    // First an unknown definition, then a known one with an unknown bone: either failure must
    // leave no view named "x" behind.
    Entity::AddView(lamp, "nothing_here", eTag("x"), eTag("d"));
    Entity::AddView(lamp, "halo", eTag("x"), eTag("missing"));
    EXPECT_TRUE(Views(*lamp, "x").empty());
}

TEST_F(eEntityFunctionsTest, AreLinkedFollowsCarriersBothWays)
{
    eGameEntity* cart = Make("cart", Vector3(0, 0, 0));
    eGameEntity* rider = Make("lamp", Vector3(0, 0, 0));
    eGameEntity* passenger = Make("lamp", Vector3(0, 0, 0));
    eGameEntity* stranger = Make("lamp", Vector3(50, 0, 0));
    ASSERT_TRUE(cart && rider && passenger && stranger);
    // The chain is cart, then rider in place 0, then passenger on the rider's skeleton by a bone
    // link. It mixes two kinds of link, so following carriers can't depend on places alone.
    ASSERT_TRUE(cart->GetPlacer().LinkToPlace(rider, 0));
    rider->CreatePlaceLink();
    passenger->CreatePlaceLink();
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, passenger, rider->GetSkeleton()).Execute());
    EXPECT_TRUE(Entity::AreLinked(cart, rider));
    EXPECT_TRUE(Entity::AreLinked(rider, cart));
    // Two steps up the chain, passenger to rider to cart, where the pairs above are one step
    // apart.
    EXPECT_TRUE(Entity::AreLinked(passenger, cart));
    EXPECT_FALSE(Entity::AreLinked(cart, stranger));
    EXPECT_FALSE(Entity::AreLinked(cart, nullptr));
    // Two nulls are equal pointers, yet they don't count as linked.
    EXPECT_FALSE(Entity::AreLinked(nullptr, nullptr));
}

// Random draws are part of the behaviour checked here: an extra draw from the shared generator
// would shift every value drawn after it, even if no entity moved.
TEST_F(eEntityFunctionsTest, FalldownOfASimulatingOrLinkedEntityDrawsNothing)
{
    eGameEntity* cart = Make("cart", Vector3(0, 0, 0));
    eGameEntity* seated = Make("lamp", Vector3(0, 0, 0));
    eGameEntity* moving = Make("lamp", Vector3(30, 0, 0));
    ASSERT_TRUE(cart && seated && moving);
    ASSERT_TRUE(cart->GetPlacer().LinkToPlace(seated, 0));
    ASSERT_TRUE(moving->StartSimulation(false, "test"));
    // Both values are read after the links and the simulation are set up, so a difference can only
    // come from the two falls.
    const uint32_t draws = XRnd::Current().Count();
    const Vector3 spin = moving->GetSimulator()->GetAngularVelocity();
    Entity::Falldown(seated);
    Entity::Falldown(moving);
    EXPECT_EQ(XRnd::Current().Count(), draws);
    EXPECT_FALSE(seated->IsSimulating());
    EXPECT_EQ(moving->GetSimulator()->GetAngularVelocity(), spin);
}

TEST_F(eEntityFunctionsTest, FalldownSpinsAboutALevelAxisByThreeDraws)
{
    eGameEntity* lamp = Make("lamp", Vector3(0, 0, 0));
    ASSERT_NE(lamp, nullptr);
    // The body's mass set-up draws its shapes' inner points on their first
    // use; drawn here first, only the fall's own draws remain.
    for (const auto& volume : lamp->GetVolumes().Items())
        if (volume->GetShape())
            volume->GetShape()->GetInnerPoints();
    // The same three draws, made here from a copy of the generator.
    XRnd copy = XRnd::Current();
    // Dividing by 8388608 after the same offset centres the draw on zero: 0 gives just above -1,
    // and 12582912 gives about 0.5. The added half keeps the result from being exactly zero, so
    // the axis made of x and y always has a direction.
    const float y = (float(int32_t(copy.Step()) - 8388608) + 0.5f) / 8388608.0f;
    const float x = (float(int32_t(copy.Step()) - 8388608) + 0.5f) / 8388608.0f;
    // The third draw isn't centred, so the speed is never negative: a draw of 8388608 gives 15.
    const float speed = float(copy.Step()) * 15.0f / 8388608.0f;
    // Stepping the copy left the real generator where it was, so the fall starts from the very
    // state the copy was taken from.
    const uint32_t draws = XRnd::Current().Count();
    Entity::Falldown(lamp);
    EXPECT_EQ(XRnd::Current().Count(), draws + 3);
    ASSERT_TRUE(lamp->IsSimulating());
    const Vector3 spin = lamp->GetSimulator()->GetAngularVelocity();
    // No turn about the vertical: the axis lies level.
    EXPECT_EQ(spin.z, 0.0f);
    const float length = std::sqrt(spin.x * spin.x + spin.y * spin.y);
    // The speed is turned from degrees to radians and divided by a thousand. For 15 that is 15 *
    // 3.14159 / 180 / 1000, about 0.00026, which is why the tolerance is so small.
    EXPECT_NEAR(length, speed * 3.14159265f / 180.0f / 1000.0f, 1e-9f);
    // The first draw is y, the second x.
    EXPECT_NEAR(spin.x * y, spin.y * x, 1e-9f);
    // A decoration never simulates: nothing at all.
    eEntity* stone = eEntitySpawn("stone").SetPosition2(5, 5).Spawn();
    // Counted after the stone is spawned, so draws made by the spawn itself don't matter.
    const uint32_t before = XRnd::Current().Count();
    Entity::Falldown(stone);
    EXPECT_EQ(XRnd::Current().Count(), before);
}

TEST_F(eEntityFunctionsTest, ImpulsiveForcePushesASimulatedBodyAndWarnsOfAZeroPoint)
{
    eGameEntity* lamp = Make("lamp", Vector3(0, 0, 0));
    eGameEntity* cart = Make("cart", Vector3(100, 0, 0));
    ASSERT_TRUE(lamp && cart);
    // The cart's definition has no simulation block, so the push is refused and must not start a
    // body as a side effect.
    EXPECT_FALSE(Entity::ImpulsiveForce(cart, Vector3(1, 0, 0), Vector3(0, 0, 100))) << "no simulation";
    EXPECT_FALSE(cart->IsSimulating());

    TestSupport::LogCapture log;
    // The lamp isn't simulating yet, so the call has to start its body too. A zero point earns a
    // warning but doesn't stop the push.
    ASSERT_TRUE(Entity::ImpulsiveForce(lamp, Vector3(0, 0, 0), Vector3(0, 0, 1000)));
    EXPECT_TRUE(log.Contains("is zero", 1));
    Physics::eBodySimulator* body = lamp->GetSimulator();
    ASSERT_NE(body, nullptr);
    // The expected speed is 1000 * 0.02 = 20 divided by the mass, so a body of mass 10 would move
    // at 2. Dividing by the body's own mass keeps the check free of how the lamp's mass is worked
    // out.
    EXPECT_NEAR(body->GetVelocity().z, 1000.0f * 0.02f / body->GetMass(), 1e-4f);
}

TEST_F(eEntityFunctionsTest, CloneCopiesTheOccupantsIntoTheSamePlaces)
{
    eGameEntity* cart = Make("cart", Vector3(100, 100, 0));
    eGameEntity* rider = Make("lamp", Vector3(100, 100, 0));
    ASSERT_TRUE(cart && rider);
    // Place 1 is used and place 0 left empty, so a copy that filled the first free place instead
    // of the same one would be caught.
    ASSERT_TRUE(cart->GetPlacer().LinkToPlace(rider, 1));
    const size_t entities = Scene().GetEntities().size();

    eEntity* copy = Entity::Clone(*cart, Vector3(300, 300, 0));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->GetKind() & eEntity::KindGameEntity);
    EXPECT_EQ(copy->GetDefinitionName(), cart->GetDefinitionName());
    // One more for the cart and one more for its occupant.
    EXPECT_EQ(Scene().GetEntities().size(), entities + 2);
    eGameEntity& clone = static_cast<eGameEntity&>(*copy);
    EXPECT_NEAR(clone.GetPosition().x, 300.0f, 1e-3f);
    const auto& places = clone.GetPlacer().GetPlaces();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].occupant.Get(), nullptr);
    eGameEntity* held = places[1].occupant;
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, rider);
    EXPECT_EQ(held->GetDefinitionName(), rider->GetDefinitionName());
    // The copied rider must point to the copied cart; a carrier taken over from the original would
    // tie the two carts together.
    EXPECT_EQ(held->GetCarrier(), &clone);
    // The original keeps its own.
    EXPECT_EQ(cart->GetPlacer().GetPlaces()[1].occupant.Get(), rider);
    // A clone of a registered entity has ids of its own; the originals' ids still find them.
    EXPECT_NE(clone.GetSlotId(), cart->GetSlotId());
    EXPECT_NE(held->GetSlotId(), rider->GetSlotId());
    // The lookup takes a 16-bit id, hence the narrowing of the slot id.
    EXPECT_EQ(Entity::FindEntityById(uint16_t(cart->GetSlotId())), cart);
    EXPECT_EQ(Entity::FindEntityById(uint16_t(clone.GetSlotId())), &clone);
    EXPECT_EQ(Entity::FindEntityById(uint16_t(rider->GetSlotId())), rider);

    // The "Clone" function: a copy at a free place beside the original.
    const size_t before = Scene().GetEntities().size();
    eEntity* nearby = Entity::CloneNearby(*rider);
    ASSERT_NE(nearby, nullptr);
    // Only one is added here, since the rider carries nobody.
    EXPECT_EQ(Scene().GetEntities().size(), before + 1);
}

TEST_F(eEntityFunctionsTest, SetSkeletonSwapsBonesKeepsVolumesWithoutNewOnesAndWarnsOfUnknowns)
{
    eGameEntity* lamp = Make("lamp", Vector3(0, 0, 0));
    ASSERT_NE(lamp, nullptr);
    ASSERT_EQ(lamp->GetVolumes().Items().size(), 1u);
    // "shell" has bone "b" but no volumes. The lamp loses "c" and "d", while its volume "v" can
    // stay because its bone still exists by name.
    Entity::SetSkeleton(lamp, "shell", false);
    EXPECT_NE(lamp->GetSkeleton()->FindBone(eTag("shell")), nullptr);
    EXPECT_EQ(lamp->GetSkeleton()->FindBone(eTag("c")), nullptr);
    ASSERT_EQ(lamp->GetVolumes().Items().size(), 1u) << "a definition without volumes keeps the entity's";
    EXPECT_EQ(lamp->GetVolumes().Items()[0]->GetName(), eTag("v"));
    // Only the skeleton is swapped: the entity still counts as a lamp.
    EXPECT_EQ(lamp->GetDefinitionName(), "lamp");

    // Taken after the first swap, so the pointer comparison below shows that a failed swap leaves
    // the current skeleton untouched, not merely an equal one.
    eSkeleton* before = lamp->GetSkeleton();
    TestSupport::LogCapture log;
    Entity::SetSkeleton(lamp, "nothing_here", false);
    EXPECT_TRUE(log.Contains("SetSkeleton() failed: entity 'nothing_here'"));
    EXPECT_EQ(lamp->GetSkeleton(), before);
}

TEST_F(eEntityFunctionsTest, SetSkeletonKeepsThePoseOfSharedBones)
{
    eGameEntity* lamp = Make("lamp", Vector3(40, 0, 0));
    ASSERT_NE(lamp, nullptr);
    Matrix34 moved = lamp->GetSkeleton()->FindBone(eTag("c"))->GetWorldMatrix();
    // Bone "c" is raised by 9 so that its pose differs from the one in the definition. Without
    // this, a swap that lost the pose could pass unnoticed.
    moved.T = moved.T + Vector3(0, 0, 9);
    lamp->GetSkeleton()->FindBone(eTag("c"))->SetWorldMatrix(moved);
    // "wreck" also has a bone "c", and the last argument, true here and false in the other swaps,
    // asks for the pose to be kept.
    Entity::SetSkeleton(lamp, "wreck", true);
    eBone* c = lamp->GetSkeleton()->FindBone(eTag("c"));
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->GetWorldMatrix().T.z, moved.T.z, 1e-4f);
}

TEST_F(eEntityFunctionsTest, AKeptMaterialGoesIntoTheEntitysOwnVolumesOnly)
{
    eGameEntity* lamp = Make("lamp", Vector3(0, 0, 0));
    ASSERT_NE(lamp, nullptr);
    // The name comes from the lamp's "wood" props and is what the volumes of "wreck", which name
    // no material, should receive.
    ASSERT_EQ(lamp->GetVolumes().GetDefaultMaterial().GetName(), eTag("wood"));
    Entity::SetSkeleton(lamp, "wreck", false);
    ASSERT_EQ(lamp->GetVolumes().Items().size(), 1u);
    EXPECT_EQ(lamp->GetVolumes().Items()[0]->GetName(), eTag("w"));
    EXPECT_EQ(lamp->GetVolumes().Items()[0]->GetDescription()->material.GetName(), eTag("wood"));
    // The definition and every other entity of it keep the built-in default.
    eGameEntity* wreck = static_cast<eGameEntity*>(Entity::FindRawEntity("wreck"));
    // The material is written into a volume description, so the test looks at the raw definition
    // and at a fresh wreck: a description shared with them would now say "wood" in both.
    ASSERT_NE(wreck, nullptr);
    EXPECT_TRUE(wreck->GetVolumes().Items()[0]->GetDescription()->material.IsDefault());
    eGameEntity* other = Make("wreck", Vector3(60, 0, 0));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->GetVolumes().Items()[0]->GetDescription()->material.IsDefault());
}

TEST_F(eEntityFunctionsTest, AnOccupantWhoseBoneIsGoneIsUnlinkedAndFalls)
{
    eGameEntity* cart = Make("cart", Vector3(0, 0, 0));
    eGameEntity* seated = Make("lamp", Vector3(0, 0, 0));
    eGameEntity* inside = Make("lamp", Vector3(0, 0, 0));
    ASSERT_TRUE(cart && seated && inside);
    ASSERT_TRUE(cart->GetPlacer().LinkToPlace(seated, 0));
    ASSERT_TRUE(cart->GetPlacer().LinkToPlace(inside, 1));
    // Makes sure that the seated lamp really hangs on the bone that the swap is about to remove.
    ASSERT_EQ(seated->GetPlaceLink().GetBone(), cart->GetSkeleton()->FindBone(eTag("seat_bone")));
    // "wreck" has no "seat_bone". The link must be cut before the old skeleton goes, or the
    // occupant would be left pointing at a bone that no longer exists.
    Entity::SetSkeleton(cart, "wreck", false);
    EXPECT_EQ(seated->GetCarrier(), nullptr);
    EXPECT_TRUE(seated->IsSimulating());
    // The one with no bone of its place stays.
    EXPECT_EQ(inside->GetCarrier(), cart);
    // It has no bone to lose, so it is neither released nor sent falling.
    EXPECT_FALSE(inside->IsSimulating());
}

TEST_F(eEntityFunctionsTest, ASkeletonSourceInADefinitionTakesThatSkeleton)
{
    eGameEntity* sourced = Make("sourced", Vector3(0, 0, 0));
    ASSERT_NE(sourced, nullptr);
    EXPECT_NE(sourced->GetSkeleton()->FindBone(eTag("shell")), nullptr);
    // The source's name stays with the definition, beside the skeleton that was taken from it.
    EXPECT_EQ(Entity::FindRawEntity("sourced")->GetSkeletonSource(), "shell");
    // The volume on the source's bone is bound to it.
    ASSERT_EQ(sourced->GetVolumes().Items().size(), 1u);
    // Compared by pointer: the bone must be the one in this entity's own skeleton, not its
    // namesake in the definition of "shell".
    EXPECT_EQ(sourced->GetVolumes().Items()[0]->GetBone(), sourced->GetSkeleton()->FindBone(eTag("b")));
}

TEST_F(eEntityFunctionsTest, RefitViewsInAreaRunsOnlyInALoadedScene)
{
    eGameEntity* lamp = Make("lamp", Vector3(500, 500, 0));
    ASSERT_NE(lamp, nullptr);
    const Box2 around(Vector2(400, 400), Vector2(600, 600));
    const Box2 away(Vector2(-900, -900), Vector2(-800, -800));
    ASSERT_EQ(Scene::GetLifeState(), Scene::Loaded);
    // At least one rather than exactly one, since the started scene may hold other things in this
    // area.
    EXPECT_GE(Entity::RefitViewsInArea(around), 1);
    EXPECT_EQ(Entity::RefitViewsInArea(away), 0);
    Scene::SetLifeState(Scene::Loading);
    EXPECT_EQ(Entity::RefitViewsInArea(around), 0);
    // The life state belongs to the scene and not to this test, so it is put back before
    // tear-down. The check above is an EXPECT, so this line is reached even when it fails.
    Scene::SetLifeState(Scene::Loaded);
}

// The entities the scene's active list places in the area, counted the slow
// way. The land is drawn apart and never filed in the pyramid: not counted.
int ActiveInArea(const Box2& area)
{
    std::vector<eEntity*> active;
    Entity::ActiveEntities(active);
    int count = 0;
    for (const eEntity* entity : active) {
        // The boxes are compared in x and y only, and touching edges count as overlap. A box from
        // 400 to 440 is in an area that ends at 410 or at exactly 400, but not in one that ends at
        // 399.
        const Box3& box = entity->GetSkeleton()->GetViewBox();
        if (entity != Entity::LandEntity() && box.min.x <= area.max.x && area.min.x <= box.max.x &&
            box.min.y <= area.max.y && area.min.y <= box.max.y)
            ++count;
    }
    return count;
}

// Each area is checked twice, against a number worked out by hand and against the slow count over
// the active list, so the pyramid can neither miss an entity nor report one too many.
TEST_F(eEntityFunctionsTest, RefitViewsInAreaFindsThroughThePyramidWhatTheActiveListHolds)
{
    eGameEntity* inside = Make("post", Vector3(300, 300, 0));
    eGameEntity* straddling = Make("post", Vector3(420, 300, 0));
    eGameEntity* outside = Make("post", Vector3(-700, 600, 0));
    eGameEntity* asleep = Make("post", Vector3(310, 310, 0));
    ASSERT_TRUE(inside && straddling && outside && asleep);
    // This post stands well inside the area, so only its being inactive can keep it out of the
    // count.
    asleep->SetInactive(true);
    ASSERT_FALSE(asleep->IsActive());
    // The posts were just made and one put to sleep, so the pyramid is brought up to date before
    // it is searched.
    SpatialPyramid::GetViewPyramid().UpdateChanged(true);
    const Box3& edge = straddling->GetSkeleton()->GetViewBox();
    ASSERT_LT(edge.min.x, edge.max.x);
    // The area ends inside the straddling post's box, short of its centre.
    const float cut = edge.min.x + 0.25f * (edge.max.x - edge.min.x);
    // The straddling post at x 420 has a box from 400 to 440, which puts the cut at 400 + 0.25 *
    // 40 = 410. Its box overlaps the area while its position, 420, is outside, so a search by
    // position alone would miss it.
    const Box2 area(Vector2(250, 250), Vector2(cut, 350));
    ASSERT_GE(straddling->GetPosition().x, cut);

    struct eCase
    {
        Box2 area;
        int expected;
    };
    // In order: the inside and the straddling post; the inside post alone, as the area now ends at
    // 399; the far post alone; an empty corner; and a wide area whose number is taken from the
    // active list, since it may hold more than the posts.
    const eCase cases[] = {
        {area, 2},
        {Box2(Vector2(250, 250), Vector2(edge.min.x - 1.0f, 350)), 1},
        {Box2(Vector2(-800, 500), Vector2(500, 700)), 1},
        {Box2(Vector2(-900, -900), Vector2(-800, -800)), 0},
        {Box2(Vector2(-2000, -2000), Vector2(2000, 2000)), ActiveInArea(Box2(Vector2(-2000, -2000), Vector2(2000, 2000)))},
    };
    for (const eCase& c : cases) {
        EXPECT_EQ(Entity::RefitViewsInArea(c.area), c.expected) << c.area.min.x << " " << c.area.max.x;
        EXPECT_EQ(Entity::RefitViewsInArea(c.area), ActiveInArea(c.area)) << c.area.min.x << " " << c.area.max.x;
    }
    // Woken up, the post is filed again and found.
    asleep->SetInactive(false);
    SpatialPyramid::GetViewPyramid().UpdateChanged(true);
    // The inside post, the straddling one and the one just woken.
    EXPECT_EQ(Entity::RefitViewsInArea(area), 3);
}

TEST_F(eEntityFunctionsTest, StandingEntitiesComeBackRelativeToTheGround)
{
    eGameEntity* lamp = Make("lamp", Vector3(700, 700, 5));
    eGameEntity* far = Make("lamp", Vector3(-700, -700, 5));
    ASSERT_TRUE(lamp && far);
    // Both lamps have their pyramid entries refreshed before the snapshot looks for entities by
    // area.
    lamp->GetSkeleton()->UpdatePyramidEntry();
    far->GetSkeleton()->UpdatePyramidEntry();
    const eBoundingBox2 area(Vector2(650, 650), Vector2(750, 750));
    Entity::eStandingEntities standing(area);
    ASSERT_EQ(standing.Entities().size(), 1u);
    EXPECT_EQ(standing.Entities()[0].Get(), lamp);
    const Vector3 kept = lamp->GetPosition();
    // Only the entity is moved, from z 5 to 35, while the ground stays as it was. Putting it back
    // at its kept height over the ground therefore means z 5 again.
    lamp->Placement().T = kept + Vector3(0, 0, 30);
    standing.Restore();
    // Restoring empties the snapshot, so the same object can be filled again below.
    EXPECT_TRUE(standing.Entities().empty());
    EXPECT_NEAR(lamp->GetPosition().z, kept.z, 1e-3f);
    // A linked entity is no standing one.
    eGameEntity* cart = Make("cart", Vector3(700, 700, 0));
    // The link is made before the lamp is offered to the snapshot. A linked entity gets its
    // position from its carrier, so it must be turned away.
    ASSERT_TRUE(cart->GetPlacer().LinkToPlace(far, 1));
    standing.Add(far);
    EXPECT_TRUE(standing.Entities().empty());
}

// An entity whose placement update lets go of what holds the snapshot (a
// land deleted by one of its own standing entities).
class eLetsGoOfTheLand : public eEntity
{
public:
    // Called from within the snapshot's own restore, it destroys that snapshot while the loop over
    // it is still running, then does the normal update.
    void UpdatePlacementAll() override
    {
        ++placed;
        if (holder) {
            std::destroy_at(&holder->standing);
            // Poisoned as freed memory: empty entities, a relative list whose
            // clearing would show as a changed word.
            std::fill(std::begin(holder->words), std::end(holder->words), uintptr_t(0));
            // The first three words stay zero and the last three become 0x3000, 0x4000 and 0x5000,
            // so a late write of zero into the second list would show.
            for (size_t i = 3; i < std::size(holder->words); ++i)
                holder->words[i] = uintptr_t(0x1000 * i);
            // A copy of the poisoned words is kept outside the holder, for comparison once the
            // restore has returned.
            kept.assign(std::begin(holder->words), std::end(holder->words));
            // Cleared so that a second placement update can't destroy the snapshot twice.
            holder = nullptr;
        }
        eEntity::UpdatePlacementAll();
    }
    // A union with an empty constructor and destructor neither builds nor destroys the snapshot by
    // itself. The test builds it in place, the entity ends it, and the storage stays readable as
    // words afterwards.
    union eHolder
    {
        eHolder() {}
        ~eHolder() {}
        Entity::eStandingEntities standing;
        uintptr_t words[sizeof(Entity::eStandingEntities) / sizeof(uintptr_t)];
    };
    eHolder* holder = nullptr;
    std::vector<uintptr_t> kept;
    int placed = 0;
};

TEST_F(eEntityFunctionsTest, AStandingEntityThatLetsGoOfTheSnapshotStillSeesTheRestPutBack)
{
    // The poisoning above counts on this layout, with the second list starting at word 3. If the
    // snapshot gains a member, this stops the build before the test can mislead.
    static_assert(sizeof(Entity::eStandingEntities) == 6 * sizeof(uintptr_t), "two lists of three words");
    eGameEntity* lamp = Make("lamp", Vector3(700, 700, 5));
    ASSERT_NE(lamp, nullptr);
    eRefPtr<eLetsGoOfTheLand> first = eRefPtr<eLetsGoOfTheLand>::Adopt(new eLetsGoOfTheLand());
    eLetsGoOfTheLand::eHolder holder;
    new (&holder.standing) Entity::eStandingEntities();
    first->holder = &holder;
    // The order matters: the one that destroys the snapshot goes first, so the lamp is still
    // waiting to be put back when the lists are gone.
    holder.standing.Add(first.Get());
    holder.standing.Add(lamp);
    ASSERT_EQ(holder.standing.Entities().size(), 2u);
    const Vector3 kept = lamp->GetPosition();
    lamp->Placement().T = kept + Vector3(0, 0, 30);
    holder.standing.Restore();
    // Exactly one update: the entity is neither skipped nor visited again after the snapshot has
    // gone.
    EXPECT_EQ(first->placed, 1);
    EXPECT_NEAR(lamp->GetPosition().z, kept.z, 1e-3f) << "the one after it is put back too";
    ASSERT_EQ(first->kept.size(), 6u);
    EXPECT_EQ(std::vector<uintptr_t>(std::begin(holder.words), std::end(holder.words)), first->kept)
        << "nothing written into the freed snapshot";
}

TEST_F(eEntityFunctionsTest, ALinkThatWouldCloseALoopOfCarriersIsRefused)
{
    eGameEntity* a = Make("cart", Vector3(100, 100, 0));
    eGameEntity* b = Make("cart", Vector3(200, 100, 0));
    eGameEntity* c = Make("cart", Vector3(300, 100, 0));
    ASSERT_TRUE(a && b && c);
    // The shortest loop is an entity riding in itself.
    EXPECT_FALSE(a->GetPlacer().LinkToPlace(a, 1));
    EXPECT_EQ(a->GetCarrier(), nullptr);
    // Now "a" carries "b" and "b" carries "c", each in place 1.
    ASSERT_TRUE(a->GetPlacer().LinkToPlace(b, 1));
    ASSERT_TRUE(b->GetPlacer().LinkToPlace(c, 1));
    EXPECT_TRUE(Entity::AreLinked(a, c));
    // Neither the carrier it rides in nor the one that carries that.
    EXPECT_FALSE(b->GetPlacer().LinkToPlace(a, 0));
    // Here the loop would close over two steps, so a check of the direct carrier alone isn't
    // enough.
    EXPECT_FALSE(c->GetPlacer().LinkToPlace(a, 1));
    EXPECT_EQ(a->GetCarrier(), nullptr);
    // A refused link must leave nothing half done: no occupant in the place, no carrier on "a",
    // and the existing link of "c" unchanged.
    EXPECT_EQ(c->GetPlacer().GetPlaces()[1].occupant.Get(), nullptr);
    EXPECT_EQ(c->GetCarrier(), b);
}

// The demo's embankment, a height patch that has refitted the map's mesh:
// its skeleton swapped, the map mesh under it is refitted again, to the
// ground as it stands after the swap.
class eShippedSkeletonSwap : public eShippedFixture
{
};

TEST_F(eShippedSkeletonSwap, ALandPatchThatChangedTheMapMeshPatchesItAgain)
{
    StartDemo();
    // The id is that of an entity placed in the demo mission, so the definition name is checked
    // next, in case the mission's ids change.
    eGameEntity* embankment = Scene::FindEntityById(0x5);
    ASSERT_NE(embankment, nullptr);
    ASSERT_EQ(embankment->GetDefinitionName(), "embankment");
    ASSERT_TRUE(Entity::eLandPatchExtender::IsMeshApplied(embankment));
    eBigPolyView* map = nullptr;
    // Takes the first poly view of the land that is an eBigPolyView and ignores later ones.
    Scene::GetLandEntity()->GetSkeleton()->ForEachView(eView::TypePoly, [&map](eView& v) {
        if (!map)
            map = dynamic_cast<eBigPolyView*>(&v);
    });
    ASSERT_TRUE(map && map->GetBigMesh() && map->GetOwner());
    const Matrix34 world = map->GetOwner()->GetWorldMatrix();
    Matrix34 toMesh;
    // The vertices are stored in the mesh's own space, so a height set in world space needs the
    // inverse to be written back.
    ASSERT_TRUE(Matrix34::Invert(toMesh, world));
    // The map's vertices on the embankment's ridge, sunk far below it.
    const Vector3 centre = embankment->GetPosition();
    std::vector<int32_t> under;
    {
        eBigMesh& mesh = *map->OwnMesh();
        // The inner block ends the lock before the skeleton swap, which has to write to the same
        // mesh.
        const eVideoMesh::eLocker lock(mesh);
        ASSERT_NE(lock.data, nullptr);
        for (int32_t v = 0; v < mesh.GetVertexCount(); ++v) {
            float* p = lock.Position(v);
            const Vector3 w = world.TransformPoint(Vector3(p[0], p[1], p[2]));
            if (std::hypot(w.x - centre.x, w.y - centre.y) > 25.0f)
                continue;
            // x and y are kept and only the height is changed, to -500, so the vertex still lies
            // under the same spot of the embankment.
            const Vector3 back = toMesh.TransformPoint(Vector3(w.x, w.y, -500.0f));
            p[0] = back.x, p[1] = back.y, p[2] = back.z;
            under.push_back(v);
        }
    }
    // With no vertices gathered, the loop at the end would check nothing and the test would pass
    // empty.
    ASSERT_FALSE(under.empty());

    // The embankment gets the skeleton of its own definition: its shape stays the same, so any
    // vertex that leaves -500 was moved by the refit that the swap set off.
    Entity::SetSkeleton(embankment, "embankment", false);
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    ASSERT_NE(territory, nullptr);
    eBigMesh& mesh = *map->GetBigMesh();
    const eVideoMesh::eLocker lock(mesh);
    for (int32_t v : under) {
        const float* p = lock.Position(v);
        const Vector3 w = world.TransformPoint(Vector3(p[0], p[1], p[2]));
        // The height is read from the territory at the vertex's own x and y, so the mesh is held
        // to the ground as it is after the swap, not to the heights it had before it was sunk.
        EXPECT_NEAR(w.z, territory->GetHeight(w.x, w.y), 0.01f) << v;
    }
    // The ground there is the ridge's: the patch stands applied again.
    EXPECT_GT(territory->GetHeight(centre.x, centre.y), territory->GetHeight(centre.x + 400.0f, centre.y + 400.0f));
}

} // namespace
