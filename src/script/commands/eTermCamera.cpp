/*
 * Estimates by random sampling how far the camera's view and a zone overlap, and turns the
 * fraction into an appearance that must hold for a set time. OnStart looks the zone up, caches its
 * area and resets the state. Each Evaluate then runs one Measure, which builds the view's
 * footprint, samples it against the zone and stamps the time when the appearance changes. Evaluate
 * compares that appearance and its age with what was asked, so OnStart has to run before it.
 */
#include "script/commands/eTermCamera.h"

#include "core/eConsoleVar.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAServer.h"
#include "entity/eEntitySpawn.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "scene/battle/eCarryOver.h"
#include "scene/battle/eSceneQueries.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperZones.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace Helper {

namespace {

// A value other than zero logs the footprint area, sample count and fraction of each measurement,
// and spawns a marker entity at each sampled point.
Core::eConsoleVarInt dbg_cameraTerm("dbg_cameraTerm", 0);

DDA::eAttributes SavedWhen(bool saved)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, saved);
}

void DebugLine(const char* name, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    Core::eLogStream(1) << name << " = " << buffer;
}

Vector3 CornerOnScene(const eCamera& camera, float x, float y)
{
    // The corner is unprojected at depth 0 and depth 1, which gives the two ends of the view ray
    // through it.
    const Vector3 nearPoint = Matrix44::TransformCoord(Vector3(x, y, 0.0f), camera.GetInverseViewProjection());
    const Vector3 farPoint = Matrix44::TransformCoord(Vector3(x, y, 1.0f), camera.GetInverseViewProjection());
    Scene::eTrace trace(Scene::TraceGround | Scene::TraceTestEntities, nullptr);
    trace.SetSegment(nearPoint, farPoint);
    std::vector<Scene::eTraceHit> hits;
    if (!trace.Run(&hits) || hits.empty())
        return farPoint;
    // The hits are not taken to be sorted by distance, so the closest is searched for.
    const Scene::eTraceHit* nearest = &hits.front();
    for (const Scene::eTraceHit& hit : hits)
        if (hit.distance < nearest->distance)
            nearest = &hit;
    return trace.origin + trace.direction * nearest->distance;
}

} // namespace

void eTerm_camera::Describe()
{
    eTerm::Describe();
    DDA::PropertyTagAttr("zone", zoneName, SavedWhen(!zoneName.IsEmpty()));
    static const char* const appearances[] = {"none", "invisible", "partial", "visible", nullptr};
    DDA::eAttributes appearanceAttributes = DDA::EnumValue(appearances);
    appearanceAttributes.Set(DDA::eAttributes::Saved, appearance != None);
    DDA::PropertyIntAttr("appearance", appearance, appearanceAttributes);
    DDA::PropertyFloatAttr("time", time, SavedWhen(std::fabs(time) >= 0.00001f));
    if (DDA::eSectionScope section{"advanced"}) {
        // The two bounds are shown as one pair, so they pass through a temporary and are copied
        // back after the call. The pair is saved as soon as either bound leaves its default.
        Vector2 bound(lowerBound, upperBound);
        const bool changed = std::fabs(lowerBound - 0.1f) > 0.00001f || std::fabs(upperBound - 0.75f) > 0.00001f;
        DDA::PropertyVec2Attr("bound", bound, SavedWhen(changed));
        lowerBound = bound.x;
        upperBound = bound.y;
        static const char* const precisions[] = {"default", "low", "medium", "high", nullptr};
        DDA::eAttributes precisionAttributes = DDA::EnumValue(precisions);
        precisionAttributes.Set(DDA::eAttributes::Saved, precision != Default);
        DDA::PropertyIntAttr("precision", precision, precisionAttributes);
    }
}

void eTerm_camera::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    search.VisitZone(zoneName);
}

void eTerm_camera::OnStart()
{
    // With None as the start value, the first measurement counts as a change and stamps changedAt,
    // since Measure yields only the other three values.
    measured = None;
    changedAt = 0;
    zone = zoneName.IsEmpty() ? nullptr : Zones().Find(zoneName);
    if (zone) {
        // The area is taken once here, while Measure asks the zone for its shape each time.
        zoneArea = zone->GetArea().Area();
        measuredAt = GetGameTime();
    }
}

void eTerm_camera::AppendSummary(std::string& out) const
{
    std::string text;
    if (!zoneName.IsEmpty())
        text = "Z" + zoneName.Str();
    // Indexed by the appearance value, so the order must follow eAppearance. Zone "gate", Visible
    // and a time of 2.5 give "Zgate :visible t2.5"; a value outside the enum is left out.
    static const char* const names[] = {"none", "invisible", "partial", "visible"};
    if (appearance > None && appearance <= Visible)
        text += (text.empty() ? ":" : " :") + std::string(names[appearance]);
    if (time != 0.0f) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", double(time));
        text += (text.empty() ? "t" : " t") + std::string(buffer);
    }
    if (text.empty())
        return;
    if (!out.empty())
        out += ' ';
    out += text;
}

