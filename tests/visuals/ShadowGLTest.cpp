// Shadows on the real headless device: the demo map's ground lit by the sun
// under a box that only casts, drawn in every shadow mode (the ground map,
// the float map of the cross modes, and both cross modes with the hardware
// depth texture). The pixels in the box's shadow come out darker than the
// same frame without shadows; the others stay as they were.
#include "MeshGLFixture.h"

#include "geometry/spatial/eViewPyramid.h"
#include "render/eCollectState.h"
#include "render/eDeviceObjects.h"
#include "render/ePrimitive.h"
#include "render/eRenderEnvironment.h"
#include "render/eRenderOptions.h"
#include "render/eShadowLayers.h"
#include "render/eShadows.h"
#include "render/eVideoMesh.h"
#include "visuals/eBigMesh.h"
#include "visuals/eBigMeshPoolItem.h"
#include "visuals/eBigPolyView.h"

#include <cmath>

using namespace MeshTest;

namespace {

// The scene's world entity as the shadows see it: a bone tree holding the
// map's big view, filed as a skeleton node.
class eWorld final : public eBone, public SpatialPyramid::eViewObject
{
public:
    const Box3& GetWorldBox() const override { return m_box; }
    const Box3& GetSecondBox() const override { return m_box; }
    uint16_t GetViewFlags() const override { return 0; }
    void SetViewFlags(uint16_t) override {}
    bool Refit(bool) override { return true; }
    std::string GetDebugName() const override { return "world"; }

private:
    Box3 m_box;
};

eWorld* g_world = nullptr;
float g_low = 0, g_high = 0;

struct eVertex
{
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};

class ShadowGL : public eMeshGLFixture
{
protected:
    void SetUp() override
    {
        eMeshGLFixture::SetUp();
        Render::Shadow::ResetShadows();
        Render::Shadow::RegisterShadows();
        Render::InstallRenderOptions();
        Render::Shadow::eShadowServices& services = Render::Shadow::ShadowServices();
        services.sceneState = [] { return 1; };
        services.hasTerritory = [] { return true; };
        services.groundHeights = [](float& low, float& high) {
            low = g_low;
            high = g_high;
            return true;
        };
        services.worldSkeleton = [] { return static_cast<SpatialPyramid::eViewObject*>(g_world); };
    }
    void TearDown() override
    {
        Render::ReleaseDeviceObjects();
        Render::RemoveRenderOptions();
        Render::Shadow::RemoveShadows();
        Render::Shadow::ResetShadows();
        Render::ResetRenderOptions();
        Render::ResetCollectState();
        Render::SetDefaultEnvironment();
        if (g_world)
            g_world->Release();
        g_world = nullptr;
        eMeshGLFixture::TearDown();
    }

    // The render options on the headless system, with or without hardware shadow maps.
    void Apply(bool hardwareMaps)
    {
        static Gfx::eSystem* system = nullptr;
        system = headless->System();
        Render::RenderOptionsServices().system = [] { return system; };
        Render::RenderOptionsServices().displayFormat = [] { return Gfx::FMT_X8R8G8B8; };
        Render::r_allowNVShadows.value = hardwareMaps ? 1 : 0;
        Render::ApplyRenderOptions();
    }

    // A box of side 2 h around (x, y) from z0 to z1.
    eVideoMesh* Box(float x, float y, float h, float z0, float z1)
    {
        eVideoMesh* box = new eVideoMesh();
        box->Create(0x152, 8, 36);
        eVertex v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = {x + (i & 1 ? h : -h), y + (i & 2 ? h : -h), i & 4 ? z1 : z0, 0, 0, 1, 0xFF404040u, 0, 0};
        std::memcpy(box->LockVertices(eVideoMesh::LockWrite, 0, 0), v, sizeof v);
        box->UnlockVertices();
        const uint16_t faces[36] = {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5,
                                    2, 3, 6, 3, 7, 6, 0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7};
        std::memcpy(box->LockIndices(eVideoMesh::LockWrite, 0, 0), faces, sizeof faces);
        box->UnlockIndices();
        return box;
    }

