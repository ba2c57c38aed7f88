// The demo music, narration and videos: a four-second theme as MP3 and as a
// WAV of the same base name (the media manager prefers the WAV), a spoken-
// sounding narration line as MP3, and two tiny Xvid AVIs, one silent and one
// with MP3 sound. Everything is computed, so a rebuild writes the same bytes.
#include "eAssetTool.h"
#include "eMediaEncoders.h"

#include "platform/audio/eWaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace AssetTool {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMusicRate = 22050;

// A theme of eight notes whose every partial ends on a whole period at the
// end of the loop, so the loop has no seam.
std::vector<int16_t> Theme()
{
    const int frames = kMusicRate * 4;
    const double notes[8] = {220.0, 277.5, 330.0, 440.0, 330.0, 277.5, 247.5, 220.0};
    std::vector<int16_t> pcm(size_t(frames), 0);
    const int noteFrames = frames / 8;
    for (int i = 0; i < frames; ++i) {
        const int n = i / noteFrames;
        const double t = double(i % noteFrames) / kMusicRate;
        const double envelope = std::min(1.0, t * 40.0) * std::exp(-t * 3.0);
        const double f = notes[n];
        const double tone = std::sin(2 * kPi * f * i / kMusicRate) + 0.3 * std::sin(4 * kPi * f * i / kMusicRate);
        const double drone = 0.25 * std::sin(2 * kPi * 110.0 * i / kMusicRate);
        pcm[size_t(i)] = int16_t(std::lround((0.45 * envelope * tone + drone) * 20000.0));
    }
    return pcm;
}

// Two seconds of a voiced buzz through moving formants, in syllables.
std::vector<int16_t> Narration()
{
    const int frames = kMusicRate * 2;
    std::vector<int16_t> pcm(size_t(frames), 0);
    double phase = 0.0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kMusicRate;
        const double pitch = 120.0 + 20.0 * std::sin(2 * kPi * 1.5 * t);
        phase += pitch / kMusicRate;
        const double syllable = std::max(0.0, std::sin(2 * kPi * 3.0 * t));
        const double formant1 = 500.0 + 300.0 * std::sin(2 * kPi * 2.0 * t);
        const double formant2 = 1500.0 + 500.0 * std::cos(2 * kPi * 2.5 * t);
        double v = 0.0;
        for (int h = 1; h * pitch < 4000.0; ++h) {
            const double f = h * pitch;
            const double gain = 1.0 / (1.0 + std::pow((f - formant1) / 150.0, 2)) +
                                0.5 / (1.0 + std::pow((f - formant2) / 200.0, 2));
            v += gain * std::sin(2 * kPi * h * phase);
        }
        pcm[size_t(i)] = int16_t(std::lround(std::clamp(v * syllable * 0.2, -1.0, 1.0) * 24000.0));
    }
    return pcm;
}

// Frame i of a test card: a colour gradient that drifts and a white square
// that crosses it, so every frame differs from the one before.
eBgraFrame CardFrame(int i, int width, int height)
{
    eBgraFrame frame(size_t(width) * size_t(height) * 4);
    const int square = width / 4;
    const int sx = (i * 3) % (width - square);
    const int sy = height / 2 - square / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &frame[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const bool inSquare = x >= sx && x < sx + square && y >= sy && y < sy + square;
            p[0] = inSquare ? 235 : uint8_t(40 + (x * 160) / width);
            p[1] = inSquare ? 235 : uint8_t(40 + ((y + i) * 160 / height) % 160);
            p[2] = inSquare ? 235 : uint8_t(200 - (x * 120) / width);
            p[3] = 255;
        }
    }
    return frame;
}

bool Video(const std::string& gameFolder, const std::string& relative, int seconds, bool sound)
{
    constexpr int kWidth = 64, kHeight = 48, kFps = 25;
    std::vector<eBgraFrame> frames;
    for (int i = 0; i < seconds * kFps; ++i)
        frames.push_back(CardFrame(i, kWidth, kHeight));
    std::string error;
    eAviContent avi = XvidAvi(frames, kWidth, kHeight, kFps, 4, error);
    if (avi.videoFrames.empty()) {
        std::fprintf(stderr, "assettool: %s: %s\n", relative.c_str(), error.c_str());
        return false;
    }
    if (sound) {
        std::vector<int16_t> voice = Narration();
        voice.resize(size_t(kMusicRate) * size_t(seconds), 0);
        if (!AddMp3Sound(avi, voice, 1, kMusicRate, 32, error)) {
            std::fprintf(stderr, "assettool: %s: %s\n", relative.c_str(), error.c_str());
            return false;
        }
    }
    return WriteFile(gameFolder, relative, WriteAvi(avi));
}

