// The demo crate on the real headless device under the skeleton actions:
// "bone" "hide" takes the crate bone's pixels away and "show" brings the
// same frame back; "tex_morph" moves the planks' colour step by step toward
// their charred variant and settles on the variant's own frame; "scale"
// grows the drawn crate with every step.
#include "tests/visuals/MeshGLFixture.h"
#include "tests/entity/EntityDrawSetup.h"

#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eMorphAmount.h"
#include "entity/eSkeleton.h"
#include "io/resource/eResource.h"
#include "render/eMaterialServices.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"
#include "visuals/eViewFactory.h"

using namespace MeshTest;

namespace {

// Runs interaction actions on one drawn crate and judges them by the pixels read back and by the
// state of its skeleton. The fixture loads the entity data, makes a crate from the "crate_growing"
// prototype and holds it with the actions run on it. A test draws a reference frame, executes an
// action through Run, steps Quant while Pending reports calls, and draws again to compare. The
// camera is the same in each Draw, so whole frames can be compared for equality. Modules are
// registered and files mounted before the data loads, and TearDown lets the crate and actions go
// before it releases those modules.
class SkeletonActionsGL : public eMeshGLFixture
{
protected:
    void SetUp() override
    {
        eMeshGLFixture::SetUp();
        TestSupport::RegisterEntityDrawing();
        Entity::RegisterGameEntityModule();
        Interaction::RegisterInteractionModule();
        // Mounting comes before LoadEntityData, which needs the definition of "crate_growing" for
        // the prototype lookup below.
        MountDemo();
        MountShippedFiles({"set/colliders.set", "set/material.set", "set/level_of_detail.set",
                           "entity/demo/crate_growing.def"});
        Entity::LoadEntityData();
        // The morph materials read the submitting entity's amount, as in the game.
        Render::MaterialServices().morphAmount = [] { return int(Entity::CurrentMorphAmount); };
        eQuantControl::Instance().SetQuantPeriod(20);
        eQuantControl::Instance().ResetGameTime();
        // The cast gives null both for a name not found and for an entity of another class. The
        // assertion then ends SetUp, and gtest skips the test body but still runs TearDown, with
        // an empty crate.
        const eGameEntity* prototype = dynamic_cast<const eGameEntity*>(Entity::FindRawEntity("crate_growing"));
        ASSERT_NE(prototype, nullptr);
        crate = eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype->CreateInstance()));
        crate->CopyFrom(*prototype, eResource::AcquireCopy);
        crate->UpdatePlacement(3, 0);
    }
    void TearDown() override
    {
        // The crate and the actions are objects of the modules released below, so they go first;
        // clearing them later would run their destructors after that release.
        crate.Reset();
        actions.clear();
        Interaction::ClearActionList();
        Interaction::ReleaseInteractionModule();
        // The service outlives the fixture, so the lambda set in SetUp is taken out again and does
        // not carry over into other tests.
        Render::MaterialServices().morphAmount = nullptr;
        Entity::ReleaseEntityData();
        Entity::ReleaseGameEntityModule();
        Entity::ReleaseEntityModule();
        Entity::ReleaseSkeletonKeywords();
        Visuals::ReleaseViewFactory();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
        Entity::ResetEntityServices();
        Entity::ResetGameEntityServices();
        eQuantControl::Instance().Reset();
        eMeshGLFixture::TearDown();
    }
    // Runs an action on the crate, made from its name and parameters.
    void Run(const std::string& name, const std::string& parameters)
    {
        // The parameters are what follows the action's word in a set file: {bone hide "crate"}
        // becomes Run("bone", "hide \"crate\""). The action is kept in the list rather than in a
        // local, so it still exists while later quanta run the calls it queued.
        actions.push_back(Interaction::CreateAction(name));
        eSDLReader reader(eSDLSource{parameters});
        actions.back()->Load(reader);
        Interaction::eInfo info(crate.Get());
        actions.back()->Execute(info);
    }
    // One quant of game time with the crate's pending calls.
    void Quant()
    {
        // Time moves first, so that a call falling due at the new time runs in this same quant.
        eQuantControl::Instance().AdvanceTime();
        crate->Quant();
    }
    // A crate without an interaction object counts as having nothing pending, so loops on this end
    // at once.
    bool Pending() const { return crate->GetInteraction() && !crate->GetInteraction()->Calls().empty(); }
    std::vector<uint32_t> Draw()
    {
        // Slanted from above: the lid and two sides of the crate.
        Look({40, -50, 45}, {0, 0, 7}, 0.7f, 500);
        crate->GetSkeleton()->NotifyViews();
        // The pipeline is prepared before the crate submits to it and drawn after, and the pixels
        // are read last.
        Render::PrepareFramePipeline();
        crate->Render(&Render::GetFramePipeline());
        Render::DrawFramePipeline();
        return ReadBack();
    }
    // A crate pixel of exactly the background colour is not counted. Callers take the background
    // from pixel 0, so the crate must stay clear of that corner.
    static int Covered(const std::vector<uint32_t>& pixels, uint32_t background)
    {
        int covered = 0;
        for (uint32_t p : pixels)
            covered += p != background;
        return covered;
    }
    // The summed red of the pixels the crate covers in the reference frame.
    static long Red(const std::vector<uint32_t>& pixels, const std::vector<uint32_t>& reference, uint32_t background)
    {
        long red = 0;
        // The mask comes from the reference and not from the frame itself, so each sum covers the
        // same pixels however the colours change. Both frames must be of one size. Red is bits 16
        // to 23: 0x00C08040 adds 0xC0, or 192.
        for (size_t i = 0; i < pixels.size(); ++i)
            if (reference[i] != background)
                red += long((pixels[i] >> 16) & 0xFF);
        return red;
    }

    eRefPtr<eGameEntity> crate;
    std::vector<std::unique_ptr<Interaction::eAction>> actions;
};

} // namespace

