// The caster work of one frame for 5,000 casters: the walk of the view
// pyramid (BM_CasterWalk), the walk with the queueing and the record sort
// (BM_CasterFrame), and the record sort alone (BM_CasterSort) against
// std::sort of the same records by the same keys (BM_StdSortOfTheKeys).
#include "bench/RatioReporter.h"

#include "geometry/spatial/eViewPyramid.h"
#include "render/eCamera.h"
#include "render/eFrameServices.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eShadowLayers.h"
#include "render/eShadows.h"
#include "render/eSurface.h"

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kCasters = 5000;
constexpr int kTextures = 40;

// A view object with a fixed box and the primitive that WalkAndQueue queues for it. SetViewFlags
// drops its argument, so GetViewFlags reports 0x104 whatever has been written, and a walk leaves
// no trace in the node.
struct eNode final : SpatialPyramid::eViewObject
{
    explicit eNode(const Box3& b) : box(b) {}
    const Box3& GetWorldBox() const override { return box; }
    const Box3& GetSecondBox() const override { return box; }
    uint16_t GetViewFlags() const override { return 0x104; }
    void SetViewFlags(uint16_t) override {}
    bool Refit(bool) override { return true; }
    std::string GetDebugName() const override { return "node"; }
    Box3 box;
    Render::ePrimitive primitive;
};

// The scene the benchmarks share, built once by Scene(). The nodes belong to this struct, while
// the pyramid and the casters list hold plain pointers to them, so no node may be freed as long as
// walks still run.
struct eScene
{
    eScene()
    {
        Render::RegisterLayerFactories();
        Render::RegisterMaterialKinds();
        Render::Shadow::SetMode(3);
        eCamera& camera = *Render::CurrentCamera;
        camera.SetViewportSize(1280, 720);
        camera.SetFov(0.8f);
        camera.SetPitch(1.2f);
        camera.SetDistance(3000);
        camera.SetPosition({2000, 2000, 0});
        camera.Update();
        for (int i = 0; i < kTextures; ++i) {
            Render::eMaterial* material = Render::eMaterial::Create("simple");
            // Each material gets a surface of its own. Surface() compares these addresses, so the
            // 40 materials give up to 40 different second sort keys.
            eSurface* surface = new eSurface();
            material->SetDiffuseSurface(surface);
            // Drops the reference that came with new; the material's own keeps the surface alive
            // for Surface() to read later.
            surface->Release();
            // One material in four is skinned: 3, 7 and so on up to 39, so 10 of the 40.
            material->SetVertexType(i % 4 == 3 ? Render::eMaterial::VertexSkin : Render::eMaterial::VertexPlain);
            materials.push_back(material);
        }
        SpatialPyramid::GetViewPyramid().Init(6, {0, 0, 0}, {4000, 4000, 200});
        // The seed is fixed, so runs of one build get the same casters and their times can be
        // compared.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(1500.0f, 2500.0f);
        const int32_t layers[] = {1, 2, 3, 4, 12};
        for (int i = 0; i < kCasters; ++i) {
            const float x = place(random), y = place(random);
            auto node = std::make_unique<eNode>(Box3({x - 8, y - 8, 0}, {x + 8, y + 8, 30}));
            node->primitive.layer = layers[random() % 5];
            node->primitive.flags = 0x100;
            node->primitive.textureFactor = 0xFFFFFFFF;
            // The mask leaves either 0 or 16, so about half of the casters differ from the rest in
            // this bit.
            node->primitive.stateKey = uint16_t(random() & 0x10);
            node->primitive.SetMaterial(materials[random() % kTextures]);
            // The pyramid is given the node's address. Moving the unique_ptr into the list below
            // does not move the node, so that address stays good.
            SpatialPyramid::GetViewPyramid().Insert(node.get(), node->box.Center());
            nodes.push_back(std::move(node));
        }
        pipeline = std::make_unique<Render::ePipeline>(true);
        layer = dynamic_cast<Render::eLayerShadowCaster*>(pipeline->FindLayer(Render::LayerShadowCaster));
    }

    // The walk, then one caster record per node found.
    size_t WalkAndQueue()
    {
        casters.clear();
        Render::Shadow::SelectCasters(casters);
        // The cast holds because the constructor inserts nothing but eNode objects into the
        // pyramid.
        for (SpatialPyramid::eViewObject* node : casters)
            Render::Shadow::QueueCaster(*pipeline, static_cast<eNode*>(node)->primitive);
        // The queued records stay in the layer. Both callers clear it afterwards, so that each
        // frame starts with no records.
        return casters.size();
    }

