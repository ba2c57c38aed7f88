/*
 * Feeds short bone texts through the fixture's in-memory file table and checks either the tree
 * that comes out or the fatal error that is raised. Load stores its text under one path and reads
 * it from there; tests that need more files put them into the table first. Two small bone classes,
 * installed with Bone::SetBoneMaker, show which class a block's word picked and how many bones are
 * still alive after a failed load.
 */
#include "BoneFixture.h"

#include "animation/eBoneAnimationSystem.h"

#include <string>

namespace {

// An IK class stand-in: a bone the class word chose.
class SocketBone : public eBone
{
public:
    // Has to return the source's own class: the copy check in ClassWordsChooseTheBoneClass casts a
    // copied child back to SocketBone.
    eBone* CreateEmpty() const override { return new SocketBone(); }
};

eBone* MakeSocket()
{
    return new SocketBone();
}

// A socket that counts the ones alive.
class CountedBone : public SocketBone
{
public:
    CountedBone() { ++Alive(); }
    // Being virtual, it also counts down when a bone is deleted through an eBone pointer, as trees
    // hold them.
    ~CountedBone() override { --Alive(); }
    eBone* CreateEmpty() const override { return new CountedBone(); }
    static int& Alive()
    {
        // One count for the whole process, not reset between tests: it is back at 0 only once
        // every counted bone has been destroyed.
        static int alive = 0;
        return alive;
    }
};

eBone* MakeCounted()
{
    return new CountedBone();
}

std::string Nested(int depth)
{
    // The root's block comes on top of the depth asked for: Nested(2) gives "{bone {Bone
    // {Bone}}}", three levels.
    std::string text = "{bone";
    for (int i = 0; i < depth; ++i)
        text += " {Bone";
    for (int i = 0; i < depth; ++i)
        text += "}";
    return text + "}";
}

} // namespace

TEST_F(BoneFiles, KeywordsSetTheBone)
{
    eRefPtr<eBone> root = Load(R"({bone "Root"
      {Position 1 2 3} {Matrix34 {pos 7 8 9}}
      {Bone {Name "turned"} {Orientation 0 0 1  0 1 0  -1 0 0} {Position 4 5 6} {Visibility 0} {Terminator}}
      {Bone "red" {Color "red"}} {Bone "int" {Color 16}} {Bone "none" {Color}}
      {State} {OFF} {ControlBone}
    })");
    // Names are folded to lower case on reading: the text says "Root".
    EXPECT_EQ(root->GetName(), "root");
    // "Matrix34" after "Position": the last write wins.
    EXPECT_TRUE(Vector3::Equals(root->GetLocalMatrix().T, Vector3(7, 8, 9)));
    // A root's world matrix follows what its description wrote.
    EXPECT_TRUE(Vector3::Equals(root->GetWorldPosition(), Vector3(7, 8, 9)));
    eBone* turned = root->FindBone(eTag("turned"));
    ASSERT_NE(turned, nullptr);
    // The nine numbers of Orientation fill the axes in turn: the first three are X, the last three
    // Z.
    EXPECT_TRUE(Vector3::Equals(turned->GetLocalMatrix().X, Vector3(0, 0, 1)));
    EXPECT_TRUE(Vector3::Equals(turned->GetLocalMatrix().Z, Vector3(-1, 0, 0)));
    EXPECT_TRUE(Vector3::Equals(turned->GetLocalMatrix().T, Vector3(4, 5, 6)));
    EXPECT_FALSE(turned->IsVisible());
    EXPECT_TRUE(turned->IsTerminator());
    // The three forms of Color: a name gives an opaque colour, a number is taken as it stands (16
    // leaves the alpha at 0), and an empty block gives opaque white.
    EXPECT_EQ(root->FindBone(eTag("red"))->GetTintColor(), 0xFFFF0000u);
    EXPECT_EQ(root->FindBone(eTag("int"))->GetTintColor(), 16u);
    EXPECT_EQ(root->FindBone(eTag("none"))->GetTintColor(), 0xFFFFFFFFu);
    EXPECT_TRUE(root->GetAnimationSystem()->IsEmptySystem());
    // Every bone attached to its parent starts dirty.
    EXPECT_TRUE(turned->IsWorldDirty());
}

