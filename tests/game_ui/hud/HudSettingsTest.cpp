// The HUD settings of "/set/interface.set" and the interface's entity
// texts, over a resource folder of the test's own: the defaults without a
// file, a file that sets one colour, an aim mark set twice, the signature
// check, the shipped file; then where unit names and type texts come from.
#include "ai/paths/eCoverMarkers.h"
#include "app/velmorand/eStartupTable.h"
#include "core/eRegistry.h"
#include "data/eText.h"
#include "entity/eEntity.h"
#include "game_ui/hud/eEntityTexts.h"
#include "game_ui/hud/eInterfaceSettings.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "render/sprites/eSprite.h"
#include "units/actor/eGameControlServices.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class HudSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = TestSupport::ScratchFolder("hud_settings");
    }
    // The folder as the resource tree, as its files stand now.
    void Mount()
    {
        IO::Repository::Reset();
        IO::MountFolder(folder.string(), "resource/");
    }
    void TearDown() override
    {
        GameControl::ReleaseInterfaceSettings();
        IO::Repository::ReleaseResources();
        IO::Repository::Reset();
        eRegistry::Reset();
        Lang::Reset();
    }
    void Write(const std::string& name, const std::string& text)
    {
        const fs::path path = folder / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    static GameControl::eSettings& Settings() { return GameControl::eSettings::Instance(); }

    fs::path folder;
};

} // namespace

TEST_F(HudSettings, WithoutAFileEveryFieldHasItsDefault)
{
    Mount();
    GameControl::LoadInterfaceSettings();
    const GameControl::eSettings& s = Settings();
    EXPECT_TRUE(s.IsLoaded());
    for (const eSprite* mark : s.aimSpot)
        EXPECT_EQ(mark, nullptr);
    EXPECT_EQ(s.scaleNormal, 1.0f);
    EXPECT_EQ(s.scaleSquadMember, 0.5f);
    const struct
    {
        uint32_t value, expected;
    } colours[] = {
        {s.colorExamining, 0xFF00FFFFu}, {s.colorManual, 0xFFFF00FFu},      {s.colorActive, 0xFFFFFF00u},
        {s.colorSelected, 0xFF00FF00u},  {s.colorSelectable, 0xFFFFFFFFu},  {s.colorSenseless, 0xFFFF0000u},
        {s.structureWork, 0xFFFFFFFFu},  {s.structureRepairing, 0xFF00FF00u}, {s.structureBroken, 0xFFFF0000u},
        {s.structureDestroyed, 0xFF000000u}, {s.manual.piercing.disabled, 0xFF7F7F7Fu},
        {s.manual.range.optimal, 0u},    {s.manual.radiusColorByPierce.satisfy, 0xFFFFFFFFu},
    };
    for (const auto& c : colours)
        EXPECT_EQ(c.value, c.expected) << std::hex << c.expected;
    EXPECT_EQ(s.cellSize, Point2i(68, 60));
    EXPECT_EQ(GameControl::InventoryCellSize(), Point2i(68, 60));
    EXPECT_EQ(s.manual.zeroing.size, Vector3(100, 100, 100));
    EXPECT_EQ(s.manual.zeroing.opacity, Vector3(1, 1, 1));
    EXPECT_FALSE(s.manual.zeroing.show);
}

TEST_F(HudSettings, AFileThatSetsOneColourChangesThatColourOnly)
{
    Write("set/interface.set", "{interface {selection {colors {active 0xFF123456}}} {inventory {cell_size 40 30}}}\n");
    Mount();
    GameControl::LoadInterfaceSettings();
    EXPECT_EQ(Settings().colorActive, 0xFF123456u);
    EXPECT_EQ(Settings().colorSelected, 0xFF00FF00u);
    EXPECT_EQ(Settings().cellSize, Point2i(40, 30));
    // The actors' markers take the colours the file gave, until the release.
    EXPECT_EQ(Actor::ControlServices().selection.active, 0xFF123456u);
    EXPECT_EQ(Actor::ControlServices().selection.selected, 0xFF00FF00u);
    GameControl::ReleaseInterfaceSettings();
    EXPECT_EQ(Actor::ControlServices().selection.active, 0xFFFFFFFFu);
    // A second load starts from the defaults again.
    Write("set/interface.set", "{interface}\n");
    Mount();
    GameControl::LoadInterfaceSettings();
    EXPECT_EQ(Settings().colorActive, 0xFFFFFF00u);
    EXPECT_EQ(Settings().cellSize, Point2i(68, 60));
}

