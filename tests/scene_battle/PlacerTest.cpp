// Links and places in a running scene: loops refused, hiding passed on,
// chained carriers following their bones, what survives a destroyed
// carrier, towing by bones, the placer's data errors, its saved state and
// the "g_link" command over the game control's selection.
#include "SceneFixture.h"

#include "core/eActiveTemplate.h"
#include "core/eErrors.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityCommands.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "game_ui/control/eGameControl.h"
#include "scene/battle/eSceneQueries.h"
#include "io/eIOStreamMemory.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace SceneTest;

namespace {

// A hull whose turret carries a mount, with a tow hitch at its back.
const char kHull[] = R"({game_entity {Skeleton {Bone "b" {Bone "turret" {Bone "mount"}} {Bone "link2"}}}
  {Placer {Place "driver"} {Place "top" {LinkBone "turret"}} {Place "rear" {LinkBone "mount"} {Attach}}
          {Place "cargo" {Entity "box"}}}})";
// A towed gun: its eye "link1" in front, a seat on its own bone.
const char kLimber[] = R"({game_entity {Skeleton {Bone "b" {Bone "link1"}}} {Placer {Place "seat" {LinkBone "b"}}}})";
// The box has neither "link1" nor "link2", which makes it the failing side in the towing cases.
// Its place "in" means that linking something onto a box cannot fail merely for want of a place,
// which matters to the refused "g_link" further down.
const char kBox[] = R"({game_entity {Skeleton {Bone "b"}} {Placer {Place "in"}}})";
// Not a game entity: a place cannot hold one.
const char kSpark[] = R"({entity {Skeleton {Bone "b"}}})";

// Gives each test a running scene with the four definitions above already in it. The static
// helpers take the carrier by reference and do not check for null, so tests assert the results of
// Make before they use them. Definitions that a single test needs are put later and registered by
// that test with RegisterDefinition.
class ePlacerTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/entity/t/hull.def", kHull);
        Put("/entity/t/limber.def", kLimber);
        Put("/entity/t/box.def", kBox);
        Put("/entity/t/spark.def", kSpark);
        // The four definitions are put before the scene starts, and the tests spawn them without
        // registering them. A definition added after this point needs its own RegisterDefinition
        // call.
        Start("");
    }
    // Undoes the process-wide state before the scene goes down. The selection service is a global
    // hook, and the fake behind it holds raw entity pointers, so a hook left in place would hand
    // the next test pointers into a scene that no longer exists.
    void TearDown() override
    {
        GameControl::DisconnectGameControl();
        Entity::EntityServices().selection = nullptr;
        eSceneFixture::TearDown();
    }
    // The cast is unchecked, so the definition must be a game_entity or an actor; a plain entity
    // such as "spark" must not be passed here. A null spawn result stays null through the cast,
    // and the caller is the one who tests it.
    static eGameEntity* Make(const char* definition, const Vector3& at = Vector3(0, 0, 0))
    {
        return static_cast<eGameEntity*>(eEntitySpawn(definition).SetPosition(at).SpawnGameEntity());
    }
    // Gives null when the skeleton has no bone of that name; the towing test uses this to tell
    // which definitions have a hitch or an eye.
    static eBone* Bone(eGameEntity& entity, const char* name) { return entity.GetSkeleton()->FindBone(eTag(name)); }
    // Replaces the bone's whole local matrix, not just its offset. The bone must exist. Entities
    // already linked to it are not refreshed here: a test that changes a bone after linking calls
    // UpdateLinkedTransforms or moves the carrier afterwards.
    static void SetLocal(eGameEntity& entity, const char* bone, const Vector3& offset)
    {
        Matrix34 local;
        local.T = offset;
        Bone(entity, bone)->SetLocalMatrix(local);
    }
    // Writes only the translation, so the axes stay as they were. The write alone moves nothing
    // that is linked; it is UpdatePlacement that carries the new position on to the linked
    // entities.
    static void MoveTo(eGameEntity& entity, const Vector3& position)
    {
        entity.Placement().T = position;
        entity.UpdatePlacement(1, 0);
    }
    // Callers cast the result to size_t and use it as a subscript, so the name has to exist on the
    // carrier: a negative index would turn into a huge one.
    static int Place(eGameEntity& carrier, const char* name)
    {
        return carrier.GetPlacer().FindPlaceIndex(eTag(name));
    }
    // Saves the entity against its raw definition, which is what lets the placer leave out
    // whatever has not changed. The result is plain text that a test can search or feed to a
    // reader again.
    static std::string Saved(eGameEntity& entity)
    {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        writer.PushKeywords(eGameEntity::GameKeywords());
        entity.SaveGameEntityPart(writer, static_cast<const eGameEntity*>(Entity::FindRawEntity(entity.GetDefinitionName())));
        writer.PopKeywords();
        // The writer is closed before the stream is read, so that nothing it still holds back is
        // missing from the text.
        EXPECT_TRUE(writer.Close());
        // The length is passed explicitly because the stream's bytes are not taken to end in a
        // zero.
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
};

} // namespace

TEST_F(ePlacerTest, ALinkThatWouldCloseALoopOfOneTwoOrThreeIsRefused)
{
    eGameEntity* a = Make("box", Vector3(10, 0, 0));
    eGameEntity* b = Make("box", Vector3(20, 0, 0));
    eGameEntity* c = Make("box", Vector3(30, 0, 0));
    ASSERT_TRUE(a && b && c);
    // Builds the chain that the cases try to close: b hangs on a, and c hangs on b.
    ASSERT_TRUE(Entity::LinkToCarrier(*b, *a, -1));
    ASSERT_TRUE(Entity::LinkToCarrier(*c, *b, -1));
    struct eCase
    {
        const char* loop;
        eGameEntity* carrier;
    };
    // The loops have one, two and three members. Putting a in c is the longest: c hangs on b and b
    // on a, so a would end up carrying itself through two others. A check of the direct carrier
    // alone would miss it.
    for (const eCase& test : {eCase{"a in itself", a}, eCase{"a in b", b}, eCase{"a in c", c}}) {
        // A fresh capture for each case, so a message logged by an earlier refusal cannot satisfy
        // this one.
        TestSupport::LogCapture log;
        EXPECT_FALSE(Entity::LinkToCarrier(*a, *test.carrier, -1)) << test.loop;
        EXPECT_TRUE(log.Contains("Link failed: box{")) << test.loop;
        EXPECT_EQ(a->GetCarrier(), nullptr) << test.loop;
        // The bone link of the same loop, and a towing one, are refused too.
        EXPECT_FALSE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, a, test.carrier->GetSkeleton()).Execute())
            << test.loop;
        EXPECT_EQ(a->GetCarrier(), nullptr) << test.loop;
    }
    // The refusals must leave the existing links as they were, not just decline the new one.
    EXPECT_EQ(c->GetCarrier(), b);
    EXPECT_EQ(b->GetCarrier(), a);
    // A carrier not yet spawned would store the loop for later: refused as well.
    int place = -1;
    EXPECT_FALSE(Scene::LinkToPlace(*a, *c, place));
    // Hiding and moving the chain's head end.
    a->SetInactive(true);
    EXPECT_TRUE(b->IsInactive());
    a->SetInactive(false);
    MoveTo(*a, Vector3(100, 0, 0));
}

