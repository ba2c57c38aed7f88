/*
 * Runs the store client from start to shutdown over a stats file prepared by the test, and checks
 * the warning for a bad number read and the error for a save that fails.
 */
#include "profile/eStoreClient.h"

#include "platform/store/eLocalStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace Store = Platform::Store;

TEST(StoreClient, WhatReadingFoundIsWarnedAndAFailedSaveSaysWhy)
{
    const std::string path = Store::StatsFilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The number is above 2147483647, the most a 32-bit int holds.
    std::ofstream(path) << "int big 99999999999\n";
    TestSupport::LogCapture log;
    ASSERT_TRUE(Steam::Init());
    EXPECT_TRUE(log.Contains("Store client: " + path + ", line 1: \"99999999999\"", 2));

    // A link into a folder that is not there: the temporary cannot be made beside its target.
    const std::string missing = std::filesystem::path(path).parent_path().string() + "/missing/stats.txt";
    // The file is swapped for the link only after Init has read it; the stat set next gives
    // Shutdown a change to save.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(missing, path);
    ASSERT_TRUE(Store::SetStat("kills", 3));
    Steam::Shutdown();
    EXPECT_TRUE(log.Contains("Store client could not save the stats: " + path + ": cannot make a temporary file beside " +
                                 missing + ": No such file or directory",
                             3));
    std::filesystem::remove(path);
}
