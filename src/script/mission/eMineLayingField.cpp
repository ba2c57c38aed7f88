/*
 * Keeps a grid of cells that each link to at most one laid mine and one unit working there.
 * SetArea builds the cells and links existing mines in one pass through RelinkMines; after that
 * RefreshCell rescans single cells through ScanCell. A mine order asks for the nearest free cell,
 * reserves it, takes a laying point and has the cell refreshed, all by cell index, so an index
 * holds only until the next SetArea. RegisterMiningModule must run first, since it fills the type
 * tags that Qualifies compares and hands the zone-field and flag functions to the orders.
 */
#include "script/mission/eMineLayingField.h"

#include "script/mission/eHelper.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperZones.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "entity/eGameEntity.h"
#include "entity/extenders/eMineExtender.h"
#include "entity/terrain/eTerritory.h"
#include "scene/battle/eScene.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace Helper::Mining {

// Both hooks stay null until someone installs them, so each call site tests them first.
void (*RemoveActionMarker)(const eLayingField* field) = nullptr;
void (*MineLaidMarker)(const eLayingField* field, const Vector2& cellCentre) = nullptr;

namespace {

Core::eConsoleVarInt g_mineApStep("g_mineApStep", 40);
Core::eConsoleVarInt g_mineAtStep("g_mineAtStep", 50);

// Indexed by eFieldType, so the order of the entries must follow that enum.
eTags g_typeTags[3];
eEntitySource g_source;

void SceneEntities(std::vector<eGameEntity*>& out)
{
    Scene::eScene* scene = Scene::GetScene();
    if (!scene)
        return;
    // The kind bit is what makes the static_cast valid; other entities are passed over.
    for (const eRefPtr<eEntity>& entity : scene->GetEntities())
        if (entity && (entity->GetKind() & eEntity::KindGameEntity))
            out.push_back(static_cast<eGameEntity*>(entity.Get()));
}

// Reused from scan to scan: a refresh runs once a mine is laid.
std::vector<eGameEntity*>& Scratch()
{
    static std::vector<eGameEntity*> list;
    return list;
}

// Edges count as inside, so a mine exactly on a shared border lies in both squares and the callers
// must decide which cell gets it.
bool InSquare(const Vector2& p, const Vector2& centre, float half)
{
    return std::fabs(p.x - centre.x) <= half && std::fabs(p.y - centre.y) <= half;
}

// Packs both indices into one map key, x in the high half: (-1, 2) becomes 0xFFFF0002. Indices
// beyond 16 bits wrap, so a lookup must compare the found cell's real indices as well.
uint32_t CellKey(int x, int y)
{
    return uint32_t(uint16_t(int16_t(x))) << 16 | uint16_t(int16_t(y));
}

} // namespace

// ---- the cell handle ---------------------------------------------------------

void eCellRef::Reserve(eActor* actor) const
{
    // The handle holds a plain pointer and does not keep the field alive; its holder needs a
    // reference of its own.
    if (field)
        field->ReserveCell(index, actor);
}

void eCellRef::Release() const
{
    if (field)
        field->ReleaseCell(index);
}

void eCellRef::Refresh() const
{
    if (field)
        field->RefreshCell(index);
}

eBoundingBox2 eCellRef::GetBox() const
{
    // With no field the step is 0 and the box shrinks to the origin. With step 40 and x = 3 it
    // spans 100 to 140.
    const float step = field ? field->GetStep() : 0.0f;
    const Vector2 centre(float(x) * step, float(y) * step);
    return eBoundingBox2(Vector2(centre.x - step / 2, centre.y - step / 2), Vector2(centre.x + step / 2, centre.y + step / 2));
}

void eCellRef::RandomPoint(float& outX, float& outY) const
{
    const float step = field ? field->GetStep() : 0.0f;
    XRnd& random = XRnd::Current();
    // Maps a 24-bit draw to the open range -1 to 1; the half keeps it symmetric, so 0 and 16777215
    // give opposite values. The x draw comes before the y draw, and swapping them would change the
    // points a given generator state yields.
    const float u1 = (float(int32_t(random.Step()) - 8388608) + 0.5f) / 8388608.0f;
    const float u2 = (float(int32_t(random.Step()) - 8388608) + 0.5f) / 8388608.0f;
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record("rnd:helper.mining.cell.pos");
    outX = float(x) * step + step / 4 * u1;
    outY = float(y) * step + step / 4 * u2;
}

// ---- the field -----------------------------------------------------------------

