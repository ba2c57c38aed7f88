#include "BoneFixture.h"

#include "animation/eBoneAnimationSystem.h"
#include "animation/eBoneArena.h"
#include "animation/eIkBone.h"
#include "geometry/eBox.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

// A joint that turns about Z before the local matrix, counting its uses.
class TurningBone : public eBone
{
public:
    void ApplyJointTransform(Matrix34& matrix) const override
    {
        ++uses;
        Matrix34 turn;
        Matrix34::SetRotationZ(turn, angle);
        Matrix34 out;
        Matrix34::Multiply(out, turn, matrix);
        matrix = out;
    }
    float angle = 0.0f;
    mutable int uses = 0;
};

Matrix34 Placement(float angle, const Vector3& at)
{
    Matrix34 m;
    Matrix34::SetRotationZ(m, angle);
    m.T = at;
    return m;
}

void ExpectNear(const Matrix34& actual, const Matrix34& expected, const char* what)
{
    const float* a = actual.Data();
    const float* e = expected.Data();
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(a[i], e[i], 1e-4f) << what << " element " << i;
}

const char* const kArm = R"({bone "root"
  {Position 1 2 3}
  {Bone "spine" {Position 0 0 1}
    {Bone "Hand_L" {Position 1 0 0} {Orientation 0 1 0  -1 0 0  0 0 1}}
    {Bone "hand" {Position 0 1 0}}
  }
  {Bone "armature" {Position 0 5 0}}
  {Bone "HAND"}
})";

} // namespace

TEST_F(BoneFiles, WorldMatricesAreTheParentChainMultipliedOut)
{
    eRefPtr<eBone> root = Load(kArm);
    eBone* spine = root->FindBone(eTag("spine"));
    eBone* handL = root->FindBone(eTag("hand_l"));
    ASSERT_TRUE(spine && handL);
    handL->GetWorldMatrix();
    ASSERT_FALSE(spine->IsWorldDirty());

    const uint16_t before = handL->GetChangeCounter();
    root->SetLocalMatrix(Placement(0.7f, Vector3(10, -4, 2)));
    for (eBone* bone : {root.Get(), spine, handL})
        EXPECT_TRUE(bone->IsWorldDirty());
    EXPECT_EQ(handL->GetChangeCounter(), uint16_t(before + 1));

    Matrix34 spineWorld, handWorld;
    Matrix34::Multiply(spineWorld, spine->GetLocalMatrix(), root->GetLocalMatrix());
    Matrix34::Multiply(handWorld, handL->GetLocalMatrix(), spineWorld);
    // Reading the deepest bone brings its parents up to date first.
    ExpectNear(handL->GetWorldMatrix(), handWorld, "hand");
    EXPECT_FALSE(spine->IsWorldDirty());
    ExpectNear(spine->GetWorldMatrix(), spineWorld, "spine");
    // The orientation turned the hand: its local X runs along the spine's Y.
    EXPECT_NEAR(Vector3::Dot(handL->GetWorldMatrix().X, spineWorld.Y), 1.0f, 1e-5f);
    EXPECT_TRUE(root->FindBone(eTag("armature"))->IsWorldDirty());
}

TEST(BoneTree, EachWorldMatrixIsComputedOncePerChange)
{
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    TurningBone* a = new TurningBone();
    TurningBone* b = new TurningBone();
    a->SetParent(root.Get());
    b->SetParent(a);
    b->GetWorldMatrix();
    a->uses = b->uses = 0;
    root->SetLocalMatrix(Placement(0.3f, Vector3(1, 0, 0)));
    root->SetLocalMatrix(Placement(0.4f, Vector3(2, 0, 0)));
    b->GetWorldMatrix();
    b->GetWorldPosition();
    a->GetWorldMatrix();
    EXPECT_EQ(a->uses, 1);
    EXPECT_EQ(b->uses, 1);
}

TEST(BoneTree, TheRootHearsOncePerChangeBurst)
{
    eRefPtr<NotifiedRoot> root = eRefPtr<NotifiedRoot>::Adopt(new NotifiedRoot());
    eBone* child = new eBone();
    eBone* grandchild = new eBone();
    child->SetParent(root.Get());
    grandchild->SetParent(child);
    EXPECT_EQ(root->changes, 1);
    root->SetNotifyFlag(false);
    grandchild->GetWorldMatrix();

    const uint16_t counter = grandchild->GetChangeCounter();
    child->SetLocalMatrix(Placement(1.0f, Vector3()));
    // Already dirty: the walk still counts a change, the root hears nothing new.
    child->SetLocalMatrix(Placement(2.0f, Vector3()));
    EXPECT_EQ(root->changes, 2);
    EXPECT_EQ(grandchild->GetChangeCounter(), uint16_t(counter + 2));
    EXPECT_TRUE(root->GetFlags() & eBone::FlagRootChanged);

    root->SetNotifyFlag(false);
    EXPECT_EQ(root->changes, 2);
    grandchild->GetWorldMatrix();
    child->SetLocalMatrix(Placement(3.0f, Vector3()));
    EXPECT_EQ(root->changes, 3);
}

TEST(BoneTree, ABatchOfLocalMatricesInvalidatesEachSubtreeOnce)
{
    eRefPtr<NotifiedRoot> root = eRefPtr<NotifiedRoot>::Adopt(new NotifiedRoot());
    eBone* arm = new eBone();
    eBone* hand = new eBone();
    eBone* prop = new eBone(); // under the hand, not in the batch
    eBone* leg = new eBone();
    eBone* still = new eBone();
    arm->SetParent(root.Get());
    hand->SetParent(arm);
    prop->SetParent(hand);
    leg->SetParent(root.Get());
    still->SetParent(root.Get());
    root->SetNotifyFlag(false);
    const int changes = root->changes;
    for (eBone* bone : {arm, hand, prop, leg, still})
        bone->GetWorldMatrix();
    const uint16_t before[] = {arm->GetChangeCounter(), hand->GetChangeCounter(), prop->GetChangeCounter(),
                               leg->GetChangeCounter(), still->GetChangeCounter()};
    // The hand comes before its parent: order does not matter.
    eBone* const bones[] = {hand, leg, arm};
    const Matrix34 matrices[] = {Placement(0.5f, {0, 1, 0}), Placement(0.0f, {0, 0, 2}), Placement(1.0f, {3, 0, 0})};
    eBone::SetLocalMatrices(bones, matrices, 3);
    EXPECT_EQ(root->changes, changes + 1);
    const uint16_t after[] = {arm->GetChangeCounter(), hand->GetChangeCounter(), prop->GetChangeCounter(),
                              leg->GetChangeCounter(), still->GetChangeCounter()};
    const int counted[] = {1, 1, 1, 1, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(after[i], uint16_t(before[i] + counted[i])) << i;
    EXPECT_FALSE(still->IsWorldDirty());
    for (eBone* bone : {arm, hand, prop, leg}) {
        EXPECT_TRUE(bone->IsWorldDirty());
        EXPECT_FALSE(bone->GetFlags() & eBone::FlagBatchMark);
    }
    Matrix34 expected, armWorld;
    Matrix34::Multiply(armWorld, matrices[2], Matrix34::Identity);
    Matrix34::Multiply(expected, matrices[0], armWorld);
    ExpectNear(hand->GetWorldMatrix(), expected, "hand");
}

TEST(BoneTree, SetWorldMatrixGivesBackTheMatrix)
{
    const Matrix34 wanted = Placement(-1.1f, Vector3(3, 7, -2));
    for (float joint : {0.0f, 0.5f, 2.5f}) {
        eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
        root->SetLocalMatrix(Placement(0.9f, Vector3(-5, 1, 4)));
        TurningBone* bone = new TurningBone();
        bone->angle = joint;
        bone->SetParent(root.Get());
        bone->SetWorldMatrix(wanted);
        ExpectNear(bone->GetWorldMatrix(), wanted, "turning bone");

        eBone* plain = new eBone();
        plain->SetParent(bone);
        plain->SetWorldMatrix(wanted);
        ExpectNear(plain->GetWorldMatrix(), wanted, "plain bone");
    }
}

TEST_F(BoneFiles, FindBoneIsPreOrderAndIgnoresCase)
{
    eRefPtr<eBone> root = Load(kArm);
    EXPECT_EQ(root->FindBone(eTag("ROOT")), root.Get());
    eBone* hand = root->FindBone(eTag("Hand"));
    ASSERT_NE(hand, nullptr);
    // The spine's "hand" comes before the root's own "HAND" in pre-order.
    EXPECT_EQ(hand->GetParent(), root->FindBone(eTag("spine")));
    EXPECT_EQ(root->FindBone(eTag("nobody")), nullptr);
    EXPECT_EQ(root->GetChildren().size(), 3u);
    EXPECT_EQ(hand->GetRoot(), root.Get());
}

TEST_F(BoneFiles, DisabledBonesHideTheirSubtreeInvisibleOnesOnlyThemselves)
{
    eRefPtr<eBone> root = Load(R"({bone "root" {View "r"}
      {Bone "a" {View "a"} {Bone "a1" {View "a1"}}}
      {Bone "b" {View "b"} {Bone "b1" {View "b1"}}}
    })");
    root->FindBone(eTag("a"))->SetEnabled(false);
    root->FindBone(eTag("b"))->SetVisibility(false);
    root->Draw(nullptr);
    EXPECT_EQ(ProbeView::Draws(), (std::vector<std::string>{"r", "b1"}));
    EXPECT_EQ(Bone::DrawState().currentBone, nullptr);
}