bool eTerm_camera::Footprint(eBoundingPolygon2& out)
{
    const eCamera& camera = Render::CurrentCamera ? *Render::CurrentCamera : Render::PerspectiveCamera;
    const float corners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    std::vector<Vector2> points;
    Vector2 mean(0.0f, 0.0f);
    for (const auto& corner : corners) {
        const Vector3 p = CornerOnScene(camera, corner[0], corner[1]);
        // A corner that cannot be projected to finite numbers spoils the whole outline, so there
        // is no footprint.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        points.push_back(p.XY());
        mean.x += p.x / 4.0f;
        mean.y += p.y / 4.0f;
    }
    // The polygon's walks want its corners counter-clockwise.
    if (eBoundingPolygon2::ClassifyCorners(points) == eBoundingPolygon2::eCornerOrder::Clockwise)
        std::swap(points[1], points[3]);
    if (eBoundingPolygon2::ClassifyCorners(points) != eBoundingPolygon2::eCornerOrder::CounterClockwise)
        return false;
    out = eBoundingPolygon2(points, mean, 0.0f);
    const float area = out.Area();
    // out may already be filled when this returns false, so callers must go by the result.
    return std::isfinite(area) && area > 0.0f;
}

void eTerm_camera::Measure(float factor)
{
    const int32_t now = GetGameTime();
    eBoundingPolygon2 footprint;
    const bool seen = Footprint(footprint);
    const float cameraArea = seen ? footprint.Area() : 0.0f;
    if (dbg_cameraTerm.value)
        DebugLine("cameraSquare", cameraArea);
    const eBoundingArea& zoneShape = zone->GetArea();
    // Sampling the smaller shape keeps the few points where an overlap can show. It also means a
    // small view wholly inside a large zone reads as fully visible.
    const bool sampleCamera = cameraArea < zoneArea;
    const eBoundingArea& sampled = sampleCamera ? static_cast<const eBoundingArea&>(footprint) : zoneShape;
    const eBoundingArea& tested = sampleCamera ? zoneShape : static_cast<const eBoundingArea&>(footprint);
    const float smaller = std::min(cameraArea, zoneArea);
    // The factors Evaluate passes keep the minimum above zero: 0.6 gives 4 to 12 points, 2.5 gives
    // 17 to 52.
    const int least = int(7.0f * factor), most = int(21.0f * factor);
    // Seconds since the last measurement times the smaller area times the density. One second over
    // an area of 420000 wants 10.5, so 10 points at factor 1. The upper limit is tested on the
    // double, before a large value could overflow the int.
    const double wanted = double(now - measuredAt) / 1000.0 * double(smaller) * 0.000025;
    int samples = wanted >= double(most) ? most : std::max(least, int(wanted));
    measuredAt = now;
    if (dbg_cameraTerm.value)
        DebugLine("points", samples);
    int inside = 0;
    // Nothing to sample in a footprint or zone without area: nothing is seen.
    if (seen && zoneArea > 0.0f) {
        for (int i = 0; i < samples; ++i) {
            Vector2 point;
            sampled.RandomInnerPoint(point);
            if (dbg_cameraTerm.value)
                eEntitySpawn("ex_bul_sm").SetPosition(Vector3(point.x, point.y, Scene::GetTerrainHeight(Vector3(point.x, point.y, 0.0f)))).Spawn();
            inside += tested.ContainsPoint2(point) ? 1 : 0;
        }
    } else {
        // At least one sample keeps the division below defined, and with none inside the fraction
        // is 0.
        samples = std::max(samples, 1);
    }
    const float fraction = float(inside) / float(samples);
    if (dbg_cameraTerm.value)
        DebugLine("freq", fraction);
    lastFraction = fraction;
    lastSamples = samples;
    // A fraction equal to a bound is partial. With the default bounds and 7 points, 0 inside is
    // invisible, 1 to 5 are partial and 6 or 7 are visible.
    const int now_appearance = fraction < lowerBound ? Invisible : fraction > upperBound ? Visible : Partial;
    if (now_appearance != measured) {
        measured = now_appearance;
        changedAt = now;
    }
}

bool eTerm_camera::Evaluate(eScriptContext&)
{
    // In a network game the term holds without measuring, whatever zone or appearance is set.
    if (Scene::IsNetworkGame())
        return true;
    if (!zone)
        return false;
    const float factors[] = {1.0f, 0.6f, 1.5f, 2.5f};
    // Measure uses the zone without a null check, so it must come after the test above. A
    // precision outside the enum falls back to factor 1.
    Measure(precision >= Default && precision <= High ? factors[precision] : 1.0f);
    const float lasted = changedAt == 0 ? 0.0f : float(GetGameTime() - changedAt) / 1000.0f;
    // An asked appearance of None never matches here, because Measure has just set one of the
    // other three.
    return measured == appearance && lasted >= time;
}

void RegisterCameraTermSwitches()
{
    dbg_cameraTerm.Register();
}

} // namespace Helper
