// The bind orders: bring a unit to a place from which it can act on
// something. eBind re-plans until the unit stands at one of its bind points
// needing no further correction, or fails once it can make no progress: it
// moves straight into a reach circle around the target, escapes a blocked
// spot (21 tries at most), approaches the points with a kind-specific move
// and finishes at a point with a turn (or a wait). The kinds differ only in
// the seven hooks below.
//
// "eBindTight" binds next to an entity, "eBindPosition" onto a point,
// "eBindHand" within hand's reach of a point, "eBindBone" onto a marker
// bone of an entity facing along it, "eBindVolume" beside a named volume,
// outside the entity's areas, and "eBindForBoard" to a free boarding entry
// of a vehicle or building, reserving it and queueing while another unit
// holds it.
//
// A saved bind is its target and creation values; while it runs, its
// progress and child follow, so a loaded game goes on as the unsaved one.
// A target entity gone after a load fails the bind (2). Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eVector.h"
#include "entity/eAnchor.h"
#include "geometry/eBoundingAreas.h"
#include "units/eOrderSingle.h"

#include <vector>

class eActor;
class eBone;
class eEntity;
class eGameEntity;

namespace Pather {
struct ePath;
}

namespace Order {

class eBind : public eSingleOrder
{
public:
    enum ePhase : int32_t { PhaseStart = 0, PhaseStraight = 1, PhaseEscape = 2, PhaseApproach = 3, PhaseFinal = 4 };

    eBind() = default;
    ~eBind() noexcept(false) override;

    const char* GetName() const override { return "eBind"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    // Kind 4: value = the bind points (const std::vector<Vector2>*).
    bool Query(eOrderQuery& query) const override;
    void WriteSyncState(eSyncer& syncer) const override;
    void DescribeDetails(std::string& text) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    // ---- the kind's hooks
    virtual void ComputeReach() { reach = 0.0f; }
    virtual eOrder* MakeApproachOrder() { return nullptr; }
    // Null when the bind is complete at the point.
    virtual eOrder* MakeFinalOrder(size_t index)
    {
        (void)index;
        return BaseFinalOrder();
    }
    virtual void CollectPoints() { points.clear(); }
    virtual bool IsTargetLost() const;
    virtual bool IsAtPoint(size_t index)
    {
        (void)index;
        return false;
    }
    virtual void OnStop() {}

    int32_t phase = PhaseStart;
    eAnchor target;
    float reach = 0.0f;
    Vector2 lastUnitPos{1e38f, 1e38f};
    Vector2 lastTargetPos{0.0f, 0.0f};
    std::vector<Vector2> points;
    uint32_t pointIndex = 0;
    int32_t escapeCount = 0;

    eActor* GetUnit() const { return m_actor; }

protected:
    Vector2 UnitPosition() const;
    Vector2 UnitForward() const;
    Vector2 TargetPosition() const { return target.GetPosition().XY(); }
    eGameEntity* TargetEntity() const;
    float UnitSize() const;
    float TargetSize() const;
    float UnitRadius() const;
    // The turn toward the target, or null once the unit faces it.
    eOrder* BaseFinalOrder();
    // The creation values after the target; the progress of a kind.
    virtual void SaveFields(eSDLWriter& writer) const { (void)writer; }
    virtual void LoadFields(eSDLReader& reader) { (void)reader; }
    virtual void SaveProgress(eSDLWriter& writer) const { (void)writer; }
    virtual void LoadProgress(eSDLReader& reader) { (void)reader; }
    // A loaded bind that goes on sets again what it holds only at run time.
    virtual void OnResume() {}

private:
    int Advance();
    bool NeedsReplan() const;
    bool InReach(const Vector2& unit, const Vector2& at) const;
    int Continue();

    eActor* m_actor = nullptr;
    bool m_resume = false;
};

class eBindTight : public eBind
{
public:
    eBindTight() = default;
    static eBindTight* Create(eEntity* entity, int mode, float distance);

    const char* GetName() const override { return "eBindTight"; }
    void ComputeReach() override;
    void CollectPoints() override;
    bool IsAtPoint(size_t index) override;
    eOrder* MakeApproachOrder() override;