TEST(BoneTree, SetEnabledStopsWhereTheValueIsAlreadyThere)
{
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    eBone* middle = new eBone();
    eBone* leaf = new eBone();
    middle->SetParent(root.Get());
    leaf->SetParent(middle);
    middle->SetEnabled(false);
    leaf->SetEnabled(true);
    // The middle bone is already off: its enabled leaf stays as it is.
    middle->SetEnabled(false);
    EXPECT_TRUE(leaf->IsEnabled());
    root->SetEnabled(false);
    EXPECT_TRUE(leaf->IsEnabled());
    EXPECT_FALSE(root->IsEnabled());

    leaf->SetVisibility(false);
    root->SetVisibilityRecursive(true);
    EXPECT_TRUE(leaf->IsVisible());
    EXPECT_FALSE(leaf->IsShown() && middle->IsShown());
}

TEST_F(BoneFiles, LevelOfDetailPicksTheEntryOfTheCurrentLevel)
{
    struct Case
    {
        const char* lod;
        int level;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {"{VolumeView \"near\"} {VolumeView \"far\"}", 0, {"sprite", "near"}},
        {"{VolumeView \"near\"} {VolumeView \"far\"}", 1, {"sprite", "far"}},
        // The coarsest entry also serves coarser levels...
        {"{VolumeView \"near\"} {VolumeView \"far\"}", 2, {"sprite", "far"}},
        // ...unless "OFF" ends drawing beyond it.
        {"{VolumeView \"near\"} {VolumeView \"far\"} {OFF}", 2, {"sprite"}},
        {"{OFF} {VolumeView \"near\"} {ControlBone {x 1}} {VolumeView \"far\"}", 1, {"sprite", "far"}},
    };
    for (const Case& c : cases) {
        ProbeView::Draws().clear();
        eRefPtr<eBone> root = Load(std::string("{bone {SpriteView \"sprite\"} {LODView ") + c.lod + "}}");
        Bone::DrawState().level = c.level;
        root->Draw(nullptr);
        EXPECT_EQ(ProbeView::Draws(), c.drawn) << c.lod << " at level " << c.level;
    }
}

TEST_F(BoneFiles, ALevelGroupKeepsItsFinestMeshOutOfGroupMeshes)
{
    eRefPtr<eBone> grouped = Load(R"({bone {VolumeView "plain"} {LODView {VolumeView "near"} {VolumeView "far"}}})");
    EXPECT_TRUE(Probe(grouped.Get(), 0)->HasFlag(eView::FlagNoGroupMesh));
    EXPECT_TRUE(Probe(grouped.Get(), 1)->HasFlag(eView::FlagNoGroupMesh));
    EXPECT_FALSE(Probe(grouped.Get(), 2)->HasFlag(eView::FlagNoGroupMesh));
    EXPECT_EQ(Probe(grouped.Get(), 2)->GetOwner(), grouped.Get());

    eRefPtr<eBone> single = Load(R"({bone {LODView {VolumeView "only"}}})");
    EXPECT_FALSE(Probe(single.Get(), 0)->HasFlag(eView::FlagNoGroupMesh));
    EXPECT_EQ(single->GetViews()[0].fallback, 1);
}

TEST_F(BoneFiles, HighlightReachesTheViewsOfTheBoneWithTheId)
{
    eRefPtr<eBone> root = Load(R"({bone {View "plain"}
      {Bone "gun" {Parameters "ID=Tank_1"} {View "gun"}}
      {Bone "hull" {Parameters "ID"} {View "hull"}}
    })");
    Bone::eDrawState& state = Bone::DrawState();
    state.highlightMode = 1;
    state.highlightId = "TANK_1";
    root->Draw(nullptr);
    EXPECT_EQ(ProbeView::Draws(), (std::vector<std::string>{"plain:-1", "gun:2", "hull:-1"}));
    EXPECT_EQ(state.highlightMode, 1);

    ProbeView::Draws().clear();
    state.highlightId.clear();
    root->Draw(nullptr);
    // Without an identifier the entity's mode reaches every view.
    EXPECT_EQ(ProbeView::Draws(), (std::vector<std::string>{"plain:1", "gun:1", "hull:1"}));
}

TEST_F(BoneFiles, ParametersReplaceTheEarlierOnesAndRebindTheViews)
{
    eRefPtr<eBone> root = Load(R"({bone {View "v"} {Parameters "ID=tank_1; commonmesh"}})");
    const char* const* id = root->GetParamsValue(eTag("id"));
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(*id, "tank_1");
    const char* const* common = root->GetParamsValue(eTag("commonmesh"));
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(*common, nullptr);
    ProbeView* view = Probe(root.Get(), 0);
    EXPECT_EQ(view->rebinds, 2); // attached, then the parameters
    EXPECT_EQ(view->GetCopyMode(), 6);

    root->SetParameters("x = a b ;y");
    EXPECT_EQ(root->GetParamsValue(eTag("id")), nullptr);
    EXPECT_STREQ(*root->GetParamsValue(eTag("x")), "a b ");
    EXPECT_EQ(view->GetCopyMode(), 2);
    EXPECT_EQ(eRefPtr<eBone>::Adopt(new eBone())->GetParamsValue(eTag("x")), nullptr);
}

TEST_F(BoneFiles, ACopyHasBonesOfItsOwnAndSharesTheParameters)
{
    eRefPtr<eBone> prototype = Load(R"({bone "root" {Parameters "role=tank"} {SpriteView "s"}
      {Bone "turret" {Position 0 0 2} {LODView {VolumeView "near"} {VolumeView "far"}}
        {Bone "gun" {Visibility 0} {Color 0x80FF0000}}}
    })");
    prototype->FindBone(eTag("gun"))->SetLocalMatrix(Placement(0.2f, Vector3(1, 0, 0)));
    eBone* sourceGun = prototype->FindBone(eTag("gun"));

    eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(prototype->CreateEmpty());
    copy->CopyFrom(*prototype, 0);
    eBone* gun = copy->FindBone(eTag("gun"));
    eBone* turret = copy->FindBone(eTag("turret"));
    ASSERT_TRUE(gun && turret);
    EXPECT_NE(gun, sourceGun);
    EXPECT_EQ(turret->GetParent(), copy.Get());
    EXPECT_EQ(sourceGun->GetParent(), prototype->FindBone(eTag("turret")));
    EXPECT_EQ(copy->GetParams(), prototype->GetParams());
    EXPECT_FALSE(gun->IsVisible());
    EXPECT_EQ(gun->GetTintColor(), 0x80FF0000u);
    ExpectNear(gun->GetLocalMatrix(), sourceGun->GetLocalMatrix(), "copied local");

    // Views are duplicated with their levels and hang on the copy's bones.
    ASSERT_EQ(turret->GetViews().size(), 2u);
    ProbeView* far = Probe(turret, 1);
    EXPECT_NE(far, Probe(prototype->FindBone(eTag("turret")), 1));
    EXPECT_EQ(far->GetOwner(), turret);
    EXPECT_EQ(far->GetName().Str(), "far");
    EXPECT_EQ(turret->GetViews()[1].level, 1);
    EXPECT_EQ(turret->GetViews()[1].fallback, 1);
    EXPECT_EQ(far->type, eView::TypePoly);

    // Editing the copy leaves the prototype alone.
    gun->SetLocalMatrix(Placement(1.0f, Vector3(9, 9, 9)));
    gun->SetEnabled(false);
    EXPECT_TRUE(sourceGun->IsEnabled());
    EXPECT_NEAR(sourceGun->GetLocalMatrix().T.x, 1.0f, 1e-6f);
    EXPECT_EQ(prototype->FindBone(eTag("turret"))->GetChildren().size(), 1u);
}

TEST_F(BoneFiles, ACopyWithoutViewsKeepsTheBones)
{
    eRefPtr<eBone> prototype = Load(R"({bone {Animation {uv "scroll" {shiftu 0 1 1}}} {View "v"} {Bone "b" {View "w"}}})");
    EXPECT_FALSE(prototype->GetAnimationSystem()->IsEmptySystem());
    eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(prototype->CreateEmpty());
    copy->CopyFrom(*prototype, eBone::CopyWithoutViews);
    EXPECT_TRUE(copy->GetViews().empty());
    ASSERT_EQ(copy->GetChildren().size(), 1u);
    EXPECT_TRUE(copy->GetChildren()[0]->GetViews().empty());
    EXPECT_TRUE(copy->GetAnimationSystem()->IsEmptySystem());
}

