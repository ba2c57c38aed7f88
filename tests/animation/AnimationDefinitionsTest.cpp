/*
 * Feeds short "Animation" block texts through the bone loader and checks the sequence, blend and
 * uv definitions that come out, or the message a bad text stops with. The fixture puts ".anm"
 * files of different lengths in the repository, wraps the entries under test in a one-bone file
 * and hands back the definition made from them. That bone is held in one member, which the next
 * load replaces, so a definition is used before the next one is read.
 */
#include "AnimationFixture.h"

#include "animation/eBoneBlendAnimation.h"
#include "animation/eBoneStateAnimation.h"
#include "animation/eBoneUvAnimation.h"
#include "visuals/ePolyView.h"
#include "tests/visuals/MeshFixtures.h"

#include <cmath>

using namespace Bone;

namespace {

class AnimationDefinitions : public AnimationTest
{
protected:
    // The base goes first: it resets the repository and makes the scratch folder that AddFile
    // writes to, so files added before it would be lost.
    void SetUp() override
    {
        AnimationTest::SetUp();
        Visuals::RegisterPolyViewResources();
        // Each file tells itself by its frame count.
        AddFile("/test/walk.anm", File(10));
        // The tests read the last frame, one less than the count: 10 frames give 9, 40 give 39 and
        // 7 give 6.
        AddFile("/test/walk40.anm", File(40));
        AddFile("/test/a/b.anm", File(7));
        // A file that exists but holds no animation, for the "Invalid animation file" case.
        AddFile("/test/mesh.ply", MeshTest::TinyMeshFile());
    }
    // Undoes SetUp in reverse order.
    void TearDown() override
    {
        Visuals::ReleasePolyViewResources();
        AnimationTest::TearDown();
    }

    // One key frame at 0 with both bones unturned (angle 0), so a turn found in a key later can
    // only come from a definition's "rotate". The header alone carries the length.
    static std::string File(int frames)
    {
        return AnmBuilder().Header(frames, {"a", "b"}).Frame2(0, TurnRecords(2, 0.0f)).bytes;
    }

    // The definitions of one bone whose "Animation" block holds the entries.
    eAnimationSystem& Read(const std::string& entries)
    {
        // The path matters: file names in the entries are found beside it, "walk" as
        // /test/walk.anm and "a/b.anm" as /test/a/b.anm.
        m_bone = Load("{bone {Animation " + entries + "}}", "/test/figure.bone");
        return *m_bone->GetAnimationSystem();
    }
    // Reads entries that must make exactly one definition, of type T. The checks are EXPECT
    // because ASSERT works only in functions returning void.
    template <class T> T& Only(const std::string& entries)
    {
        eAnimationSystem& system = Read(entries);
        EXPECT_TRUE(system.GetAnimationSet());
        EXPECT_EQ(system.GetAnimationSet()->list.size(), 1u);
        T* definition = dynamic_cast<T*>(system.GetAnimationSet()->list.at(0).get());
        EXPECT_NE(definition, nullptr);
        return *definition;
    }

    // The fixture's hold on the last tree read, and so on the definitions the tests refer to.
    eRefPtr<eBone> m_bone;
};

} // namespace