    // One frame: the map's ground (receiving, casting), and in the map modes the box as a caster only.
    std::vector<uint32_t> Frame(eBigPolyView& land, eVideoMesh& box, Render::eMaterial& material, int mode)
    {
        Render::CollectState().shadowQuality = mode;
        Render::PrepareFramePipeline();
        Render::ePipeline& pipeline = Render::GetFramePipeline();
        std::vector<SpatialPyramid::eViewObject*> casters;
        if (mode >= 2)
            Render::Shadow::SelectCasters(casters);
        land.PrepareFrame(Matrix34::Identity);
        for (eBigMeshPoolItem* item : land.GetPoolItems())
            item->Render(&pipeline, Matrix34::Identity, true, land.GetLayer(), mode >= 2 ? 0x300 : 0);
        if (mode >= 2) {
            Render::ePrimitive primitive;
            primitive.layer = Render::LayerEntityOpaque;
            primitive.flags = 0x100;
            primitive.textureFactor = 0xFFFFFFFF;
            primitive.SetMesh(&box);
            primitive.SetMaterial(&material);
            primitive.primitiveCount = 12;
            primitive.vertexCount = 8;
            primitive.SetVertexFormat(0x152);
            primitive.stateKey = material.StateKey(0);
            material.PreparePrimitive(primitive);
            Render::Shadow::QueueCaster(pipeline, primitive);
        }
        Render::DrawFramePipeline();
        return ReadBack();
    }
};

int Brightness(uint32_t p)
{
    return int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF);
}

} // namespace

TEST_F(ShadowGL, TheBoxDarkensTheGroundUnderItInEveryMode)
{
    MountDemo();
    eRefPtr<eResource> made = eRefPtr<eResource>::Adopt(eResource::Create("/map/demo/land.ply"));
    eBigPolyView* land = dynamic_cast<eBigPolyView*>(made.Get());
    ASSERT_NE(land, nullptr);
    land->SetFlag(eView::FlagGround, true);
    land->AddRef();
    g_world = new eWorld();
    g_world->AttachView(land);
    const eBigMesh& mesh = *land->GetBigMesh();
    g_low = mesh.GetBoxMin().z;
    g_high = mesh.GetBoxMax().z;

    // Over the map's middle, looking down; the sun high and a little from the south-west.
    const Vector3 centre((mesh.GetBoxMin().x + mesh.GetBoxMax().x) / 2, (mesh.GetBoxMin().y + mesh.GetBoxMax().y) / 2,
                         0);
    eCamera& camera = Render::PerspectiveCamera;
    camera.SetViewportSize(kSide, kSide);
    camera.SetFov(0.9f);
    camera.SetNearOverride(10);
    camera.SetFarOverride(6000);
    camera.SetPitch(1.0f);
    camera.SetDistance(1500);
    camera.SetPosition(centre);
    camera.Update();
    Render::SetSunDirection(0.15f, 0.1f, -1.0f);

    eRefPtr<eVideoMesh> box = eRefPtr<eVideoMesh>::Adopt(Box(centre.x, centre.y, 120, g_high + 40, g_high + 120));
    eRefPtr<Render::eMaterial> material = eRefPtr<Render::eMaterial>::Adopt(Render::eMaterial::Create("vertex_color"));

    struct Case
    {
        int mode;
        bool hardware;
    } cases[] = {{2, false}, {3, false}, {4, false}, {3, true}, {4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.hardware ? " with the depth texture" : ""));
        Apply(c.hardware);
        Render::Shadow::SetMode(1);
        const std::vector<uint32_t> plain = Frame(*land, *box, *material, 1);
        Render::Shadow::SetMode(c.mode);
        ASSERT_EQ(Render::Shadow::UsesHardwareShadowMap(), c.hardware && c.mode >= 3);
        const std::vector<uint32_t> shadowed = Frame(*land, *box, *material, c.mode);
        EXPECT_TRUE(Render::Shadow::GroundBoxesPresent());
        int darker = 0, unchanged = 0, brighter = 0;
        double sx = 0, sy = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int d = Brightness(shadowed[size_t(y * kSide + x)]) - Brightness(plain[size_t(y * kSide + x)]);
                if (d < -30) {
                    ++darker;
                    sx += x;
                    sy += y;
                } else if (std::abs(d) <= 9) {
                    ++unchanged;
                } else if (d > 9) {
                    ++brighter;
                }
            }
        EXPECT_GE(darker, 40);
        EXPECT_GE(unchanged, kSide * kSide / 2);
        EXPECT_EQ(brighter, 0);
        // The shadow lies around the view's centre, where the box hangs.
        if (darker > 0) {
            EXPECT_NEAR(sx / darker, kSide / 2, 10);
            EXPECT_NEAR(sy / darker, kSide / 2, 10);
        }
        Render::ReleaseDeviceObjects();
    }
}
