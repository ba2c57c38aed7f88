// The soldier's stance poses, gaits, throws and side steps: the weapon- and
// posture-specific names the families play, built from the hand kind, the
// alert, walked and rushed flags and the variant counter, which makes idle
// soldiers of one squad stand in different poses.
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanFsmHandler.h"
#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eMainLoop.h"
#include "core/eTags.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponry.h"

#include <cmath>

namespace Human {

namespace {

// One stand set: up-pose (poses 0 and 2), down-pose (1 and 3), fire up, fire down.
struct eStandSet
{
    // The names stay plain literals here; Fill turns them into tags when a set is chosen.
    const char* up;
    const char* down;
    const char* fireUp;
    const char* fireDown;
};

const eStandSet kGun{"pose_stand_fire_gun_up", "pose_stand_fire_gun_down", "stand_fire_gun_up", "stand_fire_gun_down"};
const eStandSet kGun1{"pose_stand_fire_gun_up_1", "pose_stand_fire_gun_down_1", "stand_fire_gun_up_1",
                      "stand_fire_gun_down_1"};
const eStandSet kAssault{"pose_stand_assault-fire_gun_up", "pose_stand_assault-fire_gun_down",
                         "stand_assault-fire_gun_up", "stand_assault-fire_gun_down"};
const eStandSet kAssault1{"pose_stand_assault-fire_gun_up_1", "pose_stand_assault-fire_gun_down_1",
                          "stand_assault-fire_gun_up_1", "stand_assault-fire_gun_down_1"};
const eStandSet kMgun{"pose_stand_fire_mgun_up", "pose_stand_fire_mgun_down", "stand_fire_mgun_up",
                      "stand_fire_mgun_down"};
const eStandSet kMgun1{"pose_stand_fire_mgun_up_1", "pose_stand_fire_mgun_down_1", "stand_fire_mgun_up_1",
                       "stand_fire_mgun_down_1"};
const eStandSet kRifle{"pose_stand_fire_rifle_up", "pose_stand_fire_rifle_down", "stand_fire_rifle_up",
                       "stand_fire_rifle_down"};
const eStandSet kAssaultRifle{"pose_stand_assault-fire_rifle_up", "pose_stand_assault-fire_rifle_down",
                              "stand_assault-fire_rifle_up", "stand_assault-fire_rifle_down"};
const eStandSet kPistol{"pose_stand_fire_pistol_up", "pose_stand_fire_pistol_down", "stand_fire_pistol_up",
                        "stand_fire_pistol_down"};
const eStandSet kPistol1{"pose_stand_fire_pistol_up_1", "pose_stand_fire_pistol_down_1", "stand_fire_pistol_up_1",
                         "stand_fire_pistol_down_1"};
const eStandSet kPistol2{"pose_stand_fire_pistol_up_2", "pose_stand_fire_pistol_down_2", "stand_fire_pistol_up_2",
                         "stand_fire_pistol_down_2"};

// Writes all of slots 0 to 5, so a later Fill fully replaces an earlier one. The stand builder
// relies on this: it fills a default set first and then overrides it for some variants.
void Fill(eStancePoses& out, const eStandSet& set)
{
    out.names[0] = out.names[2] = eTag(set.up);
    out.names[1] = out.names[3] = eTag(set.down);
    out.names[4] = eTag(set.fireUp);
    out.names[5] = eTag(set.fireDown);
}

// Pose 0 empty and pose 1 the look pose; the fire animations stay.
void Look(eStancePoses& out, const char* pose)
{
    // Slots 2 and 3 also keep the pair of the preceding Fill. ApplyStancePoses, which plays slots
    // 0 and 1, therefore shows the look pose, while ShowStancePoses, which plays 2 and 3, still
    // shows the weapon pose.
    out.names[0] = eTag();
    out.names[1] = eTag(pose);
}

// A squat set: poses 1 and 3 and the fire animation down.
void Squat(eStancePoses& out, const char* pose, const char* fire)
{
    // Slots 0, 2 and 4 are not touched and stay as the caller's Clear left them. A null fire name
    // empties slot 5.
    out.names[1] = out.names[3] = eTag(pose);
    out.names[5] = fire ? eTag(fire) : eTag();
}

} // namespace

// Caches the built set in m_poses. Repeating the current stance returns early and leaves the
// variant counter alone, so a soldier keeps his pose from call to call. A change of hand kind,
// small item or flags shows up here only with a new stance or with FlagStanceRebuild set.
void eFsmHandler::SelectStance(int stance)
{
    if (!(m_flags & FlagStanceRebuild) && stance == m_stance)
        return;
    // The request is used up by one rebuild; the next call with the same stance returns early
    // again.
    m_flags &= ~uint32_t(FlagStanceRebuild);
    m_stance = stance;
    BuildStance(stance, m_poses);
}

// Writes only to the set it is given, so it serves both the cached poses and a scratch set. The
// builders may still step m_variant. An unknown stance is built as standing.
void eFsmHandler::BuildStance(int stance, eStancePoses& out)
{
    switch (stance) {
    case StanceSnipe:
        BuildSnipePoses(out);
        break;
    case StanceSquat:
        BuildSquatPoses(out);
        break;
    case StanceLie:
        BuildLiePoses(out);
        break;
    default:
        BuildStandPoses(out);
        break;
    }
}

// Plays the cached slots 0 and 1. Slot 0 can be an empty tag, as after Look, and is passed on all
// the same.
void eFsmHandler::ApplyStancePoses(int stance)
{
    SelectStance(stance);
    PoseBody(m_poses.names[0]);
    PoseBody(m_poses.names[1]);
}

// Builds into a scratch set, so m_poses and m_stance stay as they were. The variant counter is
// shared, though: for a standing rifleman at 4 this call uses 5, and the next rebuild of the
// stance uses 6.
void eFsmHandler::ShowStancePoses(int stance)
{
    eStancePoses scratch;
    BuildStance(stance, scratch);
    PoseBody(scratch.names[2]);
    PoseBody(scratch.names[3]);
}

void eFsmHandler::BuildStandPoses(eStancePoses& out)
{
    // The carried-item cases below set slot 1 only and count on the others being empty.
    out.Clear();
    const bool alert = (m_flags & FlagAlert) != 0, walked = (m_flags & FlagWalked) != 0,
               rushed = (m_flags & FlagRushed) != 0;
    // A reference, so each ++c below moves the member counter on. Only the weapon cases other than
    // the rocket launcher step it.
    int& c = m_variant;
    switch (m_handKind) {
    case HandNothing:
    case HandSmallItem:
        out.names[0] = out.names[2] = eTag(HasStrap() ? "pose_stand_strap_1" : "pose_stand_empty_1");
        out.names[1] = out.names[3] = eTag("pose_stand_down");
        // The binocular changes slots 2 and 3 only: ApplyStancePoses still gives the empty-handed
        // stand, ShowStancePoses the watching pose.
        if (m_smallKind == SmallBinocular) {
            out.names[2] = eTag("pose_watch_binocular");
            out.names[3] = eTag();
        }
        break;
    case HandRocketLauncher:
        out.names[1] = eTag("pose_stand_bazooka");
        break;
    case HandItemIn1Hand:
        out.names[1] = eTag("pose_stand_1hand");
        break;
    case HandItemIn2Hands:
        out.names[1] = eTag("pose_stand_2hand");
        break;
    case HandHuman:
        out.names[1] = eTag("pose_stand_corpse");
        break;
    case HandFlag:
        out.names[1] = eTag("pose_stand_flag");
        break;
    case HandMgun:
    case HandFlameThrower:
        // The counter is stepped before it is used. From 4 it becomes 5: an alert soldier gets
        // kMgun1 by 5 % 2 = 1, and a calm one also gets kMgun1 by 5 % 4 = 1.
        ++c;
        if (alert) {
            Fill(out, c % 2 == 0 ? kMgun : kMgun1);
        } else {
            Fill(out, kMgun);
            // Remainder 0 keeps the kMgun set filled above. Remainders 2 and 3 replace only its
            // first two slots, so the fire names remain.
            switch (c % 4) {
            case 1:
                Fill(out, kMgun1);
                break;
            case 2:
                Look(out, "pose_stand_look_around_gun_1");
                break;
            case 3:
                Look(out, "pose_stand_gun_aside_2");
                break;
            default:
                break;
            }
        }
        // The flame thrower borrows the machine gun poses but has no fire animations of its own,
        // so both fire slots are emptied after the choice.
        if (m_handKind == HandFlameThrower)
            out.names[4] = out.names[5] = eTag();
        break;
    case HandSmg:
        ++c;
        // The order of the tests matters. Alert and walked must come before the looser "alert or
        // rushed", which would otherwise catch it. A calm soldier with both walked and rushed set
        // takes this first branch.
        if (!alert && walked) {
            Fill(out, kGun);
            // The two nulls keep the index equal to k; remainders 0 and 1 are served by Fill, so a
            // null never reaches Look.
            static const char* const kLooks[] = {nullptr, nullptr, "pose_stand_look_around_gun_1",
                                                 "pose_stand_gun_aside", "pose_stand_gun_aside_1",
                                                 "pose_stand_gun_aside_2"};
            const int k = c % 6;
            if (k == 0)
                Fill(out, kGun1);
            else if (k == 1)
                Fill(out, kGun);
            else
                Look(out, kLooks[k]);
        } else if (alert && walked) {
            // Four sets here against three in the next branch. With the counter at 7 this one
            // gives kGun (7 % 4 = 3), the next kAssault (7 % 3 = 1).
            static const eStandSet* const kSets[] = {&kAssault1, &kAssault, &kGun1, &kGun};
            Fill(out, *kSets[c % 4]);
        } else if (alert || rushed) {
            static const eStandSet* const kSets[] = {&kAssault1, &kAssault, &kGun1};
            Fill(out, *kSets[c % 3]);
        } else {
            Fill(out, kGun);
            static const char* const kLooks[] = {nullptr,
                                                 "pose_stand_look_around_gun_1",
                                                 "pose_stand_look_around_gun",
                                                 "pose_stand_gun_aside",
                                                 "pose_stand_gun_aside_1",
                                                 "pose_stand_gun_aside_2"};
            // The null entry means no look pose: at 6 the kGun set stays whole, at 7 the soldier
            // looks around.
            if (const char* look = kLooks[c % 6])
                Look(out, look);
        }
        break;
    case HandRifle:
        ++c;
        if (alert) {
            Fill(out, c % 2 == 0 ? kRifle : kAssaultRifle);
        } else {
            Fill(out, kRifle);
            static const char* const kLooks[] = {nullptr, nullptr, "pose_stand_look_around_gun_1",
                                                 "pose_stand_gun_aside", "pose_stand_gun_aside_1",
                                                 "pose_stand_gun_aside_2"};
            const int k = c % 6;
            // Remainder 0 keeps kRifle. A counter of 13 gives 1 and the assault set, 14 gives 2
            // and the first look pose; four of six variants are look poses.
            if (k == 1)
                Fill(out, kAssaultRifle);
            else if (k >= 2)
                Look(out, kLooks[k]);
        }
        break;
    case HandPistol:
        ++c;
        if (alert) {
            static const eStandSet* const kSets[] = {&kPistol, &kPistol1, &kPistol2};
            Fill(out, *kSets[c % 3]);
        } else {
            Fill(out, kPistol);
            // Of the calm variants, 0 keeps kPistol, 1 takes kPistol2, and 2 stands as if
            // empty-handed in slots 0 and 1 while slots 2 to 5 keep the pistol names.
            const int k = c % 3;
            if (k == 1) {
                Fill(out, kPistol2);
            } else if (k == 2) {
                out.names[0] = eTag("pose_stand_empty_1");
                out.names[1] = eTag("pose_stand_down");
            }
        }
        break;
    default:
        break;
    }
}

// Never steps the variant counter: the hand kinds that do so when standing are all handled here,
// and the rest fall through to the stand builder. The fire slots come out empty for every hand
// kind.
void eFsmHandler::BuildSnipePoses(eStancePoses& out)
{
    const int h = m_handKind;
    if (h == HandNothing || h == HandSmallItem) {
        out.Clear();
        out.names[1] = out.names[3] =
            eTag(m_smallKind == SmallBinocular ? "pose_watch_binocular" : "pose_stand_empty_1");
    } else if (h == HandMgun || h == HandSmg || h == HandRifle || h == HandFlameThrower) {
        out.Clear();
        out.names[1] = out.names[3] = eTag("pose_snipe_gun");
    } else if (h == HandPistol) {
        out.Clear();
        out.names[0] = out.names[2] = eTag("pose_snipe_pistol");
        out.names[1] = out.names[3] = eTag("pose_stand_gun_down");
    } else {
        BuildStandPoses(out);
    }
}

void eFsmHandler::BuildSquatPoses(eStancePoses& out)
{
    out.Clear();
    // Walking and rushing count alike when squatting, unlike in the stand poses.
    const bool alert = (m_flags & FlagAlert) != 0, moved = (m_flags & (FlagWalked | FlagRushed)) != 0;
    int& c = m_variant;
    switch (m_handKind) {
    case HandNothing:
    case HandSmallItem:
        out.names[1] = out.names[3] = eTag("pose_squat_empty");
        // Only slot 3 changes, so the binocular appears through ShowStancePoses and not through
        // ApplyStancePoses.
        if (m_smallKind == SmallBinocular)
            out.names[3] = eTag("pose_squat_watch_binocular");
        break;
    case HandRocketLauncher:
        Squat(out, "pose_squat_bazooka", "squat_fire_bazooka");
        break;
    case HandMgun:
        Squat(out, "pose_squat_fire_gun", "squat_fire_gun");
        break;
    case HandFlameThrower:
        Squat(out, "pose_squat_fire_gun", nullptr);
        break;
    case HandSmg:
    case HandRifle: {
        const bool smg = m_handKind == HandSmg;
        // The counter moves only for an alert soldier who has moved; otherwise the plain fire pose
        // is fixed. One step in three is plain: 7 becomes 8, and 8 % 3 = 2 gives the plain pose,
        // while 9 and 10 give the assault pose.
        if (alert && moved) {
            ++c;
            if (c % 3 == 2)
                Squat(out, smg ? "pose_squat_fire_gun" : "pose_squat_fire_rifle",
                      smg ? "squat_fire_gun" : "squat_fire_rifle");
            else
                Squat(out, smg ? "pose_squat_assault-fire_gun" : "pose_squat_assault-fire_rifle",
                      smg ? "squat_assault-fire_gun" : "squat_assault-fire_rifle");
        } else {
            Squat(out, smg ? "pose_squat_fire_gun" : "pose_squat_fire_rifle", smg ? "squat_fire_gun" : "squat_fire_rifle");
        }
        break;
    }
    case HandPistol:
        ++c;
        // Alert, one step in three takes the unnumbered pose; calm, every second one does. At 6 an
        // alert soldier gets it (6 % 3 = 0), a calm one gets the "_1" pose (6 % 2 = 0).
        if (alert ? c % 3 == 0 : c % 2 == 1)
            Squat(out, "pose_squat_fire_pistol", "squat_fire_pistol");
        else
            Squat(out, "pose_squat_fire_pistol_1", "squat_fire_pistol_1");
        break;
    default:
        break;
    }
}

// Has no variants, so it neither reads nor steps the counter. Slots 0, 2 and 4 stay empty, and
// hand kinds without a case, such as carried items or the flag, get a fully empty set.
void eFsmHandler::BuildLiePoses(eStancePoses& out)
{
    out.Clear();
    auto lie = [&out](const char* pose, const char* fire) {
        out.names[1] = out.names[3] = eTag(pose);
        out.names[5] = fire ? eTag(fire) : eTag();
    };
    switch (m_handKind) {
    case HandNothing:
    case HandSmallItem:
        lie("pose_lie_empty", nullptr);
        if (m_smallKind == SmallBinocular)
            out.names[3] = eTag("pose_lie_watch_binocular");
        break;
    case HandRocketLauncher:
        lie("pose_lie_bazooka", "lie_fire_bazooka");
        break;
    case HandMgun:
        lie("pose_lie_mgun", "lie_fire_mgun");
        break;
    case HandSmg:
    case HandRifle:
        lie("pose_lie_gun", "lie_fire_gun");
        break;
    case HandPistol:
        lie("pose_lie_pistol", "lie_fire_pistol");
        break;
    case HandFlameThrower:
        lie("pose_lie_gun", nullptr);
        break;
    default:
        break;
    }
}

// Mode 1 stands in when there is no owner or his chassis is not present. In multiplayer mode 2
// turns into 4, so BuildGait never picks the run_fast clips there and uses the run_bow ones
// instead.
int eFsmHandler::GaitMovementKind() const
{
    const eHuman* owner = Owner();
    int m = owner && owner->GetChassis().IsPresent() ? owner->GetChassis().movementMode : 1;
    if (m == 2 && Core::IsMultiplayerGame())
        m = 4;
    return m;
}

// Reads the variant counter without stepping it, so the gait follows the last stance build and
// repeated calls agree while the state is unchanged. Hand kinds with a fixed gait return first,
// before the movement mode is looked at.
eGait eFsmHandler::BuildGait()
{
    eGait gait;
    const int h = m_handKind, m = GaitMovementKind(), c = m_variant;
    const bool strap = HasStrap(), alert = (m_flags & FlagAlert) != 0;
    auto set = [&gait](const char* upper, const char* lower) {
        gait.upper = upper ? eTag(upper) : eTag();
        gait.lower = lower ? eTag(lower) : eTag();
    };
    switch (h) {
    case HandItemIn1Hand:
    case HandItemIn2Hands:
    case HandHuman:
        // A carrier has one clip, placed in upper, with lower left at its default; the movement
        // mode plays no part.
        gait.single = true;
        gait.upper = eTag(h == HandItemIn1Hand ? "walk_1hand" : h == HandItemIn2Hands ? "walk_2hand" : "walk_corpse");
        return gait;
    case HandFlag:
        set("run_flag_up", "run_flag_down");
        return gait;
    default:
        break;
    }
    // Any other mode gives the default gait. The check also protects the rocket launcher tables
    // below, which are indexed by m after testing only its upper bound.
    if (m < 0 || m > 7)
        return gait;
    if (h == HandNothing || h == HandSmallItem) {
        switch (m) {
        case 0:
            // Only in this mode does the strap change the lower clip as well as the upper one.
            strap ? set("run_slow_strap_up", "run_slow_down_1") : set("run_slow_empty_up", "run_slow_down");
            break;
        case 1:
            set(strap ? "run_strap_up" : "run_empty_up", "run_down");
            break;
        case 2:
            set(strap ? "run_fast_strap_up" : "run_fast_empty_up", "run_fast_down");
            break;
        case 4:
        case 5:
            set("run_bow_tocover_up", "run_bow_tocover_down");
            break;
        default:
            set(strap ? "walk_strap_up" : "walk_empty_up", "walk_down");
            break;
        }
    } else if (h == HandRocketLauncher) {
        static const char* const kUpper[] = {"run_slow_gun_up", "run_gun_up", "run_fast_gun_rhand_up"};
        static const char* const kLower[] = {"run_slow_down_1", "run_down", "run_fast_down"};
        if (m <= 2) {
            set(kUpper[m], kLower[m]);
        } else if (m == 4 || m == 5) {
            set("run_bow_gun_tocover_up", "run_bow_gun_tocover_down");
        } else {
            // Modes 3, 6 and 7 have no moving upper clip for this weapon: the standing pose goes
            // into upper, poseOnly marks it, and only the lower clip walks.
            gait.poseOnly = true;
            set("pose_stand_bazooka", m == 3 ? "walk_down" : m == 6 ? "walk_spot_gun_down_1" : "walk_spot_gun_down");
        }
    } else if (h == HandPistol) {
        switch (m) {
        case 0:
            set("run_slow_empty_up", "run_slow_down");
            break;
        case 1:
            set("run_empty_up", "run_down");
            break;
        case 2:
            set("run_fast_empty_up", "run_fast_down");
            break;
        case 3:
            set("walk_empty_up", "walk_down");
            break;
        case 4:
        case 5:
            set("run_bow_tocover_up", "run_bow_tocover_down");
            break;
        default:
            set("walk_spot_pistol_up", "walk_spot_pistol_down");
            break;
        }
    } else {
        // Reached by the machine gun, smg, rifle and flame thrower, and by any hand kind not
        // handled above.
        switch (m) {
        case 0:
            set("run_slow_gun_up", "run_slow_down_1");
            break;
        case 1:
            set("run_gun_up", "run_down");
            break;
        case 2: {
            static const eTag kAtRifle("at_rifle");
            const eHuman* owner = Owner();
            // The at_rifle tag forces the right-hand carry. Otherwise a calm soldier has it for
            // two variants in three and an alert one for the remaining third: with c = 7, 7 % 3 is
            // not 0, so calm gives the right-hand clip and alert the other.
            const bool rhand = (owner && owner->GetHeldItemTags().Contains(kAtRifle)) || ((c % 3 != 0) != alert);
            set(rhand ? "run_fast_gun_rhand_up" : "run_fast_gun_up", "run_fast_down");
            break;
        }
        case 3:
            set("walk_gun_up", "walk_down");
            break;
        case 4:
            set("run_bow_gun_tocover_up", "run_bow_gun_tocover_down");
            break;
        case 5:
            set("run_bow_gun_up", "run_bow_gun_down");
            break;
        case 6:
        // Mode 7 jumps here for the machine gun, which has one clip pair for both modes.
        spot:
            if (h == HandMgun) {
                set("walk_spot_mgun_up", "walk_spot_mgun_down");
            } else {
                switch (c % 3) {
                case 0:
                    set("walk_spot_gun_up", "walk_spot_gun_down");
                    break;
                case 1:
                    set("walk_spot_gun_up_2", "walk_spot_gun_down_2");
                    break;
                default:
                    set("walk_spot_gun_half-mast_up", "walk_spot_gun_half-mast_down");
                    break;
                }
            }
            break;
        default:
            if (h == HandMgun)
                goto spot;
            // The other weapons alternate by parity in mode 7: c = 7 gives the belt clips.
            if (c % 2 == 0)
                set("walk_spot_gun_up_1", "walk_spot_gun_down_1");
            else
                set("walk_spot_gun_belt_up", "walk_spot_gun_belt_down");
            break;
        }
    }
    return gait;
}

// Measures from the aim bone of the current weapon, or from the owner's position if there is no
// bone, to the weapon's target. The result is a style for ThrowName; without an owner it is 1.
int eFsmHandler::ChooseThrowStyle()
{
    eHuman* owner = Owner();
    if (!owner)
        return 1;
    // Without a weapon and its target the distance counts as none: the
    // nearest style of each grenade.
    float d = 0.0f;
    if (Actor::eWeapon* weapon = owner->GetWeaponry().GetCurrentWeapon()) {
        eBone* bone = weapon->GetAimer().GetAimBone();
        const Vector3 from = bone ? bone->GetWorldPosition() : owner->GetPosition();
        const Vector3 to = weapon->GetTarget().GetPosition();
        const Vector3 delta = to - from;
        // World length is divided by 20: a target 200 units away gives d = 10, so the limits 5, 10
        // and 20 in ThrowStyleFor stand for 100, 200 and 400 world units.
        d = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z) * 0.05f;
    }
    return ThrowStyleFor(owner->GetHeldItemTags(), d);
}

