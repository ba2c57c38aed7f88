/*
 * Ties the cover search into the game: it owns the console variables that tune the search and its
 * debug views, and installs functions into the service tables of the placer, the actors, the
 * places and the entities. Through those tables other modules reach the place check and the cache.
 * Start-up registers the variables and keywords before it fills the tables; release empties the
 * tables first and clears the cache and the stored covers last, so that no installed hook is left
 * to reach them.
 */
#include "ai/paths/eCoverModule.h"

#include "ai/paths/eCoverBase.h"
#include "ai/paths/eCoverCache.h"
#include "ai/paths/eCoverMarkers.h"
#include "ai/paths/eCoverRequest.h"
#include "core/eConsoleVar.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/physics/ePlacement.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"

#include <initializer_list>

namespace Cover {

namespace {
Core::eConsoleVarFloat g_coverGridSize("g_coverGridSize", 120.0f, "side of the cover cache's cells");
Core::eConsoleVarInt g_coverTerrainReject("g_coverTerrainReject", 3, "rise that makes a terrain cover candidate");
Core::eConsoleVarInt g_coverTerrainUplift("g_coverTerrainUplift", 10, "eye height of the terrain cover test");
Core::eConsoleVarInt g_coverTerrainEnemy("g_coverTerrainEnemy", 0, "margin a crest must clear");
Core::eConsoleVarInt v_coverScores("v_coverScores", 0, "cover score shown by the debug view");
Core::eConsoleVarInt v_coverRanges("v_coverRanges", 0, "show the cover runs along outlines");

// Judges one place for its owner with threat cover as the sole weight. The request is centred on
// the place, which Check relies on when it reads the vegetation height; the result is Check's own
// 0, 1 or 2.
int CheckPlace(eActor& owner, ePlace& place)
{
    eRequest request(&owner, place.position, 1.0f);
    std::fill(request.weights, request.weights + 8, 0.0f);
    request.weights[WeightThreatCover] = 10.0f;
    return request.Check(place);
}

int PlacerCoverType(const std::string& name)
{
    return TypeFromName(name.c_str());
}

void CoverChanged(eGameEntity& entity)
{
    eCache::Get().OnEntityChanged(&entity);
}
} // namespace

Core::eConsoleVarFloat& GridSize()
{
    return g_coverGridSize;
}
Core::eConsoleVarInt& TerrainReject()
{
    return g_coverTerrainReject;
}
Core::eConsoleVarInt& TerrainUplift()
{
    return g_coverTerrainUplift;
}
Core::eConsoleVarInt& TerrainEnemy()
{
    return g_coverTerrainEnemy;
}
Core::eConsoleVarInt& ScoresView()
{
    return v_coverScores;
}
Core::eConsoleVarInt& RangesView()
{
    return v_coverRanges;
}

void RegisterCoverModule()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &g_coverGridSize, &g_coverTerrainReject, &g_coverTerrainUplift, &g_coverTerrainEnemy, &v_coverScores,
             &v_coverRanges})
        variable->Register();
    RegisterCoverBaseKeywords();
    Actor::RegisterCoverKeywords();
    Entity::PlacerServices().coverType = &PlacerCoverType;
    Actor::CoverServices().check = &CheckPlace;
    Actor::CoverServices().markDirtyAt = [](const Vector2& point) { eCache::Get().MarkDirtyAt(point); };
    PlaceServices().terrainLineTest = &TerrainLineTest;
    Entity::GameEntityServices().coverChanged = &CoverChanged;
    Entity::AddDefinitionsDroppedHook(&OnDefinitionsDropped);
}

void ReleaseCoverModule()
{
    Entity::RemoveDefinitionsDroppedHook(&OnDefinitionsDropped);
    ReleaseFigures();
    Entity::GameEntityServices().coverChanged = nullptr;
    // Assigning a fresh table resets every service in it, not just the line test installed above.
    PlaceServices() = ePlaceServices();
    Actor::CoverServices() = Actor::eCoverServices();
    Entity::PlacerServices().coverType = nullptr;
    Actor::ReleaseCoverKeywords();
    ReleaseCoverBaseKeywords();
    eCache::Get().Clear();
    eCoverBase::Get().Clear();
}

} // namespace Cover
