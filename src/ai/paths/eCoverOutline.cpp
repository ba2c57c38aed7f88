// Cover places along the outline of one obstacle area: horizontal probes
// measure how high the obstacle rises behind points just outside each edge,
// the edge splits into runs of one cover type, and each run gets places in
// two staggered rows.
#include "ai/paths/eCoverRequest.h"
#include "ai/paths/ePP_Probe.h"
#include "core/eConsoleVar.h"
#include "core/eWorldScale.h"
#include "entity/eGameEntity.h"
#include "geometry/spatial/eSpatialArea.h"
#include "scene/eCoverProbe.h"

#include <cmath>

namespace Cover {

Core::eConsoleVarInt& RangesView();

namespace {

constexpr float kU = LengthUnit;
using Core::kPi;
// 0.8660254 is the sine of 60 degrees: neighbours 0.35 m apart along the edge, with the second row
// about 0.61 m further out, stand 0.7 m from each other.
constexpr float kRowOffset = 0.7f * kU * 0.8660254f;

} // namespace

// The first free line from index 3 up sets the height to that of the line below it: 0 to 3 blocked
// and 4 free gives kProbeHeights[3]. Index 2 settles just the low cases, and only when free
// itself: with 0 and 1 free too there is no obstacle, with 1 free over a blocked 0 the height is
// kProbeHeights[0]. If nothing settles it, the last height is returned.
float MeasureCoverHeight(const eProbe& probe, const Vector2& from, const Vector2& to)
{
    bool lowFree[2] = {false, false};
    for (int i = 0; i < 7; ++i) {
        if (!probe.IsLineFree(from, to, kProbeHeights[i]))
            continue;
        if (i < 2) {
            lowFree[i] = true;
            continue;
        }
        if (i == 2) {
            if (!lowFree[0]) {
                if (lowFree[1])
                    return kProbeHeights[0];
            } else if (lowFree[1]) {
                return 0.0f;
            }
            continue;
        }
        return kProbeHeights[i - 1];
    }
    return kProbeHeights[6];
}

int TallClass(float h)
{
    return h >= 1.64f * kU ? 3 : h >= 1.26f * kU ? 2 : h >= 0.7f * kU ? 1 : 0;
}

int LowClass(float h)
{
    return h < 0.4f * kU ? 1 : h < 0.85f * kU ? 2 : h < 1.35f * kU ? 3 : 0;
}

// The order of the tests matters, since the snipe band ends at 1.35 m and the squat band starts at
// 1.26 m: 1.30 m gives snipe cover. Flat ground at height 0 still counts as open-lie, so it is
// TryPlace that refuses such spots.
int32_t HeightToType(float h)
{
    if (h < 0.4f * kU)
        return TypeOpenLie;
    if (h < 0.85f * kU)
        return TypeSquatLie;
    if (h < 1.35f * kU)
        return TypeSnipeCover;
    if (h >= 1.64f * kU)
        return TypeHideStand;
    if (h >= 1.26f * kU)
        return TypeHideSquat;
    return TypeNone;
}

// Outlines are walked with the obstacle on the left of dir, so Perpendicular leads outward;
// corners in the other order would put the places inside.
Vector2 eOutlineWalker::PointAt(float t) const
{
    return Vector2::Add(Vector2::Add(begin, Vector2::Scale(dir, t)), Vector2::Scale(Vector2::Perpendicular(dir), 0.35f * kU));
}

int32_t eOutlineWalker::TypeAt(float t) const
{
    const Vector2 p = PointAt(t);
    const Vector2 q = Vector2::Add(p, Vector2::Scale(Vector2::PerpendicularLeft(dir), 1.5f * kU));
    return HeightToType(MeasureCoverHeight(probe, p, q));
}

// Uses dir, which the caller must have set, and appends at most one result. The wall fields are
// left to the caller, because WalkEdge and WalkCircle record different walls.
bool eOutlineWalker::TryPlace(const Vector2& point, int row)
{
    const eSlot slot = owner ? eSlot::Make(*owner, point) : eSlot();
    const Vector2 across = Vector2::Add(point, Vector2::Scale(Vector2::PerpendicularLeft(dir), 1.5f * kU));
    const float h = MeasureCoverHeight(probe, point, across);
    if (h < 0.3f * kU)
        return false;
    if (!request.IsPlaceFree(point, LowClass(h)) || (request.keep_apart && request.IsNearResult(point)))
        return false;
    int32_t type = TypeNone;
    if (TallClass(h) == 3) {
        // Behind a full-height wall the type depends on where the unit can step out: 1.05 m to a
        // side must be walkable and give a clear line across at 0.85 m. If the wall ends 0.5 m
        // away, that step lands 0.55 m past its end.
        bool open[2] = {false, false};
        for (int side = 0; side < 2; ++side) {
            const Vector2 end = Vector2::Add(point, Vector2::Scale(dir, side == 0 ? -1.05f * kU : 1.05f * kU));
            const Vector2 endAcross = Vector2::Add(end, Vector2::Scale(Vector2::PerpendicularLeft(dir), 1.5f * kU));
            open[side] = !IsPlaceSegmentBlocked(request.agent, point, end) &&
                         probe.IsLineFree(end, endAcross, 0.85f * kU);
        }
        type = open[0] && open[1] ? TypeLook2Way : open[0] ? TypeLookLeft : open[1] ? TypeLookRight : TypeHideStand;
    } else {
        type = HeightToType(h);
    }
    if (type == TypeNone)
        return false;
    ePlace place;
    place.MakeAt(point, type);
    place.density = 0.5f;
    place.slot = slot;
    place.row = row;
    request.results.push_back(place);
    return true;
}

void eOutlineWalker::WalkEdge(const Vector2& a, const Vector2& b)
{
    struct eRun
    {
        float start, end;
        int32_t type;
    };
    begin = a;
    end = b;
    dir = UnitDirection(Vector2::Subtract(b, a));
    const float len = Vector2::Distance(a, b);
    const size_t first = request.results.size();
    if (len < 0.4f * kU)
        return;
    // Samples stand 0.5 m apart plus a share of the remainder. A 2.4 m edge leaves 2.2 m inside
    // the margins: four samples, 0.067 m extra between them, at 0.35, 0.92, 1.48 and 2.05 m. A
    // single sample gets no extra, which keeps the divisor above zero.
    const float margin = 0.1f * kU, w = 0.5f * kU;
    const float l = len - 2.0f * margin;
    const int n = std::max(1, int(l / w));
    const float g = n >= 2 ? (l - float(n) * w) / float(n - 1) : 0.0f;
    std::vector<eRun> runs{{margin, margin, TypeAt(margin)}};
    // Moves a boundary between two runs toward where the type changes.
    auto refine = [this](eRun& previous, eRun& next) {
        // Halves the gap until it is at most 0.1 m, growing whichever run matches the middle. A
        // third type in the middle ends the search and leaves the rest of the gap to neither run.
        float lo = previous.end, hi = next.start;
        while (hi - lo > 0.1f * kU) {
            const float mid = 0.5f * (lo + hi);
            const int32_t type = TypeAt(mid);
            if (type == previous.type)
                lo = previous.end = mid;
            else if (type == next.type)
                hi = next.start = mid;
            else
                break;
        }
    };
    float t = margin + w * 0.5f;
    for (int k = 0; k < n; ++k, t += w + g) {
        const int32_t type = TypeAt(t);
        if (type == runs.back().type) {
            runs.back().end = t;
        } else {
            runs.push_back({t, t, type});
            refine(runs[runs.size() - 2], runs.back());
        }
    }
    {
        // The last run reaches toward the far margin the same way.
        eRun& last = runs.back();
        float lo = last.end, hi = len - margin;
        // A different type at the far margin opens no run of its own; the last run is merely
        // stretched toward it.
        if (TypeAt(hi) == last.type)
            last.end = hi;
        else
            while (hi - lo > 0.1f * kU) {
                const float mid = 0.5f * (lo + hi);
                if (TypeAt(mid) == last.type)
                    lo = last.end = mid;
                else
                    hi = mid;
            }
    }
    if (RangesView().value)
        for (const eRun& run : runs) {
            DebugRanges().push_back({PointAt(run.start), float(run.type)});
            DebugRanges().push_back({PointAt(run.end), float(run.type)});
        }
    for (const eRun& run : runs) {
        if (run.type == TypeNone)
            continue;
        const float d = run.end - run.start;
        auto at = [&](float s, int row) {
            const Vector2 p = Vector2::Add(Vector2::Add(begin, Vector2::Scale(dir, s)),
                                           Vector2::Scale(Vector2::Perpendicular(dir), 0.35f * kU + float(row) * kRowOffset));
            TryPlace(p, row);
        };
        if (d <= 1.0f * kU) {
            if (d > 0.4f * kU)
                at(run.start + 0.5f * d, 0);
            continue;
        }
        // An odd count puts both ends of the run in row 0, next to the wall. A run of 2.2 m gives
        // 6, cut to 5; s becomes 0.175 m and the places stand at 0.15, 0.625, 1.1, 1.575 and 2.05
        // m. Runs over 1 m give at least 3, so k - 1 is not zero.
        int k = int((d + 0.1f * kU) / (0.35f * kU));
        if (k % 2 == 0)
            --k;
        const float s = (d - float(k) * 0.3f * kU) / float(k - 1);
        for (int i = 0; i < k; ++i)
            at(run.start + 0.15f * kU + float(i) * (0.3f * kU + s), i % 2);
    }
    // Results from earlier edges keep their walls. The wall recorded is the whole edge, not the
    // run, so all places of one edge share it.
    for (size_t i = first; i < request.results.size(); ++i) {
        request.results[i].has_wall = true;
        request.results[i].wall_begin = a;
        request.results[i].wall_end = b;
    }
}

void eOutlineWalker::WalkCircle(const Vector2& centre, float r)
{
    const float c = 2.0f * kPi * r;
    int n = int(c / (0.7f * kU));
    if (n <= 2)
        return;
    // The step works out to c / n whatever n is. For a radius of 1 m, c is 6.28 m, n is 8 and the
    // places stand 0.785 m, or 45 degrees, apart.
    n = std::max(n, 4);
    const float g = (c - float(n) * 0.6f * kU) / float(n);
    for (int i = 0; i < n; ++i) {
        const float s = 0.3f * kU + float(i) * (0.6f * kU + g);
        const float a = 2.0f * kPi * s / c;
        const Vector2 radial(std::cos(a), std::sin(a));
        const Vector2 p = Vector2::Add(centre, Vector2::Scale(radial, r + 0.35f * kU));
        // TryPlace measures to the left of dir, so the tangent must run counter-clockwise for the
        // probes to point at the centre.
        dir = Vector2(-std::sin(a), std::cos(a));
        const Vector2 foot = Vector2::Subtract(p, Vector2::Scale(radial, 0.35f * kU));
        begin = Vector2::Subtract(foot, Vector2::Scale(dir, 0.3f * kU));
        end = Vector2::Add(foot, Vector2::Scale(dir, 0.3f * kU));
        if (TryPlace(p, 0)) {
            ePlace& place = request.results.back();
            place.has_wall = true;
            place.wall_begin = begin;
            place.wall_end = end;
        }
    }
}

void eRequest::GenerateForArea(eSpatialArea& area, eGameEntity* owner)
{
    eBoundingObject* object = area.m_object;
    if (!object || BoundingType::Family(object->GetType()) != BoundingType::AreaFamily)
        return;
    const eBoundingArea& shape = static_cast<const eBoundingArea&>(*object);
    // The area's own volumes must not count as in the way of its places' tests.
    const bool wasEnabled = area.IsEnabled();
    area.SetEnabled(false);
    eBoundingBox2 box;
    shape.GetBox2(box);
    // The margin has to hold every line drawn for this outline: the second row stands about 0.96 m
    // out and a side step goes 1.05 m along.
    box.min = Vector2::Subtract(box.min, Vector2(1.5f * kU, 1.5f * kU));
    box.max = Vector2::Add(box.max, Vector2(1.5f * kU, 1.5f * kU));
    {
        const eProbe probe(probe_extra_class ? eProbe::kFlagsExtra : eProbe::kFlags, box, unit);
        eOutlineWalker walker(*this, probe, owner);
        switch (object->GetType()) {
        case BoundingType::Obb2: {
            Vector2 corners[4];
            static_cast<const eBoundingObb2&>(shape).GetCorners(corners);
            for (int i = 0; i < 4; ++i)
                walker.WalkEdge(corners[i], corners[(i + 1) % 4]);
            break;
        }
        case BoundingType::Box2: {
            // Takes the probe margin off again to get the true corners; the two amounts must stay
            // equal.
            const Vector2 corners[4] = {box.min + Vector2(1.5f * kU, 1.5f * kU),
                                        Vector2(box.max.x - 1.5f * kU, box.min.y + 1.5f * kU),
                                        box.max - Vector2(1.5f * kU, 1.5f * kU),
                                        Vector2(box.min.x + 1.5f * kU, box.max.y - 1.5f * kU)};
            for (int i = 0; i < 4; ++i)
                walker.WalkEdge(corners[i], corners[(i + 1) % 4]);
            break;
        }
        case BoundingType::Circle2: {
            const eBoundingCircle2& circle = static_cast<const eBoundingCircle2&>(shape);
            walker.WalkCircle(circle.center, circle.radius);
            break;
        }
        case BoundingType::Polygon2: {
            const ePolygonEdges& polygon = static_cast<const eBoundingPolygon2&>(shape).polygon;
            const int n = polygon.count;
            for (int i = 0; i < n; ++i)
                walker.WalkEdge(polygon.Corner((i + n - 1) % n), polygon.Corner(i));
            break;
        }
        default: break;
        }
    }
    area.SetEnabled(wasEnabled);
}

} // namespace Cover
