// speaker_probe <resource folder>: the demo mission on the real sound
// system, in a process of its own (OpenAL Soft reads ALSOFT_DRIVERS and
// ALSOFT_CONF, set by the calling test, once per process). The listener
// stands beside the demo's field radio; the quants run in real time; 700 ms
// in, a shot is fired beside the radio, and 2.1 s later the probe ends.
// Prints "key=value" lines: the radio's channel before the shot, after it
// and at the end, and the milliseconds since the driver opened at which the
// shot fell.
#include "app/velmorand/eStartupTable.h"
#include "core/eActiveTemplate.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "device/eDeviceSoundManager.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/extenders/eSpeakerExtender.h"
#include "entity/terrain/eTerrainServices.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "render/eCamera.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneSignal.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void RunFor(int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        eQuantControl::Instance().RunQuant();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    Velmorand::RunStartupRegistrations();
    IO::Repository::Reset();
    IO::MountFolder(argv[1], "resource/");
    eRegistry::Load();
    Entity::LoadEntityData();
    Terrain::LoadTerrainData();
    Scene::ManagerServices().remountBase = [] {};
    eQuantControl::Instance().SetQuantPeriod(20);
    Device::Sound::GetManager().Startup();
    const auto opened = Clock::now();
    Scene::eManager* manager = Scene::CreateManager("default", true);
    if (!manager)
        return 3;
    manager->SetDifficulty(eTag("normal"));
    // The mission's music is no part of what is measured either.
    ActiveTemplate::ExecuteConsoleLine("s_mediaDisabled 1");
    manager->Start("single/demo/demo", "demo", "", false);
    // The convoy stays parked: its engine's hum is no part of what is measured.
    if (eGameEntity* truck = Scene::FindEntityById(0x8080))
        truck->SetInactive(true);
    eGameEntity* radio = Scene::FindEntityById(0x80A4);
    Entity::eSpeakerExtender* speaker = Entity::eSpeakerExtender::OfEntity(radio);
    if (!speaker)
        return 4;
    eCamera camera;
    camera.LookAt(radio->GetPosition() + Vector3(0, -40, 0), radio->GetPosition(), 0.0f, false);
    Device::Sound::GetManager().SetListenerCamera(&camera);
    RunFor(700);
    std::printf("before=%d\n", speaker->GetChannel());
    Scene::eSignal shot;
    shot.kind = Scene::SignalByName("shot");
    shot.strength = 400.0f;
    std::printf("shot_ms=%d\n", int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened).count()));
    shot.Emit(nullptr, radio->GetPosition() + Vector3(60, 0, 0), nullptr);
    std::printf("after=%d\n", speaker->GetChannel());
    RunFor(2100);
    std::printf("end=%d\n", speaker->GetChannel());
    std::fflush(stdout);
    Device::Sound::GetManager().SetListenerCamera(nullptr);
    manager->Unload();
    Scene::InstallManager(nullptr);
    Device::Sound::ResetManager();
    Entity::ReleaseEntityData();
    Terrain::ReleaseTerrainData();
    Velmorand::RunStartupReleases();
    return 0;
}
