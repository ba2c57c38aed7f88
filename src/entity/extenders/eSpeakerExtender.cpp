/*
 * Runs a sound source on a game entity as a small state machine around two values, the handle of
 * the playing sound and the game time of its next start. Loading and editing fill the settings,
 * and the refresh event then either starts the sound, resumes a saved loop or keeps waiting for a
 * saved start. After that, signals silence it and may arm a later start, and the quant event fires
 * that start once its time has come. Starting and stopping go through Restart, Resume and Stop,
 * and a new start is armed only after Stop, because Stop can clear the armed time.
 */
#include "entity/extenders/eSpeakerExtender.h"

#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDAFloatSpread.h"
#include "data/eDDAFunction.h"
#include "data/eDDAPack.h"
#include "data/eDDAString.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/extenders/eExtenderFunctions.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "scene/eSceneSignal.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"

#include <algorithm>
#include <sstream>

namespace Entity {

namespace {

// These ids tie the registration at the end to the switch in LoadBlock and the blocks opened in
// Save, so a new keyword needs all three and one more node in g_nodes.
enum : int32_t {
    KW_On = 71,
    KW_Loop = 72,
    KW_CycleTime = 73,
    KW_RecoveryTime = 74,
    KW_SoundName = 75,
    KW_SignalDepend = 76,
    KW_RestartIn = 77,
    KW_SignalIn = 82
};
eSDLKeyword* g_speakerKeywords = nullptr;
eSDLKeyword g_nodes[8];
eExtenderRegistration g_speaker;

// The signal kinds, in the order of texts and editor lists.
constexpr int kFirstSignal = 1, kLastSignal = 8;

// Each known name sets the bit of its kind: names of kinds 1 and 3 give 2 | 8 = 10. A repeated
// name changes nothing, an empty text gives 0, and a name for which the lookup returns 0 is
// skipped, so bit 0 stays clear.
uint32_t MaskOf(const std::string& text)
{
    uint32_t mask = 0;
    std::istringstream words(text);
    for (std::string word; words >> word;)
        if (const int kind = Scene::SignalByName(word))
            mask |= 1u << kind;
    return mask;
}

// Writes the names in ascending kind order whatever order they were entered in, so a text that
// went through MaskOf comes back sorted and without repeats or unknown words. Bits outside kinds 1
// to 8 produce no text.
std::string TextOf(uint32_t mask)
{
    std::string text;
    for (int kind = kFirstSignal; kind <= kLastSignal; ++kind)
        if (mask & (1u << kind))
            text += (text.empty() ? "" : " ") + std::string(Scene::SignalName(kind));
    return text;
}

void ListSignals(DDA::eBrowseItems& list, void*, int)
{
    for (int kind = kFirstSignal; kind <= kLastSignal; ++kind)
        list.AddString(Scene::SignalName(kind));
}

// The mask as a quoted string of names in a block, as the names in a value.
const DDA::eBinderOps kSignalOps = {
    [](const void*) { return DDA::TypeOf<std::string>(); },
    [](const void* v, DDA::eValue& value) { DDA::Pack(TextOf(*static_cast<const uint32_t*>(v)), value); },
    [](void* v, const DDA::eValue& value) {
        std::string text;
        // A value that does not unpack as a string leaves the mask as it was.
        if (DDA::Unpack(text, value))
            *static_cast<uint32_t*>(v) = MaskOf(text);
    },
    [](void* v, eSDLReader& reader, const DDA::eAttributes&) { *static_cast<uint32_t*>(v) = MaskOf(reader.ReadString()); },
    [](const void* v, eSDLWriter& writer, const DDA::eAttributes&) { writer.WriteString(TextOf(*static_cast<const uint32_t*>(v))); },
    [](const void* v, DDA::eString& text, const DDA::eAttributes&) { text.Assign(TextOf(*static_cast<const uint32_t*>(v)).c_str()); },
};

// Exact comparison is enough here: Save only asks whether a value still equals the one in its
// reference, and a difference in either part writes the whole spread.
bool SameSpread(const eFloatSpread& a, const eFloatSpread& b)
{
    return a.centre == b.centre && a.spread == b.spread;
}

} // namespace

// The kind bit is tested before the static_cast, which is valid only for a game entity. Null comes
// back for a null entity, another kind of entity, or one without a speaker.
eSpeakerExtender* eSpeakerExtender::OfEntity(const eEntity* entity)
{
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return nullptr;
    return dynamic_cast<eSpeakerExtender*>(static_cast<const eGameEntity*>(entity)->FindExtender(eTag("speaker")));
}

eExtender* eSpeakerExtender::Create()
{
    eSpeakerExtender* speaker = new eSpeakerExtender();
    // Showing a hidden entity draws it: event 15 puts the layer's word back.
    for (int bit : {int(eGameEntity::EventRefresh), int(eGameEntity::EventDestroyed), int(BitSaved), int(BitDescribed),
                    int(eGameEntity::EventQuant), int(eGameEntity::EventSignal), int(eGameEntity::EventActive)})
        speaker->ChangeFlags(bit, true);
    return speaker;
}

eSpeakerExtender::~eSpeakerExtender()
{
    // A speaker that goes without its entity's destruction leaves no loop behind.
    if (m_channel != kNoChannel)
        Device::Sound::Stop(m_channel);
}

eResource* eSpeakerExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    // Only the settings are copied. The channel, the armed start and the loop's saved signal time
    // stay with their own speaker, so a copy cannot stop the sound its source is playing. A source
    // of another type gets the base copy alone.
    if (const eSpeakerExtender* from = dynamic_cast<const eSpeakerExtender*>(&source)) {
        m_on = from->m_on;
        m_loop = from->m_loop;
        m_soundName = from->m_soundName;
        m_cycle = from->m_cycle;
        m_recovery = from->m_recovery;
        m_signals = from->m_signals;
    }
    return this;
}