// The groups are tested in order and the first with a matching tag decides; tags in no group give
// 1. At d = 8 an "f1" gives 1, an "rpg40" 1 and an "m24x5" 3.
int ThrowStyleFor(const eTags& tags, float d)
{
    auto any = [&tags](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (tags.Contains(eTag(name)))
                return true;
        return false;
    };
    if (any({"m24", "f1", "mk1", "m39", "m61"})) {
        XRndTagRing::Record("rnd:h.fsmh.throwg");
        // A negative d fails this test but passes the next, so it gives 1 in this group and 3 in
        // the two below.
        if (d >= 0.0f && d <= 5.0f)
            return 0;
        if (d <= 10.0f)
            return 1;
        // The random draw happens only for d above 10 and up to 20, so the number of draws depends
        // on the distance.
        if (d <= 20.0f)
            return XRnd::Symmetric("rnd:h.fsmh.throwg.v") >= 0.0f ? 2 : 1;
        return 3;
    }
    if (any({"rpg40", "rpg43", "pwm1"}))
        return d >= 0.0f && d <= 10.0f ? 1 : 3;
    if (any({"m24x5"}))
        return d >= 0.0f && d <= 5.0f ? 1 : 3;
    return 1;
}

namespace {

// Gives the stem to which the callers add "_begin" or "_end". The small kind and style count only
// for a small item in hand. Null means this small item has no throw, and the callers then play
// nothing.
const char* ThrowName(int h, int s, int style, bool begin)
{
    (void)begin;
    if (h != HandSmallItem)
        return "stand_throw_1hand";
    switch (s) {
    case SmallNothing:
        return "stand_throw_small";
    case SmallGrenade: {
        static const char* const kStyles[] = {"stand_throw_grenade_1", "stand_throw-side_grenade",
                                              "stand_throw_grenade_2", "stand_throw_grenade"};
        // The clamp keeps an out-of-range style inside the table of four.
        return kStyles[std::clamp(style, 0, 3)];
    }
    case SmallChicken:
        return "stand_throw_grenade_1";
    case SmallKnife:
    case SmallAxe:
        return style == 0 ? "stand_front_throw_knife_1" : "stand_back_throw_knife";
    default:
        return nullptr;
    }
}

} // namespace

