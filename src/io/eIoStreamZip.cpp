#include "io/eIoStreamZip.h"

#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "io/eIOStreamCrypt.h"
#include "io/eIOStreamFile.h"
#include "io/eInflateWhole.h"
#include "io/ePathParts.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"

#include <unzip.h>
#include <zlib.h>

#if defined(__SANITIZE_ADDRESS__)
#define TARRINE_ZIP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARRINE_ZIP_ASAN 1
#endif
#endif
#ifdef TARRINE_ZIP_ASAN
#include <sanitizer/asan_interface.h>
// A kept stream block is poisoned: a use of a closed stream is still seen.
#define KEEP_POISONED(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define TAKE_UNPOISONED(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define KEEP_POISONED(block, size) ((void)(block), (void)(size))
#define TAKE_UNPOISONED(block, size) ((void)(block), (void)(size))
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

namespace IO {

namespace {
// The archive stream is read at scattered places (central directory, local
// headers, entry data): small windows keep each jump cheap.
constexpr uint32_t ARCHIVE_WINDOW = 4096;
constexpr int MAX_PACK_ENTRIES = 65534;

constexpr uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr size_t CENTRAL_HEADER = 46;
constexpr size_t LOCAL_HEADER = 30;
constexpr size_t LOCAL_EXTRA_GUESS = 32;
constexpr uint64_t ZIP64_MARK = 0xFFFFFFFFu;
// What deflate can expand n bytes to: at most about 1032 times (a 258-byte
// match costs at least 2 bits), and 1024 spare bytes for the block headers
// of tiny streams.
constexpr uint64_t MostInflated(uint64_t n)
{
    return n * 1032 + 1024;
}

eStream* OpenArchiveStream(eFileStream* stream)
{
    // Errors below this point are the zip reader's to report, with the pack's name.
    stream->SetFlag(STREAM_THROW, false);
    stream->Peek(2);
    return stream;
}

// What the callbacks of one archive share: the stream the zip reader opened,
// and, when armed, where the zip reader's next read starts.
struct eArchiveTap
{
    eStream* stream = nullptr;
    eFileStream* file = nullptr; // the same stream, for reads past its window
    bool armed = false;
    bool fired = false;
    uint64_t readAt = 0;
};

eStream* Tapped(voidpf opaque, eStream* stream)
{
    if (opaque) {
        static_cast<eArchiveTap*>(opaque)->stream = stream;
        static_cast<eArchiveTap*>(opaque)->file = dynamic_cast<eFileStream*>(stream);
    }
    return stream;
}

voidpf ZCALLBACK OpenPlain(voidpf opaque, const void* filename, int mode)
{
    return Tapped(opaque, PackFileOpen(static_cast<const char*>(filename), mode));
}

voidpf ZCALLBACK OpenEncrypted(voidpf opaque, const void* filename, int mode)
{
    return Tapped(opaque, PackFileOpenEncrypted(static_cast<const char*>(filename), mode));
}

uLong ZCALLBACK ReadCallback(voidpf opaque, voidpf stream, void* buffer, uLong size)
{
    eStream& s = *static_cast<eStream*>(stream);
    if (eArchiveTap* tap = static_cast<eArchiveTap*>(opaque); tap && tap->armed) {
        tap->armed = false;
        tap->fired = true;
        tap->readAt = s.Tell();
    }
    return PackFileRead(s, buffer, size);
}

uLong ZCALLBACK WriteCallback(voidpf, voidpf stream, const void* buffer, uLong size)
{
    return PackFileWrite(*static_cast<eStream*>(stream), buffer, size);
}

ZPOS64_T ZCALLBACK TellCallback(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<eStream*>(stream)->Tell());
}

long ZCALLBACK SeekCallback(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    eStream& s = *static_cast<eStream*>(stream);
    // A damaged directory may point anywhere: refuse the seek instead of failing the stream.
    uint64_t target;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: target = offset; break;
    case ZLIB_FILEFUNC_SEEK_CUR: target = s.Tell() + offset; break;
    case ZLIB_FILEFUNC_SEEK_END: target = s.Size() - std::min<uint64_t>(offset, s.Size()); break;
    default: return -1;
    }
    if (target > s.Size() || s.HasError())
        return -1;
    return PackFileSeek(s, long(target), ZLIB_FILEFUNC_SEEK_SET);
}

int ZCALLBACK CloseCallback(voidpf opaque, voidpf stream)
{
    if (opaque) {
        static_cast<eArchiveTap*>(opaque)->stream = nullptr;
        static_cast<eArchiveTap*>(opaque)->file = nullptr;
    }
    return PackFileClose(static_cast<eStream*>(stream));
}

int ZCALLBACK ErrorCallback(voidpf, voidpf stream)
{
    return PackFileError(*static_cast<eStream*>(stream));
}

uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t U64(const uint8_t* p)
{
    return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32;
}

// Never destroyed: storages may be deleted by other static destructors at exit.
eStoragePool& ZipStoragePool()
{
    static eStoragePool* pool = new eStoragePool(sizeof(eZipStorage));
    return *pool;
}

