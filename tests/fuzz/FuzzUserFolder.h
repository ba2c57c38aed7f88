// A user folder of the fuzz process's own ("@" of the game), made at the
// first use and removed at exit, so a run neither touches the real one nor
// shares one with another run.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace FuzzSupport {

inline const std::filesystem::path& UserFolder()
{
    // On the heap for the whole process: the removal at exit runs after the
    // destructors of statics made after it was registered.
    static const std::filesystem::path* const folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmorand-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        setenv("XDG_DOCUMENTS_DIR", pattern.c_str(), 1);
        return new std::filesystem::path(pattern);
    }();
    static const bool removal = (std::atexit([] {
                                     std::error_code ignored;
                                     std::filesystem::remove_all(UserFolder(), ignored);
                                 }),
                                 true);
    (void)removal;
    return *folder;
}

} // namespace FuzzSupport
