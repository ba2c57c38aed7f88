/*
 * Launches humans from interaction events, one at a time or a whole crew. Load fills the
 * parameters; Throw turns them into a velocity, decides whether the human dies, and then either
 * plays an animated knock-down or starts physics. Both actions share Throw, and the crew action
 * merely calls it for each suitable occupant. The death roll precedes the knock-down roll, and
 * both step the current generator, so their order affects later random results.
 */
#include "ai/interaction/eIA_ThrowHuman.h"

#include "ai/humans/eHuman.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "data/eSDLReader.h"
#include "units/extenders/eVitalityExtender.h"
#include "entity/physics/ePlacement.h"
#include "units/actor/eActor.h"
#include "units/eActorParts.h"

#include <cmath>
#include <string>

namespace Interaction {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Scales the script's speeds to the velocity the throw works with: a speed of 10 becomes 0.2.
constexpr float kMetresPerSecond = 0.02f;
constexpr float kLongFlight = 2500.0f;
constexpr int32_t kBrainThrown = 13;
constexpr uint32_t kThrownKillFlags = 0x2f;

const eTag& DieName()
{
    static const eTag name("die");
    return name;
}

const eTag& DieScreamName()
{
    static const eTag name("die_scream");
    return name;
}

// Turns counterclockwise seen from above and leaves the height alone: (1, 0, 5) turned by 90
// degrees becomes (0, 1, 5).
Vector3 TurnedAboutZ(const Vector3& v, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return Vector3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

std::string RowText(const Vector3& row)
{
    return (Core::format("%1% %2% %3%") % row.x % row.y % row.z).str();
}

// The thrown human leaves its brain's plans and its cover.
void LeaveWhatItDid(eHuman& human)
{
    // The message goes out only when the brain has a root state; the cover is released in either
    // case.
    if (Actor::eBrain* brain = human.GetBrain())
        if (brain->GetRootState())
            brain->Broadcast({kBrainThrown, 0, 0});
    human.GetCover().Release();
}

void RaiseFor(eHuman& human, const eTag& effect)
{
    eInfo info(&human);
    info.RaiseMappedEvent(effect);
}

} // namespace

template <class T> void eAction_ThrowHuman<T>::Load(eSDLReader& reader)
{
    // Parameters may come in any order, and a repeated one overrides the earlier value. The loop
    // ends at the first token that is not a word.
    while (reader.Peek(SDL::kIdentifier) || reader.Peek(SDL::kKeyword)) {
        const std::string word = reader.ReadIdentifier(true);
        if (word == "up")
            up.Read(reader);
        else if (word == "dir")
            dir.Read(reader);
        else if (word == "forward")
            forward.Read(reader);
        else if (word == "turn") {
            turn.Read(reader);
            // The script gives degrees while the rotation needs radians, so centre and spread are
            // both converted: 90 becomes about 1.571.
            turn.centre *= kDegreesToRadians;
            turn.spread *= kDegreesToRadians;
        } else if (word == "force")
            force = reader.ReadOptionalBool();
        else if (word == "die")
            die = reader.ReadOptionalBool();
        else if (word == "rotate_to_dir")
            rotateToDir = reader.ReadOptionalBool();
        else if (word == "rnd_die")
            rndDie = reader.ReadFloat();
        else
            reader.RaiseError("eIA_Actor", __LINE__, "invalid parameter");
    }
}

template <class T> void eAction_ThrowHuman<T>::Throw(eHuman& human, eInfo& info)
{
    if (human.IsSimulating()) {
        Core::LogWarning("eIA_Actor", __LINE__,
                         Core::format("Trying to throw_off simulating human : %1%") % eEntity::GetDebugName(&human));
        return;
    }
    // Raised effects may release the human's last other reference.
    eHoldIfCounted<eHuman> hold(human);
    const Vector3 d = info.Has(eInfo::BitDirection) ? info.direction : Vector3(0.0f, 0.0f, 1.0f);
    const float dirSpeed = dir.Draw();
    const float upSpeed = up.Draw();
    const float forwardSpeed = forward.Draw();
    const Vector3 f = human.GetPlacement().X;
    // Example: up 5, dir 10, forward 0 and a direction of (1, 0, -0.5) give (10, 0, 5) before
    // scaling and (0.2, 0, 0.1) after it.
    Vector3 v = Vector3(dirSpeed * d.x + forwardSpeed * f.x, dirSpeed * d.y + forwardSpeed * f.y,
                        upSpeed + dirSpeed * std::max(d.z, 0.0f) + forwardSpeed * f.z) *
                kMetresPerSecond;
    const float psi = turn.Draw();
    // The turn comes before the carrier's velocity is added, so it bends the throw itself and not
    // the carrier's own motion.
    v = TurnedAboutZ(v, psi);
    const bool linked = human.IsLinked();
    if (linked)
        if (eGameEntity* carrier = human.GetCarrier())
            v += carrier->GetVelocity();
    const bool animated = info.Has(eInfo::BitData) && !(info.data > 1.0f) && !linked;

    if (rotateToDir || animated) {
        Matrix34& m = human.Placement();
        {
            Core::eLogStream log(4);
            log << "Throw off " << (animated ? "by_anim" : "by_phys") << "\n";
            log << RowText(m.X) << "\n" << RowText(m.Y) << "\n" << RowText(m.Z) << "\n" << RowText(m.T) << "\n";
            log << (Core::format("Psi : %1%\n\n") % psi).str();
        }
        if (animated) {
            // True when the human is thrown the way it faces, which means the hit came from
            // behind: it gets KillBack and faces along the throw. Thrown backwards, it gets
            // KillFront and faces against the velocity.
            const bool frontal = f.x * v.x + f.y * v.y > 0.0f;
            // Old side and piercing flags are cleared first, so exactly one side is left, together
            // with the blast flag.
            uint32_t flags = human.GetKillFlags() & ~uint32_t(Human::KillPiercing | Human::KillFront | Human::KillBack);
            flags |= Human::KillBlast | (frontal ? Human::KillBack : Human::KillFront);
            human.SetKillFlags(flags);
            Vector3 n;
            Vector3::NormalizeFrom(n, v);
            Matrix34::SetDirection(m, Vector3::UnitZ, frontal ? n : n * -1.0f);
        } else {
            // All three axes turn by the same angle, so the body turns with its throw while its
            // position stays put.
            m.X = TurnedAboutZ(m.X, psi);
            m.Y = TurnedAboutZ(m.Y, psi);
            m.Z = TurnedAboutZ(m.Z, psi);
        }
        human.UpdatePlacement(2, 0);
    }

    Vector3 w;
    const float flight = float(eHuman::ChooseThrowVelocity(human, v, w));
    bool dies;
    // An unset "rnd_die" leaves the decision to "die" at any flight length. With 0.3 and a flight
    // of 2000, the human dies when the draw is below 0.3; at 2600 "die" decides.
    if (flight > kLongFlight || std::fabs(rndDie) < 0.00001f) {
        dies = die;
    } else {
        const float u = float(XRnd::Current().Step()) / 16777216.0f;
        dies = u < rndDie;
    }
    if (dies) {
        if (XRnd::IsSyncedCurrent())
            XRndTagRing::Record("rnd:intr.ath.throw.die");
        RaiseFor(human, DieScreamName());
    }

    // Without "force" a flight of zero means no throw, and control falls to the plain death effect
    // at the end.
    if (force || flight > 0.0f) {
        if (animated) {
            LeaveWhatItDid(human);
            human.AddKillFlags(kThrownKillFlags);
            human.SendMessage(eHuman::MsgHitReaction, 1, 0);
            if (dies) {
                if (Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&human))
                    vitality->Kill();
            } else {
                const float u = (float(int32_t(XRnd::Current().Step()) - 8388608) + 0.5f) / 8388608.0f;
                // The draw lies around zero, so the value passed is 4.5 plus or minus up to 1.5: a
                // draw of 0.5 gives 5.25.
                Human::KnockDown(human, 4.5f + 1.5f * u);
            }
            return;
        }
        // Plans and cover are given up only once the simulation has started; if it fails to start,
        // the human keeps both.
        if (human.StartSimulation(true, "throw_off")) {
            LeaveWhatItDid(human);
            eHuman::StartThrowOff(human, w, dies);
            return;
        }
    }
    // Reached only when no throw took place, so a dying human still gets its death effect.
    if (dies)
        RaiseFor(human, DieName());
}

void eAction_CrewThrowOff::ExecuteFor(eInfo& info, eActor& vehicle)
{
    eHoldIfCounted<eActor> hold(vehicle);
    // Index by index: a throw unlinks its human and may change the places.
    for (size_t i = 0; i < vehicle.GetPlacer().GetPlaces().size(); ++i) {
        // The reference is not used after Throw, which may change the list it points into.
        const Entity::ePlacer::ePlace& place = vehicle.GetPlacer().GetPlaces()[i];
        eGameEntity* occupant = place.occupant.Get();
        if (place.linkBone && occupant && (occupant->GetKind() & eEntity::KindHuman))
            Throw(static_cast<eHuman&>(*occupant), info);
    }
}

// The template's members are defined in this file, so each type used elsewhere needs its
// instantiation here.
template class eAction_ThrowHuman<eHuman>;
template class eAction_ThrowHuman<eActor>;

} // namespace Interaction