TEST_F(ePlacerTest, HidingPassesToLinkedEntitiesButNeverOutOfAHiddenPlace)
{
    eGameEntity* hull = Make("hull", Vector3(100, 0, 0));
    eGameEntity* rider = Make("box", Vector3(10, 0, 0));
    eGameEntity* inside = Make("box", Vector3(20, 0, 0));
    ASSERT_TRUE(hull && rider && inside);
    ASSERT_TRUE(hull->GetPlacer().LinkToPlace(rider, Place(*hull, "top")));
    ASSERT_TRUE(hull->GetPlacer().LinkToPlace(inside, Place(*hull, "driver")));
    // The link kind follows from the place: "top" names a link bone and gives KindPlace, while
    // "driver" names none and gives KindHidden.
    EXPECT_EQ(rider->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindPlace);
    EXPECT_EQ(inside->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindHidden);
    EXPECT_FALSE(rider->IsInactive());
    EXPECT_TRUE(inside->IsInactive()) << "a place without a bone hides its occupant";

    hull->SetInactive(true);
    EXPECT_TRUE(rider->IsInactive());
    // An item linked into the hidden carrier is hidden at once.
    eGameEntity* item = Make("box", Vector3(30, 0, 0));
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, item, Bone(*hull, "link2")).Execute());
    EXPECT_TRUE(item->IsInactive());
    // Showing the carrier brings back what was hidden along with it, the rider and the item, but
    // not the occupant whose own place hides it.
    hull->SetInactive(false);
    EXPECT_FALSE(rider->IsInactive());
    EXPECT_FALSE(item->IsInactive());
    EXPECT_TRUE(inside->IsInactive()) << "kind 3 stays hidden inside";

    // Released, the hidden occupant comes out where the carrier stands and is shown.
    EXPECT_EQ(hull->GetPlacer().ReleasePlace(Place(*hull, "driver")), inside);
    EXPECT_FALSE(inside->IsInactive());
    EXPECT_EQ(inside->GetCarrier(), nullptr);
    // The box was spawned at x = 20 and comes out at the hull's x = 100, so the release writes a
    // position instead of bringing back the old one.
    EXPECT_NEAR(inside->GetPosition().x, 100.0f, 0.001f);
    // An occupantId of -1 marks the place as empty. The id is held beside the pointer, so a
    // release has to clear both.
    EXPECT_EQ(hull->GetPlacer().GetPlaces()[size_t(Place(*hull, "driver"))].occupantId, -1);
}

TEST_F(ePlacerTest, ChainedCarriersMoveWhatHangsOnChangedBonesAndOnlyThat)
{
    eGameEntity* hull = Make("hull", Vector3(100, 0, 0));
    eGameEntity* turretGun = Make("limber", Vector3(0, 50, 0));
    eGameEntity* onGun = Make("box", Vector3(0, 60, 0));
    eGameEntity* onHitch = Make("box", Vector3(0, 70, 0));
    ASSERT_TRUE(hull && turretGun && onGun && onHitch);
    // The offsets are set before linking and give simple sums: the gun sits at 100 + 0 with z =
    // 10, the box on it at 100 + 5 = 105, and the hitch's box at 100 - 40 = 60.
    SetLocal(*hull, "turret", Vector3(0, 0, 10));
    SetLocal(*hull, "link2", Vector3(-40, 0, 0));
    SetLocal(*turretGun, "b", Vector3(5, 0, 0));
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, turretGun, Bone(*hull, "turret")).Execute());
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, onGun, Bone(*turretGun, "b")).Execute());
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, onHitch, Bone(*hull, "link2")).Execute());
    EXPECT_NEAR(turretGun->GetPosition().z - hull->GetPosition().z, 10.0f, 0.001f);
    EXPECT_NEAR(onGun->GetPosition().x, 105.0f, 0.001f);

    // The whole carrier moves: everything follows, down the chain.
    MoveTo(*hull, Vector3(200, 0, 0));
    EXPECT_NEAR(turretGun->GetPosition().x, 200.0f, 0.001f);
    EXPECT_NEAR(onGun->GetPosition().x, 205.0f, 0.001f);
    // The hitch's offset is kept through the move: 200 - 40 = 160.
    EXPECT_NEAR(onHitch->GetPosition().x, 160.0f, 0.001f);

    // Only the turret turns: the hitch's entity is not placed again.
    const int16_t hitchCount = onHitch->GetPlacementCounter();
    // The placement counters are read just before the change. A position check could not show that
    // the hitch's box was left alone, since placing it again on an unmoved bone gives the same
    // position.
    const int16_t gunCount = onGun->GetPlacementCounter();
    SetLocal(*hull, "turret", Vector3(0, 30, 10));
    // The hull itself does not move here, so no placement pass of its own would refresh the links;
    // the update is asked for directly. It has to reach the box on the gun as well, which is two
    // links away from the turned bone.
    hull->GetPlaceLink().UpdateLinkedTransforms();
    EXPECT_NEAR(turretGun->GetPosition().y, 30.0f, 0.001f);
    EXPECT_NEAR(onGun->GetPosition().y, 30.0f, 0.001f);
    EXPECT_NE(onGun->GetPlacementCounter(), gunCount);
    EXPECT_EQ(onHitch->GetPlacementCounter(), hitchCount);
}

TEST_F(ePlacerTest, ADestroyedCarrierTakesItsSeatsAndItsItemsOnlyInModeOne)
{
    // Each mode gets a hull and boxes of its own, so nothing destroyed in the first pass takes
    // part in the second.
    for (const int mode : {0, 1}) {
        eGameEntity* hull = Make("hull", Vector3(100, 0, 0));
        eGameEntity* seated = Make("box", Vector3(10, 0, 0));
        eGameEntity* item = Make("box", Vector3(20, 0, 0));
        ASSERT_TRUE(hull && seated && item);
        ASSERT_TRUE(hull->GetPlacer().LinkToPlace(seated, Place(*hull, "top")));
        ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, item, Bone(*hull, "link2")).Execute());
        hull->Destroy(mode);
        EXPECT_TRUE(seated->IsDead()) << mode;
        EXPECT_EQ(item->IsDead(), mode == 1) << "kind 1 survives unless mode 1: " << mode;
        // The raw pointers can still be read here because no quant has run since Destroy. Tests
        // that do run quants hold an eRefPtr on whatever they look at afterwards.
        EXPECT_TRUE(hull->GetPlacer().GetPlaces()[size_t(Place(*hull, "top"))].occupant.Get() == nullptr) << mode;
    }
}