// Entry names that would leave the mount folder are not filed.
bool IsSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find(':') != std::string::npos)
        return false;
    return EachPathPart(name, "/", [](std::string_view part) {
        if (part == "." || part == "..")
            return false;
        for (const char c : part)
            if ((unsigned char)c < 0x20)
                return false;
        return true;
    });
}
} // namespace

struct eZipStream::eInflater
{
    static constexpr uint32_t INPUT = 16384;

    eInflater()
    {
        std::memset(&z, 0, sizeof z);
        ready = inflateInit2(&z, -MAX_WBITS) == Z_OK;
    }
    ~eInflater()
    {
        if (ready)
            inflateEnd(&z);
    }

    z_stream z;
    bool ready = false;
    uint8_t input[INPUT];
};

class eZipArchive
{
public:
    eZipArchive(const std::string& path, bool encrypted) : m_path(path)
    {
        zlib_filefunc64_def table;
        SetupPackCallbacks(path, table);
        table.zopen64_file = encrypted ? &OpenEncrypted : &OpenPlain;
        table.opaque = &m_tap;
        m_handle = unzOpen2_64(path.c_str(), &table);
    }
    ~eZipArchive()
    {
        if (m_handle)
            unzClose(m_handle);
    }
    eZipArchive(const eZipArchive&) = delete;
    eZipArchive& operator=(const eZipArchive&) = delete;

    unzFile Handle() const { return m_handle; }
    const std::string& GetPath() const { return m_path; }
    // Both read what another thread's read of the pack may move (its known
    // length, its error flag).
    bool Failed() const
    {
        const std::lock_guard<std::recursive_mutex> reading(m_reads);
        return !m_tap.stream || m_tap.stream->HasError();
    }
    // What the pack holds now as far as known: a cut met since the mount
    // lowers it, also one before the window the directory was read with.
    uint64_t Size() const
    {
        const std::lock_guard<std::recursive_mutex> reading(m_reads);
        if (m_tap.file)
            return m_tap.file->KnownLength();
        return m_tap.stream ? m_tap.stream->Size() : 0;
    }

    // Reads bytes of the pack; false when they do not all lie inside it.
    bool ReadAt(uint64_t position, void* destination, uint64_t n)
    {
        const std::lock_guard<std::recursive_mutex> reading(m_reads);
        eStream* stream = m_tap.stream;
        if (!stream || stream->HasError() || position > stream->Size() || n > stream->Size() - position)
            return false;
        stream->Seek(int64_t(position), SEEK_FROM_START);
        stream->Read(destination, size_t(n));
        return !stream->HasError();
    }

    // Entry bytes come straight from the pack file, one system call each,
    // not through the window the directory is read with: every byte is what
    // the file holds at the moment it is read, so a pack cut meanwhile shows
    // as a short read without asking the file's length before each read.
    // Up to n bytes of the pack (got says how many); false when the pack
    // cannot be read there at all.
    bool ReadSome(uint64_t position, void* destination, uint64_t n, uint64_t& got)
    {
        const std::lock_guard<std::recursive_mutex> reading(m_reads);
        got = 0;
        eFileStream* file = m_tap.file;
        if (!file || file->HasError() || position > file->KnownLength())
            return false;
        const uint64_t length = file->KnownLength();
        const int64_t read = file->ReadDirect(position, destination, size_t(std::min(n, length - position)));
        if (read < 0) {
            file->SetFlag(STREAM_ERROR, true);
            return false;
        }
        got = uint64_t(read);
        return true;
    }
    // The read an entry's open costs, up to n bytes (got says how many).
    // Opens that go forward through the pack are served from bytes read
    // ahead, after asking the pack's length once, so none the pack has lost
    // since is handed on; other opens read just what they ask for. With
    // *bytes set, bytes served from the read-ahead are not copied: *bytes
    // then points at them, valid until the next open's read; else it is
    // the destination.
    bool ReadForOpen(uint64_t position, uint8_t* destination, uint64_t n, uint64_t& got,
                     const uint8_t** bytes = nullptr)
    {
        const std::lock_guard<std::recursive_mutex> reading(m_reads);
        if (bytes)
            *bytes = destination;
        got = 0;
        eFileStream* file = m_tap.file;
        if (!file || file->HasError() || position > file->KnownLength())
            return false;
        n = std::min(n, file->KnownLength() - position);
        const bool forward = position >= m_lastOpen && position - m_lastOpen <= READ_AHEAD;
        m_lastOpen = position;
        if (position >= m_aheadAt && position + n <= m_aheadAt + m_aheadSize) {
            file->ConfirmData();
            const uint64_t length = file->KnownLength();
            m_aheadSize = std::min<uint64_t>(m_aheadSize, length > m_aheadAt ? length - m_aheadAt : 0);
            if (position + n <= m_aheadAt + m_aheadSize) {
                if (bytes)
                    *bytes = m_ahead.data() + (position - m_aheadAt);
                else
                    std::memcpy(destination, m_ahead.data() + (position - m_aheadAt), size_t(n));
                got = n;
                return true;
            }
        }
        if (!forward || n > READ_AHEAD)
            return ReadSome(position, destination, n, got);
        m_ahead.resize(READ_AHEAD);
        m_aheadAt = position;
        m_aheadSize = 0;
        uint64_t read = 0;
        if (!ReadSome(position, m_ahead.data(), READ_AHEAD, read))
            return false;
        m_aheadSize = read;
        got = std::min(n, read);
        if (bytes)
            *bytes = m_ahead.data();
        else
            std::memcpy(destination, m_ahead.data(), size_t(got));
        return true;
    }
    // All n bytes, or false; a pack that ends before them (cut) fails its
    // stream, as a windowed read past its end does.
    bool ReadData(uint64_t position, void* destination, uint64_t n)
    {
        // The cut's error flag is the pack stream's, which other threads read.
        const std::lock_guard<std::recursive_mutex> reading(m_reads);
        uint64_t got = 0;
        if (!ReadSome(position, destination, n, got))
            return false;
        if (got < n)
            m_tap.file->SetFlag(STREAM_ERROR, true);
        return got == n;
    }