    std::vector<Render::eMaterial*> materials;
    std::vector<std::unique_ptr<eNode>> nodes;
    std::vector<SpatialPyramid::eViewObject*> casters;
    std::unique_ptr<Render::ePipeline> pipeline;
    Render::eLayerShadowCaster* layer = nullptr;
};

eScene& Scene()
{
    static eScene scene;
    return scene;
}

// The first sort key, with the flags in the upper half so that they decide before the vertex kind:
// flags 1 with kind 0 gives 65536 and sorts after flags 0 with kind 3, which gives 3.
uint32_t Key(const Render::Shadow::eCasterRecord& r)
{
    return uint32_t(r.vertexKind) | uint32_t(r.flags) << 16;
}

const void* Surface(const Render::Shadow::eCasterRecord& r)
{
    return r.primitive->GetMaterial()->Diffuse().GetSurface();
}

// The records of one frame, in the order the walk queued them.
const std::vector<Render::Shadow::eCasterRecord>& FrameRecords()
{
    // Runs once, at the first call. The sort benchmarks call this ahead of their loops, so the
    // walk is not in their times.
    static std::vector<Render::Shadow::eCasterRecord> records = [] {
        eScene& scene = Scene();
        scene.WalkAndQueue();
        // Copies of their own: the frame benchmark clears the layer's.
        std::vector<Render::Shadow::eCasterRecord> kept = scene.layer->Records();
        for (Render::Shadow::eCasterRecord& record : kept)
            record.primitive = new Render::ePrimitive(*record.primitive);
        scene.layer->Clear();
        return kept;
    }();
    return records;
}

void BM_CasterWalk(benchmark::State& state)
{
    eScene& scene = Scene();
    for (auto _ : state) {
        scene.casters.clear();
        Render::Shadow::SelectCasters(scene.casters);
        benchmark::DoNotOptimize(scene.casters.data());
    }
    state.counters["casters"] = double(scene.casters.size());
}
BENCHMARK(BM_CasterWalk)->Unit(benchmark::kMicrosecond);

void BM_CasterFrame(benchmark::State& state)
{
    eScene& scene = Scene();
    // Called for its effect alone: the scene has been walked once and the layer is empty before
    // timing begins.
    FrameRecords();
    size_t found = 0;
    for (auto _ : state) {
        found = scene.WalkAndQueue();
        scene.layer->SortRecords();
        benchmark::DoNotOptimize(scene.layer->Records().data());
        // Part of the timed frame; without it the records of every iteration would pile up and
        // each sort would be longer than the last.
        scene.layer->Clear();
    }
    state.counters["casters"] = double(found);
}
BENCHMARK(BM_CasterFrame)->Unit(benchmark::kMicrosecond);

void BM_CasterSort(benchmark::State& state)
{
    const std::vector<Render::Shadow::eCasterRecord>& records = FrameRecords();
    std::vector<Render::Shadow::eCasterRecord> work;
    for (auto _ : state) {
        // The sort works in place, so each iteration needs the unsorted order back. Both sort
        // benchmarks pay for this copy, which draws their ratio towards 1.
        work = records;
        Render::eLayerShadowCaster::SortRecords(work);
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["records"] = double(records.size());
}
BENCHMARK(BM_CasterSort)->Unit(benchmark::kMicrosecond);

void BM_StdSortOfTheKeys(benchmark::State& state)
{
    const std::vector<Render::Shadow::eCasterRecord>& records = FrameRecords();
    std::vector<Render::Shadow::eCasterRecord> work;
    for (auto _ : state) {
        work = records;
        std::sort(work.begin(), work.end(), [](const auto& a, const auto& b) {
            const uint32_t ka = Key(a), kb = Key(b);
            // std::less gives a total order even for unrelated pointers, which the plain operator
            // does not promise. Records with equal keys may end up in any order.
            return ka != kb ? ka < kb : std::less<const void*>()(Surface(a), Surface(b));
        });
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["records"] = double(records.size());
}
BENCHMARK(BM_StdSortOfTheKeys)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The ratio is the time of the last name over that of the middle one, so above 1 the record
    // sort is the faster.
    return Bench::RunWithRatios(argc, argv, {{"shadow_caster_sort_vs_std_sort", "BM_CasterSort", "BM_StdSortOfTheKeys"}});
}
