// Whole-file reads through a kept-text cache: a file that stood still is
// served from the cache after its status, and every way a file can change
// (its bytes at the same size and times, a rename over it, its removal, a
// fresh write) is read from the disk again.
#include "platform/system/eFileSystem.h"
#include "platform/system/eReadCache.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

void Write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::filesystem::path& path, Platform::WholeRead* result = nullptr)
{
    std::string text;
    const Platform::WholeRead got = Platform::ReadWholeFile(path.string(), text, 1 << 20);
    if (result)
        *result = got;
    return got == Platform::WholeRead::Done ? text : "<none>";
}

// The modification time put back as it was: only the change time tells.
void RewriteKeepingTimes(const std::filesystem::path& path, const std::string& text)
{
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    Write(path, text);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

TEST(ReadCache, ServesStillFilesAndSeesEveryChange)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("read_cache_changes");
    Write(folder / "same.set", "{same}");
    Write(folder / "bytes.set", "{bytes 1}");
    Write(folder / "renamed.set", "{renamed}");
    Write(folder / "other.set", "{other text}");
    Write(folder / "removed.set", "{removed}");
    // Older than the cache's settling time, as shipped files are.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    Platform::eReadCache cache;
    {
        const Platform::eCachedReads scope(cache);
        for (const char* name : {"same.set", "bytes.set", "renamed.set", "removed.set"})
            Read(folder / name);
    }
    EXPECT_EQ(cache.Read(), 4u);
    EXPECT_EQ(cache.Size(), 4u);
    // Outside a scope nothing is served.
    EXPECT_EQ(Read(folder / "same.set"), "{same}");
    EXPECT_EQ(cache.Served(), 0u);

    RewriteKeepingTimes(folder / "bytes.set", "{bytes 2}");
    std::filesystem::rename(folder / "other.set", folder / "renamed.set");
    std::filesystem::remove(folder / "removed.set");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // The second pass inside folder handles: the same answers.
        Platform::eFolderReads reads;
        const Platform::eCachedReads scope(cache);
        const uint64_t served = cache.Served(), read = cache.Read();
        EXPECT_EQ(Read(folder / "same.set"), "{same}");
        EXPECT_EQ(cache.Served(), served + 1);
        EXPECT_EQ(Read(folder / "bytes.set"), "{bytes 2}");
        EXPECT_EQ(Read(folder / "renamed.set"), "{other text}");
        Platform::WholeRead result = Platform::WholeRead::Done;
        EXPECT_EQ(Read(folder / "removed.set", &result), "<none>");
        EXPECT_EQ(result, Platform::WholeRead::OpenFailed);
        // The changed files were written just now: read from the disk each time.
        EXPECT_EQ(cache.Served(), served + 1);
        EXPECT_EQ(cache.Read(), read + 2);
    }
    EXPECT_EQ(cache.Size(), 1u);
    // A limit below a kept text's size gets the file's own answer, and the text stays.
    const Platform::eCachedReads scope(cache);
    std::string text;
    uint64_t length = 0;
    EXPECT_EQ(Platform::ReadWholeFile((folder / "same.set").string(), text, 3, &length), Platform::WholeRead::TooLarge);
    EXPECT_EQ(length, 6u);
    const uint64_t served = cache.Served();
    EXPECT_EQ(Read(folder / "same.set"), "{same}");
    EXPECT_EQ(cache.Served(), served + 1);
}

TEST(ReadCache, KeepsNoFreshFile)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("read_cache_fresh");
    Write(folder / "fresh.set", "{fresh}");
    Platform::eReadCache cache;
    const Platform::eCachedReads scope(cache);
    EXPECT_EQ(Read(folder / "fresh.set"), "{fresh}");
    // A write now could leave its times as they are: not kept.
    EXPECT_EQ(cache.Size(), 0u);
    Write(folder / "fresh.set", "{fresh!}");
    EXPECT_EQ(Read(folder / "fresh.set"), "{fresh!}");
    EXPECT_EQ(cache.Served(), 0u);
    EXPECT_EQ(cache.Read(), 2u);
}