    bool straight = false;
    float straightCost = 0.0f;
    float distance = 0.0f;
    uint8_t probeFirst = 0;

protected:
    void SaveFields(eSDLWriter& writer) const override;
    void LoadFields(eSDLReader& reader) override;
    void SaveProgress(eSDLWriter& writer) const override;
    void LoadProgress(eSDLReader& reader) override;
};

class eBindPosition : public eBind
{
public:
    eBindPosition() = default;
    static eBindPosition* Create(const Vector3& point);

    const char* GetName() const override { return "eBindPosition"; }
    void ComputeReach() override;
    void CollectPoints() override;
    bool IsAtPoint(size_t index) override;
    eOrder* MakeApproachOrder() override;
    eOrder* MakeFinalOrder(size_t index) override
    {
        (void)index;
        return nullptr;
    }
    bool IsTargetLost() const override { return false; }

    bool firstCheck = false;

protected:
    void SaveProgress(eSDLWriter& writer) const override;
    void LoadProgress(eSDLReader& reader) override;
};

class eBindHand : public eBind
{
public:
    eBindHand() = default;
    static eBindHand* Create(const Vector3& point, float handReach, float tolerance);

    const char* GetName() const override { return "eBindHand"; }
    void ComputeReach() override;
    void CollectPoints() override;
    bool IsAtPoint(size_t index) override;
    eOrder* MakeApproachOrder() override;
    bool IsTargetLost() const override { return false; }

    // Where the segment from a to b leaves the circle of radius r around a
    // (the larger root in [0, 1], else the smaller one); false without one.
    static bool IntersectCircle(const Vector2& a, const Vector2& b, const Vector2& centre, float r, float& t);
    float HandReach() const;

    float handReach = 0.0f;
    float tolerance = 0.0f;

protected:
    void SaveFields(eSDLWriter& writer) const override;
    void LoadFields(eSDLReader& reader) override;
};

class eBindBone : public eBind
{
public:
    eBindBone() = default;
    static eBindBone* Create(eEntity* entity, const eTag& prefix);
    // A bone bind to the "examine" bones, or a tight bind at distance 0
    // when the entity has none.
    static eBind* CreateForExamine(eEntity* entity);

    const char* GetName() const override { return "eBindBone"; }
    void ComputeReach() override;
    void CollectPoints() override;
    bool IsAtPoint(size_t index) override;
    eOrder* MakeApproachOrder() override;
    eOrder* MakeFinalOrder(size_t index) override;

    eTag boneName;
    // Parallel to points, valid within the step that collected them.
    std::vector<eBone*> bones;

protected:
    void SaveFields(eSDLWriter& writer) const override;
    void LoadFields(eSDLReader& reader) override;
};

class eBindVolume : public eBind
{
public:
    eBindVolume() = default;
    static eBindVolume* Create(eEntity* entity, const eTag& volume);

    const char* GetName() const override { return "eBindVolume"; }
    void ComputeReach() override;
    void CollectPoints() override;
    bool IsAtPoint(size_t index) override;
    eOrder* MakeApproachOrder() override;
    bool IsTargetLost() const override;

    eBoundingObb2 footprint;
    float standOff = 0.0f;
    float pointRadius = 0.0f;
    float spacing = 0.0f;

protected:
    void SaveProgress(eSDLWriter& writer) const override;
    void LoadProgress(eSDLReader& reader) override;
};

class eBindForBoard : public eBind
{
public:
    eBindForBoard() = default;
    static eBindForBoard* Create(eEntity* entity, const eTag& placeKind);

    const char* GetName() const override { return "eBindForBoard"; }
    void ComputeReach() override;
    void CollectPoints() override;
    bool IsAtPoint(size_t index) override;
    eOrder* MakeApproachOrder() override;
    eOrder* MakeFinalOrder(size_t index) override;
    bool IsTargetLost() const override;
    void OnStop() override;

    eGameEntity* GetCarrier() const { return carrier.Get(); }

    SoftLink<eGameEntity> carrier;
    std::vector<eTag> entries;
    eTag placeKind;

protected:
    void SaveFields(eSDLWriter& writer) const override;
    void LoadFields(eSDLReader& reader) override;
    void OnResume() override;

private:
    void FindCarrier();
    void Release();
};

// The six bind kinds into the order registry.
void RegisterBindOrders();

} // namespace Order
