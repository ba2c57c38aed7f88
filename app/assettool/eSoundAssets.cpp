// The demo sounds: three short interface clicks (mono 16-bit, stereo 16-bit,
// mono 8-bit), the rifle's shot and reload (short low and high clicks) and
// a one-second engine hum that loops without a seam (every partial fits a
// whole number of periods into the loop), and the demo officer's voiced
// alarm line, and the soldiers' shouted "cover".
#include "eAssetTool.h"

#include "platform/audio/eWaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace AssetTool {

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// A click: a sine under a fast exponential decay.
double Click(int i, double frequency)
{
    const double t = double(i) / kRate;
    return std::sin(2.0 * kPi * frequency * t) * std::exp(-t * 60.0);
}

std::string Mono16(int frames, double frequency)
{
    std::vector<int16_t> pcm(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        pcm[size_t(i)] = int16_t(std::lround(Click(i, frequency) * 20000.0));
    return Platform::Audio::MakeWaveFile(1, kRate, 16, pcm.data(), pcm.size() * 2);
}

std::string Stereo16(int frames, double frequency)
{
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double v = Click(i, frequency) * 20000.0;
        pcm[size_t(i) * 2] = int16_t(std::lround(v));
        pcm[size_t(i) * 2 + 1] = int16_t(std::lround(v * 0.5)); // a little to the left
    }
    return Platform::Audio::MakeWaveFile(2, kRate, 16, pcm.data(), pcm.size() * 2);
}

std::string Mono8(int frames, double frequency)
{
    std::vector<uint8_t> pcm(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        pcm[size_t(i)] = uint8_t(128 + std::lround(Click(i, frequency) * 100.0));
    return Platform::Audio::MakeWaveFile(1, kRate, 8, pcm.data(), pcm.size());
}

std::string EngineHum()
{
    const int frames = kRate; // one second
    std::vector<int16_t> pcm(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double beat = 0.75 + 0.25 * std::sin(2.0 * kPi * 4.0 * t);
        const double v = 0.6 * std::sin(2.0 * kPi * 55.0 * t) + 0.3 * std::sin(2.0 * kPi * 110.0 * t) +
                         0.1 * std::sin(2.0 * kPi * 165.0 * t);
        pcm[size_t(i)] = int16_t(std::lround(v * beat * 16000.0));
    }
    return Platform::Audio::MakeWaveFile(1, kRate, 16, pcm.data(), pcm.size() * 2);
}

// A voiced line's stand-in: 0.8 s of a low tone whose pitch and loudness
// rise and fall like speech, faded in and out.
std::string VoiceLine()
{
    const int frames = kRate * 4 / 5;
    std::vector<int16_t> pcm(static_cast<size_t>(frames));
    double phase = 0.0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        phase += 2.0 * kPi * (180.0 + 40.0 * std::sin(2.0 * kPi * 3.0 * t)) / kRate;
        const double syllables = 0.55 + 0.45 * std::sin(2.0 * kPi * 5.0 * t);
        const double fade = std::min(1.0, std::min(t, 0.8 - t) / 0.05);
        const double v = (0.7 * std::sin(phase) + 0.3 * std::sin(2.0 * phase)) * syllables * fade;
        pcm[size_t(i)] = int16_t(std::lround(v * 14000.0));
    }
    return Platform::Audio::MakeWaveFile(1, kRate, 16, pcm.data(), pcm.size() * 2);
}

// A shouted phrase's stand-in: 0.6 s of a 1 kHz tone faded in and out,
// apart in pitch from the demo's other sounds.
std::string Shout()
{
    const int frames = kRate * 3 / 5;
    std::vector<int16_t> pcm(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double fade = std::min(1.0, std::min(t, 0.6 - t) / 0.03);
        pcm[size_t(i)] = int16_t(std::lround(std::sin(2.0 * kPi * 1000.0 * t) * fade * 16000.0));
    }
    return Platform::Audio::MakeWaveFile(1, kRate, 16, pcm.data(), pcm.size() * 2);
}

} // namespace

bool WriteSounds(const std::string& gameFolder)
{
    const int clickFrames = kRate / 16; // 62.5 ms
    return WriteFile(gameFolder, "resource/sound/interface/click/click_a.wav", Mono16(clickFrames, 1200.0)) &&
           WriteFile(gameFolder, "resource/sound/interface/click/click_b.wav", Stereo16(clickFrames, 900.0)) &&
           WriteFile(gameFolder, "resource/sound/interface/click/click_c.wav", Mono8(clickFrames, 1500.0)) &&
           WriteFile(gameFolder, "resource/sound/weapon/shot/rifle.wav", Mono16(clickFrames * 2, 300.0)) &&
           WriteFile(gameFolder, "resource/sound/weapon/reload/rifle.wav", Mono16(clickFrames, 2400.0)) &&
           WriteFile(gameFolder, "resource/sound/world/engine/engine.wav", EngineHum()) &&
           WriteFile(gameFolder, "resource/sound/mission/demo/alarm/alarm.wav", VoiceLine()) &&
           WriteFile(gameFolder, "resource/sound/talk/demo/cover/cover.wav", Shout());
}

} // namespace AssetTool
