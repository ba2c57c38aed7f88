// The scene's segment queries on tiny fixtures: the ground through a small
// stand-in of the terrain's answers, boxes and volumes of entities placed by
// a map, holed walls, the volume query's move-to-front; the fog of war's
// sound factor; links into places from scene files and directly.
#include "SceneFixture.h"

#include "core/eFormat.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "entity/eVolume.h"
#include "geometry/eBoundingVolumes.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eSceneAudibility.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"

#include <random>
#include <set>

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

// Box takes full sizes: the wall spans x -5 to 5 and y and z -20 to 20. The hole spans x -10 to 10
// and y and z -5 to 5, so it sticks out on both sides and opens the wall right through.
const char kWall[] = R"({game_entity {Skeleton {Bone "b"}}
    {Volume "wall" {Bone "b"} {Box 10 40 40} {able {holed}}}
    {Volume "hole" {Bone "b"} {Box 20 10 10} {able clear {hole}}}})";
// The same wall, but its hole is shifted to x -10 to 0. It opens the front face and ends in the
// middle of the wall, where solid material begins again.
const char kNotch[] = R"({game_entity {Skeleton {Bone "b"}}
    {Volume "wall" {Bone "b"} {Box 10 40 40} {able {holed}}}
    {Volume "hole" {Bone "b"} {Box 10 10 10} {Position -5 0 0} {able clear {hole}}}})";
// The two volumes lie apart: near spans y 25 to 35 about x 0, far spans x 55 to 65 about y 0. The
// body box around both is x -5 to 65, y -5 to 35 and z -5 to 5, so a ray may cross the box and
// miss a volume.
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
    // Collects the hits of one segment with no entity ignored, in the order in which TestSegment
    // gives them.
    static std::vector<eTraceHit> Trace(const Vector3& from, const Vector3& to, uint32_t flags)
    {
        std::vector<eTraceHit> hits;
        Scene::TestSegment(from, to, flags, &hits, nullptr);
        return hits;
    }
    // Finds the nth entity of a definition, counted from 0 in the order of the scene's list. The
    // && lets nth-- run only on a name that matches, so other entities do not use up the count.
    // The result is null when there are too few, and the cast expects the name to belong to a game
    // entity.
    static eGameEntity* Nth(const std::string& name, int nth = 0)
    {
        for (const eRefPtr<eEntity>& entity : Scene().GetEntities())
            if (entity->GetDefinitionName() == name && nth-- == 0)
                return static_cast<eGameEntity*>(entity.Get());
        return nullptr;
    }
    // Asks for the exact volumes of the entities instead of their body boxes, so hits are of
    // KindVolume.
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
    // Types 4 and 5 count as water here, 0 and 3 do not. The downward segments run from z 10 to
    // -10 and meet the surface after 10 of their 20 units.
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
            // The expected point is rebuilt from the distance: 10 of 20 units from z 10 gives z 0.
            // For the segments level with the water the distance is 0 and the point is the start.
            EXPECT_EQ(hits[0].point, c.from + (c.to - c.from) * (c.distance / (c.to - c.from).Length()));
        }
    }
    // With no list to fill, the answer is the return value alone, and it must follow the terrain
    // type in the same way.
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
    // The ground answers at 50 and the box begins at 95, which is the entity's 100 less 5. A box
    // hit carries only its distance and entity: the point stays zero and the face -1, so callers
    // cannot read a contact point from it.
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
    // A segment that ends short of the box, on the line through it: no hit.
    EXPECT_FALSE(Scene::TestSegment({0, 0, 0}, {50, 0, 0}, Scene::TraceTestEntities, nullptr, nullptr));
    // Runs backwards from 300 to 200 and stops before the box's far side at 165, so the end of the
    // segment counts in this direction too.
    EXPECT_FALSE(Scene::TestSegment({300, 0, 0}, {200, 0, 0}, Scene::TraceTestEntities, nullptr, nullptr));
    // Ignored, and past it: nothing.
    EXPECT_FALSE(Scene::TestSegment({0, 0, 0}, {200, 0, 0}, Scene::TraceTestEntities, nullptr, Nth("long")));
    EXPECT_FALSE(Scene::TestSegment({0, 0, 100}, {200, 0, 100}, Scene::TraceTestEntities, nullptr, nullptr));
}

