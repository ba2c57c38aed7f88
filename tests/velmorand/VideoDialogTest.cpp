// The video dialog on the real headless device: a decoded frame on screen
// stretched over the dialog, the subtitle due at the playing time, one
// finished notification per pass of a looping video, and a video that will
// not open still sending it.
#include "GuiFrameFixture.h"

#include "TestSupport.h"
#include "eMediaEncoders.h"
#include "game_ui/frontend/eVideoDialog.h"
#include "gui/eStaticText.h"
#include "io/eResourceName.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace GuiFrameTest;

constexpr int kCommandFinished = 91;

class VideoDialog : public GuiFrame
{
protected:
    struct eListener : eDialog
    {
        // The comparison adds 1 or 0, so commands other than the mapped one leave the count alone.
        void OnCommand(const GUI::eCommandEvent& event) override { finished += event.command == kCommandFinished; }
        int finished = 0;
    };

    void SetUp() override
    {
        GuiFrame::SetUp();
        // The folder is named after the running test, so the numbered files of one test do not mix
        // with those of another.
        m_folder = TestSupport::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // The bytes go to disk under a running number and are then registered under the game's name,
    // so a name with slashes needs no folders on disk.
    void AddFile(const std::string& name, const std::string& bytes)
    {
        const std::string disk = (m_folder / std::to_string(++m_files)).string();
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the file is registered.
        std::ofstream(disk, std::ios::binary) << bytes;
        IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
    }

    // Solid red frames, 25 a second.
    void AddRedVideo(const std::string& name, int frames)
    {
        constexpr int w = 64, h = 48;
        std::vector<AssetTool::eBgraFrame> cards;
        for (int i = 0; i < frames; ++i) {
            AssetTool::eBgraFrame frame(size_t(w * h * 4));
            for (size_t p = 0; p < frame.size(); p += 4) {
                // Blue, green, red, alpha: 20, 20, 230, 255 reads back from the screen as
                // 0xffe61414, the value the pixel checks use.
                frame[p] = 20;
                frame[p + 1] = 20;
                frame[p + 2] = 230;
                frame[p + 3] = 255;
            }
            cards.push_back(frame);
        }
        std::string error;
        AssetTool::eAviContent avi = AssetTool::XvidAvi(cards, w, h, 25, 3, error);
        ASSERT_EQ(avi.videoFrames.size(), size_t(frames)) << error;
        AddFile(name, AssetTool::WriteAvi(avi));
    }

    // Maps the dialog's finished notification to kCommandFinished and sends it to a new listener
    // under the desktop. The tests call it before Open, so that no notification is missed.
    eListener* Listen(eVideoDialog* dialog)
    {
        auto* listener = new eListener();
        listener->OnCreate();
        listener->SetParent(desktop);
        dialog->MapNotify(listener, eVideoDialog::NotifyFinished, kCommandFinished);
        return listener;
    }

    // One drawn frame 40 ms later (one picture of the video).
    std::vector<uint32_t> NextFrame()
    {
        // At 25 pictures a second one picture lasts 1000 / 25 = 40 ms.
        RunFor(40);
        return Frame();
    }

    std::filesystem::path m_folder;
    int m_files = 0;
};

} // namespace

TEST_F(VideoDialog, FramesFillTheDialogAndTheDueSubtitleShows)
{
    // Ten pictures last 400 ms, so the video is still playing after the five steps (200 ms) below.
    AddRedVideo("/video/mission/red.avi", 10);
    // Open is given only the video's name; the subtitles are found under /interface/text with the
    // extension .srt. At about 200 ms the first line (to 100 ms) is over and the second (from 120
    // ms) is due.
    AddFile("/interface/text/video/mission/red.srt",
            "1\n00:00:00,000 --> 00:00:00,100\nFirst\n\n2\n00:00:00,120 --> 00:00:09,000\nSecond line\n");
    eVideoDialog* video = eVideoDialog::Make(desktop, {100, 100}, {256, 192});
    video->Open("/video/mission/red.avi");
    ASSERT_TRUE(video->IsOpen());
    EXPECT_EQ(video->GetPictureSize(), (Point2i{64, 48}));
    ASSERT_EQ(video->Subtitles().size(), 2u);

    std::vector<uint32_t> pixels;
    for (int i = 0; i < 5; ++i)
        pixels = NextFrame();
    // Stretched: red well past the 64 x 48 picture, nothing red outside.
    EXPECT_TRUE(Near(At(pixels, 100 + 200, 100 + 20), 0xffe61414u, 60)) << std::hex << At(pixels, 300, 120);
    // This point lies below the picture's own 48 rows, so it proves the stretch in height as the
    // one before does in width. The tolerance of 60 allows for the lossy encoding.
    EXPECT_TRUE(Near(At(pixels, 100 + 10, 100 + 100), 0xffe61414u, 60));
    EXPECT_FALSE(Near(At(pixels, 90, 90), 0xffe61414u, 60));

    ASSERT_NE(video->CurrentSubtitle(), nullptr);
    EXPECT_EQ(video->CurrentSubtitle()->id, 2);
    eStaticText* label = video->SubtitleLabel();
    EXPECT_TRUE(label->IsVisible());
    EXPECT_NE(label->Text().find("Second line"), std::string::npos);
    // Whole-number division: the width is 512 / 3 = 170, x is (256 - 170) / 2 = 43 and y is 144,
    // all relative to the dialog.
    EXPECT_EQ(label->Width(), 2 * 256 / 3);
    EXPECT_EQ(label->X(), (256 - 2 * 256 / 3) / 2);
    EXPECT_EQ(label->Y(), 192 * 3 / 4);
}

TEST_F(VideoDialog, EveryPassOfALoopingVideoSendsFinished)
{
    AddRedVideo("/video/loop.avi", 4);
    eVideoDialog* video = eVideoDialog::Make(desktop, {0, 0}, {128, 96});
    eListener* listener = Listen(video);
    video->SetLoop(true);
    video->Open("/video/loop.avi");
    // Twelve steps are 480 ms, three passes of the 160 ms video. Asking for only two leaves room
    // for the last pass to end late.
    for (int i = 0; i < 12; ++i)
        NextFrame();
    RunFor(20);
    EXPECT_GE(listener->finished, 2);
    EXPECT_TRUE(video->IsOpen());

    // Looping is off unless set. The first dialog goes on looping, but it reports to its own
    // listener, so the count here can be exact.
    eVideoDialog* once = eVideoDialog::Make(desktop, {0, 0}, {128, 96});
    eListener* onceListener = Listen(once);
    once->Open("/video/loop.avi");
    for (int i = 0; i < 12; ++i)
        NextFrame();
    RunFor(20);
    EXPECT_EQ(onceListener->finished, 1);
    EXPECT_FALSE(once->IsOpen());
    EXPECT_TRUE(once->VideoName().empty());
}

TEST_F(VideoDialog, AVideoThatFailsToOpenStillSendsFinished)
{
    // A size of zero makes the dialog take the desktop's size.
    eVideoDialog* video = eVideoDialog::Make(desktop, {0, 0}, {0, 0});
    EXPECT_EQ(video->Size(), desktop->Size());
    eListener* listener = Listen(video);
    video->Open("/video/missing.avi");
    EXPECT_FALSE(video->IsOpen());
    // Open does not notify from within the call; the notification arrives while the frames run, so
    // a caller is never re-entered from Open.
    EXPECT_EQ(listener->finished, 0);
    RunFor(20);
    EXPECT_EQ(listener->finished, 1);
}
