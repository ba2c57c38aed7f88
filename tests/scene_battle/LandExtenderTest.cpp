// Land extenders in a running scene: the standing entities carried along
// under layer code 1 and let fall under any other, tiny moves, hiding and
// showing, update_entities off, overlapping pieces; land patches lowering
// only with a cut area or as height patches, align-only patches and
// re-draping; the area outline and the layer code's event.
#include "SceneFixture.h"

#include "core/eConsoleVar.h"
#include "core/eEventMessage.h"
#include "entity/eEntityRaw.h"
#include "entity/extenders/eExtender.h"
#include "platform/gfx/eGfxDevice.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/extenders/eLandPatchExtender.h"
#include "entity/eSkeleton.h"
#include "entity/extenders/eStructureExtenders.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/spatial/eViewPyramid.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eRenderDevice.h"
#include "render/eLineMesh.h"
#include "scene/eSceneDebugLines.h"
#include "scene/eSceneValues.h"
#include "tests/entity/TerrainFixture.h"
#include "visuals/eMeshFile.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace SceneTest;

namespace {

// Ground 10 over 0..600; a hill of 60 over 200..240 (five cells).
std::string Flat(int cells, int height)
{
    // The height function ignores its coordinates, so a piece is level throughout and a reading on
    // it is the given height plus the z of the entity that carries it.
    return TerrainTest::PieceBlock(cells, cells, 0.0f, 0.0f, [height](float, float) { return float(height); });
}

// A static poly mesh of the triangles (positions, then index triples).
std::string PolyFile(const std::vector<Vector3>& points, const std::vector<uint16_t>& indices)
{
    // Builds one vertex after another as raw bytes, then writes the file in a fixed order: id,
    // bounds, submesh record, vertices, indices. The bounds are gathered in the same pass as the
    // vertices.
    std::string bytes;
    // Starting from reversed extremes lets the first point set both corners. An empty point list
    // would leave the box inside out, so callers pass at least one point.
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
    for (const Vector3& p : points) {
        // Six floats go in before the colour and the last two after it: 24 + 4 + 8 = 36 bytes, the
        // vertex size handed to the writer below. Position comes first, which puts z at byte 8.
        const float values[8] = {p.x, p.y, p.z, 0, 0, 1, 0, 0};
        const uint32_t colour = 0xFF808080u;
        bytes.append(reinterpret_cast<const char*>(values), 24);
        bytes.append(reinterpret_cast<const char*>(&colour), 4);
        bytes.append(reinterpret_cast<const char*>(values + 6), 8);
        const float c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k)
            low[k] = std::fmin(low[k], c[k]), high[k] = std::fmax(high[k], c[k]);
    }
    MeshFile::eWriter file;
    file.Id(MeshFile::kTagPoly);
    file.Bounds(low, high);
    MeshFile::eSubMeshRecord record;
    // Has to agree with the vertex bytes assembled above; changing the one without the other makes
    // the mesh unreadable.
    record.format = 0x152;
    // The indices must come in whole triples, since the division drops a remainder: the bowl's 24
    // give 8 triangles, the quad's 6 give 2.
    record.triangleCount = uint32_t(indices.size() / 3);
    record.flags = MeshFile::SubMeshNoOption1;
    record.names = {"/t/dirt"};
    file.SubMesh(record);
    file.Vertices(uint32_t(points.size()), 36, 0, bytes.data());
    file.Indices(indices);
    return file.bytes;
}

// A bowl: the floor 30 below the rim, eight rim points 50 out.
std::string Bowl()
{
    // Point 0 is the floor's middle and points 1 to 8 the rim, so each triangle is a slice from
    // the middle to two neighbouring rim points. With its entity at z 10 the floor lies at -20.
    std::vector<Vector3> points{{0, 0, -30}};
    std::vector<uint16_t> indices;
    for (int i = 0; i < 8; ++i) {
        // An eighth of a full turn in radians. The points at 0 and 180 degrees lie on the x axis,
        // which makes the half width in x exactly the radius of 50.
        const float a = float(i) * 0.78539816f;
        points.push_back({50.0f * std::cos(a), 50.0f * std::sin(a), 0.0f});
        // The remainder closes the ring: for i = 7 the triangle is 0, 8, 1.
        indices.insert(indices.end(), {0, uint16_t(1 + i), uint16_t(1 + (i + 1) % 8)});
    }
    return PolyFile(points, indices);
}

// A flat quad 40 a side at z 0 around the bone.
std::string Quad()
{
    // The corner order matters to the draping test, which reads vertex 0 (low x, low y) and vertex
    // 2 (high x, high y) by index.
    return PolyFile({{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}}, {0, 1, 2, 0, 2, 3});
}

// Able to simulate, so a test can stop it first and then tell from IsSimulating whether a land
// move set it falling.
const char kStander[] = R"({game_entity {Props "wood"}
  {Skeleton {ViewVolume {Extent 5 5 5}} {Bone "b" {SpriteView {Name "p"}}}}
  {Volume "v" {Bone "b"} {Box 10 10 10}}
  {Simulation {Able}}})";
