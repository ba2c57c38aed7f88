// The shipped demo mission in play: a running engine sound, whose folder
// carries a "sound" signal repeated every two seconds, played by the sound
// manager beside a soldier, reaches the soldier (its sensor listens, its
// body is sensible) through the scene's signal receiver at the start and
// again from the quants that follow; dbg_signal logs each arrival. A
// scenario step's sound plays through the same manager.
#include "SceneFixture.h"

#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "device/eDeviceSoundManager.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/eGameEntity.h"
#include "platform/audio/eFakeSoundSystem.h"
#include "scene/battle/eScenarioMessage.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class ShippedSignal : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        Platform::Audio::SetSoundSystem(&fake);
        Device::Sound::GetManager().Startup();
        manager = Scene::CreateManager("default", true);
        ASSERT_NE(manager, nullptr);
        manager->SetDifficulty(eTag("normal"));
        manager->Start("single/demo/demo", "demo", "", true);
        ASSERT_NE(Scene::GetScene(), nullptr);
    }
    void TearDown() override
    {
        Entity::dbg_signal.value = 0;
        Device::Sound::ResetManager();
        eShippedFixture::TearDown();
        Platform::Audio::SetSoundSystem(nullptr);
    }
    // Heard lines of the soldier with that debug name.
    static int Heard(const TestSupport::LogCapture& log, const std::string& who)
    {
        int n = 0;
        for (const auto& line : log.Lines())
            n += line.text.find("Signal -> " + who + " : sound") != std::string::npos;
        return n;
    }
    static eGameEntity* FirstSoldier()
    {
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            if (entity->GetDefinitionName() == "soldier")
                return static_cast<eGameEntity*>(entity.Get());
        return nullptr;
    }

    Platform::Audio::eFakeSoundSystem fake;
    Scene::eManager* manager = nullptr;
};

} // namespace

TEST_F(ShippedSignal, ARunningEngineBesideASoldierReachesItAtTheStartAndFromTheQuants)
{
    ASSERT_TRUE(Scene::IsStarted());
    eGameEntity* soldier = FirstSoldier();
    ASSERT_NE(soldier, nullptr);
    EXPECT_TRUE(soldier->IsListening()) << "the soldier's sensor listens for signals";
    const std::string name = eEntity::GetDebugName(soldier);
    Entity::dbg_signal.value = 1;

    // 30 m (600 units) of reach: a soldier 100 units away hears it.
    TestSupport::LogCapture log;
    const Device::Sound::SoundHandle engine =
        Device::Sound::Play3DLooped("world/engine", soldier->GetPosition() + Vector3(100, 0, 0));
    ASSERT_NE(engine, Device::Sound::NoSound);
    EXPECT_EQ(Heard(log, name), 1) << "at the start";

    // Two seconds of quants (20 ms each) repeat it once, from the quant's own event.
    TestSupport::LogCapture quants;
    for (int i = 0; i < 101; ++i)
        eQuantControl::Instance().RunQuant();
    EXPECT_EQ(Heard(quants, name), 1);

    // Stopped, it is heard no more; nor is it without the listening flag.
    Device::Sound::Stop(engine);
    TestSupport::LogCapture after;
    for (int i = 0; i < 101; ++i)
        eQuantControl::Instance().RunQuant();
    EXPECT_EQ(Heard(after, name), 0);
    soldier->SetListening(false);
    Device::Sound::Stop(Device::Sound::Play3D("world/engine", soldier->GetPosition()));
    EXPECT_EQ(Heard(after, name), 0);
}

TEST_F(ShippedSignal, ASoundFarBeyondItsReachIsNotHeard)
{
    eGameEntity* soldier = FirstSoldier();
    ASSERT_NE(soldier, nullptr);
    Entity::dbg_signal.value = 1;
    TestSupport::LogCapture log;
    // 600 units of reach: a soldier 700 away is out of range.
    Device::Sound::Stop(Device::Sound::Play3D("world/engine", soldier->GetPosition() + Vector3(0, 700, 0)));
    EXPECT_EQ(Heard(log, eEntity::GetDebugName(soldier)), 0);
}

TEST_F(ShippedSignal, AScenarioStepPlaysItsSoundAtOnceWithoutAPosition)
{
    auto started2D = [&] {
        int n = 0;
        for (const auto* sample : fake.Samples())
            n += sample->started && !sample->positioned;
        return n;
    };
    const int before = started2D();
    Scene::eScenarioMessage step;
    step.sound = "world/engine";
    step.Start();
    EXPECT_EQ(started2D(), before + 1);
    step.Finish();
    EXPECT_TRUE(step.sound.empty());
}
