/*
 * Takes bone state through a full round trip: saved as differences from a prototype tree, written
 * as text, read back and applied to a fresh copy. BuildPath gives each record the path of its bone
 * and SaveState fills it; Write and Read carry it through the text; FindBone turns the path back
 * into a bone of the new tree and LoadState applies the record. The tests share one figure and its
 * two clips, set up by the fixture. Some make the whole trip, others feed in hand-written records
 * to reach a single rule.
 */
#include "AnimationFixture.h"
#include "FakeMeshView.h"

#include "animation/eAnimationQueue.h"
#include "animation/eBoneState.h"
#include "animation/eIkBone.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

#include <cmath>

using namespace Bone;

namespace {

// The prototype that differences are measured against. "leg" starts hidden, so that showing it is
// a change; "turret" and "gun" have values of their own to save; "commonmesh" on "arm" is what
// lets that bone keep its last mesh animation.
const char* const kFigure = R"({bone "root"
  {Animation
    {sequence "walk" {file "walk.anm"} {store} {resume}}
    {sequence "morph" {file "morph.anm"}}
  }
  {Bone "body"
    {Bone revolute "turret" {Limits -90 90}
      {Bone socket "gun" {Limits 40} {Bone "muzzle" {Position 3 0 0}}}}
    {Bone "arm" {Position 1 0 0} {Parameters "commonmesh"}}
    {Bone "leg" {Visibility 0}}
    {Bone prizmatic "piston"}}
})";

