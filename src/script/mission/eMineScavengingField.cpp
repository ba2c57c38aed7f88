/*
 * Lists one side's armed mines in an area and hands them out to units by index. Build fills the
 * list from the scene, NearestFree offers a mine without a defuser, TakeEntry marks it, and
 * RefreshEntry drops the link once the mine is no longer armed. Cells are never erased while the
 * field lives, so an index held by an order keeps naming the same cell.
 */
#include "script/mission/eMineScavengingField.h"

#include "core/eTag.h"
#include "entity/eGameEntity.h"
#include "entity/extenders/eMineExtender.h"
#include "geometry/eBoundingAreas.h"
#include "scene/battle/eScene.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"

namespace Helper::Defusing {

eGameEntity* eMineRef::GetMine() const
{
    return IsEmpty() ? nullptr : field->GetMine(index);
}

void eMineRef::Reserve(eActor* actor) const
{
    // The handle does not own the field, so the field must outlive it.
    if (!IsEmpty())
        field->TakeEntry(index, actor);
}

void eMineRef::Release() const
{
    if (!IsEmpty())
        field->ReleaseEntry(index);
}

void eMineRef::Refresh() const
{
    if (!IsEmpty())
        field->RefreshEntry(index);
}

eScavengingField::~eScavengingField()
{
    for (eMineCell& cell : m_mines) {
        cell.mine = nullptr;
        cell.defuser = nullptr;
    }
    m_mines.clear();
}

// The tag and area tests come before the mine part is looked up. A mine of size 2 centred 1
// outside the edge still counts.
bool eScavengingField::Qualifies(eGameEntity& entity, const eBoundingArea& area) const
{
    auto item = Inventory::InventoryServices().entityItem;
    const Inventory::eItem* held = item ? item(entity) : nullptr;
    const eStuff* stuff = held ? held->GetStuff() : nullptr;
    if (!stuff || !stuff->allTags.Contains(eTag("mine")))
        return false;
    // An overlap of the mine's circle, so a mine on the edge counts.
    const eBoundingCircle2 circle(entity.GetPosition().XY(), entity.GetSize());
    if (!eBoundingArea::Intersect(circle.GetType(), circle, area.GetType(), area))
        return false;
    const Entity::eMineExtender* mine = Entity::eMineExtender::OfEntity(&entity);
    return mine && mine->IsMined() && mine->GetMiner() == m_side;
}

void eScavengingField::Build(const eBoundingArea& area)
{
    Scene::eScene* scene = Scene::GetScene();
    if (!scene)
        return;
    // Cells are appended to those present, so building twice would list the same mines twice.
    for (const eRefPtr<eEntity>& entity : scene->GetEntities()) {
        if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
            continue;
        auto& game = static_cast<eGameEntity&>(*entity);
        if (Qualifies(game, area))
            m_mines.emplace_back().mine = &game;
    }
}

eMineRef eScavengingField::NearestFree(const Vector3& point)
{
    eMineRef best;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < m_mines.size(); ++i) {
        const eMineCell& cell = m_mines[i];
        const eGameEntity* mine = cell.mine.Get();
        if (!mine || cell.defuser.Get())
            continue;
        // Height counts here, so of two mines equally far on the plane the one nearer in height
        // wins.
        const Vector3& p = mine->GetPosition();
        const float dx = p.x - point.x, dy = p.y - point.y, dz = p.z - point.z;
        const float distance = dx * dx + dy * dy + dz * dz;
        // Strictly nearer: at one distance the earlier cell stays.
        if (best.index < 0 || distance < bestDistance) {
            best = eMineRef{this, int(i)};
            bestDistance = distance;
        }
    }
    // With no free mine the index stays -1, which the entry methods below ignore.
    return best;
}

eGameEntity* eScavengingField::GetMine(int index)
{
    return index >= 0 && size_t(index) < m_mines.size() ? m_mines[size_t(index)].mine.Get() : nullptr;
}

void eScavengingField::TakeEntry(int index, eActor* unit)
{
    // Replaces any earlier defuser without asking, so the caller should take an index fresh from
    // NearestFree.
    if (index >= 0 && size_t(index) < m_mines.size())
        m_mines[size_t(index)].defuser = unit;
}

void eScavengingField::ReleaseEntry(int index)
{
    if (index >= 0 && size_t(index) < m_mines.size())
        m_mines[size_t(index)].defuser = nullptr;
}

void eScavengingField::RefreshEntry(int index)
{
    if (index < 0 || size_t(index) >= m_mines.size())
        return;
    eMineCell& cell = m_mines[size_t(index)];
    const Entity::eMineExtender* mine = Entity::eMineExtender::OfEntity(cell.mine.Get());
    // A mine still armed keeps its link, so once released it can be offered again.
    if (cell.mine.Get() && (!mine || !mine->IsMined()))
        cell.mine = nullptr;
}

} // namespace Helper::Defusing
