// sound_bench: the sound manager's hot paths against outside references.
//
// Every ratio line is the reference's time over ours: above 1, ours is faster.
// BM_ScheduleVoices/N: one scheduling pass (engine event 1023's second half)
// over N looping 3-D voices spread over 200 files, on the scripted sound
// system. Its reference is linear growth from the pass over 50 voices:
// "ratio schedule_5000_vs_linear_from_50" is 100 times the 50-voice pass over
// the 5,000-voice pass (below 1: the cost grows faster than the voice count).
// BM_WaveVersusSndfile: the engine's wave reading (the whole file into a
// buffer of its own, then the header parsed; the PCM stays as stored) against
// libsndfile opening the same bytes from memory and reading every frame, one
// after the other in each iteration: "ratio wave_load". "ratio wave_header"
// compares the header parse alone with libsndfile's open.
#include "core/eQuantControl.h"
#include "data/eDDATypeRegistry.h"
#include "device/eDeviceSoundManager.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "platform/audio/eFakeSoundSystem.h"
#include "platform/audio/eWaveFile.h"
#include "profile/eOptions.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Device::Sound;
using Clock = std::chrono::steady_clock;

std::map<std::string, double> g_seconds; // per operation, for the ratio lines

// ---- scheduling ----------------------------------------------------------------

struct eSoundTree
{
    // Writes 221 small files and registers each under its sound name: the top set file, then 20
    // folders holding one set file and 10 waves each.
    eSoundTree()
    {
        char pattern[] = "/tmp/tarrine_soundbench_XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "";
        Add("/sound/sound.set", "{sound {loudness \"default\" 5 60} {percent \"speech\" 25 4}}");
        // Wave files store 8-bit samples unsigned, so 0x80 is silence. 2,000 mono bytes at 1,000
        // samples a second last two seconds.
        const std::string frames(2000, char(0x80));
        const std::string wave = Platform::Audio::MakeWaveFile(1, 1000, 8, frames.data(), frames.size());
        const char* channels[] = {"effects", "speech", "environment", "emotions"};
        for (int f = 0; f < 20; ++f) {
            const std::string name = "/sound/f" + std::to_string(f) + "/";
            // The four channels take turns, so each gets five folders; folder 5, for example, is
            // tagged "speech".
            Add(name + "folder.set", std::string("{sound {Tag ") + channels[f % 4] + "} {Distance 100 2000}}");
            for (int w = 0; w < 10; ++w)
                Add(name + "w" + std::to_string(w) + ".wav", wave);
        }
    }
    // The error_code overload reports a failed removal instead of throwing, which must not happen
    // in a destructor.
    ~eSoundTree()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void Add(const std::string& name, const std::string& bytes)
    {
        // The name on disk is just a counter, so the first file added is "0"; only the repository
        // key carries the sound's name.
        const std::string disk = folder + "/" + std::to_string(files++);
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written out before the file is registered.
        std::ofstream(disk, std::ios::binary) << bytes;
        IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
    }
    std::string folder;
    int files = 0;
};

