/*
 * Builds animation files byte by byte with AnmBuilder, parses them into an eBinaryAnimation and
 * checks the frames, key slots, bone map and actions that come out. A bone gets its key slot in
 * the first frame, and each stored frame then holds a full pose with one key per slot, which is
 * what most expectations here count on. Broken input has to end in a fatal error that names the
 * file.
 */
#include "AnimationFixture.h"

#include "io/eIOStream.h"

#include <memory>

namespace {

using Record = AnmBuilder::Record;

// Compares component by component, so a quaternion and its negation count as different although
// they mean the same rotation.
void ExpectQuaternionNear(const Quaternion& a, const Quaternion& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.w, b.w, eps);
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// A turn about Z with a translation, without scale or mirroring; the matrix test spoils copies of
// it on purpose.
Matrix34 TurnZ(float angle, const Vector3& at)
{
    Matrix34 m;
    Matrix34::SetRotationZ(m, angle);
    m.T = at;
    return m;
}

} // namespace

TEST_F(AnimationTest, MalformedFilesAreRefusedNamingTheFile)
{
    auto header = [](int32_t frames, const std::vector<std::string>& bones) {
        return AnmBuilder().Header(frames, bones);
    };
    // One name above the limit; the map of 255 names further down is accepted.
    std::vector<std::string> many(256, "b");
    // Bone index, flags, position, rotation, mesh. In the records used here 0x1 brings a position,
    // 0x2 a rotation, 0x4 mirrors the bone, 0x8 shows it, 0x10 hides it and 0x20 brings mesh data.
    const Record key{0, 0x1, {1, 2, 3}, {}, {}};
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message;
        // The source name the report must give; rows that fail on a chunk tag override it, since
        // the chunk reader raises those errors.
        const char* source = "eBinaryAnimation.cpp";
    };
    const char* const chunked = "eChunked";
    // Rows that need a bad name length cut a valid header after 20 bytes (two tags with their
    // numbers and the BMAP tag, 4 bytes each), which drops the bone count of 0, and then append
    // their own count of 1 and a length. Frame numbers run from 0 to the frame count less one, so
    // frame 2 of 2 is already refused.
    const Case cases[] = {
        {"old version", AnmBuilder().Header(1, {"a"}, 0x2FFFF).Frame2(0, {key}).bytes, "Unsupported animation version"},
        {"negative version", AnmBuilder().Header(1, {"a"}, -1).Frame2(0, {key}).bytes, "Unsupported animation version"},
        {"no frames", header(0, {"a"}).Frame2(0, {key}).bytes, "At least one frame required"},
        {"256 bones", header(1, many).bytes, "Animated bones count is limited to 255!"},
        {"negative bone count", AnmBuilder().Tag("EANM").I32(0x30000).Tag("FRMS").I32(1).Tag("BMAP").I32(-1).bytes,
         "Invalid animated bones count"},
        {"wrong file tag", AnmBuilder().Tag("EANX").I32(0x30000).bytes, "Expected chunk header - EANM", chunked},
        {"missing frame count", AnmBuilder().Tag("EANM").I32(0x30000).Tag("BMAP").bytes,
         "Expected chunk header - FRMS", chunked},
        {"cut inside a tag", AnmBuilder().Tag("EANM").I32(0x30000).Raw("FR").bytes, "Expected chunk header - FRMS", chunked},
        {"header only", header(3, {"a"}).bytes, "Empty animation frames"},
        {"unknown chunk", header(1, {"a"}).Tag("JUNK").bytes, "unknown chunk in animation"},
        {"frame number N", header(2, {"a"}).Frame2(2, {key}).bytes, "Invalid frame #"},
        {"negative frame", header(2, {"a"}).FrameN(-1).bytes, "Invalid frame #"},
        {"compact bone index", header(1, {"a"}).Frame2(0, {{1, 0x1, {}, {}, {}}}).bytes, "Invalid bone index"},
        {"old bone index", header(1, {"a"}).FrameN(0).Bone(-1).bytes, "Invalid bone index"},
        {"negative name length", AnmBuilder().Header(1, {}).bytes.substr(0, 20) + AnmBuilder().I32(1).I32(-4).bytes,
         "Invalid bone name length"},
        {"name past the end", AnmBuilder().Header(1, {}).bytes.substr(0, 20) + AnmBuilder().I32(1).I32(1000).Raw("ab").bytes,
         "Unexpected end of animation data"},
        {"cut position", header(1, {"a"}).Tag("FRM2").U16(0).U8(1).U8(0).U16(0x1).F32(1).bytes,
         "Unexpected end of animation data"},
        {"record count past the end", header(1, {"a"}).Tag("FRM2").U16(0).U8(3).U8(0).U16(0x8).bytes,
         "Unexpected end of animation data"},
        {"cut matrix", header(1, {"a"}).FrameN(0).Bone(0).Tag("MATR").F32(1).F32(0).bytes,
         "Unexpected end of animation data"},
        {"negative mesh size", header(1, {"a"}).FrameN(0).Bone(0).Tag("MESH").I32(-1).bytes, "Invalid mesh data size"},
        {"mesh past the end", header(1, {"a"}).Tag("FRM2").U16(0).U8(1).U8(0).U16(0x20).I32(64).Raw("abc").bytes,
         "Unexpected end of animation data"},
        {"trailing bytes", header(1, {"a"}).Frame2(0, {key}).Raw("FR").bytes, "Unexpected end of animation data"},
        {"key without a slot", header(2, {"a", "b"}).Frame2(0, {key}).Frame2(1, {{1, 0x1, {}, {}, {}}}).bytes,
         "Animated bone \"b\" has no key in the first frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the test's fatal error is caught. A file that parses records a failure and the loop
        // goes on, so one bad row does not hide the others.
        try {
            Parse(c.bytes, "/anim/broken.anm");
            ADD_FAILURE() << "no fatal error";
        } catch (const TestSupport::FatalError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_NE(e.report.find("/anim/broken.anm"), std::string::npos) << e.report;
            // Searching backwards from position 0 can match only at the start, so the report must
            // open with the message and its source.
            EXPECT_EQ(e.report.rfind(std::string(c.message) + " (" + c.source + ", ", 0), 0u) << e.report;
            // How far the reader got.
            EXPECT_NE(e.report.find(" of " + std::to_string(c.bytes.size())), std::string::npos) << e.report;
        }
    }
}

