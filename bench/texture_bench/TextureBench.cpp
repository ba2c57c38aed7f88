// Compressing the 2048 x 2048 common atlas (the effect pictures of the
// common texture set in many variants, packed edge to edge) to DXT1 and
// DXT5: the engine's own block encoder against stb_dxt on the same blocks in
// the same run. DXT1 takes the atlas as an opaque group holds it (alpha
// 255), DXT5 with its alpha. Each side gathers its 16 pixels from the atlas
// in its own layout and encodes every block. Counters: the RMSE of each
// side's decoded blocks against the atlas (RGB for DXT1, RGBA for DXT5, both
// decoded by the engine's decoder). The figures printed last are stb_dxt's
// time over ours, both timed in turn within each iteration ("ratio
// dxt1_compress", "ratio dxt5_compress"; above 1 ours is faster), and
// stb_dxt's RMSE over ours ("ratio dxt1_quality", "ratio dxt5_quality";
// above 1 ours is closer to the picture).
#include "bench/RatioReporter.h"
#include "eParticleImages.h"
#include "platform/gfx/eGfxBlockEncode.h"
#include "platform/gfx/eGfxFormats.h"

#include <benchmark/benchmark.h>

#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct eAtlas
{
    int width = 0, height = 0;
    std::vector<uint32_t> argb[2];  // [opaque, with alpha]
    std::vector<uint8_t> rgba[2];   // the same as R, G, B, A bytes for stb_dxt
};

const eAtlas& Atlas()
{
    static const eAtlas atlas = [] {
        eAtlas a;
        a.argb[1] = AssetTool::ParticleAtlas(a.width, a.height);
        a.argb[0] = a.argb[1];
        for (uint32_t& p : a.argb[0])
            p |= 0xFF000000u;
        for (int kind = 0; kind < 2; ++kind) {
            a.rgba[kind].resize(a.argb[kind].size() * 4);
            for (size_t i = 0; i < a.argb[kind].size(); ++i) {
                const uint32_t p = a.argb[kind][i];
                a.rgba[kind][i * 4 + 0] = uint8_t(p >> 16);
                a.rgba[kind][i * 4 + 1] = uint8_t(p >> 8);
                a.rgba[kind][i * 4 + 2] = uint8_t(p);
                a.rgba[kind][i * 4 + 3] = uint8_t(p >> 24);
            }
        }
        return a;
    }();
    return atlas;
}

size_t BlockBytes(Gfx::eFormat format) { return format == Gfx::FMT_DXT1 ? 8 : 16; }

void EncodeOurs(Gfx::eFormat format, std::vector<uint8_t>& out)
{
    const eAtlas& a = Atlas();
    const int kind = format == Gfx::FMT_DXT1 ? 0 : 1;
    const uint32_t blocksWide = uint32_t(a.width / 4);
    out.resize(size_t(blocksWide) * size_t(a.height / 4) * BlockBytes(format));
    Gfx::EncodeImage(format, a.argb[kind].data(), uint32_t(a.width), uint32_t(a.height), uint32_t(a.width),
                     out.data(), uint32_t(blocksWide * BlockBytes(format)));
}

void EncodeStb(Gfx::eFormat format, std::vector<uint8_t>& out)
{
    const eAtlas& a = Atlas();
    const int kind = format == Gfx::FMT_DXT1 ? 0 : 1;
    const size_t bytes = BlockBytes(format);
    out.resize(size_t(a.width / 4) * size_t(a.height / 4) * bytes);
    uint8_t* at = out.data();
    unsigned char block[64];
    for (int by = 0; by < a.height / 4; ++by)
        for (int bx = 0; bx < a.width / 4; ++bx, at += bytes) {
            for (int y = 0; y < 4; ++y)
                std::memcpy(block + y * 16, &a.rgba[kind][(size_t(by * 4 + y) * size_t(a.width) + size_t(bx * 4)) * 4],
                            16);
            stb_compress_dxt_block(at, block, kind, STB_DXT_NORMAL);
        }
}

