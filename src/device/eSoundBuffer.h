// A sound buffer resource (".wav"), as the resource layer makes it.
//
// It starts with volume and pitch 1.0 and no sample data. Read takes the
// sound data from the stream only while a sound device is open; without one
// (no audio hardware, or the sound manager not started) the buffer stays
// silent and reading does nothing, so the game runs without sound. Main thread.
#pragma once

#include "io/eResource.h"

#include <cstdint>
#include <vector>

namespace Device::Sound {

class eBuffer : public eResource
{
public:
    eBuffer() = default;

    void Read(IO::eStream& stream) override;

    float GetVolume() const { return m_volume; }
    float GetPitch() const { return m_pitch; }
    const std::vector<uint8_t>& GetSampleData() const { return m_samples; }

private:
    float m_volume = 1.0f;
    float m_pitch = 1.0f;
    std::vector<uint8_t> m_samples;
};

// Set by the sound manager while its device is open.
void SetDeviceOpen(bool open);
bool IsDeviceOpen();

// Installs the maker of ".wav" resources; the release drops it.
void RegisterSoundResources();
void ReleaseSoundResources();

} // namespace Device::Sound
