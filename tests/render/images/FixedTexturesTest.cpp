// The fixed textures the asset tool ships in data/ open and decode.
#include "tests/render/ImageTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace ImageTest;

class FixedTextures : public Codecs
{
protected:
    static std::vector<uint8_t> Shipped(const std::string& name)
    {
        return ReadFile(std::filesystem::path(TARRINE_SOURCE_DIR) / "data/resource/texture/common" / name);
    }
};

TEST_F(FixedTextures, CheckerDummyAndEnvironment)
{
    std::vector<uint8_t> checker = Shipped("checker.dds");
    ASSERT_FALSE(checker.empty());
    const ePixels c = Decode(checker, "/texture/common/checker.dds");
    ASSERT_EQ(c.buffer.width, 64);
    EXPECT_EQ(c.at(0, 0), 0xFF202020u);
    EXPECT_EQ(c.at(8, 0), 0xFFFF00FFu);
    EXPECT_EQ(Le32(checker, 28), 7u); // a full chain of mip levels

    std::vector<uint8_t> dummy = Shipped("dummy.tga");
    const ePixels d = Decode(dummy, "/texture/common/dummy.tga");
    EXPECT_EQ(d.at(3, 3), 0xFFFFFFFFu);

    std::vector<uint8_t> cube = Shipped("environment/default.dds");
    ASSERT_GT(cube.size(), 128u);
    EXPECT_EQ(Le32(cube, 112) & 0xFE00, 0xFE00u); // a cube map with all six faces
    const ePixels e = Decode(cube, "/texture/common/environment/default.dds");
    ASSERT_EQ(e.buffer.width, 32);
    // The +x face (direction (1, -t, -s), world z up) sees the sky on its
    // left and the ground on its right.
    EXPECT_GT(e.at(0, 16) & 0xFF, 150u);
    EXPECT_LT(e.at(31, 16) & 0xFF, 80u);
}

TEST_F(FixedTextures, FourAnimationFrames)
{
    for (int n = 1; n <= 4; ++n) {
        std::vector<uint8_t> file = Shipped("animated0" + std::to_string(n) + ".tga");
        const ePixels f = Decode(file, "/texture/common/animated.tga");
        ASSERT_EQ(f.buffer.width, 64);
        const int lit[4][2] = {{16, 16}, {48, 16}, {48, 48}, {16, 48}};
        EXPECT_EQ(f.at(lit[n - 1][0], lit[n - 1][1]), 0xFFFFCC33u) << n;
        EXPECT_NE(f.at(lit[n % 4][0], lit[n % 4][1]), 0xFFFFCC33u) << n;
    }
    const std::vector<uint8_t> header = Shipped("animated.ebm");
    EXPECT_NE(std::string(header.begin(), header.end()).find("{Frame \"animated04.tga\" 250}"), std::string::npos);
}

} // namespace
