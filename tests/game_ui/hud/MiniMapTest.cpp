// The maps' settings file, marks, refresh deadlines and fog fill without a
// battle: views and colours read from "minimap.set", what is fatal in it,
// one batch per image however the views interleave, the deadlines drawing
// from the local generator only, and the fog texels.
#include "app/velmorand/eStartupTable.h"
#include "core/XRnd.h"
#include "core/eClockTicks.h"
#include "data/eSDLReader.h"
#include "game_ui/hud/eMiniMap.h"
#include "game_ui/hud/eMiniMapMarks.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "core/eEventMessage.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "profile/eSettings.h"
#include "render/sprites/eSprite.h"
#include "scene/eSceneClippers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace GameControl;

int64_t g_now = 1000;
int64_t FakeClock() { return g_now; }

class MiniMap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Velmorand::RunStartupRegistrations();
        folder = TestSupport::ScratchFolder("minimap");
        SetClockSource(&FakeClock);
    }
    void TearDown() override
    {
        SetClockSource(nullptr);
        IO::Repository::ReleaseResources();
        IO::Repository::Reset();
        Velmorand::RunStartupReleases();
    }
    // The settings file over the shipped pictures.
    void Settings(const std::string& text)
    {
        const fs::path path = folder / "interface/scene/minimap/minimap.set";
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        IO::Repository::Reset();
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
        IO::MountFolder(folder.string(), "resource/");
    }
    fs::path folder;
};

} // namespace

TEST_F(MiniMap, ViewsAndColoursComeFromTheFileAndRepeatedEntriesOverride)
{
    Settings("{minimap\n"
             " {View \"/interface/scene/action_visual/arrow\" {Props \"human\"} {Scale 2} {Scale 3}}\n"
             " {VIEW \"/interface/scene/action_visual/basis\" {Tags \"crate\"} {Props \"truck\"} {Color 0xFF102030}}\n"
             " {Colors {Self 0xFF00FF00} {enemy 0xFFFF0000} {Coop_ally 0xFF0000FF}}\n"
             "}\n");
    eMiniMapSettings settings;
    settings.Read();
    ASSERT_EQ(settings.Views().size(), 2u);
    const eMiniMapView& first = settings.Views()[0];
    EXPECT_FLOAT_EQ(first.scale, 3.0f) << "the later Scale holds";
    EXPECT_EQ(first.props, eTag("human"));
    EXPECT_TRUE(first.tags.IsEmpty());
    EXPECT_EQ(first.colour, 0xFFFFFFFFu);
    ASSERT_NE(first.image, nullptr);
    const eMiniMapView& second = settings.Views()[1];
    EXPECT_EQ(second.tags, eTag("crate"));
    EXPECT_EQ(second.props, eTag("truck"));
    EXPECT_EQ(second.colour, 0xFF102030u);
    EXPECT_FLOAT_EQ(second.scale, 1.0f);
    EXPECT_EQ(settings.Colours().self, 0xFF00FF00u);
    EXPECT_EQ(settings.Colours().enemy, 0xFFFF0000u);
    EXPECT_EQ(settings.Colours().coopAlly, 0xFF0000FFu);
    EXPECT_EQ(settings.Colours().ally, 0xFFFFFFFFu) << "unread colours stay white";
    EXPECT_EQ(settings.Colours().neutral, 0xFFFFFFFFu);
    // A new read starts empty.
    Settings("{minimap}\n");
    settings.Read();
    EXPECT_TRUE(settings.Views().empty());
    EXPECT_EQ(settings.Colours().self, 0xFFFFFFFFu);
}

TEST_F(MiniMap, AnUnknownBlockAnywhereIsFatal)
{
    const char* const files[] = {
        "{minimap {Legend 1}}\n",
        "{minimap {View \"/interface/scene/action_visual/arrow\" {Size 2}}}\n",
        "{minimap {Colors {Friend 0xFF000000}}}\n",
    };
    for (const char* text : files) {
        Settings(text);
        eMiniMapSettings settings;
        EXPECT_FATAL(settings.Read(), "unexpected token");
    }
}

// Marks sort by their image: two views of one picture, interleaved with a
// third, still draw in two batches.
TEST_F(MiniMap, MarksOfOneImageDrawInOneBatch)
{
    Settings("{minimap\n"
             " {View \"/interface/scene/action_visual/arrow\" {Props \"a\"}}\n"
             " {View \"/interface/scene/action_visual/basis\" {Props \"b\"}}\n"
             "}\n");
    eMiniMapSettings settings;
    settings.Read();
    const eMiniMapView& arrow = settings.Views()[0];
    const eMiniMapView& basis = settings.Views()[1];
    std::vector<eMiniMapMark> marks = {{&arrow, 1, {}}, {&basis, 2, {}}, {&arrow, 3, {}}, {&basis, 4, {}}};
    EXPECT_EQ(CountBatches(marks), 4u) << "unsorted";
    std::stable_sort(marks.begin(), marks.end(), [](const eMiniMapMark& a, const eMiniMapMark& b) {
        return a.view->image->GetMaterial() < b.view->image->GetMaterial();
    });
    EXPECT_EQ(CountBatches(marks), 2u);
    EXPECT_EQ(CountBatches({}), 0u);
}

