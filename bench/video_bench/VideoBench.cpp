// video_bench: the AVI player's decode path against ffmpeg.
//
// One Xvid AVI of 250 frames at 640 x 480 (a moving test card with noise, so
// every macroblock carries data) is made at start by the project's encoder.
// BM_Player opens it with the player and decodes every picture into 32-bit
// pixels; BM_Ffmpeg runs the ffmpeg command line (single-threaded, like the
// player) decoding the same file to raw BGRA frames thrown away. Both are
// wall-clock times, as ffmpeg runs in a process of its own, whose start is
// part of what the command line costs. "ratio video_decode" is ffmpeg's time
// over ours (above 1: the player is faster).
#include "bench/RatioReporter.h"
#include "core/eErrors.h"
#include "device/eDeviceVideo.h"
#include "eMediaEncoders.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480, kFps = 25, kFrames = 250;

void Throw(const char* message, const char*)
{
    throw std::runtime_error(message);
}

AssetTool::eBgraFrame Card(int i, std::mt19937& random)
{
    AssetTool::eBgraFrame frame(size_t(kWidth) * kHeight * 4);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &frame[(size_t(y) * kWidth + size_t(x)) * 4];
            const bool square = (x + i * 3) % kWidth > 200 && (x + i * 3) % kWidth < 320 && y > 160 && y < 320;
            const int base = square ? 220 : 40 + (x + y + i) % 160;
            p[0] = uint8_t(std::clamp(base + noise(random), 0, 255));
            p[1] = uint8_t(std::clamp(base / 2 + y / 3 + noise(random), 0, 255));
            p[2] = uint8_t(std::clamp(255 - base + noise(random), 0, 255));
            p[3] = 255;
        }
    return frame;
}

// The file on disk, registered in the repository as "/video/bench.avi".
const std::string& BenchFile()
{
    static const std::string path = [] {
        std::mt19937 random(320);
        std::vector<AssetTool::eBgraFrame> frames;
        for (int i = 0; i < kFrames; ++i)
            frames.push_back(Card(i, random));
        std::string error;
        const AssetTool::eAviContent avi = AssetTool::XvidAvi(frames, kWidth, kHeight, kFps, 4, error);
        if (avi.videoFrames.size() != size_t(kFrames))
            throw std::runtime_error("xvidcore: " + error);
        char folder[] = "/tmp/video_bench_XXXXXX";
        if (!mkdtemp(folder))
            throw std::runtime_error("no temporary folder");
        const std::string file = std::string(folder) + "/bench.avi";
        std::ofstream(file, std::ios::binary) << AssetTool::WriteAvi(avi);
        IO::Repository::RegisterFile(file, IO::RepositoryKey("/video/bench.avi"));
        return file;
    }();
    return path;
}

void BM_Player(benchmark::State& state)
{
    BenchFile();
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    int frames = 0;
    for (auto _ : state) {
        Device::Video::ePlayer player;
        player.Open("/video/bench");
        frames = 0;
        while (player.DecodeFrame(pixels.data(), kWidth * 4, kWidth, kHeight))
            ++frames;
        benchmark::DoNotOptimize(pixels.data());
    }
    if (frames != kFrames)
        state.SkipWithError("the player did not decode every frame");
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_Player)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Ffmpeg(benchmark::State& state)
{
    const std::string command = "ffmpeg -nostdin -v error -threads 1 -i '" + BenchFile() +
                                "' -an -f rawvideo -pix_fmt bgra -y /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_Ffmpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the wall-clock time of each run as well.
class WallReporter : public Bench::RatioReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                wall[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> wall;
};

} // namespace

int main(int argc, char** argv)
{
    Core::SetFatalErrorHandler(&Throw);
    benchmark::Initialize(&argc, argv);
    WallReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ours = reporter.wall.find("BM_Player/real_time");
    const auto ffmpeg = reporter.wall.find("BM_Ffmpeg/real_time");
    if (ours != reporter.wall.end() && ffmpeg != reporter.wall.end() && ours->second > 0)
        std::printf("ratio video_decode %.3f\n", ffmpeg->second / ours->second);
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(BenchFile()).parent_path(), ignored);
    return 0;
}
