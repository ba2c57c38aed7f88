// Rail segments in a running scene: switching and toggling with views,
// animation and events, the lock, the broken state, out-of-range active
// paths, the railway list, straight, curved and degenerate trajectories,
// the debug drawing, the reader's refusals and errors, the actions and the
// switch state through a saved game.
#include "SceneFixture.h"

#include "../render/ImageTestSupport.h"

#include "animation/eBoneAnimationSystem.h"
#include "animation/eView.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "data/eSDLWriter.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "geometry/trace/eTraceVolume.h"
#include "io/eIOStreamMemory.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eRenderDevice.h"
#include "render/eLineMesh.h"
#include "scene/eSceneDebugLines.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneValues.h"
#include "units/chassis/eChassisRailway.h"
#include "units/extenders/eRailway.h"
#include "units/chassis/eTrajectory.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace SceneTest;
using Entity::eRailway;

namespace {

// Builds rail segments from short definition texts and drives them in a live scene with a
// recording render device. Most tests begin a map, reach a segment by entity id, change its path
// or its broken state, and then look at what follows from that: the views shown, the console lines
// its events print, the trajectory it answers with, the text it saves. Segments enter one global
// list when they are initialised and leave it with their entity, and the search tests measure that
// whole list as the reference for the faster searches. Tables of cases are often run on the same
// entity, so their order matters.
constexpr const char* kSaves = "@/profiles/tester/save/";

// Path 0 straight along x, path 1 an arc off to the left through (50, 10);
// the "blade" bone is what the shipped switch animation moves.
const char kSwitch[] = R"({game_entity
  {Skeleton {Bone "b"
    {SpriteView {Name "right"}} {SpriteView {Name "left"}} {SpriteView {Name "working"}} {SpriteView {Name "broken"}}
    {Bone "blade"}
    {Animation {sequence "switch" {file "/anim/t/switch.anm"}}}}}
  {Props "rail"}
  {Extender "railway" {LinkPoint 0 0} {LinkPoint 100 0} {LinkPoint 50 10} {LinkPoint 100 40} {Path 0 1} {Path 0 2 3}}})";
// The same switch set to its left way by its definition.
const char kSwitchLeft[] = R"({game_entity
  {Skeleton {Bone "b" {SpriteView {Name "right"}} {SpriteView {Name "left"}}}}
  {Extender "railway" {LinkPoint 0 0} {LinkPoint 100 0} {LinkPoint 50 10} {LinkPoint 100 40} {Path 0 1} {Path 0 2 3}
    {ActivePath 1}}})";
// One path only, so this segment is no switch: it has "working" in place of "right" and "left".
const char kTrack[] = R"({game_entity
  {Skeleton {Bone "b" {SpriteView {Name "working"}} {SpriteView {Name "broken"}}}}
  {Props "rail"}
  {Extender "railway" {LinkPoint 0 0} {LinkPoint 50 0} {Path 0 1}}})";
// One link point and no path. Such a segment exists in the scene but never enters the railway
// list.
const char kBare[] = R"({game_entity {Skeleton {Bone "b"}} {Extender "railway" {LinkPoint 0 0}}})";
// The pivot of the first sprite view's sprite (its picture's axis, in
// pixels) moves every link point back; the view's offset plays no part.
const char kPivot[] = R"({game_entity {Skeleton {Bone "b" {SpriteView {Name "s"} {Sprite "/t/rail.ebm"} {Offset 30 20 0}}}}
  {Extender "railway" {LinkPoint 10 4} {LinkPoint 60 4} {Path 0 1}}})";

// Makes a one-path segment from three link points given as "x y" texts. The path runs from a to c,
// and b is the point in between that fixes the circle.
std::string Arc(const char* a, const char* b, const char* c)
{
    return std::string(R"({game_entity {Skeleton {Bone "b"}} {Extender "railway" {LinkPoint )") + a + "} {LinkPoint " +
           b + "} {LinkPoint " + c + "} {Path 0 1 2}}}";
}

// Reaches entities through the "rail" in their Props, so kSwitch and kTrack respond while
// kSwitchLeft, which has no Props, raises nothing. The con commands print a line that the tests
// count in the log, which makes an event visible. "throw" gives no path and toggles; "throw_left"
// asks for path 1.
const char kInteractions[] = R"({entities
  {"rail"
    {on "throw" {rail_switch}}
    {on "throw_left" {rail_switch 1}}
    {on "wreck" {rail_break}}
    {on "switch_right" {con "rail: right"}}
    {on "switch_left" {con "rail: left"}}}
})";

// Every line handed to it.
class eLines : public TraceVolume::eLineSink
{
public:
    struct eLine
    {
        Vector3 a, b;
        uint32_t colour;
    };
    bool AddLine(const Vector3& a, const Vector3& b, uint32_t colour) override
    {
        lines.push_back({a, b, colour});
        return true;
    }
    std::vector<eLine> lines;
};

// Counts log lines, not occurrences: a line that holds the text twice adds one.
int Count(const TestSupport::LogCapture& log, const std::string& text)
{
    int n = 0;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        n += line.text.find(text) != std::string::npos;
    return n;
}

