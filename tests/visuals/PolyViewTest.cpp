// Poly views over the recording device: what they hand the mesh to draw,
// the decal refits and targets their bone's moves cause, texture modifiers
// and morphs on their materials, mesh changes, copies and owners, and the
// mesh as animations write it.
#include "MeshTestSupport.h"

#include "animation/eAnimationQueue.h"
#include "animation/eBoneAnimationSystem.h"
#include "animation/eBoneState.h"
#include "animation/eBoneStateAnimationAction.h"
#include "entity/eSkeleton.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/trace/eWireframe.h"
#include "render/eLineMesh.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"
#include "visuals/eBigPolyView.h"
#include "visuals/eDecalTargets.h"
#include "visuals/eTexMod.h"
#include "visuals/eViewFactory.h"

using namespace MeshTest;
using MeshFile::eWriter;

namespace {

// A poly mesh that writes down what it is asked to draw.
class RecordingMesh : public ePolyMesh
{
public:
    // One Render call as the mesh received it, without the pipeline.
    struct Call
    {
        Matrix34 world;
        bool ground;
        int layer;
        uint32_t options;
    };
    // The pipeline is never touched, which lets the tests draw the whole tree with a null one.
    void Render(Render::ePipeline*, const Matrix34& world, bool ground, int layer, uint32_t options) override
    {
        calls.push_back({world, ground, layer, options});
    }
    // Calls add up over draws, so a test that counts them for one draw clears the list first.
    std::vector<Call> calls;
};

// Each test gets a skeleton with one bone under it, hangs poly views on bones through Attach and
// then works from the root: drawing, projecting decals or applying texture modifiers, and looking
// at what reached the mesh or its materials. The root holds the tree; bone and mesh are plain
// pointers into it and are good only while the tree keeps those objects. Draw state, services,
// queues and switches are global, so SetUp and TearDown put them back.
class PolyView : public eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        Visuals::RegisterViewFactory();
        Visuals::ResetTextureVariants();
        Bone::DrawState() = Bone::eDrawState();
        Bone::ResetAnimationState();
        // Only the hull texture has a winter alternative. The plain one has none and shows that a
        // modifier leaves such textures alone.
        PutTexture("/t/hull");
        PutTexture("/t/hull#winter");
        PutTexture("/t/plain");
        root = eRefPtr<eSkeleton>::Adopt(new eSkeleton());
        bone = new eBone();
        bone->SetParent(root.Get());
    }
    void TearDown() override
    {
        // The tree goes before the queue and the view factory, since views losing their bone still
        // drop their queued mesh changes.
        root.Reset();
        Animation::ResetAnimationQueue();
        Bone::ResetAnimationState();
        Visuals::ResetTextureVariants();
        Wireframe::SetDefaultSink(nullptr);
        Visuals::DynamicDecalSwitch() = false;
        Visuals::ReleaseViewFactory();
        eMeshFixture::TearDown();
    }

    // Four vertices of 36 bytes, two sub-meshes: one texture, then two textures.
    static std::string Chunks()
    {
        // A vertex is position and normal (24 bytes), one colour (4) and one pair of texture
        // coordinates (8), 36 in all.
        eVertexBytes v(36);
        // Each x equals the vertex's index, so a test can tell from x alone which vertex was
        // written.
        for (float x : {0.0f, 1.0f, 2.0f, 3.0f})
            v.Vertex({x, 0, 0, 0, 0, 1}, {0xFFFFFFFFu}, {0.0f, 0.0f});
        eWriter w;
        // The box is stored, not computed: the vertices reach x = 3, yet the tests expect a
        // maximum of 1.
        const float min[3] = {-1, -2, -3}, max[3] = {1, 2, 3};
        w.Bounds(min, max);
        w.SubMesh(Record(0x152, 0, 1, 0, {"/t/hull"}));
        // The hull texture is the first one of the first sub-mesh but the second one here. The
        // morph test needs that difference.
        w.SubMesh(Record(0x152, 1, 1, MeshFile::SubMeshTwoTextures, {"/t/plain", "/t/hull"}));
        w.Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2, 1, 2, 3});
        return w.bytes;
    }

    // A view on the bone (or another) over a recording mesh of the chunks.
    ePolyView* Attach(uint32_t flags = 0, eBone* on = nullptr, const std::string& chunks = Chunks())
    {
        ePolyView* view = new ePolyView("/t/test.ply");
        // Each Attach points the member at its new mesh. A test with several views must keep the
        // earlier pointer itself.
        mesh = new RecordingMesh();
        // The stream reads from a writable buffer it is only pointed at, so the copy has to live
        // until ReadChunks is done.
        std::string copy = chunks;
        IO::eBufferStream stream(copy.data(), uint32_t(copy.size()), -1);
        mesh->ReadChunks(stream, "/t/test.ply");
        view->SetMesh(mesh);
        view->SetFlag(flags, true);
        (on ? on : bone)->AttachView(view);
        return view;
    }

    // Looks the material up anew at each call. A named morph puts another material in the
    // sub-mesh, so a reference taken before it may no longer be the one drawn.
    static Render::eMaterial& MaterialOf(ePolyView& view, size_t subMesh)
    {
        return *view.GetMesh()->GetSubMeshes()[subMesh].material;
    }

    eRefPtr<eSkeleton> root;
    eBone* bone = nullptr;
    RecordingMesh* mesh = nullptr;
};

} // namespace

