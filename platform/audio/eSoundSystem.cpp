/*
 * Keeps a non-owning pointer to the installed sound system; while it is null, GetSoundSystem
 * returns OpenALSoundSystem's.
 */
#include "platform/audio/eSoundSystem.h"

namespace Platform::Audio {

namespace {
eSoundSystem* g_installed = nullptr;
} // namespace

eSoundSystem& GetSoundSystem()
{
    return g_installed ? *g_installed : OpenALSoundSystem();
}

void SetSoundSystem(eSoundSystem* system)
{
    g_installed = system;
}

} // namespace Platform::Audio
