// Writing packs: zip archives built from memory or from a folder.
//
// The game's packs are built from folders by this code at build time (and
// by tests and benchmarks for their fixtures); EncipherPack makes the
// enciphered form with the current pack key. The pack is written beside its
// target and renamed over it when Close succeeds. One thread at a time.
#pragma once

#include <string>

namespace IO {

class ePackWriter
{
public:
    ePackWriter() = default;
    ~ePackWriter();
    ePackWriter(const ePackWriter&) = delete;
    ePackWriter& operator=(const ePackWriter&) = delete;

    bool Open(const std::string& path);
    // level 0 stores the entry, 1..9 deflates it.
    bool Add(const std::string& name, const void* data, size_t n, int level = 6);
    bool Add(const std::string& name, const std::string& data, int level = 6)
    {
        return Add(name, data.data(), data.size(), level);
    }
    bool AddFolderEntry(const std::string& name);
    // False when the pack did not reach its target.
    bool Close();
    // Drops the half-written pack; the target is left as it was.
    void Abandon()
    {
        m_failed = true;
        Close();
    }

private:
    void* m_zip = nullptr;
    std::string m_path;
    std::string m_temporaryPath;
    bool m_failed = false;
};

// Packs every file below folder (names relative to it, '/' separated). On a
// failure reason, when given, names the file that could not be read and why.
bool WritePackFromFolder(const std::string& folder, const std::string& packPath, int level = 6,
                         std::string* reason = nullptr);
// Enciphers a plain pack into target with the pack key (which must be set).
bool EncipherPack(const std::string& plainPath, const std::string& targetPath);

} // namespace IO
