/*
 * Makes empty sound buffers for the resource layer and fills each with its stream's bytes as they
 * come, decoding nothing; a read while the device is closed leaves earlier samples in place.
 */
#include "device/eSoundBuffer.h"

#include "io/eIOStream.h"
#include "io/eResourceMakers.h"

namespace Device::Sound {

namespace {
bool g_deviceOpen = false;

eResource* MakeBuffer(const std::string&, int)
{
    return new eBuffer();
}
} // namespace

void eBuffer::Read(IO::eStream& stream)
{
    if (!g_deviceOpen)
        return;
    m_samples.clear();
    // Each pass grows the vector by what is left and reads in at the old end.
    while (const uint64_t left = stream.Remaining()) {
        const size_t at = m_samples.size();
        m_samples.resize(at + size_t(left));
        stream.Read(m_samples.data() + at, size_t(left));
        if (stream.HasError())
            break;
    }
}

void SetDeviceOpen(bool open) { g_deviceOpen = open; }
bool IsDeviceOpen() { return g_deviceOpen; }

void RegisterSoundResources()
{
    IO::SetResourceMaker(IO::eResourceObject::SoundBuffer, &MakeBuffer);
}

void ReleaseSoundResources()
{
    IO::SetResourceMaker(IO::eResourceObject::SoundBuffer, nullptr);
}

} // namespace Device::Sound
