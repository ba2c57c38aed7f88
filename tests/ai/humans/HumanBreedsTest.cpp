// The breed list loads its files from "/set/breed/" at start-up.
#include "ai/humans/eHumanBreeds.h"

#include "TestSupport.h"
#include "data/eDDATypeRegistry.h"
#include "tests/io/IOTestSupport.h"
#include "tests/io/RepositoryTestFiles.h"

#include <gtest/gtest.h>

namespace {

// Types, repository files and breeds are all reset in SetUp, and TearDown releases the breeds
// before the files, so no test sees what an earlier one loaded.
struct HumanBreeds : ::testing::Test
{
    void SetUp() override
    {
        DDA::ResetTypeRegistry();
        DDA::RegisterDataTypes();
        IOTest::ResetRepositoryFiles();
        Human::ReleaseGameData();
    }
    void TearDown() override
    {
        Human::ReleaseGameData();
        IOTest::ReleaseRepositoryFiles();
    }
    void AddFile(const std::string& name, const std::string& text) { IOTest::AddRepositoryFile(name, text); }
    IOTest::ScratchFolder scratch;
};

TEST_F(HumanBreeds, LoadGameDataReadsEveryBreedFile)
{
    AddFile("/set/breed/rifleman.set", "{breed}");
    // Mixed case in path and signature still loads, and the name expected below is "elite/sniper":
    // lower case, with the folder kept and the extension gone.
    AddFile("/set/breed/Elite/Sniper.set", "{Breed}");
    Human::LoadGameData();
    ASSERT_EQ(Human::Breeds().Size(), 2u);
    // Added second but found first, so the index does not follow the order of adding.
    EXPECT_EQ(Human::Breeds().ItemName(Human::Breeds().At(0)), "elite/sniper");
    EXPECT_EQ(Human::Breeds().ItemName(Human::Breeds().At(1)), "rifleman");
    Human::ReleaseGameData();
    EXPECT_EQ(Human::Breeds().Size(), 0u);

    // A block of another kind in the breed folder is a fatal error, not a file to pass over.
    AddFile("/set/breed/odd.set", "{vector_item}");
    EXPECT_FATAL(Human::LoadGameData(), "Wrong file signature");
}

} // namespace
