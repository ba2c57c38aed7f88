// The "speaker" extender: a placed sound source. One named sound plays at
// the entity, looped or as single shots repeated on a randomised cycle; a
// scene signal of a listed kind (shots, explosions, ...) reaching the entity
// silences it for a randomised recovery time.
// Scripts switch it with the reflected function "Switch" (eFunctionOn). The
// speaker entity itself is drawn only while the scene's layer code is not 0
// (editor layers), re-evaluated at engine event 1069.
//
// The speaker keeps the sound manager's handle of what it plays, -1 for
// none (a failed start gives -1 too); stopping -1 does nothing. The sound
// stops when the entity is destroyed and, at the latest, when the speaker
// itself goes. Main thread only.
#pragma once

#include "core/eEventable.h"
#include "core/eFloatSpread.h"
#include "entity/extenders/eExtender.h"
#include "io/eResourceName.h"

#include <cstdint>
#include <string>

class eEntity;

class eSDLKeyword;

namespace Entity {

class eSpeakerExtender : public eExtender, public eEventable
{
public:
    static constexpr int32_t kNoChannel = -1;

    static eSpeakerExtender* OfEntity(const eEntity* entity);
    // The registry's speaker: events 0, 6, 10, 11 and 15, saved, described.
    static eExtender* Create();

    eSpeakerExtender() = default;
    explicit eSpeakerExtender(ePlain plain) : eExtender(plain) {}
    ~eSpeakerExtender() override;

    eResource* CreateEmpty() const override { return new eSpeakerExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    // "On", "Loop", "CycleTime", "RecoveryTime", "SoundName", "SignalDepend",
    // and in saved games "RestartIn" (the armed next start's time left) and
    // "SignalIn" (a playing loop's time to its next signal).
    void LoadBlock(int phase, eSDLReader& reader) override;
    // Each value that differs from the definition's (the defaults without one).
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;
    // "on", "name", "loop", "cycle", "recovery", "signals" (a set of any
    // restarts the sound), then the function "Switch".
    void Describe() override;
    void OnEvent(const eEntityEvent& event) override;
    // Engine event 1069: the layer visibility.
    void OnEvent(eEventMessage& message) override;

    // Stops the sound and, when on and named, starts it again (a single
    // sound with a positive cycle arms its next start).
    virtual void Restart();
    // Stops what plays; a single sound's next cyclic start is disarmed
    // unless told to keep it.
    void Stop(bool disarm = true);
    // The mask from the signal names in the text (others are skipped); the
    // entity listens while the mask is not 0.
    void SetSignals(const std::string& text);
    std::string GetSignalsText() const;
    // "Switch": on = (mode != 0), restarting only when that changed it.
    void Switch(int mode);
    // The entity drawn while the scene's layer code is not 0.
    void ApplyLayerVisibility();

    bool IsOn() const { return m_on; }
    bool IsLoop() const { return m_loop; }
    const IO::eResourceName& GetSoundName() const { return m_soundName; }
    int32_t GetChannel() const { return m_channel; }
    // Game milliseconds of the next start, 0 when none is armed.
    int32_t GetRestartTime() const { return m_restartAt; }
    uint32_t GetSignals() const { return m_signals; }
    const eFloatSpread& GetCycle() const { return m_cycle; }
    const eFloatSpread& GetRecovery() const { return m_recovery; }

private:
    void ArmRestart(const eFloatSpread& delay);
    // The loop of a saved game started again: no start signal, the next
    // one at the saved time.
    void Resume();

    bool m_on = true;
    bool m_loop = false;
    IO::eResourceName m_soundName;
    int32_t m_restartAt = 0;
    // Read from a saved game: the first refresh keeps the armed start.
    bool m_restartLoaded = false;
    // Read from a saved game: the game time of the loop's next signal, until
    // the refresh after the load starts it again.
    int32_t m_loopSignalAt = 0;
    eFloatSpread m_cycle{-1.0f, 0.0f};
    eFloatSpread m_recovery{-1.0f, 0.0f};
    int32_t m_channel = kNoChannel;
    uint32_t m_signals = 0;
};

// "speaker" and its keywords.
void RegisterSpeakerExtender();
const eSDLKeyword* SpeakerKeywords();
void ReleaseSpeakerExtender();

} // namespace Entity
