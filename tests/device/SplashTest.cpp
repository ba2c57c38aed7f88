// The splash window on its own thread: the picture, the dots, start and close.
#include "TestSupport.h"
#include "device/eDeviceWindowSplash.h"
#include "platform/system/eClock.h"
#include "platform/system/eDesktop.h"
#include "platform/window/eSplashWindow.h"
#include "platform/window/eWindow.h"
#include "render/images/eImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {
// A 24-bit bottom-up BMP of one colour.
void WriteBitmap(const std::filesystem::path& path, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    // A BMP row is padded to a multiple of four bytes: five pixels take 15 bytes and are stored as
    // 16.
    const int rowBytes = (width * 3 + 3) & ~3;
    const uint32_t dataSize = uint32_t(rowBytes * height);
    // The 54 bytes are the 14-byte file header and the 40-byte info header. Zero fill also sets
    // the fields not written below, among them the compression field, where 0 means plain pixels.
    std::vector<uint8_t> file(54 + dataSize, 0);
    // Writes the value low byte first, as BMP stores its numbers, whatever the byte order of the
    // machine.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    // A positive height is what makes the rows bottom-up.
    put32(22, uint32_t(height));
    // Planes and bits per pixel are 16-bit fields; their high bytes stay zero from the fill.
    file[26] = 1;
    file[28] = 24;
    put32(34, dataSize);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &file[54 + size_t(y) * size_t(rowBytes) + size_t(x) * 3];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    // An ofstream creates no folders, so the picture's folder has to exist first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

class Splash : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Headless mode comes before anything can open a window. The working folder is changed
        // last, after the old one is saved, so that the splash finds kBitmapPath under the scratch
        // folder where the tests write it.
        Platform::SetHeadless(true);
        Bitmap::RegisterImageCodecs();
        m_previous = std::filesystem::current_path();
        m_folder = TestSupport::ScratchFolder("splash");
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override
    {
        // Close comes first, while the codecs and the working folder that the splash thread may
        // use are still in place. It also covers a test that an ASSERT ended early, and after a
        // test that closed the splash itself it is a second Close.
        Device::SplashWindow().Close();
        std::filesystem::current_path(m_previous);
        Bitmap::ReleaseImageCodecs();
        Platform::ResetHeadless();
    }
    // The frame once the splash thread has handled everything asked of it.
    static std::vector<uint32_t> Frame()
    {
        // Painting happens on the other thread, so without the Flush the snapshot could miss a
        // status set just before.
        Device::SplashWindow().Flush();
        return Device::SplashWindow().CanvasSnapshot();
    }
    // The canvas is stored row by row, 1024 pixels wide: (6, 760) is element 760 * 1024 + 6 =
    // 778246. There is no bounds check, so a test asserts the canvas size before its first look.
    static uint32_t At(const std::vector<uint32_t>& canvas, int x, int y) { return canvas[size_t(y) * 1024 + size_t(x)]; }

    std::filesystem::path m_previous, m_folder;
};
} // namespace

TEST_F(Splash, ASmallPictureIsCentredAndEachStatusAddsADot)
{
    // Centred on 1024 x 768, the picture starts at ((1024 - 200) / 2, (768 - 100) / 2) = (412,
    // 334). Three different channel values make a swapped red and blue show up.
    WriteBitmap(m_folder / Device::eWindowSplash::kBitmapPath, 200, 100, 0x20, 0x40, 0x80);
    Device::eWindowSplash& splash = Device::SplashWindow();
    EXPECT_EQ(splash.Start(), Platform::kSplashWindowId);
    EXPECT_TRUE(splash.IsActive());
    EXPECT_TRUE(Platform::IsSplashWindowShown());
    splash.SetStatus("Mounting resources...");
    splash.SetStatus("Starting engine...");
    std::vector<uint32_t> canvas = Frame();
    ASSERT_EQ(canvas.size(), size_t(1024 * 768));
    EXPECT_EQ(At(canvas, 512, 384), 0xFF204080u); // the picture, in the middle
    EXPECT_EQ(At(canvas, 412, 334), 0xFF204080u); // its top-left corner at (412, 334)
    EXPECT_EQ(At(canvas, 411, 334), 0xFF000000u);
    EXPECT_EQ(At(canvas, 100, 100), 0xFF000000u);
    // Two dots, grey over a black shadow one pixel right and down, in the bottom strip.
    EXPECT_EQ(At(canvas, 6, 748 + 12), 0xFF808080u);
    // Dots are four pixels apart, so a third one would cover x = 14.
    EXPECT_EQ(At(canvas, 10, 748 + 12), 0xFF808080u);
    EXPECT_EQ(At(canvas, 14, 748 + 12), 0xFF000000u); // no third dot
    EXPECT_EQ(At(canvas, 8, 749 + 13), 0xFF000000u);

    splash.SetStatus(nullptr); // the strip goes at the next paint
    canvas = Frame();
    EXPECT_EQ(At(canvas, 6, 760), 0xFF000000u);
    // Erasing the strip leaves the picture above it alone.
    EXPECT_EQ(At(canvas, 512, 384), 0xFF204080u);
    splash.Close();
    // Close has to end the thread, take the window down and let go of the picture.
    EXPECT_FALSE(splash.IsRunning());
    EXPECT_FALSE(Platform::IsSplashWindowShown());
    EXPECT_FALSE(splash.HasBitmap());
}