TEST_F(ePlacerTest, AnOccupantDestroyedInItsSeatLeavesThePlaceFree)
{
    eGameEntity* hull = Make("hull", Vector3(100, 0, 0));
    eGameEntity* seated = Make("box", Vector3(10, 0, 0));
    ASSERT_TRUE(hull && seated);
    const int top = Place(*hull, "top");
    ASSERT_TRUE(hull->GetPlacer().LinkToPlace(seated, top));
    seated->Destroy(0);
    EXPECT_EQ(seated->GetCarrier(), nullptr);
    // The link is held on both sides, so clearing the occupant's carrier is not enough: the hull's
    // list must drop the box too, or later moves of the hull would still work through it.
    for (eGameEntity* linked : hull->GetPlaceLink().GetLinked())
        EXPECT_NE(linked, seated);
    EXPECT_TRUE(hull->GetPlacer().GetPlaces()[size_t(top)].IsFree());
    eGameEntity* next = Make("box", Vector3(10, 0, 0));
    // Filling the place again shows that it is usable, beyond what IsFree reports about it.
    int place = top;
    EXPECT_TRUE(Scene::LinkToPlace(*next, *hull, place));
}

TEST_F(ePlacerTest, TowingNeedsBothBonesAndWhenCheckedLessThan240Between)
{
    struct eCase
    {
        const char* what;
        const char* carrier;
        const char* towed;
        // The gap is measured between the two bones, not between the entity origins. For -309 the
        // eye stands at -309 + 30 = -279, which is 239 from the hitch at -40.
        float towedX; // the towed eye stands at towedX + 30, the hitch at -40
        bool check;
        bool linked;
    };
    // The two checked cases sit on either side of the limit: 239 links and exactly 240 does not,
    // so the comparison is strict. In the unchecked case the gap is 930 and it still links. The
    // two cases with a missing bone have the check off, which shows that the bones are required
    // regardless of distance.
    const eCase cases[] = {
        {"239 apart", "hull", "limber", -309.0f, true, true},
        {"240 apart", "hull", "limber", -310.0f, true, false},
        {"far, unchecked", "hull", "limber", -1000.0f, false, true},
        {"no link2 on the carrier", "box", "limber", -100.0f, false, false},
        {"no link1 on the towed", "hull", "box", -100.0f, false, false},
    };
    for (const eCase& test : cases) {
        eGameEntity* carrier = Make(test.carrier, Vector3(0, 0, 0));
        eGameEntity* towed = Make(test.towed, Vector3(test.towedX, 0, 0));
        ASSERT_TRUE(carrier && towed) << test.what;
        // Two of the cases lack one of the bones on purpose, and SetLocal would dereference null
        // for them.
        if (Bone(*carrier, "link2"))
            SetLocal(*carrier, "link2", Vector3(-40, 0, 0));
        if (Bone(*towed, "link1"))
            SetLocal(*towed, "link1", Vector3(30, 0, 0));
        const Vector3 before = towed->GetPosition();
        EXPECT_EQ(Entity::LinkByBones(*carrier, *towed, test.check), test.linked) << test.what;
        EXPECT_EQ(towed->GetCarrier(), test.linked ? carrier : nullptr) << test.what;
        // Looks at the link from the carrier's side as well; a refused request must leave nothing
        // in its list.
        EXPECT_EQ(carrier->GetPlaceLink().FindLinkedByPlaceKind(), test.linked ? towed : nullptr) << test.what;
        if (!test.linked)
            continue;
        EXPECT_EQ(towed->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindTowed);
        EXPECT_EQ(towed->GetPlaceLink().GetOwnBoneName(), eTag("link1"));
        // LinkByBones makes a link that is not aligned, which is why the trailer keeps its
        // position although its eye and the hitch may be far apart.
        EXPECT_FALSE(towed->GetPlaceLink().IsAligned());
        EXPECT_NEAR(towed->GetPosition().x, before.x, 0.001f) << "towing does not move the trailer";
        towed->GetPlaceLink().Unlink();
    }
    // The own bone lands on the carrier bone when the link is aligned.
    eGameEntity* hull = Make("hull", Vector3(0, 0, 0));
    // Spawned far away at -500 so that the jump shows. The request is built directly this time,
    // without LinkByBones and its unaligned link.
    eGameEntity* gun = Make("limber", Vector3(-500, 0, 0));
    SetLocal(*hull, "link2", Vector3(-40, 0, 0));
    SetLocal(*gun, "link1", Vector3(30, 0, 0));
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindTowed, gun, Bone(*hull, "link2"))
                    .SetOwnBone(Bone(*gun, "link1"))
                    .Execute());
    EXPECT_NEAR(Bone(*gun, "link1")->GetWorldPosition().x, Bone(*hull, "link2")->GetWorldPosition().x, 0.001f);
    // The hitch is at -40 and the eye is 30 in front of the gun's origin, so the gun has to stand
    // at -40 - 30 = -70.
    EXPECT_NEAR(gun->GetPosition().x, -70.0f, 0.001f);
}

TEST_F(ePlacerTest, ThePlacerRefusesStrangeWordsCoverNamesAndNonGameEntities)
{
    struct eCase
    {
        const char* placer;
        const char* message;
    };
    // The first five hold a word that the reader does not take at that spot, among them a bare
    // Keep after the place's name and a Pose inside a State block. In the last one the words fit
    // but the cover name is unknown, so the error is a different one.
    const eCase cases[] = {
        {R"({Place "a" {Worker}})", "unexpected token"},
        {R"({Place "a" Keep})", "unexpected token"},
        {R"({Place "a" {TurnOff {Sound}}})", "unexpected token"},
        {R"({Place "a" {Obstacle Sometimes}})", "unexpected token"},
        {R"({Place "a"} {State "a" {Pose "p"}})", "unexpected token"},
        {R"({Place "a" {Attach 1 behind_the_wall}})", "Invalid cover type"},
    };
    int n = 0;
    for (const eCase& test : cases) {
        // The names run from bad0 to bad5. With a name for each case, a definition that failed is
        // not looked up again by the next one, and the file name in the message shows which case
        // raised it.
        const std::string name = "bad" + std::to_string(n++);
        Put("/entity/t/" + name + ".def", std::string("{game_entity {Skeleton {Bone \"b\"}} {Placer ") +
                                               test.placer + "}}");
        // Registration and lookup are both inside the try, so the test does not depend on which of
        // them reads the body and throws.
        try {
            Entity::RegisterDefinition("/entity/t/" + name + ".def");
            Entity::FindRawEntity(name);
            ADD_FAILURE() << test.placer;
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos) << error.what();
            // The message must name the file as well as the trouble, or an author with many
            // definitions could not find the faulty one.
            EXPECT_NE(std::string(error.what()).find(name + ".def"), std::string::npos) << error.what();
        }
    }
    // A cover type that is one is read into the place.
    Put("/entity/t/hide.def", R"({game_entity {Skeleton {Bone "b"}} {Placer {Place "a" {Attach 1 HIDE_SQUAT}}}})");
    Entity::RegisterDefinition("/entity/t/hide.def");
    eGameEntity* hide = Make("hide");
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide->GetPlacer().GetPlaces()[0].coverType, 7);
    // A place whose entity is no game entity cannot be filled.
    Put("/entity/t/sparky.def", R"({game_entity {Skeleton {Bone "b"}} {Placer {Place "a" {Entity "spark"}}}})");
    Entity::RegisterDefinition("/entity/t/sparky.def");
    // Registration stays outside the try: the definition itself reads without an error, and the
    // refusal comes at spawn time, when the place is to take its entity.
    try {
        Make("sparky");
        ADD_FAILURE() << "a plain entity in a place";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("Cannot link not game_entity object"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("sparky.def"), std::string::npos) << error.what();
    }
}

