// The scene's segment queries on tiny fixtures: the ground through a small
// stand-in of the terrain's answers, boxes and volumes of entities placed by
// a map, holed walls, the volume query's move-to-front; the fog of war's
// sound factor; links into places from scene files and directly.
#include "SceneFixture.h"

#include "entity/eGameEntity.h"
#include "entity/ePlacement.h"
#include "entity/eVolume.h"
#include "geometry/eBoundingVolumes.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eSceneAudibility.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneValues.h"
#include "units/eActor.h"

using namespace SceneTest;
using Scene::eTraceHit;

namespace {

// The ground's answers: flat water at level 0, a terrain type, an optional ground hit.
struct eGround
{
    static inline int type = 0;
    static inline bool hit = false;
    static inline Vector3 at;
    static bool Intersect(const Vector3&, const Vector3&, Vector3& out)
    {
        out = at;
        return hit;
    }
    static bool Water(float& level)
    {
        level = 0.0f;
        return true;
    }
    static int Type(const Vector3&) { return type; }
};

const char kWall[] = R"({game_entity {Skeleton {Bone "b"}}
    {Volume "wall" {Bone "b"} {Box 10 40 40} {able {holed}}}
    {Volume "hole" {Bone "b"} {Box 20 10 10} {able clear {hole}}}})";
const char kNotch[] = R"({game_entity {Skeleton {Bone "b"}}
    {Volume "wall" {Bone "b"} {Box 10 40 40} {able {holed}}}
    {Volume "hole" {Bone "b"} {Box 10 10 10} {Position -5 0 0} {able clear {hole}}}})";
const char kLong[] = R"({game_entity {Skeleton {Bone "b"}}
    {Volume "near" {Bone "b"} {Box 10 10 10} {Position 0 30 0}}
    {Volume "far" {Bone "b"} {Box 10 10 10} {Position 60 0 0}}})";
const char kCart[] = R"({game_entity {Skeleton {Bone "b"}} {Placer {Place "seat"} {Place "inner"}}})";

class eQueriesTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/entity/t/wall.def", kWall);
        Put("/entity/t/notch.def", kNotch);
        Put("/entity/t/long.def", kLong);
        Put("/entity/t/cart.def", kCart);
        Scene::GroundQueries() = {&eGround::Intersect, &eGround::Water, &eGround::Type};
        eGround::type = 0;
        eGround::hit = false;
    }
    void TearDown() override
    {
        Scene::ResetGroundQueries();
        eSceneFixture::TearDown();
    }
    static std::vector<eTraceHit> Trace(const Vector3& from, const Vector3& to, uint32_t flags)
    {
        std::vector<eTraceHit> hits;
        Scene::TestSegment(from, to, flags, &hits, nullptr);
        return hits;
    }
    static eGameEntity* Nth(const std::string& name, int nth = 0)
    {
        for (const eRefPtr<eEntity>& entity : Scene().GetEntities())
            if (entity->GetDefinitionName() == name && nth-- == 0)
                return static_cast<eGameEntity*>(entity.Get());
        return nullptr;
    }
    static constexpr uint32_t kVolumes = Scene::TraceTestEntities | Scene::TraceTestVolumes;
};

} // namespace

TEST_F(eQueriesTest, TheWaterSurfaceIsHitOnlyOverWaterTerrain)
{
    Start("");
    struct Case
    {
        int type;
        Vector3 from, to;
        bool hit;
        float distance;
    };
    for (const Case& c : {Case{4, {0, 0, 10}, {0, 0, -10}, true, 10.0f}, Case{5, {0, 0, 10}, {0, 0, -10}, true, 10.0f},
                          Case{0, {0, 0, 10}, {0, 0, -10}, false, 0.0f}, Case{3, {0, 0, 10}, {0, 0, -10}, false, 0.0f},
                          // Level with the water: met at the start.
                          Case{4, {0, 0, 0}, {50, 0, 0}, true, 0.0f}, Case{5, {5, 5, 0}, {50, 5, 0}, true, 0.0f},
                          // Rising through the surface: from below, no hit.
                          Case{4, {0, 0, -10}, {0, 0, 10}, false, 0.0f}}) {
        eGround::type = c.type;
        const std::vector<eTraceHit> hits = Trace(c.from, c.to, Scene::TraceGround);
        ASSERT_EQ(hits.size(), c.hit ? 1u : 0u) << c.type << " " << c.from.z;
        if (c.hit) {
            EXPECT_EQ(hits[0].kind, eTraceHit::KindWater);
            EXPECT_NEAR(hits[0].distance, c.distance, 1e-4f);
            EXPECT_EQ(hits[0].point, c.from + (c.to - c.from) * (c.distance / (c.to - c.from).Length()));
        }
    }
    eGround::type = 0;
    EXPECT_FALSE(Scene::TestSegment({0, 0, 10}, {0, 0, -10}, Scene::TraceGround, nullptr, nullptr));
    eGround::type = 4;
    EXPECT_TRUE(Scene::TestSegment({0, 0, 10}, {0, 0, -10}, Scene::TraceGround, nullptr, nullptr));
}

