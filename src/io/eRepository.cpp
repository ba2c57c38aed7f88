#include "io/eRepository.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eReferenced.h"
#include "io/eIOStream.h"
#include "io/eIOStreamFile.h"
#include "io/eIOSystem.h"
#include "io/eResourceName.h"
#include "io/eStorage.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace IO {

namespace {
// The map's entries by the hash of their key, so a lookup reads a slot and
// the entry it names instead of walking some sixteen tree nodes; the map
// stays for everything that goes in key order. Open addressing, linear
// probes, the hash kept in the slot so a probe rarely touches another
// entry; an erase moves later slots of the run back, leaving no markers.
class eKeyIndex
{
public:
    using Entry = Repository::NameMap::value_type;

    // Eight bytes a step, inline: keys are paths of some 20 to 60 bytes, and
    // the library's byte hash costs a call and twice the steps. The index
    // lives only in memory, so nothing depends on the values.
    static uint64_t Hash(std::string_view key)
    {
        constexpr uint64_t M = 0x9E3779B97F4A7C15ull;
        const char* p = key.data();
        size_t n = key.size();
        uint64_t h = uint64_t(n) * M;
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            h = (h ^ word) * M;
            h ^= h >> 29;
        }
        if (n > 0) {
            // The last eight bytes again where there are eight, else one at a time.
            uint64_t word = 0;
            if (key.size() >= 8)
                std::memcpy(&word, key.data() + key.size() - 8, 8);
            else
                for (size_t i = 0; i < n; ++i)
                    word |= uint64_t(uint8_t(p[i])) << (8 * i);
            h = (h ^ word) * M;
        }
        h ^= h >> 32;
        h *= 0xD6E8FEB86659FD93ull;
        return h ^ (h >> 32);
    }

    Entry* Find(std::string_view key, uint64_t hash) const
    {
        if (m_count == 0)
            return nullptr;
        for (size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            const Slot& slot = m_slots[at];
            if (!slot.entry)
                return nullptr;
            if (slot.hash == hash && slot.entry->first == key)
                return slot.entry;
        }
    }
    // Room for one more entry; called before the map gains it, so a failed
    // allocation leaves the map and the index as they were.
    void MakeRoom()
    {
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            Grow();
    }
    // The entry is not in the index yet, and MakeRoom made room for it.
    void Insert(Entry* entry, uint64_t hash)
    {
        Place(entry, hash);
        ++m_count;
    }
    void Erase(const Entry* entry)
    {
        if (m_count == 0)
            return;
        size_t at = Hash(entry->first) & m_mask;
        while (m_slots[at].entry != entry) {
            if (!m_slots[at].entry)
                return;
            at = (at + 1) & m_mask;
        }
        // Later slots of the run whose home is not between the hole and
        // them move back into the hole.
        for (size_t next = (at + 1) & m_mask; m_slots[next].entry; next = (next + 1) & m_mask) {
            const size_t home = m_slots[next].hash & m_mask;
            if (((next - home) & m_mask) >= ((next - at) & m_mask)) {
                m_slots[at] = m_slots[next];
                at = next;
            }
        }
        m_slots[at] = Slot{};
        --m_count;
    }
    void Clear()
    {
        m_slots.clear();
        m_mask = 0;
        m_count = 0;
    }

private:
    struct Slot
    {
        uint64_t hash = 0;
        Entry* entry = nullptr;
    };

