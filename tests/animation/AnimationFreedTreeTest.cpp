// A root's change handler that lets the tree go while an animator is
// setting it (a pose, a move of the entity, the top bones pinned, a command
// that poses at once): the animator, its system and the quant list must not
// read the freed owner, animator or system again. An address sanitizer build
// reports any such read; a plain build checks that the tree ended and the
// list goes on without it.
#include "AnimationFixture.h"

#include "animation/eBoneStateAnimation.h"

#include <functional>

using namespace Bone;

namespace {

using Record = AnmBuilder::Record;

// Keys at frames 0, 4 and 8: the arm turns, the pelvis and the placement
// bone walk 5 units per frame.
std::string Walk()
{
    auto key = [](int frame) {
        const Quaternion q = Quaternion::FromAxisAngle(0.1f * float(frame), Vector3::UnitZ, false);
        const float x = 5.0f * float(frame);
        return std::vector<Record>{
            {0, 0x3, {1, 0, 0}, {q.x, q.y, q.z}, {}},
            {1, 0x1, {x, 0, 10}, {}, {}},
            {2, 0x1, {x, 0, 0}, {}, {}},
        };
    };
    return AnmBuilder().Header(9, {"arm", "pelvis", "placement"}).Frame2(0, key(0)).Frame2(4, key(4)).Frame2(8, key(8)).bytes;
}

const char* const kFigure = R"({bone "root"
  {Animation
    {sequence "plain" {file "walk.anm"}}
    {sequence "march" {file "walk.anm"} {movement}}
    {sequence "kept" {file "walk.anm"} {resume}}
    {blend "pose" {pose "walk" end}}
  }
  {Bone "body" {Bone "pelvis"} {Bone "arm"}}
  {Bone "placement"}
  {Bone "rider" {Animation {sequence "plain" {file "walk.anm"}}} {Bone "arm"}}
})";

// Hears every change burst (it deals with each at once) and, on the chosen
// hearing, runs what lets the tree or a part of it go.
class DroppingRoot : public eBone
{
public:
    DroppingRoot() { SetFlag(FlagNotifyRoot, true); }
    ~DroppingRoot() override { ++Ended(); }

    void OnTreeChanged() override
    {
        ++heard;
        SetNotifyFlag(false);
        if (heard == dropAt && drop) {
            std::function<void()> run = std::move(drop);
            drop = nullptr;
            run();
        }
    }
    static int& Ended()
    {
        static int ended = 0;
        return ended;
    }

    int heard = 0;
    int dropAt = 0;
    std::function<void()> drop;
};

class AnimationFreedTree : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        AddFile("/test/walk.anm", Walk());
        m_prototypes.push_back(Load(kFigure, "/test/figure.bone"));
        NewTree();
    }

    static int Listed() { return eQuantable<eAnimationSystem>::LiveCount(); }

    // Every world matrix brought up to date, as a drawn frame leaves them:
    // the next change of each bone is heard.
    static void Clean(eBone* bone)
    {
        bone->GetWorldMatrix();
        for (eBone* child : bone->GetChildren())
            Clean(child);
    }
    void NewTree()
    {
        root = new DroppingRoot();
        tree = eRefPtr<eBone>::Adopt(root);
        root->CopyFrom(*m_prototypes.back(), 0);
        DroppingRoot::Ended() = 0;
        Clean(root);
    }

    // The next hearing from now on lets the tree's last reference go.
    void DropTreeAtHearing(int ahead)
    {
        root->dropAt = root->heard + ahead;
        root->drop = [this] { tree.Reset(); };
    }

    DroppingRoot* root = nullptr;
    eRefPtr<eBone> tree;
};

} // namespace

