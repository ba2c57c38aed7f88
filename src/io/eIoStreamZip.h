// Zip packs: mounting their entries and reading them as streams.
//
// A pack is a zip archive opened with minizip through the engine's own file
// callbacks, so its bytes always come through an engine stream: a plain file
// stream when the file starts with "PK", else the enciphered pack stream.
// The pack is opened once, at mount time; its directory is read there, Zip64
// sizes and offsets included, and every entry stream reads its bytes from
// that one archive stream, placing it before each read, so opening an entry
// costs no file-system call and any number of entries can be open at once.
// All entry storages of a pack share one counted eZipInfo; open streams keep
// the archive alive without counting, so they never meet the count's limit.
// An entry of up to 32,767 bytes is inflated whole when opened (by the
// whole-entry decoder of io/eInflateWhole.h where it takes the stream, else
// by zlib), a larger one through a 32 KB window. A failed inflate, data cut short or a CRC mismatch
// sets the stream's error flag and is a fatal data error naming pack and
// entry: damaged bytes are never handed on. Entries of one pack may be
// opened and read on several threads at once (a stream by one thread at a
// time); mounting and unmounting stay with one thread while nothing reads.
#pragma once

#include "core/eReferenced.h"
#include "io/eIOStream.h"
#include "io/eStorage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct zlib_filefunc64_def_s;

namespace IO {

// The open archive of a pack, shared by its eZipInfo and its entry streams.
class eZipArchive;

// A hold on an archive: the pack and each open stream of it have one, and
// the last to go closes it. Counted atomically: a stream handed to another
// thread may be closed there while its pack is unmounted here.
class eArchiveHold
{
public:
    eArchiveHold() = default;
    explicit eArchiveHold(eZipArchive* adopted);
    eArchiveHold(const eArchiveHold& other);
    eArchiveHold& operator=(const eArchiveHold&) = delete;
    eArchiveHold& operator=(eArchiveHold&& other) noexcept;
    ~eArchiveHold();

    eZipArchive* operator->() const { return m_archive; }
    eZipArchive& operator*() const { return *m_archive; }

private:
    eZipArchive* m_archive = nullptr;
};

class eZipInfo : public eReferenced
{
public:
    // "Cant open pak - %s" when the archive cannot be read.
    explicit eZipInfo(const std::string& packPath);
    ~eZipInfo() override;

    eZipArchive& GetArchive() const { return *m_archive; }
    const eArchiveHold& ShareArchive() const { return m_archive; }
    const std::string& GetPath() const { return m_path; }
    const std::string& GetFolder() const { return m_folder; }
    bool IsEncrypted() const { return m_encrypted; }
    // A copy of the name kept as long as the pack's archive, so records and
    // open streams can name their entry without a string of their own.
    std::string_view KeepName(std::string_view name);

private:
    eArchiveHold m_archive;
    std::string m_path;
    std::string m_folder;
    bool m_encrypted = false;
};

// What one entry needs to be opened on its own, from the pack's directory.
struct eZipEntryRecord
{
    uint64_t localHeader = 0; // where the entry's local header starts in the pack
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
    uint16_t method = 0;
    uint16_t flags = 0;
    std::string_view name; // kept by the pack's archive (eZipInfo::KeepName)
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
    // The inflated size the pack's directory gives, or -1 (unknown) when
    // the open would refuse it as a size the entry's data cannot have.
    int64_t GetSize() const override;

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
    // zlib's fast path decodes only while 258 bytes of output room are left.
    static constexpr uint32_t INFLATE_SLACK = 258;
    // Bytes behind a small entry's data that let zlib decode its last
    // bytes at full speed too.
    static constexpr uint32_t INPUT_SLACK = 16;
    // What a small entry is inflated into: the entry and the slack.
    static constexpr uint32_t WHOLE_BUFFER = WINDOW + INFLATE_SLACK;
    // An inflater with its input buffer; the pack keeps spare ones.
    struct eInflater;

    eZipStream(eZipInfo& pack, const eZipEntryRecord& record);
    ~eZipStream() override;

    void Refill() override;
    void Skip(int64_t n) override;
    std::string GetStateText() const override;

    // Streams come and go with every file read: the thread keeps a few
    // blocks of their size for the next ones.
    static void* operator new(size_t size);
    static void operator delete(void* memory, size_t size);

private:
    void Restart();
    // A small entry whose data and INPUT_SLACK bytes behind it are held,
    // inflated in one call; false, with the inflater as it was, when that
    // is not the entry's whole and sound result.
    bool InflateWholeAtOnce();
    // Delivers n bytes; the inflater may write up to room bytes there.
    void Inflate(uint8_t* destination, uint64_t n, uint64_t room = 0);
    void Discard(uint64_t n);
    [[noreturn]] void DataError(const char* what);

    eArchiveHold m_archive;
    eZipEntryRecord m_record;
    std::unique_ptr<eInflater> m_inflater; // deflated entries while bytes remain
    std::unique_ptr<uint8_t[]> m_whole;    // a small entry's bytes, from the pack's spares
    uint64_t m_dataStart = 0;              // the entry's first stored byte in the pack
    uint64_t m_consumed = 0;               // stored bytes read so far
    uint64_t m_inflated = 0;               // bytes delivered so far
    uint32_t m_crc = 0;                    // running, the engine's form (not inverted)
    bool m_windowed = false;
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
