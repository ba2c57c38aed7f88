/*
 * Drives one soldier's hand-to-hand fight as a small state machine whose steps are child orders: a
 * tight bind to approach, a closer bind for the chosen blow, then the blow's animation. Process
 * starts the approach in phase 0 and moves to the next state when the running child reports Done.
 * After a strike it goes back to closing in, or to the approach when no blow fits the pair. The
 * hit lands either at its armed game time during the animation or when the animation ends,
 * whichever comes first. Save and Load keep the state, the hit time, the blow and the child.
 */
#include "ai/orders/eFightOrder.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanFight.h"
#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eBindOrders.h"
#include "ai/orders/eFireSupportOrders.h"
#include "ai/orders/eOrderProgress.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassis.h"
#include "units/sensing/eActorSensor.h"

#include <cmath>
#include <vector>

namespace Order {

namespace {
eOrderRegistration g_fight;
constexpr const char* kPickTag = "rnd:o.f.st";

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

bool NearZero(float value)
{
    return std::fabs(value) <= 0.00001f;
}
} // namespace

eFight* eFight::Create(eActor* opponent)
{
    eFight* order = new eFight();
    order->target.SetActor(opponent, eTag::Empty());
    return order;
}

eFight* eFight::CreateAtPoint(const Vector3& point, float radius)
{
    // Only a radius other than zero makes phase 0 pick an opponent; with radius 0 the target stays
    // a point, Opponent() is null and the order fails there.
    eFight* order = new eFight();
    order->target.SetPoint(point);
    order->radius = radius;
    return order;
}

eFight::~eFight()
{
    target.Clear();
}

void eFight::OnOwnerSet()
{
    // An owner that is no human leaves the soldier null, which Process answers with Failed before
    // it uses him.
    eActor* actor = dynamic_cast<eActor*>(GetOwner());
    m_soldier = actor && (actor->GetKind() & eEntity::KindHuman) ? static_cast<eHuman*>(actor) : nullptr;
}

eActor* eFight::Opponent() const
{
    return target.GetType() == eTarget::TypeActor ? target.GetActor() : nullptr;
}

void eFight::Approach()
{
    hitTime = 0;
    state = StateApproach;
    SetChild(eBindTight::Create(Opponent(), 0, Human::GetBlowDistance(2)));
}

// Returns false when no blow fits the pair. The state is StateClose by then and no new child is
// set, so callers must follow a false result with Approach().
bool eFight::CloseForStrike()
{
    state = StateClose;
    eActor* opponent = Opponent();
    blow = opponent ? Human::ChooseBlow(*m_soldier, *opponent) : nullptr;
    if (!blow) {
        hit = nullptr;
        return false;
    }
    hit = blow->FindOpponentCase(*m_soldier, *opponent);
    // A moving opponent is struck from close by, whatever the blow's reach.
    const Vector3 velocity = opponent->GetVelocity();
    const bool still = NearZero(velocity.x) && NearZero(velocity.y) && NearZero(velocity.z);
    SetChild(eBindTight::Create(opponent, 0, Human::GetBlowDistance(still ? blow->distanceClass : 0)));
    return true;
}

void eFight::ArmHit()
{
    // A loaded fight finds its blow's hit record again at the first strike.
    if (!hit && blow && Opponent())
        hit = blow->FindOpponentCase(*m_soldier, *Opponent());
    // The hit delay shrinks with speed: a hit time of 0.6 s at speed 1.5 is 400 ms, so a blow
    // armed at 10000 lands at 10400. Without a hit record the delay is 0.
    const float seconds = hit ? hit->hitTime : 0.0f;
    hitTime = Now() + int32_t(std::lround(seconds / speed * 1000.0f));
    // 0 means not armed: a blow landing at time 0 lands a millisecond on.
    if (hitTime == 0)
        hitTime = 1;
}

void eFight::ApplyHit()
{
    // The reach is tested again at the moment of landing, because the opponent may have moved
    // since the blow was chosen; if the test fails nothing is applied.
    eActor* opponent = Opponent();
    if (opponent && blow && blow->CanHit(*m_soldier, *opponent))
        blow->Apply(*m_soldier, *opponent);
}

void eFight::Release()
{
    if (m_soldier && m_soldier->HasFsm())
        m_soldier->GetFsm().Request(0, eTag("stop-move"), 2, "none");
}

bool eFight::PickOpponent()
{
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record(kPickTag);
    // The centre has to be read before the target is cleared. Zeroing the radius below makes the
    // pick a single one, whether or not it finds somebody.
    const Vector3 centre = target.GetPosition();
    target.Clear();
    std::vector<Actor::eSensorSubject*> near;
    CollectEnemiesNear(*m_soldier, centre, radius, near);
    radius = 0.0f;
    if (near.empty())
        return false;
    // The draw is reduced to an index: 17 with five enemies near takes number 2. The list is not
    // empty here, and its subjects had a live actor when collected.
    Actor::eSensorSubject* picked = near[XRnd::Draw(kPickTag) % uint32_t(near.size())];
    target.SetActor(picked->LiveActor(), eTag::Empty());
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record(kPickTag);
    return true;
}

int eFight::Process(int phase)
{
    // Linking comes before the tests, so that an opponent restored by a load is in place when they
    // ask for him.
    loadedTarget.Link(target);
    if (!m_soldier || target.IsNone() || (target.GetType() == eTarget::TypeActor && !target.GetActor())) {
        Release();
        return Failed;
    }
    if (phase == 2) {
        Release();
        return Done;
    }
    if (phase != 0 && phase != 1)
        return Failed;
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        if (!NearZero(radius) && !PickOpponent())
            return Failed;
        if (Opponent() == m_soldier || !Opponent())
            return Failed;
        Human::eParams_Melee melee;
        m_soldier->GetAbilities().Query(Human::eAbilities::KindMelee, *m_soldier, melee);
        // An agility of 0 or below from the data would never land a blow.
        speed = melee.agility > 0.0f ? melee.agility : Human::eParams_Melee().agility;
        blow = nullptr;
        hit = nullptr;
        // The approach is run in this same call, as phase 0 goes on into RunChild below.
        Approach();
    }
    const int r = RunChild(true);
    if (r == Running) {
        if (state == StateStrike && hitTime != 0) {
            const Actor::eFsm* fsm = m_soldier->HasFsm() ? &m_soldier->GetFsm() : nullptr;
            if (m_soldier->GetChassis().GetCurrentPose() != 0 || (fsm && fsm->CurrentStateHas(eTag("kick"))))
                return Failed;
            // Until the state machine is in its animation state the hit is armed anew on each
            // pass, so the delay counts from the last pass before the animation begins, not from
            // the request for it.
            if (!fsm || !fsm->CurrentStateHas(eTag("animation")))
                ArmHit();
            else if (Now() >= hitTime) {
                // Cleared first, so that the end of the animation does not land the same blow
                // again.
                hitTime = 0;
                ApplyHit();
            }
        }
        return Running;
    }
    if (r == Failed)
        return Failed;
    if (r != Done) {
        Release();
        return Done;
    }
    switch (state) {
    case StateApproach:
        if (!CloseForStrike())
            Approach();
        return Running;
    case StateClose:
        state = StateStrike;
        ArmHit();
        SetChild(ePlayAnimation::Create(blow ? blow->animation.Str() : std::string(), speed, 1));
        return Running;
    case StateStrike:
        // The animation ended before the hit moment came, so the blow lands now.
        if (hitTime != 0) {
            hitTime = 0;
            ApplyHit();
        }
        Release();
        if (!Opponent())
            return Done;
        if (!CloseForStrike())
            Approach();
        return Running;
    default:
        Release();
        return Done;
    }
}