bool Mp3(const std::string& gameFolder, const std::string& relative, const std::vector<int16_t>& pcm)
{
    std::string error;
    eMp3Options options;
    options.kbps = 64; // below this LAME has no room for its tag, and loops would gap
    const std::string mp3 = EncodeMp3(pcm, 1, kMusicRate, options, error);
    if (mp3.empty()) {
        std::fprintf(stderr, "assettool: %s: %s\n", relative.c_str(), error.c_str());
        return false;
    }
    return WriteFile(gameFolder, relative, mp3);
}

// The loading screen's loop: a slow low figure, unlike the menu theme.
std::vector<int16_t> LoadingTheme()
{
    const int frames = kMusicRate * 3;
    const double notes[4] = {164.8, 196.0, 246.9, 196.0};
    std::vector<int16_t> pcm(size_t(frames), 0);
    const int noteFrames = frames / 4;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i % noteFrames) / kMusicRate;
        const double envelope = std::min(1.0, t * 20.0) * std::exp(-t * 1.5);
        const double tone = std::sin(2 * kPi * notes[i / noteFrames] * i / kMusicRate);
        pcm[size_t(i)] = int16_t(std::lround(9000.0 * envelope * tone));
    }
    return pcm;
}

// The demo mission's battle loop, played from its start: a drum-like pulse
// under a falling fifth, whole periods at the loop's end.
std::vector<int16_t> BattleTheme()
{
    const int frames = kMusicRate * 2;
    const double notes[4] = {293.66, 220.0, 293.66, 196.0};
    std::vector<int16_t> pcm(size_t(frames), 0);
    const int noteFrames = frames / 4;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i % noteFrames) / kMusicRate;
        const double envelope = std::min(1.0, t * 60.0) * std::exp(-t * 4.0);
        const double tone = std::sin(2 * kPi * notes[i / noteFrames] * i / kMusicRate);
        const double pulse = 0.4 * std::exp(-t * 25.0) * std::sin(2 * kPi * 55.0 * i / kMusicRate);
        pcm[size_t(i)] = int16_t(std::lround(14000.0 * (envelope * tone + pulse)));
    }
    return pcm;
}

} // namespace

bool WriteMedia(const std::string& gameFolder)
{
    const std::vector<int16_t> theme = Theme();
    return Mp3(gameFolder, "resource/music/theme.mp3", theme) &&
           WriteFile(gameFolder, "resource/music/theme.wav",
                     Platform::Audio::MakeWaveFile(1, kMusicRate, 16, theme.data(), theme.size() * 2)) &&
           Mp3(gameFolder, "resource/music/narration/welcome.mp3", Narration()) &&
           Mp3(gameFolder, "resource/music/loading_theme.mp3", LoadingTheme()) &&
           Mp3(gameFolder, "resource/music/demo/battle.mp3", BattleTheme()) &&
           Video(gameFolder, "resource/video/logo.avi", 1, false) &&
           Video(gameFolder, "resource/video/briefing.avi", 2, true) &&
           // The intro the first start plays.
           Video(gameFolder, "resource/video/intro/intro.avi", 1, false) &&
           // The demo mission's briefing: the strategic situation, the start, the tactics.
           Video(gameFolder, "resource/video/mission/single/demo/demo/strategic.avi", 1, false) &&
           Video(gameFolder, "resource/video/mission/single/demo/demo/start.avi", 1, false) &&
           Video(gameFolder, "resource/video/mission/single/demo/demo/tactical.avi", 1, false) &&
           // The briefing's subtitles lie beside the texts, named after the video.
           WriteFile(gameFolder, "resource/interface/text/video/briefing.srt",
                     "1\n00:00:00,000 --> 00:00:01,000\nThe valley road must stay open.\n\n"
                     "2\n00:00:01,000 --> 00:00:02,000\nHold the crossing until dusk.\n");
}

} // namespace AssetTool