TEST_F(ePlacerTest, TheSavedStateKeepsWhatDiffersFromTheDefinitionAndReadsBack)
{
    eGameEntity* hull = Make("hull", Vector3(100, 0, 0));
    ASSERT_NE(hull, nullptr);
    Entity::ePlacer& placer = hull->GetPlacer();
    const int cargo = Place(*hull, "cargo");
    ASSERT_NE(placer.GetPlaces()[size_t(cargo)].occupant.Get(), nullptr) << "the definition's box is spawned";
    // Leaves "cargo" empty although the definition fills it. That difference has to be saved, or a
    // load would spawn a second box beside the one kept here.
    eGameEntity* box = placer.ReleasePlace(cargo);
    ASSERT_NE(box, nullptr);
    placer.Places()[size_t(Place(*hull, "top"))].flags |= Entity::ePlacer::StateDisabled;
    // Two places are added at run time. "extra" stays empty and is left out of the save, while
    // "kept" gets the released box and must be written out in full, since the definition knows
    // nothing of it.
    Entity::ePlacer::ePlace extra;
    extra.name = eTag("extra");
    placer.AddPlace(extra);
    Entity::ePlacer::ePlace kept;
    kept.name = eTag("kept");
    kept.options = Entity::ePlacer::OptionAttach;
    // The index is kept because AddPlace tells where the place landed. Places are looked up by
    // index after each addition here; no reference to an element is held across the call.
    const int keptIndex = placer.AddPlace(kept);
    ASSERT_TRUE(placer.LinkToPlace(box, keptIndex));

    const std::string text = Saved(*hull);
    EXPECT_NE(text.find("{State \"cargo\" {Unlinked}}"), std::string::npos) << text;
    EXPECT_NE(text.find("{State \"top\" {Disable}}"), std::string::npos) << text;
    EXPECT_NE(text.find("{Place \"kept\" {Attach}}"), std::string::npos) << text;
    EXPECT_EQ(text.find("extra"), std::string::npos) << "an empty run-time place is not written: " << text;

    // Read onto a fresh copy of the definition: the cargo box is not spawned again.
    const size_t start = text.find("{Placer");
    // A failed search gives npos, and substr would throw on it, so the test stops here first.
    ASSERT_NE(start, std::string::npos);
    Put("/t/placer", text.substr(start));
    eRefPtr<eGameEntity> copy = eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(
        Entity::FindRawEntity("hull")->CreateInstance()));
    // The definition is copied before the saved text is read. The State blocks only name "cargo"
    // and "top", so those places must already exist for their flags to land on.
    copy->CopyFrom(*Entity::FindRawEntity("hull"), eResource::AcquireCopy);
    eSDLReader reader(std::string("/t/placer"));
    copy->LoadBlocks(reader);
    const Entity::ePlacer& read = copy->GetPlacer();
    // "kept" is not in the definition, so finding it proves that it came from the text. The check
    // also guards the subscripts below against a negative index from a placer that read nothing.
    ASSERT_GE(read.FindPlaceIndex(eTag("kept")), 0);
    EXPECT_TRUE(read.GetPlaces()[size_t(read.FindPlaceIndex(eTag("cargo")))].flags & Entity::ePlacer::StateUnlinked);
    EXPECT_TRUE(read.GetPlaces()[size_t(read.FindPlaceIndex(eTag("top")))].flags & Entity::ePlacer::StateDisabled);
    // The position is set before Spawn, so that the copy enters the scene where it belongs.
    copy->Placement().T = Vector3(300, 0, 0);
    copy->Spawn();
    // The first hull got its box at this same step; here StateUnlinked, read back from the text,
    // holds the spawn back.
    EXPECT_EQ(read.GetPlaces()[size_t(read.FindPlaceIndex(eTag("cargo")))].occupant.Get(), nullptr);
    copy->Destroy(1);
}

namespace {
// The selection the console commands read: the selected entities, else the
// one in focus.
struct eFakeSelection
{
    // Plain pointers with no ownership; they are good only while the test's scene lives.
    std::vector<eGameEntity*> selected;
    eGameEntity* focus = nullptr;
    // A single static instance, because the service is a bare function with no room for an object.
    // Its contents outlast a case and even a test, so each use begins with ClearSelection.
    static eFakeSelection& Get()
    {
        static eFakeSelection fake;
        return fake;
    }
    // Takes the place of the selection service. It overwrites whatever the caller's list held, and
    // the focus counts only when nothing is selected: one selected entity plus a focus is still a
    // list of one.
    static void Answer(std::vector<eEntity*>& out)
    {
        out.assign(Get().selected.begin(), Get().selected.end());
        if (out.empty() && Get().focus)
            out.push_back(Get().focus);
    }
};
// Assigning a fresh object drops the list and the focus together.
void ClearSelection()
{
    eFakeSelection::Get() = eFakeSelection();
}
// The order of the calls matters to "g_link": the first entity selected is linked onto the second.
void Select(eGameEntity* entity)
{
    eFakeSelection::Get().selected.push_back(entity);
}
} // namespace

TEST_F(ePlacerTest, GLinkTakesExactlyTwoSelectedEntities)
{
    Entity::EntityServices().selection = &eFakeSelection::Answer;
    eGameEntity* box = Make("box", Vector3(10, 0, 0));
    eGameEntity* hull = Make("hull", Vector3(100, 0, 0));
    eGameEntity* third = Make("box", Vector3(30, 0, 0));
    ASSERT_TRUE(box && hull && third);
    struct eCase
    {
        std::vector<eGameEntity*> selected;
        eGameEntity* focus;
    };
    // These give lists of zero, one, one and three. The second has just the focus, and the third
    // has a box selected with the hull in focus, which does not add up to two because the focus is
    // ignored beside a selection.
    for (const eCase& test : {eCase{{}, nullptr}, eCase{{}, box}, eCase{{box}, hull}, eCase{{box, hull, third}, nullptr}}) {
        ClearSelection();
        for (eGameEntity* entity : test.selected)
            Select(entity);
        eFakeSelection::Get().focus = test.focus;
        TestSupport::LogCapture log;
        EXPECT_EQ(ActiveTemplate::ExecuteConsoleLine("g_link"), "");
        EXPECT_TRUE(log.Contains("Selection must include 2 entities", 3));
        ActiveTemplate::ExecuteConsoleLine("g_linkToStructure");
        EXPECT_TRUE(log.Contains("Selection must include 2 entities", 3));
        EXPECT_EQ(box->GetCarrier(), nullptr);
    }
    ClearSelection();
    Select(box);
    Select(hull);
    {
        TestSupport::LogCapture log;
        // The hull is no structure, so this command fails on the same pair that "g_link" accepts
        // next. It must leave the box unlinked.
        ActiveTemplate::ExecuteConsoleLine("g_linkToStructure");
        EXPECT_TRUE(log.Contains("Link to structure failed: box{"));
    }
    ActiveTemplate::ExecuteConsoleLine("g_link");
    EXPECT_EQ(box->GetCarrier(), hull);
    // Index 0 is "driver", the first place in the hull's definition and still empty at this point.
    EXPECT_EQ(hull->GetPlacer().GetPlaces()[0].occupant.Get(), box) << "the first usable place";
    // The other way round would close a loop.
    ClearSelection();
    Select(hull);
    // The hull is now the entity to be linked and the box its carrier. The box has a place to
    // offer, so what stands in the way is that it already rides on the hull.
    Select(box);
    TestSupport::LogCapture log;
    ActiveTemplate::ExecuteConsoleLine("g_link");
    EXPECT_TRUE(log.Contains("Link failed: hull{"));
    EXPECT_EQ(hull->GetCarrier(), nullptr);
}