TEST_F(eQueriesTest, HitsComeSortedAndABoxHitKeepsPointZero)
{
    Start("{Entity \"long\" 0x1 {Position 100 0}}");
    eGround::hit = true;
    eGround::at = Vector3(50, 0, 0);
    const std::vector<eTraceHit> hits =
        Trace({0, 0, 0}, {200, 0, 0}, Scene::TraceGround | Scene::TraceTestEntities);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].kind, eTraceHit::KindTerrain);
    EXPECT_FLOAT_EQ(hits[0].distance, 50.0f);
    EXPECT_EQ(hits[0].point, Vector3(50, 0, 0));
    EXPECT_EQ(hits[1].kind, eTraceHit::KindBox);
    EXPECT_NEAR(hits[1].distance, 95.0f, 0.01f);
    EXPECT_EQ(hits[1].point, Vector3(0, 0, 0));
    EXPECT_EQ(hits[1].entity, Nth("long"));
    EXPECT_EQ(hits[1].face, -1);

    // Started inside the box: hit at 0.
    const std::vector<eTraceHit> inside = Trace({120, 0, 0}, {300, 0, 0}, Scene::TraceTestEntities);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_FLOAT_EQ(inside[0].distance, 0.0f);
    // Ignored, and past it: nothing.
    EXPECT_FALSE(Scene::TestSegment({0, 0, 0}, {200, 0, 0}, Scene::TraceTestEntities, nullptr, Nth("long")));
    EXPECT_FALSE(Scene::TestSegment({0, 0, 100}, {200, 0, 100}, Scene::TraceTestEntities, nullptr, nullptr));
}

TEST_F(eQueriesTest, VolumeHitsBeyondTheLengthAreDroppedOnlyWhenAsked)
{
    // The body box reaches the segment, its far volume lies past its end.
    Start("{Entity \"long\" 0x1 {Position 100 0}}");
    const std::vector<eTraceHit> kept = Trace({0, 0, 0}, {120, 0, 0}, kVolumes);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].kind, eTraceHit::KindVolume);
    EXPECT_NEAR(kept[0].distance, 155.0f, 0.01f);
    EXPECT_EQ(kept[0].volume->GetName(), eTag("far"));
    EXPECT_EQ(kept[0].point, Vector3(kept[0].distance, 0, 0));
    EXPECT_TRUE(Trace({0, 0, 0}, {120, 0, 0}, kVolumes | Scene::TraceWithinLength).empty());
}

TEST_F(eQueriesTest, AHoleLetsTheTracePassOrMovesTheHitToItsEnd)
{
    Start("{Entity \"wall\" 0x1 {Position 100 0}} {Entity \"notch\" 0x2 {Position 300 0}}");
    // Through the first wall's hole; the notch's hole ends inside its wall at x 300.
    const std::vector<eTraceHit> hits = Trace({0, 0, 0}, {400, 0, 0}, kVolumes);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].entity, Nth("notch"));
    EXPECT_NEAR(hits[0].distance, 300.0f, 0.01f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-5f) << "the hole's exit normal reversed";
    // Beside the holes the walls are solid.
    const std::vector<eTraceHit> beside = Trace({0, 15, 0}, {400, 15, 0}, kVolumes);
    ASSERT_EQ(beside.size(), 2u);
    EXPECT_NEAR(beside[0].distance, 95.0f, 0.01f);
    EXPECT_NEAR(beside[1].distance, 295.0f, 0.01f);
    // Without holes cut the wall's face is hit.
    const std::vector<eTraceHit> uncut = Trace({0, 0, 0}, {200, 0, 0}, kVolumes | Scene::TraceNoHoles);
    ASSERT_EQ(uncut.size(), 1u);
    EXPECT_NEAR(uncut[0].distance, 95.0f, 0.01f);
}

