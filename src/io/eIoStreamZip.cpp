#include "io/eIoStreamZip.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "io/eIOStreamCrypt.h"
#include "io/eIOStreamFile.h"
#include "io/ePathParts.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace IO {

namespace {
// The archive stream is read at scattered places (central directory, local
// headers): small windows keep each jump cheap.
constexpr uint32_t ARCHIVE_WINDOW = 4096;
constexpr int MAX_PACK_ENTRIES = 65534;

eStream* OpenArchiveStream(eFileStream* stream)
{
    // Errors below this point are the zip reader's to report, with the pack's name.
    stream->SetFlag(STREAM_THROW, false);
    stream->Peek(2);
    return stream;
}

voidpf ZCALLBACK OpenPlain(voidpf, const void* filename, int mode)
{
    return PackFileOpen(static_cast<const char*>(filename), mode);
}

voidpf ZCALLBACK OpenEncrypted(voidpf, const void* filename, int mode)
{
    return PackFileOpenEncrypted(static_cast<const char*>(filename), mode);
}

uLong ZCALLBACK ReadCallback(voidpf, voidpf stream, void* buffer, uLong size)
{
    return PackFileRead(*static_cast<eStream*>(stream), buffer, size);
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

int ZCALLBACK CloseCallback(voidpf, voidpf stream)
{
    return PackFileClose(static_cast<eStream*>(stream));
}

int ZCALLBACK ErrorCallback(voidpf, voidpf stream)
{
    return PackFileError(*static_cast<eStream*>(stream));
}

unzFile OpenWithCallbacks(const std::string& path, bool encrypted)
{
    zlib_filefunc64_def table;
    SetupPackCallbacks(path, table);
    table.zopen64_file = encrypted ? &OpenEncrypted : &OpenPlain;
    return unzOpen2_64(path.c_str(), &table);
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
        RAISE_FATAL(Core::format("Cant open pak - %s") % packPath);
    if (probe.Size() >= 2) {
        const uint8_t* head = probe.Peek(2);
        m_encrypted = !(head[0] == 0x50 && head[1] == 0x4B);
    }
    probe.Close();
    if (m_encrypted && !LoadCryptKeyFromSettings())
        RAISE_FATAL(Core::format("Cant open pak - %s: the pack is enciphered and no pack key is set (%s)") % packPath %
                    CryptKeyVariable());
    m_archive = OpenWithCallbacks(packPath, m_encrypted);
    if (!m_archive && m_encrypted)
        RAISE_FATAL(Core::format("Cant open pak - %s: not a zip archive once deciphered (wrong pack key, or damaged)") %
                    packPath);
    if (!m_archive)
        RAISE_FATAL(Core::format("Cant open pak - %s") % packPath);
}

eZipInfo::~eZipInfo()
{
    if (m_archive)
        unzClose(m_archive);
}

void* eZipInfo::OpenArchive() const
{
    return OpenWithCallbacks(m_path, m_encrypted);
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

eZipStream::eZipStream(eZipInfo& pack, const eZipEntryRecord& record)
    : m_pack(&pack), m_record(record)
{
    m_flags = STREAM_READ;
    if (m_record.size > 0xFFFFFFFFull)
        DataError("entry too large");
    if (m_record.size < WINDOW) {
        // Small entries are inflated whole through the shared handle.
        Allocate(uint32_t(m_record.size), uint32_t(m_record.size));
        if (m_record.size > 0) {
            OpenEntry(m_pack->GetArchive());
            Inflate(m_buffer, m_record.size);
        }
        return;
    }
    m_archive = m_pack->OpenArchive();
    if (!m_archive)
        DataError("cannot reopen the pack");
    Allocate(WINDOW, uint32_t(m_record.size));
    OpenEntry(m_archive);
    Refill();
}

eZipStream::~eZipStream()
{
    CloseEntry();
    if (m_archive)
        unzClose(m_archive);
}

void eZipStream::DataError(const char* what)
{
    CloseEntry();
    if (m_archive) {
        unzClose(m_archive);
        m_archive = nullptr;
    }
    // Nothing past the bytes already delivered is visible.
    m_flags |= STREAM_ERROR;
    m_endOfData = std::min<int64_t>(m_endOfData, int64_t(m_inflated) - m_offset);
    Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
                                Core::format("Damaged pack entry \"%1%\" in \"%2%\": %3%") % m_record.name %
                                    m_pack->GetPath() % what);
}

void eZipStream::OpenEntry(void* archive)
{
    unz64_file_pos position{m_record.directoryPosition, m_record.fileNumber};
    if (unzGoToFilePos64(archive, &position) != UNZ_OK)
        DataError("entry not found in the directory");
    if (unzOpenCurrentFile(archive) != UNZ_OK)
        DataError("cannot open the entry");
    m_reading = archive;
    m_inflated = 0;
}

void eZipStream::CloseEntry()
{
    if (m_reading) {
        void* archive = m_reading;
        m_reading = nullptr;
        unzCloseCurrentFile(archive);
    }
}

void eZipStream::Inflate(uint8_t* destination, uint64_t n)
{
    while (n > 0) {
        const unsigned chunk = unsigned(std::min<uint64_t>(n, 1u << 30));
        const int got = unzReadCurrentFile(m_reading, destination, chunk);
        if (got < 0)
            DataError("inflate failed");
        if (unsigned(got) != chunk)
            DataError("data ends early");
        m_inflated += unsigned(got);
        destination += got;
        n -= unsigned(got);
    }
    if (m_inflated == m_record.size && m_reading) {
        void* archive = m_reading;
        m_reading = nullptr;
        if (unzCloseCurrentFile(archive) != UNZ_OK)
            DataError("CRC mismatch");
    }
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
    if (!m_archive)
        return eStream::Refill(); // a whole entry needs no refill
    const bool movedBack = m_position < 0;
    PlaceBuffer();
    const uint64_t start = uint64_t(m_offset);
    if (movedBack && start < m_inflated) {
        // Going back means inflating again from the entry's start.
        CloseEntry();
        OpenEntry(m_archive);
    }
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

void MountPack(const std::string& packPath, const std::string& mountPoint)
{
    eRefPtr<eZipInfo> pack = eRefPtr<eZipInfo>::Adopt(new eZipInfo(packPath));
    const std::string folder = SplitPath(mountPoint, SPLIT_FOLDER);
    void* archive = pack->GetArchive();
    std::string name;
    int result = unzGoToFirstFile(archive);
    for (; result == UNZ_OK; result = unzGoToNextFile(archive)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            RAISE_FATAL(Core::format("Cant open pak - %s") % packPath);
        name.assign(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(archive, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
            RAISE_FATAL(Core::format("Cant open pak - %s") % packPath);
        NormalizePath(name);
        if (!name.empty() && name.back() == '/')
            continue;
        if (!IsSafeEntryName(name)) {
            Core::LogWarningString(__FILE__, __LINE__,
                                   Core::format("Pack %1%: entry \"%2%\" skipped, it leaves the mount folder") %
                                       packPath % name);
            continue;
        }
        // Every entry holds a reference on the pack, and counts stop at 65535.
        if (pack->GetRefCount() >= MAX_PACK_ENTRIES)
            RAISE_FATAL(Core::format("Cant open pak - %s: more than %d entries") % packPath % (MAX_PACK_ENTRIES - 1));
        unz64_file_pos position;
        unzGetFilePos64(archive, &position);
        eZipEntryRecord record;
        record.directoryPosition = position.pos_in_zip_directory;
        record.fileNumber = position.num_of_file;
        record.compressedSize = info.compressed_size;
        record.size = info.uncompressed_size;
        record.crc = uint32_t(info.crc);
        record.method = uint32_t(info.compression_method);
        record.name = name;
        Repository::Register(new eZipStorage(pack.Get(), std::move(record)), folder + name);
    }
    if (result != UNZ_END_OF_LIST_OF_FILE)
        RAISE_FATAL(Core::format("Cant open pak - %s: damaged directory") % packPath);
}

} // namespace IO
