// The demo soldier's animations in the binary animation format, and the
// bone description that plays them:
// - "/anim/demo/soldier_walk.anm": a walk cycle of 33 frames (0 to 32, the
//   last the same pose as the first, so a loop runs on without a seam), keys
//   every fourth frame: the legs and arms swing about the sideways axis in
//   opposite phases and the pelvis bobs twice a cycle, the upper body still;
// - "/anim/demo/soldier_aim.anm": two frames, the rest pose and the soldier
//   aiming with both arms raised forward, the spine turned;
// - "/anim/demo/soldier_look.anm": 17 frames, keys every fourth: only the
//   head turns, to the left and back to the rest pose;
// - "/anim/demo/soldier_animated.bone": the soldier of "/mesh/demo/soldier.bone"
//   with an "Animation" block: the looping sequence "walk", the blends "aim"
//   (to the aiming pose) and "rest" (back to the rest pose), the sequence
//   "look_around" (the head turns to one side and back; the officer's idle
//   list plays it forwards and backwards), and the boarding sequences
//   "board_step_up", "board_crouch" and "board_sit";
// - "/anim/demo/soldier_board_*.anm": the three boarding moves;
// - "/anim/demo/soldier_<clip>.anm": short clips under every name the
//   soldier's animation handler reaches in the demo (poses, gaits, idles,
//   smoking, firing, reloading, posture changes, hits and the 35 dying
//   names), listed in the bone description's "Animation" block.
// The bone names and rest positions are those of the soldier's bone file.
#include "eAssetTool.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace AssetTool {

namespace {

constexpr float kTwoPi = 6.2831853f;

// The soldier's bones with their rest positions (units) in its bone file.
struct eRestBone
{
    const char* name;
    float position[3];
};
constexpr eRestBone kBones[] = {
    {"pelvis", {0, 0, 18}}, {"spine", {0, 0, -9}},    {"head", {0, 0, 10}},   {"arm_l", {0, 4.5f, 9}},
    {"arm_r", {0, -4.5f, 9}}, {"leg_l", {0, 2, 0}}, {"leg_r", {0, -2, 0}}, {"right_hand", {0, 0, -8}},
};
constexpr int kBoneCount = int(sizeof kBones / sizeof kBones[0]);
enum eBoneIndex { Pelvis, Spine, Head, ArmL, ArmR, LegL, LegR, HandR };

// A bone's key: a turn about an axis and a position.
struct eKey
{
    float axis[3] = {0, 0, 1};
    float angle = 0.0f;
    float position[3] = {0, 0, 0};
};
using ePose = std::vector<eKey>;

ePose RestPose()
{
    ePose pose(kBoneCount);
    for (int b = 0; b < kBoneCount; ++b)
        std::memcpy(pose[size_t(b)].position, kBones[b].position, sizeof kBones[b].position);
    return pose;
}

void Turn(eKey& key, float x, float y, float z, float angle)
{
    key.axis[0] = x;
    key.axis[1] = y;
    key.axis[2] = z;
    key.angle = angle;
}

// Little-endian writing of the ".anm" layout with "FRM2" frame chunks.
class eAnimationFile
{
public:
    eAnimationFile(int frames)
    {
        m_bytes = "EANM";
        Put32(0x30000);
        m_bytes += "FRMS";
        Put32(uint32_t(frames));
        m_bytes += "BMAP";
        Put32(uint32_t(kBoneCount));
        for (const eRestBone& bone : kBones) {
            Put32(uint32_t(std::strlen(bone.name)));
            m_bytes += bone.name;
        }
    }

    // Every bone's rotation and position in one frame.
    void Frame(int frame, const ePose& pose)
    {
        m_bytes += "FRM2";
        m_bytes.push_back(char(frame & 0xFF));
        m_bytes.push_back(char(frame >> 8));
        m_bytes.push_back(char(kBoneCount));
        for (int b = 0; b < kBoneCount; ++b) {
            const eKey& key = pose[size_t(b)];
            m_bytes.push_back(char(b));
            m_bytes.push_back(0x03); // position and rotation
            m_bytes.push_back(0x00);
            PutFloat(key.position[0]);
            PutFloat(key.position[1]);
            PutFloat(key.position[2]);
            const float length =
                std::sqrt(key.axis[0] * key.axis[0] + key.axis[1] * key.axis[1] + key.axis[2] * key.axis[2]);
            // The file keeps x, y, z of the unit quaternion; w = cos(angle / 2) is
            // rebuilt non-negative, so angles stay within a half turn.
            const float s = std::sin(key.angle * 0.5f) / length;
            PutFloat(key.axis[0] * s);
            PutFloat(key.axis[1] * s);
            PutFloat(key.axis[2] * s);
        }
    }