    // Notes where the zip reader's next read of the pack starts.
    void ArmTap()
    {
        m_tap.armed = true;
        m_tap.fired = false;
    }
    bool TapFired() const { return m_tap.fired; }
    // Held while an entry opens: its first bytes may be read where the
    // read-ahead holds them, which another thread's open would overwrite.
    std::recursive_mutex& Reads() { return m_reads; }
    uint64_t TapPosition() const { return m_tap.readAt; }

    // Names live in blocks that never move, as long as the archive.
    std::string_view KeepName(std::string_view name)
    {
        if (m_names.empty() || name.size() > NAME_BLOCK - m_namesUsed) {
            m_names.emplace_back(std::max<size_t>(name.size(), NAME_BLOCK), '\0');
            m_namesUsed = 0;
        }
        char* const at = m_names.back().data() + m_namesUsed;
        std::memcpy(at, name.data(), name.size());
        m_namesUsed += name.size();
        return std::string_view(at, name.size());
    }

    // Inflaters are kept for the pack's next entries: setting one up (and
    // its 32 KB window) costs more than inflating a small entry.
    std::unique_ptr<eZipStream::eInflater> TakeInflater()
    {
        const std::lock_guard<std::recursive_mutex> reading(m_reads);
        if (m_spare.empty())
            return std::make_unique<eZipStream::eInflater>();
        std::unique_ptr<eZipStream::eInflater> inflater = std::move(m_spare.back());
        m_spare.pop_back();
        inflater->ready = inflateReset(&inflater->z) == Z_OK;
        // An entry left half read leaves its input behind.
        inflater->z.next_in = nullptr;
        inflater->z.avail_in = 0;
        return inflater;
    }
    void GiveBackInflater(std::unique_ptr<eZipStream::eInflater> inflater)
    {
        const std::lock_guard<std::recursive_mutex> reading(m_reads);
        if (inflater->ready && m_spare.size() < kSpareInflaters)
            m_spare.push_back(std::move(inflater));
    }
    // Small entries' buffers are kept too: most entries are past the sizes
    // the allocator keeps at hand, and allocating one costs as much as
    // looking the entry up.
    std::unique_ptr<uint8_t[]> TakeWholeBuffer()
    {
        const std::lock_guard<std::recursive_mutex> reading(m_reads);
        if (m_spareWhole.empty()) {
            std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[eZipStream::WHOLE_BUFFER]);
            if (!buffer)
                RAISE_FATAL("Not enough memory!");
            return buffer;
        }
        std::unique_ptr<uint8_t[]> buffer = std::move(m_spareWhole.back());
        m_spareWhole.pop_back();
        return buffer;
    }
    void GiveBackWholeBuffer(std::unique_ptr<uint8_t[]> buffer)
    {
        const std::lock_guard<std::recursive_mutex> reading(m_reads);
        if (m_spareWhole.size() < kSpareInflaters)
            m_spareWhole.push_back(std::move(buffer));
    }

private:
    static constexpr size_t kSpareInflaters = 4;
    static constexpr uint64_t READ_AHEAD = 65536;
    static constexpr size_t NAME_BLOCK = 65536;
    std::deque<std::string> m_names;
    size_t m_namesUsed = 0;
    std::vector<uint8_t> m_ahead;
    uint64_t m_aheadAt = 0;
    uint64_t m_aheadSize = 0;
    uint64_t m_lastOpen = 0;
    std::vector<std::unique_ptr<eZipStream::eInflater>> m_spare;
    std::vector<std::unique_ptr<uint8_t[]>> m_spareWhole;
    // Entry streams of one pack may be opened and read on several threads
    // at once: the read-ahead, the spares and the pack's stream are shared.
    mutable std::recursive_mutex m_reads;
    std::string m_path;
    eArchiveTap m_tap;
    unzFile m_handle = nullptr;
    friend class eArchiveHold;
    std::atomic<uint64_t> m_holds{0};
};