void BM_ScheduleVoices(benchmark::State& state)
{
    const int voices = int(state.range(0));
    DDA::ResetTypeRegistry();
    DDA::RegisterDataTypes();
    RegisterSoundResources();
    SetOptionsRecord([]() -> DDA::eServer& { return User::LiveOptions(); });
    Platform::Audio::eFakeSoundSystem fake;
    // The fake is a local object, so it is detached again below before it goes out of scope. The
    // inner block makes the tree end earlier than the fake does.
    Platform::Audio::SetSoundSystem(&fake);
    {
        eSoundTree tree;
        eManager& manager = GetManager();
        manager.Startup();
        std::mt19937 random(7);
        std::uniform_real_distribution<float> spot(-3000.0f, 3000.0f);
        for (int i = 0; i < voices; ++i) {
            // The folder changes with every voice and the wave with every 20th: voice 45 plays
            // f5/w2. Names repeat from voice 200 on, so 50 voices use 50 files, while 5,000 put 25
            // voices on each of the 200.
            const std::string name = "f" + std::to_string(i % 20) + "/w" + std::to_string((i / 20) % 10);
            Play3DLooped(name, Vector3(spot(random), spot(random), 0.0f));
        }
        // A pass ahead of the loop, so that work done only on the first pass over new voices stays
        // out of the times.
        manager.ScheduleVoices();
        double seconds = 0;
        for (auto _ : state) {
            // Moves the fake system's time on between passes. It lies outside the t0 span, so it
            // counts in the benchmark's own time but not in the seconds behind the ratio lines.
            fake.Advance(20);
            const auto t0 = Clock::now();
            manager.ScheduleVoices();
            seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        state.counters["voices"] = double(manager.GetVoiceCount());
        // Stored per iteration under the name main looks up, such as "schedule_5000". The library
        // may call this function several times with growing iteration counts; the last call's
        // figure stays.
        g_seconds["schedule_" + std::to_string(voices)] = seconds / double(state.iterations());
        // Must come while the files and the fake system still exist, since the manager has been
        // working with both.
        ResetManager();
    }
    Platform::Audio::SetSoundSystem(nullptr);
    IO::Repository::Reset();
    ReleaseSoundResources();
}
BENCHMARK(BM_ScheduleVoices)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// ---- wave reading -----------------------------------------------------------------

std::vector<std::string> WaveFiles()
{
    std::vector<std::string> files;
    auto tone = [](int channels, int rate, int bits, double seconds) {
        // Fractions of a frame are cut off: the 0.0625 second click at 22,050 Hz has 1,378 frames,
        // not 1,378.125.
        const size_t frames = size_t(rate * seconds);
        std::vector<uint8_t> pcm(frames * size_t(channels * bits / 8));
        // Counts samples, not frames, so in the stereo file neighbouring values of the sine go to
        // the two channels in turn.
        for (size_t i = 0; i < frames * size_t(channels); ++i) {
            const double v = std::sin(double(i) * 0.05);
            if (bits == 8) {
                // 8-bit samples are centred on 128, so these run from 28 to 228; the 16-bit ones
                // below are signed and reach 20,000 either way.
                pcm[i] = uint8_t(128 + std::lround(v * 100));
            } else {
                const int16_t s = int16_t(std::lround(v * 20000));
                std::memcpy(&pcm[i * 2], &s, 2);
            }
        }
        return Platform::Audio::MakeWaveFile(channels, rate, bits, pcm.data(), pcm.size());
    };
    files.push_back(tone(1, 22050, 16, 1.0));
    files.push_back(tone(2, 44100, 16, 2.0));
    files.push_back(tone(1, 11025, 8, 0.5));
    files.push_back(tone(1, 22050, 16, 0.0625)); // a click
    return files;
}

// A read position over bytes it does not own; the string must outlive the libsndfile handle that
// reads through it.
struct eMemoryFile
{
    const std::string* bytes;
    sf_count_t at = 0;
};
sf_count_t Length(void* user) { return sf_count_t(static_cast<eMemoryFile*>(user)->bytes->size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    auto* f = static_cast<eMemoryFile*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : Length(user);
    // Keeps the position between 0 and the length, which Read relies on for a count that is not
    // negative. In a file of 100 bytes, going back 50 from position 40 ends at 0.
    f->at = std::clamp<sf_count_t>(base + offset, 0, Length(user));
    return f->at;
}
sf_count_t Read(void* out, sf_count_t count, void* user)
{
    auto* f = static_cast<eMemoryFile*>(user);
    // Near the end the read comes up short: at position 90 of 100 a request for 20 gives 10, and
    // at the end it gives 0.
    const sf_count_t n = std::min(count, Length(user) - f->at);
    std::memcpy(out, f->bytes->data() + f->at, size_t(n));
    f->at += n;
    return n;
}
// The table needs an entry for writing, but the files are opened for reading only.
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return static_cast<eMemoryFile*>(user)->at; }
// The initialisers go by position, so their order has to be that of libsndfile's struct: length,
// seek, read, write, tell.
SF_VIRTUAL_IO g_memoryIO = {&Length, &Seek, &Read, &Write, &Tell};

// Ours: the buffer's own copy of the bytes, then the header.
size_t LoadOurs(const std::string& bytes, bool copy)
{
    std::unique_ptr<uint8_t[]> data;
    const uint8_t* from = reinterpret_cast<const uint8_t*>(bytes.data());
    if (copy) {
        // Plain new leaves the bytes unset; make_unique would zero them first and add that to the
        // timed copy.
        data.reset(new uint8_t[bytes.size()]);
        std::memcpy(data.get(), bytes.data(), bytes.size());
        from = data.get();
    }
    Platform::Audio::eSoundInfo info;
    std::string error;
    if (!Platform::Audio::ReadWaveInfo(from, bytes.size(), info, error))
        return 0;
    // Reads the last byte of the PCM so that the load can't be optimised away. This needs at least
    // one data byte, which every file from WaveFiles has.
    benchmark::DoNotOptimize(info.data[info.dataBytes - 1]);
    return info.samples;
}

size_t LoadSndfile(const std::string& bytes, std::vector<short>& frames, bool read)
{
    eMemoryFile file{&bytes};
    // Zeroed because libsndfile requires the format field to be 0 when it opens a file for
    // reading.
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&g_memoryIO, SFM_READ, &info, &file);
    if (!sf)
        return 0;
    size_t got = size_t(info.frames);
    if (read) {
        // The caller passes the same vector each time, so it stops allocating once the largest
        // file, 176,400 samples in stereo, has been through.
        frames.resize(size_t(info.frames) * size_t(info.channels));
        // Counts in frames, so a stereo frame is one although it fills two shorts; 8-bit files are
        // widened to 16 bits here.
        got = size_t(sf_readf_short(sf, frames.data(), info.frames));
    }
    sf_close(sf);
    return got;
}