    const std::string& Bytes() const { return m_bytes; }

private:
    void Put32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(char(v >> (8 * i)));
    }
    void PutFloat(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Put32(bits);
    }

    std::string m_bytes;
};

constexpr int kWalkLastFrame = 32;
constexpr int kWalkKeyStep = 4;

ePose WalkPose(int frame)
{
    const float phase = kTwoPi * float(frame) / float(kWalkLastFrame);
    const float swing = std::sin(phase);
    ePose pose = RestPose();
    // Legs hang down the z axis: a turn about y swings them forward and back.
    Turn(pose[LegL], 0, 1, 0, 0.5f * swing);
    Turn(pose[LegR], 0, 1, 0, -0.5f * swing);
    Turn(pose[ArmL], 0, 1, 0, -0.4f * swing);
    Turn(pose[ArmR], 0, 1, 0, 0.4f * swing);
    // Highest when the legs pass each other, twice a cycle.
    pose[Pelvis].position[2] = kBones[Pelvis].position[2] + 0.3f * (1.0f - std::cos(2.0f * phase)) * 0.5f;
    return pose;
}

std::string WalkFile()
{
    eAnimationFile file(kWalkLastFrame + 1);
    for (int frame = 0; frame <= kWalkLastFrame; frame += kWalkKeyStep)
        file.Frame(frame, WalkPose(frame));
    return file.Bytes();
}

std::string AimFile()
{
    eAnimationFile file(2);
    file.Frame(0, RestPose());
    ePose aim = RestPose();
    // Arms from hanging down to pointing forward along x.
    Turn(aim[ArmL], 0, 1, 0, -1.4f);
    Turn(aim[ArmR], 0.15f, 1, 0, -1.5f);
    Turn(aim[Spine], 0, 0, 1, 0.25f);
    Turn(aim[Head], 0, 0, 1, -0.2f);
    file.Frame(1, aim);
    return file.Bytes();
}

constexpr int kLookLastFrame = 16;

std::string LookFile()
{
    eAnimationFile file(kLookLastFrame + 1);
    for (int frame = 0; frame <= kLookLastFrame; frame += 4) {
        ePose pose = RestPose();
        Turn(pose[Head], 0, 0, 1, 0.7f * std::sin(0.5f * kTwoPi * float(frame) / float(kLookLastFrame)));
        file.Frame(frame, pose);
    }
    return file.Bytes();
}

// Boarding: stepping up into a door (lean forward, the left leg raised),
// crouching through the vehicle (a short shuffle cycle) and sitting down
// (legs forward, the body back), nine frames each.
constexpr int kBoardLastFrame = 8;

ePose BoardPose(int kind, float t)
{
    ePose pose = RestPose();
    // Leaning forward while stepping up and crouching, upright again as he sits.
    const float lean = kind == 0 ? 0.5f * t : kind == 1 ? 0.5f : 0.5f * (1.0f - t);
    Turn(pose[Spine], 0, 1, 0, lean);
    if (kind == 0) {
        Turn(pose[LegL], 0, 1, 0, -1.0f * std::sin(0.5f * kTwoPi * t));
    } else if (kind == 1) {
        const float swing = std::sin(kTwoPi * t);
        Turn(pose[LegL], 0, 1, 0, -0.6f + 0.3f * swing);
        Turn(pose[LegR], 0, 1, 0, -0.6f - 0.3f * swing);
        pose[Pelvis].position[2] = kBones[Pelvis].position[2] - 5.0f;
    } else {
        Turn(pose[LegL], 0, 1, 0, -1.5f * t);
        Turn(pose[LegR], 0, 1, 0, -1.5f * t);
        pose[Pelvis].position[2] = kBones[Pelvis].position[2] - 6.0f * t;
    }
    return pose;
}

