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
    std::ofstream(path) << "int big 99999999999\n";
    TestSupport::LogCapture log;
    ASSERT_TRUE(Steam::Init());
    EXPECT_TRUE(log.Contains("Store client: " + path + ", line 1: \"99999999999\"", 2));

    // A folder where the temporary file would go makes the write fail.
    std::filesystem::create_directories(path + ".tmp");
    ASSERT_TRUE(Store::SetStat("kills", 3));
    Steam::Shutdown();
    EXPECT_TRUE(log.Contains("Store client could not save the stats: " + path + ": cannot make " + path +
                                 ".tmp: Is a directory",
                             3));
    std::filesystem::remove_all(path + ".tmp");
}