TEST_F(eQueriesTest, VolumeHitsBeyondTheLengthAreDroppedOnlyWhenAsked)
{
    // The body box reaches the segment, its far volume lies past its end.
    Start("{Entity \"long\" 0x1 {Position 100 0}}");
    const std::vector<eTraceHit> kept = Trace({0, 0, 0}, {120, 0, 0}, kVolumes);
    // The segment is 120 long and reaches the body box at 95, which makes the entity a candidate.
    // The ray then misses near, whose y starts at 25, and meets far at 155, beyond the segment's
    // end. Such a hit is kept unless TraceWithinLength is set.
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
    // The wall spans x 95 to 105 and its hole 90 to 110, so nothing of it is left on the ray. The
    // notch's wall would be met at 295, but its hole runs from 290 to 300, so the hit moves to
    // 300.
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
    // The gap between the ray at y -10 and the box at y 3 is 13, less than this radius. The
    // distance reported is not the first touch but the box's centre, x 130, projected on the ray.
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
    // Points into the query's own records, so it sees the volumes change places while the query
    // exists. The entity is looked up because the test does not count on the order of the records.
    const Scene::eVolumeQuery::eRecord* record = nullptr;
    for (const auto& r : query.GetRecords())
        if (r.entity == Nth("long"))
            record = &r;
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->volumes.size(), 2u);
    EXPECT_EQ(record->volumes[0]->GetName(), eTag("near"));

    // The ray passes under near and is stopped by far at 155, so far moves to the front and is
    // tried first next time. The order is only for speed: the answers below must not depend on it.
    EXPECT_TRUE(query.IsSegmentBlocked({0, 0, 0}, {200, 0, 0}));
    EXPECT_EQ(record->volumes[0]->GetName(), eTag("far")) << "moved to the front";
    EXPECT_FALSE(query.IsSegmentBlocked({0, 0, 0}, {140, 0, 0})) << "short of the far volume";
    // Comes down in y at x 100 and meets near at y 35, which brings near back to the front.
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
    // The spans may come in any order and may overlap. Ends that touch leave no gap: {0, 2} and
    // {2, 4} cover 1 to 3. In the sixth case 3 to 4 stays open between {2, 3} and {4, 10}, and
    // spans wholly outside the range cover nothing of it.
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
    // The factor is 1 up to the near distance of 100, falls evenly and is 0 from 300 on: at 200 it
    // is (300 - 200) / (300 - 100) = 0.5. FogSoundFactor and GetAudibility have to agree at each
    // distance.
    for (const Case& c : {Case{0, 1}, Case{100, 1}, Case{200, 0.5f}, Case{300, 0}, Case{900, 0}}) {
        const Vector3 at(1000 + c.distance, 1000, 0);
        EXPECT_NEAR(Scene::FogSoundFactor(at, 100, 300), c.factor, 1e-5f) << c.distance;
        EXPECT_NEAR(Scene::GetAudibility(at, 100, 300), c.factor, 1e-5f) << c.distance;
    }
    // A player without actors hears nothing under the fog, by either road.
    Scene::SetCurrentPlayer(1);
    EXPECT_FLOAT_EQ(Scene::FogSoundFactor({1000, 1000, 0}, 100, 300), 0.0f);
    EXPECT_FLOAT_EQ(Scene::GetAudibility({1000, 1000, 0}, 100, 300), 0.0f);
    Scene::SetCurrentPlayer(0);
    // The fog mode and the fog option must both be on for sounds to fade. With either one off, a
    // place 4000 away from the truck gets the full factor.
    Scene::SetFogMode(false);
    EXPECT_FLOAT_EQ(Scene::FogSoundFactor({5000, 1000, 0}, 100, 300), 1.0f);
    Scene::SetFogMode(true);
    Scene::SetFogOption(0);
    EXPECT_FLOAT_EQ(Scene::GetAudibility({5000, 1000, 0}, 100, 300), 1.0f);
}

