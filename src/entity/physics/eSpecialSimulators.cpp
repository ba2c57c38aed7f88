// Simulators for thrown grenades and for columns that tip over.
#include "entity/physics/eBodySimulator.h"

#include "animation/eView.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eMaterials.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "entity/eVolume.h"
#include "render/eShadows.h"

#include <algorithm>
#include <cmath>

namespace Physics {

namespace {

constexpr float kGrenadeHardSpeed = 0.06f; // 3 m/s in units per ms
constexpr uint32_t kGrenadeTraceFlags = 0x112002;
constexpr uint32_t kHitVolume = 4;

// Scratch lists shared by every simulator in this file: each use clears its list before filling it
// and again when done, so that nothing carries over from one entity to the next while the storage
// is reused.
std::vector<eBodySimulator::eSamplePoint> g_pillarSamples;
std::vector<eSimulatorServices::eHit> g_hits;

// Marks each view of that name anywhere under the root; a model may carry
// its shadow on more than one bone.
void MarkViews(eBone& root, const eTag& name, uint32_t flag)
{
    std::vector<eBone*> stack{&root};
    while (!stack.empty()) {
        eBone* bone = stack.back();
        stack.pop_back();
        for (eBone::eViewEntry& entry : bone->GetViews())
            if (entry.view && entry.view->GetName() == name)
                entry.view->SetFlag(flag, true);
        for (eBone* child : bone->GetChildren())
            stack.push_back(child);
    }
}

} // namespace

void eGrenadeSimulator::DetectContacts()
{
    // Cleared before the base pass, so OnContact can cut the speed at most once between two passes
    // however many points touch.
    m_bounced = false;
    eBodySimulator::DetectContacts();
}

void eGrenadeSimulator::OnContact(const Vector3& point, const Vector3& normal, float depth,
                                  const Entity::eMaterial* a, const Entity::eMaterial* b)
{
    if (!m_bounced) {
        const Vector3 v = m_body.Velocity();
        // The normal points toward the grenade, so a negative dot product means it is approaching.
        // A grenade at 0.1 units per ms leaves this block at 0.015 with a tenth of its spin;
        // without the flag a second contact could cut it again.
        if (Vector3::Dot(v, normal) < 0.0f && v.Length() > kGrenadeHardSpeed) {
            m_body.SetVelocity(v * 0.15f);
            m_body.SetAngularVelocity(m_body.AngularVelocity() * 0.1f);
            m_bounced = true;
        }
    }
    eRigidBody::AddContact(
        eRigidBody::Contact(&m_body, nullptr, point, normal, depth, std::max(a->friction, b->friction), 0.1f));
}

// Sweeps the path of the centre of mass after the base step, so that a volume crossed within one
// step still stops the grenade.
void eGrenadeSimulator::SimulateMovement()
{
    eGameEntity& entity = *m_entity;
    const Vector3 before = m_body.ComPosition();
    eBodySimulator::SimulateMovement();
    // The step can leave the entity with another simulator. The check goes through the local
    // reference, and no member is touched afterwards.
    if (entity.GetSimulator() != this)
        return;
    const Vector3 after = m_body.ComPosition();
    const Vector3 d = before - after;
    const float length = d.Length();
    // Written as a negated comparison so that a length that is no number also returns here.
    if (!(length > 1.0f) || !SimulatorServices().traceSegment)
        return;
    g_hits.clear();
    SimulatorServices().traceSegment(before, after, kGrenadeTraceFlags, &entity, g_hits);
    for (const eSimulatorServices::eHit& hit : g_hits) {
        if (hit.kind != kHitVolume || !hit.entity || !entity.CollidesWith(*hit.entity))
            continue;
        // d points back along the path, so the centre is set half a unit before the hit: moving
        // from x = 0 to 4 with a hit at 3 puts it at 2.5. The velocity is left as it is.
        m_body.SetComPositionAwake(hit.point + d * (0.5f / length));
        WriteBackPlacement();
        break;
    }
    g_hits.clear();
}

void ePillarSimulator::OnSimulationChanged(bool started)
{
    if (!started)
        return;
    m_pivot = m_entity->GetPosition();
    if (m_entity->HasGameFlag(eGameEntity::FlagPillarFallen))
        m_fallen = true;
}

bool ePillarSimulator::GetHeldPoint(Vector3& point) const
{
    if (m_fallen)
        return false;
    point = m_pivot;
    return true;
}

void ePillarSimulator::DetectContacts()
{
    eGameEntity& entity = *m_entity;
    const Matrix34& m = entity.GetPlacement();
    const Vector3 w = m_body.AngularVelocity();
    // Keeps only the spin about the placement's X and Y axes, so the column can tip but not twist
    // about its own length.
    m_body.SetAngularVelocity(m.X * Vector3::Dot(m.X, w) + m.Y * Vector3::Dot(m.Y, w));
    if (!m_fallen && m_body.Velocity().z > 0.0f) {
        const Vector3 v = m_body.Velocity();
        m_body.SetVelocity({v.x, v.y, 0.0f});
    }

    std::vector<eSamplePoint>& samples = g_pillarSamples;
    samples.clear();
    SamplePoints(entity, Entity::eVolume::AbleContactGround, samples);
    // Taken before the loop because the list grows inside it. Sample i is paired with n - 1 - i
    // and each pair adds three points, so 8 samples become 20.
    const size_t n = samples.size();
    // Lying flat, a column rests on its length and not just on its two
    // ends, so points along it are tried as well.
    for (size_t i = 0; i < n / 2; ++i) {
        // Copied, not referenced: push_back may move the list's storage.
        const eSamplePoint front = samples[i];
        const Vector3 back = samples[n - 1 - i].point;
        const Vector3 middle = (front.point + back) * 0.5f;
        samples.push_back({middle, front.volume});
        samples.push_back({(middle + front.point) * 0.5f, front.volume});
        samples.push_back({(middle + back) * 0.5f, front.volume});
    }

    ImpactTracker impact;
    // Built before the first AddContact, since it reduces only what is appended after its
    // construction.
    eRigidBody::ContactReducer reducer(4);
    for (const eSamplePoint& sample : samples) {
        const Vector3& p = sample.point;
        const float h = Scene::GetTerrainHeight(p);
        const Vector3 normal = Scene::GetTerrainNormal(p);
        // Touching from one unit above the ground: a column standing upright
        // rests on it rather than hovering.
        const float s = Vector3::Dot(normal, p) - Vector3::Dot(normal, Vector3(p.x, p.y, h)) - 1.0f;
        if (s < 0.0f) {
            // s + 1 is the plain distance to the ground plane, so the impact point lies on that
            // plane. A point 0.4 above flat ground gives s = -0.6, hence a contact of depth 0.6.
            impact.Feed(m_body, sample.volume, p - normal * (s + 1.0f), normal);
            eRigidBody::AddContact(eRigidBody::Contact(&m_body, nullptr, p, normal, -s, 1.5f, 0.4f));
        }
    }
    samples.clear();
    reducer.Reduce();
    HandleImpact(impact);
    if (!StillRuns() || m_fallen)
        return;
    // While standing, the column is put back over its pivot in x and y; its height stays free.
    entity.Placement().T.x = m_pivot.x;
    entity.Placement().T.y = m_pivot.y;
    entity.UpdatePlacement(1, 0);
    if (!StillRuns())
        return;
    // With a unit Z axis this is a tilt of about 26 degrees. m_fallen is set before the event is
    // raised and ends the pinning, the held point and the clamp on upward speed.
    if (entity.GetPlacement().Z.z < 0.9f) {
        m_fallen = true;
        entity.SetPlacedOnGround(true);
        Interaction::eInfo(&entity).RaiseMappedEvent("fallen");
        if (entity.GetSimulator() != this)
            return;
        if (Render::Shadow::GetMode() == 1 && entity.GetSkeleton())
            MarkViews(*entity.GetSkeleton(), eTag("shadow"), eView::FlagHidden);
    }
}

} // namespace Physics
