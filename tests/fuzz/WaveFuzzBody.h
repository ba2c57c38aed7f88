// What the wave fuzz target does with one input; the regular tests replay the
// inputs a run found through the same function. A file the reader takes must
// describe PCM data lying wholly inside the bytes, in whole frames; anything
// else must be refused with a reason. Returns false when the reader broke
// that promise.
#pragma once

#include "platform/audio/eWaveFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace WaveFuzz {

inline bool Run(const uint8_t* data, size_t size)
{
    Platform::Audio::eSoundInfo info;
    std::string error;
    if (!Platform::Audio::ReadWaveInfo(data, size, info, error))
        return !error.empty();
    const uint8_t* end = data + size;
    const bool inside = info.data >= data && info.data <= end && info.dataBytes <= size_t(end - info.data);
    const bool format = (info.channels == 1 || info.channels == 2) && (info.bits == 8 || info.bits == 16) &&
                        info.rate > 0 && info.blockAlign == info.channels * info.bits / 8;
    const bool frames = info.samples > 0 && uint64_t(info.samples) * uint64_t(info.blockAlign) == info.dataBytes;
    return inside && format && frames;
}

} // namespace WaveFuzz
