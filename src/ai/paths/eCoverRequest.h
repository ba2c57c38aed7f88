// The one entry to cover finding. A request for a unit (or none) at a centre
// with a radius gathers candidate places from the cover cache or the
// obstacle outlines, the terrain crests, the bushes and the stored covers,
// drops those a unit cannot stand on or another has reserved, scores the
// rest against the unit's threats and sorts them best first (equal scores
// keep their gathering order). Check re-measures one occupied place.
//
// A request lives on the caller's stack for one search; the places it
// returns may point at stored covers of the scene's cover base (valid while
// the scene lives). A validator is borrowed. Random picks draw from the
// synchronised generator. Main thread, inside quants; searches may nest
// (the cache rebuilds a cell inside a search) and each keeps its own lists.
#pragma once

#include "ai/paths/ePP_Types.h"
#include "core/eVector.h"
#include "geometry/eBoundingAreas.h"
#include "units/actor/eCoverPlace.h"

#include <vector>

class eActor;
class eGameEntity;
class eEntity;
class eSpatialArea;
namespace Actor {
struct eSensorSubject;
}
namespace SpatialPyramid {
class eNearAreas;
}

namespace Cover {

class eProbe;
struct eThreatPoint;

namespace Validator {

class eBase
{
public:
    virtual ~eBase() = default;
    // True removes the place.
    virtual bool Reject(const ePlace& place) = 0;
    // True when Reject reads nothing but the place's wall (whether it has
    // one and its two ends), which a gathered place has before it is tested.
    virtual bool JudgesWallOnly() const { return false; }
};

// Keeps walls that run within 60 degrees of the direction.
class eDirection : public eBase
{
public:
    bool Reject(const ePlace& place) override;
    bool JudgesWallOnly() const override { return true; }
    Vector2 direction{0.0f, 0.0f};
};

} // namespace Validator

enum eWeight : int {
    WeightNearness = 0,
    WeightTargetCover,
    WeightThreatCover,
    WeightConcealment,
    WeightTargetInRange,
    WeightOutsideThreatRadii,
    WeightFrontRow,
    WeightSameSlot,
};

class eRequest
{
public:
    eRequest(eGameEntity* unit, const Vector2& centre, float radius);

    void Reset(eGameEntity* unit, const Vector2& centre, float radius);
    static eRequest MakeWholeMap();
    static eRequest MakeForEntity(eGameEntity* unit, eGameEntity* entity);
    // A request whose validator keeps walls along the place's wall.
    static void SetDirection(eRequest& request, Validator::eDirection& validator, const ePlace& place);

    bool Search();
    int Check(ePlace& place);
    bool GenerateAll();
    bool GenerateForEntity();
    void GenerateForArea(eSpatialArea& area, eGameEntity* owner);
    // results.size() for an empty list (nothing drawn).
    size_t GetRandomPlace();
    size_t GetPlace(float p);
    bool IsNearResult(const Vector2& point) const;
    bool IsPlaceFree(const Vector2& point, int32_t pose) const;
    bool IsClearOfObstacles(const Vector2& point) const;

    void AddTerrainCover();
    void AddBushCover();
    void Evaluate();
    void CollectThreats(std::vector<Actor::eSensorSubject*>& list, eGameEntity* forUnit) const;
    void MeasureNearness();
    // The threat point's record, when it is in the list, looks through its
    // own eye rather than a sensor's.
    void MeasureExposure(const std::vector<Actor::eSensorSubject*>& threats, const eThreatPoint* threatPoint);

