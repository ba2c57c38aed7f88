// The repository: the one index of every file the engine can read.
//
// A process-wide ordered map from repository key (see RepositoryKey) to the
// storage that knows the file's bytes. Later registrations of a key replace
// earlier ones: that is how folders override packs, patches override both
// and mods override the game. Keys are compared byte-wise, so every key of
// a folder prefix lies together. Resources made from files are created once
// through the installed resource factory, cached in their storage and handed
// out as counted references. Reading may go on on several threads at once
// (look-ups, opens for reading, a pack's entries); registering, removing and
// the resources' cache stay with one thread while nothing reads.
#pragma once

#include "io/eIOStream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

class eReferenced;

namespace IO {

class eStorage;
class eFileStorage;

namespace Repository {

class eMountHandler
{
public:
    virtual ~eMountHandler() = default;
    virtual void OnRegister(const std::string& key) { (void)key; }
};

using NameMap = std::map<std::string, std::unique_ptr<eStorage>>;

// Files the storage under the key as given; a storage already there is deleted.
void Register(eStorage* storage, const std::string& key);
eFileStorage* RegisterFile(const std::string& diskPath, const std::string& key);
bool Exists(const std::string& name);
// Null when the storage has no bytes; "File not found - %1%" for a missing
// name opened for reading.
std::unique_ptr<eStream> Open(const std::string& name, uint16_t mode);
// One more reference for the caller, who releases it.
eReferenced* GetResource(const std::string& name);
void Remove(const std::string& name);
void Remap(const std::string& sourceKey, const std::string& targetKey);
std::optional<std::string> FindFileStorage(const std::string& name);
std::string GetDiskPath(const std::string& name);
eStorage* FindStorage(const std::string& name);
void Purge();
void ReleaseResources();
void Clear();
void Shutdown();
std::string Summary();
size_t Count();
void PushMountHandler(eMountHandler* handler);
void PopMountHandler();
// Clear plus an empty handler stack (tests).
void Reset();

// Makes the resource object for a name (the resource kinds install it);
// the object comes with its creator's reference.
using ResourceFactory = eReferenced* (*)(const std::string& name);
ResourceFactory SetResourceFactory(ResourceFactory factory);

const NameMap& GetNameMap();
// Moves with every registration and removal: a loader that holds entries
// of the map (GetNameMap) across other work sees whether they may be gone.
uint64_t ChangeCount();

} // namespace Repository

namespace System {
// Deletes the file (or, for a name ending in "/", the folder) on disk, then
// removes the name from the repository.
void Delete(const std::string& name);
}

// Keys under a folder prefix that end with a suffix, in key order.
class eFileFinder
{
public:
    eFileFinder(const std::string& folderName, const std::string& suffix);

    bool IsFound() const { return m_found; }
    bool IsEmptyAtStart() const { return m_emptyAtStart; }
    // The current key as a resource name ("/x.set" or "//key").
    const std::string& GetName() const { return m_name; }
    const std::string& GetKey() const;
    void Next();

private:
    void Seek();

    std::string m_prefix;
    std::string m_suffix;
    std::string m_name;
    Repository::NameMap::const_iterator m_position;
    bool m_found = false;
    bool m_emptyAtStart = false;
};

} // namespace IO
