// Sound channels, loudness presets and sound folders.
//
// A sound is named inside "/sound/": a folder (one of its ".wav" files is
// picked at random, each once per cycle) or a folder and a file. Every folder
// carries the settings of its sounds (channel, 3-D distances, priority, the
// scene signal their playing emits and its period), read from an optional
// "folder.set" in it and otherwise inherited from the parent folder as one
// block. Distances in "folder.set" are world units; loudness presets from
// "sound.set" are metres, scaled by 20 when read. Folders live in the sound
// manager's folder map, so an eFile record never moves while voices point at
// it. Main thread.
#pragma once

#include "scene/eSceneSignal.h"

#include <string>
#include <vector>

class eSDLKeyword;
class eSDLReader;
class eTag;

namespace Device::Sound {

constexpr int ChannelCount = 5;
// "effects" 0, "emotions" 1, "speech" 2, "environment" 3, any other tag 4.
int ChannelFromTag(const eTag& tag);

struct eLoudness
{
    std::string name;
    float minDistance = 0.0f; // world units
    float maxDistance = 0.0f;
    int priority = -1;
};

class eSoundFolder
{
public:
    struct eFile
    {
        eSoundFolder* folder = nullptr;
        std::string name; // without extension, as the repository lists it
        int admitted = 0; // voices admitted in the current scheduling pass
        int admittedMs[2] = {0, 0};

        std::string GetPath() const;
    };

    // Copies the parent's settings, then lists the folder's own files and
    // reads its "folder.set".
    void Load(const std::string& name, const eSoundFolder* parent);
    void ReadSettings(eSDLReader& reader);

    // An exact (case-sensitive) name, or with none a random file: every file
    // once in each cycle of as many picks as there are files.
    eFile* PickFile(const std::string& file);
    eFile* FindFile(const std::string& file);

    // Inherited settings, copied from the parent as one block.
    int channel = 4;
    float minDistance = 0.0f;
    float maxDistance = 100.0f;
    float signalPeriod = -1.0f; // seconds; <= 0 none
    int priority = -1;
    Scene::eSignal signal;

    std::string path; // "/sound/" + name, ending with '/'
    std::vector<eFile> files;
    std::vector<int> pickOrder;
    int shuffleCount = 0;
};

// Whether the name is a folder of the sound tree (it holds some file
// directly). The name is not normalised.
bool IsSoundFolder(const std::string& name);

// The keyword list of "folder.set", registered with the sound variables;
// the release empties it.
void RegisterFolderKeywords();
void ReleaseFolderKeywords();
const eSDLKeyword* FolderKeywords();

} // namespace Device::Sound