// The saved text of records, each in a block of its own, as a skeleton writes them.
std::string WriteRecords(const std::vector<BoneState>& records)
{
    IO::eMemoryStream stream;
    {
        // The writer lives in an inner scope: it is closed and destroyed before the stream's bytes
        // are taken.
        eSDLWriter writer(stream);
        for (const BoneState& record : records) {
            // Write puts out only what is inside a record, so the braces come from here;
            // ReadRecords takes them off again.
            writer.Apply(eSDLWriter::BlockStart);
            record.Write(writer);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        EXPECT_TRUE(writer.Close());
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

// One blank between words, none beside braces.
std::string Compact(const std::string& text)
{
    std::string out;
    // A blank is held back until the next character shows whether it is wanted, so a run of them
    // gives one and trailing ones give none. For example { "body"  {Value 0.5} } becomes {"body"
    // {Value 0.5}}.
    bool blank = false;
    for (char ch : text) {
        if (ch == ' ' || ch == '\r' || ch == '\n' || ch == '\t') {
            blank = true;
            continue;
        }
        if (blank && !out.empty() && out.back() != '{' && ch != '}')
            out += ' ';
        blank = false;
        out += ch;
    }
    return out;
}

std::vector<BoneState> ReadRecords(const std::string& text)
{
    std::vector<BoneState> records;
    eSDLReader reader(eSDLSource{text});
    // Stops at the first thing that does not open a block, so an empty text gives no records.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // The record is read in place at the end of the vector; the reference emplace_back returns
        // is not kept past this line.
        records.emplace_back().Read(reader);
        reader.ReadBlockEnd();
    }
    return records;
}

void Collect(eBone& bone, std::vector<eBone*>& out)
{
    // Parent before children, children in their order: two trees of the same shape give lists that
    // can be compared index by index.
    out.push_back(&bone);
    for (eBone* child : bone.GetChildren())
        Collect(*child, out);
}

std::vector<eBone*> Bones(eBone& root)
{
    // The pointers hold no references, so the list is good only while the root keeps its tree.
    std::vector<eBone*> bones;
    Collect(root, bones);
    return bones;
}

class BoneStates : public AnimationTest
{
protected:
    // The IK classes and both clips go in before the figure is loaded, since its text uses the
    // class words and names the clip files.
    void SetUp() override
    {
        AnimationTest::SetUp();
        Bone::RegisterIkBones();
        AddFile("/test/walk.anm", AnmBuilder().Header(9, {"arm"}).Frame2(0, TurnRecords(1, 0)).Frame2(8, TurnRecords(1, 1)).bytes);
        // Frame 2 writes the arm's mesh.
        AddFile("/test/morph.anm", AnmBuilder()
                                       .Header(5, {"arm"})
                                       .Frame2(0, {})
                                       .Frame2(2, {{0, 0x20, {}, {}, MeshData().Record(1, 2, 0, 16, 5.0f).End().bytes}})
                                       .Frame2(4, {})
                                       .bytes);
        prototype = Load(kFigure);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the prototype is let go while the IK classes and the base
        // fixture's set-up are still in place.
        prototype = nullptr;
        Bone::ReleaseIkBones();
        AnimationTest::TearDown();
    }

    eRefPtr<eBone> Copy()
    {
        // Each test changes a copy of its own, so the prototype stays as loaded and remains a
        // valid reference for SaveState.
        eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(prototype->CreateEmpty());
        copy->CopyFrom(*prototype, 0);
        return copy;
    }

    // Every bone's state against the prototype, in pre-order.
    std::vector<BoneState> Save(eBone& root)
    {
        std::vector<BoneState> records;
        for (eBone* bone : Bones(root)) {
            BoneState& record = records.emplace_back();
            // The path has to be there before SaveState, which looks up the prototype's bone by
            // it; with a path that leads nowhere only the IK value and the animators are kept.
            record.BuildPath(*bone, &root);
            bone->SaveState(record, prototype.Get());
        }
        return records;
    }

    static void Apply(const std::vector<BoneState>& records, eBone& root)
    {
        for (const BoneState& record : records) {
            eBone* bone = BoneState::FindBone(record, &root);
            // A failed ASSERT leaves only this function, which must therefore return void; the
            // calling test goes on with the remaining records not applied.
            ASSERT_NE(bone, nullptr) << record.path;
            bone->LoadState(record, true);
        }
    }

    eRefPtr<eBone> prototype;
};

} // namespace

TEST_F(BoneStates, AChangedSkeletonComesBackOnAFreshCopy)
{
    eRefPtr<eBone> figure = Copy();
    Matrix34 moved;
    Matrix34::SetRotationZ(moved, 0.4f);
    moved.T = Vector3(2, -1, 0.5f);
    figure->FindBone(eTag("body"))->SetLocalMatrix(moved);
    figure->FindBone(eTag("leg"))->SetVisibility(true);
    figure->FindBone(eTag("muzzle"))->SetVisibility(false);
    figure->FindBone(eTag("piston"))->SetEnabled(false);
    static_cast<eRevoluteBone*>(figure->FindBone(eTag("turret")))->SetValue(0.5f);
    // Already of unit length: 0.09 + 0.04 + 0.87 = 1. The text keeps only x and y, and z is worked
    // out from them on loading.
    static_cast<eSocketBone*>(figure->FindBone(eTag("gun")))->SetDirection(Vector3(0.3f, -0.2f, std::sqrt(0.87f)));
    eAnimationSystem* system = figure->GetAnimationSystem();
    // Looping, so the clip is still running when the state is saved; the 7 is the listener looked
    // for in the restored state below.
    system->Play(eTag("walk"), ANM_START | ANM_LOOP, 1.0f, 7);
    RunQuants(3);

    const std::string text = WriteRecords(Save(*figure));
    eRefPtr<eBone> fresh = Copy();
    Apply(ReadRecords(text), *fresh);

    const std::vector<eBone*> before = Bones(*figure), after = Bones(*fresh);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i]->GetName());
        // Orientations and positions come back to the bit.
        Matrix34 a, b;
        before[i]->GetJointLocalMatrix(a);
        after[i]->GetJointLocalMatrix(b);
        // The first nine floats are the orientation and must match exactly. The position gets a
        // small tolerance, and the world position a wider one, as it is a product of all the
        // matrices up to the root.
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(a.Data()[k], b.Data()[k]) << k;
        EXPECT_NEAR(Vector3::Distance(a.T, b.T), 0.0f, 1e-4f);
        EXPECT_NEAR(Vector3::Distance(before[i]->GetWorldPosition(), after[i]->GetWorldPosition()), 0.0f, 5e-3f);
        EXPECT_EQ(before[i]->IsVisible(), after[i]->IsVisible());
        EXPECT_EQ(before[i]->IsEnabled(), after[i]->IsEnabled());
    }
    const eSocketBone* gun = static_cast<eSocketBone*>(fresh->FindBone(eTag("gun")));
    EXPECT_NEAR(gun->GetValue().y, -0.2f, 1e-5f);
    // The step target is restored along with the value, so a loaded gun does not turn on towards
    // some older target.
    EXPECT_TRUE(Vector3::Equals(gun->GetStepTarget(), gun->GetValue()));
    std::vector<AnimationState> running, restored;
    system->SaveStates(running);
    fresh->GetAnimationSystem()->SaveStates(restored);
    // Guards the [0] accesses that follow.
    ASSERT_EQ(running.size(), 1u);
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].name, running[0].name);
    EXPECT_NEAR(restored[0].position, running[0].position, 1e-4f);
    EXPECT_EQ(restored[0].speed, running[0].speed);
    EXPECT_EQ(restored[0].loop, running[0].loop);
    EXPECT_EQ(restored[0].listener, 7u);
    // Both step alike from there.
    RunQuants(2);
    // The restored clip has to drive the new arm just as the old one is driven, not merely report
    // the same position and speed.
    EXPECT_NEAR(fresh->FindBone(eTag("arm"))->GetLocalMatrix().X.y, figure->FindBone(eTag("arm"))->GetLocalMatrix().X.y,
                1e-4f);
    // Only the differences were written.
    struct Expected
    {
        // Paths are the names below the root joined by blanks, and the root's own is empty. The
        // arm has marks though the test never moves it: the running "walk" turned it. The root has
        // none, yet needs its record for the animators.
        const char* path;
        uint8_t marks;
    } expected[] = {
        {"", 0},
        {"body", BoneState::MarkOrientation | BoneState::MarkPosition},
        {"body turret", BoneState::MarkValue},
        {"body turret gun", BoneState::MarkValue | BoneState::MarkSecondValue},
        {"body turret gun muzzle", BoneState::MarkVisible},
        {"body arm", BoneState::MarkOrientation | BoneState::MarkPosition},
        {"body leg", BoneState::MarkVisible},
        {"body piston", BoneState::MarkEnabled},
    };
    const std::vector<BoneState> records = ReadRecords(text);
    ASSERT_EQ(records.size(), std::size(expected)) << text;
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].path, expected[i].path);
        EXPECT_EQ(records[i].marks, expected[i].marks) << expected[i].path;
        // The animation system hangs on the root, so only the first record may carry animators.
        EXPECT_EQ(records[i].animators.size(), i == 0 ? 1u : 0u) << expected[i].path;
    }
}

