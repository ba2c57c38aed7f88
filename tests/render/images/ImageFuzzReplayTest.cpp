// Replays the image reader fuzz inputs kept under tests/fixtures/image_fuzz/:
// each must decode or end in a handled error, never a crash or a write
// beside the image.
#include "tests/fuzz/ImageFuzzBody.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TEST(ImageFuzzReplay, KeptInputsAreHandled)
{
    for (const char* kind : {"bmp", "tga", "dds"}) {
        SCOPED_TRACE(kind);
        const std::filesystem::path folder = std::filesystem::path(TARRINE_FIXTURES_DIR) / "image_fuzz" / kind;
        int decoded = 0, refused = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const bool ok = ImageFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                           (std::string(".") + kind).c_str());
            ++(ok ? decoded : refused);
        }
        EXPECT_GT(decoded + refused, 0);
        EXPECT_GT(refused, 0); // the kept inputs hold broken files too
    }
    Bitmap::ReleaseImageCodecs();
}

} // namespace