eArchiveHold::eArchiveHold(eZipArchive* adopted) : m_archive(adopted)
{
    if (m_archive)
        m_archive->m_holds.fetch_add(1, std::memory_order_relaxed);
}

eArchiveHold::eArchiveHold(const eArchiveHold& other) : m_archive(other.m_archive)
{
    if (m_archive)
        m_archive->m_holds.fetch_add(1, std::memory_order_relaxed);
}

eArchiveHold& eArchiveHold::operator=(eArchiveHold&& other) noexcept
{
    if (this != &other) {
        this->~eArchiveHold();
        m_archive = other.m_archive;
        other.m_archive = nullptr;
    }
    return *this;
}

eArchiveHold::~eArchiveHold()
{
    // The last to let go sees every other holder's work on the archive.
    if (m_archive && m_archive->m_holds.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete m_archive;
    m_archive = nullptr;
}

eStream* PackFileOpen(const std::string& path, int)
{
    eFileStream* stream = new eFileStream();
    stream->SetWindowSize(ARCHIVE_WINDOW);
    stream->Open(path, STREAM_READ | STREAM_THROW);
    return OpenArchiveStream(stream);
}

eStream* PackFileOpenEncrypted(const std::string& path, int)
{
    return OpenArchiveStream(new eFileCryptStream(path, STREAM_READ | STREAM_THROW, ARCHIVE_WINDOW));
}

unsigned long PackFileRead(eStream& stream, void* destination, unsigned long count)
{
    // Only what is there is read, so a damaged archive is the zip reader's error.
    const uint64_t left = stream.Remaining();
    const unsigned long n = (unsigned long)std::min<uint64_t>(count, left);
    stream.Read(destination, n);
    return stream.HasError() ? 0 : n;
}

int PackFileClose(eStream* stream)
{
    delete stream;
    return 0;
}

void SetupPackCallbacks(const std::string& packPath, zlib_filefunc64_def_s& table)
{
    bool plain = false;
    {
        eFileStream probe(packPath, STREAM_READ);
        if (probe.Size() >= 2) {
            const uint8_t* head = probe.Peek(2);
            plain = head[0] == 0x50 && head[1] == 0x4B;
        }
    }
    table.zopen64_file = plain ? &OpenPlain : &OpenEncrypted;
    table.zread_file = &ReadCallback;
    table.zwrite_file = &WriteCallback;
    table.ztell64_file = &TellCallback;
    table.zseek64_file = &SeekCallback;
    table.zclose_file = &CloseCallback;
    table.zerror_file = &ErrorCallback;
    table.opaque = nullptr;
}

eZipInfo::eZipInfo(const std::string& packPath)
    : m_path(packPath), m_folder(SplitPath(packPath, SPLIT_FOLDER))
{
    eFileStream probe(packPath, STREAM_READ);
    if (probe.GetFlags() & STREAM_OPEN_FAILED)
        RAISE_FATAL(Core::format("Cant open pak - %s: the file cannot be read (%s)") % packPath % probe.GetOpenError());
    if (probe.Size() >= 2) {
        const uint8_t* head = probe.Peek(2);
        m_encrypted = !(head[0] == 0x50 && head[1] == 0x4B);
    }
    probe.Close();
    if (m_encrypted && !LoadCryptKeyFromSettings())
        RAISE_FATAL(Core::format("Cant open pak - %s: not a zip archive, or an enciphered pack and no pack key is set "
                                 "(%s)") %
                    packPath % CryptKeyVariable());
    m_archive = eArchiveHold(new eZipArchive(packPath, m_encrypted));
    if (!m_archive->Handle() && m_encrypted)
        RAISE_FATAL(Core::format("Cant open pak - %s: not a zip archive once deciphered (no pack at all, a wrong "
                                 "pack key, or damaged)") %
                    packPath);
    if (!m_archive->Handle())
        RAISE_FATAL(Core::format("Cant open pak - %s: not a zip archive, or a damaged one") % packPath);
}

eZipInfo::~eZipInfo() = default;

std::string_view eZipInfo::KeepName(std::string_view name)
{
    return m_archive->KeepName(name);
}

eZipStorage::eZipStorage(eZipInfo* pack, eZipEntryRecord record)
    : m_pack(pack), m_record(std::move(record))
{
    if (m_pack)
        m_pack->AddRef();
}

eZipStorage::~eZipStorage()
{
    if (m_pack)
        m_pack->Release();
}

std::unique_ptr<eStream> eZipStorage::Open(uint16_t)
{
    if (!m_pack)
        return nullptr;
    return std::make_unique<eZipStream>(*m_pack, m_record);
}

int64_t eZipStorage::GetSize() const
{
    // Only a size an open can give: one it would refuse is unknown here, and
    // the caller's open names what is wrong. The data must fit in the pack
    // behind its local header and hold the size.
    if (!m_pack || m_record.size > 0xFFFFFFFFull || (m_record.flags & 1))
        return -1;
    const uint64_t pack = m_pack->GetArchive().Size();
    if (m_record.localHeader > pack || pack - m_record.localHeader < LOCAL_HEADER ||
        m_record.compressedSize > pack - m_record.localHeader - LOCAL_HEADER)
        return -1;
    if (m_record.method == 0 ? m_record.size != m_record.compressedSize
                             : m_record.method != Z_DEFLATED || m_record.size > MostInflated(m_record.compressedSize))
        return -1;
    return int64_t(m_record.size);
}

eStorage* eZipStorage::CreateBlank() const
{
    return new eZipStorage();
}

std::string eZipStorage::GetWritePath(const std::string& key) const
{
    std::string path = (m_pack ? m_pack->GetFolder() : std::string()) + key;
    NormalizePath(path);
    return path;
}

void eZipStorage::CopyFrom(const eStorage& other)
{
    const eZipStorage* zip = dynamic_cast<const eZipStorage*>(&other);
    if (!zip)
        return;
    m_record = zip->m_record;
    eRefPtr<eZipInfo>::Assign(m_pack, zip->m_pack);
}

std::string eZipStorage::GetOrigin() const
{
    return "zip: " + (m_pack ? m_pack->GetFolder() : std::string());
}

void* eZipStorage::operator new(size_t size)
{
    return ZipStoragePool().Allocate(size);
}

void eZipStorage::operator delete(void* memory, size_t size)
{
    if (memory)
        ZipStoragePool().Free(memory, size);
}

namespace {
// A few blocks of a stream's size, kept by each thread for its next
// streams. Plain data, so it stays usable after the thread's destructors
// have run; the keeper frees the blocks when the thread ends, and later
// streams of that thread go to the heap and back.
struct eStreamBlocks
{
    static constexpr int KEPT = 4;
    void* blocks[KEPT];
    int count;
    bool keeperSet;
    bool closed;
};
thread_local eStreamBlocks t_streamBlocks;

struct eStreamBlockKeeper
{
    ~eStreamBlockKeeper()
    {
        eStreamBlocks& kept = t_streamBlocks;
        kept.closed = true;
        while (kept.count > 0) {
            void* const block = kept.blocks[--kept.count];
            TAKE_UNPOISONED(block, sizeof(eZipStream));
            ::operator delete(block);
        }
    }
};
thread_local eStreamBlockKeeper t_streamBlockKeeper;
} // namespace

void* eZipStream::operator new(size_t size)
{
    eStreamBlocks& kept = t_streamBlocks;
    if (size == sizeof(eZipStream) && kept.count > 0) {
        void* const block = kept.blocks[--kept.count];
        TAKE_UNPOISONED(block, size);
        return block;
    }
    return ::operator new(size);
}

void eZipStream::operator delete(void* memory, size_t size)
{
    if (!memory)
        return;
    eStreamBlocks& kept = t_streamBlocks;
    if (size == sizeof(eZipStream) && !kept.closed && kept.count < eStreamBlocks::KEPT) {
        if (!kept.keeperSet) {
            // Touching the keeper has it made, and undone when the thread ends.
            [[maybe_unused]] eStreamBlockKeeper& keeper = t_streamBlockKeeper;
            kept.keeperSet = true;
        }
        KEEP_POISONED(memory, size);
        kept.blocks[kept.count++] = memory;
        return;
    }
    ::operator delete(memory);
}

eZipStream::eZipStream(eZipInfo& pack, const eZipEntryRecord& record)
    : m_archive(pack.ShareArchive()), m_record(record)
{
    const std::lock_guard<std::recursive_mutex> opening(m_archive->Reads());
    m_flags = STREAM_READ;
    if (m_record.size > 0xFFFFFFFFull)
        DataError("entry too large");
    if (m_record.flags & 1)
        DataError("the entry is password-protected");
    if (m_record.method != 0 && m_record.method != Z_DEFLATED)
        DataError("unknown compression method");
    if (m_record.method == Z_DEFLATED)
        m_inflater = m_archive->TakeInflater();
    // The one read an open costs: the local header, for where the data
    // starts, and behind it as much of a deflated entry's data as the input
    // buffer holds (the local name is the directory's; its extra field is
    // guessed short, and a longer one only costs a read more).
    // A small entry is inflated whole before the next open, so its bytes
    // can be inflated where the read-ahead holds them, without a copy.
    uint8_t header[LOCAL_HEADER];
    uint8_t* const into = m_inflater ? m_inflater->input : header;
    const uint64_t ask = m_inflater ? std::min<uint64_t>(eInflater::INPUT, LOCAL_HEADER + m_record.name.size() +
                                                                               LOCAL_EXTRA_GUESS + m_record.compressedSize)
                                    : LOCAL_HEADER;
    uint64_t got = 0;
    const uint8_t* head = into;
    const bool read = m_archive->ReadForOpen(m_record.localHeader, into, ask, got,
                                             m_inflater && m_record.size < WINDOW ? &head : nullptr);
    // A pack that failed an earlier read (cut under it) fails every open.
    if (!read && m_archive->Failed())
        DataError("the pack cannot be read");
    if (!read || got < LOCAL_HEADER || U32(head) != LOCAL_SIGNATURE)
        DataError("no local header where the directory points");
    m_dataStart = m_record.localHeader + LOCAL_HEADER + U16(head + 26) + U16(head + 28);
    if (m_dataStart > m_archive->Size() || m_record.compressedSize > m_archive->Size() - m_dataStart)
        DataError("data ends early");
    // A size the data cannot hold is refused here, before any buffer is
    // made for it: callers size their reads by it.
    if (m_record.method == 0 && m_record.size != m_record.compressedSize)
        DataError("stored sizes disagree");
    if (m_record.method == Z_DEFLATED && m_record.size > MostInflated(m_record.compressedSize))
        DataError("size more than its data can inflate to");
    uint64_t past = 0; // bytes read behind the entry's data
    if (m_inflater) {
        if (!m_inflater->ready)
            DataError("inflate failed");
        const uint64_t skip = m_dataStart - m_record.localHeader;
        const uint64_t held = got > skip ? std::min(got - skip, m_record.compressedSize) : 0;
        m_inflater->z.next_in = held ? const_cast<uint8_t*>(head) + skip : nullptr; // zlib only reads it
        m_inflater->z.avail_in = uInt(held);
        m_consumed = held;
        if (held > 0 && held == m_record.compressedSize)
            past = got - skip - held;
    }
    m_crc = CRC32::Start;
    if (m_record.size < WINDOW) {
        // Small entries are inflated whole, into a buffer of their size with
        // spare bytes behind it for the inflater's fast path.
        // Borrowed: given back to the pack when the stream closes.
        m_whole = m_archive->TakeWholeBuffer();
        Borrow(m_whole.get(), uint32_t(m_record.size), int64_t(m_record.size));
        if (m_record.size > 0 && past >= INPUT_SLACK && InflateWholeAtOnce())
            return;
        Inflate(m_buffer, m_record.size, m_record.size + INFLATE_SLACK);
        return;
    }
    m_windowed = true;
    Allocate(WINDOW, uint32_t(m_record.size));
    Refill();
}

eZipStream::~eZipStream()
{
    const std::lock_guard<std::recursive_mutex> closing(m_archive->Reads());
    if (m_inflater)
        m_archive->GiveBackInflater(std::move(m_inflater));
    if (m_whole) {
        FreeBuffer(); // it is only borrowed
        m_archive->GiveBackWholeBuffer(std::move(m_whole));
    }
}

void eZipStream::DataError(const char* what)
{
    m_inflater.reset();
    // Nothing past the bytes already delivered is visible.
    m_flags |= STREAM_ERROR;
    m_endOfData = std::min<int64_t>(m_endOfData, int64_t(m_inflated) - m_offset);
    Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
                                Core::format("Damaged pack entry \"%1%\" in \"%2%\": %3%") % std::string(m_record.name) %
                                    m_archive->GetPath() % what);
}