TEST_F(BoneFiles, BoxesGatherShownViewsOfTheSubtree)
{
    eRefPtr<eBone> root = Load(R"({bone {Position 10 0 0} {View "local"} {View "hidden" {Visible 0}}
      {Bone {Position 0 0 5} {View "world"} {VolumeView "mesh"} {VolumeView "big"} {View "nobox"}}})");
    eBone* child = root->GetChildren()[0];
    auto setBox = [](ProbeView* view, int answer, const Box3& box) {
        view->SetFlag(eView::FlagHasBox, true);
        view->boxAnswer = answer;
        view->box = box;
    };
    setBox(Probe(root.Get(), 0), eView::BoxLocal, Box3({-1, -1, -1}, {1, 1, 1}));
    setBox(Probe(root.Get(), 1), eView::BoxWorld, Box3({-500, -500, -500}, {500, 500, 500}));
    setBox(Probe(child, 0), eView::BoxWorld, Box3({0, 0, 20}, {1, 1, 21}));
    setBox(Probe(child, 1), eView::BoxLocal, Box3({0, 0, 0}, {2, 2, 2}));
    setBox(Probe(child, 2), eView::BoxLocal, Box3({-100, 0, 0}, {0, 1, 1}));
    Probe(child, 3)->boxAnswer = eView::BoxWorld; // no 0x2: not counted
    Probe(child, 3)->box = Box3({-900, 0, 0}, {0, 0, 0});
    Bone::Services().isBigView = [](const eView& view) { return view.GetName() == eTag("big"); };

    Box3 box;
    ASSERT_TRUE(root->GetBoundingBox(box, false));
    EXPECT_TRUE(Vector3::Equals(box.min, Vector3(-90, -1, -1)));
    EXPECT_TRUE(Vector3::Equals(box.max, Vector3(12, 2, 21)));

    // An already valid box is extended, never replaced.
    Box3 given({50, 50, 50}, {60, 60, 60});
    root->GetBoundingBox(given, true);
    EXPECT_TRUE(Vector3::Equals(given.max, Vector3(60, 60, 60)));

    Box3 meshes({10, 0, 5}, {10, 0, 5});
    root->GetMeshBoundingBox(meshes);
    EXPECT_TRUE(Vector3::Equals(meshes.min, Vector3(10, 0, 5)));
    EXPECT_TRUE(Vector3::Equals(meshes.max, Vector3(12, 2, 7)));
}

TEST_F(BoneFiles, TheNameFilterPicksTheBonesOfTheOverlay)
{
    static std::vector<std::string> labels;
    static std::vector<uint32_t> lines;
    labels.clear();
    lines.clear();
    Bone::Services().drawLabel = [](Render::ePipeline*, const eBone&, const std::string& text, const Vector3&) {
        labels.push_back(text);
    };
    Bone::Services().drawLine = [](Render::ePipeline*, const Vector3&, const Vector3&, uint32_t colour) {
        lines.push_back(colour);
    };
    eRefPtr<eBone> root = Load(kArm);
    TestSupport::ConsoleLines console;
    Bone::RegisterBoneViewCommands();

    root->Draw(nullptr);
    EXPECT_TRUE(labels.empty());
    console.Run("v_bonesNames 1");
    root->Draw(nullptr);
    EXPECT_EQ(labels, (std::vector<std::string>{"root", "spine", "hand_l", "hand", "armature", "hand"}));

    labels.clear();
    console.Run("v_bonesNames \"HAND\" \"arm\"");
    root->Draw(nullptr);
    EXPECT_EQ(labels, (std::vector<std::string>{"hand_l", "hand", "armature", "hand"}));
    EXPECT_TRUE(lines.empty());

    // Axes in X, Y, Z colours for the matching bones; none in the depth pass.
    Core::eConsoleVar::Find<int>("v_bones")[0] = 1;
    labels.clear();
    root->FindBone(eTag("armature"))->SetLocalMatrix(Matrix34());
    Bone::DrawState().depthPass = true;
    root->Draw(nullptr);
    EXPECT_TRUE(labels.empty() && lines.empty());
    Bone::DrawState().depthPass = false;
    console.Run("v_bonesNames \"arm\"");
    root->Draw(nullptr);
    EXPECT_EQ(lines, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000F0u}));
    console.Run("v_bonesNames 0");
    lines.clear();
    root->Draw(nullptr);
    EXPECT_EQ(lines.size(), 18u);
}

TEST(BoneViewCommand, WithoutArgumentsTellsTheFilter)
{
    TestSupport::ConsoleLines console;
    Bone::RegisterBoneViewCommands();
    struct Case
    {
        const char* set;
        const char* answer;
    };
    for (const Case& c : {Case{"v_bonesNames 0", "0"}, Case{"v_bonesNames 1", "1"},
                          Case{"v_bonesNames \"hand\" \"arm\"", "Showing bones started from: \"hand\" \"arm\""}}) {
        console.Run(c.set);
        EXPECT_EQ(console.Run("v_bonesNames"), "");
        EXPECT_TRUE(console.log.Contains(c.answer, 1)) << c.answer;
    }
    Bone::ResetBoneNameFilter();
}

TEST_F(BoneFiles, MatchPoseTakesNamedBonesAndDisablesTheReferenceOnes)
{
    eRefPtr<eBone> target = Load(R"({bone "root" {Bone "arm" {Bone "hand"}} {Bone "tail"} {Bone {Bone "finger"}}})");
    eRefPtr<eBone> source = Load(R"({bone "root" {Bone "arm" {Position 0 4 0} {Bone "hand" {Position 1 0 0}}}})",
                                 "/test/source.bone");
    eRefPtr<eBone> reference = Load(R"({bone {Bone "tail"}})", "/test/reference.bone");
    source->SetLocalMatrix(Placement(0.5f, Vector3(3, 3, 3)));
    target->MatchPose(source.Get(), reference.Get());
    ExpectNear(target->FindBone(eTag("hand"))->GetWorldMatrix(), source->FindBone(eTag("hand"))->GetWorldMatrix(),
               "hand");
    ExpectNear(target->GetWorldMatrix(), source->GetWorldMatrix(), "root");
    EXPECT_FALSE(target->FindBone(eTag("tail"))->IsEnabled());
    EXPECT_TRUE(target->FindBone(eTag("finger"))->IsEnabled());
}

TEST(BoneTree, DetachHandsBackTheParentsReference)
{
    eRefPtr<NotifiedRoot> root = eRefPtr<NotifiedRoot>::Adopt(new NotifiedRoot());
    eBone* a = new eBone();
    eRefPtr<eBone> b = eRefPtr<eBone>::Adopt(new eBone());
    a->SetParent(root.Get());
    b->SetParent(root.Get());
    b->AddRef(); // the parent's reference
    root->SetNotifyFlag(false);
    b->Detach();
    EXPECT_EQ(root->GetChildren(), (std::vector<eBone*>{a}));
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(b->GetRefCount(), 2);
    EXPECT_EQ(root->changes, 2);
    b->Release();
    b->Detach(); // no parent: nothing

    eRefPtr<eBone> kept(a);
    root->DetachChildren();
    EXPECT_TRUE(root->GetChildren().empty());
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(a->GetParent(), nullptr);
}

TEST_F(BoneFiles, ViewsLetGoOfADestroyedBone)
{
    eRefPtr<eBone> root = Load(R"({bone "turret" {VolumeView} {View "named"}})");
    eRefPtr<eView> mesh(root->GetViews()[0].view);
    eRefPtr<eView> named(root->GetViews()[1].view);
    // A poly view without a name takes its bone's name.
    EXPECT_EQ(mesh->GetName().Str(), "turret");
    EXPECT_EQ(named->GetName().Str(), "named");
    root->AttachView(nullptr);
    EXPECT_EQ(root->GetViews().size(), 2u);
    root.Reset();
    EXPECT_EQ(mesh->GetOwner(), nullptr);
    EXPECT_EQ(mesh->GetRefCount(), 1);
}

namespace {

// A root whose change handler, every other time it is told, deals with the
// change at once (clearing its flag) and then moves a bone of its own tree;
// the test also turns its listening off and on from outside.
class BusyRoot : public eBone
{
public:
    BusyRoot() { SetFlag(FlagNotifyRoot, true); }
    void Listen(bool on) { SetFlag(FlagNotifyRoot, on); }
    void OnTreeChanged() override
    {
        ++changes;
        if (moving || !target || changes % 2)
            return;
        moving = true;
        SetNotifyFlag(false);
        target->SetLocalMatrix(Placement(0.1f * float(changes % 7), Vector3(0.5f, 0.0f, 0.25f)));
        ++handlerMoves;
        moving = false;
    }
    eBone* target = nullptr;
    int changes = 0, handlerMoves = 0;
    bool moving = false;
};

void Subtree(eBone* bone, std::vector<eBone*>& out)
{
    out.push_back(bone);
    for (eBone* child : bone->GetChildren())
        Subtree(child, out);
}

} // namespace

