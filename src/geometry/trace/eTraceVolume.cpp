#include "geometry/trace/eTraceVolume.h"

#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "geometry/trace/eTraceShapes.h"
#include "geometry/trace/eWireframe.h"

namespace TraceVolume {

namespace {

Core::eConsoleVarInt v_volumeDetails("v_volumeDetails", 0, "trace volume debug: 1 inner points, 2 surface points");
Core::eConsoleVarInt v_volumeSides("v_volumeSides", 0, "trace volume debug: draw faces in their side colours");

// Candidates tried before a volume is taken to have no inside: enough for
// shapes that fill a few ten-thousandths of their box (thin sloped plates).
constexpr int kMaxInnerCandidates = 65536;

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000F0u;

void AddCross(eLineSink& lines, const Vector3& p, uint32_t colour)
{
    lines.AddLine(p - Vector3::UnitX, p + Vector3::UnitX, colour);
    lines.AddLine(p - Vector3::UnitY, p + Vector3::UnitY, colour);
    lines.AddLine(p - Vector3::UnitZ, p + Vector3::UnitZ, colour);
}

} // namespace

int GetVolumeDetails() { return v_volumeDetails.value; }
int GetVolumeSides() { return v_volumeSides.value; }

void RegisterConsoleVars()
{
    v_volumeDetails.Register();
    v_volumeSides.Register();
    // The sphere tables are built before the main loop, not in the first quant that needs them.
    GeodesicSphere::Get(1);
    GeodesicSphere::Get(2);
}

Placement Placement::FromWorld(const Matrix34& world)
{
    Placement p;
    p.world = world;
    if (!Matrix34::Invert(p.inverse, world))
        p.inverse = Matrix34::Identity;
    return p;
}

const std::vector<Vector3>& eObject::GetInnerPoints() const
{
    if (m_innerPoints.empty())
        FillInnerPoints();
    return m_innerPoints;
}

void eObject::FillInnerPoints() const
{
    const Placement identity{Matrix34::Identity, Matrix34::Identity};
    if (m_innerPoints.empty())
        m_innerSeed = XRnd::Current().Seed();
    const Vector3 size = m_box.max - m_box.min;
    int tries = 0;
    while (int(m_innerPoints.size()) < kInnerPointCount && tries < kMaxInnerCandidates) {
        ++tries;
        XRnd& rnd = XRnd::Current();
        const uint32_t dz = rnd.Step(), dy = rnd.Step(), dx = rnd.Step();
        const float scale = 1.0f / 16777216.0f;
        const Vector3 candidate(m_box.min.x + float(dx) * size.x * scale, m_box.min.y + float(dy) * size.y * scale,
                                m_box.min.z + float(dz) * size.z * scale);
        SurfaceResult surface;
        if (!NearestSurface(identity, candidate, surface))
            continue;
        if (XRnd::IsSyncedCurrent())
            XRndTagRing::Record("rnd:tv.obj.clcp.i");
        m_innerPoints.push_back(candidate);
    }
    if (int(m_innerPoints.size()) < kInnerPointCount) {
        // No inside found (a flat or broken volume): the centre stands in.
        LOG_WARNING("trace volume has no inside: inner points fall back to the centre");
        while (int(m_innerPoints.size()) < kInnerPointCount)
            m_innerPoints.push_back(m_box.Center());
    }
}

const std::vector<Vector3>& eObject::GetInnerPointsForSight() const
{
    // A sight test touches shapes in an order a loaded game does not repeat
    // (a splinter's shared shape first seen after the load): its own points,
    // drawn from a seed of the shape's bounds, are the same in every run,
    // take no synchronised draw and leave the body's points as they were.
    if (m_sightPoints.empty()) {
        const float bounds[6] = {m_box.min.x, m_box.min.y, m_box.min.z, m_box.max.x, m_box.max.y, m_box.max.z};
        const XRndScope scope(CRC32::Update(bounds, sizeof(bounds), CRC32::Start) | 1u);
        std::vector<Vector3> kept;
        kept.swap(m_innerPoints);
        const uint32_t keptSeed = m_innerSeed;
        FillInnerPoints();
        m_sightPoints.swap(m_innerPoints);
        m_innerPoints.swap(kept);
        m_innerSeed = keptSeed;
    }
    return m_sightPoints;
}

void eObject::RefillInnerPoints(uint32_t seed) const
{
    if (!m_innerPoints.empty() && m_innerSeed == seed)
        return;
    m_innerPoints.clear();
    const XRndScope scope(seed);
    FillInnerPoints();
}

void eObject::DrawDebug(const Matrix34& world, eLineSink& lines, uint32_t) const { DrawBase(world, lines); }

void eObject::DrawBase(const Matrix34& world, eLineSink& lines) const
{
    const int details = v_volumeDetails.value;
    if (details != 1 && details != 2)
        return;
    if (details == 1) {
        for (const Vector3& p : GetInnerPoints())
            AddCross(lines, world.TransformPoint(p), kRed);
    } else {
        std::vector<Vector3> points;
        GetSurfacePoints(world, points);
        for (const Vector3& p : points)
            AddCross(lines, p, kRed);
    }
    AddCross(lines, world.T, kGreen);
    Matrix34 centred = world;
    Matrix34::TranslateLocal(centred, m_box.Center());
    Wireframe::AddBox(m_box.HalfSize(), centred, kBlue, &lines);
}

ConvexKit::KitVector eConvex::Support(const ConvexKit::KitVector& v) const
{
    const Vector3 p = Support(Vector3(v.x, v.y, v.z));
    return {p.x, p.y, p.z};
}

} // namespace TraceVolume