TEST_F(eQueriesTest, AThickTraceFindsBoxesBesideTheRay)
{
    // The body box spans y 3 to 43; the ray runs at y -10.
    Start("{Entity \"long\" 0x1 {Position 100 8}}");
    EXPECT_FALSE(Scene::TestSegment({0, -10, 0}, {200, -10, 0}, Scene::TraceTestEntities, nullptr, nullptr));
    Scene::SetThickTraceRadius(20.0f);
    const std::vector<eTraceHit> hits =
        Trace({0, -10, 0}, {200, -10, 0}, Scene::TraceTestEntities | Scene::TraceThick);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].kind, eTraceHit::KindBox);
    EXPECT_NEAR(hits[0].distance, 130.0f, 0.01f) << "the box centre's projection";
}

TEST_F(eQueriesTest, TheVolumeQueryTriesTheLastBlockerFirstAndSeesThroughHoles)
{
    Start("{Entity \"long\" 0x1 {Position 100 0}} {Entity \"wall\" 0x2 {Position -100 0}}");
    const eBoundingSphere3 around(Vector3(0, 0, 0), 500.0f);
    Scene::eVolumeQuery query(Scene::TraceTestEntities, around, nullptr);
    ASSERT_EQ(query.GetRecords().size(), 2u);
    const Scene::eVolumeQuery::eRecord* record = nullptr;
    for (const auto& r : query.GetRecords())
        if (r.entity == Nth("long"))
            record = &r;
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->volumes.size(), 2u);
    EXPECT_EQ(record->volumes[0]->GetName(), eTag("near"));

    EXPECT_TRUE(query.IsSegmentBlocked({0, 0, 0}, {200, 0, 0}));
    EXPECT_EQ(record->volumes[0]->GetName(), eTag("far")) << "moved to the front";
    EXPECT_FALSE(query.IsSegmentBlocked({0, 0, 0}, {140, 0, 0})) << "short of the far volume";
    EXPECT_TRUE(query.IsSegmentBlocked({100, 50, 0}, {100, 0, 0}));
    EXPECT_EQ(record->volumes[0]->GetName(), eTag("near"));
    // The wall at -100: its hole covers the crossing at y 0, not at y 15.
    EXPECT_FALSE(query.IsSegmentBlocked({0, 0, 0}, {-200, 0, 0}));
    EXPECT_TRUE(query.IsSegmentBlocked({0, 15, 0}, {-200, 15, 0}));
}

TEST(SpanCover, TheSpansCoverARangeOrLeaveAGap)
{
    using Spans = std::vector<std::pair<float, float>>;
    struct Case
    {
        float lo, hi;
        Spans spans;
        bool uncovered;
    };
    for (const Case& c : {Case{1, 2, {}, true}, Case{1, 2, {{0, 3}}, false}, Case{1, 3, {{0, 2}, {2, 4}}, false},
                          Case{1, 3, {{0, 2}}, true}, Case{0, 10, {{2, 3}, {0, 2}, {3, 10}}, false},
                          Case{0, 10, {{2, 3}, {0, 2}, {4, 10}}, true}, Case{0, 10, {{20, 30}}, true}}) {
        EXPECT_EQ(Scene::IsSpanUncovered(c.lo, c.hi, c.spans), c.uncovered) << c.lo << " " << c.hi;
    }
}