// The tree let go from inside a quant's step: by the pose, by the entity's
// move ahead of it, by the top bones pinned in place after it (the last
// hearing of the step), by a blend's pose. A listener was set, and must not
// hear of the end of a tree that is gone.
TEST_F(AnimationFreedTree, AHandlerLettingTheTreeGoMidQuantEndsItSoundly)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        float value; // a sequence's speed, a blend's milliseconds
        bool lastHearing; // else the first
    };
    const Case cases[] = {
        {"plain", ANM_START | ANM_LOOP, 0.25f, false},
        {"march", ANM_START | ANM_LOOP, 0.25f, false},
        {"plain", ANM_START | ANM_LOOP | ANM_IN_PLACE, 0.25f, true},
        {"pose", ANM_START, 1000.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
        if (!tree)
            NewTree();
        eAnimationSystem* system = tree->GetAnimationSystem();
        ASSERT_NE(system->Play(eTag(c.name), c.flags, c.value, 7), nullptr);
        // A quant as the one to come: how often it is heard.
        Clean(root);
        const int before = root->heard;
        RunQuants(1);
        const int hearings = root->heard - before;
        ASSERT_GT(hearings, 0);
        Heard().clear();
        Clean(root);
        DropTreeAtHearing(c.lastHearing ? hearings : 1);
        RunQuants(1);
        EXPECT_FALSE(tree);
        EXPECT_EQ(DroppingRoot::Ended(), 1);
        EXPECT_TRUE(Heard().empty());
        RunQuants(2);
        EXPECT_EQ(Listed(), 0);
    }
}

// The tree let go by the pose a start makes at once: the command reports
// that it reached nothing, and the system is not read again.
TEST_F(AnimationFreedTree, AHandlerLettingTheTreeGoWhileAStartPosesReturnsNothing)
{
    DropTreeAtHearing(1);
    EXPECT_EQ(tree->GetAnimationSystem()->Play(eTag("plain"), ANM_START, 1.0f, 3), nullptr);
    EXPECT_FALSE(tree);
    EXPECT_EQ(DroppingRoot::Ended(), 1);
    RunQuants(1);
    EXPECT_EQ(Listed(), 0);
    EXPECT_TRUE(Heard().empty());
}

// Saved states restored into a tree whose handler lets it go at the first
// pose: the restore stops there.
TEST_F(AnimationFreedTree, AHandlerLettingTheTreeGoDuringARestoreStopsIt)
{
    const std::vector<AnimationState> states = {
        {eTag("kept"), 3.0f, 1.0f, 1, 0, {}},
        {eTag("plain"), 2.0f, 1.0f, 1, 0, {}},
    };
    DropTreeAtHearing(1);
    tree->GetAnimationSystem()->RestoreStates(states);
    EXPECT_FALSE(tree);
    EXPECT_EQ(DroppingRoot::Ended(), 1);
    RunQuants(1);
    EXPECT_EQ(Listed(), 0);
}

// A system below the root: the handler cuts its owner out of the tree and
// lets it go, the root stays. The rest of the tree goes on animating.
TEST_F(AnimationFreedTree, AHandlerLettingTheOwnerGoMidQuantLeavesTheRootSound)
{
    eBone* rider = tree->FindBone(eTag("rider"));
    ASSERT_NE(rider, nullptr);
    ASSERT_NE(rider->GetAnimationSystem()->Play(eTag("plain"), ANM_START | ANM_LOOP, 1.0f, 9), nullptr);
    ASSERT_NE(tree->GetAnimationSystem()->Play(eTag("plain"), ANM_START | ANM_LOOP, 1.0f, 0), nullptr);
    RunQuants(1);
    EXPECT_EQ(Listed(), 2);
    Heard().clear();
    root->dropAt = root->heard + 1;
    root->drop = [rider] {
        rider->Detach();
        rider->Release();
    };
    // The rider's system, started first, runs first in the quant.
    Clean(root);
    RunQuants(1);
    EXPECT_EQ(tree->FindBone(eTag("rider")), nullptr);
    EXPECT_TRUE(Heard().empty());
    RunQuants(1);
    EXPECT_EQ(Listed(), 1);
    ASSERT_TRUE(tree);
    EXPECT_EQ(DroppingRoot::Ended(), 0);
    const Matrix34 arm = tree->FindBone(eTag("arm"))->GetWorldMatrix();
    EXPECT_FLOAT_EQ(arm.T.x, 1.0f);
}
