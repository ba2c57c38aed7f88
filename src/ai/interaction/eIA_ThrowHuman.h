// The throwing actions: "throw_off" throws the human the event concerns,
// "crew_throw_off" every human seated at a place with a link bone of the
// vehicle the event concerns (forced: thrown even without a free flight).
//
// The launch velocity is made of the upward speed, the speed along the
// event's direction (its downward part ignored; straight up without a
// direction) and the speed along the human's forward axis, turned about
// the vertical and added to the carrier's velocity. A light hit (the info's
// data value at most 1) on a human standing free is an animated throw in
// place; anything else hands the human to physics. The death decision uses
// "die" for long flights, else the "rnd_die" chance. A human already under
// simulation is only warned about. Main thread only.
#pragma once

#include "ai/interaction/eIA_Actor.h"
#include "core/eFloatSpread.h"

class eActor;
class eHuman;

namespace Interaction {

template <class T> class eAction_ThrowHuman : public eActionFor<T>
{
public:
    void Load(eSDLReader& reader) override;
    // The throw of one human (any entity that is a human).
    void Throw(eHuman& human, eInfo& info);

    eFloatSpread up;
    eFloatSpread dir;
    eFloatSpread forward;
    eFloatSpread turn;
    bool force = false;
    bool die = false;
    float rndDie = 0.0f;
    bool rotateToDir = false;
};

class eAction_ThrowOff : public eAction_ThrowHuman<eHuman>
{
public:
    void ExecuteFor(eInfo& info, eHuman& human) override { Throw(human, info); }
};

class eAction_CrewThrowOff : public eAction_ThrowHuman<eActor>
{
public:
    eAction_CrewThrowOff() { force = true; }
    void ExecuteFor(eInfo& info, eActor& vehicle) override;
};

} // namespace Interaction