const char kHill[] = R"({game_entity {Skeleton {Bone "b"}} {Extender "land" {Heightmap "/t/hill.hmp"}}})";
// The hill again, with a structure_bone extender through which a test can make the stander the
// root of the structure the piece belongs to.
const char kPart[] = R"({game_entity {Skeleton {Bone "b"}} {Extender "land" {Heightmap "/t/hill.hmp"}}
  {Extender "structure_bone"}})";
const char kStill[] = R"({game_entity {Skeleton {Bone "b"}} {Extender "land" {Heightmap "/t/hill.hmp"} {UpdateEntities 0}}})";
// The cut square reaches 40 to each side of the centre, less than the bowl's rim at 50, so the
// patch's area can be told apart from the cut's.
const char kPitCut[] = R"({game_entity {Skeleton {Bone "b" {Bone "l" {Parameters "land"} {Visibility 0}
    {VolumeView "/t/bowl.ply" "land"}}}}
  {Extender "land_patch"}
  {Area "cut" {Static} {Polygon2 {Center 0 0} {Vertex 40 -40} {Vertex 40 40} {Vertex -40 40} {Vertex -40 -40}}}})";
// Differs from the one above just by the missing cut area, so a difference in the ground comes
// from that area.
const char kPitPlain[] = R"({game_entity {Skeleton {Bone "b" {Bone "l" {Parameters "land"} {Visibility 0}
    {VolumeView "/t/bowl.ply" "land"}}}}
  {Extender "land_patch"}})";
// Has no cut area either; here the extender's kind alone makes the bowl count.
const char kPitHeight[] = R"({game_entity {Skeleton {Bone "b" {Bone "l" {Parameters "land"} {Visibility 0}
    {VolumeView "/t/bowl.ply" "land"}}}}
  {Extender "land_patch_height"}})";
// The same patches under other names: their meshes are read anew.
const char kPitBare[] = R"({game_entity {Skeleton {Bone "b" {Bone "l" {Parameters "land"} {Visibility 0}
    {VolumeView "/t/bowl.ply" "land"}}}}
  {Extender "land_patch"}
  {Area "cut" {Static} {Polygon2 {Center 0 0} {Vertex 40 -40} {Vertex 40 40} {Vertex -40 40} {Vertex -40 -40}}}})";
// Must keep the same text as kRoad, as the test with and without a device compares the two.
const char kRoadBare[] = R"({game_entity {Skeleton {Bone "b" {Bone "a" {Parameters "align"} {VolumeView "/t/quad.ply" "road"}}}}
  {Extender "land_patch" {AlignEnabled 1} {AlignStacked 1}}})";
// The stander's body with a t_carrier extender added, so a land move treats it like a stander
// while its own move passes on to another piece.
const char kCarrier[] = R"({game_entity {Props "wood"}
  {Skeleton {ViewVolume {Extent 5 5 5}} {Bone "b" {SpriteView {Name "p"}}}}
  {Volume "v" {Bone "b"} {Box 10 10 10}}
  {Simulation {Able}} {Extender "t_carrier"}})";

// Carries a piece of land along: each move of its entity moves the piece as far up.
class eCarrier : public Entity::eExtender
{
public:
    // Sets the bit of the placement event, the one event that OnEvent acts on.
    eCarrier() { m_flags |= 1u << eGameEntity::EventPlacement; }
    eResource* CreateEmpty() const override { return new eCarrier(); }
    void OnEvent(const Entity::eEntityEvent& event) override
    {
        // Returning here leaves the stored height untouched, so it does not keep up with the
        // entity while no piece is set. Set it to the current height before the first move.
        if (event.event != eGameEntity::EventPlacement || !piece || !m_owner)
            return;
        // Measured from the stored height: a carrier raised from 60 to 80 gives 20, but would give
        // 80 if the stored height were still 0.
        const float rise = m_owner->GetPosition().z - last;
        // Stored before the piece is moved or ended, so that a placement event arriving for this
        // entity during that work sees no rise and does not move the piece twice.
        last = m_owner->GetPosition().z;
        // The stored height has already advanced, so small moves are dropped and do not add up:
        // ten steps of 0.005 leave the piece where it was.
        if (std::fabs(rise) < 0.01f)
            return;
        if (finalize) {
            // The pointer is cleared right after, so later events stop at the guard and do not
            // touch the ended entity.
            piece->Finalize();
            piece = nullptr;
            return;
        }
        // This runs inside the placement event of the carrier, so when the carrier was itself
        // moved by a land, the update below is a land move nested in another one.
        piece->Placement().T.z += rise;
        piece->UpdatePlacementAll();
    }
    // Borrowed, not owned: the test that sets it also has to see that this carrier is gone or
    // unlinked before the piece is ended elsewhere.
    eGameEntity* piece = nullptr;
    // The owner's height at the last event handled, in world units.
    float last = 0.0f;
    bool finalize = false; // ends the piece in place of moving it
};
// Kept at namespace scope so that it outlives the single fixture objects; each test's SetUp
// registers with this same object.
Entity::eExtenderRegistration g_carrier;