// Scene fixture with a render device and the railway definitions in place. Its helpers find
// segments by id and turn what a segment shows, plays, saves or is listed as into plain values for
// the case tables.
class RailwayTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        // The debug lines take a vertex buffer of a device that records.
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
        // The shipped animation is registered under the name that kSwitch's sequence asks for, so
        // the switch tests play the real blade movement.
        IO::Repository::RegisterFile(TARRINE_SOURCE_DIR "/data/resource/anim/demo/rail_switch.anm",
                                     IO::RepositoryKey("/anim/t/switch.anm"));
        Put("/entity/t/switch.def", kSwitch);
        Put("/entity/t/switch_left.def", kSwitchLeft);
        Put("/entity/t/track.def", kTrack);
        Put("/entity/t/bare.def", kBare);
        Put("/entity/t/pivot.def", kPivot);
        Put("/t/rail.tga", ImageTest::eTarga::White(16, 8));
        // The axis 10 4 is the pivot that kPivot relies on: its first link point 10 4 minus the
        // pivot lands on the entity's own position.
        Put("/t/rail.ebm", R"({bitmap {Axis 10 4} {Frame "rail.tga"}})");
        Put("/entity/t/collinear.def", Arc("0 0", "50 0", "100 0"));
        // Off the line by 0.0001 over a length of 100. The circle through these points would be
        // enormous, so the segment is expected to be treated as a straight line.
        Put("/entity/t/nearly.def", Arc("0 0", "50 0.0001", "100 0"));
        Put("/entity/t/tiny.def", Arc("0 0", "0.001 0.001", "0.002 0"));
        // The height 20.710678 is 50 * (sqrt(2) - 1), which makes the arc a quarter of a circle of
        // radius 70.71 centred at (50, -50).
        Put("/entity/t/curve.def", Arc("0 0", "50 20.710678", "100 0"));
        Put("/set/interaction_entity/entity.set", kInteractions);
        Put("/set/interaction_terrain/effects.set", "{effects}");
    }
    // The two scene values are global and would carry over into the next test. The scene is torn
    // down while the render device is still set; then the global pointer is cleared, and only
    // after that is the wrapper it pointed to destroyed.
    void TearDown() override
    {
        Entity::v_rails.value = 0;
        Scene::SetCurrentManagerValue(0);
        eSceneFixture::TearDown();
        SetRenderDevice(nullptr);
        wrapper.reset();
    }
    // Declared before the wrapper, which holds its address. Members are destroyed in reverse
    // order, so the device outlives the wrapper.
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
    void Begin(const std::string& map)
    {
        Start(map);
        ASSERT_NE(Scene::GetScene(), nullptr);
        manager->BeginPlay();
    }
    static eGameEntity& At(uint16_t id)
    {
        eGameEntity* entity = Scene::FindEntityById(id);
        EXPECT_NE(entity, nullptr) << id;
        return *entity;
    }
    static eRailway& Rail(uint16_t id) { return *eRailway::OfEntity(&At(id)); }
    // Gives the extender of the definition itself, not of a placed copy. It serves as the
    // reference for saving and as the first holder of the shared rail description.
    static eRailway& DefinitionOf(const char* name)
    {
        return *eRailway::OfEntity(Entity::FindRawEntity(name));
    }
    // Shown: the view is there and not hidden.
    static bool Shown(uint16_t id, const char* name)
    {
        // One view of that name that is not hidden is enough. A name the skeleton does not have
        // gives false, the same answer as a hidden view.
        bool shown = false;
        At(id).GetSkeleton()->ForEachView(-1, [&](eView& view) {
            if (view.GetName() == eTag(name))
                shown = shown || !view.HasFlag(eView::FlagHidden);
        });
        return shown;
    }
    // Null when the bone is not there or when no "switch" animation is active on it, so a caller
    // can tell a switch at rest from one in motion.
    static Bone::eAnimator* Switching(uint16_t id)
    {
        eBone* bone = At(id).GetSkeleton()->FindBone(eTag("b"));
        return bone ? bone->GetAnimationSystem()->FindActive(eTag("switch")) : nullptr;
    }
    // With a definition as reference the text holds only what differs from it, and is empty when
    // nothing does.
    static std::string Saved(eRailway& railway, const Entity::eExtender* reference)
    {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        railway.Save(writer, reference);
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    static void Quants(int n)
    {
        for (int i = 0; i < n; ++i)
            eQuantControl::Instance().RunQuant();
    }
    // Compares addresses and never looks behind them, so it can also be asked about a segment that
    // has already been destroyed.
    static int Listed(const eRailway* railway)
    {
        const auto& list = eRailway::List();
        return int(std::count(list.begin(), list.end(), railway));
    }
};

// Two kSwitch copies, one of them with a path beyond its last, a plain track, a segment without a
// path, and a switch whose definition starts on path 1. Of the five, only 0x12 stays out of the
// railway list.
const char kMap[] = R"(
  {Entity "switch" 0x10 {Position 1000 1000}}
  {Entity "track" 0x11 {Position 1000 1200}}
  {Entity "bare" 0x12 {Position 1000 1400}}
  {Entity "switch" 0x13 {Position 1000 1600} {Extender "railway" {ActivePath 5}}}
  {Entity "switch_left" 0x14 {Position 1000 1800}}
)";

