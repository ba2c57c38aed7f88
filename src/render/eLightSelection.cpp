/*
 * Picks the active lights that can affect a box and writes their positions in the active list to
 * an index list. Each light passes a distance test against its range, and spot lights also a cone
 * test against the box's bounding sphere. Only when a limit is exceeded are the survivors sorted
 * by distance and cut. The checksum covers the indices in their stored order.
 */
#include "render/eLightSelection.h"

#include "core/eCRC32.h"
#include "geometry/eBoundingVolumes.h"
#include "platform/gfx/eGfxEnums.h"
#include "render/eRenderEnvironment.h"
#include "render/eSceneLights.h"

#include <algorithm>
#include <cmath>

namespace Render {

namespace {

// Sphere (centre c, radius r) against the cone of apex a, unit axis d and half-angle t.
bool SphereTouchesCone(const Vector3& c, float r, const Vector3& a, const Vector3& d, float t)
{
    const Vector3 v = c - a;
    const float l2 = Vector3::Dot(v, v);
    const float e = Vector3::Dot(v, d);
    if (l2 <= r * r)
        return true;
    const float cosT = std::cos(t);
    const float sinT = std::sin(t);
    // The centre lies inside the cone; e > 0 excludes the mirrored cone behind the apex.
    if (l2 * cosT * cosT <= e * e && e > 0.0f)
        return true;
    // h is the centre's offset projected onto the nearest edge of the cone. With a half-angle of
    // 45 degrees and a centre 2 units sideways from the apex, h * h is 2, so radius 1.5 touches
    // (2.25 + 2 - 4 >= 0) and radius 1 does not. The fabs absorbs rounding below zero.
    const float h = sinT * std::sqrt(std::fabs(l2 - e * e)) + cosT * e;
    return r * r + h * h - l2 >= 0.0f && h >= 0.0f;
}

struct eKept
{
    uint16_t index;
    float distanceSq;
};

} // namespace

void eLightIndexList::SetCount(int n)
{
    if (n < 0)
        n = 0;
    // One element more than n, since the count occupies the first.
    if (m_data.empty() || n > Capacity())
        m_data.assign(size_t(n) + 1, 0);
    m_data[0] = uint16_t(n);
}

int SelectLights(const eBoundingBox3& box, eLightIndexList& list, int maximum)
{
    thread_local std::vector<eKept> kept;
    kept.clear();
    eBoundingSphere3 sphere;
    bool haveSphere = false;
    const std::vector<const Gfx::eLight*>& active = ActiveLights();
    // Indices are 16-bit: lights past that cannot be named by a list.
    const size_t count = std::min<size_t>(active.size(), 0xFFFF);
    for (size_t i = 0; i < count; ++i) {
        const Gfx::eLight* light = active[i];
        if (!light)
            continue;
        const Vector3 position(light->Position.x, light->Position.y, light->Position.z);
        const float s = box.DistanceSquared(position);
        // The scene light's own squared range (the light view keeps it).
        const eSceneLight* scene = GetActiveSceneLight(int(i));
        const float rangeSq = scene ? scene->rangeSq : light->Range * light->Range;
        // Written negated so that a NaN distance is rejected too.
        if (!(s < rangeSq))
            continue;
        if (light->Type == Gfx::LIGHT_SPOT) {
            if (!haveSphere) {
                box.GetSphere(sphere);
                haveSphere = true;
            }
            Vector3 axis(light->Direction.x, light->Direction.y, light->Direction.z);
            Vector3::Normalize(axis);
            if (!SphereTouchesCone(sphere.center, sphere.radius, position, axis, light->Phi * 0.5f))
                continue;
        }
        kept.push_back({uint16_t(i), s});
    }
    // A maximum below 1 means no limit. After a cut the list runs nearest first, with ties in
    // active order.
    if (maximum >= 1 && int(kept.size()) > maximum) {
        std::stable_sort(kept.begin(), kept.end(),
                         [](const eKept& a, const eKept& b) { return a.distanceSq < b.distanceSq; });
        kept.resize(size_t(maximum));
    }
    list.SetCount(int(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        list.Indices()[i] = kept[i].index;
    return int(kept.size());
}

uint32_t LightListChecksum(const eLightIndexList& list)
{
    if (list.Count() == 0)
        return 0;
    return CRC32::Update(list.Data() + 1, size_t(list.Count()) * 2, CRC32::Start);
}

} // namespace Render