    void Place(Entry* entry, uint64_t hash)
    {
        size_t at = hash & m_mask;
        while (m_slots[at].entry)
            at = (at + 1) & m_mask;
        m_slots[at] = Slot{hash, entry};
    }
    void Grow()
    {
        std::vector<Slot> old(std::max<size_t>(m_slots.size() * 2, 64));
        old.swap(m_slots);
        m_mask = m_slots.size() - 1;
        for (const Slot& slot : old)
            if (slot.entry)
                Place(slot.entry, slot.hash);
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};

struct RepositoryState
{
    Repository::NameMap names;
    eKeyIndex index;
    std::vector<Repository::eMountHandler*> handlers;
    Repository::ResourceFactory factory = nullptr;
    uint64_t changes = 0;
};

// The key of a lookup, made in memory kept from the thread's last one: a
// lookup allocates nothing, and threads looking names up side by side each
// make theirs. Copied before anything that may look up again.
thread_local std::string t_lookupKey;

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

eKeyIndex::Entry* FindEntry(const std::string& key)
{
    return State().index.Find(key, eKeyIndex::Hash(key));
}

// Every erase from the map goes through here, so the index never names a
// deleted entry.
Repository::NameMap::iterator EraseEntry(Repository::NameMap::iterator it)
{
    RepositoryState& state = State();
    ++state.changes;
    state.index.Erase(&*it);
    return state.names.erase(it);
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

uint64_t ChangeCount()
{
    return State().changes;
}

void Register(eStorage* storage, const std::string& key)
{
    RepositoryState& state = State();
    ++state.changes;
    const uint64_t hash = eKeyIndex::Hash(key);
    eKeyIndex::Entry* found = state.index.Find(key, hash);
    if (!found) {
        std::unique_ptr<eStorage> owned(storage);
        state.index.MakeRoom();
        auto placed = state.names.emplace(key, std::move(owned)).first;
        state.index.Insert(&*placed, hash);
    } else if (found->second.get() != storage) { // filing a storage again must not delete it
        found->second.reset(storage);
    }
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
    MakeRepositoryKey(name, t_lookupKey);
    eKeyIndex::Entry* found = FindEntry(t_lookupKey);
    return found ? found->second.get() : nullptr;
}

bool Exists(const std::string& name)
{
    return FindStorage(name) != nullptr;
}

std::unique_ptr<eStream> Open(const std::string& name, uint16_t mode)
{
    // The key's making checks the name as the disk path's would; the disk
    // path itself is needed only to make a new file.
    MakeRepositoryKey(name, t_lookupKey);
    const bool writes = (mode & (STREAM_WRITE | STREAM_TRUNCATE)) != 0;
    eKeyIndex::Entry* found = FindEntry(t_lookupKey);
    if (found && !writes)
        return found->second->Open(mode);
    const std::string key = t_lookupKey;
    if (!found) {
        if (!writes)
            RAISE_FATAL(Core::format("File not found - %1%") % key);
        return RegisterFile(ExpandPath(name), key)->Open(mode);
    }
    // Writing a packed file files it as a loose one under the same key.
    const std::string writePath = found->second->GetWritePath(key);
    return RegisterFile(writePath, key)->Open(mode);
}

eReferenced* GetResource(const std::string& name)
{
    if (name.empty())
        RAISE_FATAL("Can't get resource with empty name");
    const std::string key = RepositoryKey(name);
    eKeyIndex::Entry* found = FindEntry(key);
    if (!found)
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
    NameMap& names = State().names;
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
            it = EraseEntry(it);
        return;
    }
    auto found = names.find(RepositoryKey(name));
    if (found != names.end())
        EraseEntry(found);
}

void Remap(const std::string& sourceKey, const std::string& targetKey)
{
    NameMap& names = State().names;
    auto found = names.find(sourceKey);
    if (found == names.end())
        RAISE_FATAL(Core::format("File is not found - %1%") % sourceKey);
    if (sourceKey == targetKey)
        return;
    eStorage* copy = found->second->CreateBlank();
    copy->CopyFrom(*found->second);
    Register(copy, targetKey);
    if (auto source = names.find(sourceKey); source != names.end())
        EraseEntry(source);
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
    NameMap& names = State().names;
    for (auto it = names.begin(); it != names.end();) {
        eStorage& storage = *it->second;
        if (storage.GetResource() && storage.GetResource()->GetRefCount() < 2)
            storage.ReleaseResource();
        if (!storage.GetResource() && storage.IsDisposable())
            it = EraseEntry(it);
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
    ++State().changes;
    State().index.Clear();
    State().names.clear();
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
