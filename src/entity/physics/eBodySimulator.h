// The simulators of loose game entities. A simulating entity owns one,
// made by name from the registry ("generic", "grenade", "pillar"; names
// without case, the first match wins). Each owns the entity's rigid body
// and, every quant, finds the body's contacts with the ground and the water
// (DetectContacts, in the collision pass, before the scene's contact
// solve), raises ground_hit on hard impacts and on entering water, keeps
// the entity's grounded and in-water flags, then steps the body and writes
// it back into the entity's placement (SimulateMovement, after the solve).
//
// The grenade damps its first hard hit of a quant and traces the segment it
// moved so that it never passes through an entity it collides with; the
// pillar tips over about its base and, once tilted past about 26 degrees,
// is fallen for good. Derived simulators of other modules override the
// same virtual operations. The working lists are scene-wide and reused:
// DetectContacts is not re-entrant. Main thread only.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eTag.h"
#include "entity/physics/eRigidBody.h"

#include <memory>
#include <vector>

class eGameEntity;

namespace Entity {
class eMaterial;
class eVolume;
} // namespace Entity

namespace Physics {

class eBodySimulator;

// The hook of the scene layer: the trace the grenade runs along the segment
// it moved (hits sorted nearest first; kind 4 is an entity's volume).
struct eSimulatorServices
{
    struct eHit
    {
        uint32_t kind = 0;
        Vector3 point;
        eGameEntity* entity = nullptr;
    };
    bool (*traceSegment)(const Vector3& start, const Vector3& end, uint32_t flags, eGameEntity* own,
                         std::vector<eHit>& hits) = nullptr;
};
eSimulatorServices& SimulatorServices();

class eBodySimulator
{
public:
    struct eSamplePoint
    {
        Vector3 point;
        Entity::eVolume* volume = nullptr;
    };

    // The quant's lowest normal speed at a touching point, and the water's.
    struct ImpactTracker
    {
        Entity::eVolume* volume = nullptr;
        Vector3 point;
        float lowest = 1e38f;
        bool touching = false;
        void Reset() { *this = ImpactTracker(); }
        void Feed(const eRigidBody& body, Entity::eVolume* v, const Vector3& surface, const Vector3& normal);
    };
    struct WaterTracker
    {
        int count = 0;
        Vector3 point;
        float lowest = 1e38f;
        void Reset() { *this = WaterTracker(); }
    };

    explicit eBodySimulator(eGameEntity& entity) : m_entity(&entity) {}
    eBodySimulator(const eBodySimulator&) = delete;
    eBodySimulator& operator=(const eBodySimulator&) = delete;

    virtual void OnAttach() {}
    // A body that goes away leaves no contact naming it.
    virtual ~eBodySimulator();
    virtual void OnSimulationChanged(bool started) { (void)started; }
    virtual void DetectContacts();
    virtual void SimulateMovement();
    virtual void OnGroundedChanged(bool grounded) { (void)grounded; }
    virtual void SetMode(bool water);
    // The damping time (ms, both) and gravity the base mode gives: a save
    // writes what differs, as the load gives these with the mode.
    static constexpr float ModeDamping(bool water) { return water ? 1000.0f * 0.2f : 1000.0f * 2.0f; }
    static constexpr Vector3 ModeGravity(bool water)
    {
        return {0.0f, 0.0f, water ? -0.5f * eRigidBody::kGravity : -eRigidBody::kGravity};
    }
    virtual void OnContact(const Vector3& point, const Vector3& normal, float depth, const Entity::eMaterial* a,
                           const Entity::eMaterial* b);
    virtual const char* GetName() const { return "generic"; }
    // A point the simulator holds the body to from its own state, which the
    // placement does not give back (a tipping column's foot): a save keeps
    // it and a load hands it back once the body stands as it did.
    virtual bool GetHeldPoint(Vector3& point) const
    {
        (void)point;
        return false;
    }
    virtual void RestoreHeldPoint(const Vector3& point) { (void)point; }
    // Sizes the simulator measured from the entity at its start (a hull's
    // length and width): a load's start measures them at the pose the game
    // has then, which gives other last bits. At most kMeasures; the count.
    static constexpr int kMeasures = 4;
    virtual int GetStartMeasures(float (&values)[kMeasures]) const
    {
        (void)values;
        return 0;
    }
    virtual void RestoreStartMeasures(const float* values, int count)
    {
        (void)values, (void)count;
    }

