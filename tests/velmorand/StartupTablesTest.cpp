// The small start-up tables as data, checked after the start-up table has
// run: the skip and kind rules of folder mounting, the named colours and the
// derived unit constants every module shares, the render layers' factories
// in their registration order, and the value types, inventory operations
// and able flags with their fixed numbers.
#include "app/velmorand/eStartupTable.h"
#include "core/eCRC32.h"
#include "core/eRGBAColor.h"
#include "core/eTag.h"
#include "core/eVector.h"
#include "core/tPoint2.h"
#include "data/eDDAIdList.h"
#include "data/eDDAString.h"
#include "data/eDDAType.h"
#include "data/eDDATypeRegistry.h"
#include "data/eDDAValue.h"
#include "device/eUnits.h"
#include "gui/eStringKey.h"
#include "io/eIOInit.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "render/eLayer.h"
#include "gui/ePageScripts.h"
#include "core/eEventDispatcher.h"
#include "game_ui/frontend/eShutdownManager.h"
#include "scene/battle/eSceneDraw.h"
#include "visuals/ePoolDeclarations.h"
#include "script/events/eScriptCore.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryOperation.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

class StartupTables : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Velmorand::RunStartupRegistrations(); }
    static void TearDownTestSuite() { Velmorand::RunStartupReleases(); }
};

uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// Folder mounting's extension rules: names compare normalised, ".ply" and
// ".mtl" are always kept, and the kind follows the extension.
TEST_F(StartupTables, MountedFileExtensions)
{
    struct eSkip
    {
        const char* extension;
        bool skipped;
    };
    const eSkip skips[] = {{".backup", true}, {".scc", true},  {".s_tmp", true}, {".s_msg", true},
                           {".org", true},    {".s_bcp", true}, {".msg", true},   {".txt", true},
                           {".TXT", true},    {".Backup", true}, {".ply", false},  {".mtl", false},
                           {".set", false},   {".pak", false}};
    for (const eSkip& skip : skips)
        EXPECT_EQ(IO::IsSkippedExtension(skip.extension), skip.skipped) << skip.extension;

    struct eKind
    {
        const char* name;
        int kind;
    };
    const eKind kinds[] = {{"a.ebm", 1}, {"a.tex", 1}, {"a.ply", 3},  {"a.anm", 5}, {"a.wav", 2},
                           {"a.sbr", 4}, {"a.dds", 0}, {"A.WAV", 2},  {"a", 0},     {"a.mtl", 0}};
    for (const eKind& kind : kinds)
        EXPECT_EQ(eResource::KindOf(kind.name), kind.kind) << kind.name;
}

TEST_F(StartupTables, NamedColoursInAnyCase)
{
    struct eColour
    {
        const char* name;
        uint32_t argb;
    };
    const eColour colours[] = {
        {"black", 0xFF000000},    {"dblue", 0xFF00007F},   {"dgred", 0xFF7F0000},  {"dgreen", 0xFF007F00},
        {"dcyan", 0xFF007F7F},    {"dmagenta", 0xFF7F007F}, {"dyellow", 0xFF7F7F00}, {"dgray", 0xFF3F3F3F},
        {"gray", 0xFF7F7F7F},     {"blue", 0xFF0000F0},    {"red", 0xFFFF0000},    {"green", 0xFF00FF00},
        {"cyan", 0xFF00FFFF},     {"magenta", 0xFFFF00FF}, {"yellow", 0xFFFFFF00}, {"white", 0xFFFFFFFF},
    };
    for (const eColour& colour : colours) {
        std::string upper = colour.name;
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(ColorFromText(colour.name), eRGBAColor::FromWord(colour.argb)) << colour.name;
        EXPECT_EQ(ColorFromText(upper.c_str()), eRGBAColor::FromWord(colour.argb)) << upper;
        EXPECT_STREQ(ColorToText(eRGBAColor::FromWord(colour.argb)), colour.name);
    }
    EXPECT_EQ(ColorFromText("DgReD"), eRGBAColor::FromWord(0xFF7F0000));
    EXPECT_NE(ColorFromText("dred"), eRGBAColor::FromWord(0xFF7F0000));
    // The standard reflected table.
    EXPECT_EQ(CRC32::Table()[1], 0x77073096u);
    EXPECT_EQ(CRC32::Table()[255], 0x2D02EF8Du);
}

