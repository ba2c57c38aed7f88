// The environment presets load from the mounted "/set/environment/" folder.
#include "entity/eEnvironmentPresets.h"

#include "TestSupport.h"
#include "data/eDDATypeRegistry.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/resource/eMountRoot.h"
#include "io/eIOStreamFile.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "tests/io/IOTestSupport.h"

#include <gtest/gtest.h>

namespace E = Scene::Environment;

namespace {

struct EnvironmentPresets : ::testing::Test
{
    void SetUp() override
    {
        // The registries, folders, file hooks and presets are reached through free or static
        // functions, so whatever ran earlier in the process could leave them filled; clearing them
        // here gives the test a known start.
        DDA::ResetTypeRegistry();
        DDA::RegisterDataTypes();
        IO::Repository::Reset();
        IO::ResetFolders();
        eSDLReader::ResetFileSource();
        eSDLWriter::ResetFileOpener();
        E::ReleaseGameData();
    }
    void TearDown() override
    {
        E::ReleaseGameData();
        IO::Repository::Reset();
        IO::DeleteBackups();
    }
    IOTest::ScratchFolder scratch;
};

TEST_F(EnvironmentPresets, LoadGameDataReadsTheMountedFolder)
{
    // An item's name is its path below the environment folder, in lower case and without
    // extension: "Dusk.set" becomes "dusk", and the subfolder stays in "winter/night". The head
    // word is accepted in either case. The breed file lies outside the folder, so the expected
    // size is 2, not 3.
    IOTest::WriteText("resource/set/environment/Dusk.set", "{Environment}");
    IOTest::WriteText("resource/set/environment/winter/night.set", "{environment}");
    IOTest::WriteText("resource/set/breed/rifleman.set", "{breed}");
    IO::MountRoot(std::string(), -1);

    E::LoadGameData();
    ASSERT_EQ(E::Presets().Size(), 2u);
    EXPECT_EQ(E::Presets().ItemName(E::Presets().At(0)), "dusk");
    EXPECT_EQ(E::Presets().ItemName(E::Presets().At(1)), "winter/night");

    // Loading again replaces the items rather than adding to them.
    E::LoadGameData();
    EXPECT_EQ(E::Presets().Size(), 2u);
    E::ReleaseGameData();
    EXPECT_EQ(E::Presets().Size(), 0u);

    // A wrong head word inside the folder stops the load with a fatal error; the file is not
    // skipped.
    IOTest::WriteText("resource/set/environment/odd.set", "{breed}");
    IO::MountRoot(std::string(), -1);
    EXPECT_FATAL(E::LoadGameData(), "Wrong file signature");
}

} // namespace
