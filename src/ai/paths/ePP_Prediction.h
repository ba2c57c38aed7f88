// Where moving units expect to be over the next seconds, so that two units
// whose plans cross can decide who waits. A chassis samples its coming
// track at a fixed step and registers it here (a copy, one per actor, keyed
// by the actor's 16-bit id); the movement order asks every refresh whether
// its unit must give way. Conflicts are tested in 200 ms steps between the
// two tracks' segments, grown by the units' footprints ahead and behind.
//
// The registry holds actor pointers: the chassis unregisters its actor, and
// an actor that dies, is removed or unloaded drops its record too, so no
// test ever reads a freed actor. Main thread, inside quants.
#pragma once

#include "core/eVector.h"
#include "geometry/eSegment.h"

#include <cstdint>
#include <map>
#include <vector>

class eActor;
class eGameEntity;

namespace Pather {

struct ePrediction
{
    ePrediction() = default;
    // Start time now, the actor's pather type with its radius and
    // priority, its chassis kind and its footprint's overhangs; no points.
    ePrediction(eActor& actor, int32_t step, bool alwaysFirst);

    // The position at a game time: the actor's own before the start, false
    // once the prediction has run out.
    bool PositionAt(int32_t time, Vector2& out) const;
    // Lengthens a segment backwards by the back overhang and forwards by the
    // front one.
    void ExtendSegment(Segment2& segment) const;

    eActor* actor = nullptr;
    int32_t priority = 0;
    uint8_t type = 0;
    int32_t startTime = 0;
    int32_t step = 100;
    std::vector<Vector2> points;
    bool alwaysFirst = false;
    int32_t chassisKind = 0;
    float radius = 0.0f;
    float backOverhang = 0.0f;
    float frontOverhang = 0.0f;
    Vector2 boxMin{0.0f, 0.0f};
    Vector2 boxMax{0.0f, 0.0f};
};

struct ePredictionConflict
{
    const ePrediction* prediction = nullptr;
    int32_t time = 0;
};

class ePredictionRegistry
{
public:
    // The time between two conflict checks (game milliseconds).
    static constexpr int32_t kCheckStep = 200;

    struct eFixedEntry
    {
        eGameEntity* entity = nullptr;
        eActor* actor = nullptr;
        float radius = 0.0f;
    };

    static ePredictionRegistry& Get();

    void Register(const ePrediction& prediction);
    void Unregister(const eActor& actor);
    // Every fixed entry of the entity goes, and the entity's own prediction
    // when it is an actor.
    void RemoveEntity(const eGameEntity& entity);
    // A waiting unit's schedule slides forward to now.
    void Refresh(const eActor& actor);
    bool ShouldWait(const eActor& actor) const;
    void FindConflicts(const ePrediction& prediction, std::vector<ePredictionConflict>& out) const;
    bool EarliestConflict(const ePrediction& a, const ePrediction& b, int32_t& time) const;

    const ePrediction* Find(const eActor& actor) const;
    const std::map<uint16_t, ePrediction>& Predictions() const { return m_predictions; }
    std::vector<eFixedEntry>& FixedEntries() { return m_fixed; }
    void Reset()
    {
        m_predictions.clear();
        m_fixed.clear();
    }

private:
    std::map<uint16_t, ePrediction> m_predictions;
    std::vector<eFixedEntry> m_fixed;
};

} // namespace Pather
