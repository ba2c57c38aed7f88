/*
 * Decides what an animal does next and turns its machine states into clips. CheckTransitions looks
 * for reasons to interrupt, in falling order of urgency, and either gives an escape order itself
 * or flips the panic state; Update then picks the ordinary order: a panic run, a route leg, a
 * pause or a short walk. The two halves meet in the chassis movement mode: the root state sets it,
 * and the handler reads the applied mode to choose between the run and walk clips. A finished
 * route leg comes back to OnEvent, which asks for the next update.
 */
#include "ai/brains/eAnimalStates.h"

#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "animation/eBoneAnimationSystem.h"
#include "core/XRnd.h"
#include "entity/interaction/eInteractionInfo.h"
#include "geometry/eBoundingAreas.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"

namespace Actor {

namespace {

eBrainStateKind g_animalRoot;

const char kObstacle[] = "obstacle";
const char kCrush[] = "crush";
const char kPanic[] = "panic";
const char kIdle[] = "idle";

constexpr float kPanicSeconds = 5.0f;
constexpr float kFreeRadius = 300.0f;
constexpr uint32_t kListenWait = 3;

// ((draw >> 8) - 2^23 + 0.5) / 2^24: a half-width symmetric value, untagged.
float HalfSymmetric()
{
    // A draw of 0 gives just above -0.5 and one of 16777215 just below 0.5, so a caller scales by
    // the full width of the range it wants.
    return (float(int32_t(XRnd::Current().Step()) - 8388608) + 0.5f) / 16777216.0f;
}

void RecordTag(const char* tag)
{
    // Tags go into the ring only while the synced generator is current; draws from another
    // generator leave no trace there.
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record(tag);
}

eActor* OwnerOf(const eBrainState& state)
{
    eBrain* brain = state.GetBrain();
    return brain ? brain->owner : nullptr;
}

} // namespace

eAS_Root::~eAS_Root()
{
    crushScanner.movers.clear();
}

void eAS_Root::SetPanic(bool on)
{
    eActor* animal = OwnerOf(*this);
    if (!animal)
        return;
    // The event is raised again on each call with true, also when the animal is already running.
    // Only the pace and the event change here; the panicking field is left to CheckTransitions.
    if (on) {
        Interaction::eInfo info(animal);
        info.RaiseMappedEvent("avoid");
    }
    animal->GetChassis().SetMovementMode(on ? 2 : 1);
}

std::vector<int32_t> eAS_Root::SavedRun() const
{
    // An empty list stands for calm with no timer armed, and RestoreRun turns it back into exactly
    // that.
    if (panicking == 0 && !panicDeadline.IsArmed())
        return {};
    return {panicking, panicDeadline.GetDeadline()};
}

void eAS_Root::RestoreRun(const std::vector<int32_t>& values)
{
    // Anything but 1 counts as calm, and a missing deadline becomes 0. Event 1 also clears
    // panicking, so a restored panic lasts only if this runs after that event.
    panicking = !values.empty() && values[0] == 1 ? 1 : 0;
    panicDeadline.SetDeadline(values.size() > 1 ? values[1] : 0);
}

void eAS_Root::OnEvent(const eBrainEvent& event)
{
    eBrain* brain = GetBrain();
    switch (event.code) {
    case 1:
        name = "animal";
        crushScanner.SetOwner(brain);
        crushScanner.fearHumans = true;
        // An animal whose props contain "big" does not fear humans; one without an owner or
        // generic data keeps the fear set above.
        if (brain && brain->owner)
            crushScanner.fearHumans = !(brain->owner->HasGeneric() && brain->owner->GetGeneric().props.Contains(eTag("big")));
        obstacleScanner.SetOwner(brain);
        panicking = 0;
        // A saved game's chassis keeps the pace it was saved at (a run in panic).
        if (brain && brain->owner && !Scene::IsSavedGameLoad())
            brain->owner->GetChassis().SetMovementMode(1);
        break;
    case kNotifyWaypoint:
        if (brain) {
            brain->StoreZonePoint();
            if (event.param != 0)
                brain->flags |= eBrain::FlagUpdateRequested;
        }
        break;
    default:
        break;
    }
}

void eAS_Root::CheckTransitions()
{
    eBrain* brain = GetBrain();
    // The checks form a ladder: when one may not be issued, the function returns and the less
    // urgent ones below are skipped too.
    if (!brain || !MayIssue(kObstacle))
        return;
    obstacleScanner.Scan();
    if (obstacleScanner.IsTriggered()) {
        TakeControl();
        SetBrainOrder(obstacleScanner.CreateOrder());
        return;
    }
    if (!MayIssue(kCrush))
        return;
    crushScanner.Scan();
    if (crushScanner.IsTriggered()) {
        TakeControl();
        // This escape takes the running pace without setting panicking, so the next Update without
        // a panic puts the pace back to 1.
        SetPanic(true);
        SetBrainOrder(crushScanner.CreateOrder());
        return;
    }
    if (!MayIssue(kPanic))
        return;
    if (brain->flags & eBrain::FlagAlarm16) {
        // Restarted for as long as the alarm flag is seen, so the five seconds count from the last
        // alarm. Control is taken only on the change into panic; taking it each time would keep
        // cutting off the run already under way.
        panicDeadline.StartSeconds(kPanicSeconds);
        if (panicking != 1) {
            TakeControl();
            panicking = 1;
        }
        return;
    }
    // Calm returns only when the deadline has passed; taking control here ends the panic run so
    // that Update can choose an ordinary order.
    if (MayIssue(kIdle) && panicDeadline.IsReached() && panicking == 1) {
        TakeControl();
        panicking = 0;
    }
}

void eAS_Root::Update()
{
    eBrain* brain = GetBrain();
    eActor* animal = OwnerOf(*this);
    if (!brain || !animal)
        return;
    Actor::eChassis& chassis = animal->GetChassis();
    if (panicking == 1) {
        SetPanic(true);
        // The radius falls between 200 and 300 units. The target is drawn inside the circle, so a
        // single run may be shorter than that.
        const float radius = 250.0f + 100.0f * HalfSymmetric();
        const eBoundingCircle2 circle(animal->GetPosition().XY(), radius);
        Vector2 to;
        circle.RandomInnerPoint(to);
        SetBrainOrder(Order::eMoveTask::Create(to));
        return;
    }
    // Resets the pace a panic or an escape may have left at 2; a route leg then replaces it with
    // the brain's own mode.
    chassis.SetMovementMode(1);
    if (eOrder* order = brain->NextWaypointOrder()) {
        chassis.SetMovementMode(brain->MovementModeCode());
        chassis.SetMovementType(brain->StanceCode());
        SetLabel(brain->WaypointDebugName(), true);
        eComplexOrder* sequence = NewBrainOrder();
        sequence->Push(order);
        sequence->Push(Order::eNotifyState::Create(this, kNotifyWaypoint));
        return;
    }
    if (!Scene::IsStarted())
        return;
    // The returned value is dropped; bit 8 of the advanced seed decides between a pause (set) and
    // a walk (clear). The number and order of draws matter to a synced generator.
    XRnd::Current().Step();
    if (XRnd::Current().Seed() & 0x100) {
        RecordTag("rnd:a.asr.idl");
        animal->GetFsm().SetRequestValue(eTag("idle"), -1);
        const float v = HalfSymmetric();
        // Between 3 and 6 seconds: a v of 0.25 gives 5.25.
        SetBrainOrder(Order::eWait::Create(4.5f + 3.0f * v));
        return;
    }
    RecordTag("rnd:a.asr.idl.0");
    eBoundingCircle2 circle;
    // Mode 2 walks inside the brain's zone, so the animal stays near its zone point; mode 0
    // centres on where it stands now, so it can drift away over time.
    switch (brain->MoveMode()) {
    case 2:
        circle = eBoundingCircle2(brain->zonePoint, brain->GetMoveRadius());
        break;
    case 0:
        circle = eBoundingCircle2(animal->GetPosition().XY(), kFreeRadius);
        break;
    default:
        // Holding: no walk at all.
        return;
    }
    Vector2 to;
    circle.RandomInnerPoint(to);
    SetBrainOrder(Order::eMoveTask::Create(to));
}

// ---- the state-machine handler

void eAnimalFsmHandler::OnAttach()
{
    // The channel stops on the actor it was started on.
}

void eAnimalFsmHandler::Start(const eTag& clip, uint32_t flags, uint32_t listener)
{
    // Noted before the lookup, so the channel also lists a clip that the skeleton turns out to
    // lack.
    m_channel.push_back(clip);
    Bone::eAnimationSystem* system = Order::AnimationsOf(GetActor());
    // A clip the skeleton lacks ends at once: it never holds the machine.
    if (!system || !system->FindAnimation(clip)) {
        if (listener == kListenWait && GetMachine())
            GetMachine()->RemoveWait(clip);
        return;
    }
    system->Play(clip, flags, 1.0f, listener);
}

void eAnimalFsmHandler::StopChannel()
{
    // The list is swapped out first, so the channel is empty afterwards even when the actor has no
    // animation system.
    std::vector<eTag> names;
    names.swap(m_channel);
    if (Bone::eAnimationSystem* system = Order::AnimationsOf(GetActor()))
        for (const eTag& clip : names)
            system->Stop(clip);
}

void eAnimalFsmHandler::OnMessage(const eEntity::eMessage& message)
{
    // The listener number given to Play comes back in message.a. Walk and run start with 0 and are
    // ignored here; the death clip starts with 3 and releases its wait.
    if (message.type != Bone::kAnimationFinishedMessage || uint32_t(message.a) != kListenWait)
        return;
    const eTag* clip = reinterpret_cast<const eTag*>(message.b);
    if (clip && GetMachine())
        GetMachine()->RemoveWait(*clip);
}

bool eAnimalFsmHandler::OnState(int32_t part, const eTag& tag, bool entering)
{
    // Only part -1 is handled; other parts, like unknown tags at the end, are answered with false.
    if (part != -1)
        return false;
    eActor* animal = eActor::Cast(GetActor());
    if (tag == eTag("stand")) {
        if (entering) {
            if (animal)
                animal->GetChassis().RefreshMovement();
            if (Bone::eAnimationSystem* system = Order::AnimationsOf(GetActor()))
                system->SkipToEnd(eTag("walk"), Bone::ANM_REVERSE);
        } else {
            StopChannel();
        }
        return true;
    }
    if (tag == eTag("walk")) {
        if (entering) {
            // The pace is read once on entry, so a later change of mode does not swap the clip
            // until the state is entered again.
            const bool running = animal && animal->GetChassis().appliedMode == 2;
            Start(eTag(running ? "run" : "walk"), Bone::ANM_START | Bone::ANM_LOOP, 0);
        } else {
            StopChannel();
        }
        return true;
    }
    if (tag == eTag("dying")) {
        if (entering) {
            // The wait must exist before Start: if the skeleton has no death clip, Start removes
            // the wait at once, and adding it afterwards would hold the machine in this state.
            if (GetMachine())
                GetMachine()->AddWait(eTag("death"));
            Start(eTag("death"), Bone::ANM_START, kListenWait);
        } else {
            StopChannel();
        }
        return true;
    }
    if (tag == eTag("idle")) {
        // This state plays no clip of its own; the mapped "idle" event carries "enter" or "exit"
        // as its name.
        if (animal) {
            Interaction::eInfo info(animal);
            info.SetName(eTag(entering ? "enter" : "exit"));
            info.RaiseMappedEvent("idle");
        }
        return true;
    }
    return false;
}

void RegisterAnimalRoot()
{
    eBrainState::Register(g_animalRoot, "animal", []() -> eBrainState* { return new eAS_Root(); }, 0);
}

} // namespace Actor
