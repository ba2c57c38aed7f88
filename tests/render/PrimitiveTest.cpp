// Render operations and primitives: the pool they come from, their fields,
// counted references, colours, vertex kinds and the passes they execute.
#include "PipelineTestSupport.h"

#include "platform/gfx/eGfxTypes.h"
#include "render/ePrimitivePool.h"
#include "render/eSurface.h"
#include "render/eVertexDeclarations.h"
#include "render/eVideoMesh.h"

#include <algorithm>
#include <random>
#include <set>

using namespace Render;
using PipelineTest::Lines;

// Fills one block exactly, then allocates once more to force a second. Freed slots are then
// expected back in last-in, first-out order, before the pool grows again.
TEST(PrimitivePool, GrowsByBlocksAndReusesTheLastFreedSlotFirst)
{
    ePrimitivePool pool;
    std::vector<void*> slots;
    for (uint32_t i = 0; i < ePrimitivePool::kBlockSlots; ++i)
        slots.push_back(pool.Allocate());
    EXPECT_EQ(pool.BlockCount(), 1u);
    slots.push_back(pool.Allocate());
    EXPECT_EQ(pool.BlockCount(), 2u);
    // A set drops duplicates, so equal sizes prove that no slot was handed out twice.
    EXPECT_EQ(std::set<void*>(slots.begin(), slots.end()).size(), slots.size());
    for (void* slot : slots)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(slot) % alignof(ePrimitive), 0u);

    // Indexing slot 300 relies on a block holding at least 300 slots.
    pool.Release(slots[100]);
    EXPECT_EQ(pool.Allocate(), slots[100]);
    pool.Release(slots[7]);
    pool.Release(slots[300]);
    // Slot 300 was released after slot 7, so it comes back first.
    EXPECT_EQ(pool.Allocate(), slots[300]);
    EXPECT_EQ(pool.Allocate(), slots[7]);
    EXPECT_EQ(pool.BlockCount(), 2u);
    // Every released slot has been taken again, so the live count is back at the full number.
    EXPECT_EQ(pool.LiveCount(), slots.size());
}

// Releasing anything but the start of a live slot must change neither the free list nor the
// counts. One valid release is mixed with four bad ones, and the counts at the end must show just
// the valid one.
TEST(PrimitivePool, IgnoresWhatIsNotALiveSlot)
{
    ePrimitivePool pool;
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    pool.Release(a);
    pool.Release(a); // a second release must not hand the slot out twice
    int onStack = 0;
    pool.Release(&onStack);
    pool.Release(static_cast<char*>(b) + 8); // inside a slot, not a slot
    // This block has the size of a primitive and comes from the heap, so the pool can tell it from
    // a slot of its own by nothing but the address.
    void* spare = ::operator new(sizeof(ePrimitive));
    pool.Release(spare);
    ::operator delete(spare);
    // Two slots were handed out and a was freed, which leaves one free and b live.
    EXPECT_EQ(pool.FreeSlotCount(), 1u);
    EXPECT_EQ(pool.LiveCount(), 1u);
    EXPECT_EQ(pool.Allocate(), a);
    // Had the second release put a on the free list again, this allocation would return it while
    // it is already in use.
    void* c = pool.Allocate();
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    // Clear drops the blocks even though slots are still live, so a, b and c must not be used from
    // here on. The next allocation starts a new first block.
    pool.Clear();
    EXPECT_EQ(pool.BlockCount(), 0u);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.BlockCount(), 1u);
}