TEST_F(ePlacerTest, ATornDownCarrierDropsWhatItCarriesExceptWhatARequesterKeeps)
{
    eGameEntity* hull = Make("hull", Vector3(100, 0, 0));
    eGameEntity* loose = Make("box", Vector3(10, 0, 0));
    eGameEntity* kept = Make("box", Vector3(20, 0, 0));
    ASSERT_TRUE(hull && loose && kept);
    // Only the address serves as the token, compared for identity; the value means nothing. It is
    // static so that the address stays good for as long as a link may hold it.
    static const int token = 0;
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, loose, Bone(*hull, "link2")).Execute());
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, kept, Bone(*hull, "link2"))
                    .SetKeepToken(&token)
                    .Execute());
    EXPECT_EQ(kept->GetPlaceLink().GetKeepToken(), &token);
    hull->GetPlaceLink().Detach();
    EXPECT_EQ(loose->GetCarrier(), nullptr);
    // Both boxes hang on the same bone with the same kind of link, so the token alone decides
    // which of them stays.
    EXPECT_EQ(kept->GetCarrier(), hull);
    // Unlinking forgets the token.
    kept->GetPlaceLink().Unlink();
    // A token left behind would make the next link of this box survive a teardown that nobody
    // asked it to survive.
    EXPECT_EQ(kept->GetPlaceLink().GetKeepToken(), nullptr);
}


namespace {
// Skips dead entities, because a destroyed one may still be in the scene's list until it is
// purged.
int LiveCount(const char* definition)
{
    int n = 0;
    for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
        if (entity->GetDefinitionName() == definition && !entity->IsDead())
            ++n;
    return n;
}
} // namespace

// The place refuses its spawned entity (no collect): it keeps the entity's
// id, so the next refresh finds it alive and spawns no second one.
TEST_F(ePlacerTest, APlaceThatCollectsNothingSpawnsItsEntityOnce)
{
    Put("/entity/t/shelf.def",
        R"({game_entity {Skeleton {Bone "b"}} {Placer {Place "slot" {Entity "limber"} {NoCollect}}}})");
    Entity::RegisterDefinition("/entity/t/shelf.def");
    eGameEntity* shelf = Make("shelf", Vector3(50, 0, 0));
    ASSERT_NE(shelf, nullptr);
    ASSERT_EQ(LiveCount("limber"), 1);
    const Entity::ePlacer::ePlace& slot = shelf->GetPlacer().GetPlaces()[0];
    // The place holds an id without a pointer: the limber exists in the scene but is not linked. A
    // refresh that looked at the pointer alone would take the place for unfilled and spawn
    // another.
    EXPECT_EQ(slot.occupant.Get(), nullptr);
    // Asserted before the cast below, where -1 would become 65535 and ask for an entity that was
    // never meant.
    ASSERT_NE(slot.occupantId, -1);
    EXPECT_EQ(Entity::FindEntityById(uint16_t(slot.occupantId))->GetDefinitionName(), "limber");
    shelf->GetPlacer().SpawnOccupants();
    shelf->GetPlacer().SpawnOccupants();
    EXPECT_EQ(LiveCount("limber"), 1);
}

TEST_F(ePlacerTest, ASkeletonChangeReleasesWhatLostItsBoneAndKeepsTheRest)
{
    eGameEntity* hull = Make("hull", Vector3(100, 0, 0));
    eGameEntity* item = Make("box", Vector3(10, 0, 0));
    eGameEntity* seated = Make("box", Vector3(20, 0, 0));
    eGameEntity* inside = Make("box", Vector3(30, 0, 0));
    eGameEntity* hitched = Make("box", Vector3(40, 0, 0));
    ASSERT_TRUE(hull && item && seated && inside && hitched);
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, item, Bone(*hull, "turret")).Execute());
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, hitched, Bone(*hull, "link2")).Execute());
    ASSERT_TRUE(hull->GetPlacer().LinkToPlace(seated, Place(*hull, "top")));
    ASSERT_TRUE(hull->GetPlacer().LinkToPlace(inside, Place(*hull, "driver")));
    // The new tree keeps "link2" (further back) and has no "turret".
    eRefPtr<eSkeleton> made = eRefPtr<eSkeleton>::Adopt(new eSkeleton());
    eSkeleton* replacement = made.Get();
    eBone* root = new eBone();
    // The root keeps the old name "b", and the hitch bone below keeps "link2". The links are
    // carried over by bone name, as the bone objects themselves are all new.
    root->SetNameTag(eTag("b"));
    root->SetParent(replacement);
    eBone* hitch = new eBone();
    hitch->SetNameTag(eTag("link2"));
    hitch->SetParent(root);
    Matrix34 local;
    local.T = Vector3(-40, 0, 0);
    hitch->SetLocalMatrix(local);
    hull->ReplaceSkeleton(replacement, "x");
    EXPECT_EQ(item->GetCarrier(), nullptr);
    EXPECT_EQ(seated->GetCarrier(), nullptr);
    // "driver" names no bone, so the loss of the turret does not concern it.
    EXPECT_EQ(inside->GetCarrier(), hull) << "the hidden occupant hangs on the root";
    EXPECT_EQ(hitched->GetCarrier(), hull);
    const Entity::ePlacer::ePlace& top = hull->GetPlacer().GetPlaces()[size_t(Place(*hull, "top"))];
    // The flag stays on the place after the occupant has left, so a place without its bone is not
    // offered again as free.
    EXPECT_TRUE(top.flags & Entity::ePlacer::StateBroken);
    EXPECT_EQ(top.occupant.Get(), nullptr);
    EXPECT_EQ(hull->GetPlacer().GetPlaces()[size_t(Place(*hull, "driver"))].occupant.Get(), inside);
    MoveTo(*hull, Vector3(300, 0, 0));
    // The new hitch bone sits at -40 under the root, so 300 - 40 = 260. A link still holding the
    // old bone would not give this.
    EXPECT_NEAR(hitched->GetPosition().x, 260.0f, 0.001f) << "it follows the new tree's bone";
}

