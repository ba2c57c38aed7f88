// RIFF wave files: the reader the sound buffers use and the writer of the
// project's own tools.
//
// The reader takes PCM only, 8 or 16 bits, mono or stereo; it checks every
// chunk size against the bytes, the format fields against each other and the
// data length against the frame size, and fills nothing it cannot trust.
// Pure functions, callable from any thread.
#pragma once

#include "platform/audio/eSoundSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform::Audio {

// False, with the reason in error, when the bytes are no playable wave file.
bool ReadWaveInfo(const uint8_t* bytes, size_t size, eSoundInfo& info, std::string& error);

// A whole PCM wave file: the 44-byte header and the frames as given.
std::string MakeWaveFile(int channels, int rate, int bits, const void* frames, size_t bytes);

} // namespace Platform::Audio