TEST(PrimitivePool, FramePrimitivesComeFromTheGlobalPoolAndLargerOnesFromTheHeap)
{
    // The extra member makes this type larger than a pool slot, so operator new has to send it to
    // the heap.
    struct eLarger : ePrimitive
    {
        char extra[64] = {};
    };
    ePrimitivePool& pool = ePrimitivePool::Global();
    // The global pool is shared by the whole process, so the test compares with the count it found
    // and does not assume zero.
    const size_t live = pool.LiveCount();
    eOperation* primitive = new ePrimitive();
    EXPECT_EQ(pool.LiveCount(), live + 1);
    eOperation* larger = new eLarger();
    EXPECT_EQ(pool.LiveCount(), live + 1);
    // Both objects are deleted through the base pointer, and each must return to where it came
    // from. Passing the larger one to the pool would disturb the count checked below.
    delete larger;
    delete primitive;
    EXPECT_EQ(pool.LiveCount(), live);
}

TEST(Primitive, NewPrimitiveHasTheDefaults)
{
    ePrimitive p;
    EXPECT_EQ(p.Kind(), eOperation::KindPrimitive);
    EXPECT_EQ(p.layer, -1);
    EXPECT_TRUE(Vector3::Equals(p.world.X, Vector3::UnitX) && Vector3::Equals(p.world.T, Vector3::Zero));
    EXPECT_EQ(p.lights, nullptr);
    EXPECT_EQ(p.textureFactor, 0u);
    EXPECT_EQ(p.opacity, 1.0f);
    EXPECT_EQ(p.baseVertex + p.firstPrimitive + p.primitiveCount + p.minVertex + p.vertexCount, 0);
    EXPECT_EQ(p.shadowSlot, 9);
    EXPECT_EQ(p.stateKey, 0);
    // One pass is the default, so a primitive that no material has prepared still draws once.
    EXPECT_EQ(p.passCount, 1);
    EXPECT_EQ(p.materialParam, 0);
    EXPECT_EQ(p.flags, 0);
    // The largest 16-bit value.
    EXPECT_EQ(p.depthKey, 65535);
    EXPECT_EQ(p.GetMesh(), nullptr);
    EXPECT_EQ(p.GetMaterial(), nullptr);
    eClearRect clear;
    EXPECT_EQ(clear.Kind(), eOperation::KindClearRect);
    EXPECT_EQ(clear.layer, -1);
    EXPECT_EQ(clear.left + clear.top + clear.right + clear.bottom, 0);
    EXPECT_EQ(clear.colour, 0u);
    EXPECT_EQ(eOperation().Kind(), eOperation::KindPlain);
}

TEST(Primitive, ACopyHoldsOneMoreReferenceToItsMeshAndMaterial)
{
    // Adopt takes over the reference that a new object starts with, so material and mesh each
    // stand at one here.
    eRefPtr<eMaterial> material = eRefPtr<eMaterial>::Adopt(new eMaterial());
    eRefPtr<eVideoMesh> mesh = eRefPtr<eVideoMesh>::Adopt(new eVideoMesh());
    ePrimitive* original = new ePrimitive();
    original->SetMaterial(material.Get());
    original->SetMesh(mesh.Get());
    original->depthKey = 77;
    original->layer = 12;
    // One reference is the test's own and one the original's. The copy makes it three, and
    // deleting the copy brings it back to two.
    EXPECT_EQ(material->GetRefCount(), 2);
    ePrimitive* copy = new ePrimitive(*original);
    EXPECT_EQ(material->GetRefCount(), 3);
    EXPECT_EQ(mesh->GetRefCount(), 3);
    EXPECT_EQ(copy->depthKey, 77);
    EXPECT_EQ(copy->layer, 12);
    delete copy;
    EXPECT_EQ(material->GetRefCount(), 2);
    EXPECT_EQ(mesh->GetRefCount(), 2);
    // Setting null gives up the reference at once, without waiting for the primitive to be
    // destroyed.
    original->SetMaterial(nullptr);
    EXPECT_EQ(material->GetRefCount(), 1);
    // The destructor drops the mesh that is still set, leaving the test's own reference.
    delete original;
    EXPECT_EQ(mesh->GetRefCount(), 1);

    const ePrimitive empty;
    const ePrimitive emptyCopy(empty); // nothing to count
    EXPECT_EQ(emptyCopy.GetMaterial(), nullptr);
}