static_assert(eZipStream::INFLATE_SLACK >= INFLATE_WHOLE_SLACK, "a whole buffer takes the decoder's overrun");

bool eZipStream::InflateWholeAtOnce()
{
    // zlib decodes at full speed only while 6 bytes of input are left, so
    // the bytes behind the entry's data are given too. A result is kept only
    // when the stream ended inside the data with the entry's size: those
    // bytes then decided nothing, and the result is the one the data alone
    // gives. Any other outcome is inflated again from the data alone, whose
    // error is the entry's.
    z_stream& z = m_inflater->z;
    uint8_t* const input = z.next_in;
    const uInt held = z.avail_in;
    // The usual entry, sound and inflated without zlib's machinery; any
    // other is left to zlib, whose outcome stands.
    bool whole = InflateWhole(input, held, size_t(held) + INPUT_SLACK, m_buffer, size_t(m_record.size));
    if (!whole) {
        z.avail_in = held + INPUT_SLACK;
        z.next_out = m_buffer;
        z.avail_out = uInt(m_record.size + INFLATE_SLACK);
        whole = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == m_record.size && z.total_in <= held;
    }
    if (whole) {
        m_crc = CRC32::Update(m_buffer, size_t(m_record.size), m_crc);
        m_inflated = m_record.size;
        if (~m_crc != m_record.crc)
            DataError("CRC mismatch");
        return true;
    }
    if (inflateReset(&z) != Z_OK)
        DataError("inflate failed");
    z.next_in = input;
    z.avail_in = held;
    return false;
}

