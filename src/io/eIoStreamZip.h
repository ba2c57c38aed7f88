// Zip packs: mounting their entries and reading them as streams.
//
// A pack is a zip archive read with minizip through the engine's own file
// callbacks, so its bytes always come through an engine stream: a plain file
// stream when the file starts with "PK", else the enciphered pack stream.
// All entry storages of a pack share one counted eZipInfo and its archive
// handle. An entry of up to 32,767 bytes is inflated whole when opened; a
// larger one gets its own archive handle and a 32 KB window, so any number of
// entries of one pack can be open at once. A failed inflate or a CRC
// mismatch sets the stream's error flag and is a fatal data error naming pack
// and entry: damaged bytes are never handed on. One thread at a time.
#pragma once

#include "core/eReferenced.h"
#include "io/eIOStream.h"
#include "io/eStorage.h"

#include <cstdint>
#include <memory>
#include <string>

struct zlib_filefunc64_def_s;

namespace IO {

class eZipInfo : public eReferenced
{
public:
    // "Cant open pak - %s" when the archive cannot be read.
    explicit eZipInfo(const std::string& packPath);
    ~eZipInfo() override;

    void* GetArchive() const { return m_archive; }
    // A second handle on the same archive, for an entry read of its own.
    void* OpenArchive() const;
    const std::string& GetPath() const { return m_path; }
    const std::string& GetFolder() const { return m_folder; }
    bool IsEncrypted() const { return m_encrypted; }

private:
    void* m_archive = nullptr;
    std::string m_path;
    std::string m_folder;
    bool m_encrypted = false;
};

// What one entry needs to be opened on its own.
struct eZipEntryRecord
{
    uint64_t directoryPosition = 0;
    uint64_t fileNumber = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
    uint32_t method = 0;
    std::string name;
};

class eZipStorage : public eStorage
{
public:
    eZipStorage() = default;
    eZipStorage(eZipInfo* pack, eZipEntryRecord record);
    ~eZipStorage() override;

    std::unique_ptr<eStream> Open(uint16_t mode) override;
    eStorage* CreateBlank() const override;
    std::string GetWritePath(const std::string& key) const override;
    void CopyFrom(const eStorage& other) override;
    bool IsDisposable() const override { return false; }
    std::string GetOrigin() const override;

    eZipInfo* GetPack() const { return m_pack; }
    const eZipEntryRecord& GetRecord() const { return m_record; }

    static void* operator new(size_t size);
    static void operator delete(void* memory, size_t size);

private:
    eZipInfo* m_pack = nullptr;
    eZipEntryRecord m_record;
};

class eZipStream : public eStream
{
public:
    static constexpr uint32_t WINDOW = 32768;

    eZipStream(eZipInfo& pack, const eZipEntryRecord& record);
    ~eZipStream() override;

    void Refill() override;
    void Skip(int64_t n) override;
    std::string GetStateText() const override;

private:
    void OpenEntry(void* archive);
    void CloseEntry();
    void Inflate(uint8_t* destination, uint64_t n);
    void Discard(uint64_t n);
    [[noreturn]] void DataError(const char* what);

    eRefPtr<eZipInfo> m_pack;
    eZipEntryRecord m_record;
    void* m_archive = nullptr;  // own handle of a windowed entry
    void* m_reading = nullptr;  // handle with the entry open for reading
    uint64_t m_inflated = 0;    // bytes delivered by the inflater so far
};

// Files every file entry of the pack under the mount point's folder.
void MountPack(const std::string& packPath, const std::string& mountPoint);

// The reader's callback table for a pack: plain or enciphered open by the
// pack's first two bytes.
void SetupPackCallbacks(const std::string& packPath, zlib_filefunc64_def_s& table);
eStream* PackFileOpen(const std::string& path, int mode);
eStream* PackFileOpenEncrypted(const std::string& path, int mode);
unsigned long PackFileRead(eStream& stream, void* destination, unsigned long count);
int PackFileClose(eStream* stream);

} // namespace IO