TEST_F(Splash, APictureAsLargeAsTheDesktopIsStretched)
{
    // Only the width reaches the desktop's; eight rows are far from 768. Merely centred, the
    // picture would cover rows 380 to 387 and both corners checked below would be black.
    WriteBitmap(m_folder / Device::eWindowSplash::kBitmapPath, 1024, 8, 0x10, 0x20, 0x30);
    Device::eWindowSplash& splash = Device::SplashWindow();
    splash.Start();
    const std::vector<uint32_t> canvas = Frame();
    ASSERT_EQ(canvas.size(), size_t(1024 * 768));
    EXPECT_EQ(At(canvas, 0, 0), 0xFF102030u);
    EXPECT_EQ(At(canvas, 1023, 767), 0xFF102030u);
}

TEST_F(Splash, WithoutAPictureOnlyTheDotsAreDrawn)
{
    Device::eWindowSplash& splash = Device::SplashWindow();
    splash.Start();
    EXPECT_FALSE(splash.HasBitmap());
    EXPECT_TRUE(Frame().empty()); // no picture and no dots: nothing painted
    // The first dot forces a paint, and the canvas then has its full size with black where a
    // picture would be.
    splash.SetStatus("x");
    const std::vector<uint32_t> canvas = Frame();
    ASSERT_EQ(canvas.size(), size_t(1024 * 768));
    EXPECT_EQ(At(canvas, 512, 384), 0xFF000000u);
    EXPECT_EQ(At(canvas, 6, 760), 0xFF808080u);
    splash.SetStatus(nullptr); // the dots go with the erased strip
    EXPECT_EQ(At(Frame(), 6, 760), 0xFF000000u);
}

// A damaged picture is a splash without a picture, one warning naming the
// file, and the start goes on.
TEST_F(Splash, ADamagedPictureIsAWarningAndASplashWithoutIt)
{
    const std::filesystem::path path = m_folder / Device::eWindowSplash::kBitmapPath;
    std::filesystem::create_directories(path.parent_path());
    // Patches the width and height fields, at offsets 18 and 22, of a good 4 x 4 bitmap, so that
    // only the size is wrong. WriteBitmap could not be asked for 200000 x 200000 itself: its int
    // product of 600000 bytes and 200000 rows would overflow.
    const auto setSize = [&](uint32_t width, uint32_t height) {
        WriteBitmap(path, 4, 4, 1, 2, 3);
        // Opened for reading as well as writing, because writing alone would empty the file.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        const uint8_t bytes[8] = {uint8_t(width), uint8_t(width >> 8), uint8_t(width >> 16), uint8_t(width >> 24),
                                  uint8_t(height), uint8_t(height >> 8), uint8_t(height >> 16), uint8_t(height >> 24)};
        file.seekp(18);
        file.write(reinterpret_cast<const char*>(bytes), 8);
    };
    struct Case
    {
        const char* what;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"empty", [&] { std::ofstream(path, std::ios::binary); }},
        {"not a picture", [&] { std::ofstream(path, std::ios::binary) << "this is no bitmap at all"; }},
        {"truncated", [&] {
             WriteBitmap(path, 64, 64, 1, 2, 3);
             // 60 bytes keep the headers and two pixels out of 64 x 64.
             std::filesystem::resize_file(path, 60);
         }},
        {"0 x 0", [&] { setSize(0, 0); }},
        {"200000 x 200000", [&] { setSize(200000, 200000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        // A new capture for each case, so the count below is for this file alone.
        TestSupport::LogCapture log;
        Device::eWindowSplash& splash = Device::SplashWindow();
        splash.Start();
        // Called for its Flush: the thread has then tried the picture, and HasBitmap and the log
        // can be read.
        Frame();
        EXPECT_FALSE(splash.HasBitmap());
        int warnings = 0;
        // The match stops before the reason, which may differ from case to case.
        for (const TestSupport::LogCapture::Line& line : log.Lines())
            if (line.channel == 2 && line.text.find(std::string("Splash picture \"") +
                                                    Device::eWindowSplash::kBitmapPath + "\" is not shown: ") !=
                                         std::string::npos)
                ++warnings;
        EXPECT_EQ(warnings, 1);
        splash.SetStatus("x");
        EXPECT_EQ(At(Frame(), 6, 760), 0xFF808080u) << "the dots are drawn";
        // The splash is one shared object; closing it lets the next case's Start read the new
        // file.
        splash.Close();
    }
}

