// The scene's questions about a straight segment through the world, asked by
// weapons, bullets, chassis, cover search and the player's controller: what
// it hits first (terrain, the water surface, an entity's box or one of its
// volumes) and where; whether the volumes around a place block a segment;
// and beside them the link of an entity into a place of another, the drape
// of a mesh over the ground, the decal projection onto the receivers and the
// fog-of-war attenuation of sounds.
//
// A trace is made on the stack. Entities come from the main spatial storage
// (body zones, through a capsule around the segment), boxes are tested
// before volumes, and holes in holed walls let a ray pass. The ground side
// goes through GroundQueries(), which the territory answers unless a caller
// installs its own (tests). The candidate, crossing and span lists are
// static and reused, so a query must not run inside another's callbacks.
// Main thread only.
#pragma once

#include "core/eVector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class eBoundingObject;
class eGameEntity;
class ePolyMesh;
struct eDecalTargets;
struct Matrix34;
namespace Entity {
class eVolume;
}

namespace Scene {

enum eTraceFlag : uint32_t {
    TraceGround = 0x1,
    TraceTestEntities = 0x2,
    TraceFogShown = 0x4,
    TraceActiveOnly = 0x8,
    TraceSkipNoCover = 0x10,
    TraceStuff = 0x20,
    TraceTargets = 0x40,
    TraceDownedActors = 0x80,
    TraceActorsOnly = 0x100,
    TraceSkipCreatures = 0x200,
    TraceSkipIgnoredsPlaces = 0x400,
    TraceSkipBoneLinked = 0x800,
    TraceThick = 0x1000,
    TraceTestVolumes = 0x2000,
    TraceBulletVolumes = 0x4000,
    TraceTouchVolumes = 0x8000,
    TraceContactVolumes = 0x10000,
    TraceMarkedBones = 0x20000,
    TraceNoHoles = 0x40000,
    TraceSkipWindows = 0x80000,
    TraceWithinLength = 0x100000,
    TraceSkipExterior = 0x200000,
};

struct eTraceHit
{
    enum eKind : uint32_t { KindTerrain = 1, KindWater = 2, KindBox = 3, KindVolume = 4 };

    uint32_t kind = 0;
    float distance = 0.0f;
    // Every kind but 3 gets origin + distance x direction once sorted.
    Vector3 point;
    eGameEntity* entity = nullptr;
    Entity::eVolume* volume = nullptr;
    Vector3 normal{0.0f, 0.0f, 1.0f};
    int32_t face = -1;
};

class eTrace
{
public:
    eTrace(uint32_t flags, eGameEntity* ignored);

    void SetSegment(const Vector3& start, const Vector3& end);
    // Null hits: only whether anything was hit (every test still runs).
    bool Run(std::vector<eTraceHit>* hits);

    bool AcceptEntity(eGameEntity* entity) const;
    bool AcceptVolume(Entity::eVolume& volume) const;

    bool result = false;
    std::vector<eTraceHit>* hits = nullptr;
    uint32_t flags = 0;
    Vector3 start, end;
    eGameEntity* ignored = nullptr;
    Vector3 origin;
    Vector3 direction;
    float length = 0.0f;

private:
    void TraceEntities();
    void TraceVolumes(eGameEntity& entity, bool thick);
    void AddVolumeHits(eGameEntity& entity, bool holedSeen);
    void Append(const eTraceHit& hit);
};

bool TestSegment(const Vector3& start, const Vector3& end, uint32_t flags, std::vector<eTraceHit>* hits,
                 eGameEntity* ignored);

// The radius of thick traces (flag 0x1000); the controller sets it.
float GetThickTraceRadius();
void SetThickTraceRadius(float radius);

// The volumes around a query shape, collected once for many segment tests.
class eVolumeQuery
{
public:
    struct eRecord
    {
        eGameEntity* entity = nullptr;
        std::vector<Entity::eVolume*> volumes;
        std::vector<Entity::eVolume*> holes;
    };

    eVolumeQuery(uint32_t flags, const eBoundingObject& shape, eGameEntity* ignored);

    // The blocking volume moves to the front of its record, so the next
    // test tries it first.
    bool IsSegmentBlocked(const Vector3& start, const Vector3& end);
    const std::vector<eRecord>& GetRecords() const { return m_records; }

private:
    eTrace m_trace;
    std::vector<eRecord> m_records;
};

// False when the spans cover [lo, hi] wholly.
bool IsSpanUncovered(float lo, float hi, const std::vector<std::pair<float, float>>& spans, size_t first = 0);

// A place index of -1 takes the first free place and is written back. A
// spawned carrier links at once, another keeps the entity's id in the place
// until it spawns. False ("Link failed: %s to %s") when no place is free,
// the index names no place or the placer refuses.
bool LinkToPlace(eGameEntity& entity, eGameEntity& carrier, int& place);

// The mesh's vertices through the matrix, laid on the ground (raised to
// water) and lifted by the offset in metres.
void DrapeOnGround(ePolyMesh& mesh, const Matrix34& matrix, float offsetMetres);

// Every poly view of every decal receiver (skeleton flag 0x800, such as
// the land) adds itself to the decal's targets.
void ProjectDecalOnReceivers(eDecalTargets& targets);

// 1 within inner of the current player's nearest actor, fading to 0 at outer;
// 1 without fog of war.
float FogSoundFactor(const Vector3& point, float inner, float outer);

// What the traces ask of the ground; the territory's answers by default.
struct eGroundQueries
{
    // The first hit of the segment with the ground.
    bool (*intersect)(const Vector3& from, const Vector3& to, Vector3& hit) = nullptr;
    // The territory's water level; false without one.
    bool (*waterLevel)(float& level) = nullptr;
    // terrain_pp at the point (4 and 5: water, deep water).
    int (*terrainType)(const Vector3& point) = nullptr;
};
eGroundQueries& GroundQueries();
void ResetGroundQueries();

// The hooks of the views, the fog of war, the sounds and the scene file's
// links (start-up), and their removal.
void InstallSceneQueries();
void RemoveSceneQueries();

} // namespace Scene