TEST_F(RailwayTest, SwitchingTogglingBreakingAndTheirViews)
{
    Begin(kMap);
    TestSupport::LogCapture log;
    // Each case starts from the state the one before left on the same entity, so the rows for 0x10
    // are one continuous story and cannot be reordered freely.
    struct eCase
    {
        const char* name;
        uint16_t id;
        std::function<void(eRailway&)> act;
        int32_t path;
        std::vector<const char*> shown, hidden;
        const char* event; // the console line of the event raised, or null
    };
    const eCase cases[] = {
        {"a spawned switch starts on path 0", 0x10, [](eRailway&) {}, 0, {"right"}, {"left", "broken"}, nullptr},
        {"a toggle flips 0 to 1", 0x10, [](eRailway& r) { r.SetActivePath(-1); }, 1, {"left"}, {"right"},
         "rail: left"},
        {"a toggle flips 1 back to 0", 0x10, [](eRailway& r) { r.SetActivePath(-1); }, 0, {"right"}, {"left"},
         "rail: right"},
        {"a path beyond the last is the last", 0x10, [](eRailway& r) { r.SetActivePath(7); }, 1, {"left"},
         {"right"}, "rail: left"},
        {"the same path again only shows its view", 0x10, [](eRailway& r) { r.SetActivePath(1); }, 1, {"left"},
         {"right"}, nullptr},
        {"a locked switch does not move", 0x10,
         [](eRailway& r) {
             r.Lock(true);
             r.SetActivePath(0);
             EXPECT_TRUE(r.IsLocked());
             r.Lock(false);
             // The second unlock has no lock to match. If it were counted down to -1, the next
             // Lock would only bring the count back to 0 and the switch would read as free; the
             // expectation after that Lock rules this out.
             r.Lock(false);
             EXPECT_FALSE(r.IsLocked()) << "an unlock without its lock leaves it free";
             r.Lock(true);
             EXPECT_TRUE(r.IsLocked());
             r.Lock(false);
             EXPECT_FALSE(r.IsLocked());
         },
         1, {"left"}, {"right"}, nullptr},
        {"broken, every way is hidden", 0x10, [](eRailway& r) { r.SetBroken(true); }, 1, {"broken"},
         {"right", "left", "working"}, nullptr},
        {"switching a broken one stores the path and shows nothing", 0x10,
         [](eRailway& r) { r.SetActivePath(0); }, 0, {"broken"}, {"right", "left"}, nullptr},
        {"repaired, the stored path's view comes back", 0x10, [](eRailway& r) { r.SetBroken(false); }, 0,
         {"right"}, {"broken", "left"}, nullptr},
        {"a one-path toggle stores 0 and shows working", 0x11, [](eRailway& r) { r.SetActivePath(-1); }, 0,
         {"working"}, {"broken"}, nullptr},
        {"ActivePath 5 is clamped at initialisation", 0x13, [](eRailway&) {}, 1, {"left"}, {"right"}, nullptr},
        {"a definition's path 1 is the copies' too", 0x14, [](eRailway&) {}, 1, {"left"}, {"right"}, nullptr},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier rows print the same lines, so only the growth caused by this row counts. It has
        // to be read before the action runs.
        const int before = c.event ? Count(log, c.event) : 0;
        eRailway& railway = Rail(c.id);
        c.act(railway);
        EXPECT_EQ(railway.GetActivePath(), c.path);
        for (const char* view : c.shown)
            EXPECT_TRUE(Shown(c.id, view)) << view;
        for (const char* view : c.hidden)
            EXPECT_FALSE(Shown(c.id, view)) << view;
        if (c.event) {
            EXPECT_EQ(Count(log, c.event), before + 1);
        }
    }
}

// The editor's properties: "switch" only on a switch, "broken" on every segment.
TEST_F(RailwayTest, TheSwitchAndBrokenPropertiesSwitchAndBreak)
{
    Begin(kMap);
    // Sets a property on the extender directly, so the path is the bare property name without
    // "railway/" in front. The expected result tells whether the segment has such a property at
    // all.
    auto set = [](eRailway& railway, const char* name, auto v, bool expected) {
        DDA::ePropertyPath path(name);
        path.SetTrailing(false);
        DDA::eValue value;
        DDA::Pack(v, value);
        EXPECT_EQ(DDA::SetProperty(railway, path, value, nullptr), expected) << name;
    };
    eRailway& switchRail = Rail(0x10);
    set(switchRail, "switch", 1, true);
    EXPECT_EQ(switchRail.GetActivePath(), 1);
    EXPECT_TRUE(Shown(0x10, "left"));
    set(switchRail, "broken", true, true);
    EXPECT_TRUE(switchRail.IsBroken());
    EXPECT_TRUE(Shown(0x10, "broken"));
    set(switchRail, "broken", false, true);
    EXPECT_TRUE(Shown(0x10, "left"));
    // The path chosen before the break was kept, so repairing brings "left" back without setting
    // the switch again.
    EXPECT_FALSE(Shown(0x10, "broken"));
    set(Rail(0x11), "switch", 1, false);
    EXPECT_EQ(Rail(0x11).GetActivePath(), 0) << "a one-path segment has no switch";
}

