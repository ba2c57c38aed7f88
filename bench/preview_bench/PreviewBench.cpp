// The item pictures' supersampling filter: the engine's 2 x 2 box mean of a
// 768 x 512 target (Gfx::BoxHalve, what the surface copy runs for a halving
// box copy) against stb_image_resize's box filter to 384 x 256 on the same
// 32-bit pixels, all four channels alike. "ratio box_downsample" is stb's
// time over ours. BM_Picture_HeadlessMesa is one whole picture of the demo
// rifle (clear, draw through its preview, read back and filter) on the
// headless device; it has no outside reference and prints no ratio.
#include "bench/RatioReporter.h"

#include "core/eEventMessage.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntity.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eMaterials.h"
#include "entity/extenders/ePreviewExtender.h"
#include "entity/eSkeleton.h"
#include "geometry/eBoundingObject.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eGfxImageFilter.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "render/images/eBitmap.h"
#include "render/eCamera.h"
#include "render/eFrameServices.h"
#include "render/images/eImage.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"
#include "render/eTarget.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffViews.h"
#include "visuals/ePolyView.h"
#include "visuals/eViewFactory.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Both sides must stay even: the outputs below are sized and pitched with kWidth / 2 and kHeight /
// 2, and an odd side would lose its last column or row.
constexpr int kWidth = 768;
constexpr int kHeight = 512;

// A picture with edges, gradients and noise in every channel.
const std::vector<uint32_t>& Target()
{
    // Built on the first call and kept, so both benchmarks read identical pixels. Each of them
    // calls Target() before its loop, which keeps the generation out of the timing.
    static const std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(size_t(kWidth) * kHeight);
        uint32_t seed = 12345;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Unsigned overflow wraps, as this generator needs. Only the top byte is used,
                // because the low bits of a power-of-two generator repeat after short periods. The
                // fixed seed gives the same picture on each run.
                seed = seed * 1664525u + 1013904223u;
                const uint32_t noise = seed >> 24;
                const uint32_t r = uint32_t(x * 255 / kWidth), g = uint32_t(y * 255 / kHeight);
                // Cells of 16 x 16 alternate between flat 220 and noise: at x = 16, y = 0 the sum
                // is 1, so the cell is flat. Cell borders lie on even coordinates and never cut a
                // 2 x 2 block.
                const uint32_t b = ((x / 16 + y / 16) & 1) ? 220 : noise;
                // The opaque rectangle starts at x = 101 and y = 81. Both are odd, so its left and
                // top edges run through 2 x 2 blocks and the filter has to average 255 with noise
                // there.
                const uint32_t a = (x > 100 && x < 600 && y > 80 && y < 420) ? 255 : noise;
                p[size_t(y) * kWidth + size_t(x)] = a << 24 | r << 16 | g << 8 | b;
            }
        return p;
    }();
    return pixels;
}