TEST_F(eQueriesTest, LinksFromTheSceneFilesReachTheirPlacesAndFollowARenumberedEntity)
{
    // Opened before Start, because the links are made during the load and a failure would be
    // logged there.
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
    // The chain ends as cart 0x1 carrying cart 0x2 in its seat, and cart 0x2 carrying the crate in
    // "inner", its second place. Each link is checked from both ends, the place's occupant and the
    // passenger's carrier.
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
    // An index of -1 asks for the first free place. It is passed by reference and comes back as
    // the place taken, 0 and then 1, so it has to be set to -1 again before the second call.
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
    // The cart has two places, 0 and 1, and both are taken by now. So -1 finds none free, and 2
    // and 7 lie outside the list. The crate must be left without a carrier each time.
    for (const Case& c : {Case{-1, "all taken"}, Case{2, "beyond the places"}, Case{7, "beyond the places"}}) {
        TestSupport::LogCapture log;
        int index = c.place;
        EXPECT_FALSE(Scene::LinkToPlace(*Nth("crate", 2), cart, index)) << c.why;
        EXPECT_TRUE(log.Contains("Link failed: crate{0x4} to cart{0x1}")) << c.why;
        EXPECT_EQ(Nth("crate", 2)->GetPlaceLink().GetCarrier(), nullptr) << c.why;
    }
    // A place the placer refuses is no link, though the place existed.
    cart.GetPlacer().Places()[0].options2 |= Entity::ePlacer::OptionNoCollect;
    // The place is emptied first, so the failure that follows comes from the placer's refusal and
    // not from an occupant.
    cart.GetPlacer().ReleasePlace(0);
    TestSupport::LogCapture log;
    int index = 0;
    EXPECT_FALSE(Scene::LinkToPlace(*Nth("crate", 2), cart, index));
    EXPECT_TRUE(log.Contains("Link failed: crate{0x4} to cart{0x1}"));
}

namespace {

// One axis-aligned box of a brute-force model: centre and half sizes.
struct eModelBox
{
    Vector3 centre, half;
};

// The ray's parameters inside the box: [in, out] with the entry's axis; false
// when it misses or lies behind the start. Grown by the margin (negative shrinks).
bool ModelCross(const eModelBox& box, const Vector3& o, const Vector3& d, float margin, float& in, float& out,
                int& axis)
{
    in = -1e30f;
    out = 1e30f;
    axis = -1;
    for (int a = 0; a < 3; ++a) {
        // Walks the axes by indexing from x, which needs x, y and z to lie one after another in
        // Vector3. The test functions below that index in the same way share this need.
        const float lo = (&box.centre.x)[a] - (&box.half.x)[a] - margin;
        const float hi = (&box.centre.x)[a] + (&box.half.x)[a] + margin;
        const float oa = (&o.x)[a], da = (&d.x)[a];
        // Along an axis the ray hardly moves on, it is either between the two faces all the way or
        // never. Handling this apart avoids a division by nearly zero.
        if (std::fabs(da) < 1e-6f) {
            if (oa <= lo || oa >= hi)
                return false;
            continue;
        }
        float t0 = (lo - oa) / da, t1 = (hi - oa) / da;
        if (t0 > t1)
            std::swap(t0, t1);
        // The ray is inside the box once it has passed the entry face of each axis, so the latest
        // entry counts and its axis gives the face that was hit. For a box from x 95 to 105 and a
        // ray from 0 along x, in becomes 95 and out 105.
        if (t0 > in) {
            in = t0;
            axis = a;
        }
        out = std::min(out, t1);
    }
    // A ray that only touches an edge has in equal to out and misses. in may be negative when the
    // start lies inside the box; callers clamp it to 0.
    return in < out && out > 0.0f;
}

struct eModelEntity
{
    std::vector<eModelBox> solids;
    bool holed = false;
    std::vector<eModelBox> holes;
};

struct eModelHit
{
    bool hit = false;
    float distance = 0.0f;
    Vector3 normal;
    int entity = -1;
};

// The first material point along the segment: solids, and for a holed
// entity its solids less the union of its holes.
eModelHit ModelTrace(const std::vector<eModelEntity>& model, const Vector3& o, const Vector3& d, float length,
                     float margin)
{
    eModelHit best;
    for (size_t e = 0; e < model.size(); ++e) {
        std::vector<std::pair<float, float>> spans;
        std::vector<int> exitAxes;
        for (const eModelBox& hole : model[e].holes) {
            // Holes take the margin with the opposite sign to solids, so a positive margin adds
            // material everywhere: solids grow while holes shrink. A negative margin does the
            // reverse.
            float in, out;
            int axis;
            if (ModelCross(hole, o, d, -margin, in, out, axis))
                spans.emplace_back(std::max(in, 0.0f), out);
        }
        for (const eModelBox& solid : model[e].solids) {
            float in, out;
            int axis;
            if (!ModelCross(solid, o, d, margin, in, out, axis))
                continue;
            // A start inside the solid counts as a hit at distance 0. There is no entry face then,
            // so the ray's own direction serves as the normal.
            float t = std::max(in, 0.0f);
            Vector3 normal;
            if (in > 0.0f)
                (&normal.x)[axis] = (&d.x)[axis] > 0.0f ? -1.0f : 1.0f;
            else
                normal = d;
            // Walk out of the holes the point lies in.
            for (bool moved = true; moved && model[e].holed;) {
                moved = false;
                for (const auto& [lo, hi] : spans)
                    if (t >= lo && t < hi) {
                        t = hi;
                        moved = true;
                        normal = Vector3();
                    }
            }
            // The holes have used up the whole solid: for the pierced wall, 95 moves to 110, past
            // its far side at 105.
            if (t >= out)
                continue;
            if (normal == Vector3()) {
                // At a hole's end: the hole's exit face, reversed.
                float exitBest = 1e30f;
                for (const eModelBox& hole : model[e].holes)
                    for (int a = 0; a < 3; ++a) {
                        const float da = (&d.x)[a];
                        if (std::fabs(da) < 1e-6f)
                            continue;
                        const float face = (&hole.centre.x)[a] + (da > 0 ? 1.0f : -1.0f) * (&hole.half.x)[a];
                        const float tf = (face - (&o.x)[a]) / da;
                        if (std::fabs(tf - t) < exitBest) {
                            exitBest = std::fabs(tf - t);
                            normal = Vector3();
                            (&normal.x)[a] = da > 0 ? -1.0f : 1.0f;
                        }
                    }
            }
            // Solids beyond the segment's length are dropped, and of the rest the nearest over all
            // entities stays. On equal distances the first one found is kept.
            if (t <= length && (!best.hit || t < best.distance))
                best = {true, t, normal, int(e)};
        }
    }
    return best;
}

} // namespace