// Carrier and occupant destroyed or torn down in either order: nobody is
// left naming the other, and the scene's purge of them stays quiet.
TEST_F(ePlacerTest, CarrierAndOccupantGoneInEitherOrderLeaveNoLinks)
{
    // Orders 0 and 1 destroy the occupant first and then the carrier first. Orders 2 and 3 do the
    // same with Finalize, on the bone-linked item. In order 2 the seated box is not touched at all
    // and must still lose its carrier.
    for (int order = 0; order < 4; ++order) {
        // The references keep all three readable after the quants below have purged them from the
        // scene; raw pointers would dangle at the checks.
        eRefPtr<eGameEntity> hull(Make("hull", Vector3(100, 0, 0)));
        eRefPtr<eGameEntity> seated(Make("box", Vector3(20, 0, 0)));
        eRefPtr<eGameEntity> item(Make("box", Vector3(20, 0, 0)));
        ASSERT_TRUE(hull->GetPlacer().LinkToPlace(seated.Get(), Place(*hull, "top")));
        ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, item.Get(), Bone(*hull, "link2")).Execute());
        if (order == 0) {
            seated->Destroy(0);
            hull->Destroy(0);
        } else if (order == 1) {
            hull->Destroy(0);
            seated->Destroy(0);
        } else if (order == 2) {
            item->Finalize();
            hull->Finalize();
        } else {
            hull->Finalize();
            item->Finalize();
            seated->Finalize();
        }
        // A few quants give the scene time to purge what is gone, so a link left pointing at a
        // purged entity would show up here.
        for (int i = 0; i < 5; ++i)
            eQuantControl::Instance().RunQuant();
        EXPECT_EQ(seated->GetCarrier(), nullptr) << order;
        EXPECT_EQ(item->GetCarrier(), nullptr) << order;
        EXPECT_TRUE(hull->GetPlaceLink().GetLinked().empty()) << order;
        EXPECT_EQ(hull->GetPlacer().GetPlaces()[size_t(Place(*hull, "top"))].occupant.Get(), nullptr) << order;
    }
}

TEST_F(ePlacerTest, AnAddedPlaceCopiesTheRecordButNotItsOccupant)
{
    eGameEntity* hull = Make("hull", Vector3(100, 0, 0));
    eGameEntity* seated = Make("box", Vector3(20, 0, 0));
    ASSERT_TRUE(hull && seated);
    Entity::ePlacer& placer = hull->GetPlacer();
    ASSERT_TRUE(placer.LinkToPlace(seated, Place(*hull, "top")));
    // A copy by value, so it also carries the occupant pointer and id of "top". Added as it
    // stands, it would have two places naming the same box, which is why AddPlace must clear both.
    Entity::ePlacer::ePlace copy = placer.GetPlaces()[size_t(Place(*hull, "top"))];
    copy.name = eTag("top2");
    const int added = placer.AddPlace(copy);
    EXPECT_EQ(placer.GetPlaces()[size_t(added)].occupant.Get(), nullptr);
    EXPECT_EQ(placer.GetPlaces()[size_t(added)].occupantId, -1);
    EXPECT_EQ(placer.GetPlaces()[size_t(added)].linkBoneName, eTag("turret"));
    // Declared again over the occupied place: the occupant stays in it.
    Entity::ePlacer::ePlace again;
    again.name = eTag("top");
    // The name is already in the list, so AddPlace updates that record and returns its index
    // instead of adding another. The fresh record names no occupant, and this must not empty the
    // place.
    again.linkBoneName = eTag("turret");
    again.group = eTag("crew");
    const int top = placer.AddPlace(again);
    EXPECT_EQ(top, Place(*hull, "top"));
    EXPECT_EQ(placer.GetPlaces()[size_t(top)].group, eTag("crew"));
    EXPECT_EQ(placer.GetPlaces()[size_t(top)].occupant.Get(), seated);
    EXPECT_EQ(placer.ReleasePlace(top), seated);
    // The copied place was empty from the start, so there is nothing to release and the result is
    // null.
    EXPECT_EQ(placer.ReleasePlace(added), nullptr);
}

// Linked elsewhere (another place, another carrier, a hand), an occupant
// leaves its old place: that place is free and names it no more.
TEST_F(ePlacerTest, AnOccupantLinkedElsewhereLeavesItsOldPlace)
{
    eGameEntity* hull = Make("hull", Vector3(100, 0, 0));
    eGameEntity* other = Make("hull", Vector3(200, 0, 0));
    eGameEntity* box = Make("box", Vector3(20, 0, 0));
    ASSERT_TRUE(hull && other && box);
    // References to the records are held through all the moves below. The test adds no place to
    // the hull, so they go on naming the same two records.
    const Entity::ePlacer::ePlace& driver = hull->GetPlacer().GetPlaces()[size_t(Place(*hull, "driver"))];
    const Entity::ePlacer::ePlace& top = hull->GetPlacer().GetPlaces()[size_t(Place(*hull, "top"))];
    int place = Place(*hull, "driver");
    ASSERT_TRUE(Scene::LinkToPlace(*box, *hull, place));
    place = Place(*hull, "top");
    ASSERT_TRUE(Scene::LinkToPlace(*box, *hull, place));
    EXPECT_EQ(driver.occupant.Get(), nullptr);
    EXPECT_TRUE(driver.IsFree());
    EXPECT_EQ(top.occupant.Get(), box);
    EXPECT_FALSE(box->IsInactive()) << "out of the hidden place, on a bone";
    // The second hull has places of the same names, so the index is looked up on the new carrier
    // rather than reused.
    place = Place(*other, "driver");
    ASSERT_TRUE(Scene::LinkToPlace(*box, *other, place));
    EXPECT_TRUE(top.IsFree());
    EXPECT_EQ(box->GetCarrier(), other);
    // Counts over the whole list, so a leftover entry from either of the two earlier links would
    // be found.
    EXPECT_EQ(std::count(hull->GetPlaceLink().GetLinked().begin(), hull->GetPlaceLink().GetLinked().end(), box), 0);
    // From the hidden place into a hand: the place is free, the box shown.
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, box, Bone(*hull, "link2")).Execute());
    EXPECT_TRUE(other->GetPlacer().GetPlaces()[size_t(Place(*other, "driver"))].IsFree());
    EXPECT_FALSE(box->IsInactive());
    EXPECT_EQ(box->GetCarrier(), hull);
}

// A flexible place grows its own bone under the named parent, so the
// occupant stays where it stood and then rides along with the parent.
TEST_F(ePlacerTest, AFlexiblePlaceKeepsItsOccupantWhereItStoodAndCarriesIt)
{
    Put("/entity/t/flatbed.def", R"({game_entity {Skeleton {Bone "b" {Bone "deck"}}}
  {Placer {Place "load" {Flexible "deck"} {Attach}} {Place "loose" {Flexible}}}})");
    Entity::RegisterDefinition("/entity/t/flatbed.def");
    eGameEntity* bed = Make("flatbed", Vector3(100, 0, 0));
    eGameEntity* crate = Make("box", Vector3(130, 25, 0));
    ASSERT_TRUE(bed && crate);
    // The grown bone is named after its place: the fixed prefix plus "load". The name is how a
    // later pass finds it again.
    eBone* grown = Bone(*bed, "_placer_flexible_load");
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->GetParent(), Bone(*bed, "deck"));
    ASSERT_NE(Bone(*bed, "_placer_flexible_loose"), nullptr);
    EXPECT_EQ(Bone(*bed, "_placer_flexible_loose")->GetParent(), bed->GetSkeleton()) << "no parent named: the root";
    ASSERT_TRUE(bed->GetPlacer().LinkToPlace(crate, Place(*bed, "load")));
    // The grown bone counts as the place's link bone, so with Attach the occupant is attached and
    // not hidden.
    EXPECT_EQ(crate->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindAttached);
    EXPECT_NEAR(crate->GetPosition().x, 130.0f, 0.001f);
    EXPECT_NEAR(crate->GetPosition().y, 25.0f, 0.001f);
    EXPECT_NEAR(crate->GetPlacement().Y.y, 1.0f, 0.001f) << "its axes kept too";
    MoveTo(*bed, Vector3(200, 10, 0));
    // The crate stood 30 and 25 away from the bed at (100, 0). With the bed at (200, 10) that
    // makes 230 and 35.
    EXPECT_NEAR(crate->GetPosition().x, 230.0f, 0.001f);
    EXPECT_NEAR(crate->GetPosition().y, 35.0f, 0.001f);
    // A second pass over the bones finds the grown one and makes no other.
    bed->GetPlacer().ResolvePlaceBones();
    // Compares the pointer, not the name: a second bone of the same name would pass a lookup but
    // leave the crate on the old one.
    EXPECT_EQ(bed->GetPlacer().GetPlaces()[size_t(Place(*bed, "load"))].linkBone, grown);
}

