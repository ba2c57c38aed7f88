// The families of the soldier's machine: for every state and layer name of
// his state-machine file, what entering plays and what leaving stops. A
// family answers handled for each of its names, entering or leaving, so the
// dispatch stops at the first family that knows the name.
#include "ai/humans/eHuman.h"
#include "ai/orders/eAnimationOrders.h"
#include "ai/humans/eHumanDyingQueues.h"
#include "ai/humans/eHumanFsmHandler.h"
#include "animation/eBoneAnimationSystem.h"
#include "core/XRnd.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eErrors.h"
#include "core/eTags.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassisFoot.h"
#include "units/inventory/eInventoryLocation.h"

#include <algorithm>

// One interned name per use, made once.
#define TAG(text) ([]() -> const eTag& { static const eTag t(text); return t; }())

namespace Human {

namespace {

// A null owner skips the event, so the states below can call this without testing for a soldier
// first. The info object lives just for this call and carries the owner as the event's subject.
void RaiseEvent(eHuman* owner, const char* key)
{
    if (!owner)
        return;
    Interaction::eInfo info(owner);
    info.RaiseMappedEvent(key);
}

// Two conditions guard the write: the soldier must have cover, and that cover must recognise the
// tag through LookModeFromTag. States can therefore pass a tag on every entry, whether or not the
// soldier is in cover.
void CoverPosture(eHuman* owner, const eTag& tag)
{
    if (owner && owner->GetCover().IsPresent() && owner->GetCover().LookModeFromTag(tag))
        owner->GetCover().SetLookFromTag(tag);
}

// Written as separate tests because the pistol (5) sits between the rifle (4) and the flame
// thrower (6) in eHandKind. A range from HandMgun to HandFlameThrower would let it in. The rocket
// launcher also answers false and gets its own branch wherever it has a clip.
bool Gun(int h)
{
    return h == HandMgun || h == HandSmg || h == HandRifle || h == HandFlameThrower;
}

// Looks at the tags of the held item, because eHandKind has no value of its own for this weapon.
// The result matters for the reload clips; the callers ignore it when unloading.
bool Piat(eHuman* owner)
{
    return owner && owner->GetHeldItemTags().Contains(TAG("piatrocket"));
}

// Without a machine the answer is false, so callers then take their ordinary path and start their
// clips.
bool SwitchPending(const eFsmHandler& handler)
{
    return handler.GetMachine() && handler.GetMachine()->IsSwitched();
}

// The machine runs the inventory's "mount" chain.
bool Mount(const eFsmHandler& handler)
{
    // The belt and pistol states ask this to tell drawing a new item from bringing the held one
    // back. It decides whether they signal the inventory and whether they go by the incoming kind
    // or the held one.
    return handler.GetMachine() && handler.GetMachine()->GetChain() == "mount";
}

} // namespace

void eFsmHandler::RefreshStance(int stance)
{
    // FlagPoseRefresh works as a one-shot request: states that move the body out of its stance set
    // it, and the next base state uses it up here. Without the flag the skeleton is left alone, so
    // entering a base state again does not restart its poses.
    if (!(m_flags & FlagPoseRefresh))
        return;
    m_flags &= ~uint32_t(FlagPoseRefresh);
    // The wait flag is cleared before the poses go on. The aim-prepare states do the reverse and
    // set it before theirs, so a value left over from aiming must not reach these poses.
    m_wait = false;
    ApplyStancePoses(stance);
}

// ---- stand

bool eFsmHandler::OnStand(int32_t layer, const eTag& name, bool entering)
{
    // The legs layer also has a state called "stand". Refusing every layer but -1 here lets the
    // dispatch carry on to OnWalk, which handles that name at layer 0.
    if (layer != -1)
        return false;
    eHuman* owner = Owner();
    const int h = m_handKind;
    auto leave = [&]() { StopChannel(ChannelBody); };

    if (name == TAG("stand")) {
        // The comma expression runs the stop and then yields true, so leaving counts as handled.
        // The same form is used throughout the families.
        if (!entering)
            return leave(), true;
        SetAimMode(0);
        SetChassisPosture(0);
        CoverPosture(owner, TAG("look-out"));
        CoverPosture(owner, TAG("up"));
        SelectStance(StanceStand);
        // This does the work of RefreshStance with three more poses. The walk, run and gun-walk
        // leg poses are held first and the stance poses are applied after them, which is why the
        // shared helper is not called here.
        if (m_flags & FlagPoseRefresh) {
            m_flags &= ~uint32_t(FlagPoseRefresh);
            HoldPose(TAG("walk_down"), 0x1400);
            HoldPose(TAG("run_down"), 0x1400);
            HoldPose(TAG("walk_gun_down"), 0x1400);
            m_wait = false;
            ApplyStancePoses(StanceStand);
        }
        return true;
    }
    if (name == TAG("stand_animation")) {
        if (!entering)
            return leave(), true;
        // The refresh is requested even when no stand animation is set, so the next base state
        // puts its poses back in either case.
        m_flags |= FlagPoseRefresh;
        if (!m_standAnimation.IsEmpty())
            PlayBody(m_standAnimation, m_standSpeed);
        return true;
    }
    if (name == TAG("stand_switch")) {
        if (entering)
            m_flags |= FlagPoseRefresh;
        else
            leave();
        return true;
    }
    if (name == TAG("rush")) {
        if (!entering)
            return leave(), true;
        // Strafe clips belong to the foot chassis. With any other chassis, or with no owner, the
        // state is still handled but neither flags nor clips change.
        if (auto* foot = owner ? dynamic_cast<Actor::eChassisFoot*>(&owner->GetChassis()) : nullptr) {
            // 0x9001 is FlagStanceRebuild (0x8000), FlagRushed (0x1000) and FlagPoseRefresh (0x1)
            // together. Clearing FlagWalked in the same step keeps rushed and walked exclusive;
            // the walk state does the opposite.
            m_flags = (m_flags & ~uint32_t(FlagWalked)) | 0x9001;
            if (foot->strafeCount > 0) {
                // The count test above must come first, because std::clamp needs an upper bound
                // that is not below the lower one. With three strafes an index of 5 becomes 2 and
                // an index of -1 becomes 0.
                const auto& strafe = foot->strafes[size_t(std::clamp(foot->strafeIndex, 0, foot->strafeCount - 1))];
                // Both clips go on the body channel at the same speed, so they run in step and the
                // single StopChannel on leaving ends them together.
                StartOn(ChannelBody, strafe.names[0], 0x101, strafe.speed);
                StartOn(ChannelBody, strafe.names[1], 0x101, strafe.speed);
            }
        }
        return true;
    }
    if (name == TAG("idle")) {
        if (entering) {
            m_idlePicks = 0;
            // 0x600 covers the upper two of the three idle-mode bits. From IdleSmoking (3, stored
            // as 0x300) this leaves 0x100, and SetIdleMode then writes IdleChoose (1), which is
            // also 0x100. The rushed and walked marks end here too.
            m_flags &= ~uint32_t(0x600 | FlagRushed | FlagWalked);
            SetIdleMode(IdleChoose);
            // The first idle pick is due 1000 after the current game time. The deadline is kept at
            // 1 or above, whatever the clock says.
            m_idleDeadline.SetDeadline(std::max(1, eQuantControl::Instance().GetGameTime() + 1000));
        } else {
            SetIdleMode(IdleNone);
            m_idleDeadline.Stop();
            // With no idle clip chosen, the restart deadline is dropped. Otherwise that deadline
            // is left as it is and the clip is stopped by name on the animation system, in
            // addition to the body channel's own stop.
            if (m_idleAnimation.IsEmpty())
                m_idleRestart.Stop();
            else if (owner && Order::AnimationsOf(owner))
                Order::AnimationsOf(owner)->Stop(m_idleAnimation);
            leave();
        }
        return true;
    }
    if (name == TAG("stand_inventory_in") || name == TAG("stand_inventory_out")) {
        if (!entering)
            return leave(), true;
        SetAimMode(4);
        // Nothing starts when the machine reports a switch, although the aim mode above is set
        // either way.
        if (!SwitchPending(*this)) {
            const bool in = name == TAG("stand_inventory_in");
            // Putting away goes by the item still in the hand, taking out by the one about to
            // arrive. One clip serves both, backwards for in and forwards for out: a rifle going
            // in plays stand_take_gun_down at -1. The flame thrower shares the gun legs here,
            // while its arms use the machine-gun clip.
            const int kind = in ? h : m_incomingKind;
            StartOn(ChannelLegs, kind == HandMgun ? TAG("stand_take_mgun_down") : TAG("stand_take_gun_down"), 1,
                    in ? -1.0f : 1.0f);
        }
        return true;
    }
    if (name == TAG("stand_aim_prepare")) {
        if (!entering)
            return leave(), true;
        m_wait = true;
        // The stance has to be selected before m_poses is read, since the poses depend on it.
        // Index 3 is the lower half of the aiming pose; the upper half, index 2, is put on by
        // "aim_prepare" in the arms layer.
        SelectStance(StanceStand);
        SetAimMode(0);
        if (h >= HandMgun && h <= HandFlameThrower)
            PoseBody(m_poses.names[3]);
        return true;
    }
    if (name == TAG("stand_pistol_in") || name == TAG("stand_pistol_out")) {
        // No body clip is started for the pistol. Its movement is played by "pistol_in" and
        // "pistol_out" in the arms layer, and leaving merely clears whatever the body channel
        // holds.
        if (!entering)
            leave();
        return true;
    }
    if (name == TAG("stand_item_in_begin")) {
        if (!entering)
            return leave(), true;
        SetAimMode(4);
        // Stowing runs the end of the pick-up clip backwards, chosen by the held kind. The
        // following "stand_item_in_end" then plays the small version forwards whatever was
        // carried.
        PlayBody(h == HandItemIn2Hands ? TAG("stand_pick_2hand_end") : TAG("stand_pick_small_end"), -1.0f);
        return true;
    }
    if (name == TAG("stand_item_in_end")) {
        if (!entering)
            return leave(), true;
        SetAimMode(4);
        PlayBody(TAG("stand_pick_small_end"), 1.0f);
        return true;
    }
    if (name == TAG("stand_item_out_begin")) {
        if (!entering)
            return leave(), true;
        // The item is not in the hand yet, so the choice rests on m_incomingKind rather than
        // m_handKind. "stand_item_out_end" uses the same field, which keeps both halves on the
        // same set of clips.
        PlayBody(m_incomingKind == HandItemIn2Hands ? TAG("stand_pick_2hand_begin") : TAG("stand_pick_small_begin"),
                 1.0f);
        return true;
    }
    if (name == TAG("stand_item_out_end")) {
        if (!entering)
            return leave(), true;
        // The inventory is signalled at the start of the second half, between the reach and the
        // return movement, and before the clip is started.
        SignalInventory();
        PlayBody(m_incomingKind == HandItemIn2Hands ? TAG("stand_pick_2hand_end") : TAG("stand_pick_small_end"), 1.0f);
        return true;
    }
    if (name == TAG("stand_recoil")) {
        if (!entering)
            return leave(), true;
        // The range stops at the rifle: a pistol's recoil when standing is played by the arms
        // layer alone. The rocket launcher has its own state, "stand_bazooka_recoil".
        if (h >= HandMgun && h <= HandRifle)
            PlayBody(m_poses.names[5], 1.0f);
        return true;
    }
    if (name == TAG("stand_holdback_in") || name == TAG("stand_holdback_out")) {
        if (!entering)
            return leave(), true;
        if (!SwitchPending(*this)) {
            // A null pointer means the held kind has no holdback clip for the legs, and then
            // nothing is started. The direction is the reverse of the inventory states: in plays
            // forwards and out backwards.
            const eTag* holdback = nullptr;
            if (h == HandMgun || h == HandFlameThrower)
                holdback = &TAG("stand_holdback_mgun_down");
            else if (h == HandSmg || h == HandRifle)
                holdback = &TAG("stand_holdback_gun_down");
            else if (h == HandPistol)
                holdback = &TAG("stand_holdback_pistol_down");
            if (holdback)
                StartOn(ChannelLegs, *holdback, 1, name == TAG("stand_holdback_in") ? 1.0f : -1.0f);
        }
        return true;
    }
    if (name == TAG("stand_step_aside_left_in") || name == TAG("stand_step_aside_right_in") ||
        name == TAG("stand_step_aside_left_out") || name == TAG("stand_step_aside_right_out")) {
        if (!entering)
            return leave(), true;
        // Four names reduce to two values for PlayStepAside: 1 for stepping out of the way or -1
        // for coming back, and the side. "stand_step_aside_right_out" gives -1 and true.
        const bool in = name == TAG("stand_step_aside_left_in") || name == TAG("stand_step_aside_right_in");
        const bool right = name == TAG("stand_step_aside_right_in") || name == TAG("stand_step_aside_right_out");
        PlayStepAside(in ? 1 : -1, right);
        return true;
    }
    if (name == TAG("stand_throw_begin") || name == TAG("stand_throw_end")) {
        if (!entering)
            return leave(), true;
        if (name == TAG("stand_throw_begin"))
            PlayThrowBegin();
        else
            PlayThrowEnd();
        return true;
    }
    if (name == TAG("stand_to_grenade_lie")) {
        if (!entering)
            return leave(), true;
        // 0x8001 combines FlagStanceRebuild (0x8000) and FlagPoseRefresh (0x1), because the dive
        // takes the body out of the standing poses.
        m_flags |= 0x8001;
        PlayBody(TAG("lie_grenade_alert"), 1.0f);
        return true;
    }
    if (name == TAG("stand_to_grenade_cover")) {
        if (!entering)
            return leave(), true;
        m_flags |= 0x8001;
        // Soldiers with empty or lightly loaded hands use the left clip. With a gun the side
        // follows the actor's id, so no random draw is spent: id 7 is odd and goes left, id 8 goes
        // right. Other kinds, such as the rocket launcher, start no clip.
        if (h == HandNothing || h == HandPistol || h == HandSmallItem)
            PlayBody(TAG("cover_grenade_alert_left"), 1.0f);
        else if (Gun(h))
            PlayBody(owner && (owner->GetActorId() & 1) ? TAG("cover_grenade_alert_left_gun")
                                                       : TAG("cover_grenade_alert_right_gun"),
                     1.0f);
        return true;
    }
    return false;
}

// ---- walk (state names at layer -1, legs at 0)

bool eFsmHandler::OnWalk(int32_t layer, const eTag& name, bool entering)
{
    if (layer == -1) {
        if (name == TAG("walk")) {
            if (entering) {
                SetAimMode(0);
                // The walked mark replaces the rushed one, mirroring the rush state, and the
                // stance is flagged for rebuilding because the body has left its place.
                m_flags = (m_flags | FlagStanceRebuild | FlagWalked) & ~uint32_t(FlagRushed);
            } else {
                m_body.Stop();
            }
            return true;
        }
        if (name == TAG("walk_switch_move")) {
            if (entering) {
                RefreshSpeed();
            } else {
                StopChannel(ChannelBody);
            }
            return true;
        }
        if (name == TAG("walk_aim")) {
            if (entering)
                SetAnimationHeld(true);
            else
                StopChannel(ChannelBody);
            return true;
        }
        return false;
    }
    if (layer != 0)
        return false;
    if (name == TAG("stand") || name == TAG("stand_aim")) {
        if (!entering)
            return StopChannel(ChannelLegs), true;
        // Forgetting the stored gait makes the next "walk_all" treat its gait as a new one, even
        // if it is the same as before the halt.
        m_gait = eGait();
        // The lower pose is put back only if a gait or a moving aim has run since the last time.
        // "stand" takes index 1, the standing lower pose, and "stand_aim" takes index 3, the
        // aiming one. SelectStance comes first so that the indices refer to the standing set.
        if (m_flags & FlagGaitPlayed) {
            SelectStance(StanceStand);
            m_flags &= ~uint32_t(FlagGaitPlayed);
            StartOn(ChannelLegs, m_poses.names[name == TAG("stand") ? 1 : 3], 1, 200.0f);
        }
        return true;
    }
    if (name == TAG("walk_all")) {
        if (!entering)
            return StopChannel(ChannelLegs), true;
        m_flags |= FlagGaitPlayed | FlagPoseRefresh;
        SetAnimationHeld(true);
        const eGait gait = BuildGait();
        // The gait is compared with the one last stored. An unchanged gait starts with 0x102 and a
        // changed one with 0x101. Leaving the state keeps m_gait, so coming straight back with the
        // same clips still counts as unchanged.
        const uint32_t flags = gait == m_gait ? 0x102 : 0x101;
        // A pose-only gait holds its upper clip with the same flag and value as the standing leg
        // pose, and ignores the speed factor. A gait marked single has no separate lower clip to
        // start.
        if (gait.poseOnly)
            StartOn(ChannelLegs, gait.upper, 1, 200.0f);
        else
            StartOn(ChannelLegs, gait.upper, flags, m_speedFactor);
        if (!gait.single)
            StartOn(ChannelLegs, gait.lower, flags, m_speedFactor);
        m_gait = gait;
        return true;
    }
    if (name == TAG("walk")) {
        if (!entering)
            return StopChannel(ChannelLegs), true;
        m_flags |= FlagGaitPlayed | FlagPoseRefresh;
        SetAnimationHeld(true);
        const eGait gait = BuildGait();
        // Only the lower half is played here, leaving the upper body to other channels. m_gait is
        // then emptied because the full gait is no longer on the skeleton, so a later "walk_all"
        // that has clips starts them as changed.
        if (!gait.single)
            StartOn(ChannelLegs, gait.lower, 0x102, m_speedFactor);
        m_gait = eGait();
        return true;
    }
    return false;
}

// ---- squat

// The belt pouch, shared by the squatting and lying postures: a pistol comes out
// by running its draw backwards, anything else is put away.
void eFsmHandler::PlayBeltIn(const eTag& takePistol, const eTag& putSmall)
{
    // The held kind decides. Everything except HandPistol takes putSmall, an empty hand included.
    if (m_handKind == HandPistol)
        PlayBody(takePistol, -1.0f);
    else
        PlayBody(putSmall, 1.0f);
}

// A pending mount draws the incoming item, otherwise the held one comes back.
void eFsmHandler::PlayBeltOut(const eTag& takePistol, const eTag& takeSmall, bool refreshPose)
{
    // The held kind is the default and is replaced when mounting. With a pistol in the hand and a
    // grenade incoming on the "mount" chain, kind becomes HandSmallItem and takeSmall plays;
    // without that chain the pistol clip plays.
    int kind = m_handKind;
    if (Mount(*this)) {
        SignalInventory();
        kind = m_incomingKind;
    }
    PlayBody(kind == HandPistol ? takePistol : takeSmall, 1.0f);
    // Squatting passes true and lying passes false, so a belt draw makes the base state pose again
    // only in the squat.
    if (refreshPose)
        m_flags |= FlagPoseRefresh;
}

// Squatting uses whole-body clips on the body channel for nearly everything, so weapon handling
// has no arms half as it does when standing. Transitions share two helpers: one marks the poses
// stale on entering, the other updates the owner's placement on leaving.
bool eFsmHandler::OnSquat(int32_t layer, const eTag& name, bool entering)
{
    if (layer != -1)
        return false;
    eHuman* owner = Owner();
    const int h = m_handKind;
    auto leave = [&]() { StopChannel(ChannelBody); };
    // Used by the states that change the body's posture. The placement is updated while the clip
    // is still on the channel, and the stop comes afterwards.
    auto leaveTransition = [&]() {
        if (owner)
            owner->UpdatePlacement(0, 0);
        StopChannel(ChannelBody);
    };
    auto transition = [&]() {
        m_flags |= FlagPoseRefresh;
        SetAnimationHeld(true);
    };

    if (name == TAG("squat")) {
        if (!entering)
            return leave(), true;
        SetChassisPosture(2);
        CoverPosture(owner, TAG("squat"));
        SetAimMode(1);
        // SelectStance makes the squat set current before RefreshStance applies it. The apply
        // happens only if a transition, reload or draw has requested it through FlagPoseRefresh.
        SelectStance(StanceSquat);
        RefreshStance(StanceSquat);
        return true;
    }
    if (name == TAG("squat_switch")) {
        if (entering)
            m_flags |= FlagPoseRefresh;
        else
            leave();
        return true;
    }
    if (name == TAG("squat_holdback_in") || name == TAG("squat_holdback_out")) {
        if (!entering)
            return leave(), true;
        // The range includes the pistol, which has its own clip, and leaves out the rocket
        // launcher. Everything else in it shares the gun clip.
        if (h >= HandMgun && h <= HandFlameThrower)
            PlayBody(h == HandPistol ? TAG("squat_holdback_pistol") : TAG("squat_holdback_gun"),
                     name == TAG("squat_holdback_in") ? 1.0f : -1.0f);
        return true;
    }
    if (name == TAG("squat_aim_prepare")) {
        if (!entering)
            return leave(), true;
        m_wait = true;
        SelectStance(StanceSquat);
        PoseBody(m_poses.names[3]);
        return true;
    }
    if (name == TAG("squat_recoil")) {
        if (!entering)
            return leave(), true;
        // Unlike the standing recoil, this range starts at the rocket launcher and runs through
        // the flame thrower, pistol included, because no other layer or state plays these recoils
        // in a squat.
        if (h >= HandRocketLauncher && h <= HandFlameThrower)
            PlayBody(m_poses.names[5], 1.0f);
        return true;
    }
    if (name == TAG("squat_reload") || name == TAG("squat_unload")) {
        if (!entering)
            return leave(), true;
        const bool reload = name == TAG("squat_reload");
        SetAimMode(4);
        // Unloading is the reload clip run backwards. The special piatrocket clip is limited to
        // reloading, so unloading that weapon plays squat_reload_gun at -1. A kind outside the
        // chain leaves the name empty.
        eTag clip;
        if (h == HandRocketLauncher)
            clip = TAG("squat_reload_bazooka");
        else if (h == HandPistol)
            clip = TAG("squat_reload_pistol");
        else if (Gun(h))
            clip = reload && Piat(owner) ? TAG("squat_reload_piat") : TAG("squat_reload_gun");
        PlayBody(clip, reload ? 1.0f : -1.0f);
        m_flags |= FlagPoseRefresh;
        return true;
    }
    if (name == TAG("squat_inventory_in")) {
        if (!entering)
            return leave(), true;
        // The clip for taking the weapon out is run backwards to stow it, chosen by the held kind.
        // "squat_inventory_out" runs it forwards by the incoming kind, after signalling the
        // inventory.
        PlayBody(h == HandRocketLauncher ? TAG("squat_take_bazooka") : TAG("squat_take_gun"), -1.0f);
        return true;
    }
    if (name == TAG("squat_inventory_out")) {
        if (!entering)
            return leave(), true;
        SignalInventory();
        PlayBody(m_incomingKind == HandRocketLauncher ? TAG("squat_take_bazooka") : TAG("squat_take_gun"), 1.0f);
        m_flags |= FlagPoseRefresh;
        return true;
    }
    if (name == TAG("squat_belt_in")) {
        if (!entering)
            return leave(), true;
        PlayBeltIn(TAG("squat_take_pistol"), TAG("squat_put_small"));
        return true;
    }
    if (name == TAG("squat_belt_out")) {
        if (!entering)
            return leave(), true;
        PlayBeltOut(TAG("squat_take_pistol"), TAG("squat_take_small"), true);
        return true;
    }
    if (name == TAG("squat_throw_begin") || name == TAG("squat_throw_end")) {
        if (!entering)
            return leave(), true;
        const bool begin = name == TAG("squat_throw_begin");
        const char* stem = nullptr;
        if (h == HandSmallItem) {
            switch (m_smallKind) {
            case SmallNothing:
                stem = "squat_throw_small";
                break;
            case SmallGrenade: {
                // The style is chosen once, at the beginning, and stored in the flags; the end
                // state just reads it back. Choosing again at the end could pair two different
                // clips. Style 3 is stored as 0x60 and gives squat_throw_grenade_1_begin, then
                // squat_throw_grenade_1_end.
                if (begin)
                    SetThrowStyle(ChooseThrowStyle());
                const int style = ThrowStyle();
                stem = style == 2 || style == 3 ? "squat_throw_grenade_1" : "squat_throw_grenade";
                break;
            }
            case SmallChicken:
                stem = "squat_throw_grenade";
                break;
            case SmallKnife:
            case SmallAxe:
                stem = "squat_throw_knife";
                break;
            // The binocular ends up here: stem stays null and no throw clip is built. A hand that
            // holds no small item uses the small throw from the else branch instead.
            default:
                break;
            }
        } else {
            stem = "squat_throw_small";
        }
        if (stem)
            PlayBody(eTag(std::string(stem) + (begin ? "_begin" : "_end")), 1.0f);
        return true;
    }
    if (name == TAG("squat_from_stand") || name == TAG("squat_to_stand")) {
        if (!entering)
            return leaveTransition(), true;
        eTag clip;
        if (h == HandNothing || h == HandPistol || h == HandSmallItem)
            clip = TAG("squat_from_stand_empty");
        else if (h == HandRocketLauncher)
            clip = TAG("squat_from_stand_bazooka");
        else if (Gun(h))
            clip = TAG("squat_from_stand_gun");
        // One clip covers both directions, forwards to go down and backwards to get up. The
        // refresh request set by transition() makes the base state that follows put its own poses
        // on.
        PlayBody(clip, name == TAG("squat_from_stand") ? 1.0f : -1.0f);
        transition();
        return true;
    }
    if (name == TAG("squat_to_lie") || name == TAG("squat_from_lie")) {
        if (!entering)
            return leaveTransition(), true;
        eTag clip;
        if (h == HandNothing || h == HandSmallItem)
            clip = TAG("lie_from_squat_empty");
        else if (h == HandMgun)
            clip = TAG("lie_from_squat_mgun");
        else if (h == HandSmg || h == HandRifle || h == HandFlameThrower)
            clip = TAG("lie_from_squat_gun");
        else if (h == HandPistol)
            clip = TAG("lie_from_squat_pistol");
        PlayBody(clip, name == TAG("squat_to_lie") ? 1.0f : -1.0f);
        transition();
        return true;
    }
    if (name == TAG("repair")) {
        if (entering) {
            m_flags |= FlagRepair | FlagPoseRefresh;
            SetAnimationHeld(true);
            // The deadline is set to the current game time with no delay added, unlike the idle
            // one, so the first repair clip is due at once. The value is kept at 1 or above.
            m_repairDeadline.SetDeadline(std::max(1, eQuantControl::Instance().GetGameTime()));
        } else {
            m_flags &= ~uint32_t(FlagRepair);
            // The repair clip is stopped by name through the animation system, separately from
            // whatever the body channel started.
            if (owner && Order::AnimationsOf(owner) && !m_repairAnimation.IsEmpty())
                Order::AnimationsOf(owner)->Stop(m_repairAnimation);
            leave();
        }
        return true;
    }
    static const char* const kHealing[] = {"head", "hand", "leg"};
    for (const char* part : kHealing) {
        // State and clip names are both assembled from the body part. "healing_leg_begin" plays
        // squat_self-treatment_leg_begin, "healing_leg" starts the middle clip, and
        // "healing_leg_end" the closing one. Whole strings are compared, so the bare stem cannot
        // match its longer forms.
        const std::string stem = std::string("healing_") + part;
        if (name.Str() == stem + "_begin") {
            if (!entering)
                return leave(), true;
            SetAnimationHeld(true);
            m_flags |= FlagPoseRefresh;
            PlayBody(eTag(std::string("squat_self-treatment_") + part + "_begin"), 1.0f);
            return true;
        }
        if (name.Str() == stem) {
            if (!entering)
                return leave(), true;
            StartOn(ChannelBody, eTag(std::string("squat_self-treatment_") + part), 0x101, 1.0f);
            return true;
        }
        if (name.Str() == stem + "_end") {
            if (!entering)
                return leave(), true;
            PlayBody(eTag(std::string("squat_self-treatment_") + part + "_end"), 1.0f);
            return true;
        }
    }
    if (name == TAG("squat_hide_in") || name == TAG("squat_hide_out")) {
        // Going into and out of hiding updates the placement on leaving, like the other posture
        // changes, but asks for no pose refresh. "squat_hide" itself starts no clip; it just sets
        // the aim mode and the cover's look.
        if (!entering)
            return leaveTransition(), true;
        SetAimMode(4);
        PlayBody(TAG("squat_hide"), name == TAG("squat_hide_in") ? 1.0f : -1.0f);
        return true;
    }
    if (name == TAG("squat_hide")) {
        if (!entering)
            return leave(), true;
        SetAimMode(4);
        CoverPosture(owner, TAG("squat-hide"));
        return true;
    }
    return false;
}

// ---- lie

bool eFsmHandler::OnLie(int32_t layer, const eTag& name, bool entering)
{
    if (layer != -1)
        return false;
    eHuman* owner = Owner();
    const int h = m_handKind;
    // Unlike Gun(), this counts the rocket launcher as well, since a launcher is carried like a
    // gun when crawling or turning on the ground.
    const bool longGun = h == HandRocketLauncher || h == HandMgun || h == HandSmg || h == HandRifle ||
                         h == HandFlameThrower;
    auto leave = [&]() { StopChannel(ChannelBody); };

    if (name == TAG("lie")) {
        if (!entering)
            return leave(), true;
        SetChassisPosture(1);
        CoverPosture(owner, TAG("down"));
        SetAimMode(2);
        SelectStance(StanceLie);
        RefreshStance(StanceLie);
        return true;
    }
    if (name == TAG("lie_holdback_in") || name == TAG("lie_holdback_out")) {
        if (!entering)
            return leave(), true;
        // Lying accepts the rocket launcher here, which the squat's range excludes. It shares the
        // gun clip, and the pistol keeps its own.
        if (h >= HandRocketLauncher && h <= HandFlameThrower)
            PlayBody(h == HandPistol ? TAG("lie_holdback_pistol") : TAG("lie_holdback_gun"),
                     name == TAG("lie_holdback_in") ? 1.0f : -1.0f);
        return true;
    }
    if (name == TAG("lie_aim_prepare")) {
        if (!entering)
            return leave(), true;
        m_wait = true;
        SelectStance(StanceLie);
        PoseBody(m_poses.names[3]);
        return true;
    }
    if (name == TAG("lie_from_stand") || name == TAG("stand_from_lie")) {
        if (!entering)
            return leave(), true;
        // Flipping one bit alternates the two variants without a random draw. If the bit is clear,
        // going down sets it and plays lie_from_stand; getting up clears it and plays
        // lie_from_stand_1 backwards. The bit must be flipped once per entry, before the clip is
        // chosen.
        m_flags ^= FlagLyingVariant;
        PlayBody((m_flags & FlagLyingVariant) ? TAG("lie_from_stand") : TAG("lie_from_stand_1"),
                 name == TAG("lie_from_stand") ? 1.0f : -1.0f);
        SetAnimationHeld(true);
        if (name == TAG("stand_from_lie"))
            m_flags |= FlagPoseRefresh;
        return true;
    }
    if (name == TAG("crawl") || name == TAG("lie_rotate")) {
        if (!entering)
            return leave(), true;
        const bool crawl = name == TAG("crawl");
        if (crawl)
            m_flags |= FlagPoseRefresh;
        // Turning on the spot reuses the crawl clip at three quarters of the speed: a factor of
        // 1.2 gives 0.9. Crawling also requests a pose refresh and holds the animation, while
        // turning sets aim mode 4.
        StartOn(ChannelBody, longGun ? TAG("crawl_gun") : TAG("crawl"), 0x101,
                crawl ? m_speedFactor : 0.75f * m_speedFactor);
        if (crawl)
            SetAnimationHeld(true);
        else
            SetAimMode(4);
        return true;
    }
    if (name == TAG("lie_rotate_l45") || name == TAG("lie_rotate_r45")) {
        if (!entering)
            return leave(), true;
        const bool left = name == TAG("lie_rotate_l45");
        PlayBody(longGun ? (left ? TAG("lie_rotate_l45_gun") : TAG("lie_rotate_r45_gun"))
                         : (left ? TAG("lie_rotate_l45") : TAG("lie_rotate_r45")),
                 1.0f);
        SetAimMode(4);
        return true;
    }
    if (name == TAG("lie_inventory_in")) {
        if (!entering)
            return leave(), true;
        if (h == HandNothing || h == HandSmallItem)
            PlayBody(TAG("lie_put_small"), 1.0f);
        else if (h == HandRocketLauncher || h == HandSmg || h == HandRifle || h == HandFlameThrower)
            PlayBody(TAG("lie_take_gun"), -1.0f);
        else if (h == HandMgun)
            PlayBody(TAG("lie_take_mgun"), -1.0f);
        return true;
    }
    if (name == TAG("lie_inventory_out")) {
        if (!entering)
            return leave(), true;
        // The signal comes before the choice of clip, which follows the incoming kind.
        // "lie_inventory_in" chooses by the held kind instead.
        SignalInventory();
        const int i = m_incomingKind;
        eTag clip;
        if (i == HandNothing || i == HandSmallItem)
            clip = TAG("lie_take_small");
        else if (i == HandRocketLauncher || i == HandMgun)
            clip = TAG("lie_take_mgun");
        else if (i == HandPistol)
            clip = TAG("lie_take_pistol");
        else if (i == HandSmg || i == HandRifle || i == HandFlameThrower)
            clip = TAG("lie_take_gun");
        PlayBody(clip, 1.0f);
        return true;
    }
    if (name == TAG("lie_reload") || name == TAG("lie_unload")) {
        if (!entering)
            return leave(), true;
        const bool reload = name == TAG("lie_reload");
        SetAimMode(4);
        // Only unloading raises an event in this state. The clip choice follows the squat's rule,
        // except that the machine gun has a reload of its own here.
        if (!reload)
            RaiseEvent(owner, "unload");
        eTag clip;
        if (h == HandRocketLauncher)
            clip = TAG("lie_reload_bazooka");
        else if (h == HandMgun)
            clip = TAG("lie_reload_mgun");
        else if (h == HandPistol)
            clip = TAG("lie_reload_pistol");
        else if (h == HandSmg || h == HandRifle || h == HandFlameThrower)
            clip = reload && Piat(owner) ? TAG("lie_reload_piat") : TAG("lie_reload_gun");
        PlayBody(clip, reload ? 1.0f : -1.0f);
        return true;
    }
    if (name == TAG("lie_fire")) {
        if (!entering)
            leave();
        return true;
    }
    if (name == TAG("lie_recoil")) {
        if (!entering)
            return leave(), true;
        if (h >= HandRocketLauncher && h <= HandFlameThrower)
            PlayBody(m_poses.names[5], 1.0f);
        return true;
    }
    if (name == TAG("lie_throw_begin") || name == TAG("lie_throw_end")) {
        if (!entering)
            return leave(), true;
        const bool begin = name == TAG("lie_throw_begin");
        bool styled = false;
        // The style applies to grenades alone and is fixed at the beginning, so that both halves
        // match. Any other throw leaves styled false and uses the plain grenade clips, since lying
        // has no separate ones for knives or small items.
        if (h == HandSmallItem && m_smallKind == SmallGrenade) {
            if (begin)
                SetThrowStyle(ChooseThrowStyle());
            styled = ThrowStyle() == 2 || ThrowStyle() == 3;
        }
        PlayBody(begin ? (styled ? TAG("lie_throw_grenade_1_begin") : TAG("lie_throw_grenade_begin"))
                       : (styled ? TAG("lie_throw_grenade_1_end") : TAG("lie_throw_grenade_end")),
                 1.0f);
        return true;
    }
    if (name == TAG("lie_belt_in")) {
        if (!entering)
            return leave(), true;
        PlayBeltIn(TAG("lie_take_pistol"), TAG("lie_put_small"));
        return true;
    }
    if (name == TAG("lie_belt_out")) {
        if (!entering)
            return leave(), true;
        PlayBeltOut(TAG("lie_take_pistol"), TAG("lie_take_small"), false);
        return true;
    }
    return false;
}

// ---- the arms layer

void eFsmHandler::PoseMoveAim()
{
    // Marking the gait as played makes the legs layer put its lower pose back once the soldier
    // stands again. The wait flag has to be set before the pose is started.
    m_flags |= FlagGaitPlayed;
    m_wait = true;
    const int h = m_handKind;
    if (h == HandMgun || h == HandFlameThrower)
        PoseArms(TAG("pose_stand_fire_mgun_up_old"));
    else if (h == HandSmg || h == HandRifle)
        PoseArms(TAG("pose_stand_fire_gun_up_old"));
    else if (h == HandPistol)
        PoseArms(TAG("pose_stand_pistol_up"));
    else if ((h == HandNothing || h == HandSmallItem) && m_smallKind == SmallBinocular)
        PoseArms(TAG("pose_watch_binocular"));
}

// The name is first turned into an index and the switch works on that number. Clips here are the
// upper halves on layer 1; the matching lower halves are started by OnStand on the legs channel.
bool eFsmHandler::OnArms(int32_t layer, const eTag& name, bool entering)
{
    if (layer != 1)
        return false;
    // The position in this table is the case number in the switch below: "aim_prepare" is 0,
    // "reload" 13 and "unload" 14. A name added or moved here needs the cases renumbered to match.
    // The pointers stay valid because TAG makes static names.
    static const eTag* const kNames[] = {&TAG("aim_prepare"), &TAG("recoil"),    &TAG("move_aim_prepare"),
                                         &TAG("move_aim"),    &TAG("move_recoil"), &TAG("holdback_in"),
                                         &TAG("holdback_out"), &TAG("inventory_in"), &TAG("inventory_out"),
                                         &TAG("belt_in"),     &TAG("belt_out"),  &TAG("pistol_in"),
                                         &TAG("pistol_out"),  &TAG("reload"),    &TAG("unload")};
    int which = -1;
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (name == *kNames[i])
            which = int(i);
    if (which < 0)
        return false;
    // All the names share one channel, so leaving any of them needs just this stop, whichever clip
    // had been chosen.
    if (!entering) {
        StopChannel(ChannelArms);
        return true;
    }
    eHuman* owner = Owner();
    const int h = m_handKind;
    // The flame thrower is grouped with the machine gun. Kinds without a shoulder clip, the pistol
    // among them, return an empty name.
    auto take = [](int kind) -> eTag {
        if (kind == HandMgun || kind == HandFlameThrower)
            return TAG("stand_take_mgun_up");
        if (kind == HandSmg || kind == HandRifle)
            return TAG("stand_take_gun_up");
        return eTag();
    };
    auto holdback = [](int kind) -> eTag {
        if (kind == HandMgun || kind == HandFlameThrower)
            return TAG("stand_holdback_mgun_up");
        if (kind == HandSmg || kind == HandRifle)
            return TAG("stand_holdback_gun_up");
        if (kind == HandPistol)
            return TAG("stand_holdback_pistol_up");
        return eTag();
    };
    switch (which) {
    case 0:
        m_wait = true;
        SelectStance(StanceStand);
        // Accepts an empty hand and everything from the machine gun to the small item, so the
        // rocket launcher and large items keep their arms. Index 2 is the upper half of the aiming
        // pose and needs the standing stance selected first.
        if (h == HandNothing || (h >= HandMgun && h <= HandSmallItem))
            PoseArms(m_poses.names[2]);
        break;
    case 1:
        if (h >= HandMgun && h <= HandPistol)
            PlayArms(m_poses.names[4], 1.0f);
        break;
    case 2:
        PoseMoveAim();
        break;
    case 3:
        // The pose is put on here only when the machine reports a switch. Otherwise the arms keep
        // what "move_aim_prepare" gave them, and nothing is started again.
        if (SwitchPending(*this))
            PoseMoveAim();
        break;
    case 4:
        // Long guns use the "_old" firing clips because PoseMoveAim aims with the matching "_old"
        // poses, while "recoil" uses the poses built for the stance. A flame thrower has no clip
        // here.
        if (h == HandMgun)
            PlayArms(TAG("stand_fire_mgun_up_old"), 1.0f);
        else if (h == HandSmg || h == HandRifle)
            PlayArms(TAG("stand_fire_gun_up_old"), 1.0f);
        else if (h == HandPistol)
            PlayArms(TAG("stand_fire_pistol"), 1.0f);
        break;
    case 5:
    case 6:
        PlayArms(holdback(h), which == 5 ? 1.0f : -1.0f);
        break;
    case 7:
        // A small item has its own stowing clip and plays it forwards. Guns run their draw
        // backwards, so a rifle plays stand_take_gun_up at -1.
        if (h == HandSmallItem)
            PlayArms(TAG("stand_put_small"), 1.0f);
        else
            PlayArms(take(h), -1.0f);
        break;
    case 8:
        // The inventory is told before the draw starts, and the clip follows the incoming kind. A
        // small item reverses the usual direction: its stowing clip run backwards serves as the
        // draw.
        SignalInventory();
        if (m_incomingKind == HandSmallItem)
            PlayArms(TAG("stand_put_small"), -1.0f);
        else
            PlayArms(take(m_incomingKind), 1.0f);
        m_flags |= FlagPoseRefresh;
        break;
    case 9:
        PlayArms(TAG("stand_put_small"), 1.0f);
        m_flags |= FlagPoseRefresh;
        break;
    case 10:
        if (Mount(*this))
            SignalInventory();
        PlayArms(TAG("stand_take_small"), 1.0f);
        m_flags |= FlagPoseRefresh;
        break;
    case 11:
        // The pistol draw is split into a begin and an end clip. With the pistol in the hand,
        // stowing starts with the end clip backwards; with anything else in the hand, this state
        // is the first half of a draw and plays the begin clip forwards.
        if (h == HandPistol)
            PlayArms(TAG("stand_take_pistol_up_end"), -1.0f);
        else
            PlayArms(TAG("stand_take_pistol_up_begin"), 1.0f);
        m_flags |= FlagPoseRefresh;
        break;
    case 12:
        // The counterpart of "pistol_in". On the "mount" chain it signals the inventory and
        // finishes the draw with the end clip; otherwise it finishes the stowing with the begin
        // clip backwards. In followed by out thus gives end then begin reversed, or begin then end
        // forwards.
        if (Mount(*this)) {
            SignalInventory();
            PlayArms(TAG("stand_take_pistol_up_end"), 1.0f);
        } else {
            PlayArms(TAG("stand_take_pistol_up_begin"), -1.0f);
        }
        m_flags |= FlagPoseRefresh;
        break;
    case 13:
        // An empty hand leaves before the event is raised, so there is neither a reload event nor
        // a clip, and no refresh is requested.
        if (h == HandNothing)
            break;
        RaiseEvent(owner, "reload");
        SetAimMode(4);
        if (h == HandMgun || h == HandFlameThrower)
            PlayArms(TAG("stand_reload_mgun"), 1.0f);
        else if (h == HandSmg || h == HandRifle)
            PlayArms(Piat(owner) ? TAG("stand_reload_piat") : TAG("stand_reload_gun"), 1.0f);
        else if (h == HandPistol)
            PlayArms(TAG("stand_reload_pistol"), 1.0f);
        m_flags |= FlagPoseRefresh;
        break;
    case 14:
        RaiseEvent(owner, "unload");
        SetAimMode(4);
        // These are the reload clips run backwards. The piatrocket variant is not looked up, so
        // that weapon unloads with the ordinary gun clip.
        if (h == HandMgun || h == HandFlameThrower)
            PlayArms(TAG("stand_reload_mgun"), -1.0f);
        else if (h == HandPistol)
            PlayArms(TAG("stand_reload_pistol"), -1.0f);
        else if (h == HandSmg || h == HandRifle)
            PlayArms(TAG("stand_reload_gun"), -1.0f);
        m_flags |= FlagPoseRefresh;
        break;
    default:
        break;
    }
    return true;
}

// ---- look and peep

eTag eFsmHandler::GetUnhideAnimation(int side)
{
    // Each table is indexed by side in the order of kSides in OnLook: left, right, stealthy left,
    // stealthy right. The left side uses the "rlook" clips and the right side the "llook" ones, so
    // side 2 with a rifle gives rlook_stealth_gun.
    static const char* const kItem[] = {"rlook_item", "llook_item", "rlook_stealth_item", "llook_stealth_item"};
    static const char* const kGun[] = {"rlook_gun", "llook_gun", "rlook_stealth_gun", "llook_stealth_gun"};
    static const char* const kPistol[] = {"rlook_pistol", "llook_pistol", "rlook_stealth_pistol",
                                          "llook_stealth_pistol"};
    // Keeps the index inside the four-entry tables: 7 becomes 3 and -1 becomes 0.
    side = std::clamp(side, 0, 3);
    const int h = m_handKind;
    if (h == HandNothing || h == HandSmallItem)
        return eTag(kItem[side]);
    if (Gun(h))
        return eTag(kGun[side]);
    if (h == HandPistol)
        return eTag(kPistol[side]);
    // Data (a state-machine file that lets such a soldier look out) must not
    // end the game: nothing plays.
    Core::LogWarning(__FILE__, __LINE__,
                     Core::format("Unknown unhide animation: hand kind %1% in %2%") % h %
                         (GetMachine() ? GetMachine()->GetSource() : std::string("?")));
    return eTag();
}

// State names are put together from a prefix and a side, then compared as whole strings. The
// side's index then selects the clip and the cover tag, so the local tables and those in
// GetUnhideAnimation must keep the same order.
bool eFsmHandler::OnLook(int32_t layer, const eTag& name, bool entering)
{
    if (layer != -1)
        return false;
    eHuman* owner = Owner();
    static const char* const kSides[] = {"left", "right", "sleft", "sright"};
    static const char* const kThrow[] = {"rlook_throw_item", "llook_throw_item", "rlook_stealth_throw_item",
                                         "llook_stealth_throw_item"};
    static const char* const kCover[] = {"look-left-in", "look-right-in", "look-sleft-in", "look-sright-in"};
    const std::string& text = name.Str();
    // rfind with position 0 tests just the start of the text. A name with this prefix that matches
    // no side returns false at the end of the block and does not go on to the peep names.
    if (text.rfind("look_", 0) == 0) {
        for (int side = 0; side < 4; ++side) {
            const std::string stem = std::string("look_") + kSides[side];
            if (text == stem + "_in" || text == stem + "_out") {
                if (!entering)
                    return StopChannel(ChannelBody), true;
                const float s = text == stem + "_in" ? 1.0f : -1.0f;
                SetAimMode(4);
                // The hand kind decides the clip. For a kind without one, GetUnhideAnimation logs
                // a warning and returns an empty name, so the soldier does not get another
                // weapon's movement.
                PlayBody(GetUnhideAnimation(side), s);
                return true;
            }
            if (text == stem) {
                if (!entering)
                    return StopChannel(ChannelBody), true;
                // The settled look starts no clip of its own. It sets the aim mode back to 0 from
                // the 4 used on the way out and tells the cover which way he looks.
                SetAimMode(0);
                CoverPosture(owner, eTag(kCover[side]));
                return true;
            }
            if (text == stem + "_throw_begin" || text == stem + "_throw_end") {
                if (!entering)
                    return StopChannel(ChannelBody), true;
                // The throw depends on the side alone and not on the hand: "look_sright_throw_end"
                // plays llook_stealth_throw_item_end.
                PlayBody(eTag(std::string(kThrow[side]) + (text == stem + "_throw_begin" ? "_begin" : "_end")), 1.0f);
                return true;
            }
        }
        return false;
    }
    if (text.rfind("peep_", 0) == 0) {
        // Peeping has no stealthy variants, so just the first two entries of kSides are tried.
        for (int side = 0; side < 2; ++side) {
            const std::string stem = std::string("peep_") + kSides[side];
            if (text == stem + "_in" || text == stem + "_out") {
                if (!entering)
                    return StopChannel(ChannelBody), true;
                SetAimMode(4);
                PlayBody(side == 0 ? TAG("rlook_peep") : TAG("llook_peep_gun"), text == stem + "_in" ? 1.0f : -1.0f);
                return true;
            }
            if (text == stem) {
                if (!entering)
                    return StopChannel(ChannelBody), true;
                CoverPosture(owner, side == 0 ? TAG("peep-left-in") : TAG("peep-right-in"));
                return true;
            }
        }
    }
    return false;
}

// ---- snipe

bool eFsmHandler::OnSnipe(int32_t layer, const eTag& name, bool entering)
{
    if (layer != -1)
        return false;
    eHuman* owner = Owner();
    const int h = m_handKind;
    auto leave = [&]() { StopChannel(ChannelBody); };
    if (name == TAG("snipe")) {
        if (!entering)
            return leave(), true;
        SetAimMode(0);
        CoverPosture(owner, TAG("snipe"));
        SetChassisPosture(0);
        SelectStance(StanceSnipe);
        // Sniping shares chassis posture 0 and aim mode 0 with standing, but has its own pose set,
        // applied when a transition has asked for it.
        RefreshStance(StanceSnipe);
        return true;
    }
    if (name == TAG("snipe_holdback_in") || name == TAG("snipe_holdback_out")) {
        if (!entering)
            return leave(), true;
        eTag clip;
        // The names are those of the upper-body holdback clips used in the arms layer, played here
        // on the body channel. Coming back out also requests a refresh, so the snipe poses return
        // afterwards.
        if (h == HandMgun || h == HandFlameThrower)
            clip = TAG("stand_holdback_mgun_up");
        else if (h == HandSmg || h == HandRifle)
            clip = TAG("stand_holdback_gun_up");
        else if (h == HandPistol)
            clip = TAG("stand_holdback_pistol_up");
        const bool in = name == TAG("snipe_holdback_in");
        PlayBody(clip, in ? 1.0f : -1.0f);
        if (!in)
            m_flags |= FlagPoseRefresh;
        return true;
    }
    if (name == TAG("snipe_aim_prepare")) {
        if (!entering)
            return leave(), true;
        m_wait = true;
        // Applies the whole snipe stance instead of the single aiming pose that the other stances
        // use, and does so whether or not a refresh was requested.
        ApplyStancePoses(StanceSnipe);
        return true;
    }
    if (name == TAG("snipe_throw_begin") || name == TAG("snipe_throw_end")) {
        if (!entering)
            return leave(), true;
        if (name == TAG("snipe_throw_begin"))
            PlayThrowBegin();
        else
            PlayThrowEnd();
        return true;
    }
    if (name == TAG("snipe_to_squat") || name == TAG("snipe_from_squat")) {
        if (!entering)
            return leave(), true;
        const bool to = name == TAG("snipe_to_squat");
        SetAimMode(4);
        // Going down drops any pending refresh, while coming back up requests one so that "snipe"
        // applies its poses. A pistol counts as a gun in the clip choice, because only an empty
        // hand and a small item take the other clip.
        if (to)
            m_flags &= ~uint32_t(FlagPoseRefresh);
        else
            m_flags |= FlagPoseRefresh;
        PlayBody(h != HandNothing && h != HandSmallItem ? TAG("cover_from_snipe_gun") : TAG("cover_from_stand_empty"),
                 to ? 1.0f : -1.0f);
        return true;
    }
    if (name == TAG("snipe_to_stand") || name == TAG("snipe_to_stand_with_item")) {
        if (!entering)
            leave();
        return true;
    }
    if (name == TAG("snipe_from_stand")) {
        if (entering)
            m_flags |= FlagPoseRefresh;
        else
            leave();
        return true;
    }
    return false;
}

// ---- swim

void eFsmHandler::DropLargeItem()
{
    const int h = m_handKind;
    // Lets through the rocket launcher (1) and everything from HandItemIn1Hand (8) upwards:
    // one-handed and two-handed items, a carried human and the flag. Guns, the pistol and small
    // items stay in the hand. The test relies on the order of eHandKind.
    if (h != HandRocketLauncher && h < HandItemIn1Hand)
        return;
    eHuman* owner = Owner();
    if (!owner)
        return;
    if (Inventory::eHolder* holder = Inventory::GetRightHandHolder(owner))
        owner->DropHeldItem(*holder);
}

bool eFsmHandler::OnSwim(int32_t layer, const eTag& name, bool entering)
{
    if (layer != -1)
        return false;
    eHuman* owner = Owner();
    const int h = m_handKind;
    // For swimming, a pistol or a small item counts as empty hands. Both values are taken before
    // DropLargeItem runs, so the clip follows what the soldier held when he reached the water.
    const bool empty = h == HandNothing || h == HandPistol || h == HandSmallItem;
    auto leave = [&]() { StopChannel(ChannelBody); };
    if (name == TAG("swim_in_from_stand")) {
        if (!entering)
            return leave(), true;
        DropLargeItem();
        RaiseEvent(owner, "diving");
        PlayBody(empty ? TAG("swim_from_stand_empty") : Gun(h) ? TAG("swim_from_stand_gun") : eTag(), 1.0f);
        return true;
    }
    if (name == TAG("swim_in_from_lie")) {
        if (entering)
            DropLargeItem();
        else
            leave();
        return true;
    }
    if (name == TAG("swim_idle")) {
        if (!entering)
            return leave(), true;
        SetChassisPosture(3);
        SetAnimationHeld(true);
        SetAimMode(3);
        StartOn(ChannelBody, empty ? TAG("swim_on_the_spot_empty") : Gun(h) ? TAG("swim_gun") : eTag(), 0x101, 1.0f);
        return true;
    }
    if (name == TAG("swim")) {
        if (!entering)
            return leave(), true;
        SetAnimationHeld(true);
        SetAimMode(3);
        eTag clip;
        if (empty)
            clip = owner && owner->GetChassis().movementMode == 2 ? TAG("swim_fast_empty") : TAG("swim_empty");
        else if (Gun(h))
            clip = TAG("swim_gun");
        StartOn(ChannelBody, clip, 0x101, m_speedFactor);
        return true;
    }
    if (name == TAG("swim_out_to_squat") || name == TAG("swim_out_to_stand")) {
        if (!entering)
            return leave(), true;
        // The soldier is set on the terrain before the climbing-out clip is chosen, for both ways
        // out.
        if (owner)
            owner->SetOnTerrain();
        if (name == TAG("swim_out_to_stand")) {
            PlayBody(TAG("squat_from_stand_empty"), -1.0f);
            return true;
        }
        // Coming out into a squat uses the same choice of clip as "squat_from_lie", run backwards.
        // Coming out to stand uses the empty-handed clip whatever he holds.
        eTag clip;
        if (h == HandNothing || h == HandSmallItem)
            clip = TAG("lie_from_squat_empty");
        else if (h == HandMgun)
            clip = TAG("lie_from_squat_mgun");
        else if (h == HandSmg || h == HandRifle || h == HandFlameThrower)
            clip = TAG("lie_from_squat_gun");
        else if (h == HandPistol)
            clip = TAG("lie_from_squat_pistol");
        PlayBody(clip, -1.0f);
        SetAnimationHeld(true);
        return true;
    }
    return false;
}

// ---- boarding

bool eFsmHandler::OnBoarding(int32_t layer, const eTag& name, bool entering)
{
    if (layer != -1)
        return false;
    // None of the four names starts a clip here. All but "board" request a pose refresh on
    // entering, so the next base state rebuilds the body's poses.
    if (name != TAG("board") && name != TAG("boarding") && name != TAG("unboarding_to_ground") &&
        name != TAG("unboarding_to_water"))
        return false;
    if (!entering)
        StopChannel(ChannelBody);
    else if (name != TAG("board"))
        m_flags |= FlagPoseRefresh;
    return true;
}

// ---- death, knock-down and corpse

eTag eFsmHandler::ChooseHitReaction()
{
    eHuman* owner = Owner();
    // The repeated entries are weights: step_back_after_body-hit holds three of the nine places
    // and is three times as likely on the first draw as any other. Removing a duplicate changes
    // the odds and the outcome of the synchronised draws.
    std::vector<eTag> list = {TAG("step_back_after_hit"),      TAG("step_back_after_hit_1"),
                              TAG("step_back_after_body-hit"), TAG("step_back_after_body-hit"),
                              TAG("step_back_after_body-hit"), TAG("stand_after_body-hit"),
                              TAG("stand_after_straight_hit"), TAG("stand_after_hit"),
                              TAG("stand_after_hit_1")};
    while (!list.empty()) {
        // A draw of 13 with nine entries gives index 4, a step_back_after_body-hit. If the owner
        // cannot move by that clip, this one entry is erased and the next draw is taken modulo 8,
        // so the loop ends after nine tries at most.
        const size_t index = XRnd::Draw("rnd:h.fsmh.on_die.anm") % list.size();
        if (!owner || owner->CanMoveByAnimation(list[index], nullptr)) {
            XRndTagRing::Record("rnd:h.fsmh.on_die.anm_with_p");
            return list[index];
        }
        list.erase(list.begin() + std::ptrdiff_t(index));
    }
    // Reached once all nine entries have been refused. Two more draws pick one of the four clips
    // that begin with "stand", without asking CanMoveByAnimation again, so the caller gets a name
    // in every case.
    if (XRnd::Symmetric("rnd:h.fsmh.on_die") > 0.0f) {
        const float v = XRnd::Symmetric("rnd:h.fsmh.on_die.1");
        return v > 0.0f ? TAG("stand_after_straight_hit") : TAG("stand_after_body-hit");
    }
    const float v = XRnd::Symmetric("rnd:h.fsmh.on_die.0");
    return v > 0.0f ? TAG("stand_after_hit") : TAG("stand_after_hit_1");
}

bool eFsmHandler::OnDeath(int32_t layer, const eTag& name, bool entering)
{
    if (layer != -1)
        return false;
    eHuman* owner = Owner();
    auto leave = [&]() { StopChannel(ChannelBody); };
    // The chosen name is stored on the owner because "knock_down" and "dead" later hold the pose
    // of that clip. The position command comes after PlayBody, since it acts on the clip just
    // started; a phase of 0 leaves it at its beginning.
    auto dying = [&](const eTag& chosen, float phase) {
        if (!owner)
            return;
        owner->SetLastDyingAnimation(chosen);
        PlayBody(chosen, 1.0f);
        if (phase > 0.0f)
            if (Bone::eAnimationSystem* system = Order::AnimationsOf(owner))
                system->Command(chosen, Bone::ANM_POSITION, phase, 0);
    };
    auto onSwamp = [&]() {
        if (!owner)
            return false;
        // The low byte of the terrain value is the index whose name is compared: 0x0307 is looked
        // up as 0x07.
        const uint16_t types = Scene::GetTerrainType(owner->GetPosition());
        return Scene::GetPPName(types & 0xFF) == TAG("swamp");
    };

    if (name == TAG("throwoff")) {
        if (!entering)
            return leave(), true;
        if (owner && !owner->ThrowAnimation().IsEmpty())
            StartOn(ChannelBody, owner->ThrowAnimation(), 1, owner->ThrowAnimationFactor());
        return true;
    }
    if (name == TAG("throwoff_end")) {
        if (!entering)
            return leave(), true;
        if (owner) {
            // The landing clip is the throw's name with "_end" added, and it also becomes the last
            // dying animation. Without a throw animation the name already stored on the owner is
            // played.
            if (!owner->ThrowAnimation().IsEmpty())
                owner->SetLastDyingAnimation(eTag(owner->ThrowAnimation().Str() + "_end"));
            PlayBody(owner->GetLastDyingAnimation(), 1.0f);
        }
        return true;
    }
    if (name == TAG("stand_kick")) {
        if (!entering) {
            leave();
            // Leaving the reaction tells a foot chassis to skip its next move, after the clip has
            // been stopped. Other chassis types are left alone.
            if (auto* foot = owner ? dynamic_cast<Actor::eChassisFoot*>(&owner->GetChassis()) : nullptr)
                foot->skipNextMove = 1;
            return true;
        }
        PlayBody(ChooseHitReaction(), 1.0f);
        m_flags |= FlagPoseRefresh;
        return true;
    }
    if (name == TAG("lie_kick")) {
        if (!entering)
            return leave(), true;
        PlayBody(TAG("lie_kick"), 1.0f);
        m_flags |= FlagPoseRefresh;
        return true;
    }
    if (name == TAG("stand_knock_down")) {
        if (!entering)
            return leave(), true;
        // Passing nullptr means the queue's starting phase is not wanted, and the clip runs from
        // its beginning. The dying states below do ask for it.
        if (owner)
            dying(ChooseDyingAnimation(StandingQueue(), *owner, owner->GetKillFlags(), nullptr), 0.0f);
        return true;
    }
    if (name == TAG("lie_knock_down") || name == TAG("lie_dying")) {
        if (!entering)
            return leave(), true;
        if (owner) {
            // The name test comes first, so the terrain is looked up only for "lie_dying". A
            // soldier who is merely knocked down gets lie_die even on a swamp.
            const bool drown = name == TAG("lie_dying") && onSwamp();
            dying(drown ? TAG("lie_die_drowin") : TAG("lie_die"), 0.0f);
        }
        return true;
    }
    if (name == TAG("knock_down")) {
        if (!entering)
            return leave(), true;
        // The pose is held only while the machine has not stepped yet, when no earlier state of it
        // can have played the fall. Later on, the body keeps what the knock-down clip left.
        if (owner && GetMachine() && !GetMachine()->HasStepped())
            HoldPose(owner->GetLastDyingAnimation(), 0x400);
        return true;
    }
    if (name == TAG("stand_dying") || name == TAG("squat_dying")) {
        if (!entering)
            return leave(), true;
        if (!owner)
            return true;
        // On a swamp a standing soldier gets the fixed clip and the dying queue is not consulted.
        // Squatting soldiers go to their queue on any ground.
        if (name == TAG("stand_dying") && onSwamp()) {
            dying(TAG("stand_die_drowin"), 0.0f);
            return true;
        }
        float phase = 0.0f;
        eAnimationQueue& queue = name == TAG("stand_dying") ? StandingQueue() : SquattingQueue();
        dying(ChooseDyingAnimation(queue, *owner, owner->GetKillFlags(), &phase), phase);
        return true;
    }
    if (name == TAG("swim_dying")) {
        if (!entering)
            leave();
        return true;
    }
    if (name == TAG("dead")) {
        if (!entering)
            return leave(), true;
        // Movement type 3 adds the water pose first; the last dying animation is then held in
        // either case. The chassis takes posture 1, the same as a lying soldier's.
        if (owner && owner->GetChassis().movementType == 3) {
            m_wait = true;
            PoseBody(TAG("pose_die_water"));
        }
        if (owner)
            HoldPose(owner->GetLastDyingAnimation(), 0x4400);
        SetChassisPosture(1);
        return true;
    }
    if (name == TAG("corpse_drag")) {
        if (!entering)
            return leave(), true;
        // Storing corpse_drop as the last dying animation means that a later "dead" state holds
        // the pose of the dropped body and not that of the original fall.
        if (owner)
            owner->SetLastDyingAnimation(TAG("corpse_drop"));
        HoldPose(TAG("pose_corpse"), 0x200);
        return true;
    }
    if (name == TAG("corpse_drop")) {
        if (!entering)
            return leave(), true;
        PlayBody(TAG("corpse_drop"), 1.0f);
        return true;
    }
    return false;
}

// ---- drop and pickup

bool eFsmHandler::OnDropPickup(int32_t layer, const eTag& name, bool entering)
{
    if (layer != -1)
        return false;
    eHuman* owner = Owner();
    const int h = m_handKind;
    auto leave = [&]() { StopChannel(ChannelBody); };
    // Gives null when there is no owner, when the right hand is empty, or when the entity in it is
    // not a human. The callers test the result before they touch its machine.
    auto carried = [&]() -> eHuman* {
        return owner ? dynamic_cast<eHuman*>(Inventory::GetRightHandEntity(owner)) : nullptr;
    };
    if (name == TAG("stand_drop")) {
        if (!entering)
            return leave(), true;
        if (h == HandItemIn2Hands) {
            PlayBody(TAG("stand_pick_2hand_end"), -1.0f);
        } else if (h == HandHuman) {
            // The carried body's own machine is given the "dead" request and updated at once, so
            // it has changed state before the carrier's drop clip starts.
            if (eHuman* body = carried(); body && body->HasFsm()) {
                body->GetFsm().SetRequestValue(TAG("dead"), 0);
                body->GetFsm().Update();
            }
            PlayBody(TAG("stand_drop_corpse"), 1.0f);
        } else {
            PlayBody(TAG("stand_pick_small_end"), -1.0f);
        }
        return true;
    }
    if (name == TAG("stand_drop_end")) {
        if (!entering)
            return leave(), true;
        PlayBody(TAG("stand_pick_small_end"), 1.0f);
        return true;
    }
    if (name == TAG("stand_pickup")) {
        if (!entering)
            return leave(), true;
        // At this point the item still lies on the ground, so the choice uses m_pickupKind.
        // "stand_pickup_end" uses the held kind, as the item should be in the hand by then.
        PlayBody(m_pickupKind == HandItemIn2Hands ? TAG("stand_pick_2hand_begin") : TAG("stand_pick_small_begin"),
                 1.0f);
        m_flags |= FlagPoseRefresh;
        return true;
    }
    if (name == TAG("stand_pickup_end")) {
        if (!entering)
            return leave(), true;
        // A picked-up body has its "corpse" request set to 0, but only if the request is active.
        // Its machine is not updated here, in contrast to the drop.
        if (h == HandHuman)
            if (eHuman* body = carried(); body && body->HasFsm() && body->GetFsm().GetRequestStatus(TAG("corpse")))
                body->GetFsm().SetRequestValue(TAG("corpse"), 0);
        PlayBody(h == HandItemIn2Hands ? TAG("stand_pick_2hand_end") : TAG("stand_pick_small_end"), 1.0f);
        return true;
    }
    if (name == TAG("lie_drop") || name == TAG("lie_drop_end")) {
        if (!entering)
            return leave(), true;
        // The end of the lying pick-up clip serves three states: backwards for putting an item
        // down, and forwards for drawing the hand back after a drop or a pick-up.
        PlayBody(TAG("lie_take_item_end"), name == TAG("lie_drop") ? -1.0f : 1.0f);
        return true;
    }
    if (name == TAG("lie_pickup") || name == TAG("lie_pickup_end")) {
        if (!entering)
            return leave(), true;
        PlayBody(name == TAG("lie_pickup") ? TAG("lie_take_item_begin") : TAG("lie_take_item_end"), 1.0f);
        return true;
    }
    return false;
}

// ---- bazooka

bool eFsmHandler::OnBazooka(int32_t layer, const eTag& name, bool entering)
{
    if (layer != -1)
        return false;
    eHuman* owner = Owner();
    // The names are tested together first, so that leaving any of them shares a single stop. The
    // last branch below can then treat whatever remains as reload or unload.
    const bool known = name == TAG("stand_bazooka_pick") || name == TAG("stand_bazooka_drop") ||
                       name == TAG("stand_bazooka_aim_prepare") || name == TAG("stand_bazooka_recoil") ||
                       name == TAG("stand_bazooka_reload") || name == TAG("stand_bazooka_unload");
    if (!known)
        return false;
    if (!entering) {
        StopChannel(ChannelBody);
        return true;
    }
    if (name == TAG("stand_bazooka_pick")) {
        // The inventory is signalled before the draw begins. Dropping plays the same clip
        // backwards and sends no signal.
        SignalInventory();
        PlayBody(TAG("stand_take_bazooka"), 1.0f);
    } else if (name == TAG("stand_bazooka_drop")) {
        PlayBody(TAG("stand_take_bazooka"), -1.0f);
    } else if (name == TAG("stand_bazooka_aim_prepare")) {
        SetAimMode(0);
        // The wait flag goes on before the pose, as in the other aim-prepare states. The pose is
        // named directly instead of coming from the stance's set.
        m_wait = true;
        PoseBody(TAG("pose_stand_bazooka"));
    } else if (name == TAG("stand_bazooka_recoil")) {
        PlayBody(TAG("stand_fire_bazooka"), 1.0f);
    } else {
        // Both directions raise their own event and share one clip, forwards to reload and
        // backwards to unload.
        const bool reload = name == TAG("stand_bazooka_reload");
        RaiseEvent(owner, reload ? "reload" : "unload");
        SetAimMode(4);
        PlayBody(TAG("stand_reload_bazooka"), reload ? 1.0f : -1.0f);
    }
    return true;
}

} // namespace Human