eLayingField::eLayingField(uint8_t side, int type) : m_type(type), m_side(side)
{
    // Read once here: changing the variable later affects new fields only. TypeAny uses the
    // anti-personnel step.
    m_step = float(type == TypeAntiTank ? g_mineAtStep.value : g_mineApStep.value);
    // A step of nothing would put every lattice point on one spot.
    if (!(m_step > 0.0f))
        m_step = float(type == TypeAntiTank ? g_mineAtStep.Default() : g_mineApStep.Default());
}

eLayingField::~eLayingField()
{
    // Called while the cells still exist, so the hook can still read the field.
    if (RemoveActionMarker)
        RemoveActionMarker(this);
    m_cells.clear();
}

const eTags& eLayingField::GetTypeTags() const
{
    // A type other than 1 or 2 falls back to entry 0, the plain "mine" tag.
    return g_typeTags[m_type == TypeAntiPersonnel || m_type == TypeAntiTank ? m_type : 0];
}

void eLayingField::SetArea(const eBoundingArea& area, const std::string& name)
{
    // Cleared before the checks, so a refused area also drops the cells of an earlier one.
    m_cells.clear();
    eBoundingBox2 box;
    area.GetBox2(box);
    // Truncation toward zero: for negative coordinates the snapped minimum
    // lies inside the box and the maximum outside, every point still visited.
    const double step = m_step;
    // A box from 90 to 210 with step 40 gives indices 2 to 5, that is points 80, 120, 160 and 200;
    // ContainsPoint2 below then drops 80, which lies outside.
    const double x0 = std::trunc(double(box.min.x) / step), x1 = std::trunc(double(box.max.x) / step);
    const double y0 = std::trunc(double(box.min.y) / step), y1 = std::trunc(double(box.max.y) / step);
    const bool finite = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1);
    // Counted in doubles before any cast to int, since a huge or non-finite box would overflow the
    // integers. 1024 by 1024 points is just accepted.
    const double count = finite ? (x1 - x0 + 1.0) * (y1 - y0 + 1.0) : 0.0;
    const bool inRange = finite && x0 >= -32768.0 && x1 <= 32767.0 && y0 >= -32768.0 && y1 <= 32767.0;
    if (!finite || !inRange || count > double(kMaxCells)) {
        Core::LogWarning("eHelperMining", __LINE__,
                         Core::format("Mine laying field over \"%1%\" is refused: its box (%2% %3% - %4% %5%) would "
                                      "make %6% cells of %7%; the field has no cells") %
                             name % box.min.x % box.min.y % box.max.x % box.max.y % count % m_step);
        return;
    }
    // The row order matters beyond layout: a mine on a border and a tie in distance both go to the
    // earlier cell.
    for (int y = int(y0); y <= int(y1); ++y)
        for (int x = int(x0); x <= int(x1); ++x)
            if (area.ContainsPoint2(Vector2(float(x) * m_step, float(y) * m_step))) {
                eCell& cell = m_cells.emplace_back();
                cell.x = int16_t(x);
                cell.y = int16_t(y);
            }
    RelinkMines();
}

bool eLayingField::Qualifies(eGameEntity& entity) const
{
    // Only entities with a mine part are asked for its properties.
    const Entity::eMineExtender* mine = Entity::eMineExtender::OfEntity(&entity);
    if (!mine || !mine->IsMined() || mine->GetMiner() != m_side)
        return false;
    // The item lookup is an installed service; while it is unset no entity qualifies.
    auto item = Inventory::InventoryServices().entityItem;
    const Inventory::eItem* held = item ? item(entity) : nullptr;
    const eStuff* stuff = held ? held->GetStuff() : nullptr;
    return stuff && stuff->allTags.ContainsAll(GetTypeTags());
}

void eLayingField::Gather(const Box2& box, std::vector<eGameEntity*>& out) const
{
    out.clear();
    // The shared list is filled anew on each call, so the caller's list must be a different one.
    std::vector<eGameEntity*>& all = Scratch();
    all.clear();
    if (g_source)
        g_source(all);
    else
        SceneEntities(all);
    // Height is ignored. The entries are used without a null test, so an installed source must
    // supply real entities.
    for (eGameEntity* entity : all) {
        const Vector3& p = entity->GetPosition();
        if (p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y)
            out.push_back(entity);
    }
}

bool eLayingField::IsMineOfAnyCell(const eGameEntity* entity) const
{
    for (const eCell& cell : m_cells)
        if (cell.mine.Get() == entity)
            return true;
    return false;
}