TEST_F(RailwayTest, TrajectoriesDistancesAndTheBrokenAnswer)
{
    Begin(R"(
  {Entity "switch" 0x10 {Position 1000 1000}}
  {Entity "switch" 0x11 {Position 2000 1000} {Turn 90}}
  {Entity "collinear" 0x12 {Position 1000 2000}}
  {Entity "nearly" 0x13 {Position 1000 2200}}
  {Entity "tiny" 0x14 {Position 1000 2400}}
  {Entity "curve" 0x15 {Position 1000 2600}}
  {Entity "pivot" 0x16 {Position 1000 2800}}
)");
    // Query and nearest are in map coordinates, so each includes the entity's position from the
    // map above.
    struct eCase
    {
        const char* name;
        uint16_t id;
        int path;
        bool arc;
        Vector2 query, nearest;
        float distance; // squared
    };
    // The distances are squared: from (1050, 1030) to the straight way at y 1000 is 30, hence 900.
    // Past the end at x 1100, the query at x 1200 is 100 away, hence 10000. The entity turned by
    // 90 has its way along y, from (2000, 1000) to (2000, 1100). For "curve" the nearest point is
    // the top of the arc at y 2620.71, about 29.29 below the query.
    const eCase cases[] = {
        {"path 0 is the straight way", 0x10, 0, false, {1050, 1030}, {1050, 1000}, 900.0f},
        {"past its end the end is nearest", 0x10, 0, false, {1200, 1000}, {1100, 1000}, 10000.0f},
        {"path 1 is the arc from the first to the last point", 0x10, 1, true, {1100, 1040}, {1100, 1040}, 0.0f},
        {"turned a quarter, the way runs up y", 0x11, 0, false, {2000, 1050}, {2000, 1050}, 0.0f},
        {"three points on a line make a line", 0x12, 0, false, {1050, 2010}, {1050, 2000}, 100.0f},
        {"nearly on a line is a line too", 0x13, 0, false, {1100, 2200}, {1100, 2200}, 0.0f},
        {"a tiny circle is an arc all the same", 0x14, 0, true, {1000.001f, 2400.001f}, {1000.001f, 2400.001f}, 0.0f},
        {"the shorter arc over the top of the circle", 0x15, 0, true, {1050, 2650}, {1050, 2600 + 20.710678f},
         (50 - 20.710678f) * (50 - 20.710678f)},
        {"the sprite's pivot moves the points back", 0x16, 0, false, {1000, 2800}, {1000, 2800}, 0.0f},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        eRailway& railway = Rail(c.id);
        // Measuring and GetActiveTrajectory both go by the active path, so it has to be set before
        // either is asked.
        railway.SetActivePath(c.path);
        const Trajectory::Basic* trajectory = railway.GetActiveTrajectory();
        ASSERT_NE(trajectory, nullptr);
        EXPECT_EQ(dynamic_cast<const Trajectory::Arc*>(trajectory) != nullptr, c.arc);
        EXPECT_TRUE(std::isfinite(trajectory->GetLength()));
        Vector2 nearest;
        const float d = railway.DistanceSquared(c.query, nearest);
        // The tolerance grows with the value: 0.05 at distance 0, and 1.05 at 10000, because
        // squares of large coordinates lose more in float.
        EXPECT_NEAR(d, c.distance, 0.05f + c.distance * 1e-4f);
        EXPECT_NEAR(nearest.x, c.nearest.x, 0.01f);
        EXPECT_NEAR(nearest.y, c.nearest.y, 0.01f);
        // Checks the start, the middle and the end. Nearly straight and tiny shapes are where a
        // division by a vanishing length or angle would turn into infinity or NaN.
        for (float t : {0.0f, 0.5f, 1.0f}) {
            const Vector2 p = trajectory->Point(t), dir = trajectory->Direction(t);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(dir.x) && std::isfinite(dir.y));
        }
    }
    // The arc through (50, 10) runs from the first to the last point, the shorter way.
    const auto* arc = dynamic_cast<const Trajectory::Arc*>(Rail(0x10).GetTrajectory(1));
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->Point(0).x, 1000.0f, 0.01f);
    EXPECT_NEAR(arc->Point(1).x, 1100.0f, 0.01f);
    EXPECT_NEAR(arc->Point(1).y, 1040.0f, 0.01f);
    // A sweep below half a turn means the shorter way round was taken; the longer way between the
    // same two points would exceed pi.
    EXPECT_LT(std::fabs(arc->GetSweep()), 3.14159265f);
    EXPECT_NEAR(arc->GetLength(), arc->GetRadius() * std::fabs(arc->GetSweep()), 1e-3f);

    // Broken: nothing to snap to, and the out point stays as it was.
    eRailway& broken = Rail(0x10);
    broken.SetBroken(true);
    // A value no query would give, so that any write to the out point shows. A caller that gets
    // the huge distance must not use the point.
    Vector2 untouched(-5, -5);
    EXPECT_EQ(broken.DistanceSquared(Vector2(1050, 1000), untouched), 9.99999968e37f);
    EXPECT_EQ(untouched.x, -5.0f);
    EXPECT_EQ(broken.GetActiveTrajectory(), nullptr);
    // A move rebuilds the ways where the entity went.
    broken.SetBroken(false);
    broken.SetActivePath(0);
    // Changing the placement alone is not enough: UpdatePlacementAll follows it, and the ways are
    // expected at y 1500 after that call.
    At(0x10).Placement().T += Vector3(0, 500, 0);
    At(0x10).UpdatePlacementAll();
    Vector2 nearest;
    EXPECT_NEAR(broken.DistanceSquared(Vector2(1050, 1500), nearest), 0.0f, 1e-3f);
}

TEST_F(RailwayTest, AStoredPathOutOfRangeIsClampedWhereverItIsUsed)
{
    Begin(kMap);
    eRailway& railway = Rail(0x10);
    // One too large, then the lowest and the highest value an int32 can hold. The lowest is
    // negative without being the -1 that asks SetActivePath for a toggle, so it must be clamped
    // like any other number.
    for (const char* text : {"{ActivePath 5}", "{ActivePath -2147483648}", "{ActivePath 2147483647}"}) {
        SCOPED_TRACE(text);
        eSDLReader reader(eSDLSource{text});
        railway.Load(reader);
        const int32_t stored = railway.GetActivePath();
        EXPECT_NE(stored, 0) << "stored as read until it is used";
        // The switch has two paths, so the only indexes in range are 0 and 1: everything below
        // becomes 0 and everything above becomes 1.
        const int32_t clamped = stored < 0 ? 0 : 1;
        EXPECT_EQ(railway.GetActiveTrajectory(), railway.GetTrajectory(clamped));
        Vector2 nearest;
        // Both ways start at the entity's position, so the distance is close to 0 whichever path
        // the clamping picked; an answer of "no way" would be huge.
        EXPECT_LT(railway.DistanceSquared(Vector2(1000, 1000), nearest), 1.0f);
        // A toggle flips the clamped path.
        railway.SetActivePath(-1);
        // With 5 stored, the path counts as 1 and the toggle gives 0. With the lowest value it
        // counts as 0 and the toggle gives 1.
        EXPECT_EQ(railway.GetActivePath(), 1 - clamped);
    }
    // A segment never placed has no way at all.
    eRefPtr<Entity::eExtender> fresh = eRefPtr<Entity::eExtender>::Adopt(Entity::CreateExtender(eTag("railway")));
    // Created by its tag and attached to no entity, so there is neither a rail description nor a
    // placement. Without paths there is nothing to clamp to: the 5 stays as read, until the toggle
    // stores 0.
    eRailway& loose = static_cast<eRailway&>(*fresh);
    eSDLReader reader(eSDLSource{"{ActivePath 5}"});
    loose.Load(reader);
    EXPECT_EQ(loose.GetActivePath(), 5);
    EXPECT_EQ(loose.GetActiveTrajectory(), nullptr);
    loose.SetActivePath(-1);
    EXPECT_EQ(loose.GetActivePath(), 0);
}

