// The same figure animated twice, quant for quant, must give bit-identical
// bone matrices: the out-of-sync check compares what depends on them.
#include "AnimationFixture.h"

#include <cmath>
#include <cstring>

using namespace Bone;

namespace {

constexpr int kBones = 12;
constexpr int kFrames = 24;

std::string BoneName(int i)
{
    return "b" + std::to_string(i);
}

// Every bone swings about its own axis through a loop of key frames; a
// second file holds one pose to blend to.
std::string Swing(float amplitude, int frames, int step)
{
    std::vector<std::string> names;
    for (int b = 0; b < kBones; ++b)
        names.push_back(BoneName(b));
    AnmBuilder file;
    file.Header(frames, names);
    for (int f = 0; f < frames; f += step) {
        std::vector<AnmBuilder::Record> records;
        for (int b = 0; b < kBones; ++b) {
            const Vector3 axis(std::sin(float(b)), std::cos(float(b) * 0.7f), 0.5f);
            const Quaternion q = Quaternion::FromAxisAngle(amplitude * std::sin(0.26f * float(f + b)), axis, true);
            records.push_back({uint8_t(b), 0x3, {float(b), 0.3f * float(f % 5), 1.0f}, {q.x, q.y, q.z}, {}});
        }
        file.Frame2(uint16_t(f), records);
    }
    return file.bytes;
}

// A chain of bones under a body, as a figure's limbs hang.
std::string Figure()
{
    std::string text = R"({bone "root" {Animation {smooth 0.3} {sequence "swing" {speed 0.7}}
      {sequence "march" {file "swing.anm"} {movement} {speed 1.3}} {blend "pose" {pose "pose" end}}}
      {Bone "body")";
    for (int b = 0; b < kBones; ++b)
        text += " {Bone \"" + BoneName(b) + "\"";
    text += std::string(size_t(kBones), '}') + "} {Bone \"placement\"}}";
    return text;
}

class AnimationDeterminism : public AnimationTest
{
protected:
    // World matrices of every bone after each quant, as raw bytes.
    std::vector<uint8_t> Run(const std::string& path)
    {
        eRefPtr<eBone> figure = Instance(Figure(), path);
        eAnimationSystem* system = figure->GetAnimationSystem();
        std::vector<eBone*> bones;
        for (int b = 0; b < kBones; ++b)
            bones.push_back(figure->FindBone(eTag(BoneName(b))));
        std::vector<uint8_t> trace;
        for (int quant = 0; quant < 500; ++quant) {
            // A fixed script of commands over the run.
            if (quant == 0)
                system->Play(eTag("swing"), ANM_START | ANM_LOOP, 1.0f, 1);
            if (quant == 130)
                system->SetSpeed(eTag("swing"), -1.7f);
            if (quant == 210)
                system->Play(eTag("pose"), ANM_START, 370.0f, 2);
            if (quant == 260)
                system->Play(eTag("swing"), ANM_START | ANM_LOOP, 0.45f, 3);
            if (quant == 330)
                system->Play(eTag("march"), ANM_START | ANM_LOOP, 1.0f, 4);
            if (quant == 420)
                system->Play(eTag("march"), ANM_START | ANM_LOOP, -1.0f, 4);
            Bone::eAnimationSystem::RunQuantPass();
            for (eBone* bone : bones) {
                const Matrix34& world = bone->GetWorldMatrix();
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(world.Data());
                trace.insert(trace.end(), bytes, bytes + sizeof(float) * 12);
            }
        }
        return trace;
    }
};

} // namespace

TEST_F(AnimationDeterminism, FiveHundredQuantsTwiceGiveTheSameBits)
{
    AddFile("/test/swing.anm", Swing(0.9f, kFrames, 3));
    AddFile("/test/pose.anm", Swing(1.4f, 2, 1));
    const std::vector<uint8_t> first = Run("/test/first.bone");
    const size_t heard = Heard().size();
    const std::vector<uint8_t> second = Run("/test/second.bone");
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size()), 0);
    EXPECT_EQ(Heard().size(), 2 * heard);
    EXPECT_GT(heard, 10u);
    // The run moved the bones at all: two quants apart, the traces differ.
    const size_t quant = size_t(kBones) * 12 * sizeof(float);
    EXPECT_NE(std::memcmp(first.data() + 100 * quant, first.data() + 102 * quant, quant), 0);
}