TEST_F(ePlacerTest, AttachedOccupantsSwitchTheirObstaclesByThePlacesMode)
{
    Put("/entity/t/rack.def", R"({game_entity {Skeleton {Bone "b" {Bone "m"}}}
  {Placer {Place "off" {LinkBone "m"} {Attach} {Obstacle Disable}} {Place "on" {LinkBone "m"} {Attach} {Obstacle Enable}}
          {Place "ext" {LinkBone "m"} {Attach} {Obstacle External}}}})");
    Entity::RegisterDefinition("/entity/t/rack.def");
    eGameEntity* rack = Make("rack", Vector3(100, 0, 0));
    ASSERT_NE(rack, nullptr);
    struct eCase
    {
        const char* place;
        bool startsOff;
        bool off;
    };
    // "off" and "on" start from the opposite state, so the change must come from the place. "ext"
    // is tried from both states, as one alone could not tell leaving the flag alone from setting
    // it to that value.
    for (const eCase& test : {eCase{"off", false, true}, eCase{"on", true, false}, eCase{"ext", true, true},
                              eCase{"ext", false, false}}) {
        eGameEntity* box = Make("box", Vector3(10, 0, 0));
        ASSERT_NE(box, nullptr);
        box->SetObstaclesActive(!test.startsOff);
        ASSERT_TRUE(rack->GetPlacer().LinkToPlace(box, Place(*rack, test.place))) << test.place;
        EXPECT_EQ(box->HasGameFlag(eGameEntity::FlagObstaclesOff), test.off) << test.place;
        // Switched the other way, the placement pass puts them back, except External.
        box->SetObstaclesActive(test.off);
        // The call before this sets the reverse of the expected state; for "off", where the
        // obstacles should be disabled, it switches them on. Disable and Enable must win it back
        // here, while External keeps what it was last given.
        rack->GetPlacer().ApplyObstacleModes();
        // The comparison goes through std::string so that the characters are compared and not the
        // two pointers.
        const bool external = test.place == std::string("ext");
        EXPECT_EQ(box->HasGameFlag(eGameEntity::FlagObstaclesOff), external ? !test.off : test.off) << test.place;
        // The last two cases use the same place, so each box has to leave before the next one
        // comes.
        rack->GetPlacer().ReleasePlace(Place(*rack, test.place));
    }
}

TEST_F(ePlacerTest, ThePlacerQueriesFilterAndMatchAsAsked)
{
    Put("/entity/t/turret.def", R"({game_entity {Skeleton {Bone "b"}}
  {Placer {Place "gunner"} {Place "gun" {Visor "eye"}} {Place "spare"} {Place "shut"} {Place "hatch" {NoCollect}}}})");
    Entity::RegisterDefinition("/entity/t/turret.def");
    eGameEntity* turret = Make("turret", Vector3(100, 0, 0));
    eGameEntity* box = Make("box", Vector3(10, 0, 0));
    ASSERT_TRUE(turret && box);
    Entity::ePlacer& placer = turret->GetPlacer();
    // "shut" is put out of use through its flag, with no occupant, so the queries can tell a
    // broken place from a taken one.
    placer.Places()[size_t(Place(*turret, "shut"))].flags |= Entity::ePlacer::StateBroken;
    ASSERT_TRUE(placer.LinkToPlace(box, Place(*turret, "gunner")));
    struct eCase
    {
        const char* name;
        bool onlyFree;
        bool prefix;
        int expected;
    };
    // The indices follow the definition: gunner 0, gun 1, spare 2, shut 3, hatch 4. "gun" as a
    // prefix also matches "gunner", which comes first and gives 0; asking for free places skips
    // it, as the box sits there, and gives 1. "shut" is found by name alone but not among the free
    // ones, and -1 means no match.
    const eCase cases[] = {
        {"gun", false, false, 1},   {"gun", false, true, 0},    {"gun", true, true, 1}, {"gunner", true, false, -1},
        {"", true, false, -2},      {"shut", true, false, -1},  {"shut", false, false, 3}, {"sp", true, true, 2},
        {"none", false, true, -1},
    };
    for (const eCase& test : cases)
        EXPECT_EQ(placer.FindFreePlace(eTag(test.name), test.onlyFree, test.prefix), test.expected)
            << test.name << " " << test.onlyFree << test.prefix;
    // No place at all, index -1, is a valid question and counts as not taken.
    EXPECT_FALSE(placer.IsPlaceTaken(-1));
    // The visor makes this a duty place, which IsPlaceTaken reports as taken, while the free
    // search above still returned it. The two queries answer different questions and cannot stand
    // in for one another.
    EXPECT_TRUE(placer.IsPlaceTaken(Place(*turret, "gun"))) << "a duty place, even empty";
    EXPECT_FALSE(placer.IsPlaceTaken(Place(*turret, "spare")));
    EXPECT_EQ(placer.FindPlaceByOccupantId(box->GetSlotId()), Place(*turret, "gunner"));
    // Into a place that collects nothing: refused, and nobody heads there any more.
    static const int walker = 0;
    const int hatch = Place(*turret, "hatch");
    // As with the keep token, the address alone says who is on the way; the number behind it is
    // not used.
    placer.Places()[size_t(hatch)].reservation = &walker;
    eGameEntity* other = Make("box", Vector3(20, 0, 0));
    // A refusal has to clear the reservation as well, or the place would stay promised to someone
    // who cannot get in.
    EXPECT_FALSE(placer.LinkToPlace(other, hatch));
    EXPECT_EQ(placer.GetPlaces()[size_t(hatch)].reservation, nullptr);
    EXPECT_EQ(other->GetCarrier(), nullptr);
    // Every place taken or out of use: nothing passes the filter.
    for (const char* name : {"gun", "spare", "hatch"})
        placer.Places()[size_t(Place(*turret, name))].flags |= Entity::ePlacer::StateDisabled;
    EXPECT_EQ(placer.FindFreePlace(eTag::Empty(), true, false), -1);
}

