// Grass patterns and the grass map: "/set/grass.set" with its warnings, the
// map block written and read back, the blocks the reader refuses, the map's
// extent, removal by a shape, cells without a usable model, and clusters
// split before their vertices pass 16-bit indices.
#include "tests/entity/GameEntityFixture.h"

#include "entity/terrain/eHeightmapFile.h"
#include "entity/extenders/eLandExtender.h"
#include "core/eEventMessage.h"
#include "data/eSDLWriter.h"
#include "entity/terrain/eSceneGrass.h"
#include "entity/eSkeleton.h"
#include "entity/eEntityRaw.h"
#include "entity/terrain/eTerrainServices.h"
#include "geometry/eBoundingAreas.h"
#include "io/eIOStreamMemory.h"

using namespace GameEntityTest;
namespace Grass = Scene::Grass;
using HeightmapFile::eGrassCell;

namespace {

// Gives each test two entity definitions and a pattern list that holds meadow (0), bare (1) and
// reeds (2). Tests build map bytes with HeightmapFile::GrassMap and Grassy, and read them through
// ReadMap or through a land entity's extender.
class GrassMaps : public eFixture
{
protected:
    void SetUp() override
    {
        eFixture::SetUp();
        // The extenders are registered before any test defines an entity that names one.
        Entity::RegisterLandExtenders();
        // Defined before the patterns are loaded, which drops models it cannot find; "lost" is
        // left undefined on purpose to bring out that warning.
        Define("tuft", "{game_entity {Skeleton {Bone \"b\"}}}");
        Define("reed", "{game_entity {Skeleton {Bone \"b\"}}}");
        // The second meadow differs only in case and counts as a redefinition: it is dropped with
        // a warning and its models are not added to the first. That is why reeds becomes index 2.
        Put("/set/grass.set", R"({grass
  {"meadow" {models {"tuft"} {"reed" "winter"} {"lost"}} {dencity 0.5} {canburn} {colour "green"}}
  {"bare" {strictangle}}
  {"MEADOW" {models {"reed"}}}
  {"reeds" {models {"reed"}}}
})");
        // Has to exist before LoadPatterns runs, or the warnings would be missed.
        TestSupport::LogCapture log;
        Grass::LoadPatterns();
        EXPECT_TRUE(log.Contains("'lost' pattern model not found"));
        EXPECT_TRUE(log.Contains("'MEADOW' pattern redefinition"));
    }
    void TearDown() override
    {
        // Patterns refer to the entity definitions, so they are cleared before the base fixture is
        // torn down.
        Grass::ClearPatterns();
        Entity::ReleaseLandExtenders();
        eFixture::TearDown();
    }
    // Takes the bytes by value, so the stream has its own writable buffer for as long as the read
    // lasts. The path opens no file here; it is the name that appears in error messages.
    static eRefPtr<Grass::eManager> ReadMap(std::string bytes)
    {
        eRefPtr<Grass::eManager> map = eRefPtr<Grass::eManager>::Adopt(new Grass::eManager());
        IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), -1);
        map->Read(stream, "/t/land.grs");
        return map;
    }
    static eGrassCell Grassy(int pattern, int model, uint8_t rotation = 0)
    {
        // The pattern takes the low 12 bits and the model the 4 above them, so Grassy(1, 9) stores
        // 1 + 9 * 4096 = 36865 and a model may be 15 at most. The 8 is the flag that makes
        // HasGrass true.
        return {uint16_t(pattern | model << 12), rotation, 8};
    }
};

} // namespace

TEST_F(GrassMaps, PatternsKeepTheirModelsAndSettings)
{
    std::vector<Grass::Pattern>& patterns = Grass::Patterns();
    ASSERT_EQ(patterns.size(), 3u);
    EXPECT_EQ(patterns[0].name, "meadow");
    // The missing "lost" takes no slot, so two of the three models listed remain.
    ASSERT_EQ(patterns[0].models.size(), 2u);
    EXPECT_EQ(patterns[0].models[1].entityName, "reed");
    EXPECT_EQ(patterns[0].models[1].skin, eTag("winter"));
    // The set file spells this key "dencity"; that spelling is what the loader reads into density.
    EXPECT_EQ(patterns[0].density, 0.5f);
    EXPECT_TRUE(patterns[0].canburn);
    EXPECT_FALSE(patterns[0].strictangle);
    EXPECT_TRUE(patterns[1].models.empty());
    EXPECT_TRUE(patterns[1].strictangle);
    EXPECT_EQ(patterns[2].name, "reeds");
    EXPECT_NE(patterns[0].models[0].GetSkeleton(), nullptr);
}

