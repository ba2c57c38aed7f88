// The fixed layer table, the factories that make its layers, the
// hidden-layer list and the r_layer console command.
#include "ConsoleLines.h"
#include "TestSupport.h"
#include "core/eActiveTemplateCommands.h"
#include "render/eCamera.h"
#include "render/eLayer.h"
#include "render/eRenderCommands.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Render;

namespace {
// What the table must say of one layer. The family decides which casts succeed: World means
// eLayer3d, Screen means eLayer2d and Base means neither.
struct eRow
{
    int32_t id;
    const char* name;
    enum { Base, World, Screen } family;
};
// The ids run from 0 to 20 and from -2 down to -6. The gap at -1 matters, since LayerId returns -1
// for an unknown name.
constexpr eRow kRows[] = {
    {0, "background", eRow::World},        {1, "entity_opaque", eRow::World},
    {2, "entity_opaque_biased", eRow::World}, {3, "ground", eRow::World},
    {4, "entity_alphatest", eRow::World},  {5, "groundstatic", eRow::World},
    {6, "grounddynamic", eRow::World},     {7, "grounddecal", eRow::World},
    {8, "groundshadow", eRow::World},      {9, "silhouette", eRow::World},
    {10, "waterscissor", eRow::World},     {11, "water", eRow::World},
    {12, "alpha", eRow::World},            {13, "alphasort", eRow::World},
    {14, "alphazwrite", eRow::World},      {15, "highlight", eRow::World},
    {16, "halo", eRow::World},             {17, "fogofwar", eRow::Screen},
    {18, "debug", eRow::World},            {19, "info", eRow::Screen},
    {20, "dialog", eRow::Screen},          {-2, "shadowcaster", eRow::Base},
    {-3, "shadowreceiver", eRow::World},   {-4, "zpass", eRow::World},
    {-5, "occlusion_test", eRow::World},   {-6, "water_reflection", eRow::World},
};
} // namespace

TEST(LayerTable, NamesAndIdsBothWays)
{
    for (const eRow& row : kRows) {
        ASSERT_NE(LayerName(row.id), nullptr) << row.id;
        EXPECT_STREQ(LayerName(row.id), row.name);
        EXPECT_EQ(LayerId(row.name), row.id);
    }
    // The probes are the gap at -1, the first id past each end of the table (21 and -7) and one
    // far outside it.
    for (int32_t id : {-1, 21, -7, 1000})
        EXPECT_EQ(LayerName(id), nullptr) << id;
    // Names are matched without regard to case, and the id found is the same as for the lower-case
    // spelling.
    EXPECT_EQ(LayerId("WATER"), 11);
    EXPECT_EQ(LayerId("Entity_AlphaTest"), 4);
    EXPECT_EQ(LayerId("nothing"), -1);
    EXPECT_EQ(LayerId(""), -1);
}

TEST(LayerTable, EveryIdIsMadeByItsFactoryInItsFamily)
{
    // CreateLayer ends in a fatal error for an id without a factory, so registration has to come
    // before the loop.
    RegisterLayerFactories();
    RegisterLayerFactories(); // a second registration adds nothing
    ResetCameras();
    // 3-D layers take the camera current for 3-D drawing when they are made.
    CurrentCamera = &PreviewCamera;
    for (const eRow& row : kRows) {
        // The caller owns the new layer, and the unique_ptr deletes it at the end of each round.
        std::unique_ptr<eLayer> layer(CreateLayer(row.id));
        ASSERT_NE(layer, nullptr) << row.name;
        EXPECT_EQ(layer->GetId(), row.id) << row.name;
        // The z-pass runs even with nothing queued on the opaque layer.
        EXPECT_EQ(layer->HasWork(), row.id == LayerZPass) << row.name;
        // A pointer cast gives null on a mismatch, so both flags can be false, as they must be for
        // the shadowcaster row.
        const bool world = dynamic_cast<eLayer3d*>(layer.get()) != nullptr;
        const bool screen = dynamic_cast<eLayer2d*>(layer.get()) != nullptr;
        EXPECT_EQ(world, row.family == eRow::World) << row.name;
        EXPECT_EQ(screen, row.family == eRow::Screen) << row.name;
        if (world) {
            EXPECT_EQ(layer->GetCamera(), &PreviewCamera) << row.name;
        }
        // Screen layers take ParallelCamera even though CurrentCamera points to PreviewCamera at
        // this moment.
        if (screen) {
            EXPECT_EQ(layer->GetCamera(), &ParallelCamera) << row.name;
        }
    }
    ResetCameras();
    // An id without a factory is a fatal error that names the id. It does not come back as a null
    // layer.
    EXPECT_FATAL(CreateLayer(21), "Render layer 21 has no factory");
    EXPECT_FATAL(CreateLayer(-1), "Render layer -1 has no factory");
}