std::string BoardFile(int kind)
{
    eAnimationFile file(kBoardLastFrame + 1);
    for (int frame = 0; frame <= kBoardLastFrame; frame += 2)
        file.Frame(frame, BoardPose(kind, float(frame) / float(kBoardLastFrame)));
    return file.Bytes();
}

// ---- the soldier's body clips: short, so a state that waits for one ends soon,
// and none ends at once.

enum eClip {
    ClipRifleUp,    // rifle at the shoulder, aiming level
    ClipRifleDown,  // rifle at the hip
    ClipAssault,    // rifle forward, leaning in
    ClipLookAround, // head and body turn to look around (a pose: its end)
    ClipAside,      // rifle held aside, down
    ClipEmpty,      // arms hanging, empty hands
    ClipFidget,     // shifting weight, arms moving
    ClipSmoke,      // the right hand to the mouth and back
    ClipRecoil,     // a shot's kick
    ClipReload,     // the hands at the rifle's magazine, the whole change
    ClipFallBack,   // falling on the back (hit from the front)
    ClipFallFront,  // falling on the face (hit from behind)
    ClipFallSpot,   // crumpling where he stands
    ClipStagger,    // stepping back from a hit
    ClipCrouch,     // standing to squatting
    ClipLie,        // standing to lying on the face
    ClipLeanLeft,   // leaning out to the left past a wall's end
    ClipLeanRight,  // leaning out to the right
    ClipHands,      // the hands at the rifle: taking or putting away an item
    ClipCount
};

struct eClipFile
{
    const char* file;
    int lastFrame;
};
const eClipFile kClipFiles[ClipCount] = {
    {"soldier_rifle_up", 1},  {"soldier_rifle_down", 1}, {"soldier_assault", 1},  {"soldier_look_around", 16},
    {"soldier_aside", 1},     {"soldier_empty", 1},      {"soldier_fidget", 16},  {"soldier_smoke", 24},
    // The reload lasts the rifle's "RechargeTime" of 2.5 s at a frame per
    // 20 ms: the arms play it while the magazine goes in.
    {"soldier_recoil", 4},    {"soldier_reload", 125},  {"soldier_fall_back", 24}, {"soldier_fall_front", 24},
    {"soldier_fall_spot", 20}, {"soldier_stagger", 12},  {"soldier_crouch", 8},   {"soldier_lie", 12},
    {"soldier_lean_left", 6}, {"soldier_lean_right", 6}, {"soldier_hands", 1},
};