// World matrices and change counters after random single and batched moves,
// with the root's flags changed by its handler and from outside between
// them, against a brute-force product from the root and counts kept apart.
TEST(BoneTree, MarkedRangesMatchABruteForceRecomputation)
{
    eRefPtr<BusyRoot> root = eRefPtr<BusyRoot>::Adopt(new BusyRoot());
    std::vector<eBone*> bones{root.Get()};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 1; i < 24; ++i) {
        eBone* bone = new eBone();
        bone->SetLocalMatrix(Placement(0.05f * float(i), Vector3(float(i % 3), 0.5f, 0.1f * float(i))));
        bone->SetParent(bones[next() % bones.size()]);
        bones.push_back(bone);
    }
    root->target = bones[5];
    std::vector<eBone*> targetTree;
    Subtree(root->target, targetTree);
    std::map<const eBone*, uint16_t> counters;
    for (eBone* bone : bones)
        counters[bone] = bone->GetChangeCounter();
    auto expectMoved = [&](eBone* bone) {
        std::vector<eBone*> tree;
        Subtree(bone, tree);
        for (eBone* b : tree)
            ++counters[b];
    };
    int handlerMoves = 0;
    // From step 400 on the handler only counts, and each move is checked
    // to tell a listening root that was not told yet exactly when it dirties
    // a bone that was clean.
    auto noticeDue = [&](const std::vector<eBone*>& moved) {
        const uint16_t flags = root->GetFlags();
        if ((flags & (eBone::FlagNotifyRoot | eBone::FlagRootChanged)) != eBone::FlagNotifyRoot)
            return false;
        for (eBone* top : moved) {
            std::vector<eBone*> tree;
            Subtree(top, tree);
            for (eBone* b : tree)
                if (!(b->GetFlags() & eBone::FlagWorldDirty))
                    return true;
        }
        return false;
    };
    for (int step = 0; step < 800; ++step) {
        if (step == 400)
            root->target = nullptr;
        const uint32_t what = next() % 6;
        const int changesBefore = root->changes;
        bool due = false;
        if (what == 0) {
            root->SetNotifyFlag(false);
        } else if (what == 1) {
            root->Listen(next() % 2 == 0);
        } else if (what == 2) {
            // A batch of bones none of which lies below another.
            std::vector<eBone*> batch;
            std::vector<Matrix34> matrices;
            for (int k = 0; k < 4; ++k) {
                eBone* pick = bones[next() % bones.size()];
                bool related = false;
                for (eBone* other : batch)
                    for (eBone* up = pick; up && !related; up = up->GetParent())
                        related = up == other;
                for (eBone* other : batch)
                    for (eBone* up = other; up && !related; up = up->GetParent())
                        related = up == pick;
                if (related)
                    continue;
                batch.push_back(pick);
                matrices.push_back(Placement(0.01f * float(next() % 300), Vector3(0.3f, float(next() % 5), 0.2f)));
            }
            due = noticeDue(batch);
            eBone::SetLocalMatrices(batch.data(), matrices.data(), batch.size());
            for (eBone* b : batch)
                expectMoved(b);
        } else {
            eBone* pick = bones[next() % bones.size()];
            due = noticeDue({pick});
            pick->SetLocalMatrix(Placement(0.01f * float(next() % 300), Vector3(0.1f, 0.2f, float(next() % 4))));
            expectMoved(pick);
        }
        for (; handlerMoves < root->handlerMoves; ++handlerMoves)
            expectMoved(bones[5]);
        if (step >= 400 && what >= 2) {
            EXPECT_EQ(root->changes - changesBefore, due ? 1 : 0) << "step " << step;
        }
        if (next() % 3 == 0)
            continue; // left stale for the next move
        std::map<const eBone*, Matrix34> brute;
        for (eBone* bone : bones) {
            Matrix34 world = bone->GetLocalMatrix();
            if (bone->GetParent())
                Matrix34::Multiply(world, bone->GetLocalMatrix(), brute.at(bone->GetParent()));
            brute[bone] = world;
            ASSERT_EQ(std::memcmp(bone->GetWorldMatrix().Data(), world.Data(), 48), 0) << "step " << step;
            ASSERT_EQ(bone->GetChangeCounter(), counters[bone]) << "step " << step;
        }
    }
    EXPECT_GT(root->handlerMoves, 10);
}

namespace {

// Two trees of the same shape, plain bones and jointed ones mixed.
struct TwinTrees
{
    std::vector<eBone*> bones[2];
    eRefPtr<eBone> roots[2];

    explicit TwinTrees(uint32_t& seed)
    {
        std::vector<uint32_t> picks;
        for (int i = 0; i < 40; ++i) {
            seed = seed * 1664525u + 1013904223u;
            picks.push_back(seed >> 8);
        }
        for (int t = 0; t < 2; ++t) {
            roots[t] = eRefPtr<eBone>::Adopt(new eBone());
            bones[t].push_back(roots[t].Get());
            for (int i = 1; i < 40; ++i) {
                eBone* bone = nullptr;
                if (picks[size_t(i)] % 5 == 0) {
                    TurningBone* turning = new TurningBone();
                    turning->angle = 0.1f * float(i);
                    bone = turning;
                } else {
                    bone = new eBone();
                }
                bone->SetLocalMatrix(Placement(0.07f * float(i), Vector3(float(i % 4), 0.3f, -0.2f * float(i))));
                // Mostly a chain, now and then a branch from an earlier bone.
                const uint32_t pick = picks[size_t(i)] % 3 == 0 ? (picks[size_t(i)] >> 4) % uint32_t(i) : uint32_t(i - 1);
                bone->SetParent(bones[t][pick]);
                bones[t].push_back(bone);
            }
        }
    }
};

} // namespace

// A subtree brought up to date at once leaves every bone, its world matrix,
// its dirty flag, its change counter and its joint's uses, as reading each
// bone of the subtree in tree order does, after the same random edits:
// single moves, batches, reshapes (trees without their order) and bones left
// stale above the subtree or clean inside it.
TEST(BoneTree, ASubtreeUpdatedAtOnceMatchesReadingEachBone)
{
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    TwinTrees trees(seed);
    for (int step = 0; step < 600; ++step) {
        const uint32_t what = next() % 8;
        const size_t pick = next() % trees.bones[0].size();
        const Matrix34 move = Placement(0.01f * float(next() % 300), Vector3(0.2f, float(next() % 5), 0.1f));
        for (int t = 0; t < 2; ++t) {
            std::vector<eBone*>& bones = trees.bones[t];
            if (what == 0 && pick > 0) {
                // A bone moves under the root: the shape changes.
                // Detach hands back the reference SetParent takes over.
                eBone* bone = bones[pick];
                bone->Detach();
                bone->SetParent(bones[0]);
            } else if (what == 1) {
                eBone* batch[2] = {bones[pick], bones[(pick + 7) % bones.size()]};
                const Matrix34 matrices[2] = {move, Placement(0.5f, Vector3(1, 2, 3))};
                eBone::SetLocalMatrices(batch, matrices, batch[0] == batch[1] ? 1 : 2);
            } else {
                bones[pick]->SetLocalMatrix(move);
            }
        }
        if (next() % 3 == 0)
            continue; // left stale for the next edit
        // Bones read here and there first: clean ones inside the subtree.
        for (int reads = int(next() % 3); reads > 0; --reads) {
            const size_t read = next() % trees.bones[0].size();
            for (int t = 0; t < 2; ++t)
                trees.bones[t][read]->GetWorldMatrix();
        }
        const size_t top = next() % 4 == 0 ? next() % trees.bones[0].size() : 0;
        trees.bones[0][top]->UpdateSubtreeWorldMatrices();
        std::vector<eBone*> subtree;
        Subtree(trees.bones[1][top], subtree);
        for (eBone* bone : subtree)
            bone->GetWorldMatrix();
        for (size_t i = 0; i < trees.bones[0].size(); ++i) {
            eBone* a = trees.bones[0][i];
            eBone* b = trees.bones[1][i];
            ASSERT_EQ(a->IsWorldDirty(), b->IsWorldDirty()) << "step " << step << " bone " << i;
            ASSERT_EQ(a->GetChangeCounter(), b->GetChangeCounter()) << "step " << step << " bone " << i;
            ASSERT_EQ(std::memcmp(a->GetWorldMatrix().Data(), b->GetWorldMatrix().Data(), 48), 0)
                << "step " << step << " bone " << i;
            if (auto* turning = dynamic_cast<TurningBone*>(a)) {
                ASSERT_EQ(turning->uses, static_cast<TurningBone*>(b)->uses) << "step " << step << " bone " << i;
            } else if (eBone* parent = a->GetParent()) {
                // Against the product of the matrices as they stand.
                Matrix34 world;
                Matrix34::Multiply(world, a->GetLocalMatrix(), parent->GetWorldMatrix());
                ASSERT_EQ(std::memcmp(a->GetWorldMatrix().Data(), world.Data(), 48), 0)
                    << "step " << step << " bone " << i;
            }
        }
    }
}

namespace {

// Every float a NaN of its own: the local matrix's element i carries payload
// 0x100 + i, the parent's 0x200 + i.
Matrix34 TaggedNaNs(uint32_t tag)
{
    Matrix34 m;
    for (int i = 0; i < 12; ++i)
        m.Data()[i] = std::bit_cast<float>(0x7FC00000u | (tag + uint32_t(i)));
    return m;
}

__attribute__((noinline)) Matrix34 MultiplyApart(const Matrix34& a, const Matrix34& b)
{
    Matrix34 out;
    Matrix34::Multiply(out, a, b);
    return out;
}

} // namespace

// Of two NaNs a product's multiply or add keeps one, by the order of its
// operands: every way to a world matrix keeps the same ones as ever, whichever
// registers the compiler picks where the product is inlined (a row's second
// term first, then the third; the axes' lanes before the parent's, the
// parent's before the translation's lanes; the translation added last).
TEST(BoneTree, EveryWayToAWorldMatrixKeepsTheSameOfTwoNaNs)
{
    Bone::RegisterIkBones();
    const Matrix34 local = TaggedNaNs(0x100), parentWorld = TaggedNaNs(0x200);
    // A joint at rest still turns: its X row takes its Y row's NaNs (times
    // a sine of zero) before the product.
    const auto check = [&](const char* way, const Matrix34& world, uint32_t xRow = 0x101) {
        const uint32_t expected[12] = {xRow,  xRow,  xRow,  0x104, 0x104, 0x104,
                                       0x107, 0x107, 0x107, 0x203, 0x204, 0x205};
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(std::bit_cast<uint32_t>(world.Data()[i]), 0x7FC00000u | expected[i])
                << way << ", float " << i;
    };
    check("Multiply", MultiplyApart(local, parentWorld));
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    root->SetLocalMatrix(parentWorld);
    eBone* plain = new eBone();
    plain->SetLocalMatrix(local);
    plain->SetParent(root.Get());
    eRevoluteBone* joint = new eRevoluteBone();
    joint->SetLocalMatrix(local);
    joint->SetParent(root.Get());
    check("plain bone under a stale parent", plain->GetWorldMatrix());
    check("revolute joint at rest", joint->GetWorldMatrix(), 0x104);
    plain->SetLocalMatrix(local);
    check("plain bone under an up-to-date parent", plain->GetWorldMatrix());
    plain->SetLocalMatrix(local);
    joint->SetLocalMatrix(local);
    root->UpdateSubtreeWorldMatrices();
    check("subtree update, plain bone", plain->GetWorldMatrix());
    check("subtree update, joint", joint->GetWorldMatrix(), 0x104);
    root.Reset();
    Bone::ReleaseIkBones();
}

