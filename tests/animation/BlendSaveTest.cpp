// A clip saved half way through its blend (a smoothing sequence, a blend
// to a pose) goes on in a restored copy exactly as in the original; the
// pose found at the load is already part blended, so capturing it again
// would part the two.
#include "AnimationFixture.h"

#include "animation/eBoneBlendAnimation.h"
#include "animation/eBoneStateAnimation.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

#include <cstring>
#include <regex>

using namespace Bone;

namespace {

using Record = AnmBuilder::Record;

const char* const kFigure = R"({bone "root"
  {Animation
    {sequence "smooth" {file "reach.anm"} {smooth 0.8}}
    {blend "pose" {pose "reach" end}}
  }
  {Bone "arm" {Position 1 0 0}}
  {Bone "leg"}
})";

class BlendSave : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        const Quaternion turn = Quaternion::FromAxisAngle(1.2f, Vector3::UnitZ, false);
        AddFile("/test/reach.anm", AnmBuilder()
                                       .Header(9, {"arm", "leg"})
                                       .Frame2(0, {{0, 0x3, {1, 0, 0}, {}, {}}, {1, 0x1, {}, {}, {}}})
                                       .Frame2(8, {{0, 0x3, {9, 2, 0}, {turn.x, turn.y, turn.z}, {}},
                                                   {1, 0x1, {0, 0, 4}, {}, {}}})
                                       .bytes);
    }

    static std::string Text(const std::vector<AnimationState>& saved)
    {
        IO::eMemoryStream stream;
        {
            eSDLWriter writer(stream);
            eAnimationSystem::WriteStates(saved, writer);
            EXPECT_TRUE(writer.Close());
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }

    static std::vector<AnimationState> Read(const std::string& text)
    {
        std::vector<AnimationState> read;
        eSDLReader reader(eSDLSource{text});
        eAnimationSystem::ReadStates(read, reader);
        return read;
    }

    static bool SamePose(eBone& a, eBone& b)
    {
        for (const char* name : {"arm", "leg"})
            if (std::memcmp(&a.FindBone(eTag(name))->GetLocalMatrix(), &b.FindBone(eTag(name))->GetLocalMatrix(),
                            sizeof(Matrix34)) != 0)
                return false;
        return true;
    }
};

} // namespace

TEST_F(BlendSave, AClipSavedHalfWayThroughItsBlendGoesOnAsTheOriginal)
{
    struct eCase
    {
        const char* name;
        float value;
    };
    const eCase cases[] = {{"smooth", 0.25f}, {"pose", 200.0f}};
    int index = 0;
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(index++);
        eRefPtr<eBone> first = Instance(kFigure, "/test/a" + tag + ".bone");
        ASSERT_NE(first->FindBone(eTag("arm")), nullptr);
        ASSERT_NE(first->FindBone(eTag("leg")), nullptr);
        // Away from the file's first frame, so the blend is seen.
        Matrix34 start;
        start.T = Vector3(-6, 3, 0);
        first->FindBone(eTag("arm"))->SetLocalMatrix(start);
        eAnimationSystem* original = first->GetAnimationSystem();
        original->Play(eTag(c.name), ANM_START, c.value, 4);
        RunQuants(2);
        std::vector<AnimationState> saved;
        original->SaveStates(saved);
        ASSERT_EQ(saved.size(), 1u);
        ASSERT_FALSE(saved[0].blend.IsEmpty()) << "saved while blending";
        const std::vector<AnimationState> read = Read(Text(saved));
        ASSERT_EQ(read.size(), 1u);

        // The loaded copy stands as the original did, as a loaded game's pose record has it.
        eRefPtr<eBone> second = Instance(kFigure, "/test/b" + tag + ".bone");
        for (const char* name : {"arm", "leg"})
            second->FindBone(eTag(name))->SetLocalMatrix(first->FindBone(eTag(name))->GetLocalMatrix());
        eAnimationSystem* restored = second->GetAnimationSystem();
        restored->RestoreStates(read);
        ASSERT_NE(restored->FindActive(eTag(c.name)), nullptr);
        EXPECT_EQ(restored->FindActive(eTag(c.name))->GetListener(), 4u);
        int steps = 0;
        const auto playing = [&c](eAnimationSystem* system) {
            const eAnimator* animator = system->FindActive(eTag(c.name));
            return animator && animator->IsPlaying();
        };
        while (playing(original)) {
            RunQuants(1);
            ASSERT_TRUE(SamePose(*first, *second)) << "after " << steps + 1 << " quants";
            ASSERT_EQ(playing(restored), playing(original)) << "after " << steps + 1 << " quants";
            ASSERT_LT(++steps, 50);
        }
        EXPECT_GT(steps, 2) << "the blend was still under way at the save";
    }
}

// A record written without a blend (an older save) still reads and plays;
// a blend record with a broken count is an error, not a crash.
TEST_F(BlendSave, RecordsWithoutABlendStillReadAndBrokenOnesAreErrors)
{
    eRefPtr<eBone> first = Instance(kFigure);
    first->GetAnimationSystem()->Play(eTag("smooth"), ANM_START, 0.25f, 0);
    RunQuants(1);
    std::vector<AnimationState> saved;
    first->GetAnimationSystem()->SaveStates(saved);
    ASSERT_EQ(saved.size(), 1u);
    const std::string text = Text(saved);
    saved[0].blend = eBlendState();
    const std::string older = Text(saved);
    ASSERT_LT(older.size(), text.size());
    const std::vector<AnimationState> read = Read(older);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0].blend.IsEmpty());
    EXPECT_FLOAT_EQ(read[0].position, saved[0].position);

    // The first pose count, one past the span and elapsed, made negative.
    const std::string broken = std::regex_replace(text, std::regex("(\"smooth\"(\\s+\\S+){6}\\s+)(\\d+)"), "$1-3");
    ASSERT_NE(broken, text);
    EXPECT_FATAL(Read(broken), "bad bone count in a clip's blend");
}