void eLayingField::ScanCell(eCell& cell)
{
    // Cleared first, so that IsMineOfAnyCell does not count this cell's own mine as taken and a
    // mine that is gone or disarmed is forgotten.
    cell.mine = nullptr;
    const Vector2 centre = CellCentre(cell);
    const float half = m_step / 2;
    std::vector<eGameEntity*> found;
    Gather(Box2(Vector2(centre.x - half, centre.y - half), Vector2(centre.x + half, centre.y + half)), found);
    // InSquare is the same edge test RelinkMines uses, which keeps both ways of linking in
    // agreement. Qualifies comes last because it goes through the mine part, the item and the
    // tags.
    for (eGameEntity* entity : found)
        if (InSquare(entity->GetPosition().XY(), centre, half) && !IsMineOfAnyCell(entity) && Qualifies(*entity)) {
            cell.mine = entity;
            return;
        }
}

void eLayingField::RelinkMines()
{
    for (eCell& cell : m_cells)
        cell.mine = nullptr;
    // The bounds below start from the first cell, so an empty field must leave here.
    if (m_cells.empty())
        return;
    // One pass over the entities for the whole field: each qualifying mine
    // goes to the cells whose squares hold it, in entity order, and every
    // cell in order takes its first mine no earlier cell took.
    const float half = m_step / 2;
    Box2 box(CellCentre(m_cells.front()), CellCentre(m_cells.front()));
    std::unordered_map<uint32_t, size_t> byKey;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const Vector2 c = CellCentre(m_cells[i]);
        box.min.x = std::min(box.min.x, c.x), box.min.y = std::min(box.min.y, c.y);
        box.max.x = std::max(box.max.x, c.x), box.max.y = std::max(box.max.y, c.y);
        byKey.emplace(CellKey(m_cells[i].x, m_cells[i].y), i);
    }
    box.min.x -= half, box.min.y -= half, box.max.x += half, box.max.y += half;
    std::vector<eGameEntity*> found;
    Gather(box, found);
    std::vector<std::vector<eGameEntity*>> buckets(m_cells.size());
    for (eGameEntity* entity : found) {
        const Vector2 p = entity->GetPosition().XY();
        // The range is one index wider on each side than needed, to absorb rounding; InSquare
        // decides. At step 40 a mine at x = 60 tries indices 0 to 3 and fits 1 and 2.
        const int ix0 = int(std::ceil(p.x / m_step - 0.5f)) - 1, ix1 = int(std::floor(p.x / m_step + 0.5f)) + 1;
        const int iy0 = int(std::ceil(p.y / m_step - 0.5f)) - 1, iy1 = int(std::floor(p.y / m_step + 0.5f)) + 1;
        bool asked = false, qualifies = false;
        for (int iy = iy0; iy <= iy1; ++iy)
            for (int ix = ix0; ix <= ix1; ++ix) {
                auto at = byKey.find(CellKey(ix, iy));
                // Rejects an index that wrapped in CellKey and hit a cell at the far end of the
                // grid.
                if (at == byKey.end() || m_cells[at->second].x != ix || m_cells[at->second].y != iy)
                    continue;
                if (!InSquare(p, CellCentre(m_cells[at->second]), half))
                    continue;
                // Asked at most once per entity, however many squares hold it, and not at all when
                // none does.
                if (!asked)
                    qualifies = Qualifies(*entity), asked = true;
                if (qualifies)
                    buckets[at->second].push_back(entity);
            }
    }
    // For the mine at x = 60 above, cell 1 takes it and cell 2 moves on to the next mine in its
    // bucket.
    std::unordered_set<const eGameEntity*> taken;
    for (size_t i = 0; i < m_cells.size(); ++i)
        for (eGameEntity* entity : buckets[i])
            if (taken.insert(entity).second) {
                m_cells[i].mine = entity;
                break;
            }
    std::unordered_set<const eGameEntity*> met;
    for (const eCell& cell : m_cells) {
        const eGameEntity* mine = cell.mine.Get();
        if (mine && !met.insert(mine).second) {
            const Vector2 c = CellCentre(cell);
            Core::eLogStream(1) << (Core::format("Mine %1% duplicated in cell (%2%, %3%)") %
                                    eEntity::GetDebugName(mine) % c.x % c.y).str();
        }
    }
}

float eLayingField::GetFilledRatio() const
{
    // Besides avoiding a division by zero, this means a field without cells never reports itself
    // filled.
    if (m_cells.empty())
        return 0.0f;
    size_t mined = 0;
    for (const eCell& cell : m_cells)
        mined += cell.mine.Get() != nullptr;
    return float(mined) / float(m_cells.size());
}

bool eLayingField::IsFilled() const
{
    return std::fabs(GetFilledRatio() - 1.0f) <= 0.00001f;
}