void CompareWave(benchmark::State& state, bool whole)
{
    const std::vector<std::string> files = WaveFiles();
    std::vector<short> frames;
    double ours = 0, theirs = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& file : files) {
            const auto t0 = Clock::now();
            const size_t a = LoadOurs(file, whole);
            const auto t1 = Clock::now();
            const size_t b = LoadSndfile(file, frames, whole);
            const auto t2 = Clock::now();
            // A reader that fails returns 0, so a failure on one side shows up here too. With
            // whole set, libsndfile's count is of the frames it really read, otherwise the one
            // from the header.
            if (a != b)
                state.SkipWithError("the two readers disagree on the frame count");
            ours += std::chrono::duration<double>(t1 - t0).count();
            theirs += std::chrono::duration<double>(t2 - t1).count();
            bytes += file.size();
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["ratio"] = ours > 0 ? theirs / ours : 0;
    // These are totals over the run, unlike the per-pass schedule entries. Both sides cover the
    // same files and iterations, so their ratio still holds.
    g_seconds[whole ? "wave_load_ours" : "wave_header_ours"] = ours;
    g_seconds[whole ? "wave_load_sndfile" : "wave_header_sndfile"] = theirs;
}

void BM_WaveVersusSndfile(benchmark::State& state) { CompareWave(state, true); }
void BM_WaveHeaderVersusSndfileOpen(benchmark::State& state) { CompareWave(state, false); }
BENCHMARK(BM_WaveVersusSndfile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveHeaderVersusSndfileOpen)->Unit(benchmark::kMicrosecond);

// a names the reference and b ours; scale makes up for unequal amounts of work. A key without an
// entry reads as 0, and a zero b gives 0 instead of a division by zero.
double Ratio(const char* a, const char* b, double scale = 1.0)
{
    const double x = g_seconds[a], y = g_seconds[b];
    return y > 0 ? x / y * scale : 0;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has taken the flags it knows out of argv, so anything left over is a mistyped
    // option and ends the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The reference's time over ours in every line.
    if (g_seconds.count("schedule_5000") && g_seconds.count("schedule_50"))
        std::printf("ratio schedule_5000_vs_linear_from_50 %.3f\n",
                    Ratio("schedule_50", "schedule_5000", 5000.0 / 50.0));
    // Printed only if both sizes ran, as a filter can leave one out. With 10 microseconds for 50
    // voices and 125 for 500, the line shows 10 / 125 * 10 = 0.8.
    if (g_seconds.count("schedule_500") && g_seconds.count("schedule_50"))
        std::printf("ratio schedule_500_vs_linear_from_50 %.3f\n", Ratio("schedule_50", "schedule_500", 500.0 / 50.0));
    // Checking one key is enough, since CompareWave stores both sides together.
    if (g_seconds.count("wave_load_sndfile"))
        std::printf("ratio wave_load %.3f\n", Ratio("wave_load_sndfile", "wave_load_ours"));
    if (g_seconds.count("wave_header_sndfile"))
        std::printf("ratio wave_header %.3f\n", Ratio("wave_header_sndfile", "wave_header_ours"));
    return 0;
}