// A read that brings a chain of stale bones up to date at once (a gun's
// muzzle on its turret) hands each product on in registers and stores the
// matrices alone: whatever reads those bones as parents afterwards (a child
// read, parents first or deepest first, a subtree update from any bone, a
// copy of the tree or of a subtree whose top the chain read, a joint of
// another kind, a second chain) takes their new matrices, never their rows
// of before.
TEST(BoneTree, BonesBelowAChainReadTakeTheirParentsNewMatrices)
{
    Bone::RegisterIkBones();
    uint32_t seed = 4242;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto angle = [&next] { return 0.001f * float(next() % 6000) - 3.0f; };
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    root->SetLocalMatrix(Placement(0.3f, Vector3(5, 6, 7)));
    eBone* hull = new eBone();
    hull->SetLocalMatrix(Placement(1.1f, Vector3(1, 0, 0)));
    hull->SetParent(root.Get());
    eRevoluteBone* turret = new eRevoluteBone();
    turret->SetLocalMatrix(Placement(0.0f, Vector3(0, 0, 2)));
    turret->SetParent(hull);
    eRevoluteBone* gun = new eRevoluteBone();
    gun->SetLocalMatrix(Matrix34(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0), Vector3(1, 0, 0.5f)));
    gun->SetParent(turret);
    eBone* muzzle = new eBone();
    muzzle->SetLocalMatrix(Placement(0.0f, Vector3(3, 0, 0)));
    muzzle->SetParent(gun);
    // Bones hung below each of the chain's: plain, a turning joint of a
    // class of its own, a revolute joint, and a second chain on the gun.
    std::vector<eBone*> bones{root.Get(), hull, turret, gun, muzzle};
    for (eBone* parent : {static_cast<eBone*>(turret), static_cast<eBone*>(gun), muzzle}) {
        eBone* plain = new eBone();
        plain->SetLocalMatrix(Placement(0.2f, Vector3(0, 1, 0)));
        plain->SetParent(parent);
        TurningBone* turning = new TurningBone();
        turning->angle = 0.4f;
        turning->SetParent(parent);
        eRevoluteBone* joint = new eRevoluteBone();
        joint->SetLocalMatrix(Placement(0.1f, Vector3(0, 0, 1)));
        joint->SetParent(parent);
        eBone* tip = new eBone();
        tip->SetLocalMatrix(Placement(0.0f, Vector3(2, 0, 0)));
        tip->SetParent(joint);
        bones.insert(bones.end(), {plain, turning, joint, tip});
    }
    // Each world matrix against the product of its joint's local matrix and
    // its parent's world matrix as they stand (finite: every order of the
    // products gives the same bits).
    const auto check = [](const std::vector<eBone*>& all, int step, const char* way) {
        for (size_t i = 0; i < all.size(); ++i) {
            eBone* bone = all[i];
            Matrix34 expected;
            bone->GetJointLocalMatrix(expected);
            if (eBone* parent = bone->GetParent())
                Matrix34::Multiply(expected, expected, parent->GetWorldMatrix());
            if (std::memcmp(bone->GetWorldMatrix().Data(), expected.Data(), 48) != 0) {
                ADD_FAILURE() << way << ", step " << step << ", bone " << i;
                return false;
            }
        }
        return true;
    };
    for (int step = 0; step < 400; ++step) {
        // Two or three of the chain's bones stale: the joints turn, the hull
        // now and then moves.
        turret->SetValue(angle());
        if (next() % 2)
            gun->SetValue(angle());
        if (next() % 4 == 0)
            hull->SetLocalMatrix(Placement(angle(), Vector3(1, float(next() % 3), 0)));
        if (next() % 3 == 0)
            static_cast<eRevoluteBone*>(bones[size_t(7 + 4 * (next() % 3))])->SetValue(angle());
        muzzle->GetWorldMatrix();
        const uint32_t way = next() % 6;
        if (way == 0) {
            // Bones read one by one, the deepest first.
            for (size_t i = bones.size(); i-- > 0;)
                bones[i]->GetWorldMatrix();
            if (!check(bones, step, "read one by one"))
                break;
        } else if (way == 4) {
            // Parents first, each read straight under a chain's bone with
            // no chain of its own: whichever of a plain bone, a joint of a
            // class of its own and a revolute joint comes first under it
            // finds that bone's rows stale.
            for (size_t i = 0; i < 5; ++i)
                bones[i]->GetWorldMatrix();
            for (size_t group = 5; group < bones.size(); group += 4) {
                const size_t first = next() % 3;
                for (size_t k = 0; k < 3; ++k)
                    bones[group + (first + k) % 3]->GetWorldMatrix();
                bones[group + 3]->GetWorldMatrix();
            }
            if (!check(bones, step, "read parents first"))
                break;
        } else if (way == 5) {
            // A copy of the gun's subtree: its top, read by the chain and
            // now a root of its own, keeps the matrix it was copied with,
            // and the copies below take it.
            eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(static_cast<eBone*>(gun->CreateEmpty()));
            copy->CopyFrom(*gun, 0);
            std::vector<eBone*> copied;
            Subtree(copy.Get(), copied);
            for (size_t i = copied.size(); i-- > 0;)
                copied[i]->GetWorldMatrix();
            EXPECT_EQ(std::memcmp(copy->GetWorldMatrix().Data(), gun->GetWorldMatrix().Data(), 48), 0);
            copied.erase(copied.begin());
            if (!check(copied, step, "copy of a subtree"))
                break;
        } else if (way == 1) {
            bones[size_t(next() % 5)]->UpdateSubtreeWorldMatrices();
            if (!check(bones, step, "subtree update"))
                break;
        } else if (way == 2) {
            // A copy of the tree as it stands, read in its own order.
            eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(root->CreateEmpty());
            copy->CopyFrom(*root, 0);
            std::vector<eBone*> copied;
            Subtree(copy.Get(), copied);
            for (size_t i = copied.size(); i-- > 0;)
                copied[i]->GetWorldMatrix();
            if (!check(copied, step, "copy"))
                break;
        } else {
            // A second chain below the gun: its joint, then its tip.
            bones[11]->SetLocalMatrix(Placement(angle(), Vector3(0, 0, 1)));
            bones[12]->GetWorldMatrix();
            if (!check(bones, step, "second chain"))
                break;
        }
    }
    root.Reset();
    Bone::ReleaseIkBones();
}

// A chain far deeper than the stack would hold a call per bone, brought up
// to date at once while its shape is still changing (no tree order yet):
// every bone comes out up to date, the last as the product of them all.
TEST(BoneTree, ADeepChainWithoutItsOrderIsUpdatedWithoutACallPerBone)
{
    constexpr int kDepth = 6000;
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    std::vector<eBone*> chain{root.Get()};
    for (int i = 1; i < kDepth; ++i) {
        eBone* bone = new eBone();
        bone->SetLocalMatrix(Placement(0.001f * float(i), Vector3(0.01f, 0.0f, 0.0f)));
        bone->SetParent(chain.back());
        chain.push_back(bone);
    }
    Matrix34 expected = Matrix34::Identity;
    for (eBone* bone : chain) {
        Matrix34 world;
        Matrix34::Multiply(world, bone->GetLocalMatrix(), expected);
        expected = world;
    }
    // The last bone added reshaped the tree: no order until the next change.
    OnSmallStack([](void* top) { static_cast<eBone*>(top)->UpdateSubtreeWorldMatrices(); }, root.Get());
    for (eBone* bone : chain)
        ASSERT_FALSE(bone->IsWorldDirty());
    EXPECT_EQ(std::memcmp(chain.back()->GetWorldMatrix().Data(), expected.Data(), 48), 0);
}