TEST_F(AnimationDefinitions, SequenceEntries)
{
    struct Case
    {
        const char* entries;
        const char* name;
        int lastFrame; // which file plays
        // As written in the text; the definition keeps frames per millisecond, so 1.0 here is 0.05
        // there.
        float framesPer20Ms;
        float smooth;
        uint8_t flags;
        uint8_t movement;
        int pinback;
    };
    // A duration in frames sets the speed from the file's length: 40 frames in 10 is 4.0, while
    // percent 50 is 0.5. Smoothing is held to 0..1, so 2 gives 1 and -1 gives 0; the block's value
    // is a default that an entry's own replaces. Keywords ignore case, and a bare "pinback" counts
    // as 1.
    const Case cases[] = {
        {R"({sequence "walk"})", "walk", 9, 1.0f, 0.0f, 0, 0, 0},
        {R"({sequence "walk" {name "run"}})", "run", 9, 1.0f, 0.0f, 0, 0, 0},
        {R"({sequence {file "a/b.anm"} {name "x"}})", "x", 6, 1.0f, 0.0f, 0, 0, 0},
        {R"({sequence "walk" {duration percent 50}})", "walk", 9, 0.5f, 0.0f, 0, 0, 0},
        {R"({sequence "walk40" {duration frames 10}})", "walk40", 39, 4.0f, 0.0f, 0, 0, 0},
        {R"({sequence "walk" {speed 2} {duration frames 5} {speed 3}})", "walk", 9, 3.0f, 0.0f, 0, 0, 0},
        {R"({sequence "walk" {speed 2} {duration frames 5}})", "walk", 9, 2.0f, 0.0f, 0, 0, 0},
        {R"({sequence "walk" {smooth 2}})", "walk", 9, 1.0f, 1.0f, 0, 0, 0},
        {R"({sequence "walk" {smooth -1}})", "walk", 9, 1.0f, 0.0f, 0, 0, 0},
        {R"({smooth 2} {sequence "walk"})", "walk", 9, 1.0f, 1.0f, 0, 0, 0},
        {R"({smooth 0.25} {sequence "walk" {SMOOTH 0.5}})", "walk", 9, 1.0f, 0.5f, 0, 0, 0},
        {R"({sequence "walk" {Movement} {pinback} {resume} {store} {autostart}})", "walk", 9, 1.0f, 0.0f, 7, 1, 1},
        {R"({sequence "walk" {pinback 2}})", "walk", 9, 1.0f, 0.0f, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        const eStateAnimation& d = Only<eStateAnimation>(c.entries);
        EXPECT_EQ(d.GetName(), eTag(c.name));
        // ASSERT, since the next line reads through the pointer.
        ASSERT_TRUE(d.GetAnimation());
        EXPECT_EQ(d.GetAnimation()->GetLastFrame(), c.lastFrame);
        EXPECT_FLOAT_EQ(d.GetSpeed(), c.framesPer20Ms / 20.0f);
        EXPECT_FLOAT_EQ(d.GetSmooth(), c.smooth);
        EXPECT_EQ(d.GetFlags(), c.flags);
        EXPECT_EQ(d.HasMovement(), c.movement != 0);
        EXPECT_EQ(d.GetPinback(), c.pinback);
        EXPECT_TRUE(d.GetDynamicSpeed().empty());
    }
}

TEST_F(AnimationDefinitions, DynamicSpeedRangesMergeWhereTheyTouch)
{
    const eStateAnimation& d =
        Only<eStateAnimation>(R"({sequence "walk" {speed 2} {dynamicspeed {0 10 3} {10 20 5} {30 40 0}}})");
    // Each point holds from its position on, in frames per millisecond: speed 3 is 3 / 20 = 0.15.
    // The first two ranges share one point at 10, where 5 / 20 = 0.25 takes over. Gaps and both
    // far ends fall back to the plain speed, 2 / 20 = 0.1, and so does the range given speed 0.
    const std::vector<eStateAnimation::eSpeedPoint> expected = {
        {-1e38f, 0.1f}, {0, 0.15f}, {10, 0.25f}, {20, 0.1f}, {30, 0.1f}, {40, 0.1f}, {1e38f, 0.1f}};
    ASSERT_EQ(d.GetDynamicSpeed().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(d.GetDynamicSpeed()[i].position, expected[i].position) << i;
        EXPECT_FLOAT_EQ(d.GetDynamicSpeed()[i].speed, expected[i].speed) << i;
    }
}

TEST_F(AnimationDefinitions, AFileIsRotatedOnceWhicheverDefinitionAsksFirst)
{
    eAnimationSystem& system =
        Read(R"({sequence "walk" {rotate "b" 0 0 2 90}} {sequence "again" {file "walk.anm"} {rotate "b" 0 0 1 90}})");
    const eBinaryAnimation* file = static_cast<eStateAnimation*>(system.FindAnimation(eTag("walk")))->GetAnimation();
    // Both definitions hold the same file object, so a turn made for each would add up.
    EXPECT_EQ(static_cast<eStateAnimation*>(system.FindAnimation(eTag("again")))->GetAnimation(), file);
    EXPECT_TRUE(file->IsRotated());
    // Key 1 is bone "b". One turn of 90 degrees has a half angle of 0.7853982; a second would
    // bring w to 0. The axis 0 0 2 is not of unit length, yet the key stays a unit quaternion.
    const Quaternion q = file->GetKey(file->GetFrames()[0], 1).rotation;
    EXPECT_NEAR(q.w, std::cos(0.7853982f), 1e-5f);
    EXPECT_NEAR(q.z, std::sin(0.7853982f), 1e-5f);
    // Bone "a" was not named and keeps its rotation.
    EXPECT_EQ(file->GetKey(file->GetFrames()[0], 0).rotation, Quaternion());
}

TEST_F(AnimationDefinitions, BlendAndUvEntries)
{
    const eBlendAnimation& begin = Only<eBlendAnimation>(R"({blend "b" {pose "walk40" begin}})");
    EXPECT_EQ(begin.GetName(), eTag("b"));
    EXPECT_TRUE(begin.TargetsFirstFrame());
    EXPECT_EQ(begin.GetAnimation()->GetLastFrame(), 39);
    // Only the last pose counts.
    const eBlendAnimation& end = Only<eBlendAnimation>(R"({blend "e" {pose "walk40" begin} {pose "walk" end}})");
    EXPECT_FALSE(end.TargetsFirstFrame());
    EXPECT_EQ(end.GetAnimation()->GetLastFrame(), 9);

    // The numbers are minimum, maximum and speed, the speed again divided by 20. Channel 0 is u
    // and 1 is v; one not mentioned stays undefined. The autostart flag is set without being asked
    // for.
    const eUvAnimation& v = Only<eUvAnimation>(R"({uv "scroll" {shiftv 0 1 1 pingpong}})");
    EXPECT_EQ(v.GetName(), eTag("scroll"));
    EXPECT_TRUE(v.HasFlag(eAnimation::FlagAutostart));
    EXPECT_FALSE(v.Channel(0).IsDefined());
    EXPECT_TRUE(v.Channel(1).IsDefined());
    EXPECT_TRUE(v.Channel(1).flags & eUvAnimation::eChannel::FlagPingPong);
    EXPECT_FLOAT_EQ(v.Channel(1).speed, 0.05f);
    const eUvAnimation& u = Only<eUvAnimation>(R"({uv {name "n"} {shiftu -1 2 4}})");
    EXPECT_EQ(u.GetName(), eTag("n"));
    EXPECT_FLOAT_EQ(u.Channel(0).minimum, -1.0f);
    EXPECT_FLOAT_EQ(u.Channel(0).maximum, 2.0f);
    EXPECT_FLOAT_EQ(u.Channel(0).speed, 0.2f);
    EXPECT_FALSE(u.Channel(0).flags & eUvAnimation::eChannel::FlagPingPong);
    EXPECT_FALSE(u.Channel(1).IsDefined());
}

TEST_F(AnimationDefinitions, BlocksOfOneBoneShareOneSetAndTheFirstOfANameWins)
{
    m_bone = Load(R"({bone {Animation {smooth 0.5} {sequence "walk"}} {Animation {sequence "walk" {file "walk40.anm"}}
                      {sequence "other" {file "walk40.anm"}}}})",
                  "/test/figure.bone");
    const eAnimationSystem& system = *m_bone->GetAnimationSystem();
    // The second "walk" stays in the list, hence 3, but a search by name stops at the first, with
    // last frame 9 and not 39.
    ASSERT_EQ(system.GetAnimationSet()->list.size(), 3u);
    const auto* walk = static_cast<const eStateAnimation*>(system.FindAnimation(eTag("walk")));
    EXPECT_EQ(walk->GetAnimation()->GetLastFrame(), 9);
    // The block smoothing stays for the later block.
    EXPECT_FLOAT_EQ(static_cast<const eStateAnimation*>(system.FindAnimation(eTag("other")))->GetSmooth(), 0.5f);
    EXPECT_EQ(system.FindAnimation(eTag("missing")), nullptr);
}