TEST(Primitive, ColoursPackTruncatingAndUnpackByTheByte)
{
    // Each channel is scaled by 255 and cut off, not rounded: 0.999 gives 254.7 and so 0xFE, 0.5
    // gives 127.5 and so 0x7F, 0.25 gives 63.75 and so 0x3F. Alpha lands in the top byte.
    struct Case
    {
        float r, g, b, a;
        uint32_t packed;
    } cases[] = {
        {1, 0, 0, 1, 0xFFFF0000u},
        {0.999f, 0.5f, 0.25f, 0, 0x00FE7F3Fu},
        {0, 0, 1, 0.2f, 0x330000FFu},
        {2, -1, 0, 1, 0xFFFF0000u}, // out of range saturates
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackColor(c.r, c.g, c.b, c.a), c.packed) << c.r << " " << c.g << " " << c.b << " " << c.a;
    // Unpacking multiplies each byte by about 1/255, so 0x33 = 51 becomes 0.2. A round trip is not
    // exact: 0.5 packs to 127 and comes back as about 0.498.
    const eColorFloats f = UnpackColor(0x80FF3300u);
    EXPECT_FLOAT_EQ(f.r, 1.0f);
    EXPECT_FLOAT_EQ(f.g, 51 * 0.003921569f);
    EXPECT_FLOAT_EQ(f.b, 0.0f);
    EXPECT_FLOAT_EQ(f.a, 128 * 0.003921569f);
}

TEST(Primitive, VertexKindsHaveTheirDeclarations)
{
    struct eElement
    {
        uint16_t offset;
        uint8_t type, usage, index;
    };
    using namespace Gfx;
    const std::vector<eElement> skinColour = {{0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0},
                                              {12, DECLTYPE_FLOAT1, DECLUSAGE_BLENDWEIGHT, 0},
                                              {16, DECLTYPE_D3DCOLOR, DECLUSAGE_BLENDINDICES, 0},
                                              {20, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL, 0},
                                              {32, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 0},
                                              {36, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 0}};
    const std::vector<eElement> twoSets = {{0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0},
                                           {12, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL, 0},
                                           {24, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 0},
                                           {28, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 0},
                                           {36, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 1},
                                           {44, DECLTYPE_FLOAT4, DECLUSAGE_TANGENT, 0}};
    const std::vector<eElement> skinTangent = {{0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0},
                                               {12, DECLTYPE_FLOAT1, DECLUSAGE_BLENDWEIGHT, 0},
                                               {16, DECLTYPE_D3DCOLOR, DECLUSAGE_BLENDINDICES, 0},
                                               {20, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL, 0},
                                               {32, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 0},
                                               {40, DECLTYPE_FLOAT4, DECLUSAGE_TANGENT, 0}};
    // The cases refer to the lists above without copying them, and kinds 6 and 7 share one layout.
    struct Case
    {
        int kind;
        const std::vector<eElement>& elements;
    } cases[] = {{1, skinColour}, {5, twoSets}, {6, skinTangent}, {7, skinTangent}};
    for (const Case& c : cases) {
        const eVertexElement* elements = VertexKindElements(c.kind);
        ASSERT_NE(elements, nullptr) << c.kind;
        size_t n = 0;
        for (; !IsDeclEnd(elements[n]); ++n) {
            // This stops the walk before it indexes past the expected list when a declaration has
            // too many elements. One with too few is caught by the count after the loop.
            ASSERT_LT(n, c.elements.size()) << c.kind;
            EXPECT_EQ(elements[n].Stream, 0) << c.kind;
            EXPECT_EQ(elements[n].Offset, c.elements[n].offset) << c.kind << " element " << n;
            EXPECT_EQ(elements[n].Type, c.elements[n].type) << c.kind << " element " << n;
            EXPECT_EQ(elements[n].Usage, c.elements[n].usage) << c.kind << " element " << n;
            EXPECT_EQ(elements[n].UsageIndex, c.elements[n].index) << c.kind << " element " << n;
        }
        EXPECT_EQ(n, c.elements.size()) << c.kind;
    }
    // The last element of every kind ends where the vertex's tangent or texture set does.
    const int ends[] = {44, 40, 52, 48, 60, 56, 56};
    // Kinds count from 1, so the table is read at kind - 1. For kind 5 the last element is a
    // FLOAT4 at offset 44, which ends at 44 + 16 = 60.
    for (int kind = 1; kind <= kVertexKindCount; ++kind) {
        const eVertexElement* e = VertexKindElements(kind);
        size_t last = 0;
        // Looks one element ahead, so it stops on the last real element and not on the end marker.
        // This needs at least one element before the marker.
        while (!IsDeclEnd(e[last + 1]))
            ++last;
        const int size = e[last].Type == DECLTYPE_FLOAT4 ? 16 : e[last].Type == DECLTYPE_FLOAT2 ? 8 : 4;
        EXPECT_EQ(e[last].Offset + size, ends[kind - 1]) << kind;
    }
    // The kinds just outside the range 1 to 7 yield null instead of a neighbouring table entry.
    EXPECT_EQ(VertexKindElements(0), nullptr);
    EXPECT_EQ(VertexKindElements(8), nullptr);
}

