// Multi-mesh drawing as queued primitives: the layer each sub-mesh goes to
// by view layer, ground and blend mode, the options and colours it carries,
// highlights and overrides, and the depth key from the box centre.
#include "MeshTestSupport.h"

#include "render/eCamera.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eShadowLayers.h"

using namespace MeshTest;
using MeshFile::eWriter;

namespace {

class MeshQueue : public eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        Render::RegisterLayerFactories();
        Render::ResetCameras();
        pipeline = std::make_unique<Render::ePipeline>(true);
        PutTexture("/t");
    }
    void TearDown() override
    {
        pipeline.reset();
        Render::ResetCameras();
        eMeshFixture::TearDown();
    }

    // One triangle of format 0x152 with the sub-mesh flags given, box centre at (0, 0, z).
    MeshRef Triangle(uint32_t flags, float z = 0)
    {
        eVertexBytes v(36);
        v.Vertex({0, 0, z, 0, 0, 1}, {0xFF808080u}, {0, 0}).Vertex({1, 0, z, 0, 0, 1}, {0xFF808080u}, {1, 0});
        v.Vertex({0, 1, z, 0, 0, 1}, {0xFF808080u}, {0, 1});
        eWriter w;
        const float min[3] = {-1, -1, z}, max[3] = {1, 1, z};
        w.Bounds(min, max).SubMesh(Record(0x152, 0, 1, flags, {"/t"}));
        w.Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2});
        return Read(w.bytes);
    }

    // What the mesh queued: every primitive of every layer, then the layers emptied.
    struct eQueued
    {
        int32_t layer;
        uint16_t flags;
        uint32_t colour;
        uint16_t depthKey;
    };
    std::vector<eQueued> Queue(eMultiMesh& mesh, bool ground, int layer, uint32_t options)
    {
        mesh.Render(pipeline.get(), Matrix34::Identity, ground, layer, options);
        std::vector<eQueued> queued;
        for (Render::eLayer* l : pipeline->Layers()) {
            for (Render::eOperation* operation : l->Queue())
                if (const auto* p = dynamic_cast<const Render::ePrimitive*>(operation))
                    queued.push_back({l->GetId(), p->flags, p->textureFactor, p->depthKey});
            // Shadow casters reach their layer as caster records.
            if (const auto* casters = dynamic_cast<const Render::eLayerShadowCaster*>(l))
                for (const Render::Shadow::eCasterRecord& record : casters->Records())
                    queued.push_back({l->GetId(), record.primitive->flags, record.primitive->textureFactor,
                                      record.primitive->depthKey});
        }
        pipeline->ClearLayers();
        return queued;
    }

    std::unique_ptr<Render::ePipeline> pipeline;
};

} // namespace

TEST_F(MeshQueue, LayersFollowTheViewTheGroundAndTheBlendMode)
{
    using namespace Render;
    using MeshFile::SubMeshBlendTexture;
    using MeshFile::SubMeshNoOption1;
    struct Case
    {
        const char* what;
        int blend;
        uint32_t flags;
        bool ground;
        int viewLayer;
        int32_t layer;
        uint16_t options; // what the primitive carries besides those the view gave
    };
    const Case cases[] = {
        {"opaque", eMaterial::BlendNone, SubMeshNoOption1, false, -1, LayerEntityOpaque, 0x20},
        {"alpha-tested", eMaterial::BlendTest, SubMeshNoOption1, false, -1, LayerEntityAlphaTest, 0x20},
        {"blended", eMaterial::BlendSub, SubMeshNoOption1, false, -1, LayerAlpha, 0x20},
        {"blended with the blend-texture flag", eMaterial::BlendSub, SubMeshNoOption1 | SubMeshBlendTexture, false, -1,
         LayerEntityAlphaTest, 0x20},
        {"additive, whatever the blend-texture flag", eMaterial::BlendAdd, SubMeshNoOption1 | SubMeshBlendTexture,
         false, -1, LayerAlpha, 0},
        {"multiplied", eMaterial::BlendMultiply, SubMeshNoOption1, false, -1, LayerAlpha, 0},
        {"on the ground", eMaterial::BlendSub, SubMeshNoOption1, true, -1, LayerGround, 0x20},
        {"the view's layer for a blended material", eMaterial::BlendSub, SubMeshNoOption1, false, 7, 7, 0x20},
        {"the view's layer for an additive one", eMaterial::BlendAdd, SubMeshNoOption1, false, 7, 7, 0},
        {"the view's alpha-test layer for an opaque material", eMaterial::BlendNone, SubMeshNoOption1, false, 4,
         LayerEntityOpaque, 0x20},
        {"without flag 0x1", eMaterial::BlendTest, 0, false, -1, LayerEntityAlphaTest, 0x21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshRef mesh = Triangle(c.flags);
        mesh->GetSubMeshes()[0].material->SetBlendMode(c.blend);
        const std::vector<eQueued> queued = Queue(*mesh, c.ground, c.viewLayer, 0x200);
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].layer, c.layer);
        EXPECT_EQ(queued[0].flags, 0x200 | c.options);
        EXPECT_EQ(queued[0].colour, CollectState().defaultColour);
    }
    // A hidden sub-mesh queues nothing, nor does one without triangles.
    MeshRef hidden = Triangle(MeshFile::SubMeshHidden);
    EXPECT_TRUE(Queue(*hidden, false, -1, 0).empty());
    MeshRef empty = Triangle(0);
    empty->GetSubMeshes()[0].info->triangleCount = 0;
    EXPECT_TRUE(Queue(*empty, false, -1, 0).empty());
}