// The pose of a clip at t in [0, 1].
ePose ClipPose(int clip, float t)
{
    ePose pose = RestPose();
    const float wave = std::sin(kTwoPi * t);
    switch (clip) {
    // The rifle lies along the right hand, and a soldier aims by turning
    // his body, not his hand: the hand turns back what the arm and the
    // spine turn, so the barrel stays level.
    case ClipRifleUp:
        Turn(pose[ArmR], 0.1f, 1, 0, -1.5f);
        Turn(pose[HandR], 0.1f, 1, 0, 1.5f);
        Turn(pose[ArmL], -0.2f, 1, 0, -1.3f);
        break;
    case ClipRifleDown:
        Turn(pose[ArmR], 0, 1, 0, -0.7f);
        Turn(pose[HandR], 0, 1, 0, 0.7f);
        Turn(pose[ArmL], -0.3f, 1, 0, -0.9f);
        break;
    case ClipAssault:
        Turn(pose[Spine], 0, 1, 0, 0.25f);
        Turn(pose[ArmR], 0, 1, 0, -1.3f);
        Turn(pose[HandR], 0, 1, 0, 1.3f - 0.25f);
        Turn(pose[ArmL], 0, 1, 0, -1.2f);
        break;
    case ClipLookAround:
        // The rifle hand lifts and comes back down: an idle ends in the pose
        // it began from, or the hand a weapon aims with stays raised after it.
        Turn(pose[Head], 0, 0, 1, 0.7f * wave);
        Turn(pose[Spine], 0, 0, 1, 0.25f * wave);
        {
            const float lift = std::sin(0.5f * kTwoPi * t);
            Turn(pose[ArmR], 0, 1, 0, -0.7f * lift);
            Turn(pose[HandR], 0, 1, 0, 0.7f * lift);
        }
        break;
    case ClipAside:
        Turn(pose[ArmR], 1, 0.5f, 0, -0.6f);
        Turn(pose[Head], 0, 0, 1, -0.3f);
        break;
    case ClipEmpty:
        break;
    case ClipFidget:
        Turn(pose[ArmL], 1, 0, 0, 0.3f * wave);
        Turn(pose[Pelvis], 1, 0, 0, 0.06f * wave);
        break;
    case ClipSmoke: {
        const float lift = std::sin(0.5f * kTwoPi * t);
        Turn(pose[ArmR], 0.3f, 1, 0, -2.4f * lift);
        Turn(pose[Head], 0, 1, 0, 0.2f * lift);
        break;
    }
    case ClipRecoil:
        Turn(pose[Spine], 0, 1, 0, -0.15f * std::sin(0.5f * kTwoPi * t));
        Turn(pose[ArmR], 0.1f, 1, 0, -1.5f + 0.2f * std::sin(0.5f * kTwoPi * t));
        Turn(pose[HandR], 0.1f, 1, 0, 1.5f);
        Turn(pose[ArmL], -0.2f, 1, 0, -1.3f);
        break;
    case ClipReload:
    case ClipHands:
        Turn(pose[ArmR], 0, 1, 0, -0.9f);
        Turn(pose[HandR], 0, 1, 0, 0.9f);
        Turn(pose[ArmL], 0.5f, 1, 0, -1.1f - 0.3f * wave);
        Turn(pose[Head], 0, 1, 0, 0.4f);
        break;
    case ClipFallBack:
    case ClipFallFront: {
        // The whole body turns about the feet and drops to the ground.
        const float s = clip == ClipFallBack ? -1.0f : 1.0f;
        const float e = t * t * (3.0f - 2.0f * t);
        Turn(pose[Pelvis], 0, 1, 0, s * 1.5f * e);
        pose[Pelvis].position[0] = s * 14.0f * e;
        pose[Pelvis].position[2] = kBones[Pelvis].position[2] - 15.0f * e;
        Turn(pose[ArmL], 1, 0, 0, -0.8f * e);
        Turn(pose[ArmR], 1, 0, 0, 0.8f * e);
        Turn(pose[LegL], 0, 1, 0, -s * 1.4f * e);
        Turn(pose[LegR], 0, 1, 0, -s * 1.3f * e);
        break;
    }
    case ClipFallSpot: {
        const float e = t * t * (3.0f - 2.0f * t);
        Turn(pose[Pelvis], 1, 0, 0, 1.45f * e);
        pose[Pelvis].position[2] = kBones[Pelvis].position[2] - 15.0f * e;
        Turn(pose[LegL], 1, 0, 0, -1.3f * e);
        Turn(pose[LegR], 1, 0, 0, -1.4f * e);
        break;
    }
    case ClipStagger:
        Turn(pose[Spine], 0, 1, 0, -0.4f * std::sin(0.5f * kTwoPi * t));
        pose[Pelvis].position[0] = -3.0f * t;
        break;
    case ClipCrouch:
        pose[Pelvis].position[2] = kBones[Pelvis].position[2] - 7.0f * t;
        Turn(pose[LegL], 0, 1, 0, -1.2f * t);
        Turn(pose[LegR], 0, 1, 0, -1.2f * t);
        break;
    case ClipLie: {
        const float e = t * t * (3.0f - 2.0f * t);
        Turn(pose[Pelvis], 0, 1, 0, 1.5f * e);
        pose[Pelvis].position[2] = kBones[Pelvis].position[2] - 15.0f * e;
        Turn(pose[ArmR], 0, 1, 0, -2.8f * e);
        Turn(pose[ArmL], 0, 1, 0, -2.8f * e);
        break;
    }
    case ClipLeanLeft:
    case ClipLeanRight: {
        // Tilted about the facing axis, the rifle kept at the shoulder. The
        // world is left-handed (z up, y to the right of x), so a turn about
        // +x by a positive angle tips the body to the left.
        const float e = t * t * (3.0f - 2.0f * t);
        const float side = clip == ClipLeanLeft ? 1.0f : -1.0f;
        Turn(pose[Spine], 1, 0, 0, side * 0.5f * e);
        Turn(pose[ArmR], 0.1f, 1, 0, -1.5f);
        Turn(pose[HandR], 0.1f, 1, 0, 1.5f);
        break;
    }
    default:
        break;
    }
    return pose;
}

