#include "io/eRepository.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eReferenced.h"
#include "io/eIOStream.h"
#include "io/eIOStreamFile.h"
#include "io/eIOSystem.h"
#include "io/eResourceName.h"
#include "io/eStorage.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace IO {

namespace {
struct RepositoryState
{
    Repository::NameMap names;
    // The same keys hashed, for the lookups of one whole key: an ordered
    // lookup compares long common folder prefixes again at every level.
    // Every change of names goes through Insert, Erase and EraseAll.
    std::unordered_map<std::string_view, Repository::NameMap::iterator> index;
    std::vector<Repository::eMountHandler*> handlers;
    Repository::ResourceFactory factory = nullptr;

    Repository::NameMap::iterator Find(const std::string& key)
    {
        const auto found = index.find(std::string_view(key));
        return found == index.end() ? names.end() : found->second;
    }
    void Insert(const std::string& key, eStorage* storage)
    {
        const auto made = names.emplace(key, std::unique_ptr<eStorage>(storage)).first;
        index.emplace(std::string_view(made->first), made);
    }
    Repository::NameMap::iterator Erase(Repository::NameMap::iterator at)
    {
        index.erase(std::string_view(at->first));
        return names.erase(at);
    }
    void EraseAll()
    {
        index.clear();
        names.clear();
    }
};

// Never destroyed, so a static destructor that still uses the repository at
// exit finds it; Shutdown empties it in order.
RepositoryState& State()
{
    static RepositoryState* state = new RepositoryState();
    return *state;
}

bool HasPrefix(const std::string& key, const std::string& prefix)
{
    return key.compare(0, prefix.size(), prefix) == 0;
}

bool HasSuffix(const std::string& key, const std::string& suffix)
{
    return key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0;
}
} // namespace

namespace Repository {

ResourceFactory SetResourceFactory(ResourceFactory factory)
{
    ResourceFactory previous = State().factory;
    State().factory = factory;
    return previous;
}

const NameMap& GetNameMap()
{
    return State().names;
}

void Register(eStorage* storage, const std::string& key)
{
    RepositoryState& state = State();
    auto found = state.Find(key);
    if (found == state.names.end())
        state.Insert(key, storage);
    else if (found->second.get() != storage) // filing a storage again must not delete it
        found->second.reset(storage);
    if (!state.handlers.empty())
        state.handlers.back()->OnRegister(key);
}

eFileStorage* RegisterFile(const std::string& diskPath, const std::string& key)
{
    eFileStorage* storage = new eFileStorage(diskPath);
    Register(storage, key);
    return storage;
}

eStorage* FindStorage(const std::string& name)
{
    RepositoryState& state = State();
    auto found = state.Find(RepositoryKey(name));
    return found == state.names.end() ? nullptr : found->second.get();
}

bool Exists(const std::string& name)
{
    return FindStorage(name) != nullptr;
}

std::unique_ptr<eStream> Open(const std::string& name, uint16_t mode)
{
    // The key's making checks the name as the disk path's would; the disk
    // path itself is needed only to make a new file.
    const std::string key = RepositoryKey(name);
    const bool writes = (mode & (STREAM_WRITE | STREAM_TRUNCATE)) != 0;
    auto found = State().Find(key);
    if (found == State().names.end()) {
        if (!writes)
            RAISE_FATAL(Core::format("File not found - %1%") % key);
        return RegisterFile(ExpandPath(name), key)->Open(mode);
    }
    if (writes) {
        // A file from a pack is written as a loose file from now on.
        const std::string writePath = found->second->GetWritePath(key);
        return RegisterFile(writePath, key)->Open(mode);
    }
    return found->second->Open(mode);
}

eReferenced* GetResource(const std::string& name)
{
    if (name.empty())
        RAISE_FATAL("Can't get resource with empty name");
    const std::string key = RepositoryKey(name);
    auto found = State().Find(key);
    if (found == State().names.end())
        RAISE_FATAL(Core::format("Resource not found - %1%") % key);
    eStorage& storage = *found->second;
    if (!storage.GetResource()) {
        if (!State().factory)
            RAISE_FATAL(Core::format("No resource kinds are registered to create %1%") % name);
        eReferenced* resource = State().factory(name);
        if (!resource)
            RAISE_FATAL(Core::format("Resource not found - %1%") % key);
        storage.SetResource(resource);
    }
    eReferenced* resource = storage.GetResource();
    resource->AddRef();
    return resource;
}

void Remove(const std::string& name)
{
    RepositoryState& state = State();
    NameMap& names = state.names;
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
        const std::string prefix = RepositoryKey(name);
        // The empty prefix is the root of every name, another mod's files included.
        if (prefix.empty()) {
            Core::LogWarning(__FILE__, __LINE__,
                             Core::format("Removing \"%1%\" would remove every file: nothing is removed") % name);
            return;
        }
        auto it = names.lower_bound(prefix);
        while (it != names.end() && HasPrefix(it->first, prefix))
            it = state.Erase(it);
        return;
    }
    auto found = state.Find(RepositoryKey(name));
    if (found != names.end())
        state.Erase(found);
}