TEST_F(SkeletonActionsGL, HidingTheCrateBoneRemovesItsPixelsAndShowingBringsThemBack)
{
    const std::vector<uint32_t> shown = Draw();
    const uint32_t background = shown[0];
    ASSERT_GT(Covered(shown, background), kSide * kSide / 10);
    Run("bone", R"(hide "crate")");
    const std::vector<uint32_t> hidden = Draw();
    EXPECT_EQ(Covered(hidden, background), 0);
    Run("bone", R"(show "crate")");
    EXPECT_EQ(Draw(), shown);
}

TEST_F(SkeletonActionsGL, TexMorphBlendsThePlanksTowardTheirCharredVariantStepByStep)
{
    const std::vector<uint32_t> plain = Draw();
    const uint32_t background = plain[0];
    ASSERT_GT(Covered(plain, background), kSide * kSide / 10);
    ASSERT_FALSE(crate->GetSkeleton()->GetTextureList().empty()) << "the planks' variants were gathered";

    Run("tex_morph", R"("charred" 1)");
    std::vector<long> reds{Red(plain, plain, background)};
    std::vector<int> levels;
    // The limit of 200 quanta makes a morph that never settles fail the checks below instead of
    // hanging the test.
    for (int i = 0; i < 200 && Pending(); ++i) {
        Quant();
        const int level = crate->GetSkeleton()->morphStep;
        // A level lasts several quanta, so a frame is drawn only when it changes.
        if (levels.empty() || levels.back() != level) {
            levels.push_back(level);
            reds.push_back(Red(Draw(), plain, background));
        }
    }
    // The level is first read after a quant, when the starting 1 has already become 17. The list
    // is then 17, 33 and so on to 241, which is 15 levels, and the final 0.
    ASSERT_EQ(levels.size(), 16u) << "15 blending steps after the target, then settled";
    EXPECT_EQ(levels.back(), 0);
    for (size_t i = 1; i < reds.size(); ++i)
        EXPECT_LE(reds[i], reds[i - 1]) << "step " << i;
    // With the plain frame in front there are 17 sums, so the middle one is index 8, at level 129.
    // It has to lie strictly between the ends, which a jump straight to the variant would fail.
    EXPECT_LT(reds[reds.size() / 2], reds.front());
    EXPECT_GT(reds[reds.size() / 2], reds.back());

    // Settled, it is the variant applied outright.
    const std::vector<uint32_t> settled = Draw();
    // The modifier is cleared first, so "charred" is applied to the plain crate and not on top of
    // the morph's result.
    crate->GetSkeleton()->ApplyTexMod(eTag(), false);
    crate->GetSkeleton()->ApplyTexMod(eTag("charred"), false);
    EXPECT_EQ(settled, Draw());
    EXPECT_EQ(crate->GetSkeleton()->GetTexMod(), eTag("charred"));
}

TEST_F(SkeletonActionsGL, TexMorphKeepsOnlyNamesSomeTextureOfTheCrateHasAVariantFor)
{
    // The crate has no aliases: "charred" stays because its planks have that
    // variant; the others are no texture's and are left out, so one entry
    // blends (16 levels, the last 0) and no modifier is reported invalid.
    TestSupport::LogCapture log;
    Run("tex_morph", R"("bogus" 1 "charred" 1 "ghost" 0.5)");
    // Here the level is read before the first quant, so the starting 1 is in the list and the
    // count is 17, not 16.
    std::vector<int> levels{crate->GetSkeleton()->morphStep};
    for (int i = 0; i < 400 && Pending(); ++i) {
        Quant();
        if (levels.back() != crate->GetSkeleton()->morphStep)
            levels.push_back(crate->GetSkeleton()->morphStep);
    }
    EXPECT_EQ(levels.size(), 17u);
    EXPECT_EQ(levels.front(), 1);
    EXPECT_EQ(levels.back(), 0);
    EXPECT_EQ(crate->GetSkeleton()->GetTexMod(), eTag("charred"));
    EXPECT_FALSE(log.Contains("Texmod: invalid"));
}