TEST_F(BoneFiles, AnIncludedFileIsExtendedByTheIncludingBlock)
{
    files.files["/parts/turret.bone"] = R"({bone wild "turret" {Position 0 0 2} {View "base"}
      {Bone "gun"}})";
    // The path is written in mixed case and still finds the lower-case entry. The file's content
    // comes first and the block's own after it, so Position 1 1 1 replaces 0 0 2 and "sight"
    // follows "gun".
    eRefPtr<eBone> root = Load(R"({bone {Bone socket "/Parts/Turret.bone" {Position 1 1 1} {Bone "sight"}}})");
    ASSERT_EQ(root->GetChildren().size(), 1u);
    eBone* turret = root->GetChildren()[0];
    EXPECT_EQ(turret->GetName(), "turret");
    EXPECT_EQ(dynamic_cast<SocketBone*>(turret), nullptr); // the file's class word applies
    EXPECT_TRUE(Vector3::Equals(turret->GetLocalMatrix().T, Vector3(1, 1, 1)));
    ASSERT_EQ(turret->GetChildren().size(), 2u);
    EXPECT_EQ(turret->GetChildren()[1]->GetName(), "sight");
    EXPECT_EQ(turret->GetViews().size(), 1u);
    EXPECT_EQ(turret->GetParent(), root.Get());
}

TEST_F(BoneFiles, ClassWordsChooseTheBoneClass)
{
    // A known class word without a maker and an unknown word fail differently. This has to run
    // before the maker for "socket" is set below.
    EXPECT_FATAL(Load("{bone {Bone revolute \"arm\"}}"), "Bone class \"revolute\" is not available");
    EXPECT_FATAL(Load("{bone {Bone hinge \"arm\"}}"), "unexpected token");
    Bone::SetBoneMaker("socket", &MakeSocket);
    eRefPtr<eBone> root = Load("{bone {Bone SOCKET \"arm\"} {Bone wild}}");
    EXPECT_NE(dynamic_cast<SocketBone*>(root->GetChildren()[0]), nullptr);
    EXPECT_EQ(dynamic_cast<SocketBone*>(root->GetChildren()[1]), nullptr);
    // A copy keeps the classes.
    eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(root->CreateEmpty());
    copy->CopyFrom(*root, 0);
    EXPECT_NE(dynamic_cast<SocketBone*>(copy->GetChildren()[0]), nullptr);
}

TEST_F(BoneFiles, ABoneFileReachedAgainNamesTheChain)
{
    // The last link is spelled "/A.bone", yet the chain is reported as closing on "/a.bone": paths
    // are compared without regard to case.
    files.files["/a.bone"] = R"({bone {Bone "/b.bone"}})";
    files.files["/b.bone"] = R"({bone "b" {Bone "/c.bone"}})";
    files.files["/c.bone"] = R"({bone "c" {Bone "/A.bone"}})";
    files.files["/self.bone"] = R"({bone "/self.bone"})";
    EXPECT_FATAL(Bone::LoadBoneFile("/a.bone"),
                 "Bone file includes itself: \"/a.bone\" -> \"/b.bone\" -> \"/c.bone\" -> \"/a.bone\"");
    EXPECT_FATAL(Bone::LoadBoneFile("/self.bone"), "Bone file includes itself: \"/self.bone\" -> \"/self.bone\"");
    // The chain is gone after the error: the same file loads once fixed.
    files.files["/c.bone"] = R"({bone "c"})";
    eRefPtr<eBone> fixed = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/a.bone"));
    EXPECT_NE(fixed->FindBone(eTag("c")), nullptr);
}