// Lengths in metres times the metre constant, and the angle family from a
// module's own full turn, each exactly the single-precision value.
TEST_F(StartupTables, DerivedConstantsAreExactSinglePrecisionValues)
{
    const float metre = Units::UnitsPerMetre;
    EXPECT_EQ(Bits(10.0f * metre), Bits(200.0f));
    EXPECT_EQ(Bits(1.64f * metre), Bits(32.8f));
    EXPECT_EQ(Bits(metre + metre), Bits(40.0f));
    struct eLength
    {
        float metres;
        float units;
    };
    // The soldier size family after its first seven.
    const eLength soldier[] = {{1.31f, 26.199999f}, {1.26f, 25.2f}, {1.6f, 32.0f},  {1.47f, 29.400002f},
                               {1.16f, 23.199999f}, {0.54f, 10.8f}, {0.4f, 8.0f},   {0.85f, 17.0f},
                               {1.35f, 27.0f},      {0.45f, 9.0f},  {1.5f, 30.0f},  {1.05f, 21.0f}};
    for (const eLength& length : soldier)
        EXPECT_EQ(Bits(length.metres * metre), Bits(length.units)) << length.metres;
    const float sum = 0.6f * metre + 0.1f * metre;
    EXPECT_FLOAT_EQ(sum * 1.7320508f * 0.5f, 12.124355f);

    const float turn = 6.2831855f;
    EXPECT_EQ(Bits(turn * 0.5f), Bits(3.1415927f));
    EXPECT_EQ(Bits(turn * 0.25f), Bits(1.5707964f));
    EXPECT_EQ(Bits(turn * 0.0027777778f), Bits(0.017453294f));
    EXPECT_EQ(Bits(360.0f / turn), Bits(57.295776f));
    EXPECT_EQ(Bits(Units::DegreesPerRadian), Bits(57.295776f));
    EXPECT_EQ(Bits(Units::RadiansPerDegree), Bits(0.017453294f));
    EXPECT_EQ(Bits(Units::MsPerSecond), Bits(1000.0f));
    EXPECT_EQ(int(0.3f * Units::MsPerSecond), 300);
}

// Every id of the layer table has its one factory, registered in the
// modules' start-up order; -1 and 21 are no layers.
TEST_F(StartupTables, RenderLayerFactoriesInRegistrationOrder)
{
    const int32_t order[] = {17, -5, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 16, 18, 19, 20, 9, 15, -6, -4, -2, -3};
    const Render::eLayerFactory* record = Render::FirstLayerFactory();
    for (int32_t id : order) {
        ASSERT_NE(record, nullptr) << id;
        ASSERT_NE(Render::LayerName(id), nullptr) << id;
        EXPECT_STREQ(record->name, Render::LayerName(id));
        record = record->next;
    }
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(Render::LayerName(-1), nullptr);
    EXPECT_EQ(Render::LayerName(21), nullptr);
    EXPECT_FATAL(Render::CreateLayer(21), "Render layer 21 has no factory");
}

TEST_F(StartupTables, ValueTypesInTheirOrder)
{
    const DDA::TypeDescriptor types[] = {
        DDA::TypeOf<bool>(),          DDA::TypeOf<int>(),         DDA::TypeOf<float>(),
        DDA::TypeOf<std::string>(),   DDA::TypeOf<eTag>(),        DDA::TypeOf<DDA::eString>(),
        DDA::TypeOf<IO::eResourceName>(), DDA::TypeOf<tPoint2<int>>(), DDA::TypeOf<Vector2>(),
        DDA::TypeOf<Vector3>(),       DDA::TypeOf<eRGBAColor>(),
        // The project's own three, then the GUI's list of texts.
        DDA::TypeOf<int64_t>(),       DDA::TypeOf<std::vector<std::string>>(), DDA::TypeOf<eIdInString<int>>(),
        DDA::TypeOf<std::vector<eStringKey>>(),
    };
    const std::vector<DDA::eTypeRegistration>& registered = DDA::TypeRegistrations();
    ASSERT_GE(registered.size(), std::size(types));
    for (size_t i = 0; i < std::size(types); ++i)
        EXPECT_TRUE(DDA::SameType(registered[i].type, types[i])) << i << ": " << DDA::TypeName(registered[i].type);
    EXPECT_FATAL(DDA::RegisterType(DDA::TypeOf<bool>(), registered[0].fromText, registered[0].toText),
                 "Type already registered");
}