TEST_F(BoneStates, TheTextHoldsOnlyWhatDiffers)
{
    struct Case
    {
        const char* what;
        const char* bone;
        // A plain function pointer, so the lambdas in the table cannot capture; all they need
        // comes through the bone.
        void (*change)(eBone&);
        const char* text; // the record after its path; empty when nothing differs
    } cases[] = {
        {"a revolute at exactly 0", "turret", [](eBone&) {}, ""},
        {"a revolute at 0.5", "turret", [](eBone& b) { static_cast<eRevoluteBone&>(b).SetValue(0.5f); },
         "{Value 0.5}"},
        {"a shown bone whose prototype is hidden", "leg", [](eBone& b) { b.SetVisibility(true); }, "{Visible}"},
        {"a hidden bone whose prototype is shown", "muzzle", [](eBone& b) { b.SetVisibility(false); }, "{Visible 0}"},
        {"a disabled bone", "muzzle", [](eBone& b) { b.SetEnabled(false); }, "{Enabled 0}"},
        // A pose a finished clip leaves a little off the rest pose is
        // played by nothing after a load: the smallest change is kept.
        {"a move of less than a thousandth", "muzzle",
         [](eBone& b) {
             Matrix34 m = b.GetLocalMatrix();
             // The muzzle rests at x = 3, so the text must show 3.0009: neither the comparison nor
             // the printing may round the change away.
             m.T.x += 0.0009f;
             b.SetLocalMatrix(m);
         },
         "{Position 3.0009 0 0}"},
        {"a turn of less than a thousandth", "arm",
         [](eBone& b) {
             Matrix34 m;
             // The cosine of 0.0004 is about 1 - 8e-8, which as a float is 0.99999994. The
             // diagonal therefore differs from 1 as well and must be written that way.
             Matrix34::SetRotationZ(m, 0.0004f);
             // Keeps the old position, so that only the orientation differs and no Position block
             // is expected.
             m.T = b.GetLocalMatrix().T;
             b.SetLocalMatrix(m);
         },
         "{Orientation 0.99999994 4e-04 0 -4e-04 0.99999994 0 0 0 1}"},
        {"a move", "muzzle",
         [](eBone& b) {
             Matrix34 m = b.GetLocalMatrix();
             m.T.y = 2;
             b.SetLocalMatrix(m);
         },
         "{Position 3 2 0}"},
        {"a turn", "arm",
         [](eBone& b) {
             Matrix34 m;
             Matrix34::SetRotationZ(m, 0.5f);
             m.T = b.GetLocalMatrix().T;
             b.SetLocalMatrix(m);
         },
         "{Orientation 0.87758255 0.47942555 0 -0.47942555 0.87758255 0 0 0 1}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eRefPtr<eBone> figure = Copy();
        eBone* bone = figure->FindBone(eTag(c.bone));
        // The copy is fresh for each case, so this one change is all the record can hold.
        c.change(*bone);
        BoneState record;
        record.BuildPath(*bone, figure.Get());
        bone->SaveState(record, prototype.Get());
        const std::string text = Compact(WriteRecords({record}));
        const std::string path = "\"" + record.path + "\"";
        // The blank after the path is expected only when something follows: an untouched turret
        // gives {"body turret"}, a turned one {"body turret" {Value 0.5}}.
        EXPECT_EQ(text, "{" + path + (*c.text ? " " : "") + c.text + "}");
    }
    // Read back, the revolute value is also the step target.
    eRefPtr<eBone> fresh = Copy();
    std::vector<BoneState> records = ReadRecords("{\"body turret\" {Value 0.5}}");
    Apply(records, *fresh);
    eRevoluteBone* restored = static_cast<eRevoluteBone*>(fresh->FindBone(eTag("turret")));
    // Compared exactly, which works because 0.5 has an exact float form.
    EXPECT_EQ(restored->GetValue(), 0.5f);
    EXPECT_EQ(restored->GetStepTarget(), 0.5f);
}

// A loaded game's bones and animations go on from exactly where they stood:
// when a turning bone reaches its target or an animation its end, and so
// the quant its event comes in, follows from these numbers.
TEST_F(BoneStates, ValuesPositionsAndAnimationStatesComeBackBitForBit)
{
    BoneState record;
    record.path = "body turret";
    // Set by hand, as no SaveState runs here: the marks say which fields of the record count.
    record.marks = BoneState::MarkPosition | BoneState::MarkValue | BoneState::MarkSecondValue;
    // 3.0000002f is the next float after 3, and 1.00000012f below the next after 1. Printed with
    // six digits they would come back as 3 and 1, so the text needs up to nine.
    record.position = Vector3(1234.5678f, -0.123456789f, 3.0000002f);
    record.value = 0.123456789f;
    record.secondValue = -1.00000012f;
    AnimationState walk;
    walk.name = eTag("walk");
    walk.position = 4321.12345f;
    walk.speed = 0.987654321f;
    record.animators.push_back(walk);
    // No bone takes part: only Write and Read are tested, so a lost bit can come only from the
    // text.
    const std::vector<BoneState> back = ReadRecords(WriteRecords({record}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].position.x, record.position.x);
    EXPECT_EQ(back[0].position.y, record.position.y);
    EXPECT_EQ(back[0].position.z, record.position.z);
    EXPECT_EQ(back[0].value, record.value);
    EXPECT_EQ(back[0].secondValue, record.secondValue);
    ASSERT_EQ(back[0].animators.size(), 1u);
    EXPECT_EQ(back[0].animators[0].position, walk.position);
    EXPECT_EQ(back[0].animators[0].speed, walk.speed);
}

TEST_F(BoneStates, SocketStatesKeepXAndYOfTheDirection)
{
    eRefPtr<eBone> fresh = Copy();
    eSocketBone* gun = static_cast<eSocketBone*>(fresh->FindBone(eTag("gun")));
    gun->SetDirection(Vector3(0, 0.6f, 0.8f));
    gun->StepToward(Vector3(0.6f, 0, 0.8f));
    // Makes sure the target really is apart from the value; otherwise the check after the load
    // would pass without the load doing anything.
    ASSERT_FALSE(Vector3::Equals(gun->GetStepTarget(), gun->GetValue()));
    // x^2 + y^2 = 1 is not below 1: the direction stays, the step target follows it.
    Apply(ReadRecords("{\"body turret gun\" {Value 0.6 0.8}}"), *fresh);
    const Vector3 kept = gun->GetValue();
    EXPECT_NEAR(kept.y, 0.6f, 0.02f);
    EXPECT_TRUE(Vector3::Equals(gun->GetStepTarget(), kept));
    // A z below the ground comes back above it.
    Apply(ReadRecords("{\"body turret gun\" {Value 0.3 0.4}}"), *fresh);
    // The text has no z: it is the positive root of 1 - 0.09 - 0.16 = 0.75.
    EXPECT_NEAR(gun->GetValue().z, std::sqrt(0.75f), 1e-6f);
    // A single value is no direction.
    gun->SetDirection(Vector3::UnitZ);
    Apply(ReadRecords("{\"body turret gun\" {Value 0.3}}"), *fresh);
    EXPECT_TRUE(Vector3::Equals(gun->GetValue(), Vector3::UnitZ));
}

TEST_F(BoneStates, PathsFindBonesByNameBelowTheRoot)
{
    eRefPtr<eBone> figure = Copy();
    BoneState record;
    record.BuildPath(*figure->FindBone(eTag("muzzle")), figure.Get());
    // The root's own name is not part of the path.
    EXPECT_EQ(record.path, "body turret gun muzzle");
    // Names are matched without regard to case.
    record.path = "BODY Turret";
    EXPECT_EQ(BoneState::FindBone(record, figure.Get()), figure->FindBone(eTag("turret")));
    record.path = "";
    EXPECT_EQ(BoneState::FindBone(record, figure.Get()), figure.Get());
    record.path = "body barrel";
    EXPECT_EQ(BoneState::FindBone(record, figure.Get()), nullptr);
    record.path = "turret";
    EXPECT_EQ(BoneState::FindBone(record, figure.Get()), nullptr); // not a child of the root
    // Without a reference bone only the IK value and the animators are kept.
    eRevoluteBone* turret = static_cast<eRevoluteBone*>(figure->FindBone(eTag("turret")));
    turret->SetValue(0.25f);
    turret->SetVisibility(false);
    BoneState lost;
    // No bone of the prototype has this path, so there is nothing to compare the hidden turret
    // with: its visibility is left out, while the value of 0.25 is still saved.
    lost.path = "gone";
    turret->SaveState(lost, prototype.Get());
    EXPECT_EQ(lost.marks, BoneState::MarkValue);
}

TEST_F(BoneStates, ReadingAcceptsEveryKeywordAndRefusesOthers)
{
    std::vector<BoneState> records = ReadRecords(R"({"body arm" {Matrix34 {pos 1 2 3}} {Enabled} {Visible 0}
      {LastMeshAnimator "morph" 2} {Animations {"walk" 4 1 1 0}}}
      {"body" {Orientation 0 1 0  -1 0 0  0 0 1} {LastMeshAnimator "morph"}})");
    ASSERT_EQ(records.size(), 2u);
    const BoneState& arm = records[0];
    // Matrix34 sets both the orientation and the position mark, even though only a position is
    // given inside it.
    EXPECT_EQ(arm.marks, BoneState::MarkOrientation | BoneState::MarkPosition | BoneState::MarkEnabled |
                             BoneState::MarkVisible);
    EXPECT_TRUE(Vector3::Equals(arm.position, Vector3(1, 2, 3)));
    // A mark says that a flag was given, the bit says what it is: Enabled without a number means
    // on, and Visible 0 leaves its bit clear although its mark is set.
    EXPECT_EQ(arm.visibility, BoneState::EnabledBit);
    EXPECT_EQ(arm.lastMeshAnimation, eTag("morph"));
    EXPECT_EQ(arm.lastMeshFrame, 2);
    ASSERT_EQ(arm.animators.size(), 1u);
    EXPECT_EQ(arm.animators[0].position, 4.0f);
    EXPECT_EQ(records[1].marks, BoneState::MarkOrientation);
    EXPECT_EQ(records[1].orientation[1], 1.0f);
    // The frame may be left out and is then -1, which tells it apart from frame 0.
    EXPECT_EQ(records[1].lastMeshFrame, -1);
    EXPECT_FATAL(ReadRecords(R"({"body" {Scale 2}})"), "unexpected token");
    // A block that starts with a number instead of a keyword is refused too, even after a valid
    // one.
    EXPECT_FATAL(ReadRecords(R"({"body" {Value 1} {2}})"), "unexpected token");
}