TEST(LayerVisibility, HidingTwiceAndShowingOnceShowsTheLayer)
{
    // The hidden-layer list is shared by the whole process, so the test empties it at both ends.
    ResetLayerVisibility();
    EXPECT_TRUE(IsLayerVisible(12));
    SetLayerVisible(12, false);
    SetLayerVisible(3, false);
    // Hiding a hidden layer must not list it twice. With {12, 3, 12}, a single show could take out
    // one entry and leave layer 12 hidden.
    SetLayerVisible(12, false);
    // The list keeps the order in which the layers were hidden, not the order of their ids.
    EXPECT_EQ(HiddenLayers(), (std::vector<int32_t>{12, 3}));
    EXPECT_FALSE(IsLayerVisible(12));
    SetLayerVisible(12, true);
    EXPECT_TRUE(IsLayerVisible(12));
    EXPECT_EQ(HiddenLayers(), (std::vector<int32_t>{3}));
    SetLayerVisible(7, true); // already visible: nothing changes
    EXPECT_EQ(HiddenLayers(), (std::vector<int32_t>{3}));
    ResetLayerVisibility();
    EXPECT_TRUE(HiddenLayers().empty());
}

namespace {
// Console commands and layer visibility are global, so each test of this fixture resets both
// before and after it runs.
struct LayerCommand : ::testing::Test, TestSupport::ConsoleLines
{
    using ConsoleLines::Run; // not the test's own Run
    void SetUp() override
    {
        ActiveTemplate::ResetCommands();
        // Registration follows the reset, so r_layer is there when a test runs its first line.
        RegisterEngineRenderCommands();
        ResetLayerVisibility();
    }
    void TearDown() override
    {
        ActiveTemplate::ResetCommands();
        ResetLayerVisibility();
    }
};
} // namespace

TEST_F(LayerCommand, ShowsHidesAndTellsTheVisibility)
{
    // Run returns the error text, and an empty string means the line was accepted. The answer to a
    // query goes to the log as 1 for visible or 0 for hidden.
    EXPECT_EQ(Run("r_layer \"alpha\""), "");
    EXPECT_TRUE(log.Contains("1\n", 1));
    EXPECT_EQ(Run("r_layer hide \"alpha\""), "");
    EXPECT_FALSE(IsLayerVisible(LayerAlpha));
    // The layer was hidden through the lower-case name, so the 0 logged here also shows that the
    // command ignores case in layer names.
    EXPECT_EQ(Run("r_layer \"ALPHA\""), "");
    EXPECT_TRUE(log.Contains("0\n", 1));
    EXPECT_EQ(Run("r_layer show \"alpha\""), "");
    EXPECT_TRUE(IsLayerVisible(LayerAlpha));
    // The name may come from a string variable.
    EXPECT_EQ(Run("$name \"water\""), "");
    // The line before gave $name the value "water", so this must hide the water layer just as a
    // quoted name would.
    EXPECT_EQ(Run("r_layer hide $name"), "");
    EXPECT_FALSE(IsLayerVisible(LayerWater));
    EXPECT_FALSE(log.Contains("layer not found"));
}

TEST_F(LayerCommand, BadLinesFailOrSayTheLayerIsNotFound)
{
    // The returned text and the log message are independent. An unknown layer name returns no
    // error but logs the message, while a bad mode returns an error and logs nothing. Modes,
    // unlike layer names, are case-sensitive: Show is refused.
    struct Case
    {
        const char* line;
        const char* result;
        bool notFound;
    } cases[] = {
        {"r_layer Show \"alpha\"", "invalid layer mode", false},
        {"r_layer blink \"alpha\"", "invalid layer mode", false},
        // Without quotes the name is taken for the mode and no name follows.
        {"r_layer water", "incompatible types, must be string", true},
        {"r_layer \"alpha\" 3", "syntax error", false},
        {"r_layer hide \"alpha\" \"water\"", "syntax error", false},
        {"r_layer show \"nothing\"", "", true},
        {"r_layer \"nothing\"", "", true},
        {"r_layer", "incompatible types, must be string", true},
    };
    for (const Case& c : cases) {
        // Each line gets a capture of its own, so a message logged by an earlier case cannot
        // satisfy a later one.
        TestSupport::LogCapture capture;
        EXPECT_EQ(Run(c.line), c.result) << c.line;
        EXPECT_EQ(capture.Contains("layer not found\n", 3), c.notFound) << c.line;
        // A refused line must have no partial effect: hiding "alpha" with a surplus "water" behind
        // it is a syntax error and leaves alpha visible.
        EXPECT_TRUE(HiddenLayers().empty()) << c.line;
    }
}