TEST_F(eQueriesTest, TracesAgreeWithABruteForceModelOfBoxesAndHoles)
{
    // A fixed seed gives the same layout and rays on each run with the same library, so the ray
    // number in a failure message leads back to the same case.
    std::mt19937 random(47);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto in = [&](float lo, float hi) { return lo + (hi - lo) * unit(random); };
    constexpr int kEntities = 24;
    std::vector<eModelEntity> model(kEntities);
    std::string map;
    std::vector<Vector3> positions;
    for (int e = 0; e < kEntities; ++e) {
        eModelEntity& m = model[size_t(e)];
        // Every third entity, 8 of the 24, gets one wall with holes; the others get one to three
        // plain solids.
        m.holed = e % 3 == 0;
        const Vector3 at{in(-300, 300), in(-300, 300), 0.0f};
        positions.push_back(at);
        std::string def = "{game_entity {Skeleton {Bone \"b\"}}";
        const int solids = m.holed ? 1 : 1 + int(unit(random) * 3);
        // Writes a box into the definition with full sizes, twice the model's half sizes, and with
        // three decimals. The model keeps the unrounded numbers, so the comparisons need a
        // tolerance wider than this rounding.
        auto volume = [&](const char* name, int i, const eModelBox& box, const char* able) {
            def += (Core::format(" {Volume \"%s%d\" {Bone \"b\"} {Box %.3f %.3f %.3f} {Position %.3f %.3f %.3f}%s}") %
                   name % i % (2 * box.half.x) % (2 * box.half.y) % (2 * box.half.z) % box.centre.x % box.centre.y %
                   box.centre.z % able).str();
        };
        for (int i = 0; i < solids; ++i) {
            eModelBox box{{in(-40, 40), in(-40, 40), in(-20, 20)}, {in(3, 30), in(3, 30), in(3, 30)}};
            volume("v", i, box, m.holed ? " {able {holed}}" : "");
            // The definition places a box relative to its entity, while the model works in world
            // coordinates, hence the added position.
            m.solids.push_back({box.centre + at, box.half});
        }
        if (m.holed)
            for (int i = 0; i < 2; ++i) {
                const eModelBox& wall = m.solids[0];
                // Holes about the wall, some passing through it, some ending inside.
                eModelBox hole{{wall.centre.x - at.x + in(-1, 1) * wall.half.x, wall.centre.y - at.y + in(-1, 1) * wall.half.y,
                                wall.centre.z + in(-0.5f, 0.5f) * wall.half.z},
                               {in(0.3f, 1.2f) * wall.half.x, in(0.3f, 1.2f) * wall.half.y, in(0.3f, 1.2f) * wall.half.z}};
                volume("h", i, hole, " {able clear {hole}}");
                // The hole was laid out relative to the entity, with at taken off the wall's world
                // centre, and goes back to world coordinates here. Its z needs no shift because
                // the entities stand at z 0.
                m.holes.push_back({hole.centre + Vector3(at.x, at.y, 0.0f), hole.half});
            }
        def += "}";
        Put("/entity/t/m" + std::to_string(e) + ".def", def);
        map += (Core::format("{Entity \"m%d\" 0x%x {Position %.3f %.3f}}") % e % (e + 1) % at.x % at.y).str();
    }
    Start(map);

    // The same scene with its holes filled. Comparing against it tells which rays had their hit
    // changed by a hole.
    std::vector<eModelEntity> solid = model;
    for (eModelEntity& m : solid)
        m.holes.clear();
    int compared = 0, hits = 0, throughHoles = 0;
    std::vector<const eModelBox*> holes;
    for (const eModelEntity& m : model)
        for (const eModelBox& hole : m.holes)
            holes.push_back(&hole);
    for (int i = 0; i < 2000; ++i) {
        const Vector3 from{in(-400, 400), in(-400, 400), in(-60, 60)};
        // Every fourth ray is vertical, which sends the model through its branch for axes the ray
        // does not move along.
        Vector3 to = i % 4 == 0 ? Vector3(from.x, from.y, in(-60, 60))
                                : Vector3{in(-400, 400), in(-400, 400), in(-60, 60)};
        // Every fourth ray aims at a point inside a hole, so the holes are
        // crossed often whatever the random layout.
        if (i % 4 == 1) {
            // The remainder keeps the index in range should the product round up to the number of
            // holes.
            const eModelBox& hole = *holes[size_t(unit(random) * float(holes.size())) % holes.size()];
            const Vector3 aim{hole.centre.x + in(-0.8f, 0.8f) * hole.half.x,
                              hole.centre.y + in(-0.8f, 0.8f) * hole.half.y,
                              hole.centre.z + in(-0.8f, 0.8f) * hole.half.z};
            // Doubling the way puts the aimed point in the middle of the segment, so the ray runs
            // on well past the hole.
            to = from + (aim - from) * 2.0f;
        }
        Vector3 d = to - from;
        const float length = Vector3::Normalize(d, 1.0f);
        if (length < 1.0f)
            continue;
        const eModelHit want = ModelTrace(model, from, d, length, 0.0f);
        // Rays within a hair of an edge or a face go either way: left out.
        const eModelHit grown = ModelTrace(model, from, d, length, 0.02f);
        const eModelHit shrunk = ModelTrace(model, from, d, length, -0.02f);
        // Where a change of 0.02 in the material alters the hit, the entity or the distance
        // noticeably, rounding could decide the answer, so the ray is not compared.
        if (grown.hit != shrunk.hit || grown.entity != shrunk.entity || std::fabs(grown.distance - shrunk.distance) > 0.1f)
            continue;
        // The model drops hits past the segment's end, so the trace has to be asked to do the
        // same.
        const std::vector<eTraceHit> got = Trace(from, to, kVolumes | Scene::TraceWithinLength);
        ++compared;
        ASSERT_EQ(!got.empty(), want.hit) << i;
        if (!want.hit)
            continue;
        ++hits;
        // Counts the rays whose hit was moved by a hole or passed on to something behind it. Those
        // that a hole lets through to no hit at all have already left the loop above.
        if (ModelTrace(solid, from, d, length, 0.0f).distance != want.distance)
            ++throughHoles;
        EXPECT_EQ(got[0].kind, eTraceHit::KindVolume) << i;
        EXPECT_EQ(got[0].entity, Nth("m" + std::to_string(want.entity))) << i;
        EXPECT_NEAR(got[0].distance, want.distance, 0.01f) << i;
        EXPECT_NEAR((got[0].normal - want.normal).Length(), 0.0f, 1e-3f)
            << i << " got " << got[0].normal.x << " " << got[0].normal.y << " " << got[0].normal.z << " want "
            << want.normal.x << " " << want.normal.y << " " << want.normal.z;
        for (size_t k = 1; k < got.size(); ++k)
            EXPECT_LE(got[k - 1].distance, got[k].distance) << i;
    }
    // Floors against an empty success: if the layout or the skipping changed so that few rays were
    // compared, hit anything or met a hole, the loop alone would still pass.
    EXPECT_GT(compared, 1800);
    EXPECT_GT(hits, 400);
    EXPECT_GT(throughHoles, 60);
}