TEST_F(RailwayTest, TheListHoldsEachSegmentWithAPathOnceUntilItGoes)
{
    Begin(kMap);
    eRailway* track = &Rail(0x11);
    EXPECT_EQ(Listed(&Rail(0x10)), 1);
    EXPECT_EQ(Listed(track), 1);
    EXPECT_EQ(Listed(&Rail(0x12)), 0) << "no path, not listed";
    EXPECT_EQ(Listed(&DefinitionOf("switch")), 0) << "the definition is never initialised";
    // Refreshing runs over a segment that is already listed, and a second entry would make
    // searches measure it twice.
    At(0x11).Refresh();
    At(0x11).Refresh();
    EXPECT_EQ(Listed(track), 1) << "refreshed again, listed once";
    // Taken just before the removal, so that the drop by exactly one belongs to this segment.
    const size_t before = eRailway::List().size();
    // A chassis standing on it keeps it by a soft link.
    SoftLink<eRailway> standing(track);
    // The lock is still held when the entity is destroyed. It keeps the switch from moving, not
    // the segment from going.
    track->Lock(true);
    At(0x11).Destroy(1);
    // Destroy marks the entity, and this call takes it out of the scene; the checks on the list
    // and the soft link come only after it.
    Scene().RemoveDeadEntities();
    EXPECT_EQ(Scene::FindEntityById(0x11), nullptr);
    EXPECT_EQ(eRailway::List().size(), before - 1);
    EXPECT_EQ(Listed(track), 0);
    EXPECT_EQ(standing.Get(), nullptr) << "the segment went with its entity";
    // What is left answers a search without touching the one that went.
    for (eRailway* railway : eRailway::List()) {
        Vector2 nearest;
        // The limit lies just above the 9.99999968e37 that a segment without a usable way answers,
        // so every listed segment passes as long as it can be asked at all.
        EXPECT_LT(railway->DistanceSquared(Vector2(1000, 1000), nearest), 1e38f);
    }
}

// Thrown again while the blade still moves, the switch plays its way anew
// from that way's far end and comes to rest at its own end pose.
TEST_F(RailwayTest, ThrownDuringItsOwnAnimationTheSwitchPlaysItsWayAnew)
{
    Begin(kMap);
    eRailway& railway = Rail(0x10);
    railway.SetActivePath(1);
    Bone::eAnimator* animator = Switching(0x10);
    ASSERT_NE(animator, nullptr);
    EXPECT_TRUE(animator->IsPlaying());
    EXPECT_LT(animator->GetSpeed(), 0.0f) << "path 1 plays it backwards";
    // A few steps only, so that the blade is caught between its two ends; the bounds below confirm
    // that it has left one and not reached the other.
    Quants(4);
    const float midway = animator->GetPosition();
    EXPECT_GT(midway, 0.5f);
    EXPECT_LT(midway, 15.5f);
    railway.SetActivePath(0);
    // The running animator is turned round and used again. A second one beside it would leave two
    // animations moving the same blade.
    EXPECT_EQ(Switching(0x10), animator);
    EXPECT_GT(animator->GetSpeed(), 0.0f);
    EXPECT_LE(animator->GetPosition(), 1.01f) << "started from its first frame";
    Quants(40);
    // Asked for again, because a finished animation may no longer be active. Null and "not
    // playing" both count as at rest.
    animator = Switching(0x10);
    EXPECT_TRUE(!animator || !animator->IsPlaying()) << "done at its forward end";
    EXPECT_EQ(railway.GetActivePath(), 0);
    EXPECT_TRUE(Shown(0x10, "right"));
}

TEST_F(RailwayTest, VRailsDrawsTheActivePathInAlternatingColours)
{
    Begin(kMap);
    eRailway& railway = Rail(0x10);
    eLines lines;
    railway.DrawPath(lines);
    // The length of 100 gives exactly ten pieces, numbered 0 to 9, which the indexes used below
    // depend on.
    ASSERT_EQ(lines.lines.size(), 10u) << "100 long in steps of 10";
    EXPECT_EQ(lines.lines[0].colour, 0xFF0000FFu) << "the gradient starts blue";
    EXPECT_EQ(lines.lines[1].colour, 0xFF00FF00u);
    // Even pieces carry the gradient and odd ones are green. Piece 2 starts 20 along a way of 100,
    // so red is 255 * 0.2 = 51 and blue is 255 * 0.8 = 204, with full alpha.
    EXPECT_EQ(lines.lines[2].colour, 0xFF000000u | uint32_t(255.0f * 0.2f) << 16 | uint32_t(255.0f * 0.8f));
    EXPECT_NEAR(lines.lines[0].a.x, 1000.0f, 1e-3f);
    EXPECT_NEAR(lines.lines[9].b.x, 1100.0f, 1e-3f);
    for (const eLines::eLine& line : lines.lines)
        EXPECT_NEAR(line.a.y, 1000.0f, 1e-3f);

    // Into the scene's debug lines, only while asked, on the current layer and intact.
    eLineMesh* debug = Scene::GetDebugLines();
    ASSERT_NE(debug, nullptr);
    // The map's entities carry layer code 1.
    const int own = At(0x10).GetManager();
    EXPECT_EQ(own, 1);
    struct eCase
    {
        const char* name;
        int vRails;
        int layer; // the scene's current layer code
        bool broken;
        int added;
    };
    // A segment draws only when v_rails is on, it is intact, and the current layer code is either
    // 0 or the segment's own, which is 1 here. Each refusing row breaks just one of these
    // conditions.
    const eCase cases[] = {
        {"v_rails off", 0, 1, false, 0},
        {"v_rails on, the segment's own layer", 1, 1, false, 10},
        {"another layer edited", 1, 2, false, 0},
        {"in play every layer draws", 1, 0, false, 10},
        {"broken", 1, 1, true, 0},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        Entity::v_rails.value = c.vRails;
        Scene::SetCurrentManagerValue(c.layer);
        railway.SetBroken(c.broken);
        // Lines gather in the mesh from row to row, so only the difference tells what this event
        // added.
        const int before = debug->GetLineCount();
        // The render event is sent to the segment by hand, so no other entity's drawing gets into
        // the count.
        railway.OnEvent({eGameEntity::EventRender, 0});
        EXPECT_EQ(debug->GetLineCount() - before, c.added);
    }
}

