// The exit rules a vehicle's own state hands its leaving units:
// - "eEmitOnSink": out to a point 1.5 to 3.5 radii beside the vehicle, 60
//   to 89 degrees off its heading, on the unit's side (a random side for a
//   unit leaving by the rear); the unit's AI movement is off until it is
//   there.
// - "eEmitOnAttack": the same, and a soldier arms himself on the way.
// - "eEmitAndBurn": out 3 to 5 radii in any direction, then into hiding;
//   three in ten catch the vehicle's fire as they leave and can no longer
//   be selected.
// - "eEmitAndRepair": out to repair the vehicle.
// A rule read back from a saved game finds its vehicle by the remapped
// actor id on first use; a vehicle gone by then leaves the stored point and
// gives no orders. "eResetWaypointOnly" gives the unit its AI movement back
// once it has run or is dropped. Main thread, inside quants.
#pragma once

#include "ai/orders/eOrderEmit.h"
#include "core/eSoftLink.h"

#include <cstdint>

class eActor;

namespace Order {

class eEmitWithBody : public eEmitToPoint
{
public:
    eEmitWithBody() = default;
    explicit eEmitWithBody(eActor* vehicle);

    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    // The vehicle, found by the pending id first when one was read.
    eActor* Body() const;

protected:
    // The body's position plus the planar direction times the distance.
    Vector3 PointBeside(const eActor& body, float angle, float distance) const;

private:
    mutable SoftLink<eGameEntity> m_body;
    mutable uint16_t m_pendingId = 0;
};

class eEmitOnSink : public eEmitWithBody
{
public:
    eEmitOnSink() { mode = 5; }
    explicit eEmitOnSink(eActor* vehicle) : eEmitWithBody(vehicle) { mode = 5; }

    const char* GetClassName() const override { return "eEmitOnSink"; }
    const Vector3& GetPoint() const override;
    void SendOn(eGameEntity& human) override;
    // Side -1, 0 or +1: the point off the heading to that side.
    Vector3 PickSide(int side) const;

    bool attack = false;
};

class eEmitOnAttack : public eEmitOnSink
{
public:
    eEmitOnAttack() { attack = true; }
    explicit eEmitOnAttack(eActor* vehicle) : eEmitOnSink(vehicle) { attack = true; }
    const char* GetClassName() const override { return "eEmitOnAttack"; }
};

class eEmitAndBurn : public eEmitWithBody
{
public:
    using eEmitWithBody::eEmitWithBody;
    const char* GetClassName() const override { return "eEmitAndBurn"; }
    const Vector3& GetPoint() const override;
    void OnWalkerStarted(eGameEntity& human) override;
    void SendOn(eGameEntity& human) override;
};

class eEmitAndRepair : public eEmitWithBody
{
public:
    using eEmitWithBody::eEmitWithBody;
    const char* GetClassName() const override { return "eEmitAndRepair"; }
    const Vector3& GetPoint() const override;
    void SendOn(eGameEntity& human) override;
};

class eResetWaypointOnly : public eSingleOrder
{
public:
    ~eResetWaypointOnly() noexcept(false) override;
    static eResetWaypointOnly* Create() { return new eResetWaypointOnly(); }
    const char* GetName() const override { return "eResetWaypointOnly"; }
    void OnOwnerSet() override;
    int Process(int phase) override
    {
        (void)phase;
        return Done;
    }

private:
    eActor* m_actor = nullptr;
};

// The sign of a symmetric value with a dead zone of 0.00001.
int SignWithDeadZone(float value);

// The four rules and "eResetWaypointOnly" into their registries.
void RegisterEmitRules();

} // namespace Order