std::string ClipFile(int clip)
{
    const int last = kClipFiles[clip].lastFrame;
    eAnimationFile file(last + 1);
    const int step = last >= 8 ? 2 : 1;
    for (int frame = 0; frame <= last; frame += step)
        file.Frame(frame, ClipPose(clip, float(frame) / float(last)));
    if (last % step)
        file.Frame(last, ClipPose(clip, 1.0f));
    return file.Bytes();
}

struct eClipName
{
    const char* name;
    int clip;
};

// Every animation name the demo reaches, on its clip.
const eClipName kClipNames[] = {
    // Empty-hand and strap poses.
    {"pose_stand_empty_1", ClipEmpty}, {"pose_stand_strap_1", ClipEmpty}, {"pose_stand_down", ClipEmpty},
    // Rifle poses: the rifle and assault sets, the look poses.
    {"pose_stand_fire_rifle_up", ClipRifleUp}, {"pose_stand_fire_rifle_down", ClipRifleDown},
    {"pose_stand_assault-fire_rifle_up", ClipAssault}, {"pose_stand_assault-fire_rifle_down", ClipAssault},
    {"pose_stand_look_around_gun_1", ClipAside}, {"pose_stand_look_around_gun", ClipAside},
    {"pose_stand_gun_aside", ClipAside}, {"pose_stand_gun_aside_1", ClipAside},
    {"pose_stand_gun_aside_2", ClipAside}, {"pose_stand_fire_gun_up_old", ClipRifleUp},
    // Firing.
    {"stand_fire_rifle_up", ClipRecoil}, {"stand_fire_rifle_down", ClipRecoil},
    {"stand_assault-fire_rifle_up", ClipRecoil}, {"stand_assault-fire_rifle_down", ClipRecoil},
    {"stand_fire_gun_up_old", ClipRecoil},
    // Reloading and the hands.
    {"stand_reload_gun", ClipReload}, {"stand_take_gun_up", ClipHands}, {"stand_take_gun_down", ClipHands},
    {"stand_put_small", ClipHands}, {"stand_take_small", ClipHands}, {"stand_pick_small_begin", ClipCrouch},
    {"stand_pick_small_end", ClipCrouch},
    // Idles and smoking.
    {"stand_idle_empty_1", ClipFidget}, {"stand_idle_empty_2", ClipFidget}, {"stand_idle_empty_3", ClipLookAround},
    {"stand_idle_empty_4", ClipFidget}, {"stand_idle_strap_1", ClipFidget}, {"stand_idle_strap_2", ClipFidget},
    {"stand_idle_strap_3", ClipLookAround}, {"stand_idle_strap_4", ClipFidget},
    {"stand_look_around_gun", ClipLookAround}, {"stand_look_around_gun_1", ClipLookAround},
    {"stand_smoke_1", ClipSmoke}, {"stand_smoke_2", ClipSmoke}, {"stand_smoke_3", ClipSmoke},
    // Gaits: the upper and the lower halves both on the walk cycle.
    {"walk_gun_up", -1}, {"walk_empty_up", -1}, {"walk_strap_up", -1}, {"walk_down", -1},
    {"run_gun_up", -1}, {"run_empty_up", -1}, {"run_strap_up", -1}, {"run_down", -1},
    {"run_slow_gun_up", -1}, {"run_slow_empty_up", -1}, {"run_slow_strap_up", -1}, {"run_slow_down", -1},
    {"run_slow_down_1", -1}, {"run_fast_gun_up", -1}, {"run_fast_gun_rhand_up", -1}, {"run_fast_empty_up", -1},
    {"run_fast_strap_up", -1}, {"run_fast_down", -1}, {"run_bow_gun_tocover_up", -1},
    {"run_bow_gun_tocover_down", -1}, {"run_bow_tocover_up", -1}, {"run_bow_tocover_down", -1},
    {"run_bow_gun_up", -1}, {"run_bow_gun_down", -1}, {"walk_spot_gun_up", -1}, {"walk_spot_gun_down", -1},
    {"walk_spot_gun_up_1", -1}, {"walk_spot_gun_down_1", -1}, {"walk_spot_gun_up_2", -1},
    {"walk_spot_gun_down_2", -1}, {"walk_spot_gun_half-mast_up", -1}, {"walk_spot_gun_half-mast_down", -1},
    {"walk_spot_gun_belt_up", -1}, {"walk_spot_gun_belt_down", -1}, {"walk_gun_down", -1},
    // Posture changes.
    {"squat_from_stand_gun", ClipCrouch}, {"squat_from_stand_empty", ClipCrouch},
    {"lie_from_stand", ClipLie}, {"lie_from_stand_1", ClipLie}, {"lie_from_squat_gun", ClipLie},
    {"lie_from_squat_empty", ClipLie},
    // The cover markers' figures.
    {"pose_squat_assault-fire_rifle", ClipCrouch}, {"pose_lie_gun", ClipLie}, {"pose_snipe_gun", ClipLie},
    {"llook_stealth_gun", ClipLeanLeft}, {"rlook_stealth_gun", ClipLeanRight},
    // Hits.
    {"step_back_after_hit", ClipStagger}, {"step_back_after_hit_1", ClipStagger},
    {"step_back_after_body-hit", ClipStagger}, {"stand_after_body-hit", ClipStagger},
    {"stand_after_straight_hit", ClipStagger}, {"stand_after_hit", ClipStagger}, {"stand_after_hit_1", ClipStagger},
    {"lie_kick", ClipStagger},
    // Thrown off: the flights, by direction and length, and their landings.
    {"stand_fly_forward", ClipFallFront}, {"stand_fly_forward_far", ClipFallFront},
    {"stand_fly_tumble_forward_far", ClipFallFront}, {"stand_fly_back", ClipFallBack},
    {"stand_fly_back_far", ClipFallBack}, {"stand_fly_tumble_back", ClipFallBack},
    {"stand_fly_tumble_back_far", ClipFallBack}, {"stand_fly_forward_end", ClipFallSpot},
    {"stand_fly_forward_far_end", ClipFallSpot}, {"stand_fly_tumble_forward_far_end", ClipFallSpot},
    {"stand_fly_back_end", ClipFallSpot}, {"stand_fly_back_far_end", ClipFallSpot},
    {"stand_fly_tumble_back_end", ClipFallSpot}, {"stand_fly_tumble_back_far_end", ClipFallSpot},
    // The 35 dying names: falling away from the hit, on the spot, drowning, in a trench.
    {"stand_die_back_1", ClipFallBack}, {"stand_die_back_2", ClipFallBack}, {"stand_die_back_3", ClipFallBack},
    {"stand_die_back_4", ClipFallBack}, {"stand_die_back_5", ClipFallBack}, {"stand_die_back_4_blast", ClipFallBack},
    {"stand_die_back_5_blast", ClipFallBack}, {"stand_die-force_back_1", ClipFallBack},
    {"stand_die-force_back_2_far", ClipFallBack}, {"stand_die-force_back_3_far", ClipFallBack},
    {"stand_scenic-die_back_1", ClipFallBack}, {"stand_scenic-die_back_2", ClipFallBack},
    {"stand_scenic-die_front_1", ClipFallBack}, {"stand_scenic-die_front_2", ClipFallBack},
    {"stand_die_front_1_blast", ClipFallFront}, {"stand_die_front_2", ClipFallFront},
    {"stand_die_front_3", ClipFallFront}, {"stand_die_front_4", ClipFallFront},
    {"stand_die-force_front_1", ClipFallFront}, {"stand_die-force_front_2", ClipFallFront},
    {"stand_die-force_front_3_far", ClipFallFront}, {"stand_die-force_front_4_far", ClipFallFront},
    {"squat_die", ClipFallSpot}, {"squat_die_front", ClipFallFront}, {"squat_die_back_1", ClipFallBack},
    {"squat_die_back_2", ClipFallBack}, {"squat_die_force-back", ClipFallBack},
    {"stand_die_spot", ClipFallSpot}, {"stand_die_spot_1", ClipFallSpot}, {"stand_die_drowin", ClipFallSpot},
    {"lie_die", ClipFallSpot}, {"lie_die_drowin", ClipFallSpot}, {"stand_die_trench_1", ClipFallSpot},
    {"stand_die_trench_2", ClipFallBack}, {"stand_die_trench_3", ClipFallFront},
};