TEST_F(eQueriesTest, ThePlacerBlockReadsEveryPlaceWordAndRefusesStrangeOnes)
{
    TestSupport::LogCapture log;
    Put("/entity/t/carrier.def", R"({game_entity {Skeleton {Bone "b"}} {Placer
        {Place "driver" {LinkBone "b"} {HandleBone "h"} {Group "crew"} {TurnOff {Sensor} {Shadow} {Visible 0}}
            {Obstacle Disable} {Visor "v"} {UseVision} {Pose "sit"} {OpenForCrush} {Stealth} {NoCollect 0}}
        {Place "gun" {Entity "mg"} {Flexible "parent"} {NoCollectWhenSpawn} {Obstacle External}}
        {Place "gone"} {Place "gone" Remove}
        {Place "driver" {Group "drivers"}}
        {State "gun" {Broken} {Unlinked}}
        {State "nowhere" {Broken}}
        {Crew}
        {Worker}}})");
    Start("{Entity \"carrier\" 0x1}");
    const Entity::ePlacer& placer = Nth("carrier")->GetPlacer();
    using P = Entity::ePlacer;
    // Four names are declared or edited but two places remain: "gone" is removed again, and the
    // second "driver" block changes the first instead of adding a place.
    ASSERT_EQ(placer.GetPlaces().size(), 2u) << "a removed place is gone";
    const P::ePlace& driver = placer.GetPlaces()[0];
    EXPECT_EQ(driver.name, eTag("driver"));
    EXPECT_EQ(driver.linkBoneName, eTag("b"));
    EXPECT_EQ(driver.handleBoneName, eTag("h"));
    EXPECT_EQ(driver.group, eTag("drivers")) << "a second block edits the place";
    EXPECT_EQ(driver.visor, eTag("v"));
    EXPECT_EQ(driver.pose, eTag("sit"));
    // Visible 0 adds no bit of its own, so of the three TurnOff words only the sensor and the
    // shadow show in the low four bits. In the same way NoCollect 0 leaves stealth alone in
    // options2 below.
    EXPECT_EQ(driver.flags & 0xF, P::StateSensorOff | P::StateShadowOff);
    EXPECT_EQ(driver.options & P::OptionObstacleMask, 1);
    EXPECT_TRUE(driver.options & P::OptionUseVision);
    EXPECT_TRUE(driver.options & P::OptionOpenForCrush);
    EXPECT_FALSE(driver.options & P::OptionAttach);
    EXPECT_EQ(driver.options2, P::OptionStealth);
    const P::ePlace& gun = placer.GetPlaces()[1];
    EXPECT_EQ(gun.entityName, "mg");
    EXPECT_TRUE(gun.options & P::OptionAttach) << "an entity name attaches";
    EXPECT_TRUE(gun.options & P::OptionNoLinkSpawned);
    EXPECT_EQ(gun.options & P::OptionObstacleMask, 3);
    EXPECT_EQ(gun.handleBoneName, eTag("parent"));
    // The flags of this place come from two spots: Flexible in its own block, and Broken and
    // Unlinked from the State block further down.
    EXPECT_EQ(gun.flags, P::StateFlexible | P::StateBroken | P::StateUnlinked);
    EXPECT_FALSE(gun.IsFree()) << "broken";
    EXPECT_TRUE(placer.IsCrewManaged());
    // A State block for a place nobody declared is only logged and the load goes on, unlike the
    // words below, which stop it.
    EXPECT_TRUE(log.Contains("Undeclared place \"nowhere\""));

    for (const char* body : {R"({Place "p" {Worker}})", R"({Place "p" {Obstacle Auto2}})", R"({Place "p" Broken})",
                             R"({Place "p" {TurnOff {Broken}}})", R"({State "p" {Visor "v"}})"}) {
        // Each body gets a fresh scene, since the previous load was broken off by its exception.
        // The base SetUp is enough, because only bad.def is needed here.
        ReleaseScene();
        eSceneFixture::SetUp();
        // Place "p" is declared first, so that the State body fails on its word and not on an
        // unknown place.
        Put("/entity/t/bad.def", std::string("{game_entity {Placer {Place \"p\"} ") + body + "}}");
        std::string what;
        try {
            Start("{Entity \"bad\" 0x1}");
        } catch (const std::exception& error) {
            what = error.what();
        }
        // If Start does not throw, what stays empty and both searches fail, so a word accepted by
        // mistake is caught as well.
        EXPECT_NE(what.find("unexpected token"), std::string::npos) << body << ": " << what;
        EXPECT_NE(what.find("/entity/t/bad.def"), std::string::npos) << body << ": " << what;
    }
}

