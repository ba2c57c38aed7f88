/*
 * Turns the files below "/sound/" into folders of playable sounds with settings. Load copies the
 * parent's settings, lists the folder's own files and lets ReadSettings apply a "folder.set";
 * PickFile then chooses among the listed records. The keyword list must be registered before a
 * folder with settings is loaded, and the manager must already hold the "default" loudness. Each
 * file record points back to its folder, so a loaded folder must stay at its address.
 */
#include "device/eDeviceSoundChannel.h"

#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "core/eTag.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "device/eDeviceSoundManager.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"

#include <utility>

namespace Device::Sound {

namespace {

enum : int32_t {
    KeywordTag = 237,
    KeywordDistance = 238,
    KeywordSignal = 239,
    KeywordVolume = 240,
    KeywordSignalPeriod = 241,
    KeywordMinDistance = 242,
    KeywordMaxDistance = 243,
    KeywordLoudness = 244,
};

eSDLKeyword* g_keywords = nullptr;
// The list is linked through these static nodes, so there must be at least as many as kKeywords
// has entries.
eSDLKeyword g_keywordNodes[8];

constexpr std::pair<const char*, int32_t> kKeywords[] = {
    {"Tag", KeywordTag},
    {"Distance", KeywordDistance},
    {"Signal", KeywordSignal},
    {"Volume", KeywordVolume},
    {"SignalPeriod", KeywordSignalPeriod},
    {"MinDistance", KeywordMinDistance},
    {"MaxDistance", KeywordMaxDistance},
    {"Loudness", KeywordLoudness},
};

std::string SoundPath(const std::string& name)
{
    std::string path = "/sound/" + name;
    IO::NormalizePath(path);
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

} // namespace

int ChannelFromTag(const eTag& tag)
{
    static const eTag names[] = {"effects", "emotions", "speech", "environment"};
    for (int i = 0; i < 4; ++i)
        if (tag == names[i])
            return i;
    return 4;
}

std::string eSoundFolder::eFile::GetPath() const
{
    std::string path = folder->path + name + ".wav";
    IO::NormalizePath(path);
    return path;
}

// Loading is meant for a fresh folder, as files are appended to the list. Pointers to records may
// be taken only afterwards, because push_back can move them.
void eSoundFolder::Load(const std::string& name, const eSoundFolder* parent)
{
    if (parent) {
        channel = parent->channel;
        minDistance = parent->minDistance;
        maxDistance = parent->maxDistance;
        signalPeriod = parent->signalPeriod;
        priority = parent->priority;
        signal = parent->signal;
    }
    path = SoundPath(name);
    for (IO::eFileFinder finder(path, ""); finder.IsFound(); finder.Next()) {
        const std::string& found = finder.GetName();
        // The finder can also report files from deeper folders; those belong to folders of their
        // own.
        if (IO::SplitPath(found, IO::SPLIT_FOLDER) != path)
            continue;
        if (IO::SplitPath(found, IO::SPLIT_FILE_NAME) == "folder.set") {
            eSDLReader reader(found, "sound");
            ReadSettings(reader);
        } else if (IO::SplitPath(found, IO::SPLIT_EXTENSION) == ".wav") {
            eFile file;
            file.folder = this;
            file.name = IO::SplitPath(found, IO::SPLIT_BASE_NAME);
            files.push_back(std::move(file));
        }
    }
    pickOrder.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        pickOrder[i] = int(i);
    shuffleCount = 0;
}

void eSoundFolder::ReadSettings(eSDLReader& reader)
{
    const eLoudness* standard = GetManager().FindLoudness("default", false);
    if (!standard)
        reader.RaiseError("eDeviceSoundChannel", 250, "No 'default' loudness in sound.set");
    // The distances restart from the default preset, so a folder with its own "folder.set" does
    // not keep its parent's distances, while settings it does not name stay inherited.
    minDistance = standard->minDistance;
    maxDistance = standard->maxDistance;

    reader.PushKeywords(FolderKeywords());
    // Blocks take effect in file order: a Distance after a Loudness replaces the preset's
    // distances but keeps its priority.
    while (reader.Peek(SDL::kBlockStart)) {
        switch (reader.OpenBlock(0)) {
        case KeywordTag:
            channel = ChannelFromTag(eTag(reader.ReadIdentifier(true)));
            break;
        case KeywordDistance:
            minDistance = reader.ReadFloat();
            maxDistance = reader.ReadFloat();
            break;
        case KeywordSignal:
            signal.Read(reader);
            break;
        case KeywordSignalPeriod: {
            // Checked as every duration read from text: its milliseconds fit an int.
            int32_t ms = 0;
            ReadDurationMs(reader, ms);
            signalPeriod = MsToSeconds(ms);
            break;
        }
        case KeywordMinDistance:
            minDistance = reader.ReadFloat();
            break;
        case KeywordMaxDistance:
            maxDistance = reader.ReadFloat();
            break;
        case KeywordLoudness: {
            // An unknown preset name falls back to the default, whose presence was checked above.
            const eLoudness* loudness = GetManager().FindLoudness(reader.ReadString(), true);
            minDistance = loudness->minDistance;
            maxDistance = loudness->maxDistance;
            priority = loudness->priority;
            break;
        }
        default: // Volume is not a folder setting
            reader.RaiseError("eDeviceSoundChannel", 281, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    reader.PopKeywords();
}

eSoundFolder::eFile* eSoundFolder::FindFile(const std::string& file)
{
    for (eFile& f : files)
        if (f.name == file)
            return &f;
    return nullptr;
}

eSoundFolder::eFile* eSoundFolder::PickFile(const std::string& file)
{
    if (files.empty())
        return nullptr;
    if (!file.empty())
        return FindFile(file);
    if (files.size() == 1)
        return &files[0];
    if (shuffleCount == 0)
        shuffleCount = int(files.size());
    // Cosmetic: the local generator, no tag.
    const uint32_t r = XRnd::local.Step();
    // The unpicked files are the first shuffleCount entries of pickOrder. With order 0, 1, 2,
    // count 3 and r = 7, j is 1; the swap gives 0, 2, 1, the count drops to 2 and file 1 is
    // returned. The next pick draws from 0 and 2. A new cycle draws from all again, so its first
    // file can equal the last one of the cycle before.
    const int j = int(r % uint32_t(shuffleCount));
    std::swap(pickOrder[size_t(shuffleCount - 1)], pickOrder[size_t(j)]);
    --shuffleCount;
    return &files[size_t(pickOrder[size_t(shuffleCount)])];
}

// Only files directly inside count, so a folder holding nothing but subfolders gives false.
bool IsSoundFolder(const std::string& name)
{
    std::string path = "/sound/";
    IO::NormalizePath(path);
    path += name;
    if (path.back() != '/')
        path += '/';
    for (IO::eFileFinder finder(path, ""); finder.IsFound(); finder.Next())
        if (IO::SplitPath(finder.GetName(), IO::SPLIT_FOLDER) == path)
            return true;
    return false;
}

void RegisterFolderKeywords()
{
    for (size_t i = 0; i < std::size(kKeywords); ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kKeywords[i].first, kKeywords[i].second);
}

const eSDLKeyword* FolderKeywords()
{
    return g_keywords;
}

void ReleaseFolderKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Device::Sound
