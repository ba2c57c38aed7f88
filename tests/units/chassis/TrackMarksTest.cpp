// Track marks: the "track" and "track_size" blocks of a chassis and the
// values they refuse (naming the file), the tracer's walk along its bone in
// steps, the texture scroll of the first two tracks, copies, the set
// switched off when physics takes the body over, and tracks that lay nothing
// (no view, switched off).
#include "tests/units/ActorTestSupport.h"

#include "animation/eBone.h"
#include "data/eSDLReader.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eMatrix.h"
#include "render/particles/eParticleManager.h"
#include "units/chassis/eChassisWheel.h"
#include "units/chassis/eTracks.h"
#include "visuals/eMultiMesh.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ActorTest;
using Actor::eTrack;
using Actor::eTracks;

namespace {

// Fixture that feeds chassis blocks through a real file and reader, as errors have to name the
// file, and that supplies a small skeleton whose bone the tests move by hand.
class TrackMarks : public eActorFixture
{
protected:
    void TearDown() override
    {
        // The skeleton is let go first, while everything the base fixture set up is still in
        // place.
        m_root.Reset();
        eActorFixture::TearDown();
    }
    void Read(Actor::eChassis& chassis, const std::string& blocks)
    {
        // The counter gives each call a file name of its own, so one test can read several
        // chassis. The fixed front part of the name is what the error checks search for.
        const std::string name = "/entity/test/tracks" + std::to_string(++m_files) + ".def";
        Put(name, blocks);
        eSDLReader reader(name, eSDLKeywordList(nullptr));
        chassis.Load(reader);
    }
    // Runs the call and returns the fatal error's message and its report joined into one string,
    // or an empty string if it ran through. Other exceptions are not caught here and fail the
    // test.
    static std::string FatalOf(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const TestSupport::FatalError& error) {
            return std::string(error.what()) + "\n" + error.report;
        }
        return std::string();
    }
    // A skeleton with a tracer bone "wheel" placed in the world by hand.
    eBone& Tracer()
    {
        Put("/t/tracks.bone", R"({bone "root" {Bone "wheel"}})");
        // The fixture keeps the skeleton alive, and the returned bone is part of it. A second call
        // replaces the skeleton, so a reference from an earlier call must not be used after that.
        m_root = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/t/tracks.bone"));
        return *m_root->FindBone(eTag("wheel"));
    }
    static void MoveTo(eBone& bone, float x, float y, float z)
    {
        // Starting from the identity leaves the bone unturned, so only its position differs
        // between calls.
        Matrix34 m = Matrix34::Identity;
        m.T = Vector3(x, y, z);
        bone.SetWorldMatrix(m);
    }
    eRefPtr<eBone> m_root;
    int m_files = 0;
};

} // namespace

TEST_F(TrackMarks, TracksAreReadByNameAndTrackSizeSetsOnlyTheTracksBeforeIt)
{
    Actor::eChassisWheel chassis;
    // Distances in the blocks are scaled by 20 on reading: Step 0.25 becomes 5. In track_size the
    // length comes first and the step second, so 1.5 and 0.75 become 30 and 15.
    Read(chassis, R"({track "left" {Tracer {Bone "wl"} {Step 0.5} {View "/Entity/Demo/Tyre_Mark"}}
                     {TextureScroller {Bone "belt_l"} {Length 2}}
                     {TextureAnimator {Bone "anim"} {Animation "roll"} {Length 3}}}
                    {track "right" {Tracer {Bone "wr"}}}
                    {track_size 1.5 0.75}
                    {track "left" {Tracer {Step 0.25}}}
                    {track "third"})");
    ASSERT_NE(chassis.tracks, nullptr);
    const eTracks& set = *chassis.tracks;
    // Four track blocks give three tracks. The second "left" block changes the step alone and
    // keeps the bones, view and lengths read before it.
    ASSERT_EQ(set.trackList.size(), 3u) << "a second block of a name reads into its track";
    const eTrack& left = *set.trackList[0];
    EXPECT_EQ(left.viewName, "/entity/demo/tyre_mark") << "a resource path";
    EXPECT_EQ(left.tracerBoneName, eTag("wl"));
    EXPECT_FLOAT_EQ(left.step, 5.0f) << "the block after track_size";
    // The block's own Length 2 would have given 40; track_size came later and replaced it, and the
    // animator's length likewise.
    EXPECT_FLOAT_EQ(left.scrollerLength, 30.0f);
    EXPECT_FLOAT_EQ(left.animatorLength, 30.0f);
    EXPECT_EQ(left.scrollerBoneName, eTag("belt_l"));
    EXPECT_EQ(left.animationName, eTag("roll"));
    const eTrack& right = *set.trackList[1];
    EXPECT_FLOAT_EQ(right.step, 15.0f);
    EXPECT_FLOAT_EQ(right.scrollerLength, 30.0f);
    const eTrack& third = *set.trackList[2];
    EXPECT_FLOAT_EQ(third.step, 10.0f) << "a track read after track_size keeps its defaults";
    EXPECT_FLOAT_EQ(third.scrollerLength, 1.0f);

    Actor::eChassisWheel copy;
    copy.CopyFrom(chassis, 2);
    ASSERT_NE(copy.tracks, nullptr);
    ASSERT_EQ(copy.tracks->trackList.size(), 3u);
    // The copy has track objects of its own, so marking or scrolling one chassis leaves the
    // other's tracks alone.
    EXPECT_NE(copy.tracks->trackList[0], set.trackList[0]) << "fresh clones";
    EXPECT_EQ(copy.tracks->trackList[0]->name, eTag("left"));
    EXPECT_FLOAT_EQ(copy.tracks->trackList[0]->step, 5.0f);
}