void eSpeakerExtender::LoadBlock(int phase, eSDLReader& reader)
{
    // A keyword handled here returns at once; a negative phase, a token that is no keyword and an
    // unlisted keyword all fall through to the base. The keyword scope has ended by then, so the
    // base does not read under the speaker's keywords.
    if (phase >= 0) {
        eSDLKeywordScope scope(reader, g_speakerKeywords);
        if (reader.Peek(SDL::kKeyword)) {
            switch (reader.ReadKeyword()) {
            case KW_On:
                m_on = reader.ReadOptionalBool();
                return;
            case KW_Loop:
                m_loop = reader.ReadOptionalBool();
                return;
            case KW_CycleTime:
                m_cycle.Read(reader);
                return;
            case KW_RecoveryTime:
                m_recovery.Read(reader);
                return;
            case KW_SoundName:
                m_soundName = reader.ReadString();
                return;
            case KW_RestartIn: {
                // Time left; the clock comes back with the save first.
                const int64_t left = std::clamp<int64_t>(ReadSavedMs(reader), 0, 0x3fffffff);
                const int32_t at = GetGameTime() + int32_t(left);
                m_restartAt = at != 0 ? at : 1;
                m_restartLoaded = true;
                return;
            }
            case KW_SignalDepend:
                SetSignals(reader.ReadString());
                return;
            case KW_SignalIn: {
                // Same arithmetic as for the restart time. The result is only parked here; the
                // next refresh hands it to Resume and then clears it.
                const int64_t left = std::clamp<int64_t>(ReadSavedMs(reader), 0, 0x3fffffff);
                const int32_t at = GetGameTime() + int32_t(left);
                m_loopSignalAt = at != 0 ? at : 1;
                return;
            }
            default:
                break;
            }
        }
    }
    eExtender::LoadBlock(phase, reader);
}

