/*
 * Owns the live options records, one slot for each options file, and the backups that let an edit
 * be cancelled. A record is made when it is first asked for or loaded. Making or freeing one
 * raises a generation number, by which holders of cached bindings notice that their record is
 * gone. Backups and restores copy values while the record is not marked live, so that the copying
 * does not act on the engine.
 */
#include "profile/eOptionSections.h"

#include "data/eDDAService.h"
#include "profile/eGameProgress.h"
#include "profile/eKeys.h"
#include "profile/eOptions.h"
#include "profile/eSettings.h"

#include <memory>

namespace User {

// The four flags stay set until ClearOptionChangeFlags takes them back together.
bool VideoModeChanged = false;
bool TextureDetailChanged = false;
bool SoundDeviceChanged = false;
bool ModsChanged = false;

namespace {

// The order must match the file indices: Live casts the record in a slot to a type without
// checking it, so swapped rows would give a keys record out as options.
const eOptionsFileEntry kFiles[OptionsFileCount] = {
    {eOptions::kFileName, MaskOptions},
    {eKeys::kFileName, MaskKeys},
    {eSettings::kFileName, MaskSettings},
    {eGameProgress::kFileName, MaskGameProgress},
};

struct eRecords
{
    std::unique_ptr<eOptionsServer> live[OptionsFileCount];
    std::unique_ptr<eOptions> optionsBackup;
    std::unique_ptr<eKeys> keysBackup;
    // Starts at 1 so that a holder whose own number starts at 0 does not match before its first
    // binding.
    unsigned generation = 1;
};

eRecords& Records()
{
    static eRecords records;
    return records;
}

// Never fails for want of a load: an empty slot gets a record with default values. The reference
// lasts until that slot is recreated or FreeOptions runs.
template <class T> T& Live(int index)
{
    std::unique_ptr<eOptionsServer>& record = Records().live[index];
    if (!record) {
        record.reset(CreateOptionsSection(kFiles[index].fileName));
        ++Records().generation;
    }
    return static_cast<T&>(*record);
}

// The copy must not reach the engine through the setters.
void CopyInto(eOptionsServer& live, eOptionsServer& backup)
{
    if (live.live)
        SetLive(live, false);
    DDA::Copy(live, backup);
    SetLive(live, true);
}

} // namespace

const eOptionsFileEntry& GetOptionsFile(int index)
{
    return kFiles[index];
}

// The caller owns the new record; an unknown file name gives null.
eOptionsServer* CreateOptionsSection(const std::string& fileName)
{
    if (fileName == eOptions::kFileName)
        return new eOptions;
    if (fileName == eKeys::kFileName)
        return new eKeys;
    if (fileName == eSettings::kFileName)
        return new eSettings;
    if (fileName == eGameProgress::kFileName)
        return new eGameProgress;
    return nullptr;
}

bool LoadOptionsSection(int index, const std::string& folder, bool recreate)
{
    std::unique_ptr<eOptionsServer>& record = Records().live[index];
    // Without recreate an existing record is kept and the file is read over it, which is how a
    // player's file is laid over the default profile's values.
    if (recreate || !record) {
        record.reset(CreateOptionsSection(kFiles[index].fileName));
        ++Records().generation;
    }
    return LoadOptionsFile(*record, folder, kFiles[index].fileName);
}

void LoadOptionsSections(const std::string& folder, int mask, bool recreate)
{
    for (int i = 0; i < OptionsFileCount; ++i)
        if (mask & kFiles[i].mask)
            LoadOptionsSection(i, folder, recreate);
}

std::unique_ptr<eOptionsServer> LoadOptionsRecord(int index, const std::string& folder)
{
    std::unique_ptr<eOptionsServer> record(CreateOptionsSection(kFiles[index].fileName));
    // This record stands apart from the live ones, so the live mark is taken off after a load. A
    // failed load still returns a record, not null.
    if (LoadOptionsFile(*record, folder, kFiles[index].fileName))
        SetLive(*record, false);
    return record;
}

bool SaveOptionsSection(int index, const std::string& folder)
{
    eOptionsServer* record = GetLiveRecord(index);
    // Nothing was loaded for this slot, so a record with default values is made and written.
    if (!record)
        record = &Live<eOptionsServer>(index);
    return SaveOptionsFile(*record, folder, kFiles[index].fileName);
}

bool SaveOptionsSections(const std::string& folder, int mask)
{
    bool all = true;
    // The save stands left of && so that it runs even after an earlier one failed; the other way
    // round, one failure would skip the remaining files.
    for (int i = 0; i < OptionsFileCount; ++i)
        if (mask & kFiles[i].mask)
            all = SaveOptionsSection(i, folder) && all;
    return all;
}

eOptionsServer* BackupOptions(int mask)
{
    eRecords& records = Records();
    eOptionsServer* last = nullptr;
    if (mask & MaskOptions) {
        // Every value, not only the saved ones: an empty mods list or an
        // option hidden by another is part of what a cancel must give back.
        if (!records.optionsBackup)
            records.optionsBackup = std::make_unique<eOptions>();
        *records.optionsBackup = LiveOptions();
        // The assignment can bring the live mark along, and a backup must not act on the engine.
        SetLive(*records.optionsBackup, false);
        last = records.optionsBackup.get();
    }
    if (mask & MaskKeys) {
        if (!records.keysBackup)
            records.keysBackup = std::make_unique<eKeys>();
        DDA::Copy(*records.keysBackup, LiveKeyBindings());
        last = records.keysBackup.get();
    }
    // With both masks given this is the keys backup, with neither it is null. The records keep
    // ownership.
    return last;
}

void RestoreOptions(int mask)
{
    eRecords& records = Records();
    // The backup is not used up, so it can be restored again until the next backup overwrites it.
    // Without a backup the section is left alone.
    if ((mask & MaskOptions) && records.optionsBackup) {
        // A plain copy of the values: nothing passes through the setters.
        eOptions& live = LiveOptions();
        if (live.live)
            SetLive(live, false);
        live = *records.optionsBackup;
        SetLive(live, true);
    }
    if ((mask & MaskKeys) && records.keysBackup)
        CopyInto(LiveKeyBindings(), *records.keysBackup);
}

void ValidateOptions()
{
    // Only records that exist are validated; empty slots are not filled for it.
    for (std::unique_ptr<eOptionsServer>& record : Records().live)
        if (record)
            record->Validate();
}

void FreeOptions()
{
    eRecords& records = Records();
    for (std::unique_ptr<eOptionsServer>& record : records.live)
        record.reset();
    records.optionsBackup.reset();
    records.keysBackup.reset();
    // One step is enough for all slots, since holders only compare for a difference. The next
    // access through Live starts again from default values.
    ++records.generation;
}

eOptionsServer* GetLiveRecord(int index)
{
    // Unlike LiveOptions and its siblings this creates nothing and gives null for an empty slot.
    return Records().live[index].get();
}

unsigned LiveRecordsGeneration()
{
    return Records().generation;
}

void ClearOptionChangeFlags()
{
    VideoModeChanged = false;
    TextureDetailChanged = false;
    SoundDeviceChanged = false;
    ModsChanged = false;
}

eOptions& LiveOptions()
{
    return Live<eOptions>(OptionsFile);
}

eKeys& LiveKeyBindings()
{
    return Live<eKeys>(KeysFile);
}

eSettings& LiveSettings()
{
    return Live<eSettings>(SettingsFile);
}

eGameProgress& LiveGameProgress()
{
    return Live<eGameProgress>(GameProgressFile);
}

} // namespace User