// It has an align bone but no land bone and no cut area, so the patch shapes no ground and just
// drapes its mesh.
const char kRoad[] = R"({game_entity {Skeleton {Bone "b" {Bone "a" {Parameters "align"} {VolumeView "/t/quad.ply" "road"}}}}
  {Extender "land_patch" {AlignEnabled 1} {AlignStacked 1}}})";

// Gives each test a flat ground at height 10, the definitions above and a recording render device.
// The helpers spawn, move and measure; the tests call no quants, so what they check happens within
// the calls themselves.
class eLandTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        // The meshes' textures are made on a device that records.
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        // Set before the scene starts and before the tests spawn, so that meshes are read with a
        // device present unless a test takes it away.
        SetRenderDevice(wrapper.get());
        Put(Scene::kLandDefinition, R"({land {Extender "land" {Heightmap "/t/ground.hmp"}}})");
        Put("/t/ground.hmp", Flat(60, 10));
        Put("/t/hill.hmp", Flat(5, 60));
        // Textures not found fall back to the checker.
        IO::Repository::RegisterFile(TARRINE_SOURCE_DIR "/data/resource/texture/common/checker.dds",
                                     IO::RepositoryKey("/texture/common/checker.dds"));
        Put("/t/bowl.ply", Bowl());
        Put("/t/quad.ply", Quad());
        Put("/entity/t/stander.def", kStander);
        Put("/entity/t/hill.def", kHill);
        Put("/entity/t/still.def", kStill);
        Put("/entity/t/part.def", kPart);
        Put("/entity/t/pit_cut.def", kPitCut);
        Put("/entity/t/pit_plain.def", kPitPlain);
        Put("/entity/t/pit_height.def", kPitHeight);
        Put("/entity/t/road.def", kRoad);
        Put("/entity/t/pit_bare.def", kPitBare);
        Put("/entity/t/road_bare.def", kRoadBare);
        Put("/entity/t/carrier.def", kCarrier);
        // Registered under the name kCarrier uses, before a test can spawn that definition.
        Entity::RegisterExtender(g_carrier, "t_carrier", []() -> Entity::eExtender* { return new eCarrier(); });
        // Comes last, once the land definition, its heightmap and the extender type are in place.
        Start("");
    }
    void TearDown() override
    {
        // The layer code is global and several tests leave it at 1; the next test counts on
        // starting from 0.
        Scene::SetCurrentManagerValue(0);
        // The scene goes while the render device is still set. The global pointer is cleared next,
        // before the wrapper it points to is destroyed.
        eSceneFixture::TearDown();
        SetRenderDevice(nullptr);
        wrapper.reset();
    }
    // Declared ahead of the wrapper, which holds a pointer to it, so it is also destroyed after
    // it.
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
    static eGameEntity* Make(const char* definition, const Vector3& at)
    {
        eGameEntity* made = static_cast<eGameEntity*>(eEntitySpawn(definition).SetPosition(at).SpawnGameEntity());
        if (made && made->GetSkeleton()) {
            // Brings the boxes and the pyramid entry up to date by hand, since no quant runs to do
            // it. A lookup through the pyramid then finds the entity where it was put.
            made->GetSkeleton()->UpdateBoundingBoxes();
            made->GetSkeleton()->UpdatePyramidEntry();
        }
        // May be null when the spawn fails; callers check before use.
        return made;
    }
    // Reads the territory as it is now, with the applied pieces and patches worked into the
    // ground.
    static float Ground(float x, float y) { return Terrain::GetTerritory()->GetHeight(x, y); }
    static void Move(eGameEntity& entity, const Vector3& by)
    {
        // Writing the placement does not announce the move; the update that follows is what lets
        // the extenders react.
        entity.Placement().T += by;
        entity.UpdatePlacementAll();
    }
    static int IndexOf(const eGameEntity* entity)
    {
        // The position tells whether a piece was applied again: taking it out and putting it back
        // moves it to the end. A piece not in the list gives -1.
        const auto& list = Terrain::GetTerritory()->GetLandExtenders();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == Entity::eLandExtender::OfEntity(entity))
                return int(i);
        return -1;
    }
};

