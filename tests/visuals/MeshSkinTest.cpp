// Skin bones: the demo soldier bound to its own skeleton (bind matrices
// against the bone positions worked out here), names found in the second
// root or nowhere, rebinding, and the constants the poly mesh's draw
// uploads for skinned, wind and texture-offset sub-meshes.
#include "MeshTestSupport.h"
#include "animation/eIkBone.h"

#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/environment/eEnvironmentLight.h"
#include "render/ePrimitive.h"
#include "visuals/eMeshConstants.h"
#include "visuals/eViewFactory.h"

#include <cmath>
#include <cstdio>

using namespace MeshTest;
using MeshFile::eWriter;

namespace {

class MeshSkin : public eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        RegisterResourceKeywords();
        Bone::RegisterBoneKeywords();
        // The demo soldier's aiming bones are IK bones.
        Bone::RegisterIkBones();
        Visuals::RegisterViewFactory();
        eQuantControl::Instance().ResetGameTime();
    }
    void TearDown() override
    {
        Visuals::ReleaseViewFactory();
        Bone::ReleaseIkBones();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
        Scene::Environment::ResetLight();
        eMeshFixture::TearDown();
    }

    // The constants a draw sent from register 13, as the device recorded them.
    std::string BoneUpload()
    {
        std::string found;
        for (const std::string& line : device.TakeCalls())
            if (line.rfind("SetVertexShaderConstantF 13 ", 0) == 0)
                found = line;
        return found;
    }
    static std::string Rows(const std::vector<Matrix34>& matrices)
    {
        std::string text;
        for (const Matrix34& m : matrices) {
            float rows[12];
            Matrix34::TransposeToRows(rows, m);
            for (float f : rows) {
                char number[32];
                std::snprintf(number, sizeof number, "%g", double(f));
                text += (text.empty() ? "" : ",") + std::string(number);
            }
        }
        return "SetVertexShaderConstantF 13 " + std::to_string(matrices.size() * 3) + " " + text;
    }

    // A skinned triangle with the skin names and the sub-mesh's palette (none when empty).
    static MeshRef SkinnedTriangle(const std::vector<std::string>& skin, const std::vector<uint8_t>& palette)
    {
        eVertexBytes v(24);
        v.Vertex({0, 0, 0, 0, 0, 1}).Vertex({1, 0, 0, 0, 0, 1}).Vertex({0, 1, 0, 0, 0, 1});
        MeshFile::eSubMeshRecord r = Record(0x12, 0, 1, MeshFile::SubMeshSkinned);
        if (!palette.empty()) {
            r.flags |= MeshFile::SubMeshPalette;
            r.palette = palette;
        }
        eWriter w;
        w.Skin(skin).SubMesh(r).Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2});
        return Read(w.bytes);
    }
    // Draws sub-mesh 0 as the renderer would a queued primitive.
    void Draw(ePolyMesh& mesh, const Matrix34& world)
    {
        Render::CollectState().drawWithoutMaterial = true;
        Render::ePrimitive primitive;
        primitive.world = world;
        primitive.subMesh = &mesh.GetSubMeshes()[0];
        primitive.primitiveCount = 1;
        mesh.Draw(nullptr, primitive);
    }
    static bool Near(const Matrix34& a, const Matrix34& b)
    {
        const float* x = a.Data();
        const float* y = b.Data();
        for (int i = 0; i < 12; ++i)
            if (std::fabs(x[i] - y[i]) > 0.0001f)
                return false;
        return true;
    }

    static eBone* NewBone(const char* name, eBone* parent, const Vector3& at)
    {
        eBone* bone = new eBone();
        bone->SetNameTag(eTag(name));
        Matrix34 local;
        local.T = at;
        bone->SetLocalMatrix(local);
        if (parent)
            bone->SetParent(parent);
        return bone;
    }
};

} // namespace