TEST_F(MeshQueue, HighlightsAndOverrideColoursTakeTheirLayers)
{
    using namespace Render;
    eCollectState& state = CollectState();
    MeshRef mesh = Triangle(MeshFile::SubMeshNoOption1);
    mesh->GetSubMeshes()[0].material->SetBlendMode(eMaterial::BlendTest);

    state.highlight = 0x80;
    std::vector<eQueued> queued = Queue(*mesh, false, -1, 0);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].layer, LayerAlphaZWrite);
    EXPECT_EQ(queued[0].flags, 0x30);
    EXPECT_EQ(queued[0].colour, (state.defaultColour & 0xFFFFFF) | 0x80000000u);
    // Blended, the highlight keeps the alpha layer.
    mesh->GetSubMeshes()[0].material->SetBlendMode(eMaterial::BlendSub);
    EXPECT_EQ(Queue(*mesh, false, -1, 0).at(0).layer, LayerAlpha);

    state.highlight = 255;
    state.highlightColour = 0xFF00FF00u;
    queued = Queue(*mesh, false, -1, 0);
    EXPECT_EQ(queued.at(0).layer, LayerHighlight);
    EXPECT_EQ(queued[0].colour, 0xFF00FF00u);
    EXPECT_EQ(queued[0].flags, 0x30);

    // The silhouette takes only what would be drawn opaque or alpha-tested.
    state.highlightColour = 0;
    state.silhouetteColour = 0x110000FFu;
    EXPECT_EQ(Queue(*mesh, false, -1, 0).at(0).layer, LayerAlpha);
    mesh->GetSubMeshes()[0].material->SetBlendMode(eMaterial::BlendNone);
    queued = Queue(*mesh, false, -1, 0);
    EXPECT_EQ(queued.at(0).layer, LayerSilhouette);
    EXPECT_EQ(queued[0].colour, 0xFF0000FFu); // the highlight byte on top
    EXPECT_EQ(queued[0].flags, 0x30);
}

TEST_F(MeshQueue, TheDepthKeyIsTheBoxCentresDepthClamped)
{
    eCamera& camera = Render::PerspectiveCamera;
    camera.SetViewportSize(64, 64);
    camera.SetFov(0.785398f);
    camera.SetNearOverride(10);
    camera.SetFarOverride(110);
    // Looking down from 100 units up: depth 0 at z 90, 1 at z -10.
    camera.LookAt({0, 0, 100}, {0, 0, 0}, 0, true);
    Render::CurrentCamera = &camera;
    const struct
    {
        float z;
        uint16_t key;
    } cases[] = {{95, 0}, {90, 0}, {40, 32768}, {-10, 65535}, {-50, 65535}};
    for (const auto& c : cases) {
        MeshRef mesh = Triangle(0, c.z);
        const std::vector<eQueued> queued = Queue(*mesh, false, -1, 0);
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_NEAR(queued[0].depthKey, c.key, 1) << c.z;
    }
}

namespace {
int32_t g_frame = 0;
int32_t Frame()
{
    return g_frame;
}
} // namespace

TEST_F(MeshQueue, APooledMeshThatChangesIsDrawnAloneUntilItSettles)
{
    Visuals::MeshServices().sceneFrame = &Frame;
    g_frame = 0;
    MeshRef mesh = Triangle(MeshFile::SubMeshNoOption1);
    eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, eGroupMesh::eContext());
    ASSERT_TRUE(mesh->HasFlag(eMultiMesh::FlagPooled));
    const eGroupMesh::eGroup& group = *mesh->GetSubMeshes()[0].group;
    const auto item = [&] { return group.items.at(size_t(mesh->GetSubMeshes()[0].item)); };

    // Settled: registered in the main pass with the receive-shadow bit (pass 4),
    // not as a shadow caster without option 0x100, and nothing queued of its own.
    Render::CollectState().mode = Render::eCollectState::ModeMain | Render::eCollectState::ModeShadowCasters;
    EXPECT_TRUE(Queue(*mesh, false, -1, 0x200).empty());
    EXPECT_EQ(group.registrations[4].size(), 1u);
    EXPECT_TRUE(group.registrations[0].empty());
    eGroupMesh::DrawGroups(nullptr);

    // Changed at frame 40: stale in the pool and queued directly (the main
    // primitive and its shadow-caster copy).
    g_frame = 40;
    mesh->MarkChanged();
    g_frame = 41;
    EXPECT_EQ(Queue(*mesh, false, -1, 0x300).size(), 2u);
    EXPECT_FALSE(mesh->HasFlag(eMultiMesh::FlagSettled));
    EXPECT_TRUE(item().flags & eGroupMesh::eItem::Stale);
    for (const auto& pass : group.registrations)
        EXPECT_TRUE(pass.empty());

    // Still within r_meshGroupStableFrames (100) at frame 140; settled again at 141.
    g_frame = 140;
    EXPECT_EQ(Queue(*mesh, false, -1, 0x300).size(), 2u);
    g_frame = 141;
    Matrix34 moved;
    moved.T = Vector3(0, 0, 5);
    mesh->Render(pipeline.get(), moved, false, -1, 0x300);
    EXPECT_TRUE(mesh->HasFlag(eMultiMesh::FlagSettled));
    EXPECT_FALSE(item().flags & eGroupMesh::eItem::Stale);
    EXPECT_EQ(group.registrations[0].size(), 1u);
    EXPECT_EQ(group.registrations[4].size(), 1u);
    // The copy was made anew under the world matrix it was drawn with.
    void* data = nullptr;
    group.buffers[0]->vertices[0]->Lock(0, 0, &data, Gfx::LOCK_READONLY);
    EXPECT_EQ(static_cast<const float*>(data)[2], 5.0f);
    group.buffers[0]->vertices[0]->Unlock();
    pipeline->ClearLayers();
}