TEST(MiniMapMark, PlacementScalesTurnsAQuarterOnAndTakesTheGroundPoint)
{
    const Matrix34 m = MarkPlacement(2.0f, Vector2(1, 0), Vector2(30, 40));
    EXPECT_NEAR(m.X.x, 0.0f, 1e-5f);
    EXPECT_NEAR(m.X.y, 2.0f, 1e-5f) << "heading +x turns the mark's x to +y";
    EXPECT_NEAR(m.Y.x, -2.0f, 1e-5f);
    EXPECT_EQ(m.T, Vector3(30, 40, 0));
}

// The refresh deadlines are the screen's: they never draw from, or tag,
// the synchronised generator, even while it is current.
TEST_F(MiniMap, DeadlinesDrawFromTheLocalGeneratorAndAdvanceByWholePeriods)
{
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    const uint32_t syncedSeed = XRnd::synced.Seed(), syncedCount = XRnd::synced.Count();
    const uint32_t localCount = XRnd::local.Count();
    eRealTimeDeadline deadline;
    EXPECT_TRUE(deadline.Due(150)) << "an unarmed deadline arms and answers";
    EXPECT_EQ(XRnd::synced.Seed(), syncedSeed);
    EXPECT_EQ(XRnd::synced.Count(), syncedCount);
    EXPECT_EQ(XRnd::local.Count(), localCount + 1);
    const int64_t armed = deadline.At();
    EXPECT_GE(armed, g_now);
    EXPECT_LT(armed, g_now + 150);
    g_now = armed - 1;
    EXPECT_FALSE(deadline.Due(150));
    g_now = armed + 400;
    EXPECT_TRUE(deadline.Due(150));
    EXPECT_EQ(deadline.At(), armed + 150) << "from the old deadline, not from now";
    XRnd::SetCurrent(previous);
}

TEST(MiniMapFog, HiddenTexelsTakeTheFogAndTheRestIsClear)
{
    uint32_t texels[4 * 2] = {};
    // Hidden where x >= 50 of a 0..100 box.
    eMiniMap::FillFog(texels, 4, 2, Vector2(0, 0), Vector2(100, 100), 0xA0112233u, 0x00112233u,
                      [](const Vector3& p) { return p.x >= 50.0f; });
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(texels[j * 4 + i], i >= 2 ? 0xA0112233u : 0x00112233u) << i << "," << j;
    // Without haze both values are 0: the overlay is fully transparent.
    eMiniMap::FillFog(texels, 4, 2, Vector2(0, 0), Vector2(100, 100), 0u, 0u, [](const Vector3&) { return true; });
    for (uint32_t t : texels)
        EXPECT_EQ(t, 0u);
}

// A map whose limits have no area (the "[auto]" clipper of a fresh scene)
// gives no scale: no division by zero, the map draws nothing and a click
// finds no point.
TEST_F(MiniMap, ABoxOfNoAreaGivesNoScaleAndNoPoint)
{
    Settings("{minimap}\n");
    Scene::Clippers().Reset();
    eMiniMap map;
    map.SetSize(180, 180);
    map.LoadSettings();
    ASSERT_NE(map.MapSprite(), nullptr) << "the fallback picture";
    EXPECT_EQ(map.ScaleX(), 0.0f);
    EXPECT_EQ(map.ScaleY(), 0.0f);
    EXPECT_TRUE(std::isfinite(map.FitScale()));
    const Vector3 point = map.WorldAt({90, 90});
    EXPECT_EQ(point, Vector3(0, 0, 0));
}

