// Threat scanners: small watchers a brain state carries, one per kind of
// immediate danger (standing inside an obstacle, a grenade or falling bomb
// close by, a vehicle about to run the unit over, having fled off the map). The owning state scans them once per brain update, reads their
// triggered flags in its own priority order and asks the triggered one for
// the order that gets the unit out. They keep no saved state. Main thread,
// inside brain updates.
#pragma once

#include "core/eSoftLink.h"
#include "core/eVector.h"

#include <cstdint>
#include <vector>

class eActor;
class eEntity;
class eGameEntity;
class eOrder;

namespace Actor {

class eBrain;

class eScanner
{
public:
    // A new order against the threat, owned by the caller; null for none.
    virtual eOrder* CreateOrder() { return nullptr; }
    virtual void Scan() {}
    virtual void SetOwner(eBrain* brain) { owner = brain; }
    bool IsTriggered() const { return triggered; }

    eBrain* owner = nullptr;
    bool triggered = false;

protected:
    // Members of their states, never deleted through the base.
    ~eScanner() = default;
    eActor* Actor() const;
};

class eInObstacleScanner final : public eScanner
{
public:
    eOrder* CreateOrder() override;
    void Scan() override;

    int32_t attempt = 0;
};

class eGrenadeScanner final : public eScanner
{
public:
    eOrder* CreateOrder() override;
    void Scan() override;
    void SetOwner(eBrain* brain) override;

    float dangerZone = 7.0f * 20.0f;
    float detectBoom = 4.0f * 20.0f;
    float detectGrenade = 1.0f * 20.0f;
    // Soft: the grenade may go off and be gone before the order is asked.
    SoftLink<eEntity> grenade;
};

class eRetreatOutOfWorldBoundScanner final : public eScanner
{
public:
    eOrder* CreateOrder() override;
    void Scan() override;
    void SetOwner(eBrain* brain) override;

    int32_t lastInside = 0;
};

class eCrushScanner : public eScanner
{
public:
    // The capsules of one escape search, for the crush scan's benchmark and
    // tests: a segment grown by a radius.
    struct eCapsule
    {
        Vector2 start, end;
        float radius;
        bool Contains(const Vector2& point) const;
    };

    eOrder* CreateOrder() override;
    void Scan() override;
    virtual bool IsDangerous(const eGameEntity& mover) const = 0;

    // Registry keys (16-bit actor ids), not pointers: a mover may be gone
    // by the time the escape is asked.
    std::vector<uint16_t> movers;

protected:
    ~eCrushScanner() = default;
};

class eCrushScannerVehicle : public eCrushScanner
{
public:
    bool IsDangerous(const eGameEntity& mover) const override;
};

class eCrushScannerVehicleHuman final : public eCrushScannerVehicle
{
public:
    bool IsDangerous(const eGameEntity& mover) const override;

    bool fearHumans = false;
};

// The escape point of a crush search: the best of the rings around the
// unit outside every capsule, priced by the cost function; false when every
// candidate is inside a capsule or costs 100000 or more. Rings of radius
// step, ring count 200 / step at least 1.
bool FindCrushEscape(const Vector2& origin, float step, const std::vector<eCrushScanner::eCapsule>& capsules,
                     float (*cost)(const Vector2& from, const Vector2& to, void* context), void* context,
                     Vector2& best, float& bestCost);
// The escape target: the point stretched to at least 1.5 m from the origin;
// a best point on the origin itself keeps +x.
Vector2 StretchEscape(const Vector2& origin, const Vector2& best, float& length);

} // namespace Actor