void eSpeakerExtender::Save(eSDLWriter& writer, const eExtender* reference)
{
    eExtender::Save(writer, reference);
    // Without a speaker as reference, the member initialisers serve as the baseline, so changing a
    // default in the class also changes which values get written and what older texts without them
    // mean.
    const eSpeakerExtender defaults;
    const eSpeakerExtender* base = dynamic_cast<const eSpeakerExtender*>(reference);
    if (!base)
        base = &defaults;
    writer.PushKeywords(g_speakerKeywords);
    auto open = [&writer](int32_t id) { writer.OpenBlock(id); };
    auto close = [&writer] { writer.Apply(eSDLWriter::BlockEndLine); };
    if (m_on != base->m_on) {
        open(KW_On);
        writer.WriteInteger(m_on ? 1 : 0);
        close();
    }
    if (!(m_soundName == base->m_soundName)) {
        open(KW_SoundName);
        writer.WriteString(m_soundName.Str());
        close();
    }
    if (m_loop != base->m_loop) {
        open(KW_Loop);
        writer.WriteInteger(m_loop ? 1 : 0);
        close();
    }
    if (!SameSpread(m_cycle, base->m_cycle)) {
        open(KW_CycleTime);
        m_cycle.Write(writer);
        close();
    }
    if (!SameSpread(m_recovery, base->m_recovery)) {
        open(KW_RecoveryTime);
        m_recovery.Write(writer);
        close();
    }
    if (m_signals != base->m_signals) {
        open(KW_SignalDepend);
        writer.WriteString(GetSignalsText());
        close();
    }
    // A silenced or cycling sound's next start: drawn anew on the load it
    // would come at another time and take a draw the game never made.
    if (m_restartAt != 0 && (Scene::GetSaveContentMask() & Scene::SaveGameState)) {
        open(KW_RestartIn);
        // Stored as time left, not as a clock value: a start at 6200 saved at 5000 writes 1200.
        // One already due writes 0 and fires on the first quant event after the load.
        const int32_t left = m_restartAt - GetGameTime();
        WriteSavedMs(writer, left > 0 ? left : 0);
        close();
    }
    // A loop's next signal to the listeners around: a loop started anew on
    // the load would signal its start and then a whole period on.
    const int32_t signalAt = m_loopSignalAt != 0 ? m_loopSignalAt
                             : m_loop && m_channel != kNoChannel ? Device::Sound::NextSignalAt(m_channel)
                                                                 : 0;
    // A time loaded but not yet used by a refresh takes precedence over asking the device, so
    // saving again before that refresh keeps the beat.
    if (signalAt != 0 && (Scene::GetSaveContentMask() & Scene::SaveGameState)) {
        open(KW_SignalIn);
        const int32_t left = signalAt - GetGameTime();
        WriteSavedMs(writer, left > 0 ? left : 0);
        close();
    }
    writer.PopKeywords();
}