TEST_F(AnimationDefinitions, ErrorsNameTheirMessage)
{
    struct Case
    {
        const char* entries;
        const char* message;
    };
    // Dynamic ranges must ascend and have some width, so 10..20 before 0..5 fails, as does 5..5. A
    // name in braces picks no file, unlike the string right after "sequence". A blend needs its
    // name first and a pose.
    const Case cases[] = {
        {R"({sequence "walk" {duration frames 0}})", "Invalid duration parameter (must be non-zero)"},
        {R"({sequence "walk" {duration seconds 3}})", "unexpected token"},
        {R"({sequence "walk" {dance}})", "unexpected token"},
        {R"({sequence "walk" {dynamicspeed {10 20 3} {0 5 1}}})", "Bad dynamic speed sequence for animation walk"},
        {R"({sequence "walk" {dynamicspeed {5 5 3}}})", "Bad dynamic speed sequence for animation walk"},
        {R"({sequence {file "mesh.ply"}})", "Invalid animation file"},
        {R"({sequence {name "nameless"}})", "Invalid animation file"},
        {R"({blend "b"})", "Invalid animation file"},
        {R"({blend {pose "walk" begin}})", "String expected!"},
        {R"({blend "b" {pose "walk" middle}})", "unexpected token"},
        {R"({blend "b" {posture "walk" end}})", "unexpected token"},
        {R"({uv "u" {shiftw 0 1 1}})", "unexpected token"},
        {R"({uv "u" {shiftu 0 1}})", "Number expected!"},
        {R"({texture "t"})", "\"texture\" animations are not supported"},
        {R"({dance "x"})", "Invalid block identifier!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        EXPECT_FATAL(Read(c.entries), c.message);
    }
    // A uv definition takes its text once: the second read fails even though it names the other
    // channel.
    eUvAnimation twice;
    eSDLReader text(eSDLSource{R"({shiftu 0 1 1})"});
    twice.Read(text);
    eSDLReader more(eSDLSource{R"({shiftv 0 1 1})"});
    EXPECT_FATAL(twice.Read(more), "Animation already loaded");
}