    std::vector<ePlace> results;
    Pather::eAgent agent;
    eGameEntity* unit = nullptr;
    Vector2 centre;
    float radius = 0.0f;
    bool use_cache = true;
    bool purge_cache = true;
    bool check_places = true;
    bool ignore_own_reservation = false;
    bool evaluate = true;
    bool clear_results = true;
    bool keep_apart = false;
    bool rebuild_network = true;
    bool bush_pass = true;
    bool terrain_pass = true;
    bool obstacle_pass = true;
    bool stored_pass = false;
    bool allow_off_covers = false;
    bool probe_extra_class = false;
    bool bush_low_first = false;
    bool bush_lying_only = false;
    // One more threat at the point for every evaluation, weighing 1 over the
    // whole gathered circle and seen from an eye 1.64 U above the point
    // through the "cover-detector" profile.
    bool use_threat_point = false;
    Vector3 threat_point{0.0f, 0.0f, 0.0f};
    const Actor::eSensorSubject* target = nullptr;
    float reach_factor = 3.0f;
    eBoundingCircle2 bounds;
    Validator::eBase* validator = nullptr;
    float weights[8] = {10.0f, 10.0f, 10.0f, 5.0f, 0.0f, 5.0f, 0.0f, 0.0f};
    int16_t slot_entity = -1;
    // The entity MakeForEntity remembers.
    eGameEntity* entity = nullptr;

private:
    // Whether a place the validator turns down may leave before its free-place test.
    bool MayRejectEarly() const;
    void GatherFromCache();
    void GatherFromAreas();
    void GatherStored();
    eActor* Unit() const;

    // The storage's areas round the places of one gathering, while it tests them.
    const SpatialPyramid::eNearAreas* m_near = nullptr;
};

// The place nearest the point among a quick search there (option: the
// probes' extra class; 0 also purges the cache).
bool FindCover(ePlace& out, eGameEntity* unit, const Vector2& point, int option);

// ---- outlines

// Places stand 0.35 m off their wall, so the unit's own radius (0.5 m for a
// soldier) would find every walled place blocked by its wall. A place needs
// the spot its layout gives it: half the 0.6 m between two places, the same
// 0.3 m the reservations keep apart. The place test and the walker's side
// test look with that radius, never a wider one.
inline constexpr float kPlaceRadius = 0.3f * LengthUnit;
bool IsPlaceBlocked(const Pather::eAgent& agent, const Vector2& point,
                    const SpatialPyramid::eNearAreas* near = nullptr);
bool IsPlaceSegmentBlocked(const Pather::eAgent& agent, const Vector2& from, const Vector2& to);

inline constexpr float kProbeHeights[7] = {0.3f * LengthUnit,  0.4f * LengthUnit,  0.7f * LengthUnit, 0.85f * LengthUnit,
                                           1.26f * LengthUnit, 1.35f * LengthUnit, 1.64f * LengthUnit};
float MeasureCoverHeight(const eProbe& probe, const Vector2& from, const Vector2& to);
int32_t HeightToType(float height);
int TallClass(float height);
int LowClass(float height);

class eOutlineWalker
{
public:
    eOutlineWalker(eRequest& request, const eProbe& probe, eGameEntity* owner) : request(request), probe(probe), owner(owner) {}

    void WalkEdge(const Vector2& a, const Vector2& b);
    void WalkCircle(const Vector2& centre, float radius);
    bool TryPlace(const Vector2& point, int row);
    Vector2 PointAt(float t) const;
    int32_t TypeAt(float t) const;

    eRequest& request;
    const eProbe& probe;
    eGameEntity* owner = nullptr;
    Vector2 begin, end;
    Vector2 dir{1.0f, 0.0f};
};

// ---- terrain and vegetation

float VegetationHeight(const Vector2& point);
float BushDensity(int32_t cx, int32_t cy, int32_t r, float h);
float TerrainLineTest(const Vector3& viewer, const Vector2& place, float tolerance);

struct eGridLine
{
    eGridLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // False once the end is reached.
    bool Step();
    int32_t x, y;
    int32_t steps = 0, taken = 0;
    int32_t major = 0, minor = 0, error = 0;
    int32_t sx = 1, sy = 1;
    bool xMajor = true;
};

// Debug lists of the cover views (v_coverScores, v_coverRanges).
struct eDebugPoint
{
    Vector2 position;
    float value = 0.0f;
};
std::vector<eDebugPoint>& DebugScores();
std::vector<eDebugPoint>& DebugRanges();

} // namespace Cover
