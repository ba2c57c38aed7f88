// The boarder walker: one human carried along the route graph, edge by
// edge, with its hands, animations, movement and the links at each end.
//
// A step runs states until one holds (a wait for hands, an animation, the
// walk along an edge or a take-back). Any call out of here (an event, a
// state machine, an inventory operation) may destroy the human or abort the
// walk, so the human is looked up again before every state.
#include "entity/physics/eBoarder.h"

#include "animation/eBoneAnimationSystem.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "entity/eEntityFunctions.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "geometry/eMatrix.h"
#include "scene/eSceneState.h"

#include <algorithm>
#include <cmath>

namespace Entity {

namespace {

// Sent to a human once FinishWalker has unlinked him at a door, so whoever handles it finds him
// already out in the world.
constexpr int32_t kMsgLeftThroughDoor = 31;
// Goes to the carrier's brain at most once per boarding, when the new crew member brings another
// player or other control bits.
constexpr int32_t kBrainControlChanged = 1991;
constexpr int32_t kBrainBoarded = 1159;
// A carrier with this flag keeps its own player and control bits whoever boards it.
constexpr uint32_t kActorNoNotify = 0x100;
constexpr uint32_t kActorCapturedByUser = 0x800;
// Set on the human's handler before his state machine is run at a door, so that very run already
// sees it.
constexpr uint32_t kHandlerLeftCarrier = 0x1;
constexpr uint32_t kFlagsBeginEnd = 0x1;
constexpr uint32_t kFlagsLoop = 0x101;
constexpr uint32_t kSkipToEnd = 1024;
using Core::kPi;

bool IsActor(const eGameEntity* entity)
{
    return entity && (entity->GetKind() & eEntity::KindActor);
}

// HasGeneric is asked first because the properties are read through GetGeneric. An entity without
// generic data counts as no vehicle.
bool IsVehicle(const eGameEntity* entity)
{
    return entity && entity->HasGeneric() && entity->GetGeneric().props.Contains(eTag("vehicle"));
}

// Deleted, destroyed or dead by its vitality.
bool IsGone(const eGameEntity* human)
{
    return !human || human->IsDead() || human->IsFinalized() || Entity::IsDead(human, false);
}

// A negative id means nothing was queued, so there is nothing to wait for. A missing hook also
// counts as done; otherwise a walk waiting on its hands would never go on.
bool OperationDone(const eGameEntity& human, int id)
{
    const eBoarderServices& services = BoarderServices();
    return id < 0 || !services.isOperationDone || services.isOperationDone(human, id);
}

// Without the hook both human and carrier give 255, so they compare equal and no change of player
// is seen at boarding.
uint8_t PlayerOf(const eGameEntity& actor)
{
    return BoarderServices().player ? BoarderServices().player(actor) : 255;
}

// The human is the subject and the other entity the effector, which may be null. Without a bone
// the event carries an empty name. Handlers may kill the human or end the walk, so callers check
// both afterwards.
void RaiseBoardEvent(eGameEntity& human, int fixed, eGameEntity* other, eBone* bone)
{
    Interaction::eInfo info(&human);
    info.SetEffector(other);
    info.SetName(bone ? bone->GetNameTag() : eTag());
    info.RaiseFixedEvent(fixed);
}

// Radians in the horizontal plane. Without the hook it is the angle of the placement's first axis:
// X = (0, 1, 0) gives atan2(1, 0), a quarter turn.
float HeadingOf(const eGameEntity& human)
{
    if (BoarderServices().heading)
        return BoarderServices().heading(human);
    const Vector3& x = human.GetPlacement().X;
    return std::atan2(x.y, x.x);
}

} // namespace

// Called when an edge is crossed and when a walk is aborted, to take the human out of the
// "boarding" or "walk" state. A swimmer gets his own idle state instead of standing.
void eBoarder::SetIdleState(eGameEntity& human)
{
    eBoarderServices& services = BoarderServices();
    if (!services.setFsmState)
        return;
    const bool swims = services.isSwimming && services.isSwimming(human);
    services.setFsmState(human, eTag(swims ? "swim_idle" : "stand"));
}

// For each edge the states run: 0 plan and link, 1 wait for the hands, 2 Begin, 3 wait for it, 4
// start walking, 5 move, 6 End, 7 wait for it, 8 idle and hands, 9 wait for the take-back, 10 go
// on to the next edge. False means the walk is over and the walker must be dropped; true means it
// waits for the next quant.
bool eBoarder::StepWalker(eWalker& walker)
{
    // A call made during the step may drop the last other reference to this boarder, while the
    // loop still uses its members.
    eRefPtr<eBoarder> hold(this);
    eBoarderServices& services = BoarderServices();
    for (;;) {
        if (walker.aborted)
            return false;
        eGameEntity* human = walker.human.Get();
        if (IsGone(human)) {
            // Gone for good: nothing is linked, and the place it was heading
            // for is free again. A body still in the world lets go of its
            // door and of the walk's link (it stays where it fell).
            ReleaseTargetReservation(walker);
            if (human) {
                ReleaseDoor(*human);
                if (human->GetPlaceLink().GetKind() == ePlaceLink::KindBoarding)
                    human->GetPlaceLink().Unlink();
            }
            return false;
        }
        // Keeps the object valid for the whole state even if a call below destroys the human; the
        // next turn of the loop then finds him gone.
        eRefPtr<eEntity> holdHuman(human);
        const int state = walker.state;
        switch (state) {
        case 0: {
            walker.speed = 0.0f;
            walker.progress = 0.0f;
            walker.animationSystem = nullptr;
            walker.hasEdge = false;
            // The route is planned anew at each vertex, one step at a time, so nothing but the
            // current and target vertices has to outlive an edge.
            const int next = NextStep(walker.current, walker.target, walker.chained ? &walker.chain : nullptr);
            // With no route the walk is finished at its target as if reached: the human goes into
            // the place or out of the door without crossing anything.
            if (next == kNoVertex) {
                FinishWalker(walker);
                return false;
            }
            walker.next = next;
            // NextStep gives only a vertex, so the edge is looked up here. The chain filter must
            // match that of the search, or a parallel edge of another chain could be taken; among
            // equals the first wins.
            for (const eEdge& edge : m_vertices[size_t(walker.current)].edges)
                if (edge.target == next && (!walker.chained || edge.chain == walker.chain)) {
                    walker.edge = edge;
                    walker.hasEdge = true;
                    break;
                }
            LinkWalker(walker, false);
            if (walker.aborted)
                return false;
            // Cleared only after the link above: a free orientation kept from the previous edge
            // still applies to this edge's first link, but not to later ones.
            walker.noAlign = false;
            // Must come before HandleHands, which overrides it with 1 when the edge wants the
            // hands emptied.
            walker.state = 2;
            HandleHands(walker, false);
            break;
        }
        case 1:
            // The request is made only once the hands are done, and is repeated each step until
            // the state machine accepts it.
            if (OperationDone(*human, walker.operation) &&
                (!services.fsmRequest || services.fsmRequest(*human, 1, eTag("board-begin"), eTag("none"))))
                walker.state = 2;
            break;
        case 2: {
            if (services.setFsmState)
                services.setFsmState(*human, eTag("boarding"));
            PlayBaseAnimation(walker);
            if (IsDoorVertex(walker.next)) {
                // The effector is the owner of the vertex he leaves, which may be an attached gun
                // rather than the root's vehicle.
                eGameEntity* carrier = VertexOwner(walker.current);
                RaiseBoardEvent(*human, Interaction::FixedBoardOut, carrier,
                                m_vertices[size_t(walker.target)].bone);
                if (walker.aborted)
                    return false;
                // The event may have killed him. Going round again lets the check at the top of
                // the loop give back his door and reservation.
                if (IsGone(walker.human.Get()))
                    continue;
            }
            // Only a root owner that is both an actor and a vehicle can refuse. The human is then
            // linked at the edge's far end and goes straight to state 8, with no Begin, movement
            // or End; his door gets a release time of two seconds plus a random part.
            const bool refuses = IsActor(m_owner) && IsVehicle(m_owner) && services.walkInAllowed &&
                                 !services.walkInAllowed(*m_owner);
            const eMotion& motion = *walker.edge.motion;
            if (refuses) {
                LinkWalker(walker, true);
                walker.state = 8;
                SetDoorReleaseTime(*human, 2.0f + XRnd::Fraction("rnd:e.boarder.q"));
            } else if (!motion.begin.animation.empty() && m_vertices[size_t(walker.current)].bone) {
                PlayStepAnimation(walker);
                walker.state = 3;
            } else {
                walker.state = 4;
            }
            break;
        }
        case 3:
        case 7:
            if (IsStepAnimationDone(walker))
                walker.state = state == 3 ? 4 : 8;
            break;
        case 4:
            walker.state = 5;
            // Alignment is off while MoveAlongEdge writes the placement itself; the LinkWalker
            // call on arrival turns it on again.
            human->GetPlaceLink().SetAligned(false);
            StartWalk(walker, false);
            break;
        case 5: {
            if (!MoveAlongEdge(walker))
                break;
            const eMotion& motion = *walker.edge.motion;
            // Undoes what StartWalk began: the move request for a state-machine motion, the Loop
            // animation for any other.
            if (motion.IsStateMachine()) {
                if (services.stopFsmRequests)
                    services.stopFsmRequests(*human, eTag("walker"));
            } else {
                StopStepAnimation(walker);
            }
            // Someone who really walked keeps the orientation he arrived with when linked to the
            // far bone. An edge crossed at no speed, or with fixed orientation, aligns him to it.
            if (walker.speed > 0.0f && !(motion.flags & MotionFixOrientation))
                walker.noAlign = true;
            LinkWalker(walker, true);
            walker.state = 6;
            break;
        }
        case 6: {
            const eMotion& motion = *walker.edge.motion;
            if (!motion.end.animation.empty() && m_vertices[size_t(walker.next)].bone) {
                PlayStepAnimation(walker);
                walker.state = 7;
            } else {
                walker.state = 8;
            }
            break;
        }
        case 8:
            SetIdleState(*human);
            // Set before HandleHands, which replaces it with 9 when a take-back has to be waited
            // for.
            walker.state = 10;
            HandleHands(walker, true);
            if (walker.next == walker.target) {
                // Nobody waits for a take-back begun at this point.
                FinishWalker(walker);
                return false;
            }
            break;
        case 9:
            if (OperationDone(*human, walker.operation))
                walker.state = 10;
            break;
        case 10:
            if (walker.next == walker.target) {
                FinishWalker(walker);
                return false;
            }
            walker.current = walker.next;
            walker.next = kNoVertex;
            walker.state = 0;
            break;
        default:
            // A saved state this walker does not know: plan again from here.
            walker.state = 0;
            break;
        }
        if (walker.aborted)
            return false;
        // An unchanged state means a wait, so the step ends. Otherwise the next state runs in the
        // same quant: an edge without hands, animations or speed passes 0, 2, 4, 5, 6, 8, 10 and
        // on to the next edge at once.
        if (walker.state == state)
            return true;
    }
}

// Links the human to a bone of the current edge. The step's link mode can name either end; by
// default it is the near bone at the start and the far one at the end. With StepLinkEnd on Begin,
// for instance, he hangs on the far bone before he has moved. Without a bone the former link
// stays.
void eBoarder::LinkWalker(eWalker& walker, bool atEnd)
{
    eGameEntity* human = walker.human.Get();
    if (!human || !walker.hasEdge)
        return;
    const eMotion& motion = *walker.edge.motion;
    const eMotionStep& step = atEnd ? motion.end : motion.begin;
    eBone* current = walker.current != kNoVertex ? m_vertices[size_t(walker.current)].bone : nullptr;
    eBone* next = walker.next != kNoVertex ? m_vertices[size_t(walker.next)].bone : nullptr;
    eBone* bone = step.linkMode == StepLinkBegin ? current
                  : step.linkMode == StepLinkEnd ? next
                  : atEnd                        ? next
                                                 : current;
    if (!bone)
        return;
    // The Boarding kind marks this as the walk's own link; the clean-up code unlinks only that
    // kind.
    eLinkRequest(ePlaceLink::KindBoarding, human, bone).SetNoAlign(walker.noAlign).Execute();
    human->GetPlaceLink().SetAligned(true);
}

// Moves the human one quant along the straight line between the two bones and returns true on
// arrival. Missing bones, coinciding bones or a speed of zero or less also count as arrival, so
// such an edge cannot stall the walk.
bool eBoarder::MoveAlongEdge(eWalker& walker)
{
    eGameEntity* human = walker.human.Get();
    eBone* a = m_vertices[size_t(walker.current)].bone;
    eBone* b = m_vertices[size_t(walker.next)].bone;
    if (!human || !a || !b)
        return true;
    // Read anew each quant because the carrier may move or turn; progress is kept as a fraction of
    // the line, not as a world position.
    const Vector3 from = a->GetWorldPosition();
    const Vector3 to = b->GetWorldPosition();
    const Vector3 travel = to - from;
    const float d = travel.Length();
    if (d < 0.00001f || walker.speed <= 0.0f)
        return true;
    const int32_t period = eQuantControl::Instance().GetQuantPeriod();
    // Units per millisecond times milliseconds over the distance: 0.05 along 10 units with a 50 ms
    // quant adds 0.25, so four quants cross the edge. The clamp below keeps the last one from
    // overshooting.
    walker.progress += walker.speed / d * float(period);
    const float t = std::min(walker.progress, 1.0f);
    Matrix34 placement = human->GetPlacement();
    placement.T = from + travel * t;
    // Stays 1 when only the position changes and becomes 3 in the branches that also write the
    // orientation.
    int flags = 1;
    const eMotion& motion = *walker.edge.motion;
    if (motion.IsStateMachine()) {
        const float heading = HeadingOf(*human);
        float turn = 0.0f;
        if (travel.x != 0.0f || travel.y != 0.0f) {
            turn = std::atan2(travel.y, travel.x) - heading;
            // Brings the difference into the half turn either side, so he turns the short way:
            // from heading 3.0 to direction -3.0 the raw -6.0 becomes about 0.28.
            while (turn > kPi)
                turn -= 2.0f * kPi;
            while (turn < -kPi)
                turn += 2.0f * kPi;
        }
        const float rate = BoarderServices().turnRate ? BoarderServices().turnRate(*human) : 0.01f;
        // The most he may turn in this quant; at 0.01 per millisecond and 50 ms that is 0.5
        // radians. The rest follows in later quants while he already moves.
        const float limit = rate * float(period);
        turn = std::clamp(turn, -limit, limit);
        const float now = heading + turn;
        Matrix34::SetDirection(placement, Vector3(0.0f, 0.0f, 1.0f),
                               Vector3(std::cos(now), std::sin(now), 0.0f));
        flags = 3;
    } else if (motion.flags & MotionFixOrientation) {
        Vector3 direction = travel * (1.0f / d);
        // The body axis follows the line but never points down, so a vertical edge gives the same
        // posture going up or down.
        if (direction.z < 0.0f)
            direction = direction * -1.0f;
        // A vertical line has no horizontal part to face along, so the near bone's X axis gives
        // the facing instead.
        Vector3 heading(travel.x, travel.y, 0.0f);
        if (std::fabs(travel.x) <= 0.00001f && std::fabs(travel.y) <= 0.00001f)
            heading = a->GetWorldMatrix().X;
        Matrix34::SetDirection(placement, direction, heading);
        flags = 3;
    }
    human->Placement() = placement;
    human->UpdatePlacement(flags, 0);
    return walker.progress >= 1.0f;
}

// Picks the step by the walker's state and records its animation system, name and speed. Only 2, 5
// and 6 start the animation; 3 and 7 are waits, where it is recorded without being played again.
void eBoarder::PlayStepAnimation(eWalker& walker)
{
    eGameEntity* human = walker.human.Get();
    if (!human || !walker.hasEdge)
        return;
    const eMotion& motion = *walker.edge.motion;
    const eMotionStep* step = nullptr;
    uint32_t flags = kFlagsBeginEnd;
    switch (walker.state) {
    case 2:
    case 3:
        step = &motion.begin;
        break;
    case 5:
        step = &motion.loop;
        flags = kFlagsLoop;
        break;
    case 6:
    case 7:
        step = &motion.end;
        break;
    default:
        return;
    }
    walker.animationSystem = human->GetAnimationSystem();
    walker.animation = step->animation;
    // This is where a motion without state machine gets its travel speed, from the edge's Speed
    // even when the step itself names no animation.
    walker.speed = motion.speed;
    const bool start = walker.state == 2 || walker.state == 5 || walker.state == 6;
    if (start && walker.animationSystem && !step->animation.empty())
        walker.animationSystem->Play(eTag(step->animation), flags, step->speedFactor, 0);
}

// Plays on the root's owner, not on the human, as each edge begins. The walk never waits for it,
// and it plays even if the carrier then refuses the walk.
void eBoarder::PlayBaseAnimation(eWalker& walker)
{
    if (!walker.hasEdge || !m_owner)
        return;
    const eMotionStep& base = walker.edge.motion->base;
    if (base.animation.empty())
        return;
    if (Bone::eAnimationSystem* system = m_owner->GetAnimationSystem())
        system->Play(eTag(base.animation), kFlagsBeginEnd, base.speedFactor, 0);
}

bool eBoarder::IsStepAnimationDone(eWalker& walker)
{
    if (!walker.animationSystem)
        return true;
    eGameEntity* human = walker.human.Get();
    // The skeleton may have been rebuilt since: a system that is no longer
    // the human's has nothing of ours running.
    if (!human || human->GetAnimationSystem() != walker.animationSystem) {
        walker.animationSystem = nullptr;
        return true;
    }
    // An animation that is not active, because it has ended or was never found, counts as done, so
    // a wrong name cannot hold the walk.
    const Bone::eAnimator* animator =
        walker.animation.empty() ? nullptr : walker.animationSystem->FindActive(eTag(walker.animation));
    if (animator && animator->IsPlaying())
        return false;
    walker.animationSystem = nullptr;
    walker.animation.clear();
    return true;
}

void eBoarder::StopStepAnimation(eWalker& walker)
{
    eGameEntity* human = walker.human.Get();
    // The system is compared with the human's present one before use, as the recorded pointer may
    // belong to a skeleton that has been rebuilt.
    if (walker.animationSystem && human && human->GetAnimationSystem() == walker.animationSystem &&
        !walker.animation.empty())
        walker.animationSystem->Stop(eTag(walker.animation));
    walker.animationSystem = nullptr;
    walker.animation.clear();
}

// Prepares the crossing; the movement itself is done by MoveAlongEdge for both kinds of motion. A
// state-machine motion takes speed and gait from the human, any other plays its Loop at the speed
// of the edge.
void eBoarder::StartWalk(eWalker& walker, bool restoring)
{
    eGameEntity* human = walker.human.Get();
    if (!human || !walker.hasEdge)
        return;
    eBoarderServices& services = BoarderServices();
    const eMotion& motion = *walker.edge.motion;
    if (motion.IsStateMachine()) {
        // Stops a movement of his own first, since from here on the walker sets his position.
        if (services.isMoving && services.isMoving(*human) && services.stopMoving)
            services.stopMoving(*human);
        walker.speed = services.walkSpeed ? services.walkSpeed(*human) : 0.05f;
        // A loaded walk finds the machine walking with its move request as
        // saved: stepping it again here would age its requests a quant.
        if (restoring)
            return;
        if (services.setFsmState)
            services.setFsmState(*human, eTag("walk"));
        if (services.runFsm)
            services.runFsm(*human);
        // Asked under the source name "walker"; StepWalker stops it by that same name on arrival,
        // so the two must stay equal.
        if (services.fsmRequest)
            services.fsmRequest(*human, 3, eTag("move"), eTag("walker"));
        return;
    }
    // Without a Loop the speed stays as the Begin step recorded it. With neither it is still the 0
    // set in state 0, and MoveAlongEdge reports arrival at once.
    if (!restoring && motion.loop.animation.empty())
        return;
    // By the walker's own state: walking (5) starts Loop; a walker restored in
    // its Begin or End step (3, 7) only records that step, so it waits for
    // nothing, and never for a Loop that would not end.
    PlayStepAnimation(walker);
}

// Queues the edge's inventory operation and moves the walker to the state that waits for it, 1 at
// the start or 9 at the end. Callers set the following state beforehand; it stands when the edge
// has no such flag.
void eBoarder::HandleHands(eWalker& walker, bool atEnd)
{
    // Drops the id of an earlier operation, so when nothing is queued below the wait ends at once.
    walker.operation = -1;
    eGameEntity* human = walker.human.Get();
    if (!human || !walker.hasEdge)
        return;
    eBoarderServices& services = BoarderServices();
    if (!atEnd && (walker.edge.flags & LinkPutAway)) {
        if (IsVehicle(m_owner) && services.stowsInCarrier && services.stowInCarrier &&
            services.stowsInCarrier(*human, *m_owner))
            walker.operation = services.stowInCarrier(*human, *m_owner);
        else if (services.freeHands)
            walker.operation = services.freeHands(*human);
        // Set even when nothing was queued, because state 1 also asks for the "board-begin"
        // request.
        walker.state = 1;
    } else if (atEnd && (walker.edge.flags & LinkTakeBack)) {
        if (services.hasPutAwayItem && services.takeBackToRight && services.hasPutAwayItem(*human))
            walker.operation = services.takeBackToRight(*human);
        walker.state = 9;
    }
}

// Ends a walk at its target vertex. At a door the human is released into the world and sent on; at
// a place he hands his control to the carrier, is linked in, and the events follow. Door and
// reservation are given back here, so the caller only has to drop the walker.
void eBoarder::FinishWalker(eWalker& walker)
{
    eGameEntity* human = walker.human.Get();
    if (!human || walker.target == kNoVertex)
        return;
    eRefPtr<eEntity> holdHuman(human);
    eBoarderServices& services = BoarderServices();
    const eVertex& target = m_vertices[size_t(walker.target)];
    if (target.kind == NodeDoor) {
        if (services.setFsmHandlerFlag)
            services.setFsmHandlerFlag(*human, kHandlerLeftCarrier);
        if (services.runFsm)
            services.runFsm(*human);
        // The operation's id is not kept: the walk ends here and nobody waits for it.
        if (services.hasPutAwayItem && services.takeBackToRight && services.hasPutAwayItem(*human))
            services.takeBackToRight(*human);
        ReleaseDoor(*human);
        human->GetPlaceLink().UnlinkAndDrop();
        human->UpdatePlacementAll();
        human->SendMessage(kMsgLeftThroughDoor);
        // The order comes last, when he is out and has had his message, and only if handling that
        // has not killed him.
        if (walker.onExit && !IsGone(walker.human.Get()))
            walker.onExit->SendOn(*human);
        return;
    }
    // Copied out of the vertex before the calls below: a graph rebuild replaces the vertices and
    // would leave the reference dangling.
    eBoarder* boarder = target.boarder;
    // The owner of the target place, which for a place on an attached gun is the gun and not the
    // vehicle.
    eGameEntity* carrier = boarder->m_owner;
    eBone* targetBone = target.bone;
    const int targetKind = target.kind;
    if (IsActor(carrier)) {
        const uint32_t flags = PlacerServices().actorFlags ? PlacerServices().actorFlags(*carrier) : 0;
        const int bits = services.controlBits ? services.controlBits(*human) : -1;
        const int own = services.controlBits ? services.controlBits(*carrier) : -1;
        bool changed = false;
        // A negative value means one of the two has no brain, and then no bits are passed on. With
        // bits 1 on the human and 0 on the carrier, the carrier gets 1, counts as changed and,
        // once the scene has started, as captured by the user.
        if (!(flags & kActorNoNotify) && bits >= 0 && own >= 0) {
            changed = bits != own;
            if (services.setControlBits)
                services.setControlBits(*carrier, bits);
            if (changed && bits == 1 && Scene::IsStarted() && services.setActorFlag)
                services.setActorFlag(*carrier, kActorCapturedByUser, true);
        }
        if (!(flags & kActorNoNotify)) {
            const uint8_t player = PlayerOf(*human);
            if (player != PlayerOf(*carrier)) {
                if (services.setPlayer)
                    services.setPlayer(*carrier, player);
                if (services.brainEvent)
                    services.brainEvent(*carrier, kBrainControlChanged);
            } else if (changed && services.brainEvent) {
                // Reached only when the player stayed the same, so a change of both player and
                // bits still raises a single event.
                services.brainEvent(*carrier, kBrainControlChanged);
            }
        }
    }
    // The walk's own link has to go before he can be linked into the place.
    human->GetPlaceLink().Unlink();
    boarder->LinkWalkerToPlace(*human);
    // Not linked (the place was taken meanwhile): nothing stays reserved for it.
    boarder->ReleaseReservation(*human);
    ReleaseDoor(*human);
    // Boarding a selected human hands manual control over to the carrier, except at an attach
    // place, without the right to control it, or while his player already holds a lock.
    if (targetKind != NodeAttach && walker.selected && IsActor(carrier)) {
        const uint8_t player = PlayerOf(*human);
        const bool may = services.mayControl && services.mayControl(*carrier, player);
        const bool held = services.playerHoldsLock && services.playerHoldsLock(player);
        if (may && !held)
            SetManualControlLock(*carrier, true);
    }
    if (services.brainEvent)
        services.brainEvent(*human, kBrainBoarded);
    eRefPtr<eEntity> holdCarrier(carrier);
    if (!IsGone(walker.human.Get()))
        RaiseBoardEvent(*human, Interaction::FixedBoardIn, IsActor(carrier) ? carrier : nullptr, targetBone);
    // Last, once the walk is over: the carrier's requests may move him on.
    if (services.seated && carrier && !IsGone(human) && human->GetCarrier() == carrier) {
        // The index is looked up again because linking or the events may have put him elsewhere
        // than the walk's target; a negative one means he sits in none of the carrier's places.
        const int place = carrier->GetPlacer().FindPlaceOfOccupant(*human);
        if (place >= 0)
            services.seated(*carrier, place);
    }
}

void eBoarder::AbortWalker(eWalker& walker)
{
    eGameEntity* human = walker.human.Get();
    // The index is checked against the present vertices, as the graph may have shrunk since the
    // walk was planned.
    const bool hasTarget = walker.target != kNoVertex && size_t(walker.target) < m_vertices.size();
    if (IsGone(human)) {
        // A body still in the world lets go of its door and the walk's link.
        ReleaseTargetReservation(walker);
        if (human) {
            eRefPtr<eEntity> holdBody(human);
            ReleaseDoor(*human);
            if (human->GetPlaceLink().GetKind() == ePlaceLink::KindBoarding)
                human->GetPlaceLink().Unlink();
        }
        return;
    }
    eRefPtr<eEntity> holdHuman(human);
    StopStepAnimation(walker);
    // Any other kind of link was not made by the walk and is left alone.
    if (human->GetPlaceLink().GetKind() == ePlaceLink::KindBoarding)
        human->GetPlaceLink().Unlink();
    ReleaseDoor(*human);
    // Place numbers belong to each owner's placer, so the target's own boarder must release the
    // reservation, not the root.
    if (hasTarget)
        m_vertices[size_t(walker.target)].boarder->ReleaseReservation(*human);
    SetIdleState(*human);
}

// Finds the place by its occupant, then every link of this boarder leading to it by name. The
// place does not tell which link he came by, so the End animation of each is set to its end.
void eBoarder::SkipEndAnimationOfPlace(eGameEntity& occupant)
{
    if (!m_owner)
        return;
    const ePlacer& placer = m_owner->GetPlacer();
    const ePlacer::ePlace* place = nullptr;
    for (const ePlacer::ePlace& candidate : placer.GetPlaces())
        if (candidate.occupant.Get() == &occupant)
            place = &candidate;
    Bone::eAnimationSystem* system = occupant.GetAnimationSystem();
    if (!place || !system)
        return;
    for (const eLink& link : m_links) {
        if (link.to != place->name)
            continue;
        const eMotion& motion = MotionOf(link, true);
        if (!motion.end.animation.empty())
            system->SkipToEnd(eTag(motion.end.animation), kSkipToEnd);
    }
}

} // namespace Entity