TEST_F(MeshSkin, TheSoldierBindsToItsSkeleton)
{
    MountDemo();
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/mesh/demo/soldier.bone"));
    ASSERT_EQ(root->GetViews().size(), 1u);
    ePolyView* view = dynamic_cast<ePolyView*>(root->GetViews()[0].view);
    ASSERT_NE(view, nullptr);
    eMultiMesh* mesh = view->GetMesh();
    ASSERT_NE(mesh, nullptr);

    // The soldier stands at (100, 50, 0) facing a quarter turn left.
    Matrix34 placed;
    Matrix34::SetRotationZ(placed, 1.5707964f);
    placed.T = Vector3(100, 50, 0);
    root->SetLocalMatrix(placed);
    mesh->BindSkin(root.Get(), nullptr);

    // With translations below the root, each bind matrix moves owner space
    // by minus the bone's place in it.
    const struct
    {
        const char* name;
        Vector3 place;
    } bones[] = {{"pelvis", {0, 0, 18}}, {"spine", {0, 0, 20}},    {"head", {0, 0, 30}},  {"arm_l", {0, 4.5f, 29}},
                 {"arm_r", {0, -4.5f, 29}}, {"leg_l", {0, 2, 18}}, {"leg_r", {0, -2, 18}}};
    ASSERT_EQ(mesh->GetBoundBones().size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(bones[i].name);
        ASSERT_NE(mesh->GetBoundBones()[i], nullptr);
        EXPECT_EQ(mesh->GetBoundBones()[i]->GetNameTag().Str(), bones[i].name);
        Matrix34 expected;
        expected.T = -bones[i].place;
        EXPECT_TRUE(Near(mesh->GetSkinBones()->bones[i].bind, expected));
        // Unposed, every skinning matrix is the owner's own placement.
        EXPECT_TRUE(Near(mesh->SkinMatrix(i), placed));
    }

    // The left arm swings forward a quarter turn about its shoulder: its hand,
    // 12 units below the shoulder in owner space, comes up level with it.
    eBone* arm = root->FindBone(eTag("arm_l"));
    Matrix34 swing;
    swing.X = Vector3(1, 0, 0);
    swing.Y = Vector3(0, 0, 1);
    swing.Z = Vector3(0, -1, 0);
    swing.T = Vector3(0, 4.5f, 9);
    arm->SetLocalMatrix(swing);
    const Vector3 hand(0, 4.5f, 17);
    const Vector3 moved = mesh->SkinMatrix(3).TransformPoint(hand);
    // In owner space the hand is at (0, 4.5 + 12, 29): turned a quarter left and placed.
    EXPECT_NEAR(moved.x, 100 - 16.5f, 0.001f);
    EXPECT_NEAR(moved.y, 50 + 0.0f, 0.001f);
    EXPECT_NEAR(moved.z, 29, 0.001f);
}