// For each case a stander is placed on a piece, the piece is moved, and both the stander's height
// and its simulation are compared with the table. The ground must rise to 80 even where the
// stander does not follow.
TEST_F(eLandTest, TheStandingEntitiesFollowUnderLayerCodeOneAndFallUnderAnyOther)
{
    struct eCase
    {
        const char* name;
        const char* piece;
        int layer;
        // Turns the axis by a hair in place of the move 20 up.
        bool tiny;
        float rise;    // how far the stander ends up higher
        // Whether the stander is simulating after the move, having been stopped before it.
        bool falls;
    };
    // In the falling case the rise is still 0: the move itself leaves the stander at 60 and just
    // starts its simulation, and no quant runs to bring it down.
    const eCase cases[] = {
        {"layer code 1 carries it along", "hill", 1, false, 20.0f, false},
        {"layer code 0 lets it fall", "hill", 0, false, 0.0f, true},
        {"update_entities off leaves it alone", "still", 0, false, 0.0f, false},
        {"a move below 0.00001 re-applies nothing", "hill", 0, true, 0.0f, false},
        {"the structure the piece is a part of stays", "part", 0, false, 0.0f, false},
    };
    float x = 100.0f;
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene::SetCurrentManagerValue(c.layer);
        eGameEntity* hill = Make(c.piece, Vector3(x, 100, 0));
        // Made after the first piece and so later in the list. Without it a piece applied again
        // would keep its index and the comparisons below would show nothing.
        eGameEntity* other = Make("hill", Vector3(x, 300, 0));
        ASSERT_TRUE(hill && other);
        ASSERT_FLOAT_EQ(Ground(x + 20, 120), 60.0f);
        eGameEntity* stander = Make("stander", Vector3(x + 20, 120, 60));
        ASSERT_NE(stander, nullptr);
        // Stopped here so that a running simulation afterwards can come from the land move alone.
        stander->StopSimulation();
        // Applies to the "part" case, whose definition has the structure_bone extender; the piece
        // then belongs to the stander's structure.
        if (Entity::eStructureBone* part = Entity::eStructureBone::OfEntity(hill))
            part->SetRoot(stander);
        const float was = stander->GetPosition().z;
        const int index = IndexOf(hill);
        if (c.tiny) {
            // Half of the 0.00001 limit. Had the piece been applied again, it would now stand
            // behind the other one with a higher index.
            hill->Placement().X.y += 0.000005f;
            hill->UpdatePlacementAll();
            EXPECT_EQ(IndexOf(hill), index) << "not taken out and put back";
        } else {
            Move(*hill, Vector3(0, 0, 20));
            EXPECT_FLOAT_EQ(Ground(x + 20, 120), 80.0f);
            EXPECT_GT(IndexOf(hill), IndexOf(other)) << "applied again, after the others";
        }
        EXPECT_NEAR(stander->GetPosition().z, was + c.rise, 0.01f);
        EXPECT_EQ(stander->IsSimulating(), c.falls);
        x += 100.0f;
    }
}

// Hiding takes the piece out of the ground and showing puts it back, but showing must respect the
// switch as it stands at that moment.
TEST_F(eLandTest, AHiddenPieceLeavesAndComesBackUnlessSwitchedOffMeanwhile)
{
    eGameEntity* hill = Make("hill", Vector3(200, 200, 0));
    Entity::eLandExtender* land = Entity::eLandExtender::OfEntity(hill);
    ASSERT_NE(land, nullptr);
    ASSERT_FLOAT_EQ(Ground(220, 220), 60.0f);
    hill->SetInactive(true);
    EXPECT_FLOAT_EQ(Ground(220, 220), 10.0f);
    EXPECT_FALSE(land->IsApplied());
    hill->SetInactive(false);
    EXPECT_FLOAT_EQ(Ground(220, 220), 60.0f);
    hill->SetInactive(true);
    // Switched while the piece is out of the ground, so the call has nothing to remove; what
    // counts is that the showing below does not apply it.
    land->SetOn(false);
    hill->SetInactive(false);
    EXPECT_FLOAT_EQ(Ground(220, 220), 10.0f) << "switched off while hidden";
    EXPECT_FALSE(land->IsApplied());
}

// Three points tell the pieces apart: 210 lies on a alone, 230 on both, 250 on b alone. The later
// piece wins where they overlap, so 230 reads b's 60 + 5 = 65.
TEST_F(eLandTest, RemovingOneOfTwoOverlappingPiecesLeavesTheOthersHeights)
{
    eGameEntity* a = Make("hill", Vector3(200, 200, 0));
    eGameEntity* b = Make("hill", Vector3(220, 220, 5));
    ASSERT_FLOAT_EQ(Ground(230, 230), 65.0f);
    ASSERT_FLOAT_EQ(Ground(210, 210), 60.0f);
    b->SetInactive(true);
    EXPECT_FLOAT_EQ(Ground(230, 230), 60.0f) << "a's ground in the shared cells";
    EXPECT_FLOAT_EQ(Ground(250, 250), 10.0f) << "b's own cells back to the ground";
    // With both out and then b alone back, the shared cells must come from b while a's own cells
    // stay at the base ground of 10.
    a->SetInactive(true);
    b->SetInactive(false);
    EXPECT_FLOAT_EQ(Ground(210, 210), 10.0f);
    EXPECT_FLOAT_EQ(Ground(230, 230), 65.0f);
}

