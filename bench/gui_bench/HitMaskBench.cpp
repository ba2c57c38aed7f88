// Building the hit mask of a 512 x 512 picture and testing every point of
// it, against the bound: a plain scan of the same alpha bytes counting
// those at 0x41 or more.
//
// The picture is a disc of opaque texels with scattered translucent ones
// in a surface of the recording device (the processor's side of the GUI).
// Ours reads the texels through the surface's readable copy, packs one bit
// per texel into the mask's words and then asks the mask for each of the
// 262,144 points (bounds and bit lookup), as the desktop's hit search does
// point by point; the bound touches each texel once and does nothing else.
// The counter "reference_over_ours" is the bound's time over ours.
#include "bench/RatioReporter.h"

#include "gui/eFXViewer.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eMaterial.h"
#include "render/eRenderDevice.h"
#include "render/sprites/eSprite.h"
#include "render/eSurface.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kSide = 512;

class eMaskWorld
{
public:
    eMaskWorld()
        : m_wrapper(std::make_unique<eRenderDevice>(&m_device, nullptr))
    {
        SetRenderDevice(m_wrapper.get());
        Render::RegisterMaterialKinds();
        m_picture = eRefPtr<eSprite>::Adopt(new eSprite());
        m_picture->CreateSurface({kSide, kSide}, 145, eSprite::BlendAlpha | eSprite::FlagAlphaSurface);
        eSurface& surface = *m_picture->GetSurface();
        eSurface::eLock lock(surface);
        unsigned seed = 12345;
        for (int y = 0; y < kSide; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(lock.start + int64_t(y) * lock.pitch);
            for (int x = 0; x < kSide; ++x) {
                seed = seed * 1103515245u + 12345u;
                const int dx = x - kSide / 2, dy = y - kSide / 2;
                const bool disc = dx * dx + dy * dy < 200 * 200;
                const uint32_t alpha = disc ? 0xFF : (seed >> 16) & 0x7F;
                row[x] = alpha << 24 | 0x203040;
            }
        }
        surface.Unlock();
    }
    ~eMaskWorld()
    {
        m_picture = nullptr;
        Render::ReleaseMaterialKinds();
        SetRenderDevice(nullptr);
    }

    int Ours()
    {
        m_mask.Build(*m_picture, {});
        int hits = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                hits += m_mask.Test({x, y});
        return hits;
    }
    int Bound()
    {
        eSurface& surface = *m_picture->GetSurface();
        eSurface::eLock lock(surface);
        int hits = 0;
        for (int y = 0; y < kSide; ++y) {
            const uint8_t* row = lock.start + int64_t(y) * lock.pitch;
            for (int x = 0; x < kSide; ++x)
                hits += row[x * 4 + 3] >= 0x41;
        }
        surface.Unlock();
        return hits;
    }

private:
    Gfx::eRecordingDevice m_device;
    std::unique_ptr<eRenderDevice> m_wrapper;
    eRefPtr<eSprite> m_picture;
    GUI::eHitMask m_mask;
};

void BM_HitMaskVsAlphaScan(benchmark::State& state)
{
    eMaskWorld world;
    if (world.Ours() != world.Bound()) {
        std::fprintf(stderr, "the mask and the scan disagree: %d against %d\n", world.Ours(), world.Bound());
        std::abort();
    }
    int sink = 0;
    Bench::TimeInterleaved(state, 4, [&] { sink += world.Ours(); }, [&] { sink += world.Bound(); });
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * 4 * kSide * kSide);
}
BENCHMARK(BM_HitMaskVsAlphaScan)->Unit(benchmark::kMicrosecond);

} // namespace