TEST_F(eQueriesTest, ThickAndThinTracesHitTheBoxesNearTheSegmentNotBeyondItsEnds)
{
    std::mt19937 random(1047);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto in = [&](float lo, float hi) { return lo + (hi - lo) * unit(random); };
    constexpr int kEntities = 30;
    std::vector<eModelBox> boxes;
    std::string map;
    for (int e = 0; e < kEntities; ++e) {
        const Vector3 at{in(-300, 300), in(-300, 300), 0.0f};
        const eModelBox box{{in(-10, 10), in(-10, 10), in(-10, 10)}, {in(2, 20), in(2, 20), in(2, 20)}};
        // With a single volume per entity, the body box tested here is the same as the model's
        // box.
        Put("/entity/t/k" + std::to_string(e) + ".def",
            (Core::format("{game_entity {Skeleton {Bone \"b\"}} {Volume \"v\" {Bone \"b\"} {Box %.3f %.3f %.3f} "
                          "{Position %.3f %.3f %.3f}}}") %
             (2 * box.half.x) % (2 * box.half.y) % (2 * box.half.z) % box.centre.x % box.centre.y % box.centre.z)
                .str());
        boxes.push_back({box.centre + at, box.half});
        map += (Core::format("{Entity \"k%d\" 0x%x {Position %.3f %.3f}}") % e % (e + 1) % at.x % at.y).str();
    }
    Start(map);
    const float radius = 20.0f;
    Scene::SetThickTraceRadius(radius);
    // The distance from the segment to the box: convex along the segment.
    auto distance = [](const eModelBox& box, const Vector3& from, const Vector3& to) {
        auto at = [&](float t) {
            const Vector3 p = from + (to - from) * t;
            float sum = 0.0f;
            for (int a = 0; a < 3; ++a) {
                const float v = (&p.x)[a], c = (&box.centre.x)[a], h = (&box.half.x)[a];
                // How far the point lies outside the box along this axis, 0 between its faces. A
                // point inside the box therefore has distance 0.
                const float out = std::max(std::fabs(v - c) - h, 0.0f);
                sum += out * out;
            }
            return std::sqrt(sum);
        };
        float lo = 0.0f, hi = 1.0f;
        // Each round cuts a third off the range. When the value at a is below that at b, the
        // minimum cannot lie past b, so hi moves to b; otherwise lo moves to a. This holds because
        // the distance has a single valley along the segment.
        for (int i = 0; i < 100; ++i) {
            const float a = lo + (hi - lo) / 3.0f, b = hi - (hi - lo) / 3.0f;
            (at(a) < at(b) ? hi : lo) = at(a) < at(b) ? b : a;
        }
        return at((lo + hi) * 0.5f);
    };
    int hits = 0, compared = 0;
    for (int i = 0; i < 300; ++i) {
        const Vector3 from{in(-350, 350), in(-350, 350), in(-40, 40)};
        const Vector3 to{in(-350, 350), in(-350, 350), in(-40, 40)};
        // Sets of entities, because the thick trace is checked here only for which boxes it finds,
        // not for their distances or order.
        std::set<const eGameEntity*> got;
        for (const eTraceHit& hit : Trace(from, to, Scene::TraceTestEntities | Scene::TraceThick)) {
            EXPECT_EQ(hit.kind, eTraceHit::KindBox);
            got.insert(hit.entity);
        }
        // The thin trace: the boxes the segment enters, none it would meet only past its end.
        std::set<const eGameEntity*> thin;
        for (const eTraceHit& hit : Trace(from, to, Scene::TraceTestEntities))
            thin.insert(hit.entity);
        Vector3 d = to - from;
        const float length = Vector3::Normalize(d, 1.0f);
        for (int e = 0; e < kEntities; ++e) {
            float entry, exit;
            int axis;
            const bool crossed = ModelCross(boxes[size_t(e)], from, d, 0.0f, entry, exit, axis);
            // A box entered clearly before the end must be found, and one missed or entered more
            // than 2 units past the end must not. Entries between length - 0.05 and length + 2 are
            // left open, so the check does not hang on the exact end.
            if (crossed && entry < length - 0.05f) {
                EXPECT_TRUE(thin.count(Nth("k" + std::to_string(e)))) << i << " " << e;
            } else if (!crossed || entry > length + 2.0f) {
                EXPECT_FALSE(thin.count(Nth("k" + std::to_string(e)))) << i << " " << e << " " << entry;
            }
        }
        for (int e = 0; e < kEntities; ++e) {
            // This d is the distance to the box and hides the ray direction of the same name
            // outside the loop. Boxes within 0.05 of the radius are left out, as rounding could
            // put them on either side.
            const float d = distance(boxes[size_t(e)], from, to);
            if (std::fabs(d - radius) < 0.05f)
                continue;
            ++compared;
            const bool want = d < radius;
            hits += want;
            EXPECT_EQ(got.count(Nth("k" + std::to_string(e))) != 0, want) << i << " " << e << " " << d;
        }
    }
    EXPECT_GT(hits, 100);
    // 300 segments against 30 boxes make 9000 pairs, so fewer than 1000 may be skipped as too
    // close to the radius.
    EXPECT_GT(compared, 8000);
}