// A chain far deeper than the stack would hold a call per bone, on a small
// stack: moved at its root right after its shape changed (a walk), moved
// again (its tree order numbered), and read at its end after each move (the
// stale bones above it, a joint among them, brought up to date from the
// top). Each move counts every bone once, and the end comes out as the
// product of them all.
TEST(BoneTree, ADeepChainIsMovedNumberedAndReadWithoutACallPerBone)
{
    constexpr int kDepth = 6000;
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    std::vector<eBone*> chain{root.Get()};
    for (int i = 1; i < kDepth; ++i) {
        eBone* bone = i % 1000 == 500 ? new TurningBone() : new eBone();
        if (i % 1000 == 500)
            static_cast<TurningBone*>(bone)->angle = 0.25f;
        bone->SetLocalMatrix(Placement(0.001f * float(i), Vector3(0.01f, 0.0f, 0.0f)));
        bone->SetParent(chain.back());
        chain.push_back(bone);
    }
    // A bone that came and went leaves the tree reshaped, with no order.
    eBone* passing = new eBone();
    passing->SetParent(root.Get());
    passing->Detach();
    passing->Release();
    std::vector<uint16_t> counters;
    for (const eBone* bone : chain)
        counters.push_back(bone->GetChangeCounter());

    struct Job
    {
        std::vector<eBone*>* chain;
        Matrix34 ends[2];
    } job{&chain, {}};
    OnSmallStack(
        [](void* p) {
            Job& j = *static_cast<Job*>(p);
            j.chain->front()->SetLocalMatrix(Placement(0.5f, Vector3(1.0f, 2.0f, 3.0f)));
            j.ends[0] = j.chain->back()->GetWorldMatrix();
            j.chain->front()->SetLocalMatrix(Placement(-0.25f, Vector3(3.0f, 2.0f, 1.0f)));
            j.ends[1] = j.chain->back()->GetWorldMatrix();
        },
        &job);
    Matrix34 expected = Matrix34::Identity;
    for (size_t i = 0; i < chain.size(); ++i) {
        ASSERT_FALSE(chain[i]->IsWorldDirty()) << i;
        ASSERT_EQ(chain[i]->GetChangeCounter(), uint16_t(counters[i] + 2)) << i;
        Matrix34 local, world;
        chain[i]->GetJointLocalMatrix(local);
        Matrix34::Multiply(world, local, expected);
        expected = world;
    }
    EXPECT_EQ(std::memcmp(job.ends[1].Data(), expected.Data(), 48), 0);
    EXPECT_NE(std::memcmp(job.ends[0].Data(), expected.Data(), 48), 0);
    // A move now, with the order numbered, still reaches the end.
    chain.front()->SetLocalMatrix(Placement(0.5f, Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(std::memcmp(chain.back()->GetWorldMatrix().Data(), job.ends[0].Data(), 48), 0);
}

// A pose given a bone below the root for its root: the tree's own root hears
// of it, and the posed bone keeps its place in the root's order, so that a
// later move of it alone still marks it (a numbering of the arm's subtree of
// its own had moved the hand's place onto the arm's).
TEST(BoneTree, APoseGivenABoneBelowTheRootTellsTheRootAndKeepsTheOrder)
{
    eRefPtr<NotifiedRoot> root = eRefPtr<NotifiedRoot>::Adopt(new NotifiedRoot());
    eBone* arm = new eBone();
    arm->SetParent(root.Get());
    eBone* hand = new eBone();
    hand->SetParent(arm);
    eBone* leg = new eBone();
    leg->SetParent(root.Get());
    arm->SetLocalMatrix(Placement(0.2f, Vector3(0.0f, 1.0f, 0.0f)));
    root->SetLocalMatrix(Placement(0.1f, Vector3(1.0f, 0.0f, 0.0f)));
    const auto expectedHand = [&] {
        Matrix34 armWorld, handWorld;
        Matrix34::Multiply(armWorld, arm->GetLocalMatrix(), root->GetLocalMatrix());
        Matrix34::Multiply(handWorld, hand->GetLocalMatrix(), armWorld);
        return handWorld;
    };
    eBone::ePoseOrder places;
    eBone* posed[] = {hand};
    for (int i = 0; i < 3; ++i) {
        for (eBone* bone : {static_cast<eBone*>(root.Get()), arm, hand, leg})
            bone->GetWorldMatrix();
        root->SetNotifyFlag(false);
        root->changes = 0;
        const uint16_t counted = hand->GetChangeCounter();
        const Matrix34 pose[] = {Placement(0.3f * float(i + 1), Vector3(0.0f, 0.0f, 1.0f))};
        eBone::SetPose(arm, posed, pose, 1, places);
        EXPECT_EQ(root->changes, 1) << "pose " << i;
        EXPECT_TRUE(hand->IsWorldDirty()) << "pose " << i;
        EXPECT_FALSE(arm->IsWorldDirty()) << "pose " << i;
        EXPECT_EQ(hand->GetChangeCounter(), uint16_t(counted + 1)) << "pose " << i;
        const Matrix34 expected = expectedHand();
        EXPECT_EQ(std::memcmp(hand->GetWorldMatrix().Data(), expected.Data(), 48), 0) << "pose " << i;
    }
    hand->SetLocalMatrix(Placement(0.7f, Vector3(0.0f, 2.0f, 0.0f)));
    EXPECT_TRUE(hand->IsWorldDirty());
    EXPECT_FALSE(arm->IsWorldDirty());
    const Matrix34 expected = expectedHand();
    EXPECT_EQ(std::memcmp(hand->GetWorldMatrix().Data(), expected.Data(), 48), 0);
}

// A chain deeper than the stack would hold a call per bone, searched by
// name, hidden and disabled from its root on a small stack: the search finds
// the last bone, every bone is hidden, and the disabling stops at the bone
// disabled already, leaving the bones it re-enabled below it as they are.
TEST(BoneTree, ADeepChainIsSearchedHiddenAndDisabledWithoutACallPerBone)
{
    constexpr int kDepth = 20000, kStop = 15000, kKept = 17000;
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    std::vector<eBone*> chain{root.Get()};
    for (int i = 1; i < kDepth; ++i) {
        eBone* bone = new eBone();
        bone->SetParent(chain.back());
        chain.push_back(bone);
    }
    chain.back()->SetNameTag(eTag("tip"));
    chain[kStop]->SetEnabled(false);
    chain[kKept]->SetEnabled(true);
    struct Job
    {
        eBone* root;
        eBone* found;
    } job{root.Get(), nullptr};
    OnSmallStack(
        [](void* p) {
            Job& j = *static_cast<Job*>(p);
            j.found = j.root->FindBone(eTag("tip"));
            j.root->SetVisibilityRecursive(false);
            j.root->SetEnabled(false);
        },
        &job);
    EXPECT_EQ(job.found, chain.back());
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_FALSE(chain[size_t(i)]->IsVisible()) << i;
        ASSERT_EQ(chain[size_t(i)]->IsEnabled(), i >= kKept) << i;
    }
}

namespace {

// A root that hears each bone that goes dirty (it clears its flag as it
// hears), noting which one it was; at one hearing it may cut a leaf away.
class EachBoneRoot : public eBone
{
public:
    EachBoneRoot() { SetFlag(FlagNotifyRoot, true); }
    void OnTreeChanged() override
    {
        SetNotifyFlag(false);
        for (size_t i = 0; i < seen.size(); ++i)
            if (bones[i]->IsWorldDirty() && !seen[i]) {
                seen[i] = true;
                heard.push_back(int(i));
            }
        if (int(heard.size()) == cutAt && cut) {
            eBone* leaf = cut;
            cut = nullptr;
            leaf->Detach();
            leaf->Release();
        }
    }
    std::vector<eBone*> bones; // pre-order, this root first
    std::vector<bool> seen; // empty while the tree is built
    std::vector<int> heard;
    int cutAt = -1;
    eBone* cut = nullptr;
};

} // namespace

// The walk of a tree without its order (just reshaped) reaches the bones in
// pre-order, children in their order: the root hears them in that order, and
// a handler that reshapes the tree at one of them stops the walk there, so
// the bones before it and it count the walk and the whole tree's marking
// after, the rest only the marking.
TEST(BoneTree, AWalkWithoutTheOrderReachesTheBonesInPreOrder)
{
    for (int cutAt : {-1, 1, 3, 5}) {
        SCOPED_TRACE(cutAt);
        eRefPtr<EachBoneRoot> root = eRefPtr<EachBoneRoot>::Adopt(new EachBoneRoot());
        // root(0): a(1) [a1(2), a2(3) [a21(4)]], b(5) [b1(6)], c(7)
        const int parents[] = {-1, 0, 1, 1, 3, 0, 5, 0};
        root->bones.push_back(root.Get());
        for (int i = 1; i < 8; ++i) {
            eBone* bone = new eBone();
            bone->SetParent(root->bones[size_t(parents[i])]);
            root->bones.push_back(bone);
        }
        eBone* c = root->bones[7];
        c->AddRef();
        root->cut = c;
        root->cutAt = cutAt;
        for (eBone* bone : root->bones)
            bone->GetWorldMatrix();
        // The last reshape left the tree without an order.
        eBone* passing = new eBone();
        passing->SetParent(root->bones[4]);
        passing->Detach();
        passing->Release();
        for (eBone* bone : root->bones)
            bone->GetWorldMatrix();
        root->SetNotifyFlag(false);
        root->seen.assign(8, false);
        std::vector<uint16_t> before;
        for (eBone* bone : root->bones)
            before.push_back(bone->GetChangeCounter());

        root->SetLocalMatrix(Placement(0.5f, Vector3(1.0f, 0.0f, 0.0f)));
        if (cutAt < 0) {
            EXPECT_EQ(root->heard, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
            for (size_t i = 0; i < 8; ++i)
                EXPECT_EQ(root->bones[i]->GetChangeCounter(), uint16_t(before[i] + 1)) << i;
        } else {
            ASSERT_GE(root->heard.size(), size_t(cutAt));
            for (int i = 0; i < cutAt; ++i)
                EXPECT_EQ(root->heard[size_t(i)], i) << i;
            // The cut leaf was marked by its cut and is marked no more.
            for (int i = 0; i < 7; ++i)
                EXPECT_EQ(root->bones[size_t(i)]->GetChangeCounter(), uint16_t(before[size_t(i)] + (i < cutAt ? 2 : 1)))
                    << i;
        }
        c->Release();
    }
}

namespace {

// A chain deeper than the stack would hold a call per bone, with views on a
// few bones (the second a sprite, the rest polys with boxes of their own), a
// bone named for a pose match and one for the reference, and a disabled
// bone above the last view, and a bone of a class of its own on the way.
struct DeepViewChain
{
    static constexpr int kDepth = 8000, kOff = 7990, kMatched = 4000, kReferenced = 4500,
                         kOwnClass = 1000, kKept = 5500;
    static constexpr int kViewAt[4] = {0, 2500, 5000, kDepth - 1};

    DeepViewChain()
    {
        root = eRefPtr<eBone>::Adopt(new eBone());
        chain.push_back(root.Get());
        for (int i = 1; i < kDepth; ++i) {
            eBone* bone = i == kOwnClass ? new TurningBone() : new eBone();
            bone->SetLocalMatrix(Placement(0.0f, Vector3(0.0f, 0.0f, 0.001f)));
            bone->SetParent(chain.back());
            chain.push_back(bone);
        }
        for (int k = 0; k < 4; ++k) {
            ProbeView* view = new ProbeView();
            view->SetName(eTag(("v" + std::to_string(kViewAt[k])).c_str()));
            view->type = k == 1 ? eView::TypeSprite : eView::TypePoly;
            view->SetFlag(eView::FlagHasBox, true);
            view->boxAnswer = eView::BoxWorld;
            view->box = Box3(Vector3(float(k), 0, 0), Vector3(float(k) + 0.5f, 1, 1));
            chain[kViewAt[k]]->AttachView(view, 0);
            views.push_back(view);
        }
        chain[kMatched]->SetNameTag(eTag("matched"));
        chain[kReferenced]->SetNameTag(eTag("referenced"));
        chain[kOff]->SetEnabled(false);
        chain[kOff + 1]->SetEnabled(true);
    }

    eRefPtr<eBone> root;
    eRefPtr<eBone> kept;
    std::vector<eBone*> chain;
    std::vector<ProbeView*> views;
    std::vector<std::string> seen;
    Box3 box;
    bool boxValid = false;
};

} // namespace

// Each walk of a whole subtree over the deep chain, on a small stack: the
// views are met in the chain's order, a disabled bone's subtree is not
// drawn, the pose match reaches the bones far down, and the release lets
// the bones go from the bottom up (the views hear so in that order) but
// for a bone held elsewhere, which keeps its branch.
TEST(BoneTree, ADeepChainIsDrawnBoxedRefreshedProjectedMatchedAndReleasedWithoutACallPerBone)
{
    struct Case
    {
        const char* walk;
        void (*run)(DeepViewChain&);
        void (*check)(DeepViewChain&);
    };
    const Case cases[] = {
        {"draw",
         [](DeepViewChain& t) {
             ProbeView::Draws().clear();
             t.root->Draw(nullptr);
         },
         [](DeepViewChain&) { EXPECT_EQ(ProbeView::Draws(), (std::vector<std::string>{"v0", "v2500", "v5000"})); }},
        {"boxes",
         [](DeepViewChain& t) { t.boxValid = t.root->GetBoundingBox(t.box, false); },
         [](DeepViewChain& t) {
             EXPECT_TRUE(t.boxValid);
             EXPECT_TRUE(Vector3::Equals(t.box.min, Vector3(0, 0, 0)));
             EXPECT_TRUE(Vector3::Equals(t.box.max, Vector3(3.5f, 1, 1)));
         }},
        {"refresh", [](DeepViewChain& t) { t.root->ForEachViewOfType(eView::TypePoly); },
         [](DeepViewChain& t) {
             for (size_t k = 0; k < t.views.size(); ++k)
                 EXPECT_EQ(t.views[k]->refreshes, k == 1 ? 0 : 1) << k;
         }},
        {"decals",
         [](DeepViewChain& t) {
             static std::vector<std::string>* seen = nullptr;
             seen = &t.seen;
             Bone::Services().collectDecalTargets = [](eView& view, eDecalTargets&, const Matrix34&) {
                 seen->push_back(view.GetName().Str());
             };
             alignas(64) unsigned char storage[64] = {};
             t.root->ProjectOntoPolyViews(*reinterpret_cast<eDecalTargets*>(storage));
             Bone::Services().collectDecalTargets = nullptr;
         },
         [](DeepViewChain& t) { EXPECT_EQ(t.seen, (std::vector<std::string>{"v0", "v5000", "v7999"})); }},
        {"match pose",
         [](DeepViewChain& t) {
             eRefPtr<eBone> source = eRefPtr<eBone>::Adopt(new eBone());
             source->SetNameTag(eTag("matched"));
             source->SetLocalMatrix(Placement(0.5f, Vector3(1.0f, 2.0f, 3.0f)));
             eRefPtr<eBone> reference = eRefPtr<eBone>::Adopt(new eBone());
             reference->SetNameTag(eTag("referenced"));
             t.root->MatchPose(source.Get(), reference.Get());
         },
         [](DeepViewChain& t) {
             const Matrix34 expected = Placement(0.5f, Vector3(1.0f, 2.0f, 3.0f));
             ExpectNear(t.chain[DeepViewChain::kMatched]->GetWorldMatrix(), expected, "matched");
             EXPECT_FALSE(t.chain[DeepViewChain::kReferenced]->IsEnabled());
             EXPECT_TRUE(t.chain[DeepViewChain::kReferenced - 1]->IsEnabled());
         }},
        {"release",
         [](DeepViewChain& t) {
             t.kept = t.chain[DeepViewChain::kKept];
             ProbeView::OwnersGone().clear();
             t.root.Reset();
         },
         [](DeepViewChain& t) {
             EXPECT_EQ(ProbeView::OwnersGone(), (std::vector<std::string>{"v5000", "v2500", "v0"}));
             EXPECT_EQ(t.kept->GetParent(), nullptr);
             EXPECT_TRUE(t.kept->IsWorldDirty());
             EXPECT_EQ(t.kept->GetRefCount(), 1);
             EXPECT_EQ(t.kept->GetChildren().size(), 1u);
             t.kept.Reset();
             EXPECT_EQ(ProbeView::OwnersGone(), (std::vector<std::string>{"v5000", "v2500", "v0", "v7999"}));
         }},
    };
    Bone::DrawState().level = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        DeepViewChain tree;
        struct Job
        {
            const Case* c;
            DeepViewChain* tree;
        } job{&c, &tree};
        OnSmallStack([](void* p) { static_cast<Job*>(p)->c->run(*static_cast<Job*>(p)->tree); }, &job);
        c.check(tree);
    }
}

namespace {

// The names of what goes, in turn: views whose owner went, and bones of a
// class of their own as their destructor starts.
std::vector<std::string>& GoneLog()
{
    static std::vector<std::string> log;
    return log;
}

class LoggedView : public ProbeView
{
public:
    void OnOwnerChanged() override
    {
        eView::OnOwnerChanged();
        if (!m_owner)
            GoneLog().push_back(m_name.Str());
    }
};

class LoggedBone : public TurningBone
{
public:
    explicit LoggedBone(std::string name) : m_log(std::move(name)) {}
    ~LoggedBone() override { GoneLog().push_back("~" + m_log); }

private:
    std::string m_log;
};

} // namespace

// A tree of plain bones, bones of classes of their own (one with a
// destructor of its own, IK bones), bones made in a block and a bone held
// elsewhere goes as the calls a level each let it go: each child with its
// subtree before the next, a bone's views after its subtree's, a class's
// destructor before the subtree below it goes; the bone held elsewhere
// keeps its branch.
TEST(BoneTree, AMixedTreeGoesInTheOrderOfACallPerLevel)
{
    GoneLog().clear();
    std::map<std::string, eBone*> bones;
    eRefPtr<eBone> held;
    {
        eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
        bones["r"] = root.Get();
        // name, parent, kind (p plain, l logged, i revolute IK bone)
        const char* shape[][3] = {{"a", "r", "p"},   {"a1", "a", "p"}, {"a11", "a1", "l"}, {"a111", "a11", "p"},
                                  {"a112", "a11", "p"}, {"a2", "a", "i"}, {"a21", "a2", "p"}, {"a211", "a21", "p"},
                                  {"b", "r", "l"},   {"b1", "b", "p"}, {"b11", "b1", "p"}, {"c", "r", "p"},
                                  {"c1", "c", "p"},  {"c11", "c1", "p"}, {"c12", "c1", "i"}, {"d", "r", "p"}};
        for (const auto& s : shape) {
            eBone* bone = s[2][0] == 'l'   ? new LoggedBone(s[0])
                          : s[2][0] == 'i' ? static_cast<eBone*>(new eRevoluteBone())
                                           : new eBone();
            bone->SetParent(bones.at(s[1]));
            bones[s[0]] = bone;
        }
        for (const auto& [name, bone] : bones)
            for (int k = 0; k < 2; ++k) {
                LoggedView* view = new LoggedView();
                view->SetName(eTag((name + "." + std::to_string(k)).c_str()));
                bone->AttachView(view, 0);
            }
        held = bones.at("c1");
        {
            // A branch made in a block.
            Bone::eArenaScope block;
            eBone* e = new eBone();
            e->SetParent(bones.at("d"));
            eBone* e1 = new eBone();
            e1->SetParent(e);
            LoggedView* view = new LoggedView();
            view->SetName(eTag("e1"));
            e1->AttachView(view, 0);
        }
        for (const auto& [name, bone] : bones)
            bone->GetWorldMatrix();
    }
    const std::vector<std::string> expected = {
        "~a11", "a111.0", "a111.1", "a112.0", "a112.1", "a11.0", "a11.1", "a1.0", "a1.1", "a211.0", "a211.1",
        "a21.0", "a21.1", "a2.0", "a2.1", "a.0", "a.1", "~b", "b11.0", "b11.1", "b1.0", "b1.1",
        "b.0", "b.1", "c.0", "c.1", "e1", "d.0", "d.1", "r.0", "r.1"};
    EXPECT_EQ(GoneLog(), expected);
    ASSERT_EQ(held->GetParent(), nullptr);
    EXPECT_EQ(held->GetChildren().size(), 2u);
    EXPECT_TRUE(held->IsWorldDirty());
    GoneLog().clear();
    held.Reset();
    EXPECT_EQ(GoneLog(), (std::vector<std::string>{"c11.0", "c11.1", "c12.0", "c12.1", "c1.0", "c1.1"}));
}

// A collector that takes itself away (the decal layer going) stops the
// projection there: no bone after it calls the service again.
TEST(BoneTree, AProjectionStopsWhenItsCollectorIsTakenAway)
{
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    // root [a [a1], b]: a poly view on each
    eBone* a = new eBone();
    a->SetParent(root.Get());
    eBone* a1 = new eBone();
    a1->SetParent(a);
    eBone* b = new eBone();
    b->SetParent(root.Get());
    for (eBone* bone : {root.Get(), a, a1, b}) {
        ProbeView* view = new ProbeView();
        view->type = eView::TypePoly;
        bone->AttachView(view, 0);
    }
    static int calls = 0;
    calls = 0;
    Bone::Services().collectDecalTargets = [](eView&, eDecalTargets&, const Matrix34&) {
        if (++calls == 2)
            Bone::Services().collectDecalTargets = nullptr;
    };
    alignas(64) unsigned char storage[64] = {};
    root->ProjectOntoPolyViews(*reinterpret_cast<eDecalTargets*>(storage));
    Bone::Services().collectDecalTargets = nullptr;
    EXPECT_EQ(calls, 2);
}

namespace {

// A bone class with a destructor of its own: it goes by that destructor,
// not in its parent's loop; each notes its going.
class CountedGoneBone : public eBone
{
public:
    ~CountedGoneBone() override { ++Gone(); }
    static int& Gone()
    {
        static int gone = 0;
        return gone;
    }
};

// A chain of the given depth, every step-th bone (from the first below the
// root) of the class with a destructor of its own, a view on each of the
// given bones.
eRefPtr<eBone> ChainWithOwnDestructors(int depth, int step, std::initializer_list<int> viewsAt)
{
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new CountedGoneBone());
    std::vector<eBone*> chain{root.Get()};
    for (int i = 1; i < depth; ++i) {
        eBone* bone = (i - 1) % step == 0 ? new CountedGoneBone() : new eBone();
        bone->SetParent(chain.back());
        chain.push_back(bone);
    }
    for (int at : viewsAt) {
        ProbeView* view = new ProbeView();
        view->SetName(eTag(("v" + std::to_string(at)).c_str()));
        chain[at]->AttachView(view, 0);
    }
    return root;
}

} // namespace