TEST_F(GrassMaps, AMapWrittenAndReadBackHasTheSameCellsWithNamesMappedToTheCurrentList)
{
    // Stored in another list's order: "reeds" was pattern 0 there.
    const std::vector<std::string> names = {"reeds", "meadow", "gone", "bare"};
    // Pattern numbers index the name table above: 1 is meadow and becomes 0, 0 is reeds and
    // becomes 2, while 2 is "gone", which the current list lacks, so that cell is emptied.
    const std::vector<eGrassCell> cells = {Grassy(1, 1, 40), Grassy(0, 0, 7), Grassy(2, 0), {0, 0, 0},
                                           Grassy(1, 9, 3),  Grassy(3, 0),    Grassy(0, 15), Grassy(1, 0)};
    // The far sides are exclusive: columns -2 to 1 and rows 5 to 6 make 4 by 2, the eight cells
    // above, stored row by row.
    eRefPtr<Grass::eManager> map = ReadMap(HeightmapFile::GrassMap(&names, -2, 5, 2, 7, 20.0f, cells));
    ASSERT_EQ(map->width, 4);
    ASSERT_EQ(map->height, 2);
    EXPECT_EQ(map->originX, -2);
    struct Expect
    {
        bool grass;
        int pattern, model, rotation;
    };
    // Meadow has two models, so stored model 9 becomes 1; reeds has one, so 15 becomes 0.
    const Expect expected[8] = {
        {true, 0, 1, 40}, {true, 2, 0, 7}, {false, 0, 0, 0}, {false, 0, 0, 0},
        // A model past the pattern's last takes the last; a pattern without models loses its grass.
        {true, 0, 1, 3},  {false, 0, 0, 0}, {true, 2, 0, 0},  {true, 0, 0, 0},
    };
    for (int i = 0; i < 8; ++i) {
        const Grass::Cell& cell = map->cells[size_t(i)];
        EXPECT_EQ(cell.HasGrass(), expected[i].grass) << i;
        if (!expected[i].grass) {
            // A cell that loses its grass is cleared entirely, with no old index or rotation left
            // behind; or-ing the three fields tests them at once.
            EXPECT_EQ(cell.patternAndModel | cell.rotation | cell.flags, 0) << i;
            continue;
        }
        EXPECT_EQ(cell.PatternIndex(), expected[i].pattern) << i;
        EXPECT_EQ(cell.ModelIndex(), expected[i].model) << i;
        EXPECT_EQ(cell.rotation, expected[i].rotation) << i;
    }
    // Written with the current names, read back unchanged.
    IO::eMemoryStream out;
    // The first read has already mapped and limited the cells, so a second round must change
    // nothing. The flags are compared as well, which the table above does not do for cells with
    // grass.
    map->Write(out);
    std::string bytes(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    eRefPtr<Grass::eManager> again = ReadMap(bytes);
    ASSERT_EQ(again->cells.size(), map->cells.size());
    for (size_t i = 0; i < map->cells.size(); ++i) {
        EXPECT_EQ(again->cells[i].patternAndModel, map->cells[i].patternAndModel) << i;
        EXPECT_EQ(again->cells[i].rotation, map->cells[i].rotation) << i;
        EXPECT_EQ(again->cells[i].flags, map->cells[i].flags) << i;
    }
}

TEST_F(GrassMaps, WithoutANameTableTheStoredIndicesStandLimitedToTheList)
{
    // With no names to map by, 200 is cut to the last index, 2. Index 1 is bare, which has no
    // models, so its grass is dropped just as it is with a name table.
    eRefPtr<Grass::eManager> map =
        ReadMap(HeightmapFile::GrassMap(nullptr, 0, 0, 3, 1, 20.0f, {Grassy(2, 0), Grassy(200, 0), Grassy(1, 0)}));
    EXPECT_EQ(map->cells[0].PatternIndex(), 2);
    EXPECT_EQ(map->cells[1].PatternIndex(), 2) << "too large: the last pattern";
    EXPECT_FALSE(map->cells[2].HasGrass()) << "a pattern without models";
}

TEST_F(GrassMaps, AMalformedMapIsAFatalErrorNamingTheFile)
{
    const std::vector<std::string> one = {"meadow"};
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // The lengths are given explicitly because these bytes contain zeros, and a string made from
    // the bare literal would stop at the first one. The count is stored low byte first.
    std::string manyNames = "GRASPMAP";
    manyNames += std::string("\x00\x00\x01\x00", 4); // 65536 names
    std::string longName = "GRASPMAP";
    longName += std::string("\x01\x00\x00\x00\xff\x10\x00\x00", 8); // a 16-byte name in a file that ends
    // Each map breaks one rule. "Cells missing" claims 100 by 100 cells and supplies one, so the
    // size given in a file cannot be trusted without checking the bytes that follow. A cell size
    // of 0 is refused because positions are divided by it to find their cell.
    const Case cases[] = {
        {"short", "GRA", "the header runs past the end"},
        {"too many names", manyNames, "65536 pattern names; at most 4096"},
        {"a name past the end", longName, "a pattern name runs past the end"},
        {"inside out", HeightmapFile::GrassMap(&one, 5, 0, 2, 1, 20.0f, {}), "rectangle 5 0 2 1"},
        {"too wide", HeightmapFile::GrassMap(&one, 0, 0, 5000, 1, 20.0f, {}), "sides 0 to 4096 cells"},
        {"cells missing", HeightmapFile::GrassMap(&one, 0, 0, 100, 100, 20.0f, {Grassy(0, 0)}),
         "the cells runs past the end"},
        {"cell size 0", HeightmapFile::GrassMap(&one, 0, 0, 1, 1, 0.0f, {Grassy(0, 0)}),
         "cell size is not a positive number"},
    };
    // Read twice, since one expectation checks the reason and the other that the message names the
    // file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FATAL(ReadMap(c.bytes), c.message);
        EXPECT_FATAL(ReadMap(c.bytes), "/t/land.grs");
    }
}

