// Volumes of game entities: the text form of a "Volume" block with its able
// flags and thickness forms, the shapes and the polyhedron's centroid, the
// ray crossings, the default material by the Props tags, what clones share
// and the written flags.
#include "GameEntityFixture.h"

#include "core/eConsoleVar.h"
#include "data/eSDLWriter.h"
#include "geometry/trace/eTraceShapes.h"
#include "geometry/trace/eVolumeFile.h"
#include "io/eIOStreamMemory.h"

#include <cmath>

using namespace GameEntityTest;
using Entity::eVolume;

namespace {

// Checks volumes from definition text to ray hits. Def wraps volume blocks into an entity with a
// single bone, Define reads that into a prototype, and Make clones it. Tests of parsing look at
// the prototype, while tests of sharing, movement and contact work on the clones. A volume's world
// placement is its local matrix times its bone's, so with the bone at z 10 the expected world
// heights are the local ones plus 10. Written turns a volume's flags back into text to show which
// of them differ from a reference.
class Volumes : public eFixture
{
protected:
    // The extra text goes between the skeleton and the volumes, so props or a default material
    // given there are read before any volume that may need them.
    static std::string Def(const std::string& volumes, const std::string& extra = "")
    {
        return "{game_entity {Skeleton {Bone \"b\" {Position 0 0 10}}} " + extra + volumes + "}";
    }
    // Returns the flag block a volume writes compared with the prototype's volume, or with the
    // initial flags when the prototype is null.
    static std::string Written(const eVolume& volume, const eVolume* prototype)
    {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        volume.WriteFlags(writer, prototype);
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
};

} // namespace

TEST_F(Volumes, AbleFlagsAndThicknessForms)
{
    eGameEntity* prototype = Define("flags", Def(R"(
        {Volume "plain" {Bone "b"} {Sphere 1}}
        {Volume "visible" {Bone "b"} {Sphere 1} {able clear {visible}}}
        {Volume "mixed" {Bone "b"} {Sphere 1} {able {overlap} {bullet 0} {HOLE 1}}}
        {Volume "five" {Bone "b"} {Box 1 1 1} {Thickness 5}}
        {Volume "sides" {Bone "b"} {Box 1 1 1} {Thickness {Front 10} {Rear 2}}}
        {Volume "hollow" {Bone "b"} {Box 1 1 1} {Thickness Hollow 3 7 {Top 4 9} {Bottom 1}}}
    )"));
    struct Row
    {
        const char* name;
        uint16_t flags;
        float thickness[6];
    };
    // A volume starts with flags 251, and "able clear" starts from 0 instead, which leaves only
    // visible = 1. In "mixed", a flag without a number is switched on, "bullet 0" takes 2 away,
    // and the other two add 4 and 256, giving 509; the upper-case name is accepted too. The
    // thickness rows show side 0 as Front, 1 as Top, 4 as Rear and 5 as Bottom. For "hollow" the
    // first number of each pair lands in this array: 3 everywhere, then 4 for Top and 1 for
    // Bottom.
    const Row rows[] = {
        {"plain", 251, {0, 0, 0, 0, 0, 0}},
        {"visible", 1, {0, 0, 0, 0, 0, 0}},
        {"mixed", 251 + 4 - 2 + 256, {0, 0, 0, 0, 0, 0}},
        {"five", 251, {5, 5, 5, 5, 5, 5}},
        {"sides", 251, {10, 0, 0, 0, 2, 0}},
        {"hollow", 251, {3, 4, 3, 3, 3, 1}},
    };
    ASSERT_EQ(prototype->GetVolumes().Items().size(), std::size(rows));
    for (const Row& row : rows) {
        const eVolume* volume = prototype->GetVolumes().FindByName(eTag(row.name));
        ASSERT_NE(volume, nullptr) << row.name;
        EXPECT_EQ(volume->GetFlags(), row.flags) << row.name;
        for (int side = 0; side < 6; ++side)
            EXPECT_EQ(volume->GetDescription()->thickness[side], row.thickness[side]) << row.name << side;
    }
}

TEST_F(Volumes, ShapesPlacementsAndASecondBlockEditingTheVolume)
{
    const float lo[3] = {0, 0, 0}, hi[3] = {2, 4, 6};
    // The file has to exist before Define, which reads the polyhedron it names. Its box has one
    // corner at the origin, so its centre is at (1, 2, 3) and not at zero.
    Put("/t/block.vol", TraceVolume::eVolumeFile::Box(lo, hi).Bytes());
    eGameEntity* prototype = Define("shapes", Def(R"(
        {Volume "round" {Bone "b"} {Box 2 2 2} {Position 1 2 3} {Density 0.5} {Component "turret"}
                        {Tags "round" "armoured"} {Material "steel"}}
        {Volume "round" {Sphere 3}}
        {Volume "can" {Bone "b"} {Cylinder 1 4} {Orientation 0 1 0 -1 0 0 0 0 1}}
        {Volume "solid" {Bone "b"} {Polyhedron "/t/block.vol"}}
        {Volume "placed" {Bone "b"} {Box 1 1 1} {Matrix34 {pos 5 0 0}}}
    )"));
    const Entity::eVolumes& volumes = prototype->GetVolumes();
    // Five blocks make four volumes, because the repeated name "round" edits the volume that is
    // already there.
    ASSERT_EQ(volumes.Items().size(), 4u);
    eVolume* round = volumes.FindByName(eTag("round"));
    // The second block edited the first: the later shape replaced the box, the rest stayed.
    ASSERT_EQ(round->GetShape()->GetKind(), TraceVolume::KindSphere);
    EXPECT_EQ(round->GetDescription()->shape.Get(), round->GetShape());
    EXPECT_EQ(round->GetDescription()->local.T, Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(round->GetDescription()->density, 0.5f);
    EXPECT_EQ(round->GetDescription()->component, eTag("turret"));
    EXPECT_TRUE(round->GetDescription()->tags.Contains(eTag("armoured")));
    EXPECT_EQ(round->GetDescription()->material.GetName(), eTag("steel"));
    // Bound to the bone at z 10: the world placement is local times bone.
    EXPECT_EQ(round->GetWorldMatrix().T, Vector3(1, 2, 13));
    const eVolume* can = volumes.FindByName(eTag("can"));
    // The nine numbers of an orientation are read axis by axis, so the first three are the local X
    // axis.
    EXPECT_EQ(can->GetDescription()->local.X, Vector3(0, 1, 0));
    EXPECT_EQ(volumes.FindByName(eTag("placed"))->GetWorldMatrix().T, Vector3(5, 0, 10));

    // The polyhedron's vertices were centred; the centroid folded into the
    // local matrix puts the shape back where its file placed it.
    eVolume* solid = volumes.FindByName(eTag("solid"));
    // The flag records that the centroid is already part of the local matrix.
    EXPECT_TRUE(solid->GetState() & eVolume::StateCentroidFolded);
    std::vector<Vector3> points;
    solid->CollectPoints(points);
    ASSERT_FALSE(points.empty());
    // Started from a real point, since a box starting at the origin would take in a place the
    // shape may not touch.
    Box3 bounds(points[0], points[0]);
    for (const Vector3& p : points)
        bounds.AddPoint(p);
    EXPECT_NEAR(bounds.min.x, 0, 1e-4f);
    EXPECT_NEAR(bounds.max.y, 4, 1e-4f);
    // The points come in world space: the file's 0 to 6 in z, raised by the bone's 10, gives 10 to
    // 16.
    EXPECT_NEAR(bounds.min.z, 10, 1e-4f);
    EXPECT_NEAR(bounds.max.z, 16, 1e-4f);
}

TEST_F(Volumes, BadVolumeBlocksAreFatalErrorsNamingFileAndLine)
{
    struct Case
    {
        const char* volume;
        const char* message;
    };
    // Each row breaks one rule. "Bone" is a valid keyword in a volume but not a side, and the
    // matrix with three zero axes cannot be inverted, which the volume's inverse world matrix
    // needs.
    const Case cases[] = {
        {"{Volume \"v\" {able {shiny}}}", "unknown flag"},
        {"{Volume \"v\" {able reset}}", "unexpected token"},
        {"{Volume \"v\" {Thickness {Side 5}}}", "Wrong side"},
        {"{Volume \"v\" {Thickness {Bone 5}}}", "Wrong side"},
        {"{Volume \"v\" {Material \"glass\"}}", "Unknown material"},
        {"{Volume DefaultMaterial \"glass\"}", "Unknown material : glass"},
        {"{Volume \"v\" {Sphere 1} {Matrix34 0 0 0 0 0 0 0 0 0 1 2 3}}", "Not invertable volume matrix"},
        {"{Volume \"v\" {Sphere 1} {Mass 3}}", "unexpected token"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "bad" + std::to_string(n++);
        Put("/entity/" + name + ".def", Def(std::string("\n") + c.volume));
        Entity::RegisterDefinition("/entity/" + name + ".def");
        EXPECT_FATAL(Entity::FindRawEntity(name), c.message);
        // A definition that failed is not kept half read: asking again fails again with the same
        // place.
        EXPECT_FATAL(Entity::FindRawEntity(name), "line 2");
    }
}

TEST_F(Volumes, AVolumeWithoutShapeOrBoneGoesAndAThinBulletVolumeIsReported)
{
    TestSupport::LogCapture log;
    // Switched on before the copy is made and off right after, since the thickness report is
    // expected from that copy.
    Entity::dbg_volumes.value = 1;
    eGameEntity* prototype = Define("loose", Def(R"(
        {Volume "empty" {Bone "b"}}
        {Volume "nobone" {Bone "gone"} {Sphere 1}}
        {Volume "thin" {Bone "b"} {Box 1 1 1} {Thickness 3 {Top 0}}}
    )"));
    EXPECT_TRUE(log.Contains("Invalid volume \"empty\" in loose{raw}", 2));
    // Only the volume without a shape is dropped while reading. The one with the unknown bone is
    // still in the prototype and goes later, in the copy.
    ASSERT_EQ(prototype->GetVolumes().Items().size(), 2u);
    eRefPtr<eGameEntity> copy = Make(*prototype);
    Entity::dbg_volumes.value = 0;
    EXPECT_TRUE(log.Contains("Incorrect thickness for volume \"thin\" in entity loose{0xffff}", 2));
    // The copy drops the volume whose bone its skeleton lacks when its visual state is rebuilt.
    copy->SendMessage(eEntity::MsgVisualStateRebuilt);
    ASSERT_EQ(copy->GetVolumes().Items().size(), 1u);
    EXPECT_EQ(copy->GetVolumes().Items()[0]->GetName(), eTag("thin"));
}

TEST_F(Volumes, ARayFromInsideEntersAtItsStartAndAHoleVolumeWithoutTheOffset)
{
    eGameEntity* prototype = Define("ray", Def(R"(
        {Volume "wall" {Bone "b"} {Box 10 10 10}}
        {Volume "gap" {Bone "b"} {Box 10 10 10} {able {hole}}}
    )"));
    eVolume* wall = prototype->GetVolumes().FindByName(eTag("wall"));
    eVolume* gap = prototype->GetVolumes().FindByName(eTag("gap"));
    // Distances count in lengths of the given direction; the inside entry's normal is its unit.
    const Vector3 inside(0, 0, 10), along(3, 0, 0), direction(1, 0, 0);
    TraceVolume::TraceResult raw;
    ASSERT_EQ(wall->TestSegment(inside, along, raw), 1);

    std::vector<Entity::eTraceHit> hits;
    ASSERT_TRUE(wall->TraceRay(inside, along, hits));
    // TraceRay appends to the list, so the wall's entry and exit are at 0 and 1 and the gap's at 2
    // and 3.
    ASSERT_TRUE(gap->TraceRay(inside, along, hits));
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].volume, wall);
    EXPECT_EQ(hits[0].normal, Vector3(1, 0, 0));
    // An ordinary volume's entry from inside is pushed 0.001 further along, and a hole's is not.
    // Where both are entered at the same place, the hole's entry therefore has the smaller
    // distance.
    EXPECT_FLOAT_EQ(hits[0].distance, raw.entry + 0.001f);
    EXPECT_EQ(hits[0].flags, Entity::eTraceHit::FlagEntry | Entity::eTraceHit::FlagFromInside);
    EXPECT_EQ(hits[0].face, 0);
    EXPECT_FLOAT_EQ(hits[1].distance, raw.exit);
    EXPECT_EQ(hits[1].flags, Entity::eTraceHit::FlagFromInside);
    EXPECT_FLOAT_EQ(hits[2].distance, raw.entry);

    // From outside: an entry with the face's normal and an exit, no inside mark.
    hits.clear();
    // The box is 10 wide, so its faces are at x = -5 and x = 5; from x = -20 with a unit direction
    // that makes 15 and 25.
    ASSERT_TRUE(wall->TraceRay(Vector3(-20, 0, 10), direction, hits));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].flags, Entity::eTraceHit::FlagEntry);
    EXPECT_EQ(hits[0].normal, Vector3(-1, 0, 0));
    EXPECT_NEAR(hits[0].distance, 15.0f, 1e-4f);
    EXPECT_EQ(hits[1].flags, 0);
    EXPECT_NEAR(hits[1].distance, 25.0f, 1e-4f);
    EXPECT_FALSE(wall->TraceRay(Vector3(-20, 50, 10), direction, hits));
}

TEST_F(Volumes, TheDefaultMaterialFollowsTheFixedOrderOfTheProps)
{
    TestSupport::LogCapture log;
    struct Case
    {
        const char* name;
        const char* extra;
        const char* material; // null: the built-in default
        bool warned;
    };
    // In "mixed" wood is listed first and steel still wins, so the order of the tags does not
    // matter. In "given" the explicit default beats the props. An entity without either gets the
    // built-in material and a warning, unless its name ends in "_x" or "_xx"; "rubble_x_big" has
    // the mark in the middle and is reported.
    const Case cases[] = {
        {"mixed", "{Props \"wood\" \"steel\"}", "steel", false},
        {"soft", "{Props \"flesh\"}", "flesh", false},
        {"given", "{Props \"wood\"} {Volume DefaultMaterial \"steel\"}", "steel", false},
        {"bare", "", nullptr, true},
        {"rubble_x", "", nullptr, false},
        {"rubble_xx", "", nullptr, false},
        {"rubble_x_big", "", nullptr, true},
    };
    for (const Case& c : cases) {
        eGameEntity* prototype =
            Define(c.name, Def("{Volume \"v\" {Bone \"b\"} {Sphere 1}} {Volume \"own\" {Bone \"b\"} {Sphere 1} "
                               "{Material \"wood\"}}",
                               c.extra));
        const Entity::eVolumes& volumes = prototype->GetVolumes();
        const Entity::eMaterial* expected = c.material ? Entity::eMaterials::Find(eTag(c.material))
                                                       : Entity::eMaterials::GetDefault();
        EXPECT_EQ(volumes.GetDefaultMaterial().Get(), expected) << c.name;
        EXPECT_EQ(volumes.FindByName(eTag("v"))->GetDescription()->material.Get(), expected) << c.name;
        // A volume with its own material keeps it.
        EXPECT_EQ(volumes.FindByName(eTag("own"))->GetDescription()->material.GetName(), eTag("wood")) << c.name;
        // The log collects over all cases, and the "{raw}" directly after the name keeps them
        // apart: the text for "rubble_x" does not match the report for "rubble_x_big".
        EXPECT_EQ(log.Contains("Undefined material for entity : " + std::string(c.name) + "{raw}", 2), c.warned)
            << c.name;
    }
}

TEST_F(Volumes, ClonesShareTheDescriptionsAndTheGenericRecord)
{
    eGameEntity* prototype = Define("shared", Def("{Volume \"v\" {Bone \"b\"} {Box 2 2 2} {able {overlap}}}"));
    // Compared as a difference, because the prototype itself already holds references to its
    // record.
    const uint16_t before = prototype->GetGeneric().GetRefCount();
    eRefPtr<eGameEntity> a = Make(*prototype);
    eRefPtr<eGameEntity> b = Make(*prototype);
    EXPECT_EQ(&a->GetGeneric(), &prototype->GetGeneric());
    EXPECT_EQ(&b->GetGeneric(), &prototype->GetGeneric());
    EXPECT_EQ(prototype->GetGeneric().GetRefCount(), before + 2);
    const eVolume* original = prototype->GetVolumes().Items()[0].get();
    eVolume* copy = a->GetVolumes().Items()[0].get();
    EXPECT_NE(copy, original);
    // The volume object is each clone's own, but the description and shape behind it are the same
    // objects, so a change to either would show in every clone.
    EXPECT_EQ(copy->GetDescription(), original->GetDescription());
    EXPECT_EQ(copy->GetShape(), original->GetShape());
    EXPECT_EQ(copy->GetFlags(), original->GetFlags());
    // Each copy hangs on its own skeleton's bone.
    EXPECT_EQ(copy->GetOwner(), a.Get());
    EXPECT_EQ(copy->GetBone(), a->GetSkeleton()->FindBone(eTag("b")));
    EXPECT_NE(copy->GetBone(), original->GetBone());

    // Written flags: nothing differs from the prototype's, then one does.
    EXPECT_EQ(Written(*copy, original), "{able}");
    // The definition switched overlap on, so clearing it differs from the prototype but matches
    // the initial 251. That is why the text without a prototype names only holed.
    copy->SetFlag(eVolume::AbleOverlap, false);
    copy->SetFlag(eVolume::AbleHoled, true);
    EXPECT_EQ(Written(*copy, original), "{able {overlap 0}{holed 1}}");
    // Without a prototype volume the reference is the initial 251.
    EXPECT_EQ(Written(*copy, nullptr), "{able {holed 1}}");
    // A volume marked as made by an extender writes nothing at all, not even an empty block,
    // although its flags still differ.
    copy->SetState(copy->GetState() | eVolume::StateByExtender);
    EXPECT_EQ(Written(*copy, original), "");
    b.Reset();
    a.Reset();
    EXPECT_EQ(prototype->GetGeneric().GetRefCount(), before);
}

TEST_F(Volumes, TheWorldPlacementFollowsTheBoneOnlyWhenItMoved)
{
    eGameEntity* prototype = Define("moving", Def("{Volume \"v\" {Bone \"b\"} {Sphere 1} {Position 0 0 1}}"));
    eRefPtr<eGameEntity> entity = Make(*prototype);
    eVolume* volume = entity->GetVolumes().Items()[0].get();
    // Local 1 plus the bone's 10.
    EXPECT_EQ(volume->GetWorldMatrix().T, Vector3(0, 0, 11));
    Matrix34 moved;
    moved.T = Vector3(7, 0, 0);
    entity->GetSkeleton()->SetLocalMatrix(moved);
    // Nothing is recomputed until a query needs the placement.
    EXPECT_EQ(volume->GetWorldMatrix().T, Vector3(0, 0, 11));
    volume->Refresh();
    EXPECT_EQ(volume->GetWorldMatrix().T, Vector3(7, 0, 11));
    Vector3 back;
    // The volume's own origin taken back through the inverse must be zero, which shows that
    // Refresh renewed both matrices together.
    Matrix34::TransformPoint(back, volume->GetWorldMatrix().T, volume->GetInverseWorldMatrix());
    EXPECT_EQ(back, Vector3(0, 0, 0));
}

TEST_F(Volumes, CommonPointsOfTwoVolumesThroughTheCollisionKit)
{
    eGameEntity* prototype = Define("pair", Def("{Volume \"a\" {Bone \"b\"} {Box 10 10 10}} {Volume \"c\" {Bone \"b\"} {Sphere 2}}"));
    eRefPtr<eGameEntity> left = Make(*prototype), right = Make(*prototype);
    eVolume& box = *left->GetVolumes().FindByName(eTag("a"));
    eVolume& ball = *right->GetVolumes().FindByName(eTag("c"));
    // The ball's centre 6 units to the side: it reaches 1 unit into the box.
    Matrix34 at;
    // The box ends at x = 5 and the ball of radius 2 around x = 6 starts at x = 4, so they share 1
    // unit. No Refresh is called here: CommonPoint takes up the moved bone itself.
    at.T = Vector3(6, 0, 0);
    right->GetSkeleton()->SetLocalMatrix(at);
    TraceVolume::ContactResult contact;
    ASSERT_TRUE(eVolume::CommonPoint(box, ball, contact));
    EXPECT_NEAR(contact.distance, 1.0f, 0.01f);
    // The direction points from the second volume towards the first.
    EXPECT_NEAR(contact.direction.x, -1.0f, 0.01f);
    // Now the ball starts at x = 7 and misses the box by 2 units.
    at.T = Vector3(9, 0, 0);
    right->GetSkeleton()->SetLocalMatrix(at);
    EXPECT_FALSE(eVolume::CommonPoint(box, ball, contact));
}