// A chain of bones that go by destructors of their own, far deeper than a
// small stack would hold a destructor per bone (a crash before), is let go
// on one: every bone goes, each view with its bone. A chain of 64 goes as
// before, the views from the bottom up.
TEST(BoneTree, ADeepChainOfBonesWithDestructorsOfTheirOwnIsReleasedOnASmallStack)
{
    struct Case
    {
        int depth;
        int step;
        int ownClass; // bones of the counted class
    };
    for (const Case& c : {Case{6000, 1, 6000}, Case{6000, 2, 3001}, Case{64, 1, 64}}) {
        SCOPED_TRACE(c.depth * 10 + c.step);
        const int last = c.depth - 1;
        eRefPtr<eBone> root = ChainWithOwnDestructors(c.depth, c.step, {0, c.depth / 2, last});
        CountedGoneBone::Gone() = 0;
        ProbeView::OwnersGone().clear();
        OnSmallStack([](void* p) { static_cast<eRefPtr<eBone>*>(p)->Reset(); }, &root);
        EXPECT_EQ(CountedGoneBone::Gone(), c.ownClass);
        std::vector<std::string> gone = ProbeView::OwnersGone();
        const std::vector<std::string> bottomUp{"v" + std::to_string(last), "v" + std::to_string(c.depth / 2),
                                                "v0"};
        if (c.depth <= 64) {
            EXPECT_EQ(gone, bottomUp);
        }
        std::sort(gone.begin(), gone.end());
        std::vector<std::string> all = bottomUp;
        std::sort(all.begin(), all.end());
        EXPECT_EQ(gone, all);
    }
}