TEST_F(GrassMaps, EveryTruncatedMapIsAFatalErrorNamingTheFile)
{
    // A name of 300 characters has a length that does not fit in one byte, so some of the cuts
    // fall within the longer form of the length too.
    const std::vector<std::string> names = {"meadow", std::string(300, 'm')};
    const std::string whole = HeightmapFile::GrassMap(&names, 0, 0, 2, 2, 20.0f, {Grassy(0, 0), {0, 0, 0}, Grassy(0, 0), Grassy(0, 0)});
    // The whole map has to read without error first; otherwise the failures below could come from
    // something other than the cut.
    ReadMap(whole);
    // Starts with an empty file and stops one byte short of the whole.
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(testing::Message() << n << " bytes");
        EXPECT_FATAL(ReadMap(whole.substr(0, n)), "Grass map \"/t/land.grs\"");
    }
}

TEST_F(GrassMaps, TheBoxAndTheRemovalKeepToTheirCells)
{
    Grass::eManager map;
    // A far edge on a cell border adds no cell beyond it.
    map.ResetToBox(Box2(Vector2(-30, 0), Vector2(100, 60)));
    // Cells are 20 units wide here, so -30 / 20 = -1.5 goes down to -2. The far edge 100 / 20 = 5
    // is exclusive, which gives 5 - (-2) = 7 columns, and 60 / 20 gives 3 rows.
    EXPECT_EQ(map.originX, -2);
    EXPECT_EQ(map.width, 7);
    EXPECT_EQ(map.height, 3);
    for (Grass::Cell& cell : map.cells)
        cell.flags = Grass::Cell::FlagGrass, cell.Set(0, 0);
    // Growing keeps the cells where they were in the world.
    map.At(0, 1).rotation = 77;
    // The origin moves to (-3, -1). At takes map coordinates rather than array positions, so cell
    // (0, 1) is the same place before and after, although its index in cells has changed.
    map.ResetToBox(Box2(Vector2(-50, -20), Vector2(100, 60)));
    EXPECT_EQ(map.At(0, 1).rotation, 77);
    EXPECT_FALSE(map.At(-3, -1).HasGrass());

    // The circle's box runs over cells (0, -1) to (3, 2 at the map's edge):
    // centres inside go; the far corner's column and row are not visited.
    map.RemoveGrass(eBoundingCircle2(Vector2(40, 30), 31));
    // Works out for every cell what should remain, using the circle test on cell centres together
    // with the range of cells the removal visits.
    for (int y = -1; y < 3; ++y)
        for (int x = -3; x < 5; ++x) {
            const Vector2 c = map.Centre(x, y);
            const bool inCircle = (c.x - 40) * (c.x - 40) + (c.y - 30) * (c.y - 30) < 31 * 31;
            const bool visited = x >= 0 && x < 3 && y >= -1 && y < 2;
            // The column and row added by the second box were empty from the start, so they must
            // not be expected to hold grass.
            const bool had = !(x == -3 || y == -1);
            EXPECT_EQ(map.At(x, y).HasGrass(), had && !(inCircle && visited)) << x << " " << y;
        }
    // Its offset from the circle's centre is (-10, 20), a squared distance of 500 against 961.
    EXPECT_TRUE(map.At(1, 2).HasGrass()) << "centre (30, 50) lies inside but its row holds the far corner";
}

