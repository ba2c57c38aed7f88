/*
 * Holds the scene's landscape in one global reference and answers height, normal, ray and water
 * queries from its heightmap. Land extenders are applied as they are added; when one is removed,
 * its area is wiped and the listed extenders over it are applied again in list order. Adding or
 * removing also refreshes the bounds and, in a loaded scene, sends the grass event. The free
 * functions near the end serve views and shadows and give neutral answers while no territory
 * exists.
 */
#include "entity/terrain/eTerritory.h"

#include "core/eEventMessage.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/terrain/eTerrainServices.h"
#include "scene/eSceneState.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "render/eShadows.h"
#include "visuals/eViewServices.h"

#include <algorithm>

namespace Terrain {

namespace {

eRefPtr<eTerritory> g_territory;
// Each territory takes the next number as its instance, starting at 0.
int g_instances = 0;

} // namespace

eTerritory::eTerritory() : instance(g_instances++), m_heightmap(eRefPtr<eHeightmap>::Adopt(new eHeightmap())) {}

eTerritory::~eTerritory() = default;

void eTerritory::AddLandExtender(Entity::eLandExtender* extender)
{
    // The list holds plain pointers, so an extender must be removed or forgotten before it is
    // destroyed.
    m_extenders.push_back(extender);
    if (extender->ApplyToTerrain(nullptr) && m_heightmap->HasLevels()) {
        // Water whose ground now lies above the level becomes ground.
        const eAreaRect cells = m_heightmap->CellsUnder(extender->GetAreaRect());
        eHeightmap::Level& l = m_heightmap->EditLevel(0);
        for (int y = cells.y1 - 1; y >= cells.y0; --y)
            for (int x = cells.x1 - 1; x >= cells.x0; --x) {
                eHeightmap::Cell& cell = l.At(x, y);
                if (!Scene::IsWaterPP(cell.PP()))
                    continue;
                // The 1 taken off the height keeps a cell level with the water wet: at level 0,
                // height 0 asks for -1 and gets shallow water, while height 1 asks for 0, gets no
                // type and becomes ground (1, 1).
                uint16_t types = Scene::GetWaterTypesForHeight(float(cell.height) - 1.0f);
                if (types == 0)
                    types = Scene::PackTypes(1, 1);
                cell.SetTypes(types & 0xFF, types >> 8);
            }
    }
    UpdateBounds();
    NoteLandChanged();
}

void eTerritory::NoteLandChanged()
{
    // Land moved in play: the grass stands on the new ground.
    if (Scene::GetLifeState() == Scene::Loaded)
        eEventMessage(kGrassRebuildEvent).Send();
}

void eTerritory::RemoveLandExtender(Entity::eLandExtender* extender)
{
    const auto found = std::find(m_extenders.begin(), m_extenders.end(), extender);
    if (found == m_extenders.end())
        return;
    // It leaves the list first, or OnLandChanged would apply it again to the area being wiped.
    m_extenders.erase(found);
    OnLandChanged(extender->GetAreaRect());
    UpdateBounds();
    NoteLandChanged();
}

void eTerritory::ForgetLandExtender(const Entity::eLandExtender* extender)
{
    // Drops every entry of the extender, where RemoveLandExtender drops the first one found.
    m_extenders.erase(std::remove(m_extenders.begin(), m_extenders.end(), extender), m_extenders.end());
}

void eTerritory::OnLandChanged(const eAreaRect& rect)
{
    ++m_landRevision;
    eHeightmap::Cell wiped;
    wiped.height = int16_t(eHeightmap::kNoGround);
    m_heightmap->FillRect(rect, wiped);
    // A copy: an extender's apply may not change the list, but the walk must not depend on it.
    const std::vector<Entity::eLandExtender*> listed = m_extenders;
    for (Entity::eLandExtender* extender : listed) {
        const eAreaRect area = extender->GetAreaRect();
        // Strict comparison, so areas that merely touch do not overlap: one ending at x 10 is
        // skipped for a rectangle starting at 10.
        if (std::max(area.x0, rect.x0) < std::min(area.x1, rect.x1) &&
            std::max(area.y0, rect.y0) < std::min(area.y1, rect.y1))
            extender->ApplyToTerrain(&rect);
    }
}

void eTerritory::UpdateBounds()
{
    // With no extender or no level the last bounds stay as they are.
    if (m_extenders.empty() || !m_heightmap->HasLevels())
        return;
    const eHeightmap::Level& l = m_heightmap->GetLevel(0);
    const float c = float(l.cellSize);
    // The offsets turn grid into world coordinates: 100 cells of 10 with an offset of 500 span
    // -500 to 500.
    bounds = eBoundingBox2(Vector2(-m_heightmap->offsetX, -m_heightmap->offsetY),
                           Vector2(float(l.width) * c - m_heightmap->offsetX, float(l.height) * c - m_heightmap->offsetY));
}

bool eTerritory::GetWaterSurface(Vector3& point) const
{
    const uint16_t types = Scene::GetTerrainType(point);
    if (!Scene::IsWaterPP(types & 0xFF))
        return false;
    // Near a bank the blended height can rise above the level although the point's own cell lies
    // below it, hence the larger of the two.
    point.z = std::max(GetHeight(point.x, point.y), waterLevel);
    return true;
}

void eTerritory::DrawDebug(Render::ePipeline* pipeline, int mode)
{
    if (m_heightmap->HasLevels())
        m_heightmap->DrawDebug(pipeline, Vector3(0.0f, 0.0f, 0.0f), mode);
}

float eTerritory::GetHeight(float x, float y) const
{
    return m_heightmap->GetHeight(Vector3(x, y, 0.0f), 0);
}

Vector3 eTerritory::GetNormal(float x, float y) const
{
    return m_heightmap->GetNormal(Vector3(x, y, 0.0f), 0);
}

bool eTerritory::IntersectRay(const Vector3& from, const Vector3& to, Vector3& hit) const
{
    return m_heightmap->HasLevels() && m_heightmap->Intersect(from, to, &hit, m_heightmap->LastLevel());
}

bool eTerritory::GetHeightRange(float& low, float& high) const
{
    if (!m_heightmap->HasLevels())
        return false;
    low = m_heightmap->minHeight;
    high = m_heightmap->maxHeight;
    return true;
}

eTerritory* GetTerritory()
{
    return g_territory.Get();
}

void CreateTerritory()
{
    // Replaces any territory already there; the new one starts with no extenders and water level
    // 0.
    g_territory = eRefPtr<eTerritory>::Adopt(new eTerritory());
}

void ReleaseTerritory()
{
    g_territory.Reset();
}

namespace {

float TerrainHeightAt(float x, float y)
{
    return g_territory ? g_territory->GetHeight(x, y) : 0.0f;
}

bool WaterSurfaceAt(Vector3& point)
{
    return g_territory && g_territory->GetWaterSurface(point);
}

bool UnderWater(const Vector3& point)
{
    if (!g_territory)
        return false;
    const int pp = Scene::GetTerrainType(point) & 0xFF;
    // Up to 1 unit above the surface counts as under water: at level 0, z 0.9 passes and z 1 does
    // not.
    return Scene::IsWaterPP(pp) && g_territory->waterLevel + 1.0f > point.z;
}

bool HasTerritory()
{
    return g_territory.Get() != nullptr;
}

bool GroundHeights(float& low, float& high)
{
    return g_territory && g_territory->GetHeightRange(low, high);
}

} // namespace

void InstallTerritoryServices()
{
    // These functions read the global at each call, so one installation serves every later
    // territory.
    Visuals::ViewServices().hasTerrain = &HasTerritory;
    Visuals::ViewServices().terrainNormal = &Scene::GetTerrainNormal;
    Visuals::ViewServices().terrainHeight = &TerrainHeightAt;
    Visuals::ViewServices().waterSurface = &WaterSurfaceAt;
    Visuals::ViewServices().isUnderWater = &UnderWater;
    Render::Shadow::ShadowServices().hasTerritory = &HasTerritory;
    Render::Shadow::ShadowServices().groundHeights = &GroundHeights;
}

} // namespace Terrain

namespace Scene {

float GetTerrainHeight(const Vector3& point)
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    return territory ? territory->GetHeight(point.x, point.y) : 0.0f;
}

Vector3 GetTerrainNormal(const Vector3& point)
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    return territory ? territory->GetNormal(point.x, point.y) : Vector3(0.0f, 0.0f, 1.0f);
}

Vector3 GroundPoint(const Vector2& point, float offset)
{
    return Vector3(point.x, point.y, GetTerrainHeight(Vector3(point.x, point.y, 0.0f)) + offset);
}

} // namespace Scene