TEST_F(HudSettings, AnAimMarkSetTwiceKeepsTheSpriteOfTheLastPath)
{
    // Sprites take their material kinds from the start-up registrations.
    Velmorand::RunStartupRegistrations();
    struct eReleases
    {
        ~eReleases() { Velmorand::RunStartupReleases(); }
    } releases;
    Write("set/interface.set", "{interface {aim_spot"
                               " {normal \"/interface/scene/action_visual/arrow\"}"
                               " {normal \"/interface/scene/action_visual/basis\"}"
                               " {busy \"/interface/scene/action_visual/dotted_line\"}}}\n");
    // The pictures (and the checker a missing one falls back to) are the
    // shipped ones; the test's own set file lies over the shipped one.
    IO::Repository::Reset();
    IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
    IO::MountFolder(folder.string(), "resource/");
    GameControl::LoadInterfaceSettings();
    const GameControl::eSettings& s = Settings();
    ASSERT_NE(s.aimSpot[GameControl::eSettings::AimNormal], nullptr);
    ASSERT_NE(s.aimSpot[GameControl::eSettings::AimBusy], nullptr);
    EXPECT_EQ(s.aimSpot[GameControl::eSettings::AimNormal]->GetRefCount(), 1) << "the first one was released";
    EXPECT_EQ(s.aimSpot[GameControl::eSettings::AimGround], nullptr);
    EXPECT_EQ(s.aimSpot[GameControl::eSettings::AimTarget], nullptr);
    GameControl::RestartInterfaceAnimations(); // the marks that exist, nothing else
    GameControl::ReleaseInterfaceSettings();
    EXPECT_EQ(Settings().aimSpot[GameControl::eSettings::AimNormal], nullptr);
}

TEST_F(HudSettings, AFileOfAnotherSignatureIsFatal)
{
    Write("set/interface.set", "{hud {selection}}\n");
    Mount();
    EXPECT_FATAL(GameControl::LoadInterfaceSettings(), "File signature mismatch (read 'hud' instead of 'interface')");
    Write("set/interface.set", "interface\n");
    Mount();
    EXPECT_FATAL(GameControl::LoadInterfaceSettings(), "Not SDL file!");
}

TEST_F(HudSettings, TheShippedFileGivesTheDemosLook)
{
    // The shipped file names the aim marks: their sprites need the material kinds.
    Velmorand::RunStartupRegistrations();
    struct eReleases
    {
        ~eReleases() { Velmorand::RunStartupReleases(); }
    } releases;
    IO::Repository::Reset();
    IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
    GameControl::LoadInterfaceSettings();
    EXPECT_EQ(Settings().cellSize, Point2i(68, 60));
    EXPECT_EQ(Settings().colorActive, 0xFFFFFF00u);
    EXPECT_EQ(Settings().scaleSquadMember, 0.5f);
    for (const eSprite* mark : Settings().aimSpot)
        EXPECT_NE(mark, nullptr);
    // The aim mark's colours by the aim's state: out of reach, in reach, in range.
    EXPECT_EQ(Settings().manual.radiusColorByPierce.invalid, 0xFFFF0000u);
    EXPECT_EQ(Settings().manual.radiusColorByPierce.satisfy, 0xFFFFFF00u);
    EXPECT_EQ(Settings().manual.radiusColorByPierce.optimal, 0xFF00FF00u);
    // The distance and ammunition labels of direct control stand on boxes.
    using eBox = GameControl::eManualTargeting::eRange;
    const eBox& range = Settings().manual.range;
    const eBox& piercing = Settings().manual.piercing;
    for (const eBox* box : {&range, &piercing}) {
        EXPECT_TRUE(box->background);
        EXPECT_EQ(box->size, Point2i(3, 1));
        EXPECT_EQ(box->bkgOptimal, 0xA0004000u);
    }
    EXPECT_EQ(Settings().manual.piercing.disabled, 0xFF7F7F7Fu);
    GameControl::ReleaseInterfaceSettings();
}

// Configured description first (its value looked up as a language key, or
// shown as it is), then "desc/human/<type>", then "desc/entity/<definition>".
TEST_F(HudSettings, EntityTextsComeFromTheConfigurationThenTheLanguageTexts)
{
    Write("interface/text/desc/entity.lng", "{tags \"t\" {\"truck\" \"Truck\"} {\"gun\" \"Gun\"}}\n");
    Write("interface/text/desc/human.lng", "{tags \"t\" {\"medic\" \"Medic\"}}\n");
    Write("interface/text/units.lng", "{tags \"t\" {\"tank_name\" \"Heavy tank\"}}\n");
    Mount();
    Lang::Load();
    eRegistryKey("units/tank/desc").SetValue("units/tank_name");
    eRegistryKey("units/cart/desc").SetValue("A cart");
    struct
    {
        const char* definition;
        const char* type;
        const char* text;
        bool found;
    } const rows[] = {
        {"tank", "", "Heavy tank", true},
        {"cart", "", "A cart", true},
        {"truck", "", "Truck", true},
        {"gun", "medic", "Medic", true},
        {"gun", "scout", "Gun", true},
        {"bicycle", "", "", false},
    };
    for (const auto& row : rows) {
        bool found = !row.found;
        EXPECT_EQ(GameControl::GetEntityText(row.definition, eTag(row.type), &found), row.text) << row.definition;
        EXPECT_EQ(found, row.found) << row.definition;
    }
}