void Remap(const std::string& sourceKey, const std::string& targetKey)
{
    RepositoryState& state = State();
    auto found = state.Find(sourceKey);
    if (found == state.names.end())
        RAISE_FATAL(Core::format("File is not found - %1%") % sourceKey);
    if (sourceKey == targetKey)
        return;
    eStorage* copy = found->second->CreateBlank();
    copy->CopyFrom(*found->second);
    Register(copy, targetKey);
    // Found again: a mount handler may have changed the names meanwhile.
    if (auto source = state.Find(sourceKey); source != state.names.end())
        state.Erase(source);
}

std::optional<std::string> FindFileStorage(const std::string& name)
{
    if (const eFileStorage* file = dynamic_cast<const eFileStorage*>(FindStorage(name)))
        return file->GetPath();
    return std::nullopt;
}

std::string GetDiskPath(const std::string& name)
{
    if (std::optional<std::string> path = FindFileStorage(name))
        return *path;
    return ExpandPath(name);
}

void Purge()
{
    RepositoryState& state = State();
    NameMap& names = state.names;
    for (auto it = names.begin(); it != names.end();) {
        eStorage& storage = *it->second;
        if (storage.GetResource() && storage.GetResource()->GetRefCount() < 2)
            storage.ReleaseResource();
        if (!storage.GetResource() && storage.IsDisposable())
            it = state.Erase(it);
        else
            ++it;
    }
}

void ReleaseResources()
{
    for (auto& [key, storage] : State().names)
        storage->ReleaseResource();
}

void Clear()
{
    State().EraseAll();
}

void Shutdown()
{
    ReleaseResources();
    Clear();
    DeleteBackups();
}

std::string Summary()
{
    return Core::format("Repository: %d resources") % int(State().names.size());
}

size_t Count()
{
    return State().names.size();
}

void PushMountHandler(eMountHandler* handler)
{
    State().handlers.push_back(handler);
}

void PopMountHandler()
{
    if (!State().handlers.empty())
        State().handlers.pop_back();
}

void Reset()
{
    Clear();
    State().handlers.clear();
}

} // namespace Repository

namespace System {
void Delete(const std::string& name)
{
    const std::string path = ExpandPath(name);
    if (!name.empty() && (name.back() == '/' || name.back() == '\\'))
        DeleteFolder(path, true);
    else
        DeleteFile(path);
    Repository::Remove(name);
}
} // namespace System

eFileFinder::eFileFinder(const std::string& folderName, const std::string& suffix)
    : m_prefix(RepositoryKey(folderName)), m_suffix(suffix)
{
    NormalizePath(m_suffix);
    m_position = State().names.lower_bound(m_prefix);
    Seek();
    m_emptyAtStart = !m_found;
}

const std::string& eFileFinder::GetKey() const
{
    static const std::string none;
    return m_found ? m_position->first : none;
}

void eFileFinder::Seek()
{
    const Repository::NameMap& names = State().names;
    while (m_position != names.end()) {
        const std::string& key = m_position->first;
        if (!m_prefix.empty() && !HasPrefix(key, m_prefix))
            break;
        if (m_suffix.empty() || (key.size() > m_suffix.size() && HasSuffix(key, m_suffix))) {
            m_found = true;
            m_name = MakeResourceName(key);
            return;
        }
        ++m_position;
    }
    m_found = false;
    m_name.clear();
    m_position = names.end();
}

void eFileFinder::Next()
{
    if (m_position == State().names.end())
        return;
    ++m_position;
    Seek();
}

} // namespace IO
