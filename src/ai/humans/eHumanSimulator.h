// The body simulator of humans ("human"): a soldier thrown off a gun or a
// vehicle, flung by a blast or by the mission's "throw_off" leaves
// animation control and flies a ballistic arc while he tumbles, lands,
// slides along the ground and comes to rest, then stands up or lies dead.
// The flight lives in the human (eHuman::flight), so a save carries it; a
// human loaded while sliding lands at once. The choice of a throw traces
// up to 20 arcs around the requested velocity and takes the first that
// lands on open ground or in water. Main thread, inside quants.
#pragma once

#include "core/eVector.h"
#include "entity/physics/eBodySimulator.h"

#include <cstdint>

class eHuman;
class eSDLKeyword;
class eSDLReader;
class eSDLWriter;

namespace Human {

constexpr float kGravity = 0.0001962f;

class eHumanSimulator : public Physics::eBodySimulator
{
public:
    explicit eHumanSimulator(eGameEntity& entity);
    ~eHumanSimulator() override = default;
    // A thrown human finds no contacts of his own; one simulating for
    // another reason (no throw under way) is a loose body as before.
    void DetectContacts() override;
    void SimulateMovement() override;
    void OnSimulationChanged(bool started) override;
    const char* GetName() const override { return "human"; }
    // The flight begins: the clip and its speed factor (clip length over
    // the flight time).
    float StartFlight(const Vector3& velocity);

private:
    eHuman* m_human;
};

// The first contact of an arc.
struct eFlightContact
{
    // 0 none, 1 ground, 2 water, 3 something else.
    int kind = 0;
    Vector3 point;
};
// The flight from start with the velocity until its first contact: the
// time in ms (0 when it meets nothing within 20 s).
float TraceFlight(eHuman& human, const Vector3& start, const Vector3& velocity, eFlightContact& contact);
// Try i of the search: the requested velocity scaled by 1 + 0.02 i s1 and
// turned about z by 3 i s2, about x by i s3 / 3, about y by i s4 / 3
// degrees (the signs -1, 0 or +1).
Vector3 TryVelocity(const Vector3& requested, int i, int s1, int s2, int s3, int s4);
// The flight clip by direction and length ("stand_fly_forward" ...).
const char* ChooseFlightClip(bool forward, bool longFlight);

// The "Physics" block of a human, after its keyword.
void ReadPhysicsBlock(eHuman& human, eSDLReader& reader);
void WritePhysicsBlock(const eHuman& human, eSDLWriter& writer);
const eSDLKeyword* SimulatorKeywords();

void RegisterHumanSimulator();

} // namespace Human