// A breed's type text: its configured description, its human text, then
// the text of the entity's definition (the name itself with no entity).
TEST_F(HudSettings, ABreedsTypeNameFallsBackToItsEntitysDefinition)
{
    Write("interface/text/desc/entity.lng", "{tags \"t\" {\"truck\" \"Truck\"} {\"gun\" \"Gun\"}}\n");
    Write("interface/text/desc/human.lng", "{tags \"t\" {\"medic\" \"Medic\"}}\n");
    Mount();
    Lang::Load();
    eRegistryKey("units/scout/desc").SetValue("A scout");
    eEntity gun;
    gun.SetDefinitionName("gun");
    struct
    {
        const eEntity* entity;
        const char* name;
        const char* text;
    } const rows[] = {
        {&gun, "scout", "A scout"}, {&gun, "medic", "Medic"}, {&gun, "sapper", "Gun"},
        {nullptr, "truck", "Truck"}, {nullptr, "sapper", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GameControl::GetBreedTypeName(row.entity, row.name), row.text) << row.name;
}

TEST_F(HudSettings, TheSchemeFolderIsConfiguredOrFoundByItsSchemeFile)
{
    eEntity truck, cart, bike;
    truck.SetDefinitionName("truck");
    cart.SetDefinitionName("cart");
    bike.SetDefinitionName("bike");
    Write("interface/scene/structure/truck/scheme.tga", "x");
    Write("interface/scene/structure/bike/readme", "x");
    eRegistryKey("units/cart/structure").SetValue("Carts/Old");
    Mount();
    EXPECT_EQ(GameControl::GetEntitySchemePath(truck), "/interface/scene/structure/truck");
    EXPECT_EQ(GameControl::GetEntitySchemePath(cart), "/interface/scene/structure/carts/old")
        << "configured, whether it exists or not";
    EXPECT_EQ(GameControl::GetEntitySchemePath(bike), "") << "a folder without a scheme file";
}

// The cover icons come and go with the interface settings; a type without an
// alternate picture shows its plain one in both tables.
TEST_F(HudSettings, CoverIconsFallBackToThePlainPictureAndGoWithTheSettings)
{
    Velmorand::RunStartupRegistrations();
    struct eReleases
    {
        ~eReleases() { Velmorand::RunStartupReleases(); }
    } releases;
    const fs::path shipped = fs::path(TARRINE_SOURCE_DIR) / "data/resource/interface/scene/cover";
    ASSERT_TRUE(fs::exists(shipped / "look_left_e.tga")) << "the demo data is written at build time";
    fs::create_directories(folder / "interface/scene/cover");
    fs::copy_file(shipped / "look_left.tga", folder / "interface/scene/cover/look_left.tga");
    fs::copy_file(shipped / "look_left_e.tga", folder / "interface/scene/cover/look_left_e.tga");
    fs::copy_file(shipped / "open_lie.tga", folder / "interface/scene/cover/open_lie.tga");
    Mount();
    GameControl::LoadInterfaceSettings();
    EXPECT_NE(Cover::PlainIcon(1), nullptr);
    EXPECT_NE(Cover::AlternateIcon(1), nullptr);
    ASSERT_NE(Cover::PlainIcon(8), nullptr);
    ASSERT_NE(Cover::AlternateIcon(8), nullptr) << "no open_lie_e: the plain picture again";
    EXPECT_NE(Cover::AlternateIcon(8), Cover::PlainIcon(8)) << "a sprite of its own";
    EXPECT_EQ(Cover::PlainIcon(2), nullptr) << "a missing picture leaves the entry empty";
    EXPECT_EQ(Cover::AlternateIcon(2), nullptr);
    EXPECT_EQ(Cover::PlainIcon(13), nullptr) << "past the table";
    GameControl::RestartInterfaceAnimations();
    GameControl::ReleaseInterfaceSettings();
    EXPECT_EQ(Cover::PlainIcon(1), nullptr);
    EXPECT_EQ(Cover::AlternateIcon(8), nullptr);
}