TEST_F(TrackMarks, StepsAndLengthsTheMarkingCannotUseAreErrorsNamingTheFile)
{
    struct Case
    {
        const char* name;
        const char* blocks;
        const char* message;
    };
    // Zero has to be refused along with negative values: a walk in steps of 0 would never get
    // nearer to the bone, and scrolling divides the distance by the length.
    const Case cases[] = {
        {"a step of 0", R"({track "a" {Tracer {Step 0}}})", "Invalid tracer step"},
        {"a negative step", R"({track "a" {Tracer {Step -0.5}}})", "Invalid tracer step"},
        {"a scroller length of 0", R"({track "a" {TextureScroller {Length 0}}})", "Invalid texture length"},
        {"an animator length of 0", R"({track "a" {TextureAnimator {Length 0}}})", "Invalid texture length"},
        {"track_size of 0 length", R"({track "a"} {track_size 0 0.5})", "Invalid track_size"},
        {"track_size of a negative step", R"({track "a"} {track_size 1 -0.5})", "Invalid track_size"},
        {"another keyword in the tracer", R"({track "a" {Tracer {Animation "x"}}})", "unexpected token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor::eChassisWheel chassis;
        // Reading stops at the first bad value with a fatal error. The text searched below holds
        // both the message and the report, so it does not matter which of them names the file.
        const std::string error = FatalOf([&] { Read(chassis, c.blocks); });
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("/entity/test/tracks"), std::string::npos) << error;
    }
    Actor::eChassisWheel none;
    EXPECT_EQ(FatalOf([&] { Read(none, "{track_size 0 0}"); }), "") << "without tracks the values are passed over";
    // track_size only changes tracks that are already there and does not create a set by itself.
    EXPECT_EQ(none.tracks, nullptr);
}

TEST_F(TrackMarks, TheTracerWalksInStepsAlongTheLineAndAStopForgetsTheGap)
{
    struct Case
    {
        const char* name;
        float distance;
        float wantLast;
    };
    // Step 10 from the origin along x.
    const Case cases[] = {
        {"25 units: marks at 10 and 20, 5 short of the bone", 25.0f, 20.0f},
        {"exactly 20: one mark (strictly more than a step remains)", 20.0f, 10.0f},
        {"under a step: nothing yet", 9.0f, 0.0f},
        {"exactly one step: nothing yet", 10.0f, 0.0f},
    };
    eBone& wheel = Tracer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh track, because started and lastPoint carry over from one Mark to
        // the next.
        eTrack track;
        track.tracerBoneName = eTag("wheel");
        MoveTo(wheel, 0, 0, 0);
        // The bone is looked up by name here, so the name has to be set before the call and Mark
        // has nothing to follow until after it.
        track.AttachToSkeleton(m_root.Get());
        ASSERT_EQ(track.tracerBone, &wheel);
        track.Mark(true);
        EXPECT_EQ(track.started, 1);
        EXPECT_FLOAT_EQ(track.lastPoint.x, 0.0f) << "the first call only records the bone";
        MoveTo(wheel, c.distance, 0, 0);
        track.Mark(true);
        EXPECT_FLOAT_EQ(track.lastPoint.x, c.wantLast);
    }

    eTrack track;
    track.tracerBoneName = eTag("wheel");
    MoveTo(wheel, 0, 0, 0);
    track.AttachToSkeleton(m_root.Get());
    track.Mark(true);
    // 3D: 30 up and 40 along is 50 units, five steps less the last.
    MoveTo(wheel, 40, 0, 30);
    // The direction is (0.8, 0, 0.6). Marks fall at 10, 20, 30 and 40 units; the 10 left over are
    // not more than a step, so the walk stops at 40, which is (32, 0, 24).
    track.Mark(true);
    EXPECT_NEAR(track.lastPoint.x, 32.0f, 1e-4f);
    EXPECT_NEAR(track.lastPoint.z, 24.0f, 1e-4f);
    track.Mark(false);
    EXPECT_EQ(track.started, 0);
    // Had the last point been kept, the next call would lay marks all the way from x = 32 to 140.
    // With started cleared, it only records the new place.
    MoveTo(wheel, 140, 0, 30);
    track.Mark(true);
    EXPECT_FLOAT_EQ(track.lastPoint.x, 140.0f) << "marking starts afresh where the bone now is";

    eTrack missing;
    missing.tracerBoneName = eTag("no_such_bone");
    missing.AttachToSkeleton(m_root.Get());
    missing.Mark(true);
    // The name matches no bone in the skeleton, so Mark returns without even recording a starting
    // point.
    EXPECT_EQ(missing.started, 0) << "no tracer bone, no marking";
}

