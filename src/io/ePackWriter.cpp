/*
 * Builds zip packs through minizip and turns a plain pack into its enciphered form. ePackWriter
 * writes to a temporary file that Close renames over the target; a failure in between sets
 * m_failed, which stays set until the next Open and makes Close delete the temporary file instead.
 * WritePackFromFolder drives a writer over a folder tree, while EncipherPack works on a finished
 * pack held in memory.
 */
#include "io/ePackWriter.h"

#include "io/eIOStreamCrypt.h"
#include "io/eIOStreamFile.h"
#include "platform/system/eFileSystem.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace IO {

ePackWriter::~ePackWriter()
{
    // Still open here means Close was never reached, so the pack counts as incomplete and must not
    // replace the target.
    if (m_zip) {
        m_failed = true;
        Close();
    }
}

namespace {
// The zip library opens its file by name; it is handed the descriptor of a
// fresh file instead, in place of the name, and writes through a copy of it.
voidpf OpenDescriptor(voidpf, const void* descriptor, int)
{
    // The copy belongs to the returned FILE and is closed with it, which lets Open close its own
    // handle at once. The result has to be a FILE, since the other callbacks in the table are the
    // stdio ones.
    const int copy = ::dup(*static_cast<const int*>(descriptor));
    if (copy < 0)
        return nullptr;
    std::FILE* file = ::fdopen(copy, "wb");
    if (!file)
        ::close(copy);
    return file;
}
} // namespace

bool ePackWriter::Open(const std::string& path)
{
    m_path = path;
    m_failed = false;
    m_temporaryPath.clear();
    // A fresh name of its own, made exclusively: whatever stands at a fixed
    // name (a pipe held the build, a link had the pack written into the file
    // it named) is never opened.
    const Platform::FileHandle file = Platform::CreateTemporaryBeside(path, m_temporaryPath);
    if (file == Platform::INVALID_FILE)
        return false;
    zlib_filefunc64_def functions;
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = &OpenDescriptor;
    m_zip = zipOpen2_64(&file, APPEND_STATUS_CREATE, nullptr, &functions);
    Platform::CloseFile(file);
    if (!m_zip)
        Platform::RemoveFile(m_temporaryPath);
    return m_zip != nullptr;
}

bool ePackWriter::Add(const std::string& name, const void* data, size_t n, int level)
{
    if (!m_zip)
        return false;
    zip_fileinfo info{};
    const int method = level > 0 ? Z_DEFLATED : 0;
    // The last argument asks for Zip64 size fields, needed once the size no longer fits 32 bits.
    // info stays zeroed, so no disk time enters the pack.
    if (zipOpenNewFileInZip64(m_zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level,
                              n >= 0xFFFFFFFFu) != ZIP_OK) {
        m_failed = true;
        return false;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    while (n > 0) {
        // The library takes an unsigned count, so large data goes in pieces: 2.5 GiB as 1, 1 and
        // 0.5 GiB. With n at 0 the loop is skipped and data may be null.
        const unsigned chunk = unsigned(n < (1u << 30) ? n : (1u << 30));
        if (zipWriteInFileInZip(m_zip, in, chunk) != ZIP_OK) {
            m_failed = true;
            break;
        }
        in += chunk;
        n -= chunk;
    }
    // The entry is closed even after a failed write. The result covers the whole pack: after one
    // failure, later calls return false too.
    if (zipCloseFileInZip(m_zip) != ZIP_OK)
        m_failed = true;
    return !m_failed;
}

bool ePackWriter::AddFolderEntry(const std::string& name)
{
    return Add(name.empty() || name.back() == '/' ? name : name + "/", nullptr, 0, 0);
}

bool ePackWriter::Close()
{
    if (!m_zip)
        return false;
    // Runs for a failed pack as well, because it also closes the file and frees the library's
    // state. The rename comes after it, when the directory has been written.
    if (zipClose(m_zip, nullptr) != ZIP_OK)
        m_failed = true;
    m_zip = nullptr;
    if (!m_failed && !Platform::RenameFile(m_temporaryPath, m_path))
        m_failed = true;
    if (m_failed)
        Platform::RemoveFile(m_temporaryPath);
    return !m_failed;
}

namespace {
// Deeper than this is a link loop, not a data tree.
constexpr int MAX_PACK_DEPTH = 64;

bool AddFolder(ePackWriter& writer, const std::string& disk, const std::string& prefix, int level, std::string& reason,
               int depth = 0)
{
    // The top folder has depth 0, so depth 64 is still packed and 65 is refused.
    if (depth > MAX_PACK_DEPTH) {
        reason = disk + ": folders nested too deep (a link to a folder above?)";
        return false;
    }
    // Sorted, so a pack built twice from one folder is the same file.
    std::vector<Platform::FolderEntry> entries = Platform::ListFolder(disk);
    std::sort(entries.begin(), entries.end(),
              [](const Platform::FolderEntry& a, const Platform::FolderEntry& b) { return a.name < b.name; });
    for (const Platform::FolderEntry& e : entries) {
        if (e.name == "." || e.name == "..")
            continue;
        if (e.isFolder) {
            // Only files become entries: "maps/a.txt" below the top folder is filed under that
            // name, and an empty folder leaves no trace.
            if (!AddFolder(writer, disk + e.name + "/", prefix + e.name + "/", level, reason, depth + 1))
                return false;
            continue;
        }
        eFileStream in(disk + e.name, STREAM_READ);
        if (in.GetFlags() & STREAM_OPEN_FAILED) {
            reason = disk + e.name + ": " + in.GetOpenError();
            return false;
        }
        std::vector<uint8_t> bytes(in.Size());
        in.Read(bytes.data(), bytes.size());
        if (in.HasError()) {
            reason = disk + e.name + ": read error";
            return false;
        }
        // A failure here leaves reason empty; it is filled only for folders nested too deep and
        // files that cannot be read.
        if (!writer.Add(prefix + e.name, bytes.data(), bytes.size(), level))
            return false;
    }
    return true;
}
} // namespace

bool WritePackFromFolder(const std::string& folder, const std::string& packPath, int level, std::string* reason)
{
    std::string why;
    std::string disk = folder;
    if (!disk.empty() && disk.back() != '/')
        disk.push_back('/');
    // Checked before the writer opens, so a wrong folder creates no temporary file. This return
    // and the next leave reason untouched.
    if (!Platform::IsFolder(disk))
        return false;
    ePackWriter writer;
    if (!writer.Open(packPath))
        return false;
    const bool ok = AddFolder(writer, disk, std::string(), level, why);
    if (!ok) {
        writer.Abandon();
        if (reason)
            *reason = why;
        return false;
    }
    return writer.Close();
}

bool EncipherPack(const std::string& plainPath, const std::string& targetPath)
{
    if (!HasCryptKey())
        return false;
    eFileStream in(plainPath, STREAM_READ);
    if (in.GetFlags() & STREAM_OPEN_FAILED)
        return false;
    std::vector<uint8_t> bytes(in.Size());
    in.Read(bytes.data(), bytes.size());
    // The target is opened only after the whole plain pack has been read, so a failed read leaves
    // it alone.
    if (in.HasError())
        return false;
    EncipherBlocks(bytes.data(), bytes.size());
    eFileStream out(targetPath, STREAM_WRITE | STREAM_TRUNCATE | STREAM_NO_BACKUP);
    out.Write(bytes.data(), bytes.size());
    // HasError is asked after Close, so an error set while closing counts too.
    return out.Close() && !out.HasError();
}

} // namespace IO