TEST_F(AnimationTest, APoseTableBeyondItsLimitIsRefused)
{
    // A thousand slots (one bone keyed a thousand times in the first frame),
    // then frames of no keys, each still a full pose.
    AnmBuilder file;
    // Each further record of the same bone in the first frame opens another slot, so the loop
    // below makes 1000 of them.
    file.Header(1, {"a"}).FrameN(0);
    for (int i = 0; i < 1000; ++i)
        file.Bone(0).Matrix(Matrix34::Identity);
    // The division rounds down, so one more frame is added, and the first frame counts as well.
    // With a limit of 2500 this would give 3 frames, 4000 keys in all with the first.
    const size_t frames = eBinaryAnimation::kMaxKeys / 1000 + 1;
    // The header allows one frame, so 0 is the only valid number; repeating it is accepted and
    // stores another pose.
    for (size_t i = 0; i < frames; ++i)
        file.Frame2(0, {});
    EXPECT_FATAL(Parse(file.bytes), "Too many animation keys");
}

TEST_F(AnimationTest, BoneMapOf255NamesWithLevelSuffixes)
{
    // The repeated "filler" names also show that duplicates in the bone map are accepted.
    std::vector<std::string> names(255, "filler");
    // The last "_lod" and what follows it are cut from the name, and the number after it becomes
    // the level: "arm_lod0x10" gives "arm" and 16, while "x_lod_lodz" keeps its first "_lod". A
    // suffix without a number is cut too.
    names[0] = "Spine_lod2";
    names[1] = "hand_lod";
    names[2] = "arm_lod0x10";
    names[3] = "x_lod_lodz";
    names[4] = "placement";
    const Record show{0, 0x8, {}, {}, {}};
    eRefPtr<eBinaryAnimation> a =
        Parse(AnmBuilder().Header(1, names).Frame2(0, {show, {2, 0x10, {}, {}, {}}, {4, 0x1, {7, 0, 0}, {}, {}}}).bytes);
    const auto& map = a->GetBoneMap();
    ASSERT_EQ(map.size(), 255u);
    EXPECT_EQ(map[0].name, eTag("spine"));
    EXPECT_EQ(map[1].name, eTag("hand"));
    EXPECT_EQ(map[2].name, eTag("arm"));
    EXPECT_EQ(map[3].name, eTag("x_lod"));
    // Three records but two actions: the one for "placement" holds only a position, which makes a
    // key and no action.
    ASSERT_EQ(a->GetActions().size(), 2u);
    EXPECT_EQ(a->GetActions()[0].level, 2);
    EXPECT_EQ(a->GetActions()[0].visibility, 1);
    EXPECT_EQ(a->GetActions()[1].level, 16);
    EXPECT_EQ(a->GetActions()[1].visibility, 0);
    EXPECT_EQ(a->GetPlacementBone().name, eTag("placement"));
    EXPECT_EQ(a->GetPlacementBone().keySlot, 0);
    // Shown but never keyed, so it has no slot; -1 marks that.
    EXPECT_EQ(map[0].keySlot, -1);
    EXPECT_EQ(a->GetSlotCount(), 1);
}