std::string AnimatedSoldier()
{
    std::string text = "{bone \"/mesh/demo/soldier.bone\"\n  {Animation\n"
                       "    {sequence \"walk\" {file \"/anim/demo/soldier_walk.anm\"}}\n"
                       "    {sequence \"board_step_up\" {file \"/anim/demo/soldier_board_step.anm\"}}\n"
                       "    {sequence \"board_crouch\" {file \"/anim/demo/soldier_board_crouch.anm\"}}\n"
                       "    {sequence \"board_sit\" {file \"/anim/demo/soldier_board_sit.anm\"}}\n"
                       "    {sequence \"look_around\" {file \"/anim/demo/soldier_look.anm\"}}\n"
                       "    {blend \"aim\" {pose \"/anim/demo/soldier_aim\" end}}\n"
                       "    {blend \"rest\" {pose \"/anim/demo/soldier_aim\" begin}}\n";
    for (const eClipName& entry : kClipNames) {
        // The gait halves hold the body still: both would key every bone of
        // the one walk file, and the pose would then hang on which of the
        // two stepped last.
        const std::string file = std::string(kClipFiles[entry.clip < 0 ? ClipEmpty : entry.clip].file);
        text += std::string("    {sequence \"") + entry.name + "\" {file \"/anim/demo/" + file + ".anm\"}}\n";
    }
    text += "  }\n}\n";
    return text;
}