eCellRef eLayingField::FindNearestFreeCell(const Vector3& point)
{
    // Nothing is reserved here: until the caller reserves the cell, another unit asking gets the
    // same one. With no free cell the handle stays empty and its index is -1.
    eCellRef best;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const eCell& cell = m_cells[i];
        if (cell.mine.Get() || cell.miner.Get())
            continue;
        // Measured on the plane; squared lengths are enough for comparing.
        const Vector2 d = Vector2::Subtract(CellCentre(cell), point.XY());
        const float distance = d.LengthSq();
        // Strictly nearer: at one distance the earlier cell stays.
        if (!best.field || distance < bestDistance) {
            best = eCellRef{this, int(i), cell.x, cell.y};
            bestDistance = distance;
        }
    }
    return best;
}

void eLayingField::GetFreeCellPoints(std::vector<Vector3>& list, const Vector3& point) const
{
    std::vector<std::pair<float, const eCell*>> free;
    // Reserved cells are listed too, unlike in FindNearestFreeCell, as no mine lies there yet.
    for (const eCell& cell : m_cells)
        if (!cell.mine.Get())
            free.emplace_back(Vector2::Subtract(CellCentre(cell), point.XY()).LengthSq(), &cell);
    // Stable: a preview drawn twice lists equal cells the same way.
    std::stable_sort(free.begin(), free.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [distance, cell] : free) {
        (void)distance;
        const Vector2 c = CellCentre(*cell);
        list.emplace_back(c.x, c.y, Scene::GetTerrainHeight(Vector3(c.x, c.y, 0.0f)));
    }
}

void eLayingField::ReserveCell(int index, eActor* unit)
{
    // An index of -1 from a failed search is ignored. A reservation replaces whichever unit held
    // the cell.
    if (index >= 0 && size_t(index) < m_cells.size())
        m_cells[size_t(index)].miner = unit;
}

void eLayingField::ReleaseCell(int index)
{
    if (index >= 0 && size_t(index) < m_cells.size())
        m_cells[size_t(index)].miner = nullptr;
}

Vector3 eLayingField::LayingPoint(int index)
{
    Vector3 point(0.0f, 0.0f, 0.0f);
    if (index < 0 || size_t(index) >= m_cells.size())
        return point;
    const eCell& cell = m_cells[size_t(index)];
    eCellRef ref{this, index, cell.x, cell.y};
    // Each call takes two new draws, so asking again gives another point and advances the
    // generator. A bad index returned the origin above without drawing.
    ref.RandomPoint(point.x, point.y);
    return point;
}

bool eLayingField::GetCellSquare(int index, Vector2& centre, float& half) const
{
    if (index < 0 || size_t(index) >= m_cells.size())
        return false;
    centre = CellCentre(m_cells[size_t(index)]);
    half = 0.5f * m_step;
    return true;
}

void eLayingField::RefreshCell(int index)
{
    if (index < 0 || size_t(index) >= m_cells.size())
        return;
    eCell& cell = m_cells[size_t(index)];
    // Noted before ScanCell, which clears the link; the hook must run only when an empty cell
    // gains a mine, not at each rescan.
    const bool had = cell.mine.Get() != nullptr;
    ScanCell(cell);
    // A mine now lies there: its planned mark goes.
    if (!had && cell.mine.Get() && MineLaidMarker)
        MineLaidMarker(this, CellCentre(cell));
}

void SetEntitySource(eEntitySource source)
{
    // An empty source switches Gather back to the scene's entities.
    g_source = std::move(source);
}

namespace {

Order::eMineCellPlan* ZoneField(uint8_t player, const eTag& name)
{
    if (!MissionHelpersRegistered())
        return nullptr;
    eZone* zone = Zones().Find(name);
    if (!zone)
        return nullptr;
    // Made on the heap with the caller's reference.
    auto* field = new eLayingField(player, TypeAny);
    // The field is returned even if its area was refused; it then offers no cell and never
    // completes.
    field->SetArea(zone->GetArea(), name.Str());
    return field;
}

void RaiseFlag(const eTag& name)
{
    if (MissionHelpersRegistered())
        Events().Raise(eEventId(name), true, 0.0f);
}

} // namespace

void RegisterMiningModule()
{
    Order::MiningServices().zoneField = &ZoneField;
    Order::MiningServices().raiseFlag = &RaiseFlag;
    // Split at spaces, so entries 1 and 2 hold two tags and an item must carry both.
    g_typeTags[0].Parse("mine", ' ');
    g_typeTags[1].Parse("mine antipersonnel", ' ');
    g_typeTags[2].Parse("mine antitank", ' ');
    g_mineApStep.Register();
    g_mineAtStep.Register();
}

void ReleaseMiningModule()
{
    // Puts back default services, so the orders no longer reach the functions here.
    Order::MiningServices() = Order::eMiningServices();
    for (eTags& tags : g_typeTags)
        tags = eTags();
    g_source = nullptr;
    Scratch().clear();
    // Clearing alone would keep the list's memory allocated.
    Scratch().shrink_to_fit();
}

} // namespace Helper::Mining
