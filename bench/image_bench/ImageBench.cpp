// Decoding 2048 x 2048 images: the engine's own TGA and BMP readers against
// stb_image on the same files in the same run. The files are written once in
// memory by stb_image_write (24- and 32-bit Targa, run-length coded or not,
// and a 24-bit bitmap) from one picture with flat runs and noise. Each
// reader decodes into 32-bit pixels. The figures are stb_image's time over
// our reader's in the same run: "ratio <file>_decode <value>" lines at the
// end (1 is equal speed, above 1 ours is faster).
#include "bench/RatioReporter.h"
#include "core/eErrors.h"
#include "io/eIOStreamMemory.h"
#include "render/images/eImage.h"

#include <benchmark/benchmark.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Four bytes a pixel make 2048 * 2048 * 4 = 16,777,216 bytes, so the encoded sizes fit the int and
// uint32_t casts in the decoders.
constexpr int kSide = 2048;

struct eFile
{
    const char* name;
    // Kept with its leading dot: Files() tests the character after it to choose the writer, and
    // DecodeOurs() appends it to a name.
    const char* extension;
    std::vector<uint8_t> bytes;
};

// stb_image_write hands over its output in consecutive pieces, so each call must add to the end of
// the vector passed as context.
void Append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Built once, on the first call. The order of the add() calls fixes the indices 0 to 3 that the
// benchmark ranges and main() use, so a new file needs both DenseRange() calls widened.
std::vector<eFile>& Files()
{
    static std::vector<eFile> files = [] {
        // Rows of flat runs of random length broken by noise, as textures have.
        std::mt19937 random(2048);
        std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
        // One pixel in eight on average gets fresh random channels and the others repeat their
        // left neighbour. Pixel 0 has no neighbour to copy, hence the i == 0 test. Runs carry on
        // across row ends.
        for (size_t i = 0; i < rgba.size(); i += 4) {
            if (i == 0 || random() % 8 == 0)
                for (int c = 0; c < 4; ++c)
                    rgba[i + c] = uint8_t(random());
            else
                for (int c = 0; c < 4; ++c)
                    rgba[i + c] = rgba[i - 4 + c];
        }
        std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
        // Same colours with alpha dropped, packed at the three bytes a pixel that comp == 3 tells
        // the writers to expect.
        for (size_t p = 0; p < size_t(kSide) * kSide; ++p)
            for (int c = 0; c < 3; ++c)
                rgb[p * 3 + c] = rgba[p * 4 + c];
        std::vector<eFile> list;
        auto add = [&](const char* name, const char* extension, int comp, bool rle) {
            eFile file{name, extension, {}};
            const uint8_t* pixels = comp == 4 ? rgba.data() : rgb.data();
            if (extension[1] == 't') {
                // This switch is a global of stb_image_write, so it is set before every Targa;
                // otherwise the previous file's choice would carry over.
                stbi_write_tga_with_rle = rle ? 1 : 0;
                stbi_write_tga_to_func(Append, &file.bytes, kSide, kSide, comp, pixels);
            } else {
                stbi_write_bmp_to_func(Append, &file.bytes, kSide, kSide, comp, pixels);
            }
            list.push_back(std::move(file));
        };
        add("tga32", ".tga", 4, false);
        add("tga24", ".tga", 3, false);
        add("tga32_rle", ".tga", 4, true);
        add("bmp24", ".bmp", 3, false);
        return list;
    }();
    return files;
}

void Throw(const char* message, const char*)
{
    throw std::runtime_error(message);
}

// The caller owns the pixel buffer, so resize() allocates on the first pass and later passes of
// the same size reuse it.
void DecodeOurs(eFile& file, std::vector<uint32_t>& pixels)
{
    auto stream = std::make_unique<IO::eBufferStream>(file.bytes.data(), uint32_t(file.bytes.size()),
                                                      int64_t(file.bytes.size()));
    // The name is only "/b.tga" or "/b.bmp"; the bytes come from the stream, whose ownership
    // passes on here.
    std::unique_ptr<Bitmap::eImage> image = Bitmap::OpenImageStream(std::move(stream), std::string("/b") + file.extension);
    const Point2i size = image->GetSize();
    pixels.resize(size_t(size.x) * size.y);
    ePixelBuffer target;
    target.data = reinterpret_cast<uint8_t*>(pixels.data());
    target.width = size.x;
    target.height = size.y;
    // Pitch is in bytes: 2048 * 4 = 8192, with no padding, matching the packed vector.
    target.pitch = size.x * 4;
    image->LoadToSurface(target, {0, 0, size.x, size.y});
    benchmark::DoNotOptimize(pixels.data());
}

void DecodeStb(eFile& file)
{
    int w = 0, h = 0, comp = 0;
    // The final 4 requests four channels whatever the file stores; comp receives the file's own
    // count.
    stbi_uc* pixels = stbi_load_from_memory(file.bytes.data(), int(file.bytes.size()), &w, &h, &comp, 4);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
}

void BM_Ours(benchmark::State& state)
{
    // Fetched before the loop, so encoding the files is never timed.
    eFile& file = Files()[size_t(state.range(0))];
    std::vector<uint32_t> pixels;
    for (auto _ : state)
        DecodeOurs(file, pixels);
    state.SetLabel(file.name);
    // Counts encoded bytes, so the run-length file's rate is not comparable with the uncompressed
    // ones.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes.size()));
}
BENCHMARK(BM_Ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_StbImage(benchmark::State& state)
{
    eFile& file = Files()[size_t(state.range(0))];
    for (auto _ : state)
        DecodeStb(file);
    state.SetLabel(file.name);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes.size()));
}
BENCHMARK(BM_StbImage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    Core::SetFatalErrorHandler(&Throw);
    // Handler and codecs must be in place before the benchmarks start decoding.
    Bitmap::RegisterImageCodecs();
    benchmark::Initialize(&argc, argv);
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (size_t i = 0; i < Files().size(); ++i) {
        const std::string arg = "/" + std::to_string(i);
        const auto ours = reporter.seconds.find("BM_Ours" + arg), stb = reporter.seconds.find("BM_StbImage" + arg);
        // A benchmark filter can leave either side without a result; such a pair is skipped, as is
        // a zero divisor. For example, 0.020 s for stb_image over 0.010 s for ours prints 2.000.
        if (ours != reporter.seconds.end() && stb != reporter.seconds.end() && ours->second > 0)
            std::printf("ratio %s_decode %.3f\n", Files()[i].name, stb->second / ours->second);
    }
    return 0;
}