bool WriteClips(const std::string& gameFolder)
{
    for (int clip = 0; clip < ClipCount; ++clip)
        if (!WriteFile(gameFolder, std::string("resource/anim/demo/") + kClipFiles[clip].file + ".anm", ClipFile(clip)))
            return false;
    return true;
}

} // namespace

bool WriteAnimations(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/anim/demo/soldier_walk.anm", WalkFile()) &&
           WriteFile(gameFolder, "resource/anim/demo/soldier_aim.anm", AimFile()) &&
           WriteFile(gameFolder, "resource/anim/demo/soldier_look.anm", LookFile()) &&
           WriteFile(gameFolder, "resource/anim/demo/soldier_board_step.anm", BoardFile(0)) &&
           WriteFile(gameFolder, "resource/anim/demo/soldier_board_crouch.anm", BoardFile(1)) &&
           WriteFile(gameFolder, "resource/anim/demo/soldier_board_sit.anm", BoardFile(2)) &&
           WriteClips(gameFolder) &&
           WriteFile(gameFolder, "resource/anim/demo/soldier_animated.bone", AnimatedSoldier());
}

std::string OneBoneAnimation(const std::string& bone, int keys, int keyStep,
                             const std::function<std::array<float, 6>(int key)>& pose)
{
    std::string bytes = "EANM";
    auto put32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(char(v >> (8 * i)));
    };
    put32(0x30000);
    bytes += "FRMS";
    put32(uint32_t((keys - 1) * keyStep + 1));
    bytes += "BMAP";
    put32(1);
    put32(uint32_t(bone.size()));
    bytes += bone;
    for (int key = 0; key < keys; ++key) {
        const int frame = key * keyStep;
        bytes += "FRM2";
        bytes.push_back(char(frame & 0xFF));
        bytes.push_back(char(frame >> 8));
        bytes.push_back(char(1));
        bytes.push_back(char(0));
        bytes.push_back(0x03); // position and rotation
        bytes.push_back(0x00);
        for (float value : pose(key)) {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            put32(bits);
        }
    }
    return bytes;
}

} // namespace AssetTool
