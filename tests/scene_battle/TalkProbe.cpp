// talk_probe <resource folder>: the demo mission on the real sound system,
// in a process of its own (OpenAL Soft reads ALSOFT_DRIVERS and ALSOFT_CONF,
// set by the calling test, once per process). The quants run in real time.
// The first player's rifleman, revealed to him, shouts "cover" twice: with
// the listener at the phrase's reference distance, then farther off; then a
// rifleman of the other side, unrevealed, shouts it with the listener as
// near. Prints "key=value" lines: whether each was revealed, the two
// listener's distances, the reference distance and the rolloff factor.
#include "app/velmorand/eStartupTable.h"
#include "core/eActiveTemplate.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "device/eDeviceSoundManager.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/terrain/eTerrainServices.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "render/eCamera.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eTalkExtender.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The demo's default loudness: 5 m, 20 units to the metre.
constexpr float kReference = 100.0f;
constexpr float kFar = 200.0f;

void RunFor(int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        eQuantControl::Instance().RunQuant();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The listener placed `distance` from the soldier; prints whether he is
// revealed and how far the listener stands from where he speaks.
void Shout(eActor& soldier, eCamera& camera, float distance, const char* key)
{
    const Vector3 at = soldier.GetPosition();
    camera.LookAt(at + Vector3(0, -distance, 0), at, 0.0f, false);
    Device::Sound::GetManager().SetListenerCamera(&camera);
    RunFor(100);
    std::printf("%s_revealed=%d\n", key, soldier.IsRevealedToPlayer() ? 1 : 0);
    std::printf("%s_distance=%g\n", key, double(Vector3::Distance(Device::Sound::GetManager().GetListener(), soldier.GetPosition())));
    Actor::SayPhrase(&soldier, "cover");
    RunFor(1200);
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
    Actor::LoadTalks();
    Scene::ManagerServices().remountBase = [] {};
    eQuantControl::Instance().SetQuantPeriod(20);
    Device::Sound::GetManager().Startup();
    Scene::eManager* manager = Scene::CreateManager("default", true);
    if (!manager)
        return 3;
    manager->SetDifficulty(eTag("normal"));
    // Only the shouts are measured: no music, no engine, no radio.
    ActiveTemplate::ExecuteConsoleLine("s_mediaDisabled 1");
    manager->Start("single/demo/demo", "demo", "", false);
    eActor* revealed = eActor::Cast(Scene::FindEntityById(0x8000));
    eActor* hidden = eActor::Cast(Scene::FindEntityById(0x8003));
    if (!revealed || !hidden)
        return 4;
    // Every other unit and sound source stays still: only these shouts are heard.
    for (uint32_t id = 0x8000; id < 0x8100; ++id)
        if (eGameEntity* entity = Scene::FindEntityById(uint16_t(id)))
            if (entity != revealed && entity != hidden)
                entity->SetInactive(true);
    std::printf("reference=%g\n", double(kReference));
    std::printf("rolloff=%g\n", double(Device::Sound::snd_rolloff.value));
    eCamera camera;
    Shout(*revealed, camera, kReference, "near");
    Shout(*revealed, camera, kFar, "far");
    Shout(*hidden, camera, kReference, "hidden");
    std::fflush(stdout);
    Device::Sound::GetManager().SetListenerCamera(nullptr);
    manager->Unload();
    Scene::InstallManager(nullptr);
    Device::Sound::ResetManager();
    Actor::ReleaseTalks();
    Entity::ReleaseEntityData();
    Terrain::ReleaseTerrainData();
    Velmorand::RunStartupReleases();
    return 0;
}