TEST_F(TrackMarks, ScrollingKeepsAFractionOfTheLengthAndBackwardGoesNegative)
{
    eMultiMesh mesh;
    struct Case
    {
        const char* name;
        float distance;
        float wantOffset;
    };
    // The cases share one track, so the offsets add up: -0.25 and 1.5 make 1.25, which keeps 0.25,
    // and 3 more make 3.25, which keeps 0.25 again. The fraction keeps its sign and is not wrapped
    // to a positive one.
    const Case cases[] = {
        {"a quarter backward from 0", -0.25f, -0.25f},
        {"one and a half forward", 1.5f, 0.25f},
        {"three exactly", 3.0f, 0.25f},
    };
    eTrack track;
    track.scrollerLength = 1.0f;
    track.scrollerMesh = &mesh;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        track.Scroll(c.distance);
        EXPECT_NEAR(track.scrollOffset, c.wantOffset, 1e-6f);
        // The mesh gets the offset with its sign turned, and only in the second texture
        // coordinate.
        EXPECT_NEAR(mesh.GetTextureOffset()[1], -c.wantOffset, 1e-6f);
        EXPECT_EQ(mesh.GetTextureOffset()[0], 0.0f);
    }

    // Three tracks: only the first two scroll.
    eTracks set;
    eMultiMesh meshes[3];
    for (int i = 0; i < 3; ++i) {
        eTrack* t = new eTrack();
        t->scrollerLength = 4.0f;
        t->scrollerMesh = &meshes[i];
        set.AddTrack(t);
    }
    // The first value goes to track 0 and the second to track 1, each divided by the length of 4.
    // The third track has a mesh too, yet it stays at 0.
    set.ScrollSides(-1.0f, 1.0f);
    EXPECT_FLOAT_EQ(set.trackList[0]->scrollOffset, -0.25f);
    EXPECT_FLOAT_EQ(set.trackList[1]->scrollOffset, 0.25f);
    EXPECT_FLOAT_EQ(set.trackList[2]->scrollOffset, 0.0f);
}

TEST_F(TrackMarks, WithoutAViewOrWithEnabledClearedATrackFollowsItsBoneButLaysNothing)
{
    // An effect manager that knows no effect: each mark that reaches it
    // leaves one warning, which counts the marks laid.
    Put("/set/fxmanager.set", "{fxmanager}");
    eRefPtr<ParticleSystem::eParticleManager> manager =
        eRefPtr<ParticleSystem::eParticleManager>::Adopt(new ParticleSystem::eParticleManager());
    // Creating the manager is enough to make it the current one. The marks find it that way, as it
    // is never handed to the tracks.
    ASSERT_EQ(ParticleSystem::eParticleManager::Current(), manager.Get());
    Terrain::CreateTerritory();
    struct Case
    {
        const char* name;
        const char* view;
        int32_t enabled;
        size_t marks;
    };
    const Case cases[] = {
        {"a view and enabled: marks at 10 and 20", "/fx/tyre_mark", 1, 2},
        {"no View", "", 1, 0},
        {"enabled cleared", "/fx/tyre_mark", 0, 0},
    };
    eBone& wheel = Tracer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eTracks set;
        auto* track = new eTrack();
        track->tracerBoneName = eTag("wheel");
        // A view that no case uses, so the check further down proves that ApplyView replaced it,
        // even in the case without a view.
        track->viewName = "/fx/other";
        set.AddTrack(track);
        // The set's switch and view reach the track only through their apply steps.
        set.viewName = c.view;
        set.ApplyView();
        set.enabled = c.enabled;
        set.ApplyEnabled();
        ASSERT_EQ(track->viewName, c.view);
        ASSERT_EQ(track->enabled, c.enabled);
        // The territory and the skeleton are handed to the set, which passes them on to its
        // tracks; both are in place before the first Mark.
        set.SetTerritory(Terrain::GetTerritory());
        MoveTo(wheel, 0, 0, 0);
        set.AttachToSkeleton(m_root.Get());
        // Capturing begins after the setup, so only warnings logged during the two Mark calls are
        // counted.
        TestSupport::LogCapture log;
        set.Mark(true);
        MoveTo(wheel, 25, 0, 0);
        set.Mark(true);
        // The same end point in all three cases shows that the walk does not depend on whether a
        // mark is laid.
        EXPECT_FLOAT_EQ(track->lastPoint.x, 20.0f) << "it follows its bone all the same";
        size_t laid = 0;
        for (const TestSupport::LogCapture::Line& line : log.Lines())
            laid += line.text.find("must be defined in fxmanager.set") != std::string::npos;
        // The comparison in the loop adds 1 for each matching line. The bone goes 25 units at the
        // default step of 10, so an enabled track with a view gives two warnings.
        EXPECT_EQ(laid, c.marks);
    }
    // Taken down in the reverse order of creation, after the loop has destroyed the sets that were
    // given the territory.
    Terrain::ReleaseTerritory();
    manager.Reset();
}