TEST_F(AnimationTest, CompactFramesCarryThePreviousPoseOver)
{
    // Only x, y and z are written to the file. The reader has to rebuild w from the unit length
    // and takes the root that is not negative, so both rotations here are chosen with a positive
    // w.
    const Quaternion q1 = Quaternion::FromAxisAngle(0.4f, Vector3(1, 2, 3), true);
    const Quaternion q2 = Quaternion::FromAxisAngle(-1.0f, Vector3::UnitX, false);
    // Frames need not come in order: 0, 3, then 1 with only a rotation.
    eRefPtr<eBinaryAnimation> a = Parse(AnmBuilder()
                                            .Header(4, {"a", "b"})
                                            .Frame2(0, {{0, 0x3, {1, 2, 3}, {q1.x, q1.y, q1.z}, {}},
                                                        {1, 0x5, {4, 5, 6}, {}, {}}})
                                            .Frame2(3, {{1, 0x1, {7, 8, 9}, {}, {}}})
                                            .Frame2(1, {{0, 0x2, {}, {q2.x, q2.y, q2.z}, {}}})
                                            .bytes);
    // The 4 in the header bounds the frame numbers and is not the number of frames stored, which
    // here is three, kept in file order.
    ASSERT_EQ(a->GetFrames().size(), 3u);
    EXPECT_EQ(a->GetLastFrame(), 3);
    EXPECT_EQ(a->GetFrames()[1].frame, 3);
    EXPECT_EQ(a->GetFrames()[2].frame, 1);
    EXPECT_EQ(a->GetBoneMap()[1].mirrored, 1);
    EXPECT_FALSE(a->HasMeshData());
    const auto& f = a->GetFrames();
    ExpectQuaternionNear(a->GetKey(f[0], 0).rotation, q1);
    // The record had no rotation, and no earlier pose exists to take one from, so the key is the
    // identity.
    EXPECT_EQ(a->GetKey(f[0], 1).rotation, Quaternion());
    EXPECT_EQ(a->GetKey(f[1], 1).position, Vector3(7, 8, 9));
    ExpectQuaternionNear(a->GetKey(f[1], 0).rotation, q1);
    // Only the rotation: the position comes from the running pose.
    EXPECT_EQ(a->GetKey(f[2], 0).position, Vector3(1, 2, 3));
    ExpectQuaternionNear(a->GetKey(f[2], 0).rotation, q2);
    EXPECT_GE(a->GetKey(f[2], 0).rotation.w, 0.0f);
    // Carried over from the frame before it in the file, number 3, and not from the nearest lower
    // number, which would give (4, 5, 6).
    EXPECT_EQ(a->GetKey(f[2], 1).position, Vector3(7, 8, 9));
    // Three frames of two slots each, whether or not a frame named the bone.
    EXPECT_EQ(a->GetKeys().size(), 6u);
}