void eFight::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    // The blow goes in as its index, since a pointer's value differs from one process to another.
    const int32_t words[3] = {state, hitTime, Human::BlowIndex(blow)};
    syncer.Add(words, sizeof words);
    syncer.Add(&radius, sizeof radius);
    syncer.Add(&speed, sizeof speed);
    loadedTarget.WriteSyncState(syncer, target);
}

void eFight::Load(eSDLReader& reader)
{
    loadedTarget.Read(reader, target);
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    state = ReadNumberIn(reader, StateNew, StateStrike, "fight state");
    hitTime = reader.ReadInteger();
    radius = ReadFiniteNumber(reader, "fight radius");
    speed = ReadFiniteNumber(reader, "melee speed");
    // The hit time is divided by it: a blow at speed 0 would never land.
    if (!(speed > 0.0f))
        reader.RaiseError("eFight", __LINE__, "melee speed not above 0 in a saved order");
    const int32_t index = ReadNumberIn(reader, -1, 1 << 16, "blow");
    blow = Human::BlowAt(index);
    if (eOrder* child = ReadChild(reader))
        SetChild(child);
    reader.ReadBlockEnd();
    SetFlag(FlagNeedsFinish, true);
    MarkResumed();
}

void eFight::Save(eSDLWriter& writer) const
{
    loadedTarget.Write(writer, target);
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(state);
    // An absolute game time, unlike the seconds from now that the fire support orders save.
    writer.WriteInteger(hitTime);
    writer.WriteFloatExact(radius);
    writer.WriteFloatExact(speed);
    writer.WriteInteger(Human::BlowIndex(blow));
    WriteChild(writer, GetChild(), Vector2(0.0f, 0.0f), 0.0f);
    writer.Apply(eSDLWriter::BlockEnd);
}

void RegisterFightOrder()
{
    eOrder::Register(g_fight, "eFight", []() -> eOrder* { return new eFight(); });
}

} // namespace Order