TEST_F(GrassMaps, AClusterPastSixteenBitIndicesIsSplit)
{
    // A model of 5000 vertices (no device here to read a real one from).
    Grass::Model& model = Grass::Patterns()[0].models[0];
    // Marked as built so that the made-up vertices are kept and not replaced by ones read from the
    // entity.
    model.built = true;
    model.vertices.assign(5000, Grass::eGrassVertex{});
    model.indices.assign(3000, 0);
    model.triangleCount = 1000;
    Grass::eManager map;
    map.ResetToBox(Box2(Vector2(0, 0), Vector2(400, 400)));
    // Fills all 20 cells of row 0 and 10 of row 1. A cell whose indices are 0 uses pattern 0 and
    // model 0, the one prepared above.
    for (int i = 0; i < 30; ++i)
        map.At(i % 20, i / 20).flags = Grass::Cell::FlagGrass;
    map.UpdateArea({0, 0, 20, 20});
    // A part holds whole instances only: 65535 / 5000 allows 13, or 65000 vertices, so 30
    // instances are divided into 13, 13 and 4.
    EXPECT_EQ(map.PartCount(), 3) << "30 instances of 5000 vertices: 13 a part";
    EXPECT_EQ(map.LargestPart(), 65000);
    // Every cell cleared: the cluster has no mesh.
    for (Grass::Cell& cell : map.cells)
        cell = Grass::Cell();
    // Clearing the cells does not touch the mesh by itself; the area has to be updated for its
    // parts to go.
    map.UpdateArea({0, 0, 20, 20});
    EXPECT_EQ(map.PartCount(), 0);
    EXPECT_TRUE(map.IsEmpty());
}

TEST_F(GrassMaps, AClusterOfExactlySixteenBitVerticesStaysWhole)
{
    struct Case
    {
        int vertices, instances, parts, largest;
    };
    // Six instances of 13107 make 78642 vertices, so they split into five and one. Two models of
    // 65535 need a part each.
    const Case cases[] = {
        {13107, 5, 1, 65535}, // 5 x 13107 = 65535: the largest a part can index
        {13107, 6, 2, 65535},
        {65535, 2, 2, 65535},
        {65536, 3, 0, 0}, // a model no part can hold is left out
    };
    Grass::Model& model = Grass::Patterns()[0].models[0];
    for (const Case& c : cases) {
        model.built = true;
        model.vertices.assign(size_t(c.vertices), Grass::eGrassVertex{});
        model.indices.assign(3, 0);
        model.triangleCount = 1;
        // A new map for each case, so no parts are carried over from the one before.
        Grass::eManager map;
        map.ResetToBox(Box2(Vector2(0, 0), Vector2(400, 400)));
        for (int i = 0; i < c.instances; ++i)
            map.At(i, 0).flags = Grass::Cell::FlagGrass;
        map.UpdateArea({0, 0, 20, 20});
        EXPECT_EQ(map.PartCount(), c.parts) << c.vertices << " x " << c.instances;
        EXPECT_EQ(map.LargestPart(), c.largest) << c.vertices << " x " << c.instances;
    }
    // Drops the made-up mesh: the next Build will make the model's real one.
    model.built = false;
}

