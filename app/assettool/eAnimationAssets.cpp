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
// - "/anim/demo/soldier_board_*.anm": the three boarding moves.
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
    {"pelvis", {0, 0, 18}}, {"spine", {0, 0, 2}},    {"head", {0, 0, 10}},   {"arm_l", {0, 4.5f, 9}},
    {"arm_r", {0, -4.5f, 9}}, {"leg_l", {0, 2, 0}}, {"leg_r", {0, -2, 0}},
};
constexpr int kBoneCount = int(sizeof kBones / sizeof kBones[0]);
enum eBoneIndex { Pelvis, Spine, Head, ArmL, ArmR, LegL, LegR };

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

const char kAnimatedSoldier[] = R"({bone "/mesh/demo/soldier.bone"
  {Animation
    {sequence "walk" {file "/anim/demo/soldier_walk.anm"}}
    {sequence "board_step_up" {file "/anim/demo/soldier_board_step.anm"}}
    {sequence "board_crouch" {file "/anim/demo/soldier_board_crouch.anm"}}
    {sequence "board_sit" {file "/anim/demo/soldier_board_sit.anm"}}
    {sequence "look_around" {file "/anim/demo/soldier_look.anm"}}
    {blend "aim" {pose "/anim/demo/soldier_aim" end}}
    {blend "rest" {pose "/anim/demo/soldier_aim" begin}}
  }
}
)";

} // namespace

bool WriteAnimations(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/anim/demo/soldier_walk.anm", WalkFile()) &&
           WriteFile(gameFolder, "resource/anim/demo/soldier_aim.anm", AimFile()) &&
           WriteFile(gameFolder, "resource/anim/demo/soldier_look.anm", LookFile()) &&
           WriteFile(gameFolder, "resource/anim/demo/soldier_board_step.anm", BoardFile(0)) &&
           WriteFile(gameFolder, "resource/anim/demo/soldier_board_crouch.anm", BoardFile(1)) &&
           WriteFile(gameFolder, "resource/anim/demo/soldier_board_sit.anm", BoardFile(2)) &&
           WriteFile(gameFolder, "resource/anim/demo/soldier_animated.bone", kAnimatedSoldier);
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