TEST_F(BoneFiles, NestingIsBounded)
{
    // With the limit at 128 this text has 127 levels, 126 nested blocks and the root, and still
    // loads; the next one has 134.
    eRefPtr<eBone> deep = Load(Nested(Bone::kMaxBoneDepth - 2));
    EXPECT_EQ(deep->GetChildren().size(), 1u);
    EXPECT_FATAL(Load(Nested(Bone::kMaxBoneDepth + 5)), "Bones nested deeper than 128 levels");
    // A chain of distinct files counts too.
    for (int i = 0; i < Bone::kMaxBoneDepth; ++i)
        files.files["/chain/" + std::to_string(i) + ".bone"] =
            "{bone {Bone \"/chain/" + std::to_string(i + 1) + ".bone\"}}";
    // The last file made names "/chain/128.bone", which is not in the table, so the depth error
    // has to come ahead of one about a missing file.
    EXPECT_FATAL(Bone::LoadBoneFile("/chain/0.bone"), "Bones nested deeper than 128 levels");
}

TEST_F(BoneFiles, FileAndBlockErrors)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"{skeleton}", "File signature mismatch (read 'skeleton' instead of 'bone')"},
        {"{bone {LODView {Name \"x\"}}}", "unexpected token"},
        {"{bone {LODView {nonsense}}}", "unexpected token"},
        {"{bone {Bone \"/missing.bone\"}}", "missing.bone"},
        {"{bone {Parameters \"=1\"}}", "Invalid bone params"},
        {"{bone {Terminator 1}}", "Block terminator expected!"},
        {"{bone {Nonsense}}", "unexpected token"},
    };
    // Each Load overwrites the text of the same path, so one case leaves nothing for the next to
    // read.
    for (const Case& c : cases)
        EXPECT_FATAL(Load(c.text), c.error);
}

// An error the file's end check raises once the bones are read (text after
// the signature block) frees them: nothing of the file is kept.
TEST_F(BoneFiles, TextAfterTheFileBlockIsAnErrorThatKeepsNoBone)
{
    Bone::SetBoneMaker("socket", &MakeCounted);
    // Three kinds of leftover after a complete root block: a stray brace, a second block and a
    // bare number.
    for (const char* text : {"{bone socket \"root\" {Bone socket \"a\"} {Bone socket \"b\"}}}",
                             "{bone socket {Bone socket}} {Bone}", "{bone socket {Bone socket}} 7"}) {
        EXPECT_FATAL(Load(text), "End of SDL file expected");
        EXPECT_EQ(CountedBone::Alive(), 0) << text;
    }
    eRefPtr<eBone> kept = Load("{bone socket {Bone socket}}");
    // Shows that the zeros above mean something: the maker really was used, for the root and the
    // child.
    EXPECT_EQ(CountedBone::Alive(), 2);
}

TEST_F(BoneFiles, WithoutAViewFactoryViewsAreUnknown)
{
    // SetUp installs the probe factory again, so this does not reach other tests.
    Bone::Services().createView = nullptr;
    EXPECT_FATAL(Load("{bone {SpriteView \"s\"}}"), "Unknown view - spriteview");
}

TEST_F(BoneFiles, ABonesParameterRecordIsHeldOnce)
{
    eRefPtr<eBone> root = Load(R"({bone {Parameters "id=engine"} {Parameters "id=wheel; spare"}})");
    ASSERT_NE(root->GetParams(), nullptr);
    // A new record was counted twice and outlived its bone.
    EXPECT_EQ(root->GetParams()->GetRefCount(), 1);
    // The second Parameters block replaces the first, so the first value of "id" is "wheel" and
    // not "engine".
    EXPECT_STREQ(root->GetParamsValue(eTag("id"))[0], "wheel");
}

TEST_F(BoneFiles, AnExtensionBlockReadsIntoTheSameBone)
{
    // An extension file has no "bone" signature block; its blocks apply to the bone that names it.
    // So "extra" becomes the root's child and Position moves the root.
    files.files["/more.txt"] = R"({Bone "extra"} {Position 3 3 3})";
    eRefPtr<eBone> root = Load(R"({bone {Extension "/more.txt"}})");
    ASSERT_EQ(root->GetChildren().size(), 1u);
    EXPECT_EQ(root->GetChildren()[0]->GetName(), "extra");
    EXPECT_TRUE(Vector3::Equals(root->GetLocalMatrix().T, Vector3(3, 3, 3)));
}
