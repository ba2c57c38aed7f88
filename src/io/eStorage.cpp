/*
 * Keeps what stands behind a repository key, a source of bytes and a cached resource, and turns
 * image names into names of files present. The base storage has no bytes; the file storage opens
 * streams on a disk path and takes its memory from one slot pool. Image names are resolved in
 * steps: a leading mark is expanded, the repository is listed by the resulting prefix, variants
 * are kept and an extension decides. The alias lookup and the search folder stack are process-wide
 * and must be set before a name that needs them is resolved.
 */
#include "io/eStorage.h"

#include "core/eReferenced.h"
#include "io/eIOStreamFile.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "platform/system/eFileSystem.h"

#include <new>

namespace IO {

eStorage::~eStorage()
{
    ReleaseResource();
}

std::unique_ptr<eStream> eStorage::Open(uint16_t)
{
    return nullptr;
}

eStorage* eStorage::CreateBlank() const
{
    return new eStorage();
}

std::string eStorage::GetWritePath(const std::string& key) const
{
    return key;
}

void eStorage::CopyFrom(const eStorage&)
{
}

// Takes over the caller's reference: none is added here, and ReleaseResource gives it up. The
// object already held is left alone, since releasing it first could destroy it. Null just empties
// the cache.
void eStorage::SetResource(eReferenced* resource)
{
    if (resource == m_resource)
        return;
    ReleaseResource();
    m_resource = resource;
    if (m_resource)
        m_resource->SetRefFlag(eReferenced::FlagHeldByRepository, true);
}

void eStorage::ReleaseResource()
{
    eReferenced* resource = m_resource;
    if (!resource)
        return;
    // The member and the flag are cleared before Release, which may destroy the object.
    m_resource = nullptr;
    resource->SetRefFlag(eReferenced::FlagHeldByRepository, false);
    resource->Release();
}

namespace {
// Never destroyed: storages may be deleted by other static destructors at exit.
eStoragePool& FileStoragePool()
{
    static eStoragePool* pool = new eStoragePool(sizeof(eFileStorage));
    return *pool;
}
} // namespace

std::unique_ptr<eStream> eFileStorage::Open(uint16_t mode)
{
    // The folder has to exist before the stream creates a file in it. A path without a slash has
    // no folder part, so nothing is made.
    if (mode & (STREAM_WRITE | STREAM_TRUNCATE)) {
        const std::string folder = SplitPath(m_path, SPLIT_FOLDER);
        if (!folder.empty())
            System::CreatePath(folder);
    }
    return std::make_unique<eFileStream>(m_path, mode);
}

int64_t eFileStorage::GetSize() const
{
    return Platform::FileSize(m_path);
}

eStorage* eFileStorage::CreateBlank() const
{
    return new eFileStorage();
}

std::string eFileStorage::GetWritePath(const std::string&) const
{
    return m_path;
}

void eFileStorage::CopyFrom(const eStorage& other)
{
    if (const eFileStorage* file = dynamic_cast<const eFileStorage*>(&other))
        m_path = file->m_path;
}

void* eFileStorage::operator new(size_t size)
{
    return FileStoragePool().Allocate(size);
}

void eFileStorage::operator delete(void* memory, size_t size)
{
    if (memory)
        FileStoragePool().Free(memory, size);
}

// Rounding up keeps each slot of a chunk aligned for any ordinary type: with an alignment of 16,
// 40 bytes become 55 / 16 * 16 = 48. The first chunk is made here, so Take can rely on there being
// a last one.
eStoragePool::eStoragePool(size_t slotSize)
    : m_objectSize(slotSize),
      m_slotSize((slotSize + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t))
{
    m_chunks.push_back({static_cast<uint8_t*>(::operator new(m_slotSize * CHUNK_SLOTS)), 0});
}

eStoragePool::~eStoragePool()
{
    for (Chunk& chunk : m_chunks)
        ::operator delete(chunk.slots);
}

// A derived class of another size goes to the global heap. Free repeats this test, so it must be
// given the size that was allocated.
void* eStoragePool::Allocate(size_t size)
{
    if (size == m_objectSize)
        return Take();
    return ::operator new(size);
}

void eStoragePool::Free(void* memory, size_t size)
{
    if (size == m_objectSize)
        Release(memory);
    else
        ::operator delete(memory);
}

void* eStoragePool::Take()
{
    // Freed slots go out again first, the latest one first. They are kept as chunk and slot
    // indices, so chunks may be appended but not reordered or removed.
    if (!m_free.empty()) {
        const auto [chunk, slot] = m_free.back();
        m_free.pop_back();
        return m_chunks[chunk].slots + size_t(slot) * m_slotSize;
    }
    if (m_chunks.back().count == CHUNK_SLOTS)
        m_chunks.push_back({static_cast<uint8_t*>(::operator new(m_slotSize * CHUNK_SLOTS)), 0});
    Chunk& last = m_chunks.back();
    return last.slots + (last.count++) * m_slotSize;
}

void eStoragePool::Release(void* slot)
{
    if (!slot)
        return;
    const uint8_t* at = static_cast<const uint8_t*>(slot);
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        const uint8_t* start = m_chunks[i].slots;
        if (at >= start && at < start + m_slotSize * CHUNK_SLOTS) {
            // The offset gives the slot back: with slots of 48 bytes, offset 96 is slot 2.
            m_free.emplace_back(uint32_t(i), uint32_t(size_t(at - start) / m_slotSize));
            return;
        }
    }
}