// The large map's option events, one table: wheel turns clamp the scale to
// 0.1 .. 0.7, opacity steps to 0.2 .. 1, percents set either, and each
// change reaches the profile's options and marks them for saving.
TEST_F(MiniMap, TheLargeMapsOptionEventsClampAndReachTheProfile)
{
    Settings("{minimap}\n");
    // Made as the factory would, without the device-bound pictures of its creation.
    eMap large;
    eMap* map = &large;
    EXPECT_TRUE(map->IsLarge());
    {
        std::unique_ptr<eDialog> made(GUI::ConstructDialog("largemap"));
        EXPECT_NE(dynamic_cast<eMap*>(made.get()), nullptr);
    }
    for (int32_t id = eMiniMap::kEventWheel; id <= eMiniMap::kEventShown; ++id)
        map->Subscribe(id);
    User::eSettings::eBigMap& options = User::LiveSettings().bigMap;
    const User::eSettings::eBigMap saved = options;
    struct eCase
    {
        int32_t event;
        intptr_t parameter;
        float scale, opacity;
    };
    const eCase cases[] = {
        {eMiniMap::kEventWheel, 3, 0.7f, 1.0f},           {eMiniMap::kEventWheel, -20, 0.1f, 1.0f},
        {eMiniMap::kEventWheel, 2, 0.2f, 1.0f},           {eMiniMap::kEventOpacityStep, -10, 0.2f, 0.2f},
        {eMiniMap::kEventOpacityStep, 2, 0.2f, 0.6f},     {eMiniMap::kEventScaleSet, 45, 0.45f, 0.6f},
        {eMiniMap::kEventOpacitySet, 80, 0.45f, 0.8f},
    };
    int scaleChanges = 0;
    struct eCounter : eEventable
    {
        int* count = nullptr;
        void OnEvent(eEventMessage& message) override { *count += message.id == eMiniMap::kEventScaleChanged; }
    } counter;
    counter.count = &scaleChanges;
    counter.Subscribe(eMiniMap::kEventScaleChanged);
    // From the defaults: scale 0.6, opacity 1.
    options = User::eSettings::eBigMap();
    map->LoadSettings();
    for (const eCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.event << " " << c.parameter);
        eEventMessage(c.event, c.parameter).Send();
        EXPECT_NEAR(map->Scale(), c.scale, 1e-5f);
        EXPECT_NEAR(map->Opacity(), c.opacity, 1e-5f);
        EXPECT_NEAR(options.scale, c.scale, 1e-5f);
        EXPECT_NEAR(options.opacity, c.opacity, 1e-5f);
        EXPECT_TRUE(map->OptionsChanged());
    }
    EXPECT_EQ(scaleChanges, 3) << "one per wheel turn";

    // Clickable and shown set the map's mouse and wheel bits.
    EXPECT_FALSE(map->HasInputFlag(eDialog::InputHitTest));
    eEventMessage(eMiniMap::kEventClickable, 1).Send();
    EXPECT_TRUE(options.clickable);
    eEventMessage(eMiniMap::kEventShown, 0).Send();
    EXPECT_TRUE(map->HasInputFlag(eDialog::InputHitTest));
    EXPECT_FALSE(map->HasInputFlag(eDialog::InputWheel));
    eEventMessage(eMiniMap::kEventClickable, 0).Send();
    eEventMessage(eMiniMap::kEventShown, 1).Send();
    EXPECT_TRUE(map->HasInputFlag(eDialog::InputHitTest));
    EXPECT_TRUE(map->HasInputFlag(eDialog::InputWheel));
    // The wheel over the shown map turns into a wheel event.
    map->OnMouseWheel(-1);
    EXPECT_NEAR(map->Scale(), 0.4f, 1e-5f);
    eEventMessage(eMiniMap::kEventShown, 0).Send();
    map->OnMouseWheel(-1);
    EXPECT_NEAR(map->Scale(), 0.4f, 1e-5f) << "not while hidden";
    options = saved;
}

// A stored position of (0, 0) centres the window; any other is its centre,
// held inside the desktop.
TEST_F(MiniMap, TheLargeMapsWindowStandsWhereTheProfileSays)
{
    Settings("{minimap}\n");
    User::eSettings::eBigMap& options = User::LiveSettings().bigMap;
    const User::eSettings::eBigMap saved = options;
    const Point2i desktop = GUI::GetScreenSize();
    eDialog screen;
    screen.SetSize(desktop.x, desktop.y);
    eDialog window;
    window.SetParent(&screen);
    window.SetSize(300, 200);
    eMap large;
    eMap* map = &large;
    map->SetParent(&window);
    struct eCase
    {
        tPoint2<int> stored;
        Point2i corner;
    };
    const eCase cases[] = {
        {{0, 0}, {eDialog::kCentre, eDialog::kCentre}},
        {{400, 300}, {250, 200}},
        {{-50, 20}, {-150, -80}},
        {{desktop.x + 500, desktop.y + 500}, {desktop.x - 150, desktop.y - 100}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.x << "," << c.stored.y);
        options.position = c.stored;
        map->LoadSettings();
        if (c.corner.x == eDialog::kCentre) {
            EXPECT_NEAR(window.X() + 150, desktop.x / 2, 1);
            EXPECT_NEAR(window.Y() + 100, desktop.y / 2, 1);
            continue;
        }
        // Off the desktop the centre comes back to its edge.
        const Point2i expected{std::clamp(c.corner.x + 150, 0, desktop.x) - 150,
                               std::clamp(c.corner.y + 100, 0, desktop.y) - 100};
        EXPECT_EQ(window.X(), expected.x);
        EXPECT_EQ(window.Y(), expected.y);
    }
    map->SetParent(nullptr);
    window.SetParent(nullptr);
    options = saved;
}