TEST_F(AnimationTest, MatrixFramesFindMirroredBonesAndWarnOnceOfSkewedOnes)
{
    Matrix34 mirrored = TurnZ(0.5f, {1, 2, 3});
    // Flipping one axis makes the basis left-handed. The reader must notice that, mark the bone as
    // mirrored and still recover the plain turn as its rotation.
    mirrored.Z = -mirrored.Z;
    Matrix34 skewed = TurnZ(0.2f, {0, 0, 0});
    // Twice the unit length but still right-handed, so it draws the warning without counting as
    // mirrored.
    skewed.Z = Vector3(0, 0, 2);
    TestSupport::LogCapture log;
    eRefPtr<eBinaryAnimation> a = Parse(AnmBuilder()
                                            .Header(2, {"a", "b", "c"})
                                            .FrameN(0)
                                            .Bone(0).Matrix(TurnZ(0.5f, {1, 2, 3})).Visible(0)
                                            .Bone(1).Matrix(mirrored).Mesh("xyz")
                                            .Bone(2).Matrix(skewed)
                                            .FrameN(1)
                                            .Bone(2).Matrix(skewed).Visible(7)
                                            .Frame2(1, {})
                                            .bytes);
    const auto& f = a->GetFrames();
    // The old and the compact frame both carry number 1 and are stored separately; the two frame
    // formats may be mixed in one file.
    ASSERT_EQ(f.size(), 3u);
    const Quaternion turn = Quaternion::FromAxisAngle(0.5f, Vector3::UnitZ, false);
    ExpectQuaternionNear(a->GetKey(f[0], 0).rotation, turn);
    EXPECT_EQ(a->GetKey(f[0], 0).position, Vector3(1, 2, 3));
    EXPECT_EQ(a->GetBoneMap()[0].mirrored, 0);
    ExpectQuaternionNear(a->GetKey(f[0], 1).rotation, turn);
    EXPECT_EQ(a->GetBoneMap()[1].mirrored, 1);
    EXPECT_EQ(a->GetBoneMap()[2].mirrored, 0);
    int warnings = 0;
    for (const auto& line : log.Lines())
        warnings += line.text.find("non-orthogonal matrix in animation") != std::string::npos;
    // Bone "c" has a skewed matrix in two frames, yet the file is reported once.
    EXPECT_EQ(warnings, 1);
    // The warning names the file it is about.
    EXPECT_TRUE(log.Contains("non-orthogonal matrix in animation (/anim/test.anm", 2));
    // One action per bone record, whatever it holds.
    ASSERT_EQ(a->GetActions().size(), 3u);
    // The third bone of this frame has a matrix alone and adds no action.
    EXPECT_EQ(f[0].actionCount, 2);
    EXPECT_EQ(a->GetActions()[0].visibility, 0);
    EXPECT_EQ(a->GetActions()[0].meshSize, -1);
    // 2 means the record said nothing about visibility; 0 hides and 1 shows.
    EXPECT_EQ(a->GetActions()[1].visibility, 2);
    ASSERT_EQ(a->GetActions()[1].meshSize, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->GetMeshData(a->GetActions()[1])), 3), "xyz");
    // Actions of all frames share one array, so the second frame starts after the two of the
    // first.
    EXPECT_EQ(f[1].firstAction, 2);
    // Written as 7: a nonzero value is stored as 1.
    EXPECT_EQ(a->GetActions()[2].visibility, 1);
    EXPECT_TRUE(a->HasMeshData());
}

