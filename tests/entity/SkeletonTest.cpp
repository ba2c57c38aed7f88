#include "animation/eBone.h"
#include "animation/eIkBone.h"
#include "animation/eView.h"
#include "data/eSDLWriter.h"
#include "entity/eSkeleton.h"
#include "geometry/spatial/eViewPyramid.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "io/eResourceName.h"
#include "visuals/eTexMod.h"
#include "TestSupport.h"
#include "tests/data/SDLTestFiles.h"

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

namespace {

// Skeletons over a prototype read from a bone file, with IK bones and the
// skeleton's saved-game keyword.
class SavedSkeletons : public Skeletons
{
protected:
    void SetUp() override
    {
        Skeletons::SetUp();
        RegisterResourceKeywords();
        Bone::RegisterBoneKeywords();
        Bone::RegisterIkBones();
        Entity::RegisterSkeletonKeywords();
        files.files["/test/tank.bone"] = R"({bone "root"
          {Bone "body" {Bone revolute "turret" {Bone "gun"}} {Bone "leg" {Visibility 0}}}})";
        prototype = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/test/tank.bone"));
    }
    void TearDown() override
    {
        prototype = nullptr;
        Entity::ReleaseSkeletonKeywords();
        Bone::ReleaseIkBones();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
        Bone::ResetBoneState();
        Skeletons::TearDown();
    }

    eRefPtr<eSkeleton> Instance()
    {
        eRefPtr<eSkeleton> skeleton = eRefPtr<eSkeleton>::Adopt(new eSkeleton());
        skeleton->CopyFrom(*prototype, 0);
        return skeleton;
    }

    std::string Written(eSkeleton& skeleton)
    {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        skeleton.WriteBoneStates(writer, prototype.Get());
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }

    // The skeleton reads the saved blocks of a file, as from a saved entity.
    void Read(eSkeleton& skeleton, const std::string& text)
    {
        files.files["/save/game.scn"] = text;
        eSDLReader reader(std::string("/save/game.scn"));
        skeleton.Load(reader);
    }

    SDLTestFiles files;
    eRefPtr<eBone> prototype;
};

} // namespace

TEST_F(SavedSkeletons, BoneStatesComeBackByPathAndAMissingBoneIsNamed)
{
    eRefPtr<eSkeleton> saved = Instance();
    static_cast<eRevoluteBone*>(saved->FindBone(eTag("turret")))->SetValue(0.5f);
    saved->FindBone(eTag("leg"))->SetVisibility(true);
    Matrix34 moved;
    moved.T = Vector3(1, 2, 3);
    saved->FindBone(eTag("body"))->SetLocalMatrix(moved);
    const std::string text = Written(*saved);
    // No block for the top bone without animators; one for every other bone.
    EXPECT_EQ(text.find("\"\""), std::string::npos) << text;
    EXPECT_NE(text.find("{BoneSave \"body turret gun\""), std::string::npos) << text;

    eRefPtr<eSkeleton> loaded = Instance();
    // The skeleton was changed since: the gun is gone.
    loaded->FindBone(eTag("gun"))->Detach();
    Read(*loaded, text);
    EXPECT_TRUE(loaded->HasSavedState());
    TestSupport::LogCapture log;
    loaded->RestoreSavedState(true);
    EXPECT_FALSE(loaded->HasSavedState());
    EXPECT_TRUE(log.Contains("BoneSave \"body turret gun\": no such bone in the skeleton (file \"/save/game.scn\", line 7)", 2))
        << (log.Lines().empty() ? std::string("no log") : log.Lines()[0].text);
    EXPECT_EQ(static_cast<eRevoluteBone*>(loaded->FindBone(eTag("turret")))->GetValue(), 0.5f);
    EXPECT_TRUE(loaded->FindBone(eTag("leg"))->IsVisible());
    EXPECT_TRUE(Vector3::Equals(loaded->FindBone(eTag("body"))->GetWorldPosition(), Vector3(1, 2, 3)));
}

TEST_F(SavedSkeletons, PathsStartBelowTheScaleBone)
{
    eRefPtr<eSkeleton> skeleton = Instance();
    eBone* scale = new eBone();
    scale->SetNameTag(eTag("##scaleBone##"));
    eBone* body = skeleton->GetChildren()[0];
    body->AddRef();
    body->Detach();
    body->Release();
    body->SetParent(scale);
    scale->SetParent(skeleton.Get());
    EXPECT_EQ(skeleton->GetScaleBone(), scale);
    Read(*skeleton, "{BoneSave \"body turret\" {Value 0.25}}");
    skeleton->RestoreSavedState(false);
    EXPECT_EQ(static_cast<eRevoluteBone*>(skeleton->FindBone(eTag("turret")))->GetValue(), 0.25f);
    EXPECT_EQ(Instance()->GetScaleBone(), nullptr);
}