TEST_F(eLandTest, APieceDestroyedBesideOtherCopiesLeavesThemTheirHeightmap)
{
    // The destroyed piece drops its definition's cached prototype; the copies
    // still standing keep the heightmap they share, and a new one reads it again.
    eGameEntity* a = Make("hill", Vector3(200, 200, 0));
    eGameEntity* b = Make("hill", Vector3(400, 400, 0));
    ASSERT_TRUE(a && b);
    a->Finalize();
    EXPECT_FLOAT_EQ(Ground(220, 220), 10.0f);
    EXPECT_FLOAT_EQ(Ground(420, 420), 60.0f);
    // Moving applies the piece anew at 300, which needs the heightmap a's ending must not have
    // taken along; the old place at 420 falls back to 10.
    Move(*b, Vector3(-100, -100, 0));
    EXPECT_FLOAT_EQ(Ground(320, 320), 60.0f);
    EXPECT_FLOAT_EQ(Ground(420, 420), 10.0f);
    // Hiding and showing goes through the shared heightmap a second time, now at the new place.
    b->SetInactive(true);
    b->SetInactive(false);
    EXPECT_FLOAT_EQ(Ground(320, 320), 60.0f);
    eGameEntity* c = Make("hill", Vector3(200, 200, 0));
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(Ground(220, 220), 60.0f);
    // Ends the last of the older copies and checks that the newer one keeps its ground.
    b->Finalize();
    EXPECT_FLOAT_EQ(Ground(320, 320), 10.0f);
    EXPECT_FLOAT_EQ(Ground(220, 220), 60.0f);
}

TEST_F(eLandTest, ASkeletonMeasuredAwayFromWhereItWasFiledLeavesThePyramidWithIt)
{
    // The land patches measure their skeleton's boxes themselves; the pyramid
    // entry must follow, or a skeleton freed later stays filed in its old leaf.
    eGameEntity* stander = Make("stander", Vector3(-100, -100, 10));
    ASSERT_TRUE(stander && stander->GetSkeleton());
    eSkeleton* skeleton = stander->GetSkeleton();
    // Counts how often the skeleton turns up in a box wide enough to hold the whole scene. One is
    // right while filed; two would be a double entry, and one after removal a leftover.
    auto filed = [skeleton] {
        std::vector<SpatialPyramid::eViewObject*> out;
        SpatialPyramid::GetViewPyramid().Query(Box3(Vector3(-1e5f, -1e5f, -1e5f), Vector3(1e5f, 1e5f, 1e5f)), out);
        return std::count(out.begin(), out.end(), static_cast<SpatialPyramid::eViewObject*>(skeleton));
    };
    ASSERT_EQ(filed(), 1);
    // Changed without the placement update, so that measuring the boxes is the one step that can
    // carry the pyramid entry along.
    stander->Placement().T = Vector3(100, 100, 10);
    skeleton->UpdateBoundingBoxes();
    EXPECT_EQ(filed(), 1);
    // The removal has to find the entry where it is filed now. An entry left in the leaf for -100
    // would still be counted below.
    skeleton->SetInPyramid(false);
    EXPECT_EQ(filed(), 0) << "left filed where it was measured before";
}

// All three patches count as applied and report an area, yet only two change the ground: the floor
// is 10 - 30 = -20 there, and the plain one leaves 10.
TEST_F(eLandTest, ACraterLowersTheGroundOnlyWithACutAreaOrAsAHeightPatch)
{
    struct eCase
    {
        const char* definition;
        float centre; // the ground at the patch's centre afterwards
    };
    const eCase cases[] = {{"pit_cut", -20.0f}, {"pit_plain", 10.0f}, {"pit_height", -20.0f}};
    float x = 100.0f;
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.definition);
        eGameEntity* pit = Make(c.definition, Vector3(x, 400, 10));
        ASSERT_NE(pit, nullptr);
        Entity::eLandExtender* patch = Entity::eLandExtender::OfEntity(pit);
        ASSERT_NE(patch, nullptr);
        EXPECT_TRUE(patch->IsApplied());
        EXPECT_FLOAT_EQ(Ground(x, 400), c.centre);
        // The rim stays where the ground was.
        EXPECT_NEAR(Ground(x + 60, 400), 10.0f, 0.001f);
        const Entity::eLandArea area = patch->GetArea();
        EXPECT_NEAR(area.centre.x, x, 0.01f);
        // The half width is that of the bowl's rim, 50, and not of the cut square, 40; it holds
        // for the patches without a cut as well.
        EXPECT_NEAR(area.half.x, 50.0f, 0.01f);
        // Taken away, the ground comes back.
        pit->SetInactive(true);
        EXPECT_FLOAT_EQ(Ground(x, 400), 10.0f);
        // Keeps the cases apart: the first patch reaches to 150 and is probed at 160, while the
        // second begins at 200.
        x += 150.0f;
    }
}

// Centred at 10 with a radius of 50, the bowl runs from -40 to 60 on both axes, so part of it lies
// off the grid.
TEST_F(eLandTest, ACraterOverTheGridsEdgeWritesOnlyTheSamplesOnTheGrid)
{
    const Terrain::eHeightmap& map = Terrain::GetTerritory()->GetHeightmap();
    // Copied as numbers before the patch is made, because the map is a reference and would show a
    // changed size on both sides of the comparison.
    const int width = map.GetLevel(0).width, height = map.GetLevel(0).height;
    eGameEntity* pit = Make("pit_cut", Vector3(10, 10, 10));
    ASSERT_NE(pit, nullptr);
    EXPECT_FLOAT_EQ(Ground(10, 10), -20.0f);
    EXPECT_EQ(map.GetLevel(0).width, width) << "the grid does not grow for a patch";
    EXPECT_EQ(map.GetLevel(0).height, height);
    pit->SetInactive(true);
    EXPECT_FLOAT_EQ(Ground(10, 10), 10.0f);
}

