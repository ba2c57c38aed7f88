/*
 * Moves and turns a unit by handing its chassis a task and stepping that task once per Process
 * call. For a move, phase 0 claims the chassis, builds the path and takes the first step in the
 * same call. Later calls go on from the cursor, which the task reaches by pointer along with the
 * path, and a step that ends or is refused gives the chassis back through Finish. Save writes
 * either the two ends alone or the progress as well, and Begin turns loaded progress into a live
 * path again. A turn follows the same phases with a task of its own and no path.
 */
#include "ai/orders/eMoveOrder.h"

#include "core/XRnd.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "core/eQuantControl.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <cmath>

namespace Order {

namespace {
eOrderRegistration g_move;
eOrderRegistration g_rotate;

// 0.2 s and a uniform fraction of 0.1 s more.
int32_t TrackInterval()
{
    // A fraction of 0.5 gives 200 + 50 = 250 ms. Each call draws from the current generator, so an
    // extra or missing call shifts the draws that follow.
    return 200 + int32_t(XRnd::Fraction("rnd:o.move.uct") * 100.0f);
}

// The order's result for a locomotion status.
int ResultOf(int status)
{
    if (Actor::IsRunningStatus(status))
        return eOrder::Running;
    // A status that is neither running nor StatusDone counts as a failure, and a failure is what
    // lets a move use up one of its tries.
    return status == Actor::StatusDone ? eOrder::Done : eOrder::Failed;
}

} // namespace

void eMove::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// Claims the chassis before the path is known to exist, so a caller that gets Failed has to run
// Finish to undo the claim.
int eMove::Begin()
{
    Actor::eChassis& chassis = m_actor->GetChassis();
    chassis.patherState = Actor::eChassis::PatherMoving;
    chassis.flags |= Actor::eChassis::FlagMoveOrder;
    chassis.ClaimDriverPlaces(true);
    // The route comes goal first, as the planner gives it. A saved game's
    // order builds the same path again, from the heading it was built from.
    const std::vector<Vector2> route{destination, start};
    // The chassis's facing is replaced only while the path is built. It is put back before the
    // check for an empty path, so a failed build does not leave the unit with the old heading.
    const Vector2 facing = chassis.facing;
    if (m_resume)
        chassis.facing = m_startFacing;
    m_startFacing = chassis.facing;
    m_path.clear();
    if (m_resume) {
        // The path was planned before the save, its draws taken then: the
        // same path again draws from a generator of its own.
        XRnd scratch;
        // The scratch generator lives on the stack, so the previous one must be current again
        // before this block ends.
        XRnd* was = XRnd::SetCurrent(&scratch);
        chassis.CreateLocomotionPath(route, m_path, 0);
        XRnd::SetCurrent(was);
    } else {
        chassis.CreateLocomotionPath(route, m_path, 0);
    }
    chassis.facing = facing;
    if (m_path.empty())
        return Failed;
    m_path.MarkStops();
    m_cursor.Reset(m_path);
    if (m_resume) {
        // The signals the unit had reported stay reported: no second start.
        chassis.sentSignals = m_savedSignals;
        // Reset has just put the cursor at the path's start, so the saved place has to be written
        // after it.
        m_cursor.index = m_savedIndex;
        m_cursor.t = m_savedT;
        m_cursor.travelled = m_savedTravelled;
    }
    m_task = Actor::eMoveTask();
    m_task.path = &m_path;
    m_task.cursor = &m_cursor;
    m_task.tolerance = tolerance;
    // A resumed move skips the begin phase, since the chassis is to carry on with a walk it had
    // already started.
    m_chassisPhase = m_resume ? Actor::PhaseContinue : Actor::PhaseBegin;
    // A new move is due for a collision track at once, so its first running step inserts one. A
    // resumed move keeps the loaded time and with it the rhythm of draws.
    if (!m_resume)
        m_nextTrack = GetGameTime();
    m_resume = false;
    return Running;
}

// Serves a stop from outside, a finished walk and a failed start alike. The chassis's end step is
// skipped when the follower is already idle, so a second call does not end the task twice.
void eMove::Finish()
{
    if (!m_actor)
        return;
    Actor::eChassis& chassis = m_actor->GetChassis();
    if (chassis.IsPresent() && chassis.GetChassisType() != 0) {
        if (chassis.patherState != Actor::eChassis::PatherIdle)
            chassis.ExecuteMove(m_task, Actor::PhaseEnd);
        chassis.patherState = Actor::eChassis::PatherIdle;
        chassis.flags &= ~uint32_t(Actor::eChassis::FlagMoveOrder);
        chassis.ClaimDriverPlaces(false);
        if (chassis.flags & Actor::eChassis::FlagCollisionTrack)
            chassis.RemoveCollisionTrack();
    }
    if (Actor::eBrain* brain = m_actor->GetBrain())
        brain->flags &= ~Actor::eBrain::FlagMoving;
    // A start over plans from where the unit stands now.
    const Vector3& at = m_actor->GetPosition();
    start = Vector2(at.x, at.y);
    // Cleared last because the end step above still reaches the path through the task. An empty
    // path also marks the order as not running, which makes Save choose the short form.
    m_path.clear();
}

int eMove::Process(int phase)
{
    if (!m_actor)
        return Done;
    if (phase == 2) {
        Finish();
        return Done;
    }
    Actor::eBrain* brain = m_actor->GetBrain();
    const Actor::eChassis& own = m_actor->GetChassis();
    if (!own.IsPresent() || own.GetChassisType() == 0) {
        // Nothing to walk with: the order only keeps the brain's goal while
        // the brain is moving (a squad's member without legs of its own).
        if (phase == 0 && brain) {
            brain->destination = destination;
            brain->flags |= Actor::eBrain::FlagMoving;
        }
        // Without a brain this is Done at once. Otherwise the order lasts until the moving flag is
        // cleared elsewhere or a phase 2 call clears it in Finish.
        return brain && (brain->flags & Actor::eBrain::FlagMoving) ? Running : Done;
    }
    if (phase == 0) {
        if (brain) {
            brain->destination = destination;
            brain->flags |= Actor::eBrain::FlagMoving;
        }
        const int begun = Begin();
        if (begun != Running) {
            Finish();
            return begun;
        }
    }
    Actor::eChassis& chassis = m_actor->GetChassis();
    if (!chassis.IsPresent())
        return Failed;
    if (chassis.UpdateBlockedTime())
        chassis.patherState = Actor::eChassis::PatherBlocked;
    // The begin phase is kept for the first step even if the unit is already blocked, so the
    // chassis does not miss its start.
    if (m_chassisPhase != Actor::PhaseBegin)
        m_chassisPhase = chassis.patherState == Actor::eChassis::PatherBlocked ? Actor::PhaseBlocked
                                                                                 : Actor::PhaseContinue;
    const int status = chassis.ExecuteMove(m_task, m_chassisPhase);
    m_chassisPhase = Actor::PhaseContinue;
    // Blocked holds for one step only: the next call sets it again if UpdateBlockedTime still
    // reports it.
    if (chassis.patherState == Actor::eChassis::PatherBlocked && status != Actor::StatusDone)
        chassis.patherState = Actor::eChassis::PatherMoving;
    const int result = ResultOf(status);
    // With the game time at 1000 and a fraction of 0.5, the next track is due at 1250.
    if (result == Running && GetGameTime() >= m_nextTrack) {
        chassis.InsertCollisionTrack(m_cursor);
        m_nextTrack = GetGameTime() + TrackInterval();
    }
    if (result != Running)
        Finish();
    return result;
}

bool eMove::Query(eOrderQuery& query) const
{
    if (query.kind != eOrderQuery::KindPath || !query.value)
        return eSingleOrder::Query(query);
    ePathAnswer& path = *reinterpret_cast<ePathAnswer*>(query.value);
    path.path = {start, destination};
    path.segment = 0;
    path.position = 0.0f;
    // An order not given yet (a squad's kept task) has its path but no unit
    // on it: it stands at the start.
    const eActor* actor = m_actor;
    if (!actor)
        return true;
    const float dx = destination.x - start.x, dy = destination.y - start.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const Vector3& at = actor->GetPosition();
    // Projects the unit onto the straight line between the ends, not onto the curved path. From
    // (0, 0) to (30, 40) the length is 50, and a unit at (15, 0) gives 15 * 30 / 50 = 9. The clamp
    // holds a unit beyond either end at that end, and equal ends give 0 instead of a division by
    // zero.
    path.position =
        length > 0.0f ? std::clamp(((at.x - start.x) * dx + (at.y - start.y) * dy) / length, 0.0f, length) : 0.0f;
    return true;
}

void eMove::Load(eSDLReader& reader)
{
    start.x = reader.ReadFloat();
    start.y = reader.ReadFloat();
    destination.x = reader.ReadFloat();
    destination.y = reader.ReadFloat();
    m_resume = false;
    // A number after the two ends means the long form with progress. This works only while the
    // retry state does not itself begin with a number.
    if (!reader.Peek(SDL::kNumber)) {
        ReadRetryState(reader);
        return;
    }
    m_startFacing.x = reader.ReadFloat();
    m_startFacing.y = reader.ReadFloat();
    m_savedIndex = reader.ReadInteger();
    m_savedT = reader.ReadFloat();
    m_savedTravelled = reader.ReadFloat();
    m_nextTrack = reader.ReadInteger();
    m_savedSignals = reader.ReadUnsigned();
    m_resume = true;
    ReadRetryState(reader);
}

void eMove::Save(eSDLWriter& writer) const
{
    writer.WriteFloatExact(start.x);
    writer.WriteFloatExact(start.y);
    writer.WriteFloatExact(destination.x);
    writer.WriteFloatExact(destination.y);
    // Tested before IsRunning, because a loaded order has no path until Begin and would otherwise
    // be written in the short form, losing its place.
    if (m_resume) {
        // Loaded and not stepped yet: the progress it was loaded with.
        writer.WriteFloatExact(m_startFacing.x);
        writer.WriteFloatExact(m_startFacing.y);
        writer.WriteInteger(m_savedIndex);
        writer.WriteFloatExact(m_savedT);
        writer.WriteFloatExact(m_savedTravelled);
        writer.WriteInteger(m_nextTrack);
        writer.WriteInteger(int32_t(m_savedSignals));
        WriteRetryState(writer, kRetries);
        return;
    }
    if (!IsRunning()) {
        // Between two tries: the wait before the next one and the tries left.
        WriteRetryState(writer, kRetries);
        return;
    }
    // The order of these values must match Load. The heading goes first, as the path itself is not
    // saved but built again from it.
    writer.WriteFloatExact(m_startFacing.x);
    writer.WriteFloatExact(m_startFacing.y);
    writer.WriteInteger(m_cursor.index);
    writer.WriteFloatExact(m_cursor.t);
    writer.WriteFloatExact(m_cursor.travelled);
    writer.WriteInteger(m_nextTrack);
    writer.WriteInteger(m_actor ? int32_t(m_actor->GetChassis().sentSignals) : 0);
    WriteRetryState(writer, kRetries);
}

// ---- rotate

void eRotate::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eRotate::Process(int phase)
{
    if (!m_actor)
        return Done;
    Actor::eChassis& chassis = m_actor->GetChassis();
    if (!chassis.IsPresent() || chassis.GetChassisType() == 0)
        return phase == 2 ? Done : Failed;
    // Ends the chassis's task only if the turn is still under way, since a turn that finished by
    // itself has already set the follower to idle.
    if (phase == 2) {
        if (chassis.patherState == Actor::eChassis::PatherRotating)
            chassis.ExecuteRotate(m_task, Actor::PhaseEnd);
        chassis.patherState = Actor::eChassis::PatherIdle;
        return Done;
    }
    // Falls through to the step below, so the turn starts in the same call.
    if (phase == 0) {
        chassis.patherState = Actor::eChassis::PatherRotating;
        m_task = Actor::eRotateTask();
        m_task.aimPoint = aimPoint;
        m_chassisPhase = Actor::PhaseBegin;
    }
    const int status = chassis.ExecuteRotate(m_task, m_chassisPhase);
    m_chassisPhase = Actor::PhaseContinue;
    const int result = ResultOf(status);
    if (result != Running)
        chassis.patherState = Actor::eChassis::PatherIdle;
    return result;
}

void eRotate::Load(eSDLReader& reader)
{
    aimPoint.x = reader.ReadFloat();
    aimPoint.y = reader.ReadFloat();
    aimPoint.z = reader.ReadFloat();
}

// Only the aim point is kept, nothing of a turn in progress.
void eRotate::Save(eSDLWriter& writer) const
{
    writer.WriteFloatExact(aimPoint.x);
    writer.WriteFloatExact(aimPoint.y);
    writer.WriteFloatExact(aimPoint.z);
}

void RegisterMoveOrder()
{
    // The factories make orders with zero points, which Load then fills for a saved game.
    eOrder::Register(g_move, "move", []() -> eOrder* { return new eMove(); });
    eOrder::Register(g_rotate, "rotate", []() -> eOrder* { return new eRotate(); });
}

} // namespace Order