TEST_F(RailwayTest, TheActionsSwitchAndBreakThroughTheEntitysInteractions)
{
    Begin(kMap);
    ASSERT_NE(Interaction::FindAction("rail_switch"), nullptr);
    ASSERT_NE(Interaction::FindAction("rail_break"), nullptr);
    struct eCase
    {
        const char* event;
        uint16_t id;
        int32_t path;
        bool broken;
    };
    // Run in order on 0x10: toggle to 1, toggle to 0, set to 1, set to 1 again. Breaking it then
    // leaves the path at 1. The last row breaks the plain track, which stays on path 0.
    const eCase cases[] = {
        {"throw", 0x10, 1, false},      {"throw", 0x10, 0, false}, {"throw_left", 0x10, 1, false},
        {"throw_left", 0x10, 1, false}, {"wreck", 0x10, 1, true},  {"wreck", 0x11, 0, true},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.event);
        Interaction::eInfo(&At(c.id)).RaiseMappedEvent(c.event);
        EXPECT_EQ(Rail(c.id).GetActivePath(), c.path);
        EXPECT_EQ(Rail(c.id).IsBroken(), c.broken);
    }
    EXPECT_TRUE(Shown(0x11, "broken"));
    // On an entity without a railway the actions do nothing.
    eEntity* crate = eEntitySpawn("crate").SetPosition(Vector3(500, 500, 0)).SpawnGameEntity();
    ASSERT_NE(crate, nullptr);
    for (const char* name : {"rail_switch", "rail_break"}) {
        std::unique_ptr<Interaction::eAction> action = Interaction::CreateAction(name);
        Interaction::eInfo info(static_cast<eGameEntity*>(crate));
        action->Execute(info);
        Interaction::eInfo none(nullptr);
        action->Execute(none);
    }
}

TEST_F(RailwayTest, APlacedCopysDescriptionBlocksAreRefusedWithTheFileNamed)
{
    TestSupport::LogCapture log;
    Begin(R"(
  {Entity "switch" 0x10 {Position 1000 1000} {Extender "railway" {LinkPoint 7 7} {Path 0 1}}}
  {Entity "switch" 0x11 {Position 1000 1200} {Extender "railway" {Path 0 1}}}
)");
    // The first copy brings one LinkPoint and one Path block, the second only a Path: one warning
    // of the first kind and two of the second, three lines naming the map file in all.
    EXPECT_EQ(Count(log, "LinkPoint belongs to the definition of a railway segment"), 1);
    EXPECT_EQ(Count(log, "Path belongs to the definition of a railway segment"), 2);
    EXPECT_EQ(Count(log, "/map/t/map"), 3) << "each warning names the file";
    const eRailway::eRail* rail = DefinitionOf("switch").GetRail();
    ASSERT_NE(rail, nullptr);
    // Still the definition's own four points and two paths. All copies read one description, so a
    // block accepted from one placed copy would have changed every switch.
    EXPECT_EQ(rail->linkPoints.size(), 4u);
    EXPECT_EQ(rail->pathCount, 2) << "no \"Too many paths\" for the second copy";
    EXPECT_EQ(Rail(0x10).GetRail(), rail) << "the copies share the description";
    EXPECT_EQ(Rail(0x11).GetRail(), rail);
}

