// The threat markers' rules from their file (the icons from the shipped
// tree on the headless device), the distance maps, the marker's place on
// the border, and the shipped dialog reading its file and drawing nothing
// outside a multiplayer game.
#include "tests/velmorand/GuiFrameFixture.h"

#include "core/eTags.h"
#include "core/eVector.h"
#include "data/eSDLReader.h"
#include "game_ui/dialogs/ePaintThreats.h"
#include "gui/eDialogFactory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using GameControl::ePaintThreats;

// Checks threat markers at three levels. Rule text goes through an SDL reader into a marker object
// made on the spot, whose parsed rules are then queried by tag and by distance. The border
// placement is a static calculation, tested without the fixture. The last test has the dialog
// factory build the window and compares whole frames.
class ThreatMarkers : public GuiFrameTest::GuiFrame
{
protected:
    void Read(ePaintThreats& markers, const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        markers.ReadRules(reader);
    }
};

} // namespace

TEST_F(ThreatMarkers, RulesInFileOrderFirstTagWins)
{
    ePaintThreats markers;
    TestSupport::LogCapture log;
    // Four blocks go in and two rules come out: the one without an icon and the one whose icon
    // cannot be found are dropped.
    Read(markers, R"(
  {vehicle {icon "vehicle"} {range 10 50} {scale 2 0.5} {opacity 1 0.25} {rotate}}
  {Human {icon "soldier"} {colour 3} {range 5 6}}
  {tank {range 1 2}}
  {cannon {icon "no_such_icon"}}
)");
    ASSERT_EQ(markers.Rules().size(), 2u);
    EXPECT_TRUE(log.Contains("unexpected token")) << "the unknown word only warns";
    EXPECT_TRUE(log.Contains("threats.set: no icon for \"tank\" threat. Skipping."));
    EXPECT_TRUE(log.Contains("threats.set: no icon for \"cannon\" threat. Skipping.")) << "a missing picture";
    EXPECT_EQ(markers.Rules()[1].tag.Str(), "human") << "the tag read lower-cased";
    // The far range of 6 metres becomes 6 * 20 = 120 units, and it stands after the unknown word
    // in its block.
    EXPECT_FLOAT_EQ(markers.Rules()[1].rangeFar, 120.0f) << "the block read on after the unknown word";

    // "human" comes first among the unit's tags, but the vehicle rule comes first in the file and
    // is the one returned.
    eTags both;
    both.Parse("human vehicle", ' ');
    ASSERT_NE(markers.RuleFor(both), nullptr);
    EXPECT_EQ(markers.RuleFor(both)->tag.Str(), "vehicle");
    eTags none;
    none.Parse("crate", ' ');
    EXPECT_EQ(markers.RuleFor(none), nullptr);

    // Metres to world units: 10 and 50 cover 200 to 1000.
    const ePaintThreats::eThreatIcon& rule = markers.Rules()[0];
    // Values run linearly between the two ranges and hold still outside them. At 600 the way is
    // (600 - 200) / 800 = 0.5, so scale is 2 - 1.5 * 0.5 = 1.25 and opacity 1 - 0.75 * 0.5 =
    // 0.625.
    const struct
    {
        float distance, scale, opacity;
    } kCases[] = {{0, 2, 1}, {200, 2, 1}, {600, 1.25f, 0.625f}, {1000, 0.5f, 0.25f}, {5000, 0.5f, 0.25f}};
    for (const auto& c : kCases) {
        EXPECT_FLOAT_EQ(rule.ScaleAt(c.distance), c.scale) << c.distance;
        EXPECT_FLOAT_EQ(rule.OpacityAt(c.distance), c.opacity) << c.distance;
    }
}

TEST_F(ThreatMarkers, BadNumbersAreFatal)
{
    const struct
    {
        // The near range must be above zero and the far one strictly greater, so 5 to 5 fails too.
        // Opacity errors share the scale message.
        const char* text;
        const char* error;
    } kCases[] = {
        {"{t {range 0 5}}", "Invalid distance range"},   {"{t {range 6 5}}", "Invalid distance range"},
        {"{t {range 5 5}}", "Invalid distance range"},   {"{t {scale 0 1}}", "Invalid scale range"},
        {"{t {scale 1 -2}}", "Invalid scale range"},     {"{t {opacity -0.1 1}}", "Invalid scale range"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // A new object for each case, so nothing read before a fatal error carries over.
        ePaintThreats markers;
        EXPECT_FATAL(Read(markers, c.text), c.error);
    }
    ePaintThreats markers;
    Read(markers, R"({t {icon "soldier"} {opacity 0 0}})");
    EXPECT_EQ(markers.Rules().size(), 1u) << "opacity 0 is allowed";
}

// The marker sits where the line from the centre leaves the shrunk area.
TEST(ThreatMarkerPlace, EdgeTowardTheUnit)
{
    const eIntRect area{0, 0, 800, 400};
    const struct
    {
        // The angle is the direction from the centre (400, 200) less pi, brought back by a full
        // turn when it falls below -pi. In the last case the offset (800, 800) meets the bottom
        // edge first, at a quarter of its length, which gives (600, 400).
        Vector2 toward, half, place;
        float angle;
    } kCases[] = {
        {{2000, 200}, {0, 0}, {800, 200}, -3.14159265f},
        {{-400, 200}, {10, 10}, {10, 200}, 0.0f},
        {{400, -1000}, {0, 20}, {400, 20}, -3.14159265f / 2.0f - 3.14159265f + 2.0f * 3.14159265f},
        {{1200, 1000}, {0, 0}, {600, 400}, std::atan2(800.0f, 800.0f) - 3.14159265f},
    };
    for (const auto& c : kCases) {
        float angle = 0.0f;
        const Vector2 at = ePaintThreats::EdgePoint(area, c.toward, c.half, &angle);
        EXPECT_NEAR(at.x, c.place.x, 1e-3f) << c.toward.x << " " << c.toward.y;
        EXPECT_NEAR(at.y, c.place.y, 1e-3f) << c.toward.x << " " << c.toward.y;
        EXPECT_NEAR(angle, c.angle, 1e-4f) << c.toward.x << " " << c.toward.y;
    }
}

// The shipped dialog reads the demo's rules and, outside a multiplayer
// game, draws nothing.
TEST_F(ThreatMarkers, ShippedFileReadNothingDrawn)
{
    // The picture without the dialog, taken first as the baseline for the exact comparison below.
    const std::vector<uint32_t> before = Frame();
    auto* markers = static_cast<ePaintThreats*>(GUI::CreateTopDialog("paint_threats"));
    ASSERT_NE(markers, nullptr);
    ASSERT_EQ(markers->Rules().size(), 2u);
    EXPECT_EQ(markers->Rules()[0].tag.Str(), "vehicle");
    EXPECT_FALSE(ePaintThreats::Enabled());
    EXPECT_EQ(Frame(), before);
    markers->Destroy();
}
