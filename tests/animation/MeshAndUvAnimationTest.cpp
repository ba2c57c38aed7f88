/*
 * Checks two ways an animation changes a mesh: records of vertex data applied straight to a fake
 * mesh, and UV channels stepped quant by quant by an animation system. The first tests build byte
 * strings with MeshData, feed them through Apply and look at the return value, the floats written
 * and the lock counts. The UV test attaches fake views to bones, starts definitions read from text
 * and compares the shifts after each quant.
 */
#include "AnimationFixture.h"
#include "FakeMeshView.h"

#include "animation/eBoneStateAnimationAction.h"
#include "animation/eBoneUvAnimation.h"

using namespace Bone;

namespace {

// Passes the string's size along with its bytes, so zero bytes inside a record do not end the data
// early.
bool Apply(FakeMesh& mesh, const std::string& data)
{
    return ApplyMeshData(mesh, reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

} // namespace

TEST(MeshAnimationData, RecordsAreReadAgainstTheMeshAndTheData)
{
    struct Case
    {
        const char* what;
        std::string data;
        bool valid;
        float vertex3; // the first float of vertex 3 afterwards
    };
    // Vertex 3 is the last of the four in the mesh, so a record of one vertex there just fits; a
    // first of 4, or a count of 2 from 3, runs past the end.
    const std::string good = MeshData().Record(3, 1, 0, 16, 7.0f).bytes;
    const std::string cut = MeshData().Record(3, 1, 0, 16, 7.0f).bytes;
    const Case cases[] = {
        {"one record", MeshData().Record(3, 1, 0, 16, 7.0f).End().bytes, true, 7.0f},
        {"no terminator, ends on a record", good, true, 7.0f},
        {"empty", "", true, 0.0f},
        {"terminator first", MeshData().End().Record(3, 1, 0, 16, 7.0f).bytes, true, 0.0f},
        {"first past the vertices", MeshData().Record(4, 1, 0, 16, 7.0f).End().bytes, false, 0.0f},
        {"count past the vertices", MeshData().Record(3, 2, 0, 16, 7.0f).End().bytes, false, 0.0f},
        {"cut header", good + std::string("\1\0\0", 3), false, 7.0f},
        {"cut vertices", cut.substr(0, cut.size() - 1), false, 0.0f},
        {"box flag without the box", MeshData().Record(3, 1, 1, 16, 7.0f).bytes, false, 7.0f},
        {"earlier records stay written", MeshData().Record(3, 1, 0, 16, 7.0f).Record(2, 9, 0, 16, 1.0f).bytes, false,
         7.0f},
    };
    // A refused record leaves its vertices alone, but what was written before the fault stays.
    // Even empty or invalid data must give one refresh and an unlock for each lock.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMesh mesh(4, 16);
        EXPECT_EQ(Apply(mesh, c.data), c.valid);
        EXPECT_EQ(mesh.Float(3, 0), c.vertex3);
        EXPECT_EQ(mesh.refreshes, 1);
        EXPECT_EQ(mesh.locks, mesh.unlocks);
    }
}

TEST(MeshAnimationData, PositionsOnlyMeshesTakeTwelveBytesOfEachVertexAndBoxesFollow)
{
    FakeMesh mesh(4, 16);
    mesh.positionsOnly = true;
    // The value grows by one per vertex: 3.0 goes to vertex 1 and 4.0 to vertex 2. The flag of 1
    // announces the box that follows the vertices.
    const std::string data = MeshData().Record(1, 2, 1, 16, 3.0f).Box({-1, -2, -3}, {4, 5, 6}).End().bytes;
    ASSERT_TRUE(Apply(mesh, data));
    EXPECT_EQ(mesh.Float(1, 0), 3.0f);
    EXPECT_EQ(mesh.Float(2, 0), 4.0f);
    // The bytes after the position are the mesh's own.
    EXPECT_EQ(mesh.bytes[16 + 12], 0);
    EXPECT_EQ(mesh.bytes[32 + 15], 0);
    EXPECT_EQ(mesh.boxMin, Vector3(-1, -2, -3));
    EXPECT_EQ(mesh.boxMax, Vector3(4, 5, 6));
    // A vertex too small for a position is never written.
    FakeMesh tiny(4, 8);
    tiny.positionsOnly = true;
    EXPECT_FALSE(Apply(tiny, MeshData().Record(0, 1, 0, 8, 1.0f).End().bytes));
    // Eight bytes cannot hold a twelve-byte position, and the refusal has to come before the mesh
    // is locked.
    EXPECT_EQ(tiny.locks, 0);
    FakeMesh locked(4, 16);
    locked.failLocks = true;
    EXPECT_FALSE(Apply(locked, data));
}

// Unlike Apply, this path returns no result to the test, so the log is where the failure shows;
// the tag's name appears there in lower case.
TEST_F(AnimationTest, InvalidMeshAnimationWarnsWithTheAnimationName)
{
    TestSupport::LogCapture log;
    eRefPtr<FakeMeshView> view = eRefPtr<FakeMeshView>::Adopt(new FakeMeshView());
    const std::string data = MeshData().Record(9, 1, 0, 16, 1.0f).bytes;
    ApplyMeshAnimation(eTag("Morph"), *view, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    EXPECT_TRUE(log.Contains("Invalid mesh animation: morph (NULL!)!", 2));
}

TEST_F(AnimationTest, UvChannelsScrollAndPingPong)
{
    eRefPtr<eBone> owner = eRefPtr<eBone>::Adopt(new eBone());
    eRefPtr<eBone> other = eRefPtr<eBone>::Adopt(new eBone());
    FakeMeshView* poly = new FakeMeshView();
    FakeMeshView* sprite = new FakeMeshView(eView::TypeSprite);
    FakeMeshView* elsewhere = new FakeMeshView();
    owner->AttachView(poly);
    owner->AttachView(sprite);
    other->AttachView(elsewhere);
    // Only builds a definition from its text; nothing runs until the system's Play.
    auto play = [&](const char* entry) {
        eUvAnimation* definition = new eUvAnimation();
        eSDLReader text(eSDLSource{entry});
        definition->Read(text);
        return definition;
    };
    eAnimationSystem system(owner.Get());
    system.AddDefinition(std::unique_ptr<eAnimation>(play(R"("wrap" {shiftu 0 1 0.5})")));
    system.AddDefinition(std::unique_ptr<eAnimation>(play(R"("bounce" {shiftv 0 1 0.5 pingpong})")));
    system.Play(eTag("wrap"), ANM_START, 1.0f, 0);
    eUvAnimator* wrap = static_cast<eUvAnimator*>(system.FindActive(eTag("wrap")));
    // Commands, a stop included, change nothing.
    system.Stop(eTag("wrap"));
    EXPECT_TRUE(wrap->IsPlaying());
    // Steps of 0.5 over 0 to 1: the second quant reaches 1 and wraps to 0 at once, so 1 itself is
    // not seen.
    const float expectedU[] = {0.5f, 0.0f, 0.5f, 0.0f};
    for (float u : expectedU) {
        RunQuants(1);
        EXPECT_FLOAT_EQ(wrap->GetShift(0), u);
        EXPECT_FLOAT_EQ(wrap->GetShift(1), 0.0f);
    }
    EXPECT_FLOAT_EQ(poly->mesh.shiftU, 0.0f);
    EXPECT_EQ(poly->mesh.shifts, 4);
    // Neither a sprite on the same bone nor a mesh view on another bone is shifted.
    EXPECT_EQ(sprite->mesh.shifts + elsewhere->mesh.shifts, 0);

    system.Play(eTag("bounce"), ANM_START, 1.0f, 0);
    eUvAnimator* bounce = static_cast<eUvAnimator*>(system.FindActive(eTag("bounce")));
    // With pingpong the upper end is reached and the direction turns there: 0.5, 1, back through
    // 0.5 to 0, then up again.
    const float expectedV[] = {0.5f, 1.0f, 0.5f, 0.0f, 0.5f};
    for (float v : expectedV) {
        RunQuants(1);
        EXPECT_FLOAT_EQ(bounce->GetShift(1), v);
    }
    EXPECT_FLOAT_EQ(bounce->GetShift(0), 0.0f);
    EXPECT_TRUE(Heard().empty());
}