void eZipStream::Restart()
{
    if (m_inflater) {
        if (inflateReset(&m_inflater->z) != Z_OK)
            DataError("inflate failed");
        m_inflater->z.avail_in = 0;
    }
    m_consumed = 0;
    m_inflated = 0;
    m_crc = CRC32::Start;
}

void eZipStream::Inflate(uint8_t* destination, uint64_t n, uint64_t room)
{
    while (n > 0) {
        const uint32_t want = uint32_t(std::min<uint64_t>(n, 1u << 30));
        uint32_t got = 0;
        if (!m_inflater) {
            got = uint32_t(std::min<uint64_t>(want, m_record.compressedSize - m_consumed));
            if (got == 0)
                DataError("data ends early");
            if (!m_archive->ReadData(m_dataStart + m_consumed, destination, got))
                DataError("the pack cannot be read");
            m_consumed += got;
        } else {
            // Room past the bytes wanted lets zlib decode at full speed up
            // to the last of them; what it writes beyond is not delivered,
            // and what it finds beyond (an error, the end) changes nothing.
            const uint32_t space = uint32_t(std::min<uint64_t>(std::max<uint64_t>(room, want), 1u << 30));
            // Room for the rest of the entry: zlib keeps no window of what
            // it wrote when the stream ends within this call, and an entry
            // that goes on (a damaged one) merely ends the call early.
            const int flush = space >= m_record.size - m_inflated ? Z_FINISH : Z_NO_FLUSH;
            z_stream& z = m_inflater->z;
            z.next_out = destination;
            z.avail_out = space;
            while (space - z.avail_out < want) {
                if (z.avail_in == 0) {
                    const uint64_t left = m_record.compressedSize - m_consumed;
                    if (left == 0)
                        DataError("data ends early");
                    const uint32_t chunk = uint32_t(std::min<uint64_t>(left, eInflater::INPUT));
                    if (!m_archive->ReadData(m_dataStart + m_consumed, m_inflater->input, chunk))
                        DataError("the pack cannot be read");
                    m_consumed += chunk;
                    z.next_in = m_inflater->input;
                    z.avail_in = chunk;
                }
                const int result = inflate(&z, flush);
                if (space - z.avail_out >= want)
                    break;
                if (result == Z_STREAM_END)
                    DataError("data ends early");
                // With Z_FINISH a call that has not reached the end says
                // so: more input is read, as after Z_OK.
                if (result != Z_OK && !(result == Z_BUF_ERROR && flush == Z_FINISH))
                    DataError("inflate failed");
            }
            got = want;
        }
        m_crc = CRC32::Update(destination, got, m_crc);
        m_inflated += got;
        destination += got;
        n -= got;
        room = room > got ? room - got : 0;
    }
    // The engine's running value is the zip CRC before its final inversion.
    if (m_inflated == m_record.size && ~m_crc != m_record.crc)
        DataError("CRC mismatch");
}