namespace {
// Gives each test a pipeline, a mesh of 40 vertices and a material that writes its apply and after
// calls into the notes. The log is emptied last, so creating these objects leaves no trace in what
// a test reads.
class Primitives : public PipelineTest::RecordingPipeline
{
protected:
    void SetUp() override
    {
        RecordingPipeline::SetUp();
        pipeline = std::make_unique<ePipeline>(false);
        mesh = eRefPtr<eVideoMesh>::Adopt(new eVideoMesh());
        mesh->Create(0x152, 40, 60);
        material = eRefPtr<eMaterial>::Adopt(new PipelineTest::eNotingMaterial("m", notes));
        device.TakeCalls();
    }
    void TearDown() override
    {
        // Everything made in SetUp is let go before the base fixture tears down its part.
        pipeline.reset();
        mesh.Reset();
        material.Reset();
        RecordingPipeline::TearDown();
    }
    int Draws() { return int(Calls("DrawIndexedPrimitive").size()); }

    std::unique_ptr<ePipeline> pipeline;
    eRefPtr<eVideoMesh> mesh;
    eRefPtr<eMaterial> material;
    Lines notes;
};
} // namespace

// Skipping the first pass leaves out its draw call but not the material's work for it. With three
// passes there are two draws, yet the notes still list apply and after for passes 0, 1 and 2. A
// primitive with a single pass is drawn even when the variable is on, or it would vanish.
TEST_F(Primitives, SkippedFirstPassStillAppliesEveryPass)
{
    struct Case
    {
        uint16_t passes;
        bool skip;
        int draws;
    } cases[] = {{3, true, 2}, {3, false, 3}, {1, true, 1}};
    for (const Case& c : cases) {
        SkipPass0Variable().value = c.skip;
        ePrimitive primitive;
        primitive.layer = LayerEntityOpaque;
        primitive.SetMesh(mesh.Get());
        primitive.SetMaterial(material.Get());
        // As a submitter does: the material picks the pass-0 vertex variant.
        material->PreparePrimitive(primitive);
        // Set after PreparePrimitive, so the case's own pass count holds whatever the material put
        // there.
        primitive.passCount = c.passes;
        primitive.primitiveCount = 2;
        notes.clear();
        device.TakeCalls();
        primitive.Execute(*pipeline);
        EXPECT_EQ(Draws(), c.draws) << c.passes << " " << c.skip;
        Lines expected;
        for (int pass = 0; pass < c.passes; ++pass) {
            expected.push_back("m apply " + std::to_string(pass));
            expected.push_back("m after " + std::to_string(pass));
        }
        // Comparing the whole list also checks the order: each pass is closed by its after call
        // before the next one is applied.
        EXPECT_EQ(notes, expected);
    }
    EXPECT_NE(Core::eConsoleVar::FindAny("r_skipPass0"), nullptr);
}

