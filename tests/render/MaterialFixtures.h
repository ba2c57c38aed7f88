// Small files for material tests: a scratch folder of this test mounted as
// "/<name>/" in the repository, and 2 x 2 Targa textures of four colours.
#pragma once

#include "ImageTestSupport.h"
#include "ShaderSources.h"
#include "TestSupport.h"

#include "io/eRepository.h"
#include "io/eResourceName.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace RenderTest {

// Top left, top right, bottom left, bottom right (ARGB).
inline std::vector<uint8_t> QuadrantTga(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight)
{
    ImageTest::eTarga t;
    t.width = 2;
    t.height = 2;
    t.descriptor = 0x20 | 8;
    for (uint32_t colour : {topLeft, topRight, bottomLeft, bottomRight})
        t.pixels.insert(t.pixels.end(),
                        {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), uint8_t(colour >> 24)});
    return t.Bytes();
}

class eFixtureFolder
{
public:
    // Files are known below the resource folder ("/<name>/" when none is given).
    explicit eFixtureFolder(const std::string& name, const std::string& resourceFolder = std::string())
        : m_folder(resourceFolder.empty() ? "/" + name + "/" : resourceFolder),
          m_disk(TestSupport::ScratchFolder(name))
    {
    }

    // Writes the file and makes it known as "<resource folder><relative>".
    std::string Write(const std::string& relative, const std::string& text)
    {
        const std::filesystem::path path = m_disk / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        const std::string resource = m_folder + relative;
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(resource));
        return resource;
    }
    std::string Write(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        return Write(relative, std::string(bytes.begin(), bytes.end()));
    }

private:
    std::string m_folder;
    std::filesystem::path m_disk;
};

} // namespace RenderTest