void eSpeakerExtender::Describe()
{
    // The results are joined with |= and not ||, because each property call must run even after an
    // earlier one reported a change. One restart at the end then covers any number of assignments.
    bool restart = DDA::PropertyBoolAttr("on", m_on, DDA::eAttributes(DDA::eAttributes::PathStep, true)).Assigned();
    restart |= DDA::PropertyResourceNameAttr("name", m_soundName, DDA::Browser("sound_browser")).Assigned();
    restart |= DDA::PropertyBool("loop", m_loop).Assigned();
    restart |= DDA::PropertyFloatSpread("cycle", m_cycle).Assigned();
    restart |= DDA::PropertyFloatSpread("recovery", m_recovery).Assigned();
    DDA::eAttributes signals = DDA::MakeEditorHint(&ListSignals, this);
    // The saved attribute follows the mask, so an empty signal list is marked as not to be saved.
    signals.Set(DDA::eAttributes::Saved, m_signals != 0);
    restart |= DDA::PropertyOps("signals", &m_signals, kSignalOps, signals).Assigned();
    if (restart)
        Restart();
    // Find and call share a branch because both need the arguments described; the switch itself
    // happens only once the call is reported done. An invoke brings a ready argument object
    // instead, and one of another type is ignored.
    switch (DDA::Function("Switch", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall: {
        eFunctionOn on;
        DescribeSwitchArguments(on);
        if (DDA::IsCallDone())
            Switch(on.mode);
        break;
    }
    case DDA::FunctionInvoke:
        if (const eFunctionOn* on = dynamic_cast<const eFunctionOn*>(DDA::InvokedObject()))
            Switch(on->mode);
        break;
    default:
        break;
    }
}

void eSpeakerExtender::Switch(int mode)
{
    const bool on = mode != 0;
    // Switching to the state it already has must not restart, or a repeated "on" would cut the
    // playing sound and begin it again. Switching off also goes through Restart, which stops the
    // sound and then returns because m_on is false.
    if (on == m_on)
        return;
    m_on = on;
    Restart();
}

void eSpeakerExtender::OnEvent(const eEntityEvent& event)
{
    switch (event.event) {
    // Besides starting the sound, a refresh brings the entity's listening state in line with the
    // mask, which matters when the signals were loaded before the speaker had an owner.
    case eGameEntity::EventRefresh:
        Subscribe(Scene::kLayerVisibilityEvent);
        if (m_owner)
            m_owner->SetListening(m_signals != 0);
        // A loaded speaker that waited for its next start goes on waiting; a
        // loaded loop sounds on without a start signal, on its saved beat.
        if (m_restartLoaded && m_restartAt != 0)
            Stop(false);
        else if (m_loopSignalAt != 0 && m_loop && m_on && !m_soundName.IsEmpty() && m_owner)
            Resume();
        else
            Restart();
        // Both load marks are dropped only after the choice above, since Resume still reads
        // m_loopSignalAt. Later refreshes then take the ordinary Restart.
        m_restartLoaded = false;
        m_loopSignalAt = 0;
        ApplyLayerVisibility();
        break;
    case eGameEntity::EventDestroyed:
        Stop();
        break;
    case eGameEntity::EventSignal: {
        const auto* signal = reinterpret_cast<const Scene::eSignalRecord*>(event.parameter);
        // The range test comes before the shift, because shifting a 32-bit value by 32 or more, or
        // by a negative count, is undefined.
        if (!signal || signal->kind < 0 || signal->kind >= 32 || !(m_signals & (1u << signal->kind)))
            break;
        // Stop comes first because it may clear m_restartAt, which would undo the recovery just
        // armed. Another signal during the recovery draws a new delay and replaces the old time.
        // With a recovery centre of 0 or less, as by default, nothing is armed and a cycling sound
        // stays silent until something else restarts it.
        Stop();
        if (m_recovery.centre > 0.0f)
            ArmRestart(m_recovery);
        break;
    }
    case eGameEntity::EventActive:
        if (m_owner && !m_owner->IsInactive())
            ApplyLayerVisibility();
        break;
    case eGameEntity::EventQuant:
        if (m_restartAt != 0 && GetGameTime() >= m_restartAt) {
            // Cleared before Restart, which may arm the next cycle; clearing afterwards would wipe
            // that and end the repetition after one shot. Without a cycle the time stays 0, so the
            // start fires once.
            m_restartAt = 0;
            Restart();
        }
        break;
    default:
        break;
    }
}

void eSpeakerExtender::OnEvent(eEventMessage& message)
{
    if (message.id == Scene::kLayerVisibilityEvent)
        ApplyLayerVisibility();
}

void eSpeakerExtender::Restart()
{
    Stop();
    if (!m_on || m_soundName.IsEmpty() || !m_owner)
        return;
    const Vector3 at = m_owner->GetPosition();
    m_channel = m_loop ? Device::Sound::Play3DLooped(m_soundName.Str(), at) : Device::Sound::Play3D(m_soundName.Str(), at);
    // The cycle counts from the start of the sound, not from its end, so a cycle shorter than the
    // sound cuts it off at the next Restart. It is armed even when the start gave no channel, so a
    // failed shot is tried again.
    if (!m_loop && m_cycle.centre > 0.0f)
        ArmRestart(m_cycle);
}

// The caller must have checked that there is an owner and a sound name; neither is tested here.
// Stop leaves m_loopSignalAt alone, so the saved time is still there for the device call.
void eSpeakerExtender::Resume()
{
    Stop();
    m_channel = Device::Sound::Resume3DLooped(m_soundName.Str(), m_owner->GetPosition(), nullptr, m_loopSignalAt);
}

void eSpeakerExtender::Stop(bool disarm)
{
    const int32_t channel = m_channel;
    m_channel = kNoChannel;
    if (channel != kNoChannel)
        Device::Sound::Stop(channel);
    // Only a single sound with a positive cycle is disarmed. A start armed by the recovery of a
    // loop, or of a single sound without a cycle, survives a Stop.
    if (disarm && !m_loop && m_cycle.centre > 0.0f)
        m_restartAt = 0;
}

void eSpeakerExtender::ArmRestart(const eFloatSpread& delay)
{
    // The delay only times a sound: drawn from the local generator, so that
    // a radio left on leaves the game's own sequence as it was. The time it
    // gives is kept in the saved game all the same.
    float seconds = delay.centre;
    // Maps the generator's step to a factor around 0: step 0 gives just above -1 and 16777215 just
    // below 1. With centre 10 and spread 2, step 12582912 gives about 0.5 and so about 11 seconds.
    // A spread of 0 takes no draw at all.
    if (delay.spread != 0.0f)
        seconds += delay.spread * ((float(int32_t(XRnd::local.Step()) - 8388608) + 0.5f) / 8388608.0f);
    // A spread larger than the centre can make the delay negative; the time then lies in the past
    // and the start comes at the next quant event.
    const int32_t at = GetGameTime() + SecondsToMs(seconds);
    // 0 means unarmed.
    m_restartAt = at != 0 ? at : 1;
}

void eSpeakerExtender::SetSignals(const std::string& text)
{
    m_signals = MaskOf(text);
    // While loading there may be no owner yet; the refresh event sets the listening state from the
    // mask then.
    if (m_owner)
        m_owner->SetListening(m_signals != 0);
}

std::string eSpeakerExtender::GetSignalsText() const
{
    return TextOf(m_signals);
}

void eSpeakerExtender::ApplyLayerVisibility()
{
    // Both conditions must hold for drawing: a non-zero layer value and a place that does not hide
    // the entity. Only the drawing is affected; the sound plays on either way.
    if (m_owner)
        m_owner->SetDrawn(Scene::GetCurrentManagerValue() != 0 && !IsHiddenByItsPlace(*m_owner));
}

// Null until RegisterSpeakerExtender has run.
const eSDLKeyword* SpeakerKeywords()
{
    return g_speakerKeywords;
}

void RegisterSpeakerExtender()
{
    // The keyword list doubles as the guard: the nodes are static storage linked into it, so a
    // second call must not link them again. Each node serves one keyword. The registration of the
    // extender itself lies outside the guard and is repeated on each call.
    if (!g_speakerKeywords) {
        eSDLKeyword::Register(g_nodes[0], g_speakerKeywords, "On", KW_On);
        eSDLKeyword::Register(g_nodes[1], g_speakerKeywords, "Loop", KW_Loop);
        eSDLKeyword::Register(g_nodes[2], g_speakerKeywords, "CycleTime", KW_CycleTime);
        eSDLKeyword::Register(g_nodes[3], g_speakerKeywords, "RecoveryTime", KW_RecoveryTime);
        eSDLKeyword::Register(g_nodes[4], g_speakerKeywords, "SoundName", KW_SoundName);
        eSDLKeyword::Register(g_nodes[5], g_speakerKeywords, "SignalDepend", KW_SignalDepend);
        eSDLKeyword::Register(g_nodes[6], g_speakerKeywords, "RestartIn", KW_RestartIn);
        eSDLKeyword::Register(g_nodes[7], g_speakerKeywords, "SignalIn", KW_SignalIn);
    }
    RegisterExtender(g_speaker, "speaker", &eSpeakerExtender::Create);
}

// Releases the keywords only; the extender's own registration is not undone here.
void ReleaseSpeakerExtender()
{
    eSDLKeyword::Release(g_speakerKeywords);
}

} // namespace Entity