TEST_F(Primitives, DrawsItsRangeWithTheVertexInputItNames)
{
    ePrimitive primitive;
    primitive.layer = LayerEntityOpaque;
    primitive.SetMesh(mesh.Get());
    primitive.baseVertex = 4;
    primitive.firstPrimitive = 5;
    primitive.primitiveCount = 6;
    primitive.minVertex = 1;
    primitive.SetVertexFormat(0x152);
    // The recorded numbers after the primitive type are base vertex, lowest vertex, vertex count,
    // start index and primitive count.
    primitive.Execute(*pipeline);
    // No vertex count: the mesh's own 40; the start index is 3 x the first primitive.
    EXPECT_EQ(Calls("DrawIndexedPrimitive"), Lines{"DrawIndexedPrimitive 4 4 1 40 15 6"});
    EXPECT_EQ(Calls("SetFVF"), Lines{"SetFVF 0x152"});
    // A count set on the primitive replaces the mesh's own, so the same draw now reports 12 where
    // it had 40.
    primitive.vertexCount = 12;
    primitive.SetVertexKind(3);
    EXPECT_EQ(primitive.flags & ePrimitive::Declaration, ePrimitive::Declaration);
    ASSERT_NE(primitive.GetVertexDeclaration(), nullptr);
    device.TakeCalls();
    primitive.Execute(*pipeline);
    EXPECT_EQ(Calls("DrawIndexedPrimitive"), Lines{"DrawIndexedPrimitive 4 4 1 12 15 6"});
    EXPECT_EQ(Calls("SetVertexDeclaration"),
              Lines{"SetVertexDeclaration " + device.Label(primitive.GetVertexDeclaration())});
    // Vertex input comes from either a format code or a declaration. With the declaration flag
    // set, no format code may be sent.
    EXPECT_TRUE(Calls("SetFVF").empty());
    // A kind without a declaration only sets the flag; a code clears it.
    Gfx::eVertexDeclaration* kept = primitive.GetVertexDeclaration();
    primitive.SetVertexKind(9);
    EXPECT_EQ(primitive.GetVertexDeclaration(), kept);
    primitive.SetVertexFormat(0x42);
    EXPECT_EQ(primitive.flags & ePrimitive::Declaration, 0);
}

TEST_F(Primitives, AVertexKindDrawsWithTheDeclarationTheDeviceHoldsNow)
{
    // Yields "none" unless exactly one declaration was set, so a missing or doubled call fails the
    // comparison as well.
    auto drawnDeclaration = [&](ePrimitive& primitive) {
        device.TakeCalls();
        primitive.Execute(*pipeline);
        const Lines set = Calls("SetVertexDeclaration");
        return set.size() == 1 ? set[0] : std::string("none");
    };
    ePrimitive kept; // a view's template
    kept.SetMesh(mesh.Get());
    kept.SetVertexKind(3);
    EXPECT_EQ(drawnDeclaration(kept), "SetVertexDeclaration " + device.Label(VertexKindDeclaration(3)));
    // A reset releases the declarations; whatever then takes the old memory is not the template's.
    ReleaseDeviceBoundObjects();
    // Created right after the release, this declaration may land at the address of the old one. A
    // primitive that had stored the bare pointer would then draw with it unnoticed.
    Gfx::eVertexDeclaration* squatter = nullptr;
    ASSERT_EQ(device.CreateVertexDeclaration(VertexKindElements(3), &squatter), Gfx::RESULT_OK);
    // Asking for the kind makes its declaration anew on the current device. The primitive must
    // find this one by its kind.
    Gfx::eVertexDeclaration* remade = VertexKindDeclaration(3);
    ASSERT_NE(remade, squatter);
    EXPECT_EQ(drawnDeclaration(kept), "SetVertexDeclaration " + device.Label(remade));
    const ePrimitive copy(kept);
    EXPECT_EQ(copy.GetVertexDeclaration(), remade);
    // The test created this declaration itself, outside the shared set, and so has to release it.
    squatter->Release();

    // A kind set while no device exists draws with its declaration once one does.
    SetRenderDevice(nullptr);
    ePrimitive early;
    early.SetMesh(mesh.Get());
    // No declaration can be made at this point, so the primitive has to remember the kind and look
    // it up when it draws.
    early.SetVertexKind(5);
    SetRenderDevice(wrapper.get());
    EXPECT_EQ(drawnDeclaration(early), "SetVertexDeclaration " + device.Label(VertexKindDeclaration(5)));
}