TEST_F(SkeletonActionsGL, ATexModResetDuringAMorphLeavesThePlainCrate)
{
    const std::vector<uint32_t> plain = Draw();
    Run("tex_morph", R"("charred" 1)");
    for (int i = 0; i < 20; ++i)
        Quant();
    // These two checks show that the morph is under way and visible; otherwise the reset would
    // have nothing to undo.
    ASSERT_GT(crate->GetSkeleton()->morphStep, 1);
    ASSERT_NE(Draw(), plain);
    Run("tex_mod", "reset");
    // The morph's queued call may outlast the reset, so the quanta go on until it has run out.
    for (int i = 0; i < 200 && Pending(); ++i)
        Quant();
    EXPECT_FALSE(Pending());
    EXPECT_EQ(crate->GetSkeleton()->morphStep, 0);
    EXPECT_EQ(crate->GetSkeleton()->GetTexMod(), eTag());
    EXPECT_EQ(Draw(), plain);
}

TEST_F(SkeletonActionsGL, ScaleGrowsTheDrawnCrateStepByStep)
{
    Run("scale", "from 0.3 to 1 time 0");
    std::vector<int> covered;
    const uint32_t background = Draw()[0];
    covered.push_back(Covered(Draw(), background));
    // Time 0 still spreads the growth over quanta, one step in each, so there are sizes in between
    // to sample.
    for (int i = 0; i < 100 && Pending(); ++i) {
        Quant();
        // Samples fall at i = 7, 15, 23 and so on; the one after the loop catches the final size
        // wherever the growth ends.
        if (i % 8 == 7)
            covered.push_back(Covered(Draw(), background));
    }
    covered.push_back(Covered(Draw(), background));
    EXPECT_FALSE(Pending());
    EXPECT_FLOAT_EQ(crate->GetScale(), 1.0f);
    ASSERT_GT(covered.front(), 0);
    for (size_t i = 1; i < covered.size(); ++i)
        EXPECT_GE(covered[i], covered[i - 1]) << i;
    // The area goes with the square of the scale: (1 / 0.3) squared is about 11. Asking for 5
    // leaves room for perspective and for the coarse pixel count of the small crate.
    EXPECT_GT(covered.back(), covered.front() * 5) << "from 0.3 to 1: about ten times the area";
}

TEST_F(SkeletonActionsGL, MeshSwitchesTexModsAndAddedViewsReachTheCratesMeshes)
{
    std::vector<eMultiMesh*> meshes;
    crate->GetSkeleton()->ForEachView(eView::TypePoly, [&meshes](eView& view) {
        if (auto* poly = dynamic_cast<ePolyView*>(&view); poly && poly->GetMesh())
            meshes.push_back(poly->GetMesh());
    });
    // The check below is true of an empty list, so without this the flag expectations could pass
    // with no mesh looked at.
    ASSERT_FALSE(meshes.empty());
    auto all = [&meshes](uint32_t flag, bool on) {
        for (const eMultiMesh* mesh : meshes)
            if (mesh->HasFlag(flag) != on)
                return false;
        return true;
    };
    Run("depend_on_wind", "");
    EXPECT_TRUE(all(eMultiMesh::FlagWind, true)) << "the word alone switches it on";
    Run("depend_on_wind", "0");
    EXPECT_TRUE(all(eMultiMesh::FlagWind, false));
    Run("use_local_light", "1");
    EXPECT_TRUE(all(eMultiMesh::FlagMainPassOption, true));
    Run("use_local_light", "0");
    EXPECT_TRUE(all(eMultiMesh::FlagMainPassOption, false));
    Run("update_shadow", "");
    EXPECT_TRUE(crate->GetSkeleton()->HasFlagBits(eSkeleton::FlagShadowUpdate));

    // Taken after the flag switches above, so the later frames differ from it only by the texture
    // modifier and the added views.
    const std::vector<uint32_t> plain = Draw();
    Run("tex_mod", R"("charred")");
    EXPECT_EQ(crate->GetSkeleton()->GetTexMod(), eTag("charred"));
    EXPECT_NE(Draw(), plain);
    Run("tex_mod", "reset");
    EXPECT_EQ(crate->GetSkeleton()->GetTexMod(), eTag());
    EXPECT_EQ(Draw(), plain);

    // The definition's views copied onto the crate bone under a name of their own.
    Run("add_view", R"("crate_growing" "copy" "crate")");
    // No bone is called "missing", so this call must add nothing, under any bone.
    Run("add_view", R"("crate_growing" "never" "missing")");
    int copies = 0, strays = 0;
    crate->GetSkeleton()->ForEachView(-1, [&](eView& view) {
        copies += view.GetName() == eTag("copy");
        strays += view.GetName() == eTag("never");
    });
    // The meshes were gathered before the copying, so their number is that of the original views,
    // one copy for each.
    EXPECT_EQ(copies, int(meshes.size()));
    EXPECT_EQ(strays, 0);
    Run("view", R"(hide "copy")");
    EXPECT_EQ(Draw(), plain) << "the copies hidden, the crate looks as before";
}