TEST_F(eQueriesTest, SoundsFadeAwayFromTheCurrentPlayersActorsUnderTheFog)
{
    Start("", "{Entity \"truck\" 0x8000 {Position 1000 1000} {Player 0}}");
    Scene::SetCurrentPlayer(0);
    Scene::SetFogOption(1);
    Scene::SetFogMode(true);
    struct Case
    {
        float distance, factor;
    };
    for (const Case& c : {Case{0, 1}, Case{100, 1}, Case{200, 0.5f}, Case{300, 0}, Case{900, 0}}) {
        const Vector3 at(1000 + c.distance, 1000, 0);
        EXPECT_NEAR(Scene::FogSoundFactor(at, 100, 300), c.factor, 1e-5f) << c.distance;
        EXPECT_NEAR(Scene::GetAudibility(at, 100, 300), c.factor, 1e-5f) << c.distance;
    }
    Scene::SetFogMode(false);
    EXPECT_FLOAT_EQ(Scene::FogSoundFactor({5000, 1000, 0}, 100, 300), 1.0f);
    Scene::SetFogMode(true);
    Scene::SetFogOption(0);
    EXPECT_FLOAT_EQ(Scene::GetAudibility({5000, 1000, 0}, 100, 300), 1.0f);
}

TEST_F(eQueriesTest, LinksFromTheSceneFilesReachTheirPlacesAndFollowARenumberedEntity)
{
    TestSupport::LogCapture log;
    // One place name: applied as read (the cart keeps the id until it spawns);
    // two: after the spawning, through the first link. The mission's crate
    // 0x2 clashes with the map's cart and is renumbered; its link follows.
    Start("{Entity \"cart\" 0x1} {Entity \"cart\" 0x2}",
          "{Link 0x2 {0x1 \"seat\"}} {Entity \"crate\" 0x2} {Link 0x2 {0x1 \"seat\" \"inner\"}}");
    eGameEntity* outer = Nth("cart", 0);
    eGameEntity* inner = Nth("cart", 1);
    eGameEntity* crate = Nth("crate");
    ASSERT_TRUE(outer && inner && crate);
    EXPECT_NE(crate->GetSlotId(), 2);
    EXPECT_EQ(outer->GetPlacer().GetPlaces()[0].occupant.Get(), inner);
    EXPECT_EQ(inner->GetPlaceLink().GetCarrier(), outer);
    EXPECT_EQ(inner->GetPlacer().GetPlaces()[1].occupant.Get(), crate);
    EXPECT_EQ(crate->GetPlaceLink().GetCarrier(), inner);
    EXPECT_FALSE(log.Contains("Link failed"));
}

TEST_F(eQueriesTest, ALinkWithoutAFreeOrExistingPlaceOrThatThePlacerRefusesFails)
{
    Start("{Entity \"cart\" 0x1} {Entity \"crate\" 0x2} {Entity \"crate\" 0x3} {Entity \"crate\" 0x4}");
    eGameEntity& cart = *Nth("cart");
    int place = -1;
    EXPECT_TRUE(Scene::LinkToPlace(*Nth("crate", 0), cart, place));
    EXPECT_EQ(place, 0);
    place = -1;
    EXPECT_TRUE(Scene::LinkToPlace(*Nth("crate", 1), cart, place));
    EXPECT_EQ(place, 1);
    struct Case
    {
        int place;
        const char* why;
    };
    for (const Case& c : {Case{-1, "all taken"}, Case{2, "beyond the places"}, Case{7, "beyond the places"}}) {
        TestSupport::LogCapture log;
        int index = c.place;
        EXPECT_FALSE(Scene::LinkToPlace(*Nth("crate", 2), cart, index)) << c.why;
        EXPECT_TRUE(log.Contains("Link failed: crate{0x4} to cart{0x1}")) << c.why;
        EXPECT_EQ(Nth("crate", 2)->GetPlaceLink().GetCarrier(), nullptr) << c.why;
    }
    // A place the placer refuses is no link, though the place existed.
    cart.GetPlacer().Places()[0].options2 |= Entity::ePlacer::OptionNoCollect;
    cart.GetPlacer().ReleasePlace(0);
    TestSupport::LogCapture log;
    int index = 0;
    EXPECT_FALSE(Scene::LinkToPlace(*Nth("crate", 2), cart, index));
    EXPECT_TRUE(log.Contains("Link failed: crate{0x4} to cart{0x1}"));
}