TEST_F(MeshSkin, NamesAreFoundUnderTheSecondRootOrNowhere)
{
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(NewBone("root", nullptr, {}));
    eBone* owner = NewBone("owner", root.Get(), {1, 0, 0});
    NewBone("spine", root.Get(), {0, 0, 5});
    eRefPtr<eBone> other = eRefPtr<eBone>::Adopt(NewBone("other", nullptr, {}));
    NewBone("tail", other.Get(), {0, 3, 0});

    MeshRef mesh = SkinnedTriangle({"spine", "ghost", "tail"}, {});
    Matrix34 kept;
    kept.T = Vector3(7, 7, 7);
    mesh->GetSkinBones()->bones[1].bind = kept;
    mesh->BindSkin(owner, other.Get());
    ASSERT_EQ(mesh->GetBoundBones().size(), 3u);
    EXPECT_EQ(mesh->GetBoundBones()[0], root->FindBone(eTag("spine")));
    EXPECT_EQ(mesh->GetBoundBones()[1], nullptr);
    EXPECT_EQ(mesh->GetBoundBones()[2], other->FindBone(eTag("tail")));
    // Owner at (1, 0, 0), tail at (0, 3, 0): owner space moved by (1, -3, 0).
    Matrix34 tail;
    tail.T = Vector3(1, -3, 0);
    EXPECT_TRUE(Near(mesh->GetSkinBones()->bones[2].bind, tail));
    // The name found nowhere keeps its bind matrix and draws with the identity.
    EXPECT_TRUE(Near(mesh->GetSkinBones()->bones[1].bind, kept));
    EXPECT_TRUE(Near(mesh->SkinMatrix(1), Matrix34::Identity));

    // Moved to another tree, the names resolve again; the bind matrices stay.
    eRefPtr<eBone> next = eRefPtr<eBone>::Adopt(NewBone("next", nullptr, {}));
    eBone* holder = NewBone("holder", next.Get(), {});
    NewBone("tail", next.Get(), {9, 9, 9});
    mesh->RebindSkin(holder);
    EXPECT_EQ(mesh->GetBoundBones()[0], nullptr);
    EXPECT_EQ(mesh->GetBoundBones()[2], next->FindBone(eTag("tail")));
    EXPECT_TRUE(Near(mesh->GetSkinBones()->bones[2].bind, tail));

    // A mesh without skin names ignores both.
    MeshRef plain = Read(TinyChunks());
    plain->BindSkin(owner, other.Get());
    plain->RebindSkin(owner);
    EXPECT_TRUE(plain->GetBoundBones().empty());
}

TEST_F(MeshSkin, APaletteChoosesTheSlotsOfTheUpload)
{
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(NewBone("root", nullptr, {}));
    const char* names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i)
        NewBone(names[i], root.Get(), {float(i + 1), 0, 0});
    Matrix34 world;
    world.T = Vector3(5, 6, 7);

    // Palette (0, 3): the empty entry leaves slot 0 to the world matrix;
    // slot 1 takes skin bone 3's matrix. Six registers.
    MeshRef palette = SkinnedTriangle({"a", "b", "c", "d"}, {0, 3});
    palette->BindSkin(root.Get(), nullptr);
    root->FindBone(eTag("c"))->SetLocalMatrix(world); // posed, so slot 1 is not the identity
    device.TakeCalls();
    Draw(*palette, world);
    EXPECT_EQ(BoneUpload(), Rows({world, palette->SkinMatrix(2)}));

    // No palette and four bound bones: the world matrix and the four, fifteen registers.
    MeshRef all = SkinnedTriangle({"a", "b", "c", "d"}, {});
    all->BindSkin(root.Get(), nullptr);
    device.TakeCalls();
    Draw(*all, world);
    EXPECT_EQ(BoneUpload(),
              Rows({world, all->SkinMatrix(0), all->SkinMatrix(1), all->SkinMatrix(2), all->SkinMatrix(3)}));
}

TEST_F(MeshSkin, WindAndTextureOffsetReachTheirRegisters)
{
    float wind[4];
    Matrix34 at;
    at.T = Vector3(10000, 10000, 0);
    Visuals::WindConstants(wind, at, false);
    // No phase there, and no time yet: the sway direction scaled by 2 x 0.005.
    EXPECT_FLOAT_EQ(wind[0], 0.4f * 2 * 0.005f);
    EXPECT_FLOAT_EQ(wind[1], 0.91f * 2 * 0.005f);
    EXPECT_FLOAT_EQ(wind[2], 0.0f);
    EXPECT_FLOAT_EQ(wind[3], 1.0f);
    Scene::Environment::SetWindStrength(3);
    Visuals::MeshServices().windStrength = &Scene::Environment::GetWindStrength;
    at.T = Vector3(10000, 10000 - 50 * 3.14159265f, 0); // phase sin(pi / 2) = 1
    Visuals::WindConstants(wind, at, true);
    EXPECT_FLOAT_EQ(wind[0], 0.4f * 3);
    EXPECT_FLOAT_EQ(wind[1], 0.91f * 3);
    EXPECT_FLOAT_EQ(wind[2], 0.0f); // pooled vertices carry their own phase
    EXPECT_FLOAT_EQ(wind[3], 0.0f);
    Visuals::WindConstants(wind, at, false);
    EXPECT_NEAR(wind[2], 2 * 3.14159265f, 0.0001f);

    MeshRef mesh = Read(TinyChunks());
    mesh->SetFlag(eMultiMesh::FlagWind, true);
    mesh->SetTextureOffset(true, 0.25f, -0.5f);
    device.TakeCalls();
    Draw(*mesh, at);
    bool sawWind = false, sawOffset = false;
    for (const std::string& line : device.TakeCalls()) {
        sawWind = sawWind || line.rfind("SetVertexShaderConstantF 16 1 ", 0) == 0;
        sawOffset = sawOffset || line == "SetVertexShaderConstantF 7 2 1,0,0.25,0,0,1,-0.5,0";
    }
    EXPECT_TRUE(sawWind);
    EXPECT_TRUE(sawOffset);
}