TEST_F(BoneStates, TheLastMeshAnimationIsReplayedOntoTheView)
{
    eRefPtr<eBone> figure = Copy();
    eBone* arm = figure->FindBone(eTag("arm"));
    FakeMeshView* view = new FakeMeshView();
    arm->AttachView(view, 0);
    figure->GetAnimationSystem()->Play(eTag("morph"), ANM_START, 1.0f, 0);
    // Two quants at speed 1 bring the clip to frame 2, the one that writes the arm's mesh.
    RunQuants(2);
    Animation::CommitAnimationUpdates();
    // Confirms that the mesh was written before the state is saved; without that there would be
    // nothing to replay.
    ASSERT_EQ(view->mesh.Float(1, 0), 5.0f);
    const std::string text = WriteRecords(Save(*figure));
    EXPECT_NE(text.find("{LastMeshAnimator \"morph\" 2}"), std::string::npos) << text;

    eRefPtr<eBone> fresh = Copy();
    FakeMeshView* freshView = new FakeMeshView();
    fresh->FindBone(eTag("arm"))->AttachView(freshView, 0);
    const std::vector<BoneState> records = ReadRecords(text);
    // Passes false where Apply passes true: the running "morph" is not started again, which the
    // empty animator list below confirms, but the mesh is still replayed.
    for (const BoneState& record : records)
        BoneState::FindBone(record, fresh.Get())->LoadState(record, false);
    // No quant runs and no update is committed between the load and this check, so LoadState
    // itself must have written the mesh.
    EXPECT_EQ(freshView->mesh.Float(1, 0), 5.0f);
    EXPECT_EQ(freshView->mesh.Float(2, 0), 6.0f);
    EXPECT_TRUE(fresh->GetAnimationSystem()->GetAnimators().empty());
    // A bone without "commonmesh" keeps no mesh animation.
    BoneState body;
    body.BuildPath(*figure->FindBone(eTag("body")), figure.Get());
    // Saved from the same figure while "morph" is in use, so the empty name comes from the bone
    // and not from a lack of animation.
    figure->FindBone(eTag("body"))->SaveState(body, prototype.Get());
    EXPECT_TRUE(body.lastMeshAnimation.IsEmpty());
}
