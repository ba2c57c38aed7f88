// The texts of files read again and again (a loader's folder read on every
// load), kept between the reads. While an eCachedReads scope lives on a
// thread, ReadWholeFile asks the file's status first (one call, relative to
// a kept folder handle inside an eFolderReads scope) and serves the kept
// text when the file is still the one read: the same device, inode, size,
// modification and change times. Any write, truncation, rename over the
// path or time change since sets the change time anew, so it is seen.
//
// A file whose times lie within a couple of seconds of its reading is not
// kept: a write in the same tick of the file system's clock could leave
// every time as it was. Such a file is read in full each time until it has
// stood still long enough. One cache belongs to one loader and one thread
// at a time.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace Platform {

class eReadCache
{
public:
    void Clear() { m_files.clear(); }
    size_t Size() const { return m_files.size(); }
    // How many reads the kept texts served, and how many went to the file.
    uint64_t Served() const { return m_served; }
    uint64_t Read() const { return m_read; }

private:
    friend struct eReadCacheAccess;
    struct eFile
    {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modified = 0, changed = 0; // nanoseconds
        std::string text;
    };
    std::unordered_map<std::string, eFile> m_files;
    uint64_t m_served = 0, m_read = 0;
};

// The thread's whole-file reads go through the cache while one lives;
// scopes restore the one they replaced.
class eCachedReads
{
public:
    explicit eCachedReads(eReadCache& cache);
    ~eCachedReads();
    eCachedReads(const eCachedReads&) = delete;
    eCachedReads& operator=(const eCachedReads&) = delete;

private:
    eReadCache* m_saved;
};

} // namespace Platform