// The visor of a duty place counts the actors sitting there: leaving,
// being destroyed there or the carrier's teardown count each out once, and
// an empty place or a plain entity never counts.
TEST_F(ePlacerTest, AVisorCountsTheActorsInItsPlaceInAndOutOnce)
{
    Put("/entity/t/tower.def", R"({actor {Skeleton {Bone "b"}} {Placer {Place "watch" {Visor "eye"}} {Place "stair"}}})");
    Put("/entity/t/sentry.def", R"({actor {Skeleton {Bone "b"}}})");
    Entity::RegisterDefinition("/entity/t/tower.def");
    Entity::RegisterDefinition("/entity/t/sentry.def");
    // Static, so the lambdas below can reach the counter without capturing anything. It keeps its
    // value between runs of the test and is therefore set to zero further down.
    static int occupants = 0;
    static int visor = 0;
    // Saves the services when it is created, which must be before the hooks are replaced, and puts
    // them back in its destructor. That also covers a failed ASSERT, which returns from the middle
    // of the test.
    struct eRestore
    {
        Entity::ePlacerServices saved = Entity::PlacerServices();
        ~eRestore() { Entity::PlacerServices() = saved; }
    } restore;
    // Any pointer other than null will do as a visor; the address of a static integer stands for
    // "eye", and other names get null.
    Entity::PlacerServices().findVisor = [](eGameEntity&, const eTag& name) -> void* {
        return name == eTag("eye") ? &visor : nullptr;
    };
    // Only counter 0 is summed. Entering adds and leaving subtracts, so a missed exit shows as 1
    // and a double one as -1.
    Entity::PlacerServices().countVisor = [](void*, int which, int delta) {
        if (which == 0)
            occupants += delta;
    };
    occupants = 0;
    eGameEntity* tower = Make("tower", Vector3(100, 0, 0));
    ASSERT_NE(tower, nullptr);
    Entity::ePlacer& placer = tower->GetPlacer();
    const int watch = Place(*tower, "watch");
    eGameEntity* box = Make("box", Vector3(10, 0, 0));
    ASSERT_TRUE(placer.LinkToPlace(box, watch));
    // The box sits in the same duty place as the sentries will, so what decides the count is the
    // kind of the occupant and not the place.
    EXPECT_EQ(placer.ReleasePlace(watch), box);
    EXPECT_EQ(occupants, 0) << "a plain entity is not counted";
    eGameEntity* first = Make("sentry", Vector3(10, 0, 0));
    ASSERT_TRUE(placer.LinkToPlace(first, watch));
    EXPECT_EQ(occupants, 1);
    placer.DestroyOccupant(watch);
    EXPECT_EQ(occupants, 0) << "destroyed in its place";
    eGameEntity* second = Make("sentry", Vector3(20, 0, 0));
    ASSERT_TRUE(placer.LinkToPlace(second, watch));
    EXPECT_EQ(occupants, 1);
    // The second sentry is neither released nor destroyed here; the teardown of its carrier has to
    // count it out.
    tower->Finalize();
    EXPECT_EQ(occupants, 0) << "the carrier's teardown";
    // The place has been emptied by the teardown, so a second pass must not subtract again and
    // bring the count to -1.
    placer.ClearAllPlaces();
    EXPECT_EQ(occupants, 0) << "empty places";
}

// An occupant torn down in its place (not destroyed) leaves the place too:
// the stored id would keep it from ever being free and, once the id is
// handed to a newcomer, link that one into it at the next refresh.
TEST_F(ePlacerTest, AnOccupantTornDownInItsPlaceLeavesItFree)
{
    eGameEntity* hull = Make("hull", Vector3(100, 0, 0));
    ASSERT_NE(hull, nullptr);
    const int top = Place(*hull, "top");
    const Entity::ePlacer::ePlace& place = hull->GetPlacer().GetPlaces()[size_t(top)];
    eGameEntity* seated = Make("box", Vector3(10, 0, 0));
    ASSERT_TRUE(hull->GetPlacer().LinkToPlace(seated, top));
    // The id is read while the box is still there. After the quants below the pointer may no
    // longer be used.
    const int16_t id = seated->GetSlotId();
    seated->Finalize();
    for (int i = 0; i < 3; ++i)
        eQuantControl::Instance().RunQuant();
    EXPECT_EQ(place.occupant.Get(), nullptr);
    EXPECT_TRUE(place.IsFree());
    // A newcomer under the same id is not taken for the old occupant.
    eGameEntity* newcomer = nullptr;
    // Makes boxes until one gets the old id, 64 at the most, because the test cannot choose the id
    // of a new entity.
    for (int i = 0; i < 64 && (!newcomer || newcomer->GetSlotId() != id); ++i)
        newcomer = Make("box", Vector3(20, 0, 0));
    // This is the refresh that looks up stored ids. With the old id still in the place, it would
    // take the newcomer for the missing occupant and link it.
    hull->GetPlacer().SpawnOccupants();
    EXPECT_EQ(newcomer->GetCarrier(), nullptr);
    EXPECT_EQ(place.occupant.Get(), nullptr);
}

// An occupant without a bone of its own takes its place bone's frame and is
// never placed mirrored: a proper bone frame is kept as it stands, one its
// skeleton left mirrored has its second row turned back.
TEST_F(ePlacerTest, AnOccupantAtAPlaceBoneIsNeverPlacedMirrored)
{
    struct eCase
    {
        const char* bone;
        // The sign of the determinant: with X = (0, 1, 0), Y = (-ySign, 0, 0) and Z = (0, 0, 1) it
        // comes to ySign, so 1 is a proper rotation and -1 a mirrored frame.
        float ySign;
    };
    for (const eCase& test : {eCase{"proper", 1.0f}, eCase{"mirrored", -1.0f}}) {
        SCOPED_TRACE(test.bone);
        eGameEntity* hull = Make("hull", Vector3(100, 0, 0));
        eGameEntity* box = Make("box", Vector3(300, 0, 0));
        ASSERT_TRUE(hull && box);
        // The turret turned a quarter round, its frame as the case says.
        Matrix34 frame;
        frame.X = Vector3(0, 1, 0);
        frame.Y = Vector3(-test.ySign, 0, 0);
        frame.Z = Vector3(0, 0, 1);
        frame.T = Vector3(0, 0, 10);
        Bone(*hull, "turret")->SetLocalMatrix(frame);
        // The hull moves to where it already stands. The point is the placement pass, which runs
        // after the turret's frame was changed and before the box is linked.
        MoveTo(*hull, Vector3(100, 0, 0));
        ASSERT_TRUE(hull->GetPlacer().LinkToPlace(box, Place(*hull, "top")));
        // Asks for one more update, so the checks cover the frame an ordinary refresh gives and
        // not just the one set while linking.
        box->GetPlaceLink().UpdateTransform();
        // A rotation has the determinant 1 and a mirrored one -1, so 0.5 separates them with room
        // for rounding.
        EXPECT_GT(box->GetPlacement().Determinant(), 0.5f);
        EXPECT_NEAR(box->GetPlacement().X.y, 1.0f, 0.001f) << "facing along the turret";
        // The same value for both cases. The mirrored turret has Y = (1, 0, 0), so its second row
        // must have been negated, while X stays as the turret has it and the box still faces the
        // same way.
        EXPECT_NEAR(box->GetPlacement().Y.x, -1.0f, 0.001f);
    }
}