namespace {
std::vector<std::string>& SearchFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

TextureAliasLookup g_aliasLookup = nullptr;
} // namespace

TextureAliasLookup SetTextureAliasLookup(TextureAliasLookup lookup)
{
    TextureAliasLookup previous = g_aliasLookup;
    g_aliasLookup = lookup;
    return previous;
}

void PushSearchFolder(const std::string& folder)
{
    SearchFolders().push_back(folder);
}

void PopSearchFolder(const std::string&)
{
    if (!SearchFolders().empty())
        SearchFolders().pop_back();
}

void ResetSearchFolders()
{
    SearchFolders().clear();
}

void ExpandImageName(std::string& name)
{
    // The alias goes first, so its value may itself begin with '$' and be expanded below.
    if (!name.empty() && name[0] == '#' && g_aliasLookup) {
        std::string value;
        if (g_aliasLookup(eResourceName(name.substr(1)).Str(), value))
            name = value;
    }
    if (!name.empty() && name[0] == '$') {
        const std::string top = SearchFolders().empty() ? std::string() : SearchFolders().back();
        // Two characters are dropped, the '$' and the one after it: with "/a/" on top of the
        // stack, "$/b" becomes "/a/b". No separator is added, so the folder must bring its own.
        name = top + (name.size() > 2 ? name.substr(2) : std::string());
        NormalizePath(name);
    }
}

bool IsImageVariant(const std::string& candidate, const std::string& base)
{
    const std::string candidateBase = SplitPath(candidate, SPLIT_BASE_NAME);
    if (candidateBase == base)
        return true;
    if (candidate.compare(0, 11, "/interface/") != 0 && candidate.compare(0, 5, "/map/") != 0)
        return false;
    const size_t c = candidateBase.size();
    const size_t r = base.size();
    const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    // In these two folders a name ending in two digits also counts. For base "icon", "icon_01" and
    // "icon01" pass, while "icon123" is three characters longer without the '_' and fails.
    if (c > 3 && digit(candidateBase[c - 1]) && digit(candidateBase[c - 2])) {
        if (c == r + 3 && candidateBase[r] != '_')
            return false;
        return true;
    }
    return false;
}

std::optional<std::string> PickByExtension(const std::vector<std::string>& candidates,
                                           const std::vector<std::string>& extensions)
{
    std::optional<std::string> result;
    for (const std::string& extension : extensions)
        for (const std::string& candidate : candidates)
            if (SplitPath(candidate, SPLIT_EXTENSION) == extension) {
                result = candidate;
                // Leaves the inner loop only, so a later extension in the list replaces an earlier
                // match: with both .ebm and .tex present, the .tex name is returned.
                break;
            }
    return result;
}

std::optional<std::string> ResolveFileName(const std::string& name, bool* isRawImage)
{
    if (isRawImage)
        *isRawImage = false;
    if (name.empty())
        return std::nullopt;
    std::string expanded = name;
    ExpandImageName(expanded);
    const std::string base = SplitPath(expanded, SPLIT_BASE_NAME);
    std::vector<std::string> kept;
    // The finder matches by prefix alone, so "/x/icon" also lists "/x/iconic.tga"; the variant
    // test drops it.
    for (eFileFinder finder(expanded, std::string()); finder.IsFound(); finder.Next())
        if (IsImageVariant(finder.GetName(), base))
            kept.push_back(finder.GetName());
    if (std::optional<std::string> header = PickByExtension(kept, {".ebm", ".tex"}))
        return header;
    if (std::optional<std::string> image = PickByExtension(kept, {".dds", ".tga", ".bmp", ".jpg"})) {
        if (isRawImage)
            *isRawImage = true;
        // The expanded name gets the picked extension, not the candidate's own name: "/map/a"
        // matched by "/map/a_01.tga" gives "/map/a.tga".
        return expanded + SplitPath(*image, SPLIT_EXTENSION);
    }
    return std::nullopt;
}

bool FileExists(const std::string& name)
{
    return ResolveFileName(name).has_value();
}

} // namespace IO