TEST_F(AnimationTest, BoneKeyedTwiceInTheFirstFrameGetsASecondSlot)
{
    eRefPtr<eBinaryAnimation> a = Parse(AnmBuilder()
                                            .Header(2, {"a"})
                                            .Frame2(0, {{0, 0x1, {1, 0, 0}, {}, {}}, {0, 0x1, {2, 0, 0}, {}, {}}})
                                            .Frame2(1, {{0, 0x1, {3, 0, 0}, {}, {}}})
                                            .bytes);
    EXPECT_EQ(a->GetSlotCount(), 2);
    // The bone map points at the newest slot, so the later frame's key goes to slot 1 while slot 0
    // keeps carrying its first position.
    EXPECT_EQ(a->GetBoneMap()[0].keySlot, 1);
    const auto& f = a->GetFrames();
    EXPECT_EQ(a->GetKey(f[1], 0).position, Vector3(1, 0, 0));
    EXPECT_EQ(a->GetKey(f[1], 1).position, Vector3(3, 0, 0));
}

TEST_F(AnimationTest, RotateBoneTurnsTheKeysOfItsSlotInEveryFrame)
{
    // "b" is keyed first, so its slot (0) is not its place in the bone map (1).
    eRefPtr<eBinaryAnimation> a = Parse(AnmBuilder()
                                            .Header(2, {"a", "b", "c"})
                                            .Frame2(0, {{1, 0x1, {}, {}, {}}, {0, 0x1, {}, {}, {}}})
                                            .Frame2(1, {{0, 0x1, {}, {}, {}}})
                                            .bytes);
    // The axis has length 5 but the expected turn uses the unit axis, so RotateBone must normalize
    // it.
    a->RotateBone(eTag("b"), Vector3(0, 0, 5), 0.3f);
    // A bone without keys and, below, an unknown name must both leave the keys as they are.
    a->RotateBone(eTag("c"), Vector3(0, 0, 1), 0.3f);
    a->RotateBone(eTag("nobody"), Vector3(0, 0, 1), 0.3f);
    const Quaternion turn = Quaternion::FromAxisAngle(0.3f, Vector3::UnitZ, false);
    // The second frame does not key "b" itself; its carried-over copy has to turn as well, or the
    // bone would snap back there.
    for (const auto& frame : a->GetFrames()) {
        ExpectQuaternionNear(a->GetKey(frame, 0).rotation, turn);
        EXPECT_EQ(a->GetKey(frame, 1).rotation, Quaternion());
    }
}

TEST_F(AnimationTest, ResourceFactoryReadsAnAnimationOnce)
{
    AddFile("/anim/run.anm", AnmBuilder().Header(1, {"a"}).Frame2(0, TurnRecords(1, 0.1f)).bytes);
    // A resource of another type makes the cast give null, which the assertion below catches
    // before the pointer is used.
    eRefPtr<eBinaryAnimation> animation =
        eRefPtr<eBinaryAnimation>::Adopt(dynamic_cast<eBinaryAnimation*>(eResource::Create("/anim/run.anm")));
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->GetFrames().size(), 1u);
    EXPECT_EQ(animation->GetFileName(), "/anim/run.anm");
    std::unique_ptr<IO::eStream> again(IO::Repository::Open("/anim/run.anm", IO::STREAM_READ));
    ASSERT_TRUE(again);
    // The bytes are valid, so the refusal comes from the object already holding an animation.
    EXPECT_FATAL(animation->Read(*again), "Animation already loaded");
}
