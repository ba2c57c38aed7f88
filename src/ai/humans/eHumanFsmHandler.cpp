/*
 * Drives a soldier's animations for his state machine. OnState offers a state change to the
 * posture groups until one takes it; their clips go through Start with a listener number. The end
 * of a clip comes back as a message to OnFinished, which releases the machine's wait or arms the
 * next idle or repair clip. Quant fires those timers and picks the clips. Held items decide the
 * machine's subset and the idles, so RefreshHands must follow a change of hands; after a load
 * Restore comes first, then RelinkHands.
 */
#include "ai/humans/eHumanFsmHandler.h"

#include "ai/humans/eHuman.h"
#include "ai/orders/eAnimationOrders.h"
#include "animation/eBoneAnimationSystem.h"
#include "animation/eBoneState.h"
#include "core/XRnd.h"
#include "core/eFormat.h"
#include "core/eErrors.h"
#include "core/eQuantControl.h"
#include "core/eTags.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "units/actor/eFsm.h"
#include "units/actor/eGameControlServices.h"
#include "units/chassis/eChassisFoot.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eInventoryOperation.h"

#include <memory>

namespace Human {

namespace {

Actor::Fsm::eHandlerRegistration g_registration;

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

// A time of 0 is moved to 1, so no timer armed here carries the deadline 0. Save writes the bare
// deadline, with nothing beside it to tell an armed timer from a stopped one.
void ArmAt(eQuantTimer& timer, int32_t time)
{
    timer.SetDeadline(time == 0 ? 1 : time);
}

// Fires once: the timer is stopped before true is returned, so the caller can arm it again at
// once. A deadline equal to the present time is due.
bool Due(eQuantTimer& timer)
{
    if (!timer.IsArmed() || timer.GetDeadline() > Now())
        return false;
    timer.Stop();
    return true;
}

// u in [0, 1) and v in [-1, 1) of the synchronised draws.
float U(const char* tag)
{
    return XRnd::Fraction(tag);
}

} // namespace

int ClassifyHand(const eTags& tags)
{
    // The row number is the returned kind, so the rows must keep the order of the Hand constants.
    // The first fit wins, and a weapon row needs both tags: "rifle" with "weapon" gives 4, "rifle"
    // alone falls through to the later rows. Tags that fit no row count as empty hands.
    static const struct
    {
        eTag first;
        eTag second;
    } kRows[] = {
        {eTag("nothing"), eTag()},       {eTag("rocketlauncher"), eTag("weapon")}, {eTag("mgun"), eTag("weapon")},
        {eTag("smg"), eTag("weapon")},   {eTag("rifle"), eTag("weapon")},          {eTag("pistol"), eTag("weapon")},
        {eTag("flame_thrower"), eTag("weapon")}, {eTag("smallitemin1hand"), eTag()}, {eTag("itemin1hand"), eTag()},
        {eTag("itemin2hands"), eTag()},  {eTag("human"), eTag()},                  {eTag("flag"), eTag()},
    };
    for (size_t kind = 0; kind < std::size(kRows); ++kind)
        if (tags.Contains(kRows[kind].first) && (kRows[kind].second.IsEmpty() || tags.Contains(kRows[kind].second)))
            return int(kind);
    return HandNothing;
}

int ClassifySmallItem(const eTags& tags)
{
    // Here too the row number is the kind and the first fit wins.
    static const eTag kRows[] = {eTag("nothing"), eTag("grenade"), eTag("knife"),
                                 eTag("chicken"), eTag("axe"),     eTag("binocular")};
    for (size_t kind = 0; kind < std::size(kRows); ++kind)
        if (tags.Contains(kRows[kind]))
            return int(kind);
    return SmallNothing;
}

// ---- channels

void eAnimationChannel::Stop()
{
    // Stopping may end animations whose listeners come back here.
    std::vector<eTag> names;
    // Names added by a listener during the stops land in the emptied list and are neither lost nor
    // stopped. Without an owner the names are still dropped.
    names.swap(m_names);
    if (!m_owner)
        return;
    if (Bone::eAnimationSystem* system = Order::AnimationsOf(m_owner))
        for (const eTag& name : names)
            system->Stop(name);
}

void eAnimationChannel::SetSpeed(float speed)
{
    if (!m_owner)
        return;
    if (Bone::eAnimationSystem* system = Order::AnimationsOf(m_owner))
        for (const eTag& name : m_names)
            system->SetSpeed(name, speed);
}

// ---- the handler

eFsmHandler::eFsmHandler() = default;

// Null for an entity that is no actor, has no machine, or whose machine runs another handler.
eFsmHandler* eFsmHandler::OfEntity(eGameEntity& entity)
{
    eActor* actor = eActor::Cast(&entity);
    return actor && actor->HasFsm() ? dynamic_cast<eFsmHandler*>(&actor->GetFsm().GetHandler()) : nullptr;
}

eHuman* eFsmHandler::Owner() const
{
    // Null when there is no actor or he is not human, so callers test it before use.
    return dynamic_cast<eHuman*>(GetActor());
}

void eFsmHandler::OnAttach()
{
    // The channels reach the animation system through their owner; before this SetSpeed does
    // nothing and Stop merely forgets the names.
    eHuman* owner = Owner();
    m_body.SetOwner(owner);
    m_legs.SetOwner(owner);
    m_arms.SetOwner(owner);
}

void eFsmHandler::SetAimMode(int mode)
{
    if (eHuman* owner = Owner())
        owner->SetAimMode(mode);
}

void eFsmHandler::WaitFor(const eTag& name)
{
    // The machine waits for a pose just when m_wait is set, but the count rises in either case.
    // OnFinished lowers it for ListenPose, and RequestIdle holds back the idle state until it is
    // 0.
    if (m_wait && GetMachine())
        GetMachine()->AddWait(name);
    ++m_pending;
}

void eFsmHandler::Start(const eTag& name, float speed, uint32_t listener)
{
    eHuman* owner = Owner();
    Bone::eAnimationSystem* system = owner ? Order::AnimationsOf(owner) : nullptr;
    // A clip the skeleton lacks (or a skeleton without clips, whose shared
    // empty system tells nobody) ends at once: it never holds the machine.
    if (!system || !system->FindAnimation(name)) {
        // The end is reported from inside this call. Callers must therefore add their wait before
        // they call Start; a wait added afterwards would find no end to remove it.
        OnFinished(listener, name);
        return;
    }
    system->Play(name, Bone::ANM_START, speed, listener);
}

// The machine waits for this clip whatever m_wait says, and the pending count is left alone, as
// ListenWait does not lower it.
void eFsmHandler::PlayBody(const eTag& name, float speed)
{
    if (name.IsEmpty())
        return;
    if (GetMachine())
        GetMachine()->AddWait(name);
    m_body.Add(name);
    Start(name, speed, ListenWait);
}

void eFsmHandler::PlayArms(const eTag& name, float speed)
{
    if (name.IsEmpty())
        return;
    if (GetMachine())
        GetMachine()->AddWait(name);
    m_arms.Add(name);
    Start(name, speed, ListenWait);
}

void eFsmHandler::PoseBody(const eTag& name)
{
    if (name.IsEmpty())
        return;
    eHuman* owner = Owner();
    Bone::eAnimationSystem* system = owner ? Order::AnimationsOf(owner) : nullptr;
    // Once the machine has stepped, a pose is a clip run at speed 200, so it is over almost at
    // once but still ends through the listener. Before that, or with FlagImmediatePoses, it is
    // written straight to the skeleton.
    const bool stepped = GetMachine() && GetMachine()->HasStepped();
    if (stepped && !(m_flags & FlagImmediatePoses)) {
        WaitFor(name);
        m_body.Add(name);
        Start(name, 200.0f, ListenPose);
        return;
    }
    // A soldier just loaded or spawned, or a pose shown for a test: on the
    // skeleton at once.
    if (!system || !system->GetOwner())
        return;
    if (Bone::eAnimation* definition = system->FindAnimation(name)) {
        // A temporary animator, started, stepped once and dropped. It joins neither a channel nor
        // the waits, so no end is reported and nothing has to be stopped later.
        std::unique_ptr<Bone::eAnimator> animator(definition->CreateAnimator(system->GetOwner()));
        if (animator) {
            animator->Command(Bone::ANM_START, 1.0f);
            animator->Step();
        }
    }
}

void eFsmHandler::PoseArms(const eTag& name)
{
    if (name.IsEmpty())
        return;
    // The arms have no immediate way: the pose always runs as a fast clip and counts as pending
    // until it ends.
    WaitFor(name);
    m_arms.Add(name);
    Start(name, 200.0f, ListenPose);
}

void eFsmHandler::StartOn(int channel, const eTag& name, uint32_t flags, float value)
{
    if (name.IsEmpty())
        return;
    // Any number other than the body's or the legs' means the arms. The clip is played with
    // listener 0 and adds no wait, so the machine does not stand still for it.
    eAnimationChannel& target = channel == ChannelBody ? m_body : channel == ChannelLegs ? m_legs : m_arms;
    target.Add(name);
    if (eHuman* owner = Owner())
        if (Bone::eAnimationSystem* system = Order::AnimationsOf(owner))
            system->Play(name, flags, value, 0);
}

// Puts the clip at its end without entering it in a channel, so StopChannel does not reach it.
void eFsmHandler::HoldPose(const eTag& name, uint32_t extraFlags)
{
    if (name.IsEmpty())
        return;
    if (eHuman* owner = Owner())
        if (Bone::eAnimationSystem* system = Order::AnimationsOf(owner))
            system->SkipToEnd(name, extraFlags);
}

void eFsmHandler::StopChannel(int channel)
{
    // The hold is lifted whichever channel is stopped; Quant sets it when it starts an idle clip.
    SetAnimationHeld(false);
    (channel == ChannelBody ? m_body : channel == ChannelLegs ? m_legs : m_arms).Stop();
}

void eFsmHandler::SetAnimationHeld(bool on)
{
    if (eHuman* owner = Owner())
        owner->SetHumanFlag(eHuman::FlagAnimationHeld, on);
}

void eFsmHandler::SignalInventory()
{
    if (eHuman* owner = Owner()) {
        Inventory::eStateEvent event{0, 0};
        Inventory::NotifyOperations(owner, event);
    }
}

void eFsmHandler::SetChassisPosture(int code)
{
    eHuman* owner = Owner();
    if (!owner || !owner->GetChassis().IsPresent())
        return;
    // The chassis takes the posture's records itself when it reaches it.
    owner->GetChassis().OnMovementTypeReached(code);
}

// ---- the human's calls

void eFsmHandler::Reset()
{
    m_flags |= FlagStanceRebuild | FlagPoseRefresh;
    RefreshStrap();
    SelectSubset();
}

void eFsmHandler::RefreshHands(const eTags& held)
{
    m_flags |= FlagStanceRebuild;
    m_incomingKind = 0;
    m_pickupKind = 0;
    // Both kinds must be known before the two calls below: the strap shows just with empty hands,
    // and the subset is chosen by the kinds. The kinds noted for an incoming or picked-up item are
    // settled by now and cleared.
    m_handKind = ClassifyHand(held);
    m_smallKind = ClassifySmallItem(held);
    RefreshStrap();
    SelectSubset();
}

void eFsmHandler::RefreshStrap()
{
    if (HasStrapItem())
        m_flags |= FlagStrap;
    else
        m_flags &= ~uint32_t(FlagStrap);
}

void eFsmHandler::RefreshSpeed()
{
    eHuman* owner = Owner();
    if (!owner)
        return;
    // Another sort of chassis leaves the factor as it was.
    if (auto* foot = dynamic_cast<Actor::eChassisFoot*>(&owner->GetChassis()))
        m_speedFactor = foot->AnimationSpeedScale();
}

void eFsmHandler::ArmIdleNow()
{
    // The flag makes ChooseIdle go straight to smoking for empty hands, and makes Quant skip the
    // pause when no clip was chosen. The deadline is now, so the next Quant acts on it.
    m_flags |= FlagIdleNow;
    ArmAt(m_idleDeadline, Now());
}

void eFsmHandler::RequestIdle()
{
    // Takes one step per call and has to be called again until idle is reached. From an ordinary
    // state the first call asks for "idle-prepare"; a later one, made in that state with no pose
    // pending, asks for "idle".
    Actor::eFsm* machine = GetMachine();
    if (!machine || !machine->IsLoaded())
        return;
    static const eTag kIdle("idle"), kPrepare("idle-prepare"), kHoldBack("hold-back"), kStop("stop-move");
    if (machine->CurrentStateHas(kIdle))
        return;
    // Held back he cannot reach idle until the barrel is clear: a walk
    // held back ends standing held back, not walking on the spot.
    if (machine->CurrentStateHas(kHoldBack)) {
        if (!machine->CurrentStateHas(kStop) && machine->GetRequestStatus(kStop) != 0)
            machine->Request(Actor::Fsm::KindSwitch, kStop, Actor::Fsm::ChainInside, Actor::Fsm::kNoChain);
        return;
    }
    if (machine->CurrentStateHas(kPrepare)) {
        // Idle waits for the stance poses to end, so an idle clip does not start over a pose still
        // being taken.
        if (m_pending == 0 && machine->GetRequestStatus(kIdle) != 0) {
            machine->Request(Actor::Fsm::KindSwitch, kIdle, Actor::Fsm::ChainInside, Actor::Fsm::kNoChain);
            machine->SetRequestValue(kIdle, 2);
        }
        return;
    }
    if (machine->GetRequestStatus(kPrepare) != 0)
        machine->Request(Actor::Fsm::KindSwitch, kPrepare, Actor::Fsm::ChainInside, Actor::Fsm::kNoChain);
}

void eFsmHandler::SetStandAnimation(bool clear, const eTag& name, float speed)
{
    // Both fields go back to their defaults first; with clear set, the name and speed passed in
    // are ignored.
    m_standAnimation = eTag();
    m_standSpeed = 1.0f;
    if (!clear) {
        m_standAnimation = name;
        m_standSpeed = speed;
    }
}

bool eFsmHandler::HasStrapItem() const
{
    // Anything in the hands hides the strap. With empty hands one item is enough, if it is shown
    // in the box and has an entity in the world.
    if (m_handKind != HandNothing)
        return false;
    eHuman* owner = Owner();
    Inventory::eBox* box = owner ? Inventory::GetBox(owner) : nullptr;
    if (!box)
        return false;
    for (Inventory::eItem* item : box->Items())
        if (item && item->IsShownInBox() && item->GetWorldEntity())
            return true;
    return false;
}

void eFsmHandler::SelectSubset()
{
    Actor::eFsm* machine = GetMachine();
    if (!machine || !machine->IsLoaded())
        return;
    const char* name = nullptr;
    switch (m_handKind) {
    case HandNothing:
    // A grenade or knife uses the weapon subset. A small item of no listed sort is classified as
    // SmallNothing and moves like empty hands.
    case HandSmallItem:
        name = m_smallKind == SmallNothing ? "default" : "with_weapon";
        break;
    case HandMgun:
    case HandSmg:
    case HandRifle:
    case HandPistol:
    case HandFlameThrower:
        name = "with_weapon";
        break;
    case HandRocketLauncher:
        name = "with_bazooka";
        break;
    case HandItemIn1Hand:
    case HandItemIn2Hands:
    case HandHuman:
    case HandFlag:
        // With a large load in the hands, a change of posture still under way on the chassis is
        // called off.
        if (eHuman* owner = Owner())
            if (owner->GetChassis().IsPresent())
                owner->GetChassis().CancelMovementTypeChange();
        // Relies on HandHuman and HandFlag being the last kinds in the table of ClassifyHand.
        if (m_handKind >= HandHuman)
            m_flags |= FlagPoseRefresh;
        name = "with_item";
        break;
    default:
        return;
    }
    // A machine without the subsets keeps what it has; the machine warns.
    if (!machine->GetCurrentSubset() || machine->GetCurrentSubset()->name != eTag(name))
        machine->SetSubset(eTag(name));
}

// ---- messages

void eFsmHandler::OnFinished(uint32_t listener, const eTag& name)
{

    switch (listener) {
    // A pose also lowers the count and then falls through, since WaitFor may have added a wait for
    // it. The test keeps the count from going below 0.
    case ListenPose:
        if (m_pending > 0)
            --m_pending;
        [[fallthrough]];
    case ListenWait:
        if (GetMachine())
            GetMachine()->RemoveWait(name);
        break;
    // The end of an idle clip arms the next choice for the present time, and so does the end of a
    // pause, which Quant reports with the same listener. Once the idle mode is off, a late end
    // starts nothing.
    case ListenIdle:
        if (IdleMode() != IdleNone)
            ArmAt(m_idleDeadline, Now());
        break;
    // The repair clips follow one another in this way until FlagRepair is cleared.
    case ListenRepair:
        if (m_flags & FlagRepair)
            ArmAt(m_repairDeadline, Now());
        break;
    default:
        break;
    }
}

void eFsmHandler::OnSelectionStrap()
{
    eHuman* owner = Owner();
    if (!owner)
        return;
    const bool strap = HasStrapItem();
    GameControl::eControl* control = Actor::GetGameControl();
    if (control && control->IsSelected(owner) && owner->IsActive() && !owner->IsLinked()) {
        // For a selected, active and unlinked soldier a change must show on the model; the others
        // just have the flag updated further down.
        if (strap == HasStrap())
            return;
        // The flag is written before the idle clip is stopped. If the stop reports an end that
        // comes back here through OnMessage, the strap and the flag already agree and the call
        // returns above.
        if (strap)
            m_flags |= FlagStrap;
        else
            m_flags &= ~uint32_t(FlagStrap);
        // With no idle clip running the matching pose is set directly. Otherwise the running clip
        // is stopped, as it may belong to the other strap state.
        if (m_idleAnimation.IsEmpty()) {
            HoldPose(eTag(strap ? "stand_idle_strap_1" : "stand_idle_empty_1"), Bone::ANM_REVERSE);
        } else if (Bone::eAnimationSystem* system = Order::AnimationsOf(owner)) {
            system->Stop(m_idleAnimation);
        }
        return;
    }
    if (strap)
        m_flags |= FlagStrap;
    else
        m_flags &= ~uint32_t(FlagStrap);
}

void eFsmHandler::OnMessage(const eEntity::eMessage& message)
{
    switch (message.type) {
    case Bone::kAnimationFinishedMessage: {
        // The pointer may be null: Quant sends this message itself with 0 when a pause ends, and
        // the name is then empty.
        const eTag* name = reinterpret_cast<const eTag*>(message.b);
        OnFinished(uint32_t(message.a), name ? *name : eTag());
        OnSelectionStrap();
        break;
    }
    case 16:
        OnSelectionStrap();
        break;
    case 11: {
        eHuman* owner = Owner();
        if (!owner || !(owner->GetChassis().flags & 0x10))
            break;
        RefreshSpeed();
        // At movement type 0 the speed goes to the clips of the legs channel, at the other types
        // to those of the body.
        if (owner->GetChassis().movementType == 0)
            m_legs.SetSpeed(m_speedFactor);
        else
            m_body.SetSpeed(m_speedFactor);
        break;
    }
    case 28:
    case 31:
    case 32:
        SelectSubset();
        break;
    case 40:
    case 41: {
        // Just notes the kind of the item on its way; m_handKind changes first in RefreshHands.
        // Message 40 sets the incoming kind, 41 the pick-up kind, and a null tag list counts as
        // empty hands.
        const eTags* tags = reinterpret_cast<const eTags*>(message.a);
        const int kind = tags ? ClassifyHand(*tags) : HandNothing;
        (message.type == 40 ? m_incomingKind : m_pickupKind) = kind;
        break;
    }
    default:
        break;
    }
}

// ---- saved games

eFsmHandler::eSaved eFsmHandler::Save() const
{
    // Everything Restore needs except the kinds of the held items, which RelinkHands works out
    // again from the hands. A new field has to be added here, in Restore and, where it can differ
    // from a fresh handler, in HasRunState.
    eSaved saved;
    saved.flags = m_flags;
    saved.variant = m_variant;
    saved.stance = m_stance;
    saved.idlePicks = m_idlePicks;
    saved.smokeCount = m_smokeCount;
    saved.pending = m_pending;
    saved.wait = m_wait ? 1 : 0;
    // Deadlines are absolute game times, so they hold after a load as long as the clock is
    // restored with them.
    saved.idleDeadline = m_idleDeadline.GetDeadline();
    saved.repairDeadline = m_repairDeadline.GetDeadline();
    saved.restartDeadline = m_idleRestart.GetDeadline();
    saved.idleAnimation = m_idleAnimation.Str();
    saved.repairAnimation = m_repairAnimation.Str();
    if (eHuman* owner = Owner())
        if (Bone::eAnimationSystem* system = Order::AnimationsOf(owner))
            for (const std::unique_ptr<Bone::eAnimator>& animator : system->GetAnimators())
                // A stopped clip that resumes stays where it stopped, and a
                // resume carries on from there: kept too, in the list's order.
                if (animator->IsPlaying() || animator->GetDefinition()->HasFlag(Bone::eAnimation::FlagResume))
                    saved.clips.push_back({animator->GetDefinition()->GetName().Str(), animator->GetPosition(),
                                           animator->GetSpeed(), animator->GetListener(), animator->IsLooping(),
                                           animator->SaveBlend()});
    // The index order is body, legs, arms; the array in Restore must match it.
    for (int channel = 0; channel < 3; ++channel)
        for (const eTag& name : Channel(channel).Names())
            saved.channels[channel].push_back(name.Str());
    saved.gait = m_gait;
    saved.standAnimation = m_standAnimation.Str();
    saved.standSpeed = m_standSpeed;
    saved.speedFactor = m_speedFactor;
    // Marks the stance poses as present. Without the mark RelinkHands builds them from the stance.
    saved.hasPoses = true;
    for (size_t i = 0; i < std::size(m_poses.names); ++i)
        saved.poses[i] = m_poses.names[i].Str();
    return saved;
}

bool eFsmHandler::HasRunState() const
{
    // Tells whether the handler differs from a fresh one. The strap and alert flags are left out
    // because they are worked out again from the inventory and the brain.
    const uint32_t kRunBits = FlagGaitPlayed | FlagLyingVariant | FlagThrowStyleMask | FlagIdleModeMask | FlagRepair |
                              FlagRushed | FlagWalked | FlagIdleNow;
    return (m_flags & kRunBits) || m_variant || m_stance || m_idlePicks || m_smokeCount || m_pending || m_wait ||
           m_idleDeadline.IsArmed() || m_repairDeadline.IsArmed() || m_idleRestart.IsArmed() ||
           !m_idleAnimation.IsEmpty() || !m_repairAnimation.IsEmpty() || !m_body.Names().empty() ||
           !m_legs.Names().empty() || !m_arms.Names().empty() || !m_gait.IsEmpty() || !m_standAnimation.IsEmpty() ||
           m_speedFactor != 1.0f ||
           (GetMachine() && !GetMachine()->GetWaits().empty());
}

void eFsmHandler::Restore(const eSaved& saved)
{
    m_flags = saved.flags;
    m_variant = saved.variant;
    m_stance = saved.stance;
    m_idlePicks = saved.idlePicks;
    m_smokeCount = saved.smokeCount;
    m_pending = saved.pending;
    m_wait = saved.wait != 0;
    m_idleDeadline.SetDeadline(saved.idleDeadline);
    m_repairDeadline.SetDeadline(saved.repairDeadline);
    m_idleRestart.SetDeadline(saved.restartDeadline);
    m_idleAnimation = eTag(saved.idleAnimation);
    m_repairAnimation = eTag(saved.repairAnimation);
    eAnimationChannel* const channels[3] = {&m_body, &m_legs, &m_arms};
    for (int channel = 0; channel < 3; ++channel) {
        std::vector<eTag> names;
        for (const std::string& name : saved.channels[channel])
            names.push_back(eTag(name));
        // With the names back in their channels, Stop and SetSpeed reach the restored clips as
        // they did before the save.
        channels[channel]->Assign(std::move(names));
    }
    m_gait = saved.gait;
    m_standAnimation = eTag(saved.standAnimation);
    m_standSpeed = saved.standSpeed;
    m_speedFactor = saved.speedFactor;
    m_posesLoaded = saved.hasPoses;
    if (saved.hasPoses)
        for (size_t i = 0; i < std::size(m_poses.names); ++i)
            m_poses.names[i] = eTag(saved.poses[i]);
    // The clips play on from where they stood, so their ends come back in the
    // quants of the unsaved game.
    if (eHuman* owner = Owner())
        if (Bone::eAnimationSystem* system = Order::AnimationsOf(owner))
            for (const eSaved::eClip& clip : saved.clips) {
                const eTag name(clip.name);
                // A clip the skeleton does not have is passed over. The others get back position,
                // speed, loop and listener, so their ends are still reported to the right case of
                // OnFinished.
                if (!system->FindAnimation(name))
                    continue;
                system->RestoreState(
                    {name, clip.position, clip.speed, uint8_t(clip.loop ? 1 : 0), clip.listener, clip.blend});
            }
}

void eFsmHandler::RelinkHands(const eTags& held)
{
    // RefreshHands is needed for the hand kinds and the subset, but it also marks the stance for
    // rebuilding and sets the strap flag anew. The saved flags are therefore kept aside and put
    // back after it. Call this after Restore, which supplies them.
    const uint32_t flags = m_flags;
    const eStancePoses poses = m_poses;
    RefreshHands(held);
    m_flags = flags;
    // The stance poses as saved; an older save builds them from the stance
    // and the hands.
    if (m_posesLoaded) {
        // The loaded poses count for one call; the next builds them from the stance.
        m_posesLoaded = false;
        m_poses = poses;
        return;
    }
    // The saved variant is put back, whatever BuildStance leaves in the field.
    const int variant = m_variant;
    BuildStance(m_stance, m_poses);
    m_variant = variant;
}

// ---- quant and idles

void eFsmHandler::Quant()
{
    eHuman* owner = Owner();
    if (!owner)
        return;
    // Follows the brain anew in each quant; a soldier without a brain is not alert.
    const Actor::eBrain* brain = owner->GetBrain();
    if (brain && (brain->flags & Actor::eBrain::FlagInBattle))
        m_flags |= FlagAlert;
    else
        m_flags &= ~uint32_t(FlagAlert);

    if (Due(m_repairDeadline)) {
        // Either clip is taken with even chance; its end arms the next one as long as he repairs.
        m_repairAnimation = eTag(U("rnd:h.fsmh.onq.repa") < 0.5f ? "squat_repair_1" : "squat_repair_2");
        Start(m_repairAnimation, 1.0f, ListenRepair);
    }

    if (Due(m_idleDeadline)) {
        ChooseIdle();
        if (!m_idleAnimation.IsEmpty()) {
            // Set before Start, which may report the end of a missing clip at once. That report
            // arms m_idleDeadline again, and the new deadline survives because Due has already
            // stopped the old one.
            owner->SetHumanFlag(eHuman::FlagAnimationHeld, true);
            Start(m_idleAnimation, 1.0f, ListenIdle);
        } else if (m_flags & FlagIdleNow) {
            ArmAt(m_idleRestart, Now());
        } else {
            // The pause when no clip was chosen: 2 to 4 seconds in the choosing mode, 3 to 8 in
            // the smoking ones. A fraction of 0.4 gives 3 + 5 * 0.4 = 5 seconds, or 5000 of game
            // time. The mode is read after ChooseIdle, which may just have changed it.
            const float x = IdleMode() == IdleChoose ? 3.0f + XRnd::Symmetric("rnd:h.fsmh.onq.idla")
                                                     : 3.0f + 5.0f * U("rnd:h.fsmh.onq.idla");
            ArmAt(m_idleRestart, Now() + int32_t(x * 1000.0f));
        }
        // Cleared last, because both ChooseIdle and the pause above read it.
        m_flags &= ~uint32_t(FlagIdleNow);
    }

    // The end of a pause is sent as if an idle clip had ended, so both lead through OnFinished to
    // the next choice, and a soldier who has left the idle mode meanwhile gets none.
    if (Due(m_idleRestart))
        owner->SendMessage(Bone::kAnimationFinishedMessage, ListenIdle, 0);
}

void eFsmHandler::ChooseIdle()
{
    eHuman* owner = Owner();
    switch (IdleMode()) {
    case IdleChoose: {
        const eTag previous = m_idleAnimation;
        // Repeats the draw until the clip differs from the last one or none is chosen, so the same
        // clip never follows itself directly. The number of draws therefore varies.
        for (;;) {
            m_idleAnimation = eTag();
            switch (m_handKind) {
            // These have no idle clip of their own, so the choice comes out empty and just a pause
            // follows.
            case HandRocketLauncher:
            case HandPistol:
            case HandItemIn2Hands:
            case HandHuman:
            case HandFlag:
                break;
            case HandMgun:
            case HandSmg:
            case HandRifle:
            case HandFlameThrower:
                // One time in ten he looks around, with a second draw for which clip; otherwise he
                // stands still.
                if (U("rnd:h.fsmh.selidla") < 0.1f)
                    m_idleAnimation = eTag(U("rnd:h.fsmh.selidla.n") < 0.5f ? "stand_look_around_gun"
                                                                            : "stand_look_around_gun_1");
                break;
            case HandSmallItem: {
                // Half the draws give the first clip, a tenth each the third and fourth, and from
                // 0.7 up there is none.
                const float u = U("rnd:h.fsmh.selidla.in1hs");
                if (u < 0.7f)
                    m_idleAnimation =
                        eTag(u < 0.5f ? "stand_idle_empty_1" : u < 0.6f ? "stand_idle_empty_3" : "stand_idle_empty_4");
                break;
            }
            case HandItemIn1Hand:
                if (U("rnd:h.fsmh.selidla.in1h") < 0.1f)
                    m_idleAnimation = eTag("stand_idle_1hand");
                break;
            default: {
                // No clip is chosen in this round. Quant sees the flag still set, ends the pause
                // at once, and the first smoking clip follows with the next choice.
                if (m_flags & FlagIdleNow) {
                    SetIdleMode(IdleSmokeStart);
                    m_smokeCount = 0;
                    break;
                }
                const float u = U("rnd:h.fsmh.selidla.d");
                // From 0.7 up there is no clip. After more than ten picks the part below 0.8 leads
                // to smoking, a chance of one in ten for each draw.
                if (u >= 0.7f) {
                    if (m_idlePicks > 10 && u < 0.8f) {
                        SetIdleMode(IdleSmokeStart);
                        m_smokeCount = 0;
                    }
                    break;
                }
                // Out of all draws 50 percent give clip 1, 15 percent clip 2, 4.5 percent clip 3
                // and 0.5 percent clip 4. A draw of 0.6 with a strap gives "stand_idle_strap_2".
                const int n = u < 0.5f ? 1 : u < 0.65f ? 2 : u < 0.695f ? 3 : 4;
                m_idleAnimation = eTag((HasStrap() ? "stand_idle_strap_" : "stand_idle_empty_") + std::to_string(n));
                break;
            }
            }
            if (m_idleAnimation.IsEmpty())
                break;
            // Counted before the comparison, so a clip that is drawn again and rejected adds to
            // the picks as well.
            ++m_idlePicks;
            if (m_idleAnimation != previous)
                break;
        }
        break;
    }
    case IdleSmokeStart:
        m_idleAnimation = eTag("stand_smoke_1");
        SetIdleMode(IdleSmoking);
        break;
    case IdleSmoking:
        // Alternates between a clip and a pause. The name left by the last round tells which is
        // due: after "stand_smoke_1" or "stand_smoke_2" comes a pause with the "smoking" event,
        // after a pause the second clip.
        if (m_idleAnimation.IsEmpty()) {
            m_idleAnimation = eTag("stand_smoke_2");
        } else {
            m_idleAnimation = eTag();
            if (owner) {
                Interaction::eInfo info(owner);
                info.RaiseMappedEvent("smoking");
            }
        }
        // The count starts at 0, so the first five rounds pass without a draw. From the sixth on
        // each has an even chance of being the last before the closing clip.
        if (m_smokeCount > 4 && U("rnd:h.fsmh.selidla.prg") > 0.5f)
            SetIdleMode(IdleSmokeEnd);
        ++m_smokeCount;
        break;
    case IdleSmokeEnd:
        if (owner) {
            Interaction::eInfo info(owner);
            info.RaiseMappedEvent("smoking");
        }
        m_idleAnimation = eTag("stand_smoke_3");
        // Back to the ordinary choice. With the picks at 0 he needs eleven more before a draw can
        // lead to smoking again.
        SetIdleMode(IdleChoose);
        m_idlePicks = 0;
        break;
    default:
        break;
    }
}

// ---- dispatch

bool eFsmHandler::OnState(int32_t layer, const eTag& name, bool entering)
{
    // The first group that returns true ends the search, so the order decides who gets a state
    // that two of them would accept. False means that none took it.
    return OnStand(layer, name, entering) || OnWalk(layer, name, entering) || OnSquat(layer, name, entering) ||
           OnLie(layer, name, entering) || OnArms(layer, name, entering) || OnLook(layer, name, entering) ||
           OnSnipe(layer, name, entering) || OnSwim(layer, name, entering) || OnBoarding(layer, name, entering) ||
           OnDeath(layer, name, entering) || OnDropPickup(layer, name, entering) || OnBazooka(layer, name, entering);
}

void RegisterHumanFsmHandler()
{
    // The machine description asks for this handler by the name "human"; a new handler is made for
    // each request.
    Actor::Fsm::RegisterHandler(g_registration, "human", []() -> Actor::Fsm::eHandler* { return new eFsmHandler(); });
}

} // namespace Human