    // Mass properties from the entity's volumes and mass, then PlaceBody.
    void Setup();
    void PlaceBody(const Matrix34& placement);
    // The world points of the volumes with the flag bit (5: ground contact),
    // appended to the list.
    static void SamplePoints(eGameEntity& entity, int bit, std::vector<eSamplePoint>& out);
    void SetEntity(eGameEntity& entity);

    eGameEntity& GetEntity() const { return *m_entity; }
    eRigidBody& GetBody() { return m_body; }
    const eRigidBody& GetBody() const { return m_body; }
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
    const eQuantTimer& GetWaterCheck() const { return m_waterCheck; }
    // A loaded body's check goes on at its saved beat.
    void SetWaterCheck(const eQuantTimer& check) { m_waterCheck = check; }

protected:
    // The entity still simulates with this simulator: a reaction raised in a
    // pass (ground_hit, fallen) may have stopped it, replaced the simulator
    // or destroyed the entity, and then no contact of the body may follow.
    bool StillRuns() const;
    // The impact's ground_hit and the grounded flag.
    void HandleImpact(const ImpactTracker& impact);
    // The water's mode switch, touch state and ground_hit.
    void HandleWater(const WaterTracker& water, int points, bool tick);
    // Writes the body's placement into the entity and tells it (3, 2).
    void WriteBackPlacement();

    eRigidBody m_body;
    eGameEntity* m_entity;
    eQuantTimer m_waterCheck;
};

class eGrenadeSimulator : public eBodySimulator
{
public:
    using eBodySimulator::eBodySimulator;
    ~eGrenadeSimulator() override = default;
    void DetectContacts() override;
    void SimulateMovement() override;
    void OnContact(const Vector3& point, const Vector3& normal, float depth, const Entity::eMaterial* a,
                   const Entity::eMaterial* b) override;
    const char* GetName() const override { return "grenade"; }
    bool HasBounced() const { return m_bounced; }

private:
    bool m_bounced = false;
};

class ePillarSimulator : public eBodySimulator
{
public:
    using eBodySimulator::eBodySimulator;
    ~ePillarSimulator() override = default;
    void OnSimulationChanged(bool started) override;
    void DetectContacts() override;
    const char* GetName() const override { return "pillar"; }
    bool IsFallen() const { return m_fallen; }
    const Vector3& GetPivot() const { return m_pivot; }
    // Until it has fallen, the foot it tips about.
    bool GetHeldPoint(Vector3& point) const override;
    void RestoreHeldPoint(const Vector3& point) override { m_pivot = point; }

private:
    Vector3 m_pivot;
    bool m_fallen = false;
};

// The registry: {name, creator, next}, linked at start-up.
struct eSimulatorRecord
{
    const char* name;
    std::unique_ptr<eBodySimulator> (*create)(eGameEntity& entity);
    eSimulatorRecord* next = nullptr;
};
// Appends a record to the registry's tail (other modules add theirs).
void RegisterSimulator(eSimulatorRecord& record);
void RegisterSimulators();
void ReleaseSimulators();
// The first record of the name (without case), or null.
const eSimulatorRecord* FindSimulator(const eTag& name);
// A simulator by name, attached to the entity; the fatal "unknown simulator
// '%1%'" otherwise.
std::unique_ptr<eBodySimulator> CreateSimulator(const eTag& name, eGameEntity& entity);

} // namespace Physics
