// The "bone_rotator" extender: turns revolute bones of its entity without
// animations. Rotated items spin a bone at a constant speed (degrees per
// second) every quant; the one watcher turns a bone through its IK chain
// toward a moving target: points walking round a circle about the entity
// (one thirty-second of it per completed aim) or a point gliding along a
// chain of mission waypoints in ten steps a leg. Scripts start and stop
// the watcher with the function "Watch" (mode "radius", "waypoint" or
// "stop"); a saved game keeps a watch going. Nothing turns while an actor
// owner is not operatable or aims its current weapon place. An item whose
// bone is absent or cannot turn stays still, and the watcher stays off
// without its waypoint; neither is worth a warning. Main thread, inside
// quants.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"
#include "data/eDDAFunction.h"
#include "data/eDDAVector.h"
#include "entity/extenders/eExtender.h"
#include "entity/extenders/eExtenderFunctions.h"

#include <cstdint>

class eRevoluteBone;

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Entity {

class eBoneRotatorExtender : public eExtender
{
public:
    class eItem
    {
    public:
        eItem() = default;
        eItem(const eItem& other);
        eItem& operator=(const eItem& other);
        virtual ~eItem();
        virtual void Update() {}
        void SetBone(eRevoluteBone* value);

        bool active = false;
        eTag boneName;
        // Held (set through SetBone): a bone cut away while nothing turns
        // stays readable until the next quant or draw forgets it.
        eRevoluteBone* bone = nullptr;
    };

    class eItemRotated : public DDA::eServer, public eItem
    {
    public:
        const char* GetClassName() const override { return "eItemRotated"; }
        void Describe() override;

        // The list's key: the bone name.
        eTag name;
        float speed = 10.0f;
    };

    class eItemWatcher : public eItem
    {
    public:
        static constexpr int kCircleSteps = 32;
        static constexpr int kWaypointSteps = 10;

        void Update() override;
        void Reset();
        void StartRadius(float radius);
        void StartWaypoint(const eTag& waypoint);
        // The next target point; false when there is none.
        bool NextTarget();
        // Turns the chain toward the target; true when it got there or stopped moving.
        bool Aim();

        eTag waypoint;
        float radius = 0.0f;
        Vector3 target;
        Vector3 step;
        int32_t counter = -1;
        eBoneRotatorExtender* owner = nullptr;

    private:
        bool ReadWaypoint();
        bool ComputeStep();
    };

    class eItems : public DDA::eNamedVector<eItemRotated>
    {
    public:
        eItems() { options |= DescribeItems | NamedItems; }
        ~eItems() override { Clear(); }
        const char* GetClassName() const override { return "eBoneRotatorItems"; }
    };

    eBoneRotatorExtender();
    explicit eBoneRotatorExtender(ePlain plain);
    eResource* CreateEmpty() const override { return new eBoneRotatorExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    void OnEvent(const eEntityEvent& event) override;
    void Describe() override;

    void ResolveBones();
    void Quant();
    void DrawDebug();
    // Whether an actor owner lets its bones move this quant.
    bool OwnerMayMove() const;
    // "radius" watches radius x 20 world units, "waypoint" the named waypoint, "stop" stops.
    void PerformWatch(const eFunctionWatch& watch);

    eItems& Items() { return m_items; }
    eItemWatcher& Watcher() { return m_watcher; }

private:
    // The watching state, in a saved game's text only.
    void DescribeWatching();
    eRevoluteBone* Resolve(const eTag& name) const;
    // Every item and the watcher let go of a bone nobody but they holds:
    // it left the tree.
    void ForgetLetGo();
    int CountHolders(const eRevoluteBone* bone) const;

    eItems m_items;
    eItemWatcher m_watcher;
};

// v_watcher (off): the watcher's target and aim as debug lines.
extern Core::eConsoleVarOf<bool> v_watcher;

} // namespace Entity
