#include "profile/eOptionSections.h"

#include "data/eDDAService.h"
#include "profile/eGameProgress.h"
#include "profile/eKeys.h"
#include "profile/eOptions.h"
#include "profile/eSettings.h"

#include <memory>

namespace User {

bool VideoModeChanged = false;
bool TextureDetailChanged = false;
bool SoundDeviceChanged = false;
bool ModsChanged = false;

namespace {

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
    unsigned generation = 1;
};

eRecords& Records()
{
    static eRecords records;
    return records;
}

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

bool SaveOptionsSection(int index, const std::string& folder)
{
    eOptionsServer* record = GetLiveRecord(index);
    if (!record)
        record = &Live<eOptionsServer>(index);
    return SaveOptionsFile(*record, folder, kFiles[index].fileName);
}

bool SaveOptionsSections(const std::string& folder, int mask)
{
    bool all = true;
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
        // Only saved values travel, so the backup starts from the defaults:
        // a list emptied since the last backup must not come back on restore.
        if (!records.optionsBackup)
            records.optionsBackup = std::make_unique<eOptions>();
        else
            *records.optionsBackup = eOptions();
        DDA::Copy(*records.optionsBackup, LiveOptions());
        last = records.optionsBackup.get();
    }
    if (mask & MaskKeys) {
        if (!records.keysBackup)
            records.keysBackup = std::make_unique<eKeys>();
        DDA::Copy(*records.keysBackup, LiveKeyBindings());
        last = records.keysBackup.get();
    }
    return last;
}

void RestoreOptions(int mask)
{
    eRecords& records = Records();
    if ((mask & MaskOptions) && records.optionsBackup)
        CopyInto(LiveOptions(), *records.optionsBackup);
    if ((mask & MaskKeys) && records.keysBackup)
        CopyInto(LiveKeyBindings(), *records.keysBackup);
}

void ValidateOptions()
{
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
    ++records.generation;
}

eOptionsServer* GetLiveRecord(int index)
{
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
