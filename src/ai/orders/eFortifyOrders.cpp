/*
 * Cuts a line on the ground into cells one obstacle long and has builders fill them one at a time.
 * The distributor measures the obstacle from its prototype, keeps a taken flag per cell and asks
 * the spatial storages whether a cell is obstructed. A sequence takes the nearest free cell, runs
 * a build order there as its child and, by the child's result, leaves the cell taken or hands it
 * back and waits. Sequences given the same distributor share its flags, so a cell taken by one is
 * passed over by the others.
 */
#include "ai/orders/eFortifyOrders.h"

#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eSceneQuant.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryLocation.h"

#include <algorithm>
#include <cmath>

namespace Order {

namespace {

eOrderRegistration g_fortify;

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

} // namespace

eFortifyServices& FortifyServices()
{
    // Built on the first call, so whoever installs the function pointers may do so at any point of
    // startup. The pointers begin null, and callers here test each one before using it.
    static eFortifyServices services;
    return services;
}

// ---- eEntityLineDistributor

eEntityLineDistributor::eEntityLineDistributor(const Vector2& start, const Vector2& end, const std::string& definition,
                                               float spacing)
    : m_start(start)
{
    m_prototype = dynamic_cast<eGameEntity*>(Entity::FindRawEntity(definition));
    if (!m_prototype)
        Core::RaiseFatalErrorFormat("eOrderFortify", 46,
                                    Core::format("Invalid entity \"%1%\" for EntityLineDistributor") % definition);
    // The obstacle's box: its area record, built from its volumes when it has none yet.
    const auto measure = [this]() {
        // Unites the local boxes of the zones and the body zone. The first shape found replaces
        // the stored box instead of widening it, otherwise the initial zero box would pull the
        // origin into the result. False means that no zone had a shape.
        bool any = false;
        std::vector<const eGameEntity::eZone*> zones(m_prototype->GetZones().begin(), m_prototype->GetZones().end());
        zones.push_back(&m_prototype->GetBodyZone());
        for (const eGameEntity::eZone* zone : zones) {
            const eBoundingObject* shape = zone ? zone->GetLocalShape() : nullptr;
            if (!shape)
                continue;
            eBoundingBox3 box;
            shape->GetBox3(box);
            m_boxMin = any ? Vector3(std::min(m_boxMin.x, box.min.x), std::min(m_boxMin.y, box.min.y),
                                     std::min(m_boxMin.z, box.min.z))
                           : box.min;
            m_boxMax = any ? Vector3(std::max(m_boxMax.x, box.max.x), std::max(m_boxMax.y, box.max.y),
                                     std::max(m_boxMax.z, box.max.z))
                           : box.max;
            any = true;
        }
        return any;
    };
    if (!measure()) {
        m_prototype->RebuildAreas();
        measure();
    }
    // Cells run along the obstacle's local x axis. A box 3 long with a spacing of 0.5 gives cells
    // of 3.5.
    m_cellLength = (m_boxMax.x - m_boxMin.x) + spacing;
    // A spacing that eats the whole obstacle (or more) still gives cells a
    // length: never zero, never negative, so the count stays positive.
    if (std::fabs(m_cellLength) <= 0.00001f || m_cellLength < 0.0f)
        m_cellLength = 1.0f;
    const Vector2 d(end.x - start.x, end.y - start.y);
    const float squared = d.x * d.x + d.y * d.y;
    // A line with practically no length keeps the defaults, length 0 and direction (1, 0), which
    // avoids a division by zero and still leaves one cell.
    if (squared > 0.00001f) {
        m_length = std::sqrt(squared);
        m_direction = Vector2(d.x / m_length, d.y / m_length);
    }
    // Rounded down plus one, so there is at least one cell and the last may reach past the line's
    // end. With cells of 3.5, a line of 10 gives int(2.86) + 1 = 3 cells, centred at 1.75, 5.25
    // and 8.75.
    m_cellCount = int(m_length / m_cellLength) + 1;
    m_taken.assign(size_t(m_cellCount), false);
}

eEntityLineDistributor::~eEntityLineDistributor()
{
    // The distributor's address is the key under which its marks are known, the same one the
    // sequence passes to removeMarks, so it is withdrawn while the object still exists.
    if (FortifyServices().forget)
        FortifyServices().forget(this);
}

void eEntityLineDistributor::CheckIndex(int index, int line) const
{
    if (index < 0 || index >= m_cellCount)
        Core::RaiseFatalError("eOrderFortify", line, "Invalid cell");
}

Vector3 eEntityLineDistributor::GetCellCenter(int index) const
{
    CheckIndex(index, 142);
    const float along = (float(index) + 0.5f) * m_cellLength;
    return Vector3(m_start.x + along * m_direction.x, m_start.y + along * m_direction.y, 0.0f);
}

void eEntityLineDistributor::TakeCell(int index)
{
    CheckIndex(index, 124);
    // A flag and not a count: taking a cell twice changes nothing, and a single release frees it.
    m_taken[size_t(index)] = true;
}

void eEntityLineDistributor::ReleaseCell(int index)
{
    CheckIndex(index, 133);
    m_taken[size_t(index)] = false;
}

bool eEntityLineDistributor::IsTaken(int index) const
{
    // Unlike taking or releasing, asking about an index out of range is no error and answers
    // false.
    return index >= 0 && index < m_cellCount && m_taken[size_t(index)];
}

bool eEntityLineDistributor::IsCellBlocked(int index) const
{
    const Vector3 centre = GetCellCenter(index);
    // The obstacle shrunk by a unit on every side, turned onto the line.
    const float halfX = std::max(0.0f, (m_boxMax.x - m_boxMin.x) * 0.5f - 1.0f);
    // Clamped at zero, so an obstacle less than two units across is tested as a line or a point
    // and never with a negative extent.
    const float halfY = std::max(0.0f, (m_boxMax.y - m_boxMin.y) * 0.5f - 1.0f);
    // The box need not be centred on the prototype's origin, so its middle is turned with the line
    // before it is added to the cell centre. With direction (0, 1), a middle at (2, 0) becomes (0,
    // 2).
    const Vector2 local((m_boxMin.x + m_boxMax.x) * 0.5f, (m_boxMin.y + m_boxMax.y) * 0.5f);
    const Vector2 rotated(local.x * m_direction.x - local.y * m_direction.y,
                          local.x * m_direction.y + local.y * m_direction.x);
    eBoundingObb2 box(Vector2(centre.x + rotated.x, centre.y + rotated.y), m_direction, halfX, halfY);
    std::vector<eSpatialArea*> found;
    for (int kind = 0; kind < 2; ++kind) {
        eSpatialStorage* storage = Scene::GetSpatialStorage(kind);
        if (!storage)
            continue;
        found.clear();
        eSpatialArea query(storage, &box, 0, 64);
        storage->QueryIntersecting(found, &query);
        for (const eSpatialArea* area : found) {
            // People can step aside, so their areas are passed over. An area without an owner
            // still blocks the cell.
            const auto* owner = area ? static_cast<const eGameEntity*>(area->m_owner) : nullptr;
            if (owner && (owner->GetKind() & eEntity::KindHuman))
                continue;
            return true;
        }
    }
    return false;
}

int eEntityLineDistributor::FindFreeCell(const Vector3& point) const
{
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < m_cellCount; ++i) {
        // The taken flag is tested first because it is cheap, while the blocked test queries the
        // spatial storages.
        if (m_taken[size_t(i)] || IsCellBlocked(i))
            continue;
        const Vector3 c = GetCellCenter(i);
        const float d = (c.x - point.x) * (c.x - point.x) + (c.y - point.y) * (c.y - point.y);
        // Squared distances are enough for comparing. The strict test leaves the lower index as
        // the winner between cells equally far away.
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void eEntityLineDistributor::CollectFreeCells(std::vector<Vector3>& list) const
{
    for (int i = 0; i < m_cellCount; ++i)
        if (!IsCellBlocked(i)) {
            Vector3 c = GetCellCenter(i);
            c.z = Scene::GetTerrainHeight(c);
            list.push_back(c);
        }
}

// ---- eFortifySequence

eFortifySequence::~eFortifySequence() noexcept(false)
{
    // The child goes first, then the cell, and the reference last, because Release still needs the
    // distributor to free the cell.
    DropChild();
    Release();
    if (m_distributor)
        m_distributor->Release();
}

eFortifySequence* eFortifySequence::Create(const eTags& material, eEntityLineDistributor* distributor, void* action)
{
    eFortifySequence* order = new eFortifySequence();
    order->material = material;
    order->action = action;
    order->m_distributor = distributor;
    // This reference keeps the distributor alive for as long as the order exists; the destructor
    // gives it back.
    if (distributor)
        distributor->AddRef();
    return order;
}

void eFortifySequence::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

void eFortifySequence::Release()
{
    // Does nothing without a held cell, so it can run both in the finishing phase and again in the
    // destructor.
    if (cell != -1 && m_distributor)
        m_distributor->ReleaseCell(cell);
    cell = -1;
}

// Phase 0 resets the state and goes straight on into the first step, phase 1 continues, and phase
// 2 cleans up. A step either picks a cell and starts a build, or runs the build already started.
int eFortifySequence::Process(int phase)
{
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        failures = 0;
        // Armed for the present moment, so the first step is not delayed. Later only a failed
        // build moves this time forward.
        resume = Now();
        resumeArmed = true;
        building = 0;
        cell = -1;
        if (!m_distributor)
            return Failed;
    } else if (phase == 2) {
        DropChild();
        Release();
        return Done;
    } else if (phase != 1) {
        return Done;
    }
    if (!m_actor)
        return Failed;
    if (m_actor->GetPlaceLink().GetKind() == 5)
        return Failed;
    if (!resumeArmed || Now() < resume)
        return Running;
    if (building == 0) {
        // The order ends as Done, not Failed, when the man has no matching material left or the
        // row has no free cell.
        Inventory::eLocation at = Inventory::eLocation::AtBox(Inventory::GetBox(m_actor));
        if (!at.GetBox() || !at.NextMatchingCell(material))
            return Done;
        cell = m_distributor->FindFreeCell(m_actor->GetPosition());
        if (cell == -1)
            return Done;
        // Taken before the build begins, so that other sequences on this distributor choose
        // different cells meanwhile.
        m_distributor->TakeCell(cell);
        site = m_distributor->GetCellCenter(cell);
        site.z = 0.0f;
        const Vector2& d = m_distributor->GetDirection();
        // A second point one unit further along the line, from which the build order reads the
        // direction.
        const Vector3 toward(site.x + d.x, site.y + d.y, site.z);
        if (FortifyServices().buildOrder)
            SetChild(FortifyServices().buildOrder(action, site, toward));
        building = 1;
        return Running;
    }
    const int result = GetChild() ? RunChild(false) : Done;
    if (result == Running)
        return Running;
    DropChild();
    building = 0;
    if (result == Done) {
        if (FortifyServices().removeMarks)
            FortifyServices().removeMarks(m_distributor, site, 20.0f);
        // The cell is forgotten without being released: it stays taken for the finished obstacle,
        // and a later Release cannot free it.
        cell = -1;
    } else if (result == Failed) {
        Release();
        // Counted over the whole order, since a successful build does not reset it. The tenth
        // failure exceeds kMostFailures and ends the order.
        ++failures;
        if (failures > kMostFailures)
            return Failed;
        // The random part spreads out the retries of several builders. A fraction of 0.25 gives
        // (0.5 + 0.25) * 1000 = 750 added to the game time.
        resume = Now() + int32_t(std::lround((0.5f + XRnd::Fraction("rnd:qt.d")) * 1000.0f));
    } else {
        cell = -1;
    }
    return Running;
}

void eFortifySequence::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    // Copied into an array of 32-bit words, the flag widened too, so no padding bytes with chance
    // contents get into the sync data.
    const int32_t words[5] = {cell, building, failures, resume, int32_t(resumeArmed)};
    syncer.Add(words, sizeof words);
}

void RegisterFortifyOrders()
{
    // An order made here has no distributor, and phase 0 answers Failed for it.
    eOrder::Register(g_fortify, "eFortifySequence", []() -> eOrder* { return new eFortifySequence(); });
}

} // namespace Order