// Chooses and stores the style before the name is built, so that PlayThrowEnd can find the
// matching second half. Only grenades, knives and axes set a style; the other names do not depend
// on it.
void eFsmHandler::PlayThrowBegin()
{
    const int h = m_handKind, s = m_smallKind;
    if (h == HandSmallItem && s == SmallGrenade) {
        SetThrowStyle(ChooseThrowStyle());
    } else if (h == HandSmallItem && (s == SmallKnife || s == SmallAxe)) {
        // Below 0.5 the style is 0, the front throw, otherwise 1, the back throw.
        const float u = XRnd::Fraction("rnd:h.fsmh.throwb");
        if (u < 0.5f)
            XRndTagRing::Record("rnd:h.fsmh.throwb.1");
        SetThrowStyle(u < 0.5f ? 0 : 1);
    }
    if (const char* stem = ThrowName(h, s, ThrowStyle(), true))
        PlayBody(eTag(std::string(stem) + "_begin"), 1.0f);
}

// Makes no new choice. The name comes from the hand kind, small kind and style at the time of this
// call, so these must still be as PlayThrowBegin left them for the two halves to belong together.
void eFsmHandler::PlayThrowEnd()
{
    if (const char* stem = ThrowName(m_handKind, m_smallKind, ThrowStyle(), false))
        PlayBody(eTag(std::string(stem) + "_end"), 1.0f);
}

// A negative direction plays a "stand_" clip and passes the direction itself as the second
// argument; zero or more plays a "pose_" clip with 350. So -1 to the right with a rifle plays
// "stand_step_aside_right_gun" with -1.
void eFsmHandler::PlayStepAside(int direction, bool right)
{
    const int h = m_handKind;
    // The pistol and the rocket launcher do not count as guns here and use the names without the
    // suffix.
    const bool gun = h == HandMgun || h == HandSmg || h == HandRifle || h == HandFlameThrower;
    std::string name = direction < 0 ? (right ? "stand_step_aside_right" : "stand_step_aside_left")
                                     : (right ? "pose_step_aside_right" : "pose_step_aside_left");
    if (gun)
        name += "_gun";
    PlayBody(eTag(name), direction < 0 ? float(direction) : 350.0f);
}

} // namespace Human