TEST_F(eLandTest, AnAlignOnlyPatchCoversNothingAndItsMeshIsDrapedAgainAfterASwitch)
{
    eGameEntity* road = Make("road", Vector3(300, 200, 0));
    ASSERT_NE(road, nullptr);
    auto* patch = dynamic_cast<Entity::eLandPatchExtender*>(Entity::eLandExtender::OfEntity(road));
    ASSERT_NE(patch, nullptr);
    const Entity::eLandArea area = patch->GetArea();
    // An empty area at the origin, not at the road's 300, is how a patch that shapes no ground
    // reports itself; applying it returns false for the same reason.
    EXPECT_EQ(area.half.x, 0.0f);
    EXPECT_EQ(area.half.y, 0.0f);
    EXPECT_EQ(area.centre.x, 0.0f);
    EXPECT_FALSE(patch->ApplyToTerrain(nullptr));
    EXPECT_TRUE(patch->IsAligned());
    ePolyView* view = nullptr;
    road->GetSkeleton()->ForEachView(eView::TypePoly, [&view](eView& v) { view = dynamic_cast<ePolyView*>(&v); });
    ASSERT_NE(view, nullptr);
    // The lock lasts just for the reading and is gone when the copied heights are returned, so the
    // patch can drape the mesh again between calls.
    auto heights = [view] {
        std::vector<float> z;
        const eVideoMesh::eLocker lock(*view->GetMesh());
        for (int32_t v = 0; v < view->GetMesh()->GetVertexCount(); ++v)
            z.push_back(lock.Position(v)[2]);
        return z;
    };
    for (float z : heights())
        EXPECT_NEAR(z, 10.5f, 0.001f) << "half a unit over the ground";
    // The definition's mesh is the source and stays as it was.
    const eEntity* raw = Entity::FindRawEntity("road");
    ePolyView* source = nullptr;
    raw->GetSkeleton()->ForEachView(eView::TypePoly, [&source](eView& v) { source = dynamic_cast<ePolyView*>(&v); });
    // Draping rewrites vertices, so the spawned road needs a mesh of its own; sharing the
    // definition's would hand draped heights to later copies.
    ASSERT_TRUE(source && source->GetMesh() != view->GetMesh());
    // New ground under it: draped again only after a switch off and on.
    Make("hill", Vector3(300, 200, 0));
    // The ground under vertex 2 is now 60, but a patch already aligned does not drape again on
    // being applied, so the height stays 10.5.
    patch->ApplyToTerrain(nullptr);
    EXPECT_NEAR(heights()[2], 10.5f, 0.001f);
    // The switch takes effect in Refresh: the first pair clears the aligned state, the second
    // drapes on the present ground.
    patch->SetOn(false);
    patch->Refresh();
    EXPECT_FALSE(patch->IsAligned());
    patch->SetOn(true);
    patch->Refresh();
    // Vertex 2 stands at (320, 220) on the hill, giving 60 + 0.5; vertex 0 at (280, 180) is still
    // over the ground at 10.
    EXPECT_NEAR(heights()[2], 60.5f, 0.001f) << "the corner over the hill";
    EXPECT_NEAR(heights()[0], 10.5f, 0.001f) << "the corner beside it";
}

TEST_F(eLandTest, TheAreaIsOutlinedInTheDebugLinesAndTheLayerCodeSendsItsEvent)
{
    eGameEntity* hill = Make("hill", Vector3(200, 200, 0));
    Entity::eLandExtender* land = Entity::eLandExtender::OfEntity(hill);
    eLineMesh* lines = Scene::GetDebugLines();
    ASSERT_TRUE(land && lines);
    const int before = lines->GetLineCount();
    // The same event is sent twice with just the variable changed between, so the four new lines,
    // one for each side of the area, come from that switch.
    land->OnEvent({12, 0});
    EXPECT_EQ(lines->GetLineCount(), before) << "v_areaLand is off";
    Entity::v_areaLand.value = 1;
    land->OnEvent({12, 0});
    EXPECT_EQ(lines->GetLineCount(), before + 4);

    eEventLog log({Scene::kLayerVisibilityEvent});
    // From 0 the calls go to 1, to 1 again and to 0; the repeated value sends nothing, which
    // leaves two events.
    Scene::SetCurrentManagerValue(1);
    Scene::SetCurrentManagerValue(1);
    Scene::SetCurrentManagerValue(0);
    EXPECT_EQ(log.Count(Scene::kLayerVisibilityEvent), 2) << "only changes are sent";
}

