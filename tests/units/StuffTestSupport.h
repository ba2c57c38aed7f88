// Item kinds read from small files of a scratch resource tree under
// "/set/stuff/", with the stuff module's keywords and type words registered.
#pragma once

#include "TestSupport.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "units/damage/eDamageEffects.h"
#include "units/inventory/eStuff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace StuffTest {

class eStuffFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IO::Repository::Reset();
        RegisterResourceKeywords();
        Stuff::RegisterStuffModule();
        folder = TestSupport::ScratchFolder("stuff");
    }
    void TearDown() override
    {
        Stuff::ReleaseStuffModule();
        Stuff::ResetFsmStates();
        ReleaseResourceKeywords();
        IO::Repository::Reset();
    }

    // A file of the resource tree; a name without '/' lies under "/set/stuff/".
    void Put(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = folder / std::to_string(++count);
        std::ofstream(path, std::ios::binary) << text;
        const std::string full = name.find('/') == std::string::npos ? "/set/stuff/" + name : name;
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(full));
    }
    static eTags Words(const char* text)
    {
        eTags words;
        words.Parse(text, ' ');
        return words;
    }
    static eStuff* Find(const char* text) { return Stuff::FindStuffMatching(Words(text), true); }

    std::filesystem::path folder;
    int count = 0;
};

} // namespace StuffTest