TEST_F(MeshSkin, APaletteOfNoEntriesSendsNoBone)
{
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(NewBone("root", nullptr, {}));
    for (const char* name : {"a", "b"})
        NewBone(name, root.Get(), {1, 0, 0});
    eVertexBytes v(24);
    v.Vertex({0, 0, 0, 0, 0, 1}).Vertex({1, 0, 0, 0, 0, 1}).Vertex({0, 1, 0, 0, 0, 1});
    MeshFile::eSubMeshRecord r = Record(0x12, 0, 1, MeshFile::SubMeshSkinned | MeshFile::SubMeshPalette);
    eWriter w;
    w.Skin({"a", "b"}).SubMesh(r).Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2});
    MeshRef mesh = Read(w.bytes);
    ASSERT_TRUE(mesh->GetSubMeshes()[0].info->HasPalette());
    mesh->BindSkin(root.Get(), nullptr);
    Matrix34 world;
    world.T = Vector3(5, 6, 7);
    device.TakeCalls();
    Draw(*mesh, world);
    EXPECT_EQ(BoneUpload(), Rows({world})) << "the world matrix alone, not the two bones";
}

TEST_F(MeshSkin, MoreSkinBonesThanTheRegistersHoldWithoutAPaletteIsSaidOnce)
{
    std::vector<std::string> names;
    for (int i = 0; i < Visuals::kMaxBoneSlots; ++i)
        names.push_back("b" + std::to_string(i));
    eVertexBytes v(24);
    v.Vertex({0, 0, 0, 0, 0, 1}).Vertex({1, 0, 0, 0, 0, 1}).Vertex({0, 1, 0, 0, 0, 1});
    const MeshFile::eSubMeshRecord r = Record(0x12, 0, 1, MeshFile::SubMeshSkinned);
    struct Case
    {
        size_t bones;
        int subMeshes;
        int warnings;
    } cases[] = {{names.size() - 1, 1, 0}, {names.size(), 2, 1}};
    for (const Case& c : cases) {
        eWriter w;
        w.Skin(std::vector<std::string>(names.begin(), names.begin() + std::ptrdiff_t(c.bones)));
        for (int s = 0; s < c.subMeshes; ++s)
            w.SubMesh(r);
        w.Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2});
        TestSupport::LogCapture log;
        MeshRef mesh = Read(w.bytes, "/mesh/crowd.ply");
        int warnings = 0;
        for (const TestSupport::LogCapture::Line& line : log.Lines())
            warnings += line.text.find("has no bone palette") != std::string::npos;
        EXPECT_EQ(warnings, c.warnings) << c.bones;
        if (c.warnings) {
            EXPECT_TRUE(log.Contains("Mesh \"/mesh/crowd.ply\": skinned sub-mesh 0 has no bone palette and the mesh "
                                     "81 skin bones; only the first 80 reach the vertex shader", 2));
        }
    }
}