// The blocks decoded and compared with the atlas.
double Rmse(Gfx::eFormat format, const std::vector<uint8_t>& blocks)
{
    const eAtlas& a = Atlas();
    const int kind = format == Gfx::FMT_DXT1 ? 0 : 1;
    const int channels = kind == 0 ? 3 : 4;
    const int blocksWide = a.width / 4;
    double sum = 0;
    uint32_t decoded[16];
    for (int by = 0; by < a.height / 4; ++by)
        for (int bx = 0; bx < blocksWide; ++bx) {
            Gfx::DecodeBlock(format, &blocks[(size_t(by) * size_t(blocksWide) + size_t(bx)) * BlockBytes(format)],
                             decoded);
            for (int i = 0; i < 16; ++i) {
                const uint32_t source = a.argb[kind][size_t(by * 4 + i / 4) * size_t(a.width) + size_t(bx * 4 + i % 4)];
                for (int c = 0; c < channels; ++c) {
                    const int shift = c == 3 ? 24 : 16 - 8 * c;
                    const double d = double(int(source >> shift & 0xFF) - int(decoded[i] >> shift & 0xFF));
                    sum += d * d;
                }
            }
        }
    return std::sqrt(sum / (double(a.width) * double(a.height) * channels));
}

template <bool kOurs> void Compress(benchmark::State& state, Gfx::eFormat format)
{
    std::vector<uint8_t> blocks;
    for (auto _ : state) {
        if (kOurs)
            EncodeOurs(format, blocks);
        else
            EncodeStb(format, blocks);
        benchmark::DoNotOptimize(blocks.data());
    }
    const eAtlas& a = Atlas();
    state.SetBytesProcessed(int64_t(state.iterations()) * a.width * a.height * 4);
    const double own = Rmse(format, blocks);
    state.counters["rmse"] = own;
    std::vector<uint8_t> other;
    if (kOurs)
        EncodeStb(format, other);
    else
        EncodeOurs(format, other);
    const double ours = kOurs ? own : Rmse(format, other);
    const double stb = kOurs ? Rmse(format, other) : own;
    state.counters["stb_rmse_over_ours"] = ours > 0 ? stb / ours : 0;
}

// Both sides in turn in every iteration, so that the machine's load hits them alike.
void Interleaved(benchmark::State& state, Gfx::eFormat format)
{
    std::vector<uint8_t> ours, stb;
    Bench::TimeInterleaved(
        state, 1, [&] { EncodeOurs(format, ours); }, [&] { EncodeStb(format, stb); });
}

void BM_DXT1_Ours(benchmark::State& state) { Compress<true>(state, Gfx::FMT_DXT1); }
void BM_DXT1_Stb(benchmark::State& state) { Compress<false>(state, Gfx::FMT_DXT1); }
void BM_DXT5_Ours(benchmark::State& state) { Compress<true>(state, Gfx::FMT_DXT5); }
void BM_DXT5_Stb(benchmark::State& state) { Compress<false>(state, Gfx::FMT_DXT5); }

void BM_DXT1_Interleaved(benchmark::State& state) { Interleaved(state, Gfx::FMT_DXT1); }
void BM_DXT5_Interleaved(benchmark::State& state) { Interleaved(state, Gfx::FMT_DXT5); }

BENCHMARK(BM_DXT1_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DXT1_Stb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DXT5_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DXT5_Stb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DXT1_Interleaved)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DXT5_Interleaved)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    // The atlas is painted, and each encoder's tables made, before any timing.
    std::vector<uint8_t> warm;
    EncodeOurs(Gfx::FMT_DXT1, warm);
    EncodeStb(Gfx::FMT_DXT1, warm);
    return Bench::RunWithRatios(argc, argv, {},
                                {{"dxt1_compress", "BM_DXT1_Interleaved", "reference_over_ours"},
                                 {"dxt5_compress", "BM_DXT5_Interleaved", "reference_over_ours"},
                                 {"dxt1_quality", "BM_DXT1_Ours", "stb_rmse_over_ours"},
                                 {"dxt5_quality", "BM_DXT5_Ours", "stb_rmse_over_ours"}});
}