// Runs the same pit and road twice under different names, once read with a device and once
// without, and compares the resulting ground sample by sample.
TEST_F(eLandTest, APatchsMeshesShapeTheGroundAlikeWithAndWithoutADevice)
{
    struct eCase
    {
        const char* pit;
        const char* road;
        bool device;
    };
    const eCase cases[] = {{"pit_cut", "road", true}, {"pit_bare", "road_bare", false}};
    std::vector<std::vector<float>> grounds;
    const float y = 100.0f;
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.device ? "with a device" : "without a device");
        // The definitions (and their meshes) are read while the device is or is not there.
        SetRenderDevice(c.device ? wrapper.get() : nullptr);
        eGameEntity* pit = Make(c.pit, Vector3(100, y, 10));
        eGameEntity* road = Make(c.road, Vector3(300, y, 0));
        // Put back at once, so that just the spawning, and with it the reading of the definitions,
        // differs between the cases.
        SetRenderDevice(wrapper.get());
        ASSERT_TRUE(pit && road);
        EXPECT_FLOAT_EQ(Ground(100, y), -20.0f);
        std::vector<float> ground;
        // 25 steps each way from -60 to 60 make 625 samples, reaching past the rim at 50. Less the
        // ground's 10, they read 0 outside the bowl and -30 at its middle.
        for (float dx = -60.0f; dx <= 60.0f; dx += 5.0f)
            for (float dy = -60.0f; dy <= 60.0f; dy += 5.0f)
                ground.push_back(Ground(100 + dx, y + dy) - 10.0f);
        grounds.push_back(ground);
        // Out of the way of the next case, which stands in the same place.
        pit->SetInactive(true);
        // Makes sure the first pit is gone before the second is measured at the same place;
        // otherwise the second could pass on the first one's ground.
        ASSERT_FLOAT_EQ(Ground(100, y), 10.0f);
        ePolyView* view = nullptr;
        road->GetSkeleton()->ForEachView(eView::TypePoly, [&view](eView& v) { view = dynamic_cast<ePolyView*>(&v); });
        ASSERT_TRUE(view && view->GetMesh());
        {
            const eVideoMesh::eLocker lock(*view->GetMesh());
            // Vertices must be readable in the case without a device too, as draping and shaping
            // work from them.
            ASSERT_NE(lock.data, nullptr);
            for (int32_t v = 0; v < view->GetMesh()->GetVertexCount(); ++v)
                EXPECT_NEAR(lock.Position(v)[2], 10.5f, 0.001f) << "draped half a unit over the ground";
        }
        // The definition's mesh, on the device too, is the undraped source.
        const eEntity* raw = Entity::FindRawEntity(c.road);
        ePolyView* source = nullptr;
        raw->GetSkeleton()->ForEachView(eView::TypePoly, [&source](eView& v) { source = dynamic_cast<ePolyView*>(&v); });
        ASSERT_TRUE(source && source->GetMesh());
        {
            const eVideoMesh::eLocker lock(*source->GetMesh());
            for (int32_t v = 0; v < source->GetMesh()->GetVertexCount(); ++v)
                EXPECT_EQ(lock.Position(v)[2], 0.0f);
        }
        // A mesh read without a device may have no buffer, and the check is then skipped.
        if (Gfx::eVertexBuffer* buffer = source->GetMesh()->GetVertexBuffer()) {
            void* data = nullptr;
            ASSERT_FALSE(Gfx::Failed(buffer->Lock(0, 0, &data, Gfx::LOCK_READONLY)));
            const eVertexLayout layout(*source->GetMesh(), source->GetMesh()->GetVertexFormat());
            for (int32_t v = 0; v < source->GetMesh()->GetVertexCount(); ++v) {
                float z = 1.0f;
                // Steps by the layout's stride and reads the third float of the position, 8 bytes
                // in, after x and y.
                std::memcpy(&z, static_cast<const uint8_t*>(data) + v * layout.stride + 8, 4);
                EXPECT_EQ(z, 0.0f) << "a copy drapes its own vertices, not the shared device buffer";
            }
            buffer->Unlock();
        }
        road->SetInactive(true);
    }
    ASSERT_EQ(grounds[0].size(), grounds[1].size());
    // Compared exactly, without a tolerance: both runs should do the same arithmetic on the same
    // vertices.
    for (size_t i = 0; i < grounds[0].size(); ++i)
        EXPECT_EQ(grounds[0][i], grounds[1][i]) << i;
    // Guards against two grounds that agree because neither was lowered; the middle sample should
    // be near -30.
    EXPECT_LT(*std::min_element(grounds[1].begin(), grounds[1].end()), -25.0f);
}