TEST_F(RailwayTest, BrokenDescriptionsAreFatalNamingTheFile)
{
    Begin("");
    struct eCase
    {
        const char* name;
        const char* railway;
        const char* message;
    };
    // Numbers are checked as each Path is read, against the link points read so far. That is why
    // "before" fails although both of its points follow. Two paths are the most a segment may
    // have, and a path takes two or three numbers.
    const eCase cases[] = {
        {"three", "{LinkPoint 0 0} {LinkPoint 1 0} {Path 0 1} {Path 1 0} {Path 0 1}",
         "Too many paths for railway segment!"},
        {"beyond", "{LinkPoint 0 0} {LinkPoint 1 0} {Path 0 2}", "Invalid LinkPoint number!"},
        {"before", "{Path 0 1} {LinkPoint 0 0} {LinkPoint 1 0}", "Invalid LinkPoint number!"},
        {"negative", "{LinkPoint 0 0} {LinkPoint 1 0} {Path -1 0}", "Invalid LinkPoint number!"},
        {"one", "{LinkPoint 0 0} {LinkPoint 1 0} {Path 0}", "A railway Path needs two or three LinkPoint numbers!"},
        {"none", "{LinkPoint 0 0} {Path}", "A railway Path needs two or three LinkPoint numbers!"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/entity/t/bad_") + c.name + ".def";
        Put(path, std::string("{game_entity {Extender \"railway\" ") + c.railway + "}}");
        // The scene is already running, so the definition put just now has to be registered before
        // it can be found by name.
        Entity::RegisterDefinition(path);
        try {
            // Looking the definition up makes it read its text, and this is where the fatal error
            // is raised. The failure below is reached only when nothing was thrown.
            Entity::FindRawEntity(std::string("bad_") + c.name);
            ADD_FAILURE() << "no fatal error";
        } catch (const TestSupport::FatalError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
            EXPECT_NE(text.find("file \"" + path + "\", line 1"), std::string::npos) << text;
        }
    }
}

TEST_F(RailwayTest, TheSwitchStateComesBackFromASavedGame)
{
    {
        // A new mission's switches raise their way's event as they are set
        // up: 0x10 on path 0, 0x13 clamped to path 1 (0x14 has no interactions).
        TestSupport::LogCapture first;
        Begin(kMap);
        EXPECT_EQ(Count(first, "rail: right"), 1);
        EXPECT_EQ(Count(first, "rail: left"), 1);
    }
    // Written where it differs from the definition only.
    EXPECT_EQ(Saved(Rail(0x10), &DefinitionOf("switch")), "") << "intact on path 0";
    Rail(0x10).SetActivePath(1);
    Rail(0x11).SetBroken(true);
    Rail(0x14).SetActivePath(0);
    EXPECT_NE(Saved(Rail(0x10), &DefinitionOf("switch")).find("ActivePath 1"), std::string::npos);
    // 0 is the usual starting path but not this definition's. If it were left out as a default,
    // the load would put the switch back on path 1.
    EXPECT_NE(Saved(Rail(0x14), &DefinitionOf("switch_left")).find("ActivePath 0"), std::string::npos)
        << "back on path 0 against a definition on path 1";
    // As many steps as the animation test needs to bring a thrown blade to rest, so the game is
    // saved with the switches settled.
    Quants(40);
    manager->SaveGame(std::string(kSaves) + "rails/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    EXPECT_TRUE(eRailway::List().empty()) << "the unloaded scene's segments are gone";
    // Begins after the ways were set and saved, so it sees only lines printed by the load and the
    // start of play.
    TestSupport::LogCapture log;
    manager->LoadGame();
    manager->BeginPlay();
    // Each switch sets its saved way up at its initialisation, but raises
    // no event: what the events did when the ways were set came back with
    // the save (the events fired again at every load, running their
    // actions twice).
    EXPECT_EQ(Count(log, "rail: left"), 0);
    EXPECT_EQ(Count(log, "rail: right"), 0);
    struct eCase
    {
        uint16_t id;
        int32_t path;
        bool broken;
        const char* shown;
        const char* hidden;
    };
    // 0x13 was never touched: its path 5 was clamped to 1 when first set up, and the load has to
    // arrive at 1 as well.
    const eCase cases[] = {
        {0x10, 1, false, "left", "right"},
        {0x11, 0, true, "broken", "working"},
        {0x13, 1, false, "left", "right"},
        {0x14, 0, false, "right", "left"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.id);
        eRailway& railway = Rail(c.id);
        EXPECT_EQ(railway.GetActivePath(), c.path);
        EXPECT_EQ(railway.IsBroken(), c.broken);
        EXPECT_TRUE(Shown(c.id, c.shown));
        EXPECT_FALSE(Shown(c.id, c.hidden));
        EXPECT_EQ(Listed(&railway), 1);
    }
    // The four segments that have a path; 0x12 has none. A leftover from the unloaded scene would
    // make this larger.
    EXPECT_EQ(eRailway::List().size(), 4u);
    manager->Unload();
}


// The shared description is counted once per holder: copies of copies add
// one each, going drops one each, and a copy that outlives the scene's
// entities (and the definition's own extender) keeps it readable.
TEST_F(RailwayTest, TheSharedDescriptionIsCountedByEveryHolder)
{
    Begin(kMap);
    const eRailway& definition = DefinitionOf("switch");
    // The test holds a reference of its own, so the count can still be read once the other holders
    // are gone. That needs a pointer that is not const, though the description itself is never
    // changed here.
    eRefPtr<eRailway::eRail> rail(const_cast<eRailway::eRail*>(definition.GetRail()));
    ASSERT_TRUE(rail);
    const uint16_t start = rail->GetRefCount();
    // Only 0x10 and 0x13 are placed from "switch". The entity 0x14 comes from another definition
    // with its own description.
    EXPECT_EQ(start, 1 + 2 + 1) << "the definition, the two placed switches and this test";
    auto copy = [](const eRailway& from) {
        // CreateEmpty hands over an object that already carries its first reference. Adopt takes
        // that one over without adding another, so Reset really destroys the copy.
        eRefPtr<eRailway> made = eRefPtr<eRailway>::Adopt(static_cast<eRailway*>(from.CreateEmpty()));
        made->CopyFrom(from, 0);
        return made;
    };
    eRefPtr<eRailway> first = copy(definition);
    eRefPtr<eRailway> second = copy(*first);
    EXPECT_EQ(second->GetRail(), rail.Get());
    EXPECT_EQ(rail->GetRefCount(), start + 2);
    // Copied again onto itself's kind: the old reference goes, the new one counts.
    second->CopyFrom(definition, 0);
    EXPECT_EQ(rail->GetRefCount(), start + 2);
    first.Reset();
    EXPECT_EQ(rail->GetRefCount(), start + 1);
    At(0x13).Destroy(1);
    Scene().RemoveDeadEntities();
    // Back at start, but with different holders: the placed switch 0x13 is gone and the copy
    // "second" stands in its place.
    EXPECT_EQ(rail->GetRefCount(), start);
    manager->Unload();
    // What outlives the scene still reads the description.
    EXPECT_EQ(second->GetRail()->linkPoints.size(), 4u);
    EXPECT_EQ(second->GetRail()->pathCount, 2);
    second.Reset();
    // After the copy has gone, at least this test's reference remains.
    EXPECT_GE(rail->GetRefCount(), 1);
    EXPECT_LE(rail->GetRefCount(), 2) << "only the definition (if it stays) and this test hold it";
}

} // namespace

// The chassis's search for the rail under a bogie passes over segments that
// cannot be nearer than the best so far: it answers as measuring every
// listed segment does, straight, turned, arc and broken ones alike.
TEST_F(RailwayTest, TheNearestSegmentSearchAnswersAsMeasuringEverySegment)
{
    Begin(R"(
  {Entity "track" 0x20 {Position 1000 1000}}
  {Entity "track" 0x21 {Position 1050 1000}}
  {Entity "switch" 0x22 {Position 1100 1000} {Extender "railway" {ActivePath 1}}}
  {Entity "switch" 0x23 {Position 1200 1000}}
  {Entity "track" 0x24 {Position 1300 1000} {Turn 30}}
  {Entity "track" 0x25 {Position 1000 1100}}
  {Entity "curve" 0x26 {Position 1100 1100}}
)");
    Rail(0x25).SetBroken(true);
    ASSERT_GE(eRailway::List().size(), 7u);
    int found = 0, compared = 0;
    // Odd step sizes keep most points off the segments' ends and axes. The last radius covers the
    // whole field, so it always finds a segment.
    for (float radius : {5.0f, 30.0f, 120.0f, 1e4f})
        for (float x = 950.0f; x <= 1400.0f; x += 7.3f)
            for (float y = 950.0f; y <= 1160.0f; y += 4.9f) {
                const Vector2 point(x, y);
                // Starting from the squared radius makes the radius an exclusive limit. With the
                // strict comparison below, the segment listed first wins a tie, and the search has
                // to decide ties the same way.
                float best = radius * radius;
                eRailway* want = nullptr;
                Vector2 wantClosest;
                for (eRailway* railway : eRailway::List()) {
                    Vector2 nearest;
                    const float d = railway->DistanceSquared(point, nearest);
                    if (d < best) {
                        best = d;
                        want = railway;
                        wantClosest = nearest;
                    }
                }
                Vector2 closest(-1.0f, -1.0f);
                eRailway* got = Actor::eChassisRailway::FindRailway(point, closest, radius);
                ++compared;
                // Compared exactly, without a tolerance: skipping segments may save work but must
                // not change which one wins or its nearest point. Where nothing was found, the
                // closest point is not looked at.
                if (got != want || (want && (closest.x != wantClosest.x || closest.y != wantClosest.y))) {
                    ADD_FAILURE() << "at " << x << " " << y << " within " << radius;
                    // Leaves at the first difference, since one wrong answer tends to be followed
                    // by thousands.
                    return;
                }
                found += want != nullptr;
            }
    // The largest radius finds a segment at each of its points, which is one quarter of all
    // comparisons, so passing this means the smaller radii found some too.
    EXPECT_GT(found, compared / 4) << "most points lie near a rail";
    EXPECT_LT(found, compared) << "and some beyond the search radius";

    // A straight segment's circle: far off it is passed over, near or
    // broken it is measured.
    eRailway& straight = Rail(0x20);
    // The segment from x 1000 to 1050 fits a circle of radius 25 around (1025, 1000). The point is
    // 100 from that centre, more than 25 + 50 = 75, so it can be passed over. At a distance of 60,
    // in the next check, it cannot.
    EXPECT_FALSE(straight.MayBeWithin(Vector2(1025, 1100), 50.0f));
    EXPECT_TRUE(straight.MayBeWithin(Vector2(1025, 1060), 50.0f));
    EXPECT_TRUE(Rail(0x26).MayBeWithin(Vector2(5000, 5000), 1.0f)) << "an arc is always measured";
    straight.SetBroken(true);
    // The same point that was passed over when intact. A broken segment gives no shortcut and is
    // left to DistanceSquared, which answers with its huge value.
    EXPECT_TRUE(straight.MayBeWithin(Vector2(1025, 1100), 50.0f));
}

// Many segments, so the search looks only at the grid cells around a point:
// it still answers as measuring every listed segment in list order does
// (ties included: segments meet end to end) after a switch, a break, a
// move and a removal, each of which changes what lies where.
TEST_F(RailwayTest, TheGridSearchAnswersAsTheWholeListAfterSwitchesBreaksMovesAndRemovals)
{
    std::string map;
    // Ids run on through all the loops: 0x40 to 0x57 are the tracks in a row, 0x58 to 0x5D the
    // switches, 0x5E the curve and 0x5F the turned track. The changes further down rely on these
    // numbers.
    uint16_t id = 0x40;
    // Each track is 50 long and they stand 50 apart, so every joint belongs to two segments at
    // once; points around a joint are where equal distances occur.
    for (int k = 0; k < 24; ++k, ++id)
        map += "{Entity \"track\" " + std::to_string(id) + " {Position " + std::to_string(1000 + 50 * k) + " 1000}}\n";
    for (int k = 0; k < 6; ++k, ++id)
        map += "{Entity \"switch\" " + std::to_string(id) + " {Position " + std::to_string(1000 + 100 * k) + " 1040}}\n";
    map += "{Entity \"curve\" " + std::to_string(id++) + " {Position 1300 1080}}\n";
    map += "{Entity \"track\" " + std::to_string(id++) + " {Position 1500 1100} {Turn 45}}\n";
    Begin(map);
    ASSERT_GE(eRailway::List().size(), 32u);
    const auto compare = [](const char* stage) {
        SCOPED_TRACE(stage);
        int found = 0, compared = 0;
        // A negative radius reaches as far as its size.
        for (float radius : {0.5f, 5.0f, 20.0f, -5.0f})
            for (float x = 960.0f; x <= 2260.0f; x += 3.7f)
                for (float y = 970.0f; y <= 1170.0f; y += 2.3f) {
                    const Vector2 point(x, y);
                    // Squaring drops the sign, so the reference treats -5 exactly as 5, and the
                    // search must do so as well.
                    float best = radius * radius;
                    eRailway* want = nullptr;
                    Vector2 wantClosest;
                    for (eRailway* railway : eRailway::List()) {
                        Vector2 nearest;
                        const float d = railway->DistanceSquared(point, nearest);
                        // Strictly nearer, so at a joint the segment that comes first in the list
                        // is kept. A search that visits grid cells in another order has to settle
                        // ties by list order too.
                        if (d < best) {
                            best = d;
                            want = railway;
                            wantClosest = nearest;
                        }
                    }
                    Vector2 closest(-1.0f, -1.0f);
                    // The radius comes before the out point here, the other way round than in the
                    // chassis's FindRailway.
                    eRailway* got = eRailway::FindNearest(point, radius, closest);
                    ++compared;
                    if (got != want || (want && (closest.x != wantClosest.x || closest.y != wantClosest.y))) {
                        ADD_FAILURE() << "at " << x << " " << y << " within " << radius;
                        return;
                    }
                    found += want != nullptr;
                }
        // Guards against a comparison that passes only because both sides find nothing.
        EXPECT_GT(found, compared / 10) << "points near rails are found";
        EXPECT_LT(found, compared) << "and some lie beyond the radius";
    };
    // The stages build on each other: every comparison runs on the scene as all earlier changes
    // left it.
    compare("as loaded");
    // The switch stays where it is, but its other way covers different ground, so a grid filled
    // for the old way would no longer fit.
    Rail(0x58).SetActivePath(-1);
    Rail(0x59).SetBroken(true);
    compare("a switch turned and another broken");
    // Takes the track from x 1250 out of the row to (1257, 1090). Points along its old place must
    // stop finding it there, and points near the new one must start to.
    At(0x45).Placement().T += Vector3(7, 90, 0);
    At(0x45).UpdatePlacementAll();
    compare("a track moved");
    // This is the track at x 1200, next to the gap left by the moved one. A grid that still held
    // it would hand out a segment that no longer exists.
    At(0x44).Destroy(1);
    Scene().RemoveDeadEntities();
    compare("a track removed");
}
