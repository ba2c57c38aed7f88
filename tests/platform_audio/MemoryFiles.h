// Sound files held in memory behind the sound system's file callbacks, and
// the tones the decoder and stream tests play.
#pragma once

#include "platform/audio/eSoundSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace AudioTest {

constexpr double kPi = 3.14159265358979323846;

// An inline function's static is one object for the whole program. Map nodes do not move, so open
// files may point at their strings while others are added, but not past a clear.
inline std::map<std::string, std::string>& Files()
{
    static std::map<std::string, std::string> files;
    return files;
}

// Borrows the bytes from Files(); position stays within 0 and their size.
struct eOpenFile
{
    const std::string* bytes;
    long position = 0;
};

inline int& OpenCount()
{
    static int count = 0;
    return count;
}

inline Platform::Audio::eFileCallbacks MemoryCallbacks()
{
    Platform::Audio::eFileCallbacks c;
    c.open = [](const char* name) -> void* {
        auto found = Files().find(name ? name : "");
        if (found == Files().end())
            return nullptr;
        // Counted only once the name is found, so a refused open needs no close.
        ++OpenCount();
        return new eOpenFile{&found->second};
    };
    c.close = [](void* file) {
        --OpenCount();
        delete static_cast<eOpenFile*>(file);
    };
    c.seek = [](void* file, long offset, int origin) -> long {
        auto* f = static_cast<eOpenFile*>(file);
        const long size = long(f->bytes->size());
        // Origin 1 counts from the position, 2 from the end, others from the start. With size 100
        // and position 30, offset -50 from the position gives -20, clamped to 0.
        long target = offset + (origin == 1 ? f->position : origin == 2 ? size : 0);
        f->position = std::clamp(target, 0L, size);
        return f->position;
    };
    c.read = [](void* file, void* buffer, unsigned long bytes) -> unsigned long {
        auto* f = static_cast<eOpenFile*>(file);
        // Position never exceeds the size, so the difference cannot wrap when made unsigned; at
        // the end it is 0.
        const unsigned long count =
            std::min<unsigned long>(bytes, (unsigned long)(long(f->bytes->size()) - f->position));
        std::copy_n(f->bytes->data() + f->position, count, static_cast<char*>(buffer));
        f->position += long(count);
        return count;
    };
    return c;
}

// A sine at the amplitude (0..1), interleaved into every channel.
inline std::vector<int16_t> Tone(int frames, int channels, int rate, double frequency, double amplitude)
{
    // An amplitude above 1 would not fit int16_t; 0.5 peaks near 16384.
    std::vector<int16_t> pcm(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[size_t(i) * size_t(channels) + size_t(c)] =
                int16_t(std::lround(std::sin(2.0 * kPi * frequency * i / rate) * amplitude * 32767.0));
    return pcm;
}

// The amplitude of one frequency over a window of one channel.
inline double Amplitude(const int16_t* pcm, int channels, size_t first, size_t count, int rate, double frequency)
{
    // Correlating with both cosine and sine makes the phase irrelevant. A sine of amplitude A sums
    // to A * count / 2, which the last line undoes; count must not be zero.
    double re = 0, im = 0;
    for (size_t i = 0; i < count; ++i) {
        const double v = pcm[(first + i) * size_t(channels)] / 32768.0;
        re += v * std::cos(2.0 * kPi * frequency * double(i) / rate);
        im -= v * std::sin(2.0 * kPi * frequency * double(i) / rate);
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(count);
}

} // namespace AudioTest
