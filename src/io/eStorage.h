// Storages: what the repository files under a key.
//
// A storage knows where one file's bytes live and how to open them, and
// holds the resource made from them (a counted object carrying the
// held-by-repository flag while cached here). The base has no bytes (a
// resource made in memory); eFileStorage is a loose disk file;
// eFileStorageAbstract is a file storage a purge may drop. File storages
// come from a chunked pool: a mounted game files tens of thousands of them.
// Storages are owned by the repository; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class eReferenced;

namespace IO {

class eStream;

class eStorage
{
public:
    eStorage() = default;
    eStorage(const eStorage&) = delete;
    eStorage& operator=(const eStorage&) = delete;
    virtual ~eStorage();

    // A stream owned by the caller, or null when there are no bytes.
    virtual std::unique_ptr<eStream> Open(uint16_t mode);
    virtual eStorage* CreateBlank() const;
    virtual std::string GetWritePath(const std::string& key) const;
    virtual void CopyFrom(const eStorage& other);
    virtual bool IsDisposable() const { return true; }
    virtual std::string GetOrigin() const { return std::string(); }
    // The byte count, known without opening the bytes; -1 when unknown.
    virtual int64_t GetSize() const { return -1; }

    eReferenced* GetResource() const { return m_resource; }
    // Takes over the creator's reference and marks the object held.
    void SetResource(eReferenced* resource);
    void ReleaseResource();

private:
    eReferenced* m_resource = nullptr;
};

class eFileStorage : public eStorage
{
public:
    explicit eFileStorage(std::string path = std::string()) : m_path(std::move(path)) {}

    std::unique_ptr<eStream> Open(uint16_t mode) override;
    eStorage* CreateBlank() const override;
    std::string GetWritePath(const std::string& key) const override;
    void CopyFrom(const eStorage& other) override;
    bool IsDisposable() const override { return false; }
    std::string GetOrigin() const override { return m_path; }
    int64_t GetSize() const override;

    const std::string& GetPath() const { return m_path; }

    static void* operator new(size_t size);
    static void operator delete(void* memory, size_t size);

private:
    std::string m_path;
};

// An image wrapped into a bitmap header: a purge may drop it.
class eFileStorageAbstract : public eFileStorage
{
public:
    using eFileStorage::eFileStorage;
    bool IsDisposable() const override { return true; }
};

// Slots of one size in chunks of 32,768; released slots come back last-first.
class eStoragePool
{
public:
    static constexpr size_t CHUNK_SLOTS = 32768;

    explicit eStoragePool(size_t slotSize);
    ~eStoragePool();
    eStoragePool(const eStoragePool&) = delete;
    eStoragePool& operator=(const eStoragePool&) = delete;

    void* Take();
    void Release(void* slot);
    size_t GetChunkCount() const { return m_chunks.size(); }

    // For the pooled class's operator new and delete: blocks of the size the
    // pool was made for use its slots, a derived class's larger ones the heap.
    void* Allocate(size_t size);
    void Free(void* memory, size_t size);

private:
    struct Chunk
    {
        uint8_t* slots;
        size_t count;
    };
    size_t m_objectSize;
    size_t m_slotSize;
    std::vector<Chunk> m_chunks;
    std::vector<std::pair<uint32_t, uint32_t>> m_free;
};

// Name-variant search for names without a known extension.
std::optional<std::string> ResolveFileName(const std::string& name, bool* isRawImage = nullptr);
bool FileExists(const std::string& name);
void PushSearchFolder(const std::string& folder);
void PopSearchFolder(const std::string& folder);
void ResetSearchFolders();
bool IsImageVariant(const std::string& candidate, const std::string& base);
void ExpandImageName(std::string& name);
std::optional<std::string> PickByExtension(const std::vector<std::string>& candidates,
                                           const std::vector<std::string>& extensions);

// Texture aliases ("#name") are the image module's table; until it installs
// its lookup, no alias is known.
using TextureAliasLookup = bool (*)(const std::string& name, std::string& value);
TextureAliasLookup SetTextureAliasLookup(TextureAliasLookup lookup);

} // namespace IO