// Past 64 releases one inside the other, the bones left waiting go in the
// order their turns came: below a chain of 64 such bones, the children of
// the first branch before those of the second (the second's first, before).
TEST(BoneTree, BonesLeftWaitingByADeepReleaseGoInTurn)
{
    eRefPtr<eBone> root = ChainWithOwnDestructors(64, 1, {});
    eBone* last = root.Get();
    while (!last->GetChildren().empty())
        last = last->GetChildren().front();
    const auto add = [](eBone* parent, const std::string& name) {
        eBone* bone = new CountedGoneBone();
        bone->SetParent(parent);
        ProbeView* view = new ProbeView();
        view->SetName(eTag(name.c_str()));
        bone->AttachView(view, 0);
        return bone;
    };
    for (const char* branch : {"a", "b"}) {
        eBone* top = add(last, branch);
        for (const char* leaf : {"1", "2"})
            add(top, std::string(branch) + leaf);
    }
    ProbeView::OwnersGone().clear();
    root.Reset();
    EXPECT_EQ(ProbeView::OwnersGone(), (std::vector<std::string>{"a", "b", "a1", "a2", "b1", "b2"}));
}

namespace {

// A bone that, as it goes, takes a reference on another bone.
class GrabbingBone : public eBone
{
public:
    explicit GrabbingBone(eBone* grabbed) : m_grabbed(grabbed) {}
    ~GrabbingBone() override { Grabbed() = m_grabbed; }
    static eRefPtr<eBone>& Grabbed()
    {
        static eRefPtr<eBone> grabbed;
        return grabbed;
    }

private:
    eBone* m_grabbed;
};

} // namespace

// A child its sibling's destructor takes a reference on outlives its
// parent's release: it forgets the chain kept with the tree's root and its
// world matrix is its own. Past 64 releases one inside the other, where it
// waits to go, it kept both (a root gone, and the tree's offset) before.
TEST(BoneTree, AChildGivenAReferenceAsItsTreeGoesEndsAsItsOwnRootAtAnyDepth)
{
    for (int depth : {0, 64}) {
        SCOPED_TRACE(depth);
        eRefPtr<eBone> root = depth ? ChainWithOwnDestructors(depth, 1, {}) : eRefPtr<eBone>::Adopt(new eBone());
        Matrix34 raised = Matrix34::Identity;
        raised.T = Vector3(0.0f, 0.0f, 5.0f);
        root->SetLocalMatrix(raised);
        eBone* last = root.Get();
        while (!last->GetChildren().empty())
            last = last->GetChildren().front();
        // ... last [parent [grabber, kept]]
        eBone* parent = new CountedGoneBone();
        parent->SetParent(last);
        eBone* kept = new eBone();
        eBone* grabber = new GrabbingBone(kept);
        grabber->SetParent(parent);
        kept->SetParent(parent);
        Matrix34 aside = Matrix34::Identity;
        aside.T = Vector3(1.0f, 0.0f, 0.0f);
        kept->SetLocalMatrix(aside);
        ASSERT_TRUE(Vector3::Equals(kept->GetWorldMatrix().T, Vector3(1.0f, 0.0f, 5.0f)));
        kept->KeepChain({root.Get(), nullptr, root->GetShapeStamp()});
        root.Reset();
        ASSERT_EQ(GrabbingBone::Grabbed().Get(), kept);
        EXPECT_EQ(kept->GetRefCount(), 1);
        EXPECT_EQ(kept->GetParent(), nullptr);
        EXPECT_EQ(kept->GetKeptChain().root, nullptr);
        EXPECT_TRUE(kept->IsWorldDirty());
        EXPECT_TRUE(Vector3::Equals(kept->GetWorldMatrix().T, aside.T));
        GrabbingBone::Grabbed().Reset();
    }
}

// A loaded tree hung below a bone at run time (armour, a preview's model, a
// slicer's copy) fits as long as the whole tree keeps to 128 levels, as a
// file read from its root must: the bone's level and the subtree's deepest
// branch count, whichever branch that is.
TEST(BoneTree, ASubtreeFitsBelowABoneWhileTheTreeKeepsTo128Levels)
{
    const auto chain = [](int levels, eRefPtr<eBone>& root) {
        root = eRefPtr<eBone>::Adopt(new eBone());
        eBone* last = root.Get();
        for (int i = 1; i < levels; ++i) {
            eBone* bone = new eBone();
            bone->SetParent(last);
            last = bone;
        }
        return last;
    };
    struct Case
    {
        int above;  // the parent's level, the root's one
        int height; // the subtree's deepest branch, the bone alone one
        bool fits;
    };
    for (const Case& c : {Case{1, 1, true}, Case{127, 1, true}, Case{128, 1, false}, Case{64, 64, true},
                          Case{64, 65, false}, Case{1, 127, true}, Case{1, 128, false}, Case{200, 60, false}}) {
        SCOPED_TRACE(std::to_string(c.above) + " " + std::to_string(c.height));
        eRefPtr<eBone> tree, subtree;
        eBone* parent = chain(c.above, tree);
        chain(c.height, subtree);
        // A shallow first branch beside the deep one.
        if (c.height > 1)
            (new eBone())->SetParent(subtree.Get(), true);
        EXPECT_EQ(Bone::FitsBelow(*parent, *subtree), c.fits);
    }
}