TEST_F(GrassMaps, TheLandsGrassExtenderReadsItsFileAndAMissingOneLeavesNoGrass)
{
    const std::vector<std::string> one = {"meadow"};
    Put("/t/land.grs", HeightmapFile::GrassMap(&one, 0, 0, 2, 1, 20.0f, {Grassy(0, 0), {0, 0, 0}}));
    // The path is written in another case than the stored file, and is still found.
    eGameEntity* land = Define("grassland", "{game_entity {Skeleton {Bone \"b\"}} {Extender \"grass\" {Grass \"/T/Land.grs\"}}}");
    const Entity::eLandGrassExtender* grass = Entity::eLandGrassExtender::OfEntity(land);
    ASSERT_NE(grass, nullptr);
    ASSERT_NE(grass->GetGrass(), nullptr);
    EXPECT_TRUE(grass->GetGrass()->cells[0].HasGrass());
    // The extender asks for the render event only when it has grass to draw.
    EXPECT_TRUE(grass->Wants(eGameEntity::EventRender));
    eGameEntity* none = Define("barren", "{game_entity {Skeleton {Bone \"b\"}} {Extender \"grass\" {Grass \"/t/none.grs\"}}}");
    ASSERT_NE(Entity::eLandGrassExtender::OfEntity(none), nullptr);
    // Unlike a malformed map, a missing file is no error: the extender exists and its grass is
    // null, so callers must check for that.
    EXPECT_EQ(Entity::eLandGrassExtender::OfEntity(none)->GetGrass(), nullptr);
    EXPECT_FALSE(Entity::eLandGrassExtender::OfEntity(none)->Wants(eGameEntity::EventRender));
}