// In simple mode the material still binds its own texture first, and the plain one then replaces
// it on stage 0 and also fills stages 1 and 2. On the dialog layer this replacement is left out,
// so just the material's texture is bound.
TEST_F(Primitives, SimpleModeBindsThePlainTextureOutsideTheDialogLayer)
{
    eRefPtr<eSurface> own = eRefPtr<eSurface>::Adopt(new eSurface({8, 8}, eSurface::KindManaged, 2));
    eRefPtr<eSurface> plain = eRefPtr<eSurface>::Adopt(new eSurface({4, 4}, eSurface::KindManaged, 2));
    material->SetDiffuseSurface(own.Get());
    SetSimpleModeTexture(plain.Get());
    r_modeSimple.value = true;
    const std::string ownTexture = device.Label(own->GetDXTexture());
    const std::string plainTexture = device.Label(plain->GetDXTexture());
    struct Case
    {
        int32_t layer;
        Lines textures;
    } cases[] = {
        {LayerDialog, {"SetTexture 0 " + ownTexture}},
        {LayerWater,
         {"SetTexture 0 " + ownTexture, "SetTexture 0 " + plainTexture, "SetTexture 1 " + plainTexture,
          "SetTexture 2 " + plainTexture}},
    };
    for (const Case& c : cases) {
        ePrimitive primitive;
        primitive.layer = c.layer;
        primitive.SetMesh(mesh.Get());
        primitive.SetMaterial(material.Get());
        device.TakeCalls();
        primitive.Execute(*pipeline);
        EXPECT_EQ(Calls("SetTexture"), c.textures) << c.layer;
    }
    // Clears the global setting before the surface's owner here goes out of scope.
    SetSimpleModeTexture(nullptr);
}

// Releases the slots of 64 blocks in shuffled order, so that consecutive releases jump between
// blocks and each one has to find its block by address. The generator's seed is fixed to keep a
// failure repeatable.
TEST(PrimitivePool, FindsTheBlockOfEverySlotAmongMany)
{
    ePrimitivePool pool;
    std::vector<void*> slots;
    for (uint32_t i = 0; i < 64 * ePrimitivePool::kBlockSlots; ++i)
        slots.push_back(pool.Allocate());
    EXPECT_EQ(pool.BlockCount(), 64u);
    std::vector<void*> shuffled = slots;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    for (void* slot : shuffled)
        pool.Release(slot);
    EXPECT_EQ(pool.LiveCount(), 0u);
    EXPECT_EQ(pool.FreeSlotCount(), slots.size());
    // With every slot free, a second round of releases must be ignored in each block, or the free
    // count would double.
    for (void* slot : shuffled)
        pool.Release(slot); // all free already
    EXPECT_EQ(pool.FreeSlotCount(), slots.size());
    // Reuse goes backwards through the releases.
    for (size_t i = shuffled.size(); i-- > shuffled.size() - 100;)
        EXPECT_EQ(pool.Allocate(), shuffled[i]);
}