void eZipStream::Discard(uint64_t n)
{
    uint8_t scratch[512];
    while (n > 0) {
        const uint64_t chunk = std::min<uint64_t>(n, sizeof scratch);
        Inflate(scratch, chunk);
        n -= chunk;
    }
}

void eZipStream::Refill()
{
    if (!m_windowed)
        return eStream::Refill(); // a whole entry needs no refill
    const bool movedBack = m_position < 0;
    PlaceBuffer();
    const uint64_t start = uint64_t(m_offset);
    // Going back means inflating again from the entry's start.
    if (movedBack && start < m_inflated)
        Restart();
    if (start > m_inflated)
        Discard(start - m_inflated);
    const uint64_t ready = m_inflated - start;
    const uint64_t want = std::min<uint64_t>(m_capacity - ready, m_record.size - m_inflated);
    if (want > 0)
        Inflate(m_buffer + ready, want);
}

void eZipStream::Skip(int64_t n)
{
    if (n < 0)
        return eStream::Skip(n);
    uint8_t scratch[512];
    while (n > 0) {
        const size_t chunk = size_t(std::min<int64_t>(n, sizeof scratch));
        Read(scratch, chunk);
        if (HasError())
            return;
        n -= int64_t(chunk);
    }
}

std::string eZipStream::GetStateText() const
{
    return "ZipStream" + eStream::GetStateText();
}

namespace {

[[noreturn]] void DamagedDirectory(const std::string& packPath)
{
    RAISE_FATAL(Core::format("Cant open pak - %s: damaged directory") % packPath);
}

// The central directory, read from the pack file in large blocks: records
// are parsed from memory, not with a read (and a check of the pack's length)
// for every field. A pack cut under it ends the blocks where the file ends.
class eDirectoryBlocks
{
public:
    explicit eDirectoryBlocks(eZipArchive& archive) : m_archive(archive) {}

