// The movement orders: "move" to a point and "rotate" toward one.
//
// "move" asks the actor's chassis to build a locomotion path from where the
// unit stands to its destination, marks the path's stops, and drives the
// chassis along it quant by quant (phase 0 first, 3 after, 4 while
// blocked, 1 at the end), re-registering the unit's collision track at
// intervals drawn from the synchronised generator. It keeps the chassis's
// path-follower state (2 moving, 3 blocked, 0 done), holds the driver
// places while it runs and sets the chassis's movement-order flag. It
// answers the path query with its two ends and the unit's place between
// them. For a unit without a chassis that moves, the order only keeps the
// brain's goal while the brain is moving; a refused step starts it over
// from where the unit stands, three times at most. Its text form
// is the two ends and, once it runs, the heading the path was built from,
// the cursor's place on it and the movement signals the unit has reported,
// then, after a refusal, the tries left and the wait before the next one,
// so a saved game goes on along the same path as the unsaved one. "rotate" turns the unit toward its point through the chassis.
// Main thread.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eVector.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eLocomotionPath.h"
#include "units/eOrderSingle.h"

class eActor;

namespace Order {

class eMove : public eSingleOrder
{
public:
    eMove() { Prepare(); }
    eMove(const Vector2& from, const Vector2& to) : start(from), destination(to) { Prepare(); }

    const char* GetName() const override { return "move"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    // The path query (kind 2, value the asker's Order::ePathAnswer).
    bool Query(eOrderQuery& query) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    Vector2 start{0.0f, 0.0f};
    Vector2 destination{0.0f, 0.0f};
    // Within this of the destination the unit has arrived (world units).
    float tolerance = 4.0f;

    const Locomotion::Path& GetPath() const { return m_path; }

private:
    // A stop from outside releases the chassis too; a refusal (the unit
    // entering the water, a blocked way) plans again from where it stands.
    void Prepare()
    {
        SetFlag(FlagNeedsFinish, true);
        SetRetryCount(kRetries);
    }
    static constexpr int kRetries = 3;
    int Begin();
    void Finish();
    bool IsRunning() const { return !m_path.empty(); }

    eActor* m_actor = nullptr;
    Locomotion::Path m_path;
    Locomotion::PathCursor m_cursor;
    Actor::eMoveTask m_task;
    int m_chassisPhase = Actor::PhaseBegin;
    int32_t m_nextTrack = 0;
    // The heading the path was built from; the cursor a saved game brings back.
    Vector2 m_startFacing{1.0f, 0.0f};
    bool m_resume = false;
    int32_t m_savedIndex = 0;
    float m_savedT = 0.0f;
    float m_savedTravelled = 0.0f;
    uint32_t m_savedSignals = 0;
};

class eRotate : public eSingleOrder
{
public:
    eRotate() = default;
    explicit eRotate(const Vector3& point) : aimPoint(point) {}

    const char* GetName() const override { return "rotate"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    Vector3 aimPoint{0.0f, 0.0f, 0.0f};

private:
    eActor* m_actor = nullptr;
    Actor::eRotateTask m_task;
    int m_chassisPhase = Actor::PhaseBegin;
};

// "move" and "rotate" into the order registry.
void RegisterMoveOrder();

} // namespace Order
