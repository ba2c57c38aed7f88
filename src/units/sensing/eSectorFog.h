// The local player's fog of war: sectors (the view areas of his units'
// visors, a small circle round each of his soldiers, mission zones the
// script reveals) and a grid of 3 m cells over the map recording which cells
// no sector reaches. The grid answers whether a point is in fog (particles,
// bullets, the minimap); the sectors whether an entity is (entities,
// interactions); the renderer's fog-of-war layer draws their shapes.
// A full rebuild runs every 0.2 s of game time from the scene's quant;
// between rebuilds the sectors follow their units but the cells keep the
// last rasterisation. A watched enemy's visors are drawn in a mode of their
// own and take no part in the fog. Main thread only.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eVector.h"

#include <cstdint>
#include <memory>
#include <vector>

class eActor;
class eBoundingArea;
class eEntity;
class eGameEntity;
struct Box3;
namespace Render {
class ePipeline;
}
namespace Actor {
class eVisor;
}

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Visibility {

// Radius in metres of the circle round each of the player's soldiers.
extern Core::eConsoleVarOf<float> g_fogHumanUnfogRadius;

// The base sector, a revealing circle.
class eSectorFog
{
public:
    enum eKind { KindCircle = 0, KindVisor = 1, KindArea = 2 };

    eSectorFog() = default;
    virtual ~eSectorFog() = default;
    eSectorFog(const eSectorFog&) = delete;
    eSectorFog& operator=(const eSectorFog&) = delete;

    virtual int GetKind() const { return KindCircle; }
    virtual bool Contains(const Vector3& point) const;
    // x0, y0, x1, y1, clipped to the clip rectangle.
    virtual void GetRect(float out[4], const float clip[4]) const;
    virtual void CopyFrom(const eSectorFog& other) { centre = other.centre; }
    bool Matches(const eSectorFog& other) const
    {
        return GetKind() == other.GetKind() && identity[0] == other.identity[0] &&
               identity[1] == other.identity[1] && watched == other.watched;
    }
    // Equal for matching sectors, different otherwise.
    uint64_t Key() const;

    Vector3 centre;
    float radius = 0.0f;
    const void* identity[2] = {nullptr, nullptr};
    int16_t changeStamp = -1;
    bool watched = false;
    // The owner's id (unit, or zone serial) and the visor's index: the key.
    uint32_t serial = 0;

    // ---- the grid and its sectors
    static void InitGrid();
    // The load phases: the sight grid of the scene, then ResetGrid.
    static void OnSceneLoaded(const std::vector<eGameEntity*>& entities);
    static void ResetGrid();
    static void OnSceneDestroyed();
    // The scene's quant: a full rebuild every 0.2 s of game time.
    static void RefreshGrid();
    static void RebuildGrid(bool full);
    static void DrawSectors(Render::ePipeline* context);
    // Mode 1 of "fog_in_zone" removes the zone's sector, the others add it.
    static void SetZone(const eBoundingArea& zone, const eTag& name, bool on);
    static void ClearSectors();
    // True when the point is fogged (off the grid too).
    static bool TestPoint(const Vector3& point);
    // No sector holds the centre of the sphere within reach; false outside the running scene.
    static bool IsEntityFogged(const Vector3& centre, float radius);
    static bool IsEntityFogged(const eEntity& entity);
    static bool IsEntityFogged(const Box3& box);
    // No visor sector of the player's units has a clear line to the top of the entity.
    static bool IsEntityHidden(const eEntity& entity);
    // The enemy unit under inspection (the player's controller).
    static void SetWatched(eActor* unit);

    // The grid, read by tests and the overlay.
    static int CellsX();
    static int CellsY();
    static bool CellFogged(int x, int y);
    static const std::vector<eSectorFog*>& Sectors();
};

// A visor's view area: a cone, or a wide curve below a half turn.
class eSectorVisor : public eSectorFog
{
public:
    int GetKind() const override { return KindVisor; }
    bool Contains(const Vector3& point) const override;
    void GetRect(float out[4], const float clip[4]) const override;
    void CopyFrom(const eSectorFog& other) override;
    void MakeFrom(const Actor::eVisor& visor, eActor& owner, uint32_t index);

    float direction = 0.0f;
    float rangeSquared = 0.0f;
    float halfAngle = 0.0f;
    float curvePower = 0.0f;
    float curveFactor = 0.0f;
    float uncover = 0.0f;
    float humanRange = 0.0f;
    SoftLink<eActor> unit;
};

// A mission zone the script revealed.
class eSectorArea : public eSectorFog
{
public:
    eSectorArea(const eBoundingArea& zone, const eTag& name);
    int GetKind() const override { return KindArea; }
    bool Contains(const Vector3& point) const override;
    void GetRect(float out[4], const float clip[4]) const override;

    std::unique_ptr<eBoundingArea> zone;
    eTag name;
};

// The fog of war hides things from the current player (the entities' service:
// the scene runs, its switch and the player's option are on).
bool IsFogOfWarOn();
// Outside the running scene false; otherwise IsEntityFogged.
bool IsEntityVisible(const eGameEntity& entity);

// The sector fog and the visibility heightmap were reset.
void OnSectorFogReset();
// The fog-of-war layer, the entities and the particles ask the sector fog through their services.
void InstallSectorFog();
void RemoveSectorFog();

} // namespace Visibility