TEST_F(eLandTest, AnEntityCarriedOnLandThatALandMoveMovesFollowsItToo)
{
    // The carrier stands on one piece; its move (by that piece's move) moves
    // a second piece, whose own stander must follow that piece as well.
    Scene::SetCurrentManagerValue(1);
    eGameEntity* under = Make("hill", Vector3(100, 100, 0));
    eGameEntity* carried = Make("hill", Vector3(100, 300, 0));
    ASSERT_TRUE(under && carried);
    eGameEntity* carrier = Make("carrier", Vector3(120, 120, 60));
    eGameEntity* stander = Make("stander", Vector3(120, 320, 60));
    ASSERT_TRUE(carrier && stander);
    carrier->StopSimulation();
    stander->StopSimulation();
    // The cast relies on the tag: an extender found under t_carrier was made by the factory
    // registered in SetUp.
    auto* link = static_cast<eCarrier*>(carrier->FindExtender(eTag("t_carrier")));
    ASSERT_NE(link, nullptr);
    // Taken before the move, or the carrier's own height of 60 would count as part of the rise.
    link->last = carrier->GetPosition().z;
    link->piece = carried;
    const float carrierWas = carrier->GetPosition().z, standerWas = stander->GetPosition().z;
    // One call sets off the whole chain: the first piece lifts the carrier from 60 to 80, its
    // event lifts the second piece by 20, and that piece lifts its stander.
    Move(*under, Vector3(0, 0, 20));
    EXPECT_NEAR(carrier->GetPosition().z, carrierWas + 20.0f, 0.01f);
    EXPECT_FLOAT_EQ(Ground(120, 320), 80.0f) << "the carried piece went up with the carrier";
    EXPECT_NEAR(stander->GetPosition().z, standerWas + 20.0f, 0.01f) << "and its stander with it";
}

TEST_F(eLandTest, ChainsOfCarriedLandsFollowEightDeepAndALandEndedMidwayLeavesNothingBehind)
{
    // Land k carries a carrier that carries land k + 1; a stander stands on
    // the last. The first is raised 20: each link, worked out one by one,
    // rises 20 too, as far as eight nested restores reach.
    struct eCase
    {
        const char* name;
        int lands;
        // Counts lands from 0, so 0 means that the carrier on the first land ends the second.
        int endsAt;     // the carrier on this land ends the next one instead (-1: none)
        bool warned;
    };
    const eCase cases[] = {
        {"three lands", 3, -1, false},
        {"eight lands", 8, -1, false},
        {"nine lands: the innermost stays", 9, -1, true},
        {"the second land ended by its carrier", 3, 0, false},
    };
    Scene::SetCurrentManagerValue(1);
    float row = 40.0f;
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<eGameEntity*> lands, riders;
        for (int k = 0; k < c.lands; ++k) {
            const float x = 20.0f + 60.0f * float(k);
            lands.push_back(Make("hill", Vector3(x, row, 0)));
            // The last land gets a plain stander, as there is no further land to carry.
            riders.push_back(Make(k + 1 < c.lands ? "carrier" : "stander", Vector3(x + 20, row + 20, 60)));
            ASSERT_TRUE(lands.back() && riders.back());
            riders.back()->StopSimulation();
        }
        for (int k = 0; k + 1 < c.lands; ++k) {
            auto* link = static_cast<eCarrier*>(riders[size_t(k)]->FindExtender(eTag("t_carrier")));
            ASSERT_NE(link, nullptr);
            link->last = riders[size_t(k)]->GetPosition().z;
            link->piece = lands[size_t(k + 1)];
            // With -1 this is false for each link, and the whole chain moves.
            link->finalize = k == c.endsAt;
        }
        TestSupport::LogCapture log;
        Move(*lands[0], Vector3(0, 0, 20));
        // The expectation, link by link: a land rises when the carrier before
        // it rose; an ended land leaves the base ground, and what stood on it
        // comes down by as much as it stood above that ground.
        std::vector<float> rise(size_t(c.lands), 0.0f), ground(size_t(c.lands), 60.0f);
        rise[0] = 20.0f;
        for (int k = 0; k < c.lands; ++k) {
            // Lands 0 to 7 make up the eight levels; the ninth, k = 8, lies beyond them.
            const bool reached = k < 8;
            const bool ended = k > 0 && c.endsAt == k - 1;
            if (k > 0) {
                // An ended land drops its rider from 60 to 10, a change of -50. That rider is
                // itself a carrier, so the third land also goes down by 50, to 10, and its stander
                // with it.
                rise[size_t(k)] = ended ? 10.0f - 60.0f : rise[size_t(k - 1)];
            }
            ground[size_t(k)] = ended ? 10.0f : 60.0f + rise[size_t(k)];
            // Cleared after the ground is worked out: the ninth land itself still rises to 80, and
            // just the stander on it stays at 60.
            if (!reached)
                rise[size_t(k)] = 0.0f;
            const float x = 20.0f + 60.0f * float(k);
            EXPECT_FLOAT_EQ(Ground(x + 20, row + 20), ground[size_t(k)]) << "land " << k;
            EXPECT_NEAR(riders[size_t(k)]->GetPosition().z, 60.0f + rise[size_t(k)], 0.01f) << "rider " << k;
        }
        EXPECT_EQ(log.Contains("Land moves nested too deep"), c.warned);
        // Riders go before the lands. Ending a land lowers what stands on it, and a carrier still
        // linked would pass that on to the next land, which may already be ended.
        for (eGameEntity* entity : riders)
            entity->Finalize();
        for (size_t k = 0; k < lands.size(); ++k)
            if (int(k) != c.endsAt + 1 || c.endsAt < 0)
                lands[k]->Finalize();
        row += 80.0f;
    }
}

} // namespace
