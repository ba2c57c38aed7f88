// The sound tests' world: the scripted sound system installed, a sound tree of
// the test's own files in the repository, the built-in options, game time at 0
// and every sound console variable at its default; the manager is destroyed
// after each test. Scene signals emitted while the test runs are recorded.
#pragma once

#include "TestSupport.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "data/eDDATypeRegistry.h"
#include "data/eSDLReader.h"
#include "device/eDeviceSoundManager.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "platform/audio/eFakeSoundSystem.h"
#include "platform/audio/eWaveFile.h"
#include "profile/eOptionSections.h"
#include "profile/eOptions.h"
#include "scene/eSceneAudibility.h"
#include "scene/eSceneSignal.h"
#include "scene/eSceneState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace SoundTest {

using namespace Device::Sound;

// A mono 8-bit file at 1000 frames per second: one frame per millisecond.
inline std::string WaveOfMs(int ms)
{
    const std::string frames(size_t(ms), char(0x80));
    return Platform::Audio::MakeWaveFile(1, 1000, 8, frames.data(), frames.size());
}

inline std::vector<Scene::eSignalRecord>& EmittedSignals()
{
    static std::vector<Scene::eSignalRecord> signals;
    return signals;
}

class SoundFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = TestSupport::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        IO::Repository::Reset();
        eSDLReader::ResetFileSource();
        DDA::ResetTypeRegistry();
        DDA::RegisterDataTypes();
        RegisterSoundVariables();
        Core::eConsoleVar::ResetValues();
        RegisterSoundResources();
        User::FreeOptions();
        SetOptionsRecord([]() -> DDA::eServer& { return User::LiveOptions(); });
        eQuantControl::Instance().SetGameTime(0);
        XRnd::ResetAll();
        Platform::Audio::SetSoundSystem(&fake);
        Scene::SetStarted(true);
        EmittedSignals().clear();
        Scene::SetSignalReceiver([](const Scene::eSignalRecord& r) { EmittedSignals().push_back(r); });
        AddFile("/sound/sound.set", "{sound {loudness \"default\" 5 60}}");
    }

    void TearDown() override
    {
        ResetManager();
        Platform::Audio::SetSoundSystem(nullptr);
        Scene::SetSignalReceiver(nullptr);
        Scene::SetStarted(false);
        Scene::SetAudibilitySource(nullptr);
        ReleaseSoundResources();
        Core::eConsoleVar::ResetValues();
        User::FreeOptions();
        eQuantControl::Instance().SetGameTime(0);
        IO::Repository::Reset();
        std::filesystem::remove_all(m_folder);
    }

    void AddFile(const std::string& name, const std::string& bytes)
    {
        const std::string disk = (m_folder / std::to_string(++m_files)).string();
        std::ofstream(disk, std::ios::binary) << bytes;
        IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
    }

    eManager& Manager() { return GetManager(); }

    // Game time and the sound system's clock move together.
    void Advance(int ms)
    {
        fake.Advance(ms);
        eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + ms);
    }

    eVoice* Voice(SoundHandle handle) { return Manager().FindVoice(handle); }
    bool Sounding(SoundHandle handle)
    {
        eVoice* voice = Voice(handle);
        return voice && voice->buffer.IsPlaying();
    }

    Platform::Audio::eFakeSoundSystem::eFakeSample* FakeSample(SoundHandle handle)
    {
        eVoice* voice = Voice(handle);
        return voice ? static_cast<Platform::Audio::eFakeSoundSystem::eFakeSample*>(voice->buffer.GetSample())
                     : nullptr;
    }

    Platform::Audio::eFakeSoundSystem fake;
    std::filesystem::path m_folder;
    int m_files = 0;
};

} // namespace SoundTest