void BM_BoxDownsample_Ours(benchmark::State& state)
{
    const std::vector<uint32_t>& in = Target();
    std::vector<uint32_t> out(size_t(kWidth / 2) * (kHeight / 2));
    for (auto _ : state) {
        // The row pitches are in pixels here, 768 and 384. The stb call takes the same rows in
        // bytes, 3072 and 1536.
        Gfx::BoxHalve(in.data(), kWidth, kHeight, kWidth, out.data(), kWidth / 2);
        benchmark::DoNotOptimize(out.data());
        // Together with DoNotOptimize this makes the written pixels count as read, so the compiler
        // cannot drop the filter's stores.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BoxDownsample_Ours);

void BM_BoxDownsample_Stb(benchmark::State& state)
{
    const std::vector<uint32_t>& in = Target();
    std::vector<uint32_t> out(size_t(kWidth / 2) * (kHeight / 2));
    for (auto _ : state) {
        // No alpha channel is named and the colour space is linear, so stb neither weights colours
        // by alpha nor converts from sRGB, and does plain averaging on the four bytes.
        stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(in.data()), kWidth, kHeight, kWidth * 4,
                                   reinterpret_cast<unsigned char*>(out.data()), kWidth / 2, kHeight / 2,
                                   kWidth / 2 * 4, 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                                   STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BoxDownsample_Stb);

// The modules and data an item picture needs, on the headless device.
class ePictureWorld
{
public:
    // Either early return leaves m_wrapper null, and that is how Rifle() tells that the world was
    // not built.
    ePictureWorld()
    {
        Platform::SetHeadless(true);
        m_system = Gfx::CreateSystem();
        if (!m_system)
            return;
        Gfx::ePresentParameters parameters = Gfx::DefaultPresentParameters(64, 64);
        if (m_system->CreateDevice(0, Gfx::DEVTYPE_HAL, nullptr, Gfx::CREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                   &m_device) != Gfx::RESULT_OK)
            return;
        m_wrapper = new eRenderDevice(m_device, nullptr);
        SetRenderDevice(m_wrapper);
        const std::string resource = std::string(TARRINE_SOURCE_DIR) + "/data/resource";
        IO::Repository::Reset();
        Bitmap::RegisterImageCodecs();
        RegisterResourceKinds();
        Bitmap::RegisterBitmapResources();
        Visuals::RegisterPolyViewResources();
        IO::MountFolder(resource, "resource/");
        // Kinds, keywords and modules are registered before the first Load call, because the
        // loaders read definitions written in those terms.
        Render::RegisterMaterialKinds();
        Render::RegisterLayerFactories();
        Render::ResetLayerVisibility();
        Render::SetFilterLevel(1);
        RegisterResourceKeywords();
        RegisterBoundingObjectKeywords();
        Bone::RegisterBoneKeywords();
        Visuals::RegisterViewFactory();
        Entity::RegisterSkeletonKeywords();
        Entity::RegisterEntityModule();
        Entity::RegisterGameEntityModule();
        Actor::RegisterFsmModule();
        Actor::RegisterActorModule();
        Stuff::RegisterStuffModule();
        Inventory::RegisterInventoryModule();
        Stuff::RegisterViewManager();
        // The lambda captures nothing, so it may stay installed after this object is gone.
        Stuff::ViewServices().inventoryCellSize = [] { return Point2i{32, 32}; };
        // The result is dropped: the call is here so that the target manager exists before the
        // device-restored event is sent.
        Render::TargetManager();
        eEventMessage(Render::eTargetManager::kEventDeviceRestored).Send();
        Entity::LoadColliderProfiles();
        Entity::LoadMaterials();
        Entity::LoadEntityData();
        Stuff::LoadAll();
        m_rifle = Stuff::FindStuff(std::string("rifle"));
    }
    ~ePictureWorld()
    {
        if (!m_wrapper)
            return;
        // Views, targets and loaded data go while the render device is still set. Then the global
        // pointer is cleared before the wrapper is deleted, and the device is released before the
        // system that created it.
        Stuff::ReleaseViewManager();
        Render::ResetRenderTargets();
        Stuff::UnloadAll();
        Entity::ReleaseEntityData();
        IO::Repository::Reset();
        Render::ReleaseDeviceBoundObjects();
        SetRenderDevice(nullptr);
        delete m_wrapper;
        m_device->Release();
        m_system->Release();
        Platform::ResetHeadless();
    }
    // The destructor deletes and releases raw pointers, so a copy would free them twice.
    ePictureWorld(const ePictureWorld&) = delete;
    ePictureWorld& operator=(const ePictureWorld&) = delete;

    eStuff* Rifle() const { return m_wrapper ? m_rifle : nullptr; }

private:
    Gfx::eSystem* m_system = nullptr;
    Gfx::eDevice* m_device = nullptr;
    eRenderDevice* m_wrapper = nullptr;
    eStuff* m_rifle = nullptr;
};

void BM_Picture_HeadlessMesa(benchmark::State& state)
{
    ePictureWorld world;
    eStuff* rifle = world.Rifle();
    // This first picture is untimed. It proves that the rifle can be drawn, and it takes one-time
    // costs out of the loop.
    if (!rifle || !Stuff::GetPreviewSprite(rifle, Stuff::kPictureCell)) {
        state.SkipWithError("no headless device or no demo rifle (build the data first)");
        return;
    }
    for (auto _ : state) {
        // Drops the picture made by the previous pass. Without it, later passes would time a
        // lookup and not a drawing.
        Stuff::ViewManager()->Clear();
        benchmark::DoNotOptimize(Stuff::GetPreviewSprite(rifle, Stuff::kPictureCell));
    }
}
// A fixed count of 30 spares the library its trial runs, each of which would load the whole world
// again.
BENCHMARK(BM_Picture_HeadlessMesa)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv, {{"box_downsample", "BM_BoxDownsample_Ours", "BM_BoxDownsample_Stb"}});
}
