// What game entities use of the physics until the rigid bodies come: the
// registry of collider kind names, the loose-body simulators by name, the
// contact handling of touching pairs and the one sprite every game entity
// holds.
//
// The simulators ("generic", "grenade", "pillar", names without case) keep
// a body's linear and angular velocity and its centre of mass and take the
// entity's placement, but move nothing: a simulating entity stays where it
// is. The contact handling looks at nothing yet, so no pending contact is
// ever recorded. Main thread only.
#pragma once

#include "core/eReferenced.h"
#include "core/eTag.h"
#include "entity/eRigidBody.h"
#include "entity/eTaggedFlags.h"
#include "geometry/eMatrix.h"

#include <memory>
#include <vector>

class eGameEntity;
class eSprite;
class eSpatialArea;

namespace Physics {

// A set of collider kinds: bit n for the kind whose registry index is n.
using eColliderMask = eTaggedFlags<32, TaggedFlags::eColliderFamily>;

// The registry index of a kind name, or 255 when it is not registered.
uint8_t FindColliderId(const eTag& name);
// Registers a new name (the 33rd is the fatal overflow error).
uint8_t RegisterColliderId(const eTag& name);

// The loose-body simulator of a game entity.
class eBodySimulator
{
public:
    explicit eBodySimulator(eGameEntity& entity) : m_entity(entity) {}
    // A body that goes away leaves no contact naming it.
    virtual ~eBodySimulator();
    eBodySimulator(const eBodySimulator&) = delete;
    eBodySimulator& operator=(const eBodySimulator&) = delete;

    virtual const char* GetName() const { return "generic"; }
    // The steps of a simulating entity: movement in its quant, fall and
    // ground in its collision pass.
    virtual void Move() {}
    virtual void FallAndGround() {}
    void SetActive(bool grounded) { m_grounded = grounded; }
    void SetMode(bool mode) { m_mode = mode; }
    void OnSimulation(bool started) { m_started = started; }
    // The body's mass from the entity; "Simulating entity without volumes"
    // when it has none.
    void UpdateMass();
    void TakePlacement(const Matrix34& placement);
    // Back to the state after construction (the entity's visual state was rebuilt).
    void Reinitialise();

    const Vector3& GetVelocity() const { return m_body.Velocity(); }
    const Vector3& GetAngularVelocity() const { return m_body.AngularVelocity(); }
    Vector3 GetComPosition() const { return m_body.ComPosition(); }
    void SetVelocity(const Vector3& velocity) { m_body.SetVelocity(velocity); }
    void SetAngularVelocity(const Vector3& velocity) { m_body.SetAngularVelocity(velocity); }
    // An impulse at a world point, applied to the body at once.
    void ApplyImpulse(const Vector3& point, const Vector3& impulse)
    {
        m_body.AddImpulseAt(impulse, point, false);
        m_body.RefreshGuarded();
    }
    float GetMass() const { return m_body.GetMass(); }
    bool IsGrounded() const { return m_grounded; }
    bool GetMode() const { return m_mode; }
    bool IsStarted() const { return m_started; }
    eRigidBody& GetBody() { return m_body; }
    const eRigidBody& GetBody() const { return m_body; }

protected:
    eGameEntity& m_entity;
    eRigidBody m_body;
    bool m_grounded = false;
    bool m_mode = false;
    bool m_started = false;
};

// A simulator by name (without case); the fatal "unknown simulator '%1%'" otherwise.
std::unique_ptr<eBodySimulator> CreateSimulator(const eTag& name, eGameEntity& entity);

// One contact pair the spatial storage recorded for the entity's body zone.
void HandleContactPair(eGameEntity& entity, eSpatialArea& partner);

// The sprite shared by every game entity: made by the first reference,
// released with the last.
eSprite* AcquireEntitySprite();
void ReleaseEntitySprite();
int EntitySpriteReferences();

} // namespace Physics
