/*
 * Describes, applies and repairs the sound options. A volume set on the live record goes straight
 * through the installed link to a volume group or media channel, while a changed rate, buffer
 * count or speaker configuration just raises SoundDeviceChanged. Validate holds the values against
 * fixed tables, the volume range and the driver's own list of speaker configurations. The link is
 * shared by the whole file and its entries are tested before use, so the record also works with no
 * sound side installed.
 */
#include "profile/eSoundOptions.h"

#include "core/eAnsiCase.h"
#include "data/eText.h"
#include "core/eTextHelpers.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "profile/eOptionSections.h"

namespace User {

namespace {

eSoundLink g_link;

// The entry with a null name ends the table; IsEntry walks until it meets one.
const DDA::eEnumName kRates[] = {{"11_khz", 11025}, {"22_khz", 22050}, {"44_khz", 44100}, {nullptr, 0}};
const DDA::eEnumName kBuffers[] = {{"8", 8}, {"16", 16}, {"32", 32}, {nullptr, 0}};
const char* const kVolumeNames[eSound::VolumeCount] = {"effects", "emotions", "environment",
                                                        "interface", "game_music", "narrator"};

int SpeakerConfigCount()
{
    // Both entries are needed, as a count without names could not be listed. The 0 given otherwise
    // empties the choice list and makes Validate leave the speaker configuration alone.
    return g_link.speakerConfigCount && g_link.speakerConfigName ? g_link.speakerConfigCount() : 0;
}

void ListSpeakerConfigs(DDA::eBrowseItems& list, void*, int)
{
    for (int i = 0; i < SpeakerConfigCount(); ++i)
        list.AddString(g_link.speakerConfigName(i));
}

bool IsEntry(const DDA::eEnumName* table, int value)
{
    for (; table->name; ++table)
        if (table->value == value)
            return true;
    return false;
}

void SetGroup(int group, float share)
{
    if (g_link.setVolumeGroup)
        g_link.setVolumeGroup(group, share);
}

void SetMedia(int channel, float share)
{
    if (g_link.setMediaChannel)
        g_link.setMediaChannel(channel, share);
}

} // namespace

void SetSoundLink(const eSoundLink& link)
{
    // The link is copied, so the caller's structure need not outlive the call.
    g_link = link;
}

const eSoundLink& GetSoundLink()
{
    return g_link;
}

void eSound::Describe()
{
    eOptionsServer::Describe();
    // Refreshed on every description: the driver may have changed since.
    const std::string adapter =
        g_link.adapterText ? g_link.adapterText() : std::string(Lang::GetText("options/audio/adapter_failed"));
    DDA::PropertyStringReadOnly("adapter", adapter.c_str(), DDA::eAttributes(DDA::eAttributes::Saved, false));

    // The old value is kept because a property can be set to what it already holds; only a real
    // change may ask for a restart of the sound device.
    const std::string oldSpeakers = speakerConfig;
    if (DDA::PropertyStringAttr("speaker_config", speakerConfig, DDA::BrowseAttr(&ListSpeakerConfigs, nullptr)) &&
        speakerConfig != oldSpeakers)
        OnSpeakerConfigChanged();
    const int oldRate = rate;
    if (DDA::PropertyEnumTable("rate", rate, kRates) && rate != oldRate)
        OnRateChanged();
    const int oldBuffers = buffers;
    if (DDA::PropertyEnumTable("buffers", buffers, kBuffers) && buffers != oldBuffers)
        OnBuffersChanged();
    if (DDA::eSectionScope section{"volume"}) {
        // Unlike the settings above, a volume is applied whenever it is set, even to the same
        // value.
        for (int i = 0; i < VolumeCount; ++i)
            if (DDA::PropertyFloat(kVolumeNames[i], volume[i]) && live)
                ApplyVolume(i);
    }
}

void eSound::ApplyVolume(int which) const
{
    // Turns the 0 to 100 scale into a share: 50 becomes 0.5.
    const float share = volume[which] * 0.01f;
    switch (which) {
    case Effects: SetGroup(0, share); break;
    case Emotions: SetGroup(1, share); break;
    case Environment:
        // Environment drives two volume groups, and Narrator below drives a media channel and a
        // group; both parts must get the same share or one option would sound at two levels.
        SetGroup(3, share);
        SetGroup(4, share);
        break;
    case Interface: SetMedia(2, share); break;
    case GameMusic: SetMedia(0, share); break;
    case Narrator:
        SetMedia(1, share);
        SetGroup(2, share);
        break;
    default: break;
    }
}

void eSound::OnRateChanged()
{
    // Records that are not live, such as those only being read or copied, must not raise the flag.
    if (live)
        SoundDeviceChanged = true;
}

void eSound::OnBuffersChanged()
{
    if (live)
        SoundDeviceChanged = true;
}

void eSound::OnSpeakerConfigChanged()
{
    if (live)
        SoundDeviceChanged = true;
}

void eSound::Validate()
{
    // With no configurations to compare with, the stored name is kept unchecked.
    if (const int count = SpeakerConfigCount()) {
        int found = -1;
        for (int i = 0; i < count && found < 0; ++i)
            if (Core::AnsiEqualNoCase(g_link.speakerConfigName(i), speakerConfig.c_str()))
                found = i;
        // No match falls back to the driver's first entry. A match that differs only in case is
        // not reported, but the record still takes over the driver's spelling.
        const std::string name = g_link.speakerConfigName(found < 0 ? 0 : found);
        if (found < 0)
            ReportRepair(*this, "sound/speaker_config", '"' + speakerConfig + '"', '"' + name + '"');
        speakerConfig = name;
    }
    if (!IsEntry(kRates, rate)) {
        ReportRepair(*this, "sound/rate", Core::IntToText(rate), "44100");
        rate = 44100;
    }
    if (!IsEntry(kBuffers, buffers)) {
        ReportRepair(*this, "sound/buffers", Core::IntToText(buffers), "16");
        buffers = 16;
    }
    for (int i = 0; i < VolumeCount; ++i) {
        // Written so that a value that is not a number is repaired too.
        if (!(volume[i] >= 0.0f && volume[i] <= 100.0f)) {
            // The report comes before the assignment, since it needs the old value for its text.
            ReportRepair(*this, (std::string("sound/volume/") + kVolumeNames[i]).c_str(),
                         Core::FloatToTextRounded(volume[i], 4), "50");
            volume[i] = 50.0f;
        }
    }
}

} // namespace User