TEST_F(StartupTables, InventoryOperationsInAnyCase)
{
    const char* names[] = {"UseItem",      "Xchange",       "Unmount",        "PutFromRight", "_PutFromRight",
                           "PutFromLeft",  "UnmountRight",  "SwapHands",      "TakeToRight",  "PrepareForItem",
                           "FreeHands",    "_DropFromHand", "DropFromHand",   "DropToGround", "PickupToRight"};
    for (const char* name : names) {
        Inventory::eOperation* prototype = Inventory::FindOperationPrototype(name);
        ASSERT_NE(prototype, nullptr) << name;
        std::string upper = name;
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(Inventory::FindOperationPrototype(upper.c_str()), prototype) << upper;
    }
    EXPECT_EQ(Inventory::FindOperationPrototype("PutFromBack"), nullptr);
}

TEST_F(StartupTables, AbleFlagsHaveTheirFixedNumbers)
{
    const char* names[] = {"crew",     "ally_crew",      "any_crew",   "repair",         "repaired",
                           "talk",     "select",         "fight",      "personage",      "recruit",
                           "unmask",   "emit_on_attack", "emit_passangers_on_enemy", "emit_crew_on_injure",
                           "emit_on_mandie", "burning",  "sinking"};
    for (int number = 0; number < int(std::size(names)); ++number) {
        EXPECT_EQ(eActor::FindAbleFlag(eTag(names[number])), number) << names[number];
        // Registering a present name gives its number back.
        EXPECT_EQ(eActor::RegisterAbleFlag(eTag(names[number])), number) << names[number];
    }
    EXPECT_EQ(Actor::AbleCrew, 0);
    EXPECT_EQ(Actor::AbleSinking, 16);
}

namespace {

template <class Creator>
std::string Keys(const std::map<std::string, Creator>& registry)
{
    std::string keys;
    for (const auto& entry : registry)
        keys += entry.first + " ";
    return keys;
}

} // namespace

// The event-script elements: the global set every core falls back to, and
// the page-script core's own, where "button" is both an event and an action.
TEST_F(StartupTables, EventScriptElementsOfTheGlobalSetAndThePageCore)
{
    EXPECT_EQ(Keys(Script::GlobalActions()), "call con dda delay delay_effect delay_ex if inherited kill_delay log set ");
    EXPECT_EQ(Keys(Script::GlobalEvaluators()), "add eq itos ");
    EXPECT_EQ(Keys(Script::GlobalEvents()), "effect ");
    const Script::eCorePage& page = Script::PageCore();
    EXPECT_EQ(Keys(page.eventRegistry), "button create destroy end key ");
    EXPECT_EQ(Keys(page.actionRegistry),
              "align button button_arrange dialog dialog_close location location_percent navigation page_back "
              "picture scroller size size_percent text ");
    EXPECT_TRUE(page.evaluatorRegistry.empty());
    // The page's names are its own: the global set has none of them.
    for (const auto& entry : page.actionRegistry)
        EXPECT_EQ(Script::GlobalActions().count(entry.first), 0u) << entry.first;
}

namespace {

template <class T>
bool SubscribedObjectOf(int32_t id)
{
    const std::vector<eEventable*>* list = eEventDispatcher::Instance().Subscribers(id);
    if (!list)
        return false;
    for (eEventable* object : *list)
        if (object && dynamic_cast<T*>(object))
            return true;
    return false;
}

} // namespace

// The objects built without a constructor call follow their events from
// the start on (the voice queue, the control's initialiser and the load
// detector come with their modules; the modal stack follows 105 from the
// desktop's creation, before which no dialog can be modal).
TEST_F(StartupTables, StaticObjectsFollowTheirEvents)
{
    EXPECT_TRUE(SubscribedObjectOf<Render::eManageDeclarations>(103));
    EXPECT_TRUE(SubscribedObjectOf<Render::eManageDeclarations>(104));
    EXPECT_TRUE(SubscribedObjectOf<Scene::eScreenShotView>(1037));
    EXPECT_TRUE(SubscribedObjectOf<Scene::eScreenShotView>(1038));
    EXPECT_TRUE(SubscribedObjectOf<GUI::eShutdownManager>(1));
    EXPECT_TRUE(SubscribedObjectOf<GUI::eShutdownManager>(5));
}