TEST_F(PolyView, RenderFlagsFollowTheDrawState)
{
    ePolyView* view = Attach(eView::FlagGround);
    view->SetLayer(4);
    struct Case
    {
        const char* what;
        uint32_t passFlags;
        uint32_t clearedViewFlags;
        int32_t lodFlags;
        uint8_t opacity;
        uint32_t options;
    };
    // In the options 0x100 stands for casting and 0x200 for receiving shadows. Pass bit 0x1 brings
    // the first and bit 0x4 the second, so 0x5 gives 0x300. A level-of-detail record, a cleared
    // view flag or low opacity then takes bits away; lodFlags of -1 takes none. Opacity 127 loses
    // receiving and 128 keeps it.
    const Case cases[] = {
        {"no pass", 0, 0, -1, 255, 0},
        {"shadow casters and main", 0x5, 0, -1, 255, 0x300},
        {"shadow casters only", 0x1, 0, -1, 255, 0x100},
        {"a record forbidding casting", 0x5, 0, 0x800, 255, 0x200},
        {"a record forbidding receiving", 0x5, 0, 0x400, 255, 0x100},
        {"a record allowing both", 0x5, 0, 0x3, 255, 0x300},
        {"half transparent", 0x4, 0, -1, 127, 0},
        {"just opaque enough", 0x4, 0, -1, 128, 0x200},
        {"NoCastShadows", 0x5, eView::FlagCastsShadows, -1, 255, 0x200},
        {"NoGetShadows", 0x5, eView::FlagGetsShadows, -1, 255, 0x100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both flags are set again for every case, because the case before may have cleared one.
        view->SetFlag(eView::FlagCastsShadows | eView::FlagGetsShadows, true);
        view->SetFlag(c.clearedViewFlags, false);
        // A reference to the global state, so these writes are what the next draw sees.
        Bone::eDrawState& state = Bone::DrawState();
        state.passFlags = c.passFlags;
        state.lodFlags = c.lodFlags;
        state.opacity = c.opacity;
        mesh->calls.clear();
        root->Draw(nullptr);
        ASSERT_EQ(mesh->calls.size(), 1u);
        EXPECT_EQ(mesh->calls[0].options, c.options);
        EXPECT_TRUE(mesh->calls[0].ground);
        EXPECT_EQ(mesh->calls[0].layer, 4);
    }
}

TEST_F(PolyView, AMovedBoneRefitsTheDecalsAroundATargetAndStampsItsMesh)
{
    static std::vector<Box3> refits;
    refits.clear();
    static bool running = true;
    // Set again because a static keeps the false of an earlier run of this test in the same
    // process.
    running = true;
    Visuals::MeshServices().refitViewsInArea = [](const Box3& box) { refits.push_back(box); };
    Visuals::MeshServices().sceneFrame = [] { return int32_t(77); };
    Bone::Services().isSceneRunning = [] { return running; };
    ePolyView* target = Attach(eView::FlagDecalTarget);
    // Kept here, as the second Attach below moves the member to the plain view's mesh.
    RecordingMesh* targetMesh = mesh;
    eBone* other = new eBone();
    other->SetParent(root.Get());
    Attach(0, other);

    Matrix34 moved;
    moved.T = Vector3(10, 0, 0);
    bone->SetLocalMatrix(moved);
    root->Draw(nullptr);
    // The target's box in the world, once; the plain view never asks.
    ASSERT_EQ(refits.size(), 1u);
    // The stored box -1..1 in x, moved by 10, is 9..11; y and z stay as they were.
    EXPECT_EQ(refits[0].min, Vector3(9, -2, -3));
    EXPECT_EQ(refits[0].max, Vector3(11, 2, 3));
    EXPECT_EQ(targetMesh->GetLastChange(), 77);
    // 5 is a mark unlike the scene frame 77. Still finding 5 after the next draw proves that an
    // unmoved bone stamps nothing.
    targetMesh->SetLastChange(5);
    root->Draw(nullptr);
    EXPECT_EQ(refits.size(), 1u);
    EXPECT_EQ(targetMesh->GetLastChange(), 5);
    // Invalidated: the next draw refits though nothing moved.
    target->Invalidate();
    root->Draw(nullptr);
    EXPECT_EQ(refits.size(), 2u);
    // Out of play the mesh is stamped, but no decal refits.
    running = false;
    targetMesh->SetLastChange(5);
    // Back to the origin, so the bone has moved again and only the stopped scene can hold the
    // refit back.
    bone->SetLocalMatrix(Matrix34::Identity);
    root->Draw(nullptr);
    EXPECT_EQ(refits.size(), 2u);
    EXPECT_EQ(targetMesh->GetLastChange(), 77);
}

TEST_F(PolyView, DecalTargetsAreTheViewsUnderTheVolume)
{
    ePolyView* view = Attach();
    Matrix34 world;
    // The mesh's box stands at 99..101 in x. The near volume, 99..100, meets it and the far one,
    // 0..1, does not.
    world.T = Vector3(100, 0, 0);
    eBoundingBox3 near, far;
    near.SetTransformed(Box3({99, -1, -1}, {100, 1, 1}), Matrix34::Identity);
    far.SetTransformed(Box3({0, 0, 0}, {1, 1, 1}), Matrix34::Identity);
    struct Case
    {
        const char* what;
        uint32_t flags;
        bool dynamic;
        const eBoundingBox3* volume;
        bool hit;
    };
    const Case cases[] = {
        {"not a target", 0, true, &near, false},
        {"a target under the volume", eView::FlagDecalTarget, false, &near, true},
        {"a target away from it", eView::FlagDecalTarget, false, &far, false},
        {"dynamic only, static decal", eView::FlagDecalTargetDynamic, false, &near, false},
        {"dynamic only, dynamic decal", eView::FlagDecalTargetDynamic, true, &near, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both target flags are cleared first, so a case has just the flags in its row.
        view->SetFlag(eView::FlagDecalTarget | eView::FlagDecalTargetDynamic, false);
        view->SetFlag(c.flags, true);
        // A view flagged only for dynamic decals answers only while this switch is on; one with
        // FlagDecalTarget is hit with the switch off as well.
        Visuals::DynamicDecalSwitch() = c.dynamic;
        eDecalTargets targets;
        targets.volume = c.volume;
        view->CollectDecalTargets(targets, world);
        ASSERT_EQ(targets.hits.size(), c.hit ? 1u : 0u);
        if (c.hit) {
            EXPECT_EQ(targets.hits[0].view, view);
            EXPECT_EQ(targets.hits[0].mesh, view->GetMesh());
            // The hit covers all six indices, both triangles, starting from sub-mesh 0.
            EXPECT_EQ(targets.hits[0].indexCount, 6);
            EXPECT_EQ(targets.hits[0].subMesh, 0);
            EXPECT_EQ(targets.hits[0].world.T, world.T);
        }
    }
    // The bones reach it through their decal projection.
    view->SetFlag(eView::FlagDecalTarget, true);
    eDecalTargets targets;
    eBoundingBox3 atOrigin;
    // The bone was never moved, so this time the volume lies around the origin. The matrix now
    // comes from the bones, not from the test.
    atOrigin.SetTransformed(Box3({-1, -1, -1}, {1, 1, 1}), Matrix34::Identity);
    targets.volume = &atOrigin;
    root->ProjectOntoPolyViews(targets);
    EXPECT_EQ(targets.hits.size(), 1u);
}

TEST_F(PolyView, TheDebugBoxOutlinesTheMeshBox)
{
    eLineMesh lines(100);
    Wireframe::SetDefaultSink(&lines);
    Attach();
    root->Draw(nullptr);
    EXPECT_EQ(lines.GetLineCount(), 0);
    Core::eConsoleVar::Find<int>("v_boxMesh")[0] = 1;
    root->Draw(nullptr);
    // A box has 12 edges, one line each.
    EXPECT_EQ(lines.GetLineCount(), 12);
    // A raw entity (made without a definition) shows none.
    Bone::DrawState().rawEntity = true;
    root->Draw(nullptr);
    // Lines add up in the sink: a second box would make 24, so 12 means that nothing was added.
    EXPECT_EQ(lines.GetLineCount(), 12);
}

TEST_F(PolyView, MeshesCopiesOwnersAndBoxes)
{
    ePolyView* view = Attach();
    Box3 box;
    // BoxLocal comes with the box as stored in the mesh.
    EXPECT_EQ(view->GetBoundingBox(box, Matrix34::Identity), eView::BoxLocal);
    EXPECT_EQ(box.min, Vector3(-1, -2, -3));
    EXPECT_EQ(box.max, Vector3(1, 2, 3));
    // Taken by a bone: the poly mesh is marked.
    EXPECT_TRUE(mesh->HasFlag(eMultiMesh::FlagAttached));

    // Gives the source something to remember, so that finding it empty in the copy below means it
    // was not carried over.
    view->SetLastMeshAnimation(eTag("wave"), 4);
    eRefPtr<ePolyView> shared = eRefPtr<ePolyView>::Adopt(static_cast<ePolyView*>(view->CreateEmpty()));
    // Flags 0 share the source's mesh, while the 2 used below gives the copy a mesh of its own.
    shared->CopyFrom(*view, 0);
    EXPECT_EQ(shared->GetMesh(), view->GetMesh());
    EXPECT_TRUE(shared->GetLastMeshAnimation().IsEmpty());
    EXPECT_EQ(shared->GetLastMeshAnimationFrame(), -1);
    eRefPtr<ePolyView> cloned = eRefPtr<ePolyView>::Adopt(static_cast<ePolyView*>(view->CreateEmpty()));
    cloned->CopyFrom(*view, 2);
    ASSERT_NE(cloned->GetMesh(), nullptr);
    EXPECT_NE(cloned->GetMesh(), view->GetMesh());

    // A new mesh forgets which animation changed the old one.
    view->SetMesh(static_cast<eMultiMesh*>(view->GetMesh()->Acquire(2)));
    EXPECT_TRUE(view->GetLastMeshAnimation().IsEmpty());
    EXPECT_EQ(view->GetLastMeshAnimationFrame(), -1);
    view->SetLastMeshAnimation(eTag("wave"), 4);
    EXPECT_EQ(view->GetLastMeshAnimationFrame(), 4);

    // A view without a mesh must bear all the calls: no box, no animated mesh, and a draw that
    // returns without using the null pipeline.
    ePolyView empty;
    EXPECT_EQ(empty.GetBoundingBox(box, Matrix34::Identity), eView::BoxNone);
    EXPECT_EQ(empty.GetAnimatedMesh(), nullptr);
    empty.Render(nullptr, Matrix34::Identity);
}

TEST_F(PolyView, AViewThatLosesItsBoneDropsItsQueuedMeshChanges)
{
    ePolyView* view = Attach();
    // Adopt adds no reference, so one is added first. It keeps the view alive after its bone is
    // gone, to be asked about its owner.
    view->AddRef();
    eRefPtr<ePolyView> held = eRefPtr<ePolyView>::Adopt(view);
    eRefPtr<eBinaryAnimation> file = eRefPtr<eBinaryAnimation>::Adopt(new eBinaryAnimation());
    // The lengths are given because the bytes contain zeros, at which a plain literal would be cut
    // short.
    const std::string bytes = std::string("EANM\0\0\3\0FRMS\1\0\0\0BMAP\1\0\0\0\1\0\0\0a", 29) +
                              std::string("FRM2\0\0\1\0\x20\0\0\0\0\0", 14);
    file->Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(file->GetActions().size(), 1u);
    Bone::QueueMeshAnimation(eTag("wave"), *view, *file, file->GetActions()[0]);
    EXPECT_EQ(Animation::QueuedAnimationUpdates(), 1);
    // Releasing the tree takes the bone from the view. The queued change has to go then, or it
    // would later be applied to a view without an owner.
    root.Reset();
    EXPECT_EQ(view->GetOwner(), nullptr);
    EXPECT_EQ(Animation::QueuedAnimationUpdates(), 0);
}

TEST_F(PolyView, AnimationsWriteTheVerticesTheBoxAndTheTextureShift)
{
    ePolyView* view = Attach();
    eAnimatedMesh* access = view->GetAnimatedMesh();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->GetVertexCount(), 4);
    EXPECT_EQ(access->GetVertexSize(), 36);
    std::string data;
    const uint32_t first = 2;
    const uint16_t count = 1, flags = 1;
    // The change is laid out as first vertex (4 bytes), count (2), flags (2), then the vertices
    // and the box: 8 + 36 + 24 = 68 bytes here.
    data.append(reinterpret_cast<const char*>(&first), 4);
    data.append(reinterpret_cast<const char*>(&count), 2);
    data.append(reinterpret_cast<const char*>(&flags), 2);
    std::string vertex(36, '\0');
    const float x = 42.0f;
    std::memcpy(vertex.data(), &x, 4);
    data += vertex;
    const float box[6] = {-5, -5, -5, 5, 5, 5};
    data.append(reinterpret_cast<const char*>(box), sizeof box);
    Bone::ApplyMeshAnimation(eTag("wave"), *view, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    const std::vector<uint8_t> vertices = Vertices(*view->GetMesh());
    // Vertex 2 starts at byte 72 and its x goes from 2 to 42. Vertex 3 keeps its 3, so the write
    // stopped after one vertex.
    EXPECT_EQ(At<float>(vertices, 2 * 36), 42.0f);
    EXPECT_EQ(At<float>(vertices, 3 * 36), 3.0f);
    EXPECT_EQ(view->GetMesh()->GetBoxMax(), Vector3(5, 5, 5));
    access->SetTextureShift(0.25f, 0.5f);
    EXPECT_TRUE(view->GetMesh()->HasFlag(eMultiMesh::FlagTextureOffset));
    EXPECT_EQ(view->GetMesh()->GetTextureOffset()[0], 0.25f);
    EXPECT_EQ(view->GetMesh()->GetTextureOffset()[1], 0.5f);
}

TEST_F(PolyView, TextureModifiersRenameOrMorphTheMaterials)
{
    ePolyView* view = Attach();
    root->UpdateTexMods(0);
    TestSupport::LogCapture log;
    // Plain: every texture with the alternative takes it.
    root->ApplyTexMod(eTag("winter"), false);
    ASSERT_FALSE(root->GetAppliedTexMods().empty());
    EXPECT_EQ(Render::MaterialTextureName(MaterialOf(*view, 0), 0), "/t/hull#winter");
    EXPECT_EQ(Render::MaterialTextureName(MaterialOf(*view, 1), 0), "/t/plain");
    EXPECT_EQ(Render::MaterialTextureName(MaterialOf(*view, 1), 1), "/t/hull#winter");
    // Morph with an empty name: texture 1 emptied, the material kept, no warning.
    Render::eMaterial* before = &MaterialOf(*view, 0);
    // An empty name in a morph clears the target texture, where an empty name without morph,
    // further down, restores the first one.
    root->ApplyTexMod(eTag(), true);
    EXPECT_EQ(&MaterialOf(*view, 0), before);
    EXPECT_FALSE(Render::IsTwoTextureMorphMaterial(MaterialOf(*view, 0)));
    EXPECT_EQ(Render::MaterialTextureName(MaterialOf(*view, 0), 1), "");
    EXPECT_FALSE(log.Contains("Can't morph textures"));

    // Back to plain, then a named morph: texture 0 stays, the alternative blends in as texture 1.
    root->ApplyTexMod(eTag(), false);
    EXPECT_EQ(Render::MaterialTextureName(MaterialOf(*view, 0), 0), "/t/hull");
    root->ApplyTexMod(eTag("winter"), true);
    // Fetched again, because the morph has put a material of its own in the sub-mesh.
    Render::eMaterial& morph = MaterialOf(*view, 0);
    EXPECT_TRUE(Render::IsTwoTextureMorphMaterial(morph));
    EXPECT_EQ(Render::MaterialTextureName(morph, 0), "/t/hull");
    EXPECT_EQ(Render::MaterialTextureName(morph, 1), "/t/hull#winter");
    // The second sub-mesh's changing texture is its second one: a warning, textures as they were.
    EXPECT_TRUE(log.Contains("Can't morph textures for entity \"NULL!\"", 2));
    // Only a sub-mesh whose changing texture is its first can blend, so this one keeps the plain
    // hull and its ordinary material.
    EXPECT_EQ(Render::MaterialTextureName(MaterialOf(*view, 1), 1), "/t/hull");
    EXPECT_FALSE(Render::IsTwoTextureMorphMaterial(MaterialOf(*view, 1)));
    EXPECT_EQ(view->GetCachedChangeCounter(), -1);
}

TEST_F(PolyView, ADollarAlternativeBlendsInModeTwoAndTheMaterialsOwnModeComesBack)
{
    PutTexture("/t/hull#burnt$");
    ePolyView* view = Attach();
    // The reference holds through all the steps, since modifiers without morph rename textures
    // inside the same material.
    Render::eMaterial& material = MaterialOf(*view, 0);
    material.SetBlendMode(4); // the material's own, not the one its texture would choose
    root->UpdateTexMods(0);
    // Going to the $ texture twice shows that the own mode 4 is remembered each time and not
    // overwritten by 2; the empty name restores both texture and mode.
    struct Step
    {
        const char* tag;
        const char* texture;
        int blend;
    } steps[] = {{"burnt", "/t/hull#burnt$", 2}, {"winter", "/t/hull#winter", 4}, {"burnt", "/t/hull#burnt$", 2},
                 {"", "/t/hull", 4}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.tag);
        root->ApplyTexMod(eTag(step.tag), false);
        EXPECT_EQ(Render::MaterialTextureName(material, 0), step.texture);
        EXPECT_EQ(material.GetBlendMode(), step.blend);
        // The first draw makes the new texture on the device.
        Render::PreloadMaterial(material);
        EXPECT_EQ(material.GetBlendMode(), step.blend) << "after the texture reached the device";
    }
}

TEST_F(PolyView, AMorphKeepsTheMaterialsBlendModeAndWhatItRemembers)
{
    // The material's own mode (4, not its texture's), once plain, once under
    // a $ alternative (mode 2, the own one remembered): the morph material
    // that takes over draws as the material did, and after the morph settles
    // on a plain alternative the own mode comes back.
    PutTexture("/t/hull#burnt$");
    // The modifier applied before the morph, and the blend mode the morph material must then have.
    struct Case
    {
        const char* before;
        int during;
    } cases[] = {{"", 4}, {"burnt", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Every case starts on a new tree, so no modifier or material of the case before is left.
        // The bone pointer went with the old tree and is set anew.
        root = eRefPtr<eSkeleton>::Adopt(new eSkeleton());
        bone = new eBone();
        bone->SetParent(root.Get());
        ePolyView* view = Attach();
        MaterialOf(*view, 0).SetBlendMode(4);
        root->UpdateTexMods(0);
        root->ApplyTexMod(eTag(c.before), false);
        root->ApplyTexMod(eTag("winter"), true);
        ASSERT_TRUE(Render::IsTwoTextureMorphMaterial(MaterialOf(*view, 0)));
        EXPECT_EQ(MaterialOf(*view, 0).GetBlendMode(), c.during);
        // Settled as the morph action settles an entry: the target goes
        // also when the first texture was already the plain one.
        root->ApplyTexMod(eTag(), true);
        EXPECT_EQ(Render::MaterialTextureName(MaterialOf(*view, 0), 1), "");
        root->ApplyTexMod(eTag("winter"), false);
        EXPECT_EQ(Render::MaterialTextureName(MaterialOf(*view, 0), 0), "/t/hull#winter");
        // 4 in both cases: in the second the morph material itself drew in mode 2, so it must have
        // taken over the remembered mode as well as the current one.
        EXPECT_EQ(MaterialOf(*view, 0).GetBlendMode(), 4);
    }
}

TEST_F(PolyView, TextureModifiersRenameEverySlotOfABumpSubMesh)
{
    // Slots are diffuse, bump, specular; the specular map without a bump map is still slot 2.
    using namespace MeshFile;
    struct Case
    {
        uint32_t flags;
        std::vector<std::string> names;
        int slot;
    };
    // The names are listed without gaps, so the flags decide the slot: with specular alone the
    // second name goes to slot 2, with bump alone to slot 1.
    const Case cases[] = {
        {SubMeshSpecular, {"/t/plain", "/t/hull"}, 2},
        {SubMeshBump | SubMeshSpecular, {"/t/plain", "/t/plain", "/t/hull"}, 2},
        {SubMeshBump, {"/t/plain", "/t/hull"}, 1},
        {SubMeshSpecular, {"/t/hull", "/t/plain"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        eVertexBytes v(36);
        for (float x : {0.0f, 1.0f, 2.0f})
            v.Vertex({x, 0, 0, 0, 0, 1}, {0xFFFFFFFFu}, {0.0f, 0.0f});
        eWriter w;
        const float min[3] = {-1, -2, -3}, max[3] = {1, 2, 3};
        w.Bounds(min, max);
        w.SubMesh(Record(0x152, 0, 1, c.flags, c.names));
        w.Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2});
        // Each case adds its own bone and view. Those of earlier cases stay under the root and get
        // the modifier too, but only the new view is looked at.
        eBone* own = new eBone();
        own->SetParent(root.Get());
        ePolyView* view = Attach(0, own, w.bytes);
        root->UpdateTexMods(0);
        root->ApplyTexMod(eTag("winter"), false);
        // With no modifier applied the check below would fail for a reason that has nothing to do
        // with slots.
        ASSERT_FALSE(root->GetAppliedTexMods().empty());
        EXPECT_EQ(Render::MaterialTextureName(MaterialOf(*view, 0), c.slot), "/t/hull#winter");
    }
}

TEST_F(PolyView, ThePoolTakesThePolyViewsOfASubtree)
{
    ePolyView* first = Attach();
    ePolyView* water = new ePolyView();
    // Three views are left out, each for its own reason: this one by its layer, the next by its
    // flag, and the big one by being a big poly view.
    water->SetLayer(11);
    ePolyView* ungrouped = new ePolyView();
    ungrouped->SetFlag(eView::FlagNoGroupMesh, true);
    eBigPolyView* big = new eBigPolyView("/t/big.ply");
    eBone* child = new eBone();
    child->SetParent(bone);
    ePolyView* second = new ePolyView();
    // The cast gives the list a single element type, as the loop needs.
    for (ePolyView* view : {water, ungrouped, static_cast<ePolyView*>(big)})
        bone->AttachView(view);
    child->AttachView(second);
    std::vector<ePolyView*> views;
    ePolyView::CollectPoolViews(*root, views, eView::TypePoly);
    // The order counts too: the views of a bone come before those of its children. Having no mesh
    // does not keep the second view out.
    EXPECT_EQ(views, (std::vector<ePolyView*>{first, second}));
    views.clear();
    ePolyView::CollectPoolViews(*root, views, eView::TypeSprite);
    EXPECT_TRUE(views.empty());
    // A type of -1 takes views whatever their type, and the same two are left.
    ePolyView::CollectPoolViews(*root, views, -1);
    EXPECT_EQ(views.size(), 2u);
}

TEST_F(PolyView, ASavedGameKeepsTheLastMeshAnimationOfACommonMesh)
{
    bone->SetNameTag(eTag("hull"));
    // This parameter marks the mesh as common, the case in which the last animation and its frame
    // go into the saved state.
    bone->SetParameters("commonmesh");
    ePolyView* view = Attach();
    view->SetLastMeshAnimation(eTag("wave"), 4);
    eRefPtr<eBone> prototype = eRefPtr<eBone>::Adopt(new eBone());
    eBone* hull = new eBone();
    // The prototype's bone carries the same name and hangs under its root in the same way, so the
    // saved bone has a counterpart to be compared with.
    hull->SetNameTag(eTag("hull"));
    hull->SetParent(prototype.Get());
    BoneState state;
    // The path from the root down to the bone is built before the state is saved.
    state.BuildPath(*bone, root.Get());
    bone->SaveState(state, prototype.Get());
    EXPECT_EQ(state.lastMeshAnimation, eTag("wave"));
    EXPECT_EQ(state.lastMeshFrame, 4);
}
