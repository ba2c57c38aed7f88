#include "animation/eBone.h"
#include "animation/eView.h"
#include "entity/eSkeleton.h"
#include "geometry/spatial/eViewPyramid.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "visuals/eTexMod.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A view with one texture that takes part in the modifier passes.
class TexturedView : public eView
{
public:
    explicit TexturedView(std::string name) : texture(std::move(name)) { SetFlag(FlagHasBox, true); }
    void ApplyTexMod(TexMod& mod) override
    {
        std::string renamed;
        if (mod.Resolve(texture.c_str(), renamed))
            texture = renamed;
    }
    int GetBoundingBox(Box3& box, const Matrix34&) const override
    {
        box = Box3({-1, -1, 0}, {1, 1, 2});
        return BoxLocal;
    }
    std::string texture;
};

class Skeletons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SpatialPyramid::ResetViewPyramid();
        SpatialPyramid::GetViewPyramid().Init(2, {0, 0, 0}, {100, 100, 0});
        Visuals::ResetTextureVariants();
        IO::Repository::Reset();
    }
    void TearDown() override
    {
        SpatialPyramid::ResetViewPyramid();
        Visuals::ResetTextureVariants();
        IO::Repository::Reset();
    }
};

} // namespace

TEST_F(Skeletons, AMoveAsksForOneRefitThatFollowsTheViews)
{
    eRefPtr<eSkeleton> skeleton = eRefPtr<eSkeleton>::Adopt(new eSkeleton());
    eBone* arm = new eBone();
    arm->SetParent(skeleton.Get());
    arm->AttachView(new TexturedView("/t/a"));
    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    ASSERT_EQ(pyramid.GetPending().size(), 1u);
    pyramid.ProcessPending(false);
    EXPECT_TRUE(pyramid.GetPending().empty());
    EXPECT_FALSE(skeleton->GetViewFlags() & SpatialPyramid::eViewObject::FlagPending);

    Matrix34 moved;
    moved.T = Vector3(30, 40, 0);
    skeleton->SetLocalMatrix(moved);
    arm->SetLocalMatrix(Matrix34());
    EXPECT_EQ(pyramid.GetPending().size(), 1u);
    pyramid.ProcessPending(false);
    EXPECT_TRUE(Vector3::Equals(skeleton->GetWorldBox().min, Vector3(29, 39, 0)));
    EXPECT_TRUE(Vector3::Equals(skeleton->GetWorldBox().max, Vector3(31, 41, 2)));
    EXPECT_FALSE(skeleton->GetFlags() & eBone::FlagRootChanged);

    // A copy is a skeleton of its own.
    eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(skeleton->CreateEmpty());
    copy->CopyFrom(*skeleton, 0);
    EXPECT_NE(dynamic_cast<eSkeleton*>(copy.Get()), nullptr);
    EXPECT_EQ(copy->GetChildren()[0]->GetViews().size(), 1u);
    // A destroyed skeleton leaves the pending list.
    copy->GetChildren()[0]->SetLocalMatrix(moved);
    EXPECT_EQ(pyramid.GetPending().size(), 1u);
    copy.Reset();
    EXPECT_TRUE(pyramid.GetPending().empty());
}

TEST_F(Skeletons, TextureModifiersRunOverEveryView)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("skeleton_texmod");
    int count = 0;
    for (const char* name : {"/tank/hull#winter.dds", "/tank/gun#winter.dds", "/tank/gun#desert.dds"}) {
        const std::string disk = (folder / std::to_string(++count)).string();
        std::ofstream(disk) << "x";
        IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
    }
    eRefPtr<eSkeleton> skeleton = eRefPtr<eSkeleton>::Adopt(new eSkeleton());
    TexturedView* hull = new TexturedView("/tank/hull");
    TexturedView* gun = new TexturedView("/tank/gun");
    skeleton->AttachView(hull);
    eBone* barrel = new eBone();
    barrel->SetParent(skeleton.Get());
    barrel->AttachView(gun);
    skeleton->CollectTextureVariants();
    EXPECT_EQ(skeleton->GetTextureVariants().size(), 2u);

    TestSupport::LogCapture log;
    EXPECT_TRUE(skeleton->ApplyTextureModifier(eTag("winter"), false));
    EXPECT_EQ(hull->texture, "/tank/hull#winter");
    EXPECT_EQ(gun->texture, "/tank/gun#winter");
    EXPECT_EQ(skeleton->GetTexModChoices().size(), 2u);
    EXPECT_TRUE(log.Lines().empty());

    EXPECT_TRUE(skeleton->ApplyTextureModifier(eTag("desert"), false));
    EXPECT_EQ(hull->texture, "/tank/hull#winter");
    EXPECT_EQ(gun->texture, "/tank/gun#desert");
    EXPECT_TRUE(log.Contains("Texmod: invalid \"desert\" for texture \"/tank/hull\" (NULL!)", 2));
    EXPECT_TRUE(skeleton->ApplyTextureModifier(eTag(""), false));
    EXPECT_EQ(hull->texture, "/tank/hull");
    EXPECT_FALSE(skeleton->ApplyTextureModifier(eTag(""), false));
}

TEST_F(Skeletons, ASkeletonCopiedFromATreeStillHearsItsMoves)
{
    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    // An entity's skeleton is a copy of a plain prototype tree.
    eRefPtr<eBone> prototype = eRefPtr<eBone>::Adopt(new eBone());
    (new eBone())->SetParent(prototype.Get());
    eRefPtr<eSkeleton> skeleton = eRefPtr<eSkeleton>::Adopt(new eSkeleton());
    skeleton->CopyFrom(*prototype, 0);
    EXPECT_TRUE(skeleton->GetFlags() & eBone::FlagNotifyRoot);
    EXPECT_EQ(pyramid.GetPending().size(), 1u);
    pyramid.ProcessPending(false);
    // Drawn (its matrix read), then moved.
    skeleton->GetChildren()[0]->GetWorldMatrix();
    skeleton->GetChildren()[0]->SetLocalMatrix(Matrix34());
    EXPECT_EQ(pyramid.GetPending().size(), 1u);
    pyramid.ProcessPending(false);

    // A change still pending in the source skeleton is not the copy's: the
    // copy asks for a refit of its own.
    eRefPtr<eSkeleton> source = eRefPtr<eSkeleton>::Adopt(new eSkeleton());
    (new eBone())->SetParent(source.Get());
    ASSERT_TRUE(source->GetFlags() & eBone::FlagRootChanged);
    eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(source->CreateEmpty());
    copy->CopyFrom(*source, 0);
    const std::vector<SpatialPyramid::eViewObject*>& pending = pyramid.GetPending();
    EXPECT_EQ(pending.size(), 2u);
    EXPECT_NE(std::find(pending.begin(), pending.end(), static_cast<eSkeleton*>(copy.Get())), pending.end());
}