    // The n bytes at position, or nullptr when the pack does not hold them all.
    const uint8_t* Get(uint64_t position, uint64_t n)
    {
        if (position >= m_at && position - m_at <= m_bytes.size() && n <= m_bytes.size() - (position - m_at))
            return m_bytes.data() + (position - m_at);
        const uint64_t size = m_archive.Size();
        if (position > size || n > size - position)
            return nullptr;
        const uint64_t want = std::min(std::max<uint64_t>(n, BLOCK), size - position);
        m_bytes.resize(size_t(want));
        m_at = position;
        if (!m_archive.ReadData(position, m_bytes.data(), n)) {
            m_bytes.clear();
            return nullptr;
        }
        // The rest of the block is only read ahead: where the file ends
        // sooner, the block does.
        uint64_t more = 0;
        if (want > n && !m_archive.ReadSome(position + n, m_bytes.data() + n, want - n, more))
            more = 0;
        m_bytes.resize(size_t(n + more));
        return m_bytes.data();
    }

private:
    static constexpr uint64_t BLOCK = 262144;
    eZipArchive& m_archive;
    std::vector<uint8_t> m_bytes;
    uint64_t m_at = 0;
};

// One record of the central directory at its place in the pack; a size or
// offset whose 32-bit field is all ones comes from the Zip64 extra block.
// *length is the record's length, its comment included.
bool ReadDirectoryRecord(eDirectoryBlocks& directory, uint64_t at, uint64_t shift, eZipEntryRecord& record,
                         std::string& name, uint64_t* length)
{
    const uint8_t* header = directory.Get(at, CENTRAL_HEADER);
    if (!header || U32(header) != CENTRAL_SIGNATURE)
        return false;
    record.flags = U16(header + 8);
    record.method = U16(header + 10);
    record.crc = U32(header + 16);
    record.compressedSize = U32(header + 20);
    record.size = U32(header + 24);
    uint64_t localHeader = U32(header + 42);
    const uint16_t nameLength = U16(header + 28);
    const uint16_t extraLength = U16(header + 30);
    *length = CENTRAL_HEADER + nameLength + extraLength + U16(header + 32);
    // The header may move with the next block: its fields are read above.
    const uint8_t* variable = directory.Get(at + CENTRAL_HEADER, uint64_t(nameLength) + extraLength);
    if (!variable)
        return false;
    name.assign(reinterpret_cast<const char*>(variable), nameLength);
    const uint8_t* extra = variable + nameLength;
    for (size_t p = 0; p + 4 <= extraLength;) {
        const uint16_t id = U16(extra + p);
        const size_t size = U16(extra + p + 2);
        p += 4;
        if (size > extraLength - p)
            return false;
        if (id == 0x0001) {
            // The fields present come in this order.
            size_t q = p;
            for (uint64_t* field : {&record.size, &record.compressedSize, &localHeader}) {
                if (*field != ZIP64_MARK)
                    continue;
                if (q + 8 > p + size)
                    return false;
                *field = U64(extra + q);
                q += 8;
            }
            break;
        }
        p += size;
    }
    record.localHeader = localHeader + shift;
    return record.localHeader >= localHeader;
}

} // namespace

void MountPack(const std::string& packPath, const std::string& mountPoint)
{
    eRefPtr<eZipInfo> pack = eRefPtr<eZipInfo>::Adopt(new eZipInfo(packPath));
    const std::string folder = SplitPath(mountPoint, SPLIT_FOLDER);
    eZipArchive& archive = pack->GetArchive();
    unzFile handle = archive.Handle();
    // The zip reader finds each directory record at its offset plus the bytes
    // that come before the archive (a self-extractor's, say): learn that shift
    // from where it reads the first record.
    unz_global_info64 global;
    if (unzGoToFirstFile(handle) != UNZ_OK || unzGetGlobalInfo64(handle, &global) != UNZ_OK)
        DamagedDirectory(packPath);
    uint64_t at = unzGetOffset64(handle);
    unz_file_info64 info;
    archive.ArmTap();
    if (unzGetCurrentFileInfo64(handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        !archive.TapFired() || archive.TapPosition() < at)
        DamagedDirectory(packPath);
    const uint64_t shift = archive.TapPosition() - at;
    // Every record from the first is parsed here, as the zip reader walks
    // them: one after the other, up to the directory's count (a count of
    // 0xFFFF, a full 16-bit field, ends only at a record that is not one).
    eDirectoryBlocks directory(archive);
    at += shift;
    const auto file = [&](eZipEntryRecord& record, std::string& name) {
        NormalizePath(name);
        if (!name.empty() && name.back() == '/')
            return;
        if (!IsSafeEntryName(name)) {
            Core::LogWarningString(__FILE__, __LINE__,
                                   Core::format("Pack %1%: entry \"%2%\" skipped, it leaves the mount folder") %
                                       packPath % name);
            return;
        }
        // Every entry holds a reference on the pack, and counts stop at 65535.
        if (pack->GetRefCount() >= MAX_PACK_ENTRIES)
            RAISE_FATAL(Core::format("Cant open pak - %s: more than %d entries") % packPath % (MAX_PACK_ENTRIES - 1));
        record.name = pack->KeepName(name);
        Repository::Register(new eZipStorage(pack.Get(), record), folder + name);
    };
    std::string name;
    for (uint64_t index = 0;; ++index) {
        eZipEntryRecord record;
        uint64_t length = 0;
        if (!ReadDirectoryRecord(directory, at, shift, record, name, &length))
            DamagedDirectory(packPath);
        at += length;
        file(record, name);
        if (global.number_entry != 0xFFFF && index + 1 == global.number_entry)
            break;
    }
}

} // namespace IO