TEST_F(GrassMaps, TheCellsClearedInPlayAreWrittenByTheExtenderAndClearedAgainWhenRead)
{
    const std::vector<std::string> one = {"meadow"};
    Put("/t/strip.grs", HeightmapFile::GrassMap(&one, 0, 0, 3, 3, 20.0f, std::vector<eGrassCell>(9, Grassy(0, 0))));
    eGameEntity* land = Define("strip", "{game_entity {Skeleton {Bone \"b\"}} {Extender \"grass\" {Grass \"/t/strip.grs\"}}}");
    Entity::eLandGrassExtender* extender = Entity::eLandGrassExtender::OfEntity(land);
    Grass::eManager& grass = *extender->GetGrass();
    // Saves the extender to memory and returns the text. The writer is closed before the bytes are
    // taken, so that everything written is in the stream.
    const auto written = [extender] {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        extender->Save(writer, nullptr);
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    EXPECT_EQ(written(), "") << "a field as its file has it writes nothing";
    // The circle is centred on cell (1, 1), whose centre is (30, 30). The neighbouring centres are
    // 20 away, outside the radius of 12, so exactly one cell goes.
    grass.RemoveGrass(eBoundingCircle2(Vector2(30, 30), 12));
    // A flat list of x, y pairs, one pair for each cleared cell.
    EXPECT_EQ(grass.removedCells, (std::vector<int32_t>{1, 1}));
    const std::string saved = written();
    EXPECT_NE(saved.find("{Removed 1 1}"), std::string::npos) << saved;

    // Read over the field's file: that cell goes again, one off the map is left.
    eGameEntity* again = Define("again", "{game_entity {Skeleton {Bone \"b\"}} {Extender \"grass\" {Grass \"/t/strip.grs\"} "
                                         "{Removed 1 1 9 0}}}");
    const Grass::eManager& read = *Entity::eLandGrassExtender::OfEntity(again)->GetGrass();
    std::vector<bool> cells;
    for (const Grass::Cell& cell : read.cells)
        cells.push_back(cell.HasGrass());
    // Cells are stored row by row, so (1, 1) on a map 3 wide is index 1 * 3 + 1 = 4.
    EXPECT_EQ(cells, (std::vector<bool>{true, true, true, true, false, true, true, true, true}));
    // The pair (9, 0) lies off the map and is not kept, so a later save will not write it again.
    EXPECT_EQ(read.removedCells, (std::vector<int32_t>{1, 1}));
    // Reading removed cells marks the extender as saved, so the cleared cells are not lost at the
    // next save.
    EXPECT_TRUE(Entity::eLandGrassExtender::OfEntity(again)->HasFlag(Entity::eExtender::FlagSaved));

    // The list is read in pairs, so an odd number of values is fatal.
    EXPECT_FATAL(Define("odd", "{game_entity {Skeleton {Bone \"b\"}} {Extender \"grass\" {Grass \"/t/strip.grs\"} "
                               "{Removed 1}}}"),
                 "Removed: an x without its y");
}

TEST_F(GrassMaps, TheGrassIsRebuiltWhenLandChangesInPlay)
{
    Grass::Model& model = Grass::Patterns()[0].models[0];
    // A hand-made model of one triangle lets the mesh be built without a device.
    model.built = true;
    model.vertices.assign(4, Grass::eGrassVertex{});
    model.indices = {0, 1, 2};
    model.triangleCount = 1;
    const std::vector<std::string> one = {"meadow"};
    Put("/t/field.grs", HeightmapFile::GrassMap(&one, 0, 0, 2, 1, 20.0f, {Grassy(0, 0), Grassy(0, 0)}));
    eGameEntity* prototype =
        Define("field", "{game_entity {Skeleton {Bone \"b\"}} {Extender \"grass\" {Grass \"/t/field.grs\"}}}");
    eRefPtr<eGameEntity> land = Make(*prototype);
    Grass::eManager& grass = *Entity::eLandGrassExtender::OfEntity(land.Get())->GetGrass();
    // Reading the map builds no mesh; parts appear only once an update or a rebuild has run.
    ASSERT_EQ(grass.PartCount(), 0);
    // While loading nothing is rebuilt; in play the field is.
    Scene::SetLifeState(Scene::Loading);
    eEventMessage(Terrain::kGrassRebuildEvent).Send();
    EXPECT_EQ(grass.PartCount(), 0);
    Scene::SetLifeState(Scene::Loaded);
    eEventMessage(Terrain::kGrassRebuildEvent).Send();
    EXPECT_EQ(grass.PartCount(), 1);
    // Two cells with four vertices each share one part.
    EXPECT_EQ(grass.LargestPart(), 8);
}

// A view with one texture that takes part in the modifier passes.
class TexturedView : public eView
{
public:
    explicit TexturedView(std::string name = std::string()) : texture(std::move(name)) {}
    eResource* CreateEmpty() const override { return new TexturedView(); }
    // Copying a view goes through CreateEmpty and then CopyFrom, so a field missed here would be
    // empty in the copied skeleton.
    eResource* CopyFrom(const eResource& source, int flags) override
    {
        eView::CopyFrom(source, flags);
        texture = static_cast<const TexturedView&>(source).texture;
        return this;
    }
    void ApplyTexMod(TexMod& mod) override
    {
        // The name changes only when Resolve reports a replacement; otherwise the view keeps its
        // own texture.
        std::string renamed;
        if (mod.Resolve(texture.c_str(), renamed))
            texture = renamed;
    }
    std::string texture;
};

TEST_F(GrassMaps, ASkinnedModelWearsItsSkinOnACopyOfTheDefinitionsSkeleton)
{
    // The skinned texture has to exist for the name to be replaced. Its content does not matter,
    // as this view handles only the name.
    Put("/t/reed#winter.dds", "x");
    eSkeleton* own = Entity::FindRawEntity("reed")->GetSkeleton();
    // The pointer is kept to check at the end that the definition's own view was not renamed.
    TexturedView* view = new TexturedView("/t/reed");
    own->AttachView(view);
    own->UpdateTexMods(0);
    Grass::Model& skinned = Grass::Patterns()[0].models[1];
    ASSERT_EQ(skinned.skin, eTag("winter"));
    eSkeleton* worn = skinned.GetSkeleton();
    ASSERT_NE(worn, nullptr);
    ASSERT_NE(worn, own);
    EXPECT_EQ(worn->GetTexMod(), eTag("winter"));
    TexturedView* copied = nullptr;
    // The filter -1 visits views of every type; the cast picks out the copy of the view attached
    // above.
    worn->ForEachView(-1, [&copied](eView& v) { copied = dynamic_cast<TexturedView*>(&v); });
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->texture, "/t/reed#winter");
    // The definition keeps its own texture.
    EXPECT_EQ(view->texture, "/t/reed");
    // The skin must be applied to the copy alone, since the definition's skeleton is shared with
    // models that have no skin.
    EXPECT_TRUE(own->GetAppliedTexMods().empty());
    // Without a skin the definition's own skeleton serves.
    Grass::Model& plain = Grass::Patterns()[0].models[0];
    EXPECT_EQ(plain.GetSkeleton(), Entity::FindRawEntity("tuft")->GetSkeleton());
}