// The kind filters of a trace ("nocover", "creature", "target") read the
// kind from the definition's Props as well as from a mission's tags: a box
// whose definition alone says "nocover" is skipped by a cover trace.
TEST_F(eQueriesTest, KindFiltersReadTheDefinitionsPropsAndTheMissionsTags)
{
    // This definition carries no kind, so one copy of it serves as the plain box and the other can
    // become "nocover" only through the mission's Tags.
    Put("/entity/t/box.def", R"({game_entity {Skeleton {Bone "b"}} {Volume "v" {Bone "b"} {Box 10 10 10}}})");
    for (const char* kind : {"nocover", "creature", "target"})
        Put(std::string("/entity/t/") + kind + ".def", std::string("{game_entity {Props \"") + kind +
                                                           "\"} {Skeleton {Bone \"b\"}} {Volume \"v\" {Bone \"b\"} {Box 10 10 10}}}");
    // One of each along y: a plain box, one of each kind by its definition,
    // a plain box the mission tags "nocover".
    Start("", "{Entity \"box\" 0x8000 {Position 100 0}} {Entity \"nocover\" 0x8001 {Position 100 50}}"
              "{Entity \"creature\" 0x8002 {Position 100 100}} {Entity \"target\" 0x8003 {Position 100 150}}"
              "{Entity \"box\" 0x8004 {Position 100 200}} {Tags \"nocover\" 0x8004}");
    struct Case
    {
        uint32_t flag;
        float y;
        bool hit;
    };
    // The boxes are 10 wide and stand 50 apart in y, so each ray meets one box at most and the
    // count of hits tells whether the filter let it through. Note that TraceTargets accepts the
    // creature at y 100 as well as the target at y 150, but not the plain box.
    for (const Case& c : {Case{Scene::TraceSkipNoCover, 0, true}, Case{Scene::TraceSkipNoCover, 50, false},
                          Case{Scene::TraceSkipNoCover, 200, false}, Case{Scene::TraceSkipNoCover, 100, true},
                          Case{Scene::TraceSkipCreatures, 100, false}, Case{Scene::TraceSkipCreatures, 0, true},
                          Case{Scene::TraceTargets, 0, false}, Case{Scene::TraceTargets, 100, true},
                          Case{Scene::TraceTargets, 150, true}}) {
        const std::vector<eTraceHit> hits = Trace({0, c.y, 0}, {200, c.y, 0}, Scene::TraceTestEntities | c.flag);
        EXPECT_EQ(hits.size(), c.hit ? 1u : 0u) << "flag " << c.flag << " at y " << c.y;
    }
}
