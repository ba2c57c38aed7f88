// The collision of two touching game entities, run from the collision step
// of the entity whose quant it is (side A) for each neighbour its body zone
// touches (side B), before the scene's contact solve.
//
// A pair is admitted over the collider profiles: one side must be able to
// test (not stationary) and collide with the other, and neither may carry
// the other. Then, for each pair of touching volumes (both with the
// report-touch or solid flag): hole volumes may swallow the other side
// ("in_hole"), reporting volumes record the touch, and solid pairs raise
// the "contact" event on both sides, may block a slow actor, start the
// simulation of each side that does not ignore the contact ("Collide") and
// hand the contacts to the solver, at most four per pair. A side that stops
// simulating or is destroyed by an event leaves no contact naming its body:
// the pair stops at once. Main thread only; not re-entrant.
#pragma once

#include "core/eVector.h"

#include <cstdint>

class eGameEntity;

namespace Scene::Stats {
class eCause;
}

namespace Entity {
class eVolume;
}

namespace Physics {

// What the pair asks of actors and their chassis, which live above. Each
// entry not installed gives the neutral answer beside it.
struct eCollisionServices
{
    // The relation of two actors (2 same player, 1 the one CanPush reads). 0
    int (*relation)(const eGameEntity& a, const eGameEntity& b) = nullptr;
    // The actor's chassis is driven by the player's direct control: only
    // then does it meet infantry of its own side outside the simulation. false
    bool (*directlyDriven)(const eGameEntity& actor) = nullptr;
    // A Blocking profile stopped the actor: its chassis's blocked flag. Nothing
    void (*chassisBlocked)(eGameEntity& actor) = nullptr;
    // A notification to an actor's chassis (38: crushed a "slow_on_crush" entity). Nothing
    void (*notifyChassis)(eGameEntity& actor, int notice) = nullptr;
    // The actor pushes a body of this mass in the present quant: its chassis
    // sets its pushing flag and adds the mass to what it pushes. Nothing
    void (*chassisPushes)(eGameEntity& actor, float mass) = nullptr;
    // The cause a thrown item keeps (who threw it, its kind as the means)
    // when the entity is an item whose kind carries "throwable". None
    const Scene::Stats::eCause* (*throwableCause)(const eGameEntity& entity) = nullptr;
};
eCollisionServices& CollisionServices();
// The entity layer's broken test of an actor: the tag "destroyed", or a
// broken "body" or "turret" component.
bool IsBrokenActor(const eGameEntity& actor);

// The "in_hole", contact and rest rules of one pair, A and B.
class eCollisionPair
{
public:
    eCollisionPair(eGameEntity& a, eGameEntity& b);
    eCollisionPair(const eCollisionPair&) = delete;
    eCollisionPair& operator=(const eCollisionPair&) = delete;

    // True when the pair of A and its neighbour B is tested; marked: the
    // neighbour record is the one also reported to B.
    static bool Admits(eGameEntity& a, eGameEntity& b, bool marked);
    void Run();

    bool WasTouched() const { return m_touched; }
    bool WasCrushed() const { return m_crushed; }

private:
    void UpdateRamVolume(int i);
    void FindHoleCandidates(int i);
    bool InHole(int i, Entity::eVolume& other);
    void Collide(Entity::eVolume& a, Entity::eVolume& b);
    void SendContactEvent(int i, float speed);
    bool IsBlocking(int i) const;
    bool IsIgnoredPair(int p, int q) const;
    void RegisterContacts(bool p0, bool p1);
    void SlowOnCrush(int i);
    bool Gone() const;

    eGameEntity* m_entity[2];
    Entity::eVolume* m_volume[2] = {nullptr, nullptr};
    Entity::eVolume* m_container[2] = {nullptr, nullptr};
    Vector3 m_centre[2];
    float m_radius[2] = {0.0f, 0.0f};
    bool m_ignores[2] = {false, false};
    bool m_byVolume = false;
    bool m_pointCollider = false;
    Vector3 m_direction{0.0f, 0.0f, 1.0f};
    Vector3 m_relativeVelocity;
    Vector3 m_point;
    Vector3 m_normal;
    float m_depth = 0.0f;
    bool m_touched = false;
    bool m_crushed = false;
    // The side is a driven actor outside the simulation pushing the other,
    // simulating, body: its chassis hears of the body's mass once per run,
    // however many of their volumes touch.
    bool m_pushes[2] = {false, false};
};

// The pair part of an entity's collision step: every admitted neighbour of
// its body zone.
void CollideWithNeighbours(eGameEntity& entity);

} // namespace Physics
