// ".srt" subtitles as the video dialog reads them: a table of files, what
// they give and the warning a bad line makes.
#include "game_ui/frontend/eVideoDialog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case
{
    const char* name;
    std::string text;
    std::vector<eSubtitle> expected;
    int warnedLine; // 0: no warning
};

} // namespace

TEST(VideoSubtitles, FilesReadAsTheirEntries)
{
    const std::string bom = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"no final blank line", "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nBye",
         {{1, 1.0f, 2.0f, "Hello"}, {2, 3.0f, 4.0f, "Bye"}}, 0},
        {"two blank lines and CR LF",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\nB\r\n\r\n\r\n7\r\n00:00:05,250 --> 00:00:06,000\r\nC\r\n",
         {{1, 1.0f, 2.0f, "A\nB"}, {7, 5.25f, 6.0f, "C"}}, 0},
        {"minutes and milliseconds", "3\n00:01:02,500 --> 00:01:04,000\nx\n", {{3, 62.5f, 64.0f, "x"}}, 0},
        {"number then text", "1\n00:00:01,000 --> 00:00:02,000\nok\n\n2\nno time here\n00:00:03,000 --> 00:00:04,000\n",
         {{1, 1.0f, 2.0f, "ok"}}, 6},
        {"byte-order mark", bom + "1\n00:00:01,000 --> 00:00:02,000\nHi\n", {}, 1},
        {"time with a number missing", "1\n00:00:01 --> 00:00:02,000\nHi\n", {}, 2},
        {"empty", "", {}, 0},
    };
    for (const Case& c : cases) {
        TestSupport::LogCapture log;
        const std::vector<eSubtitle> read = eVideoDialog::ParseSubtitles(c.text, "/interface/text/video/a.srt");
        ASSERT_EQ(read.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].id, c.expected[i].id) << c.name;
            EXPECT_FLOAT_EQ(read[i].start, c.expected[i].start) << c.name;
            EXPECT_FLOAT_EQ(read[i].end, c.expected[i].end) << c.name;
            EXPECT_EQ(read[i].text, c.expected[i].text) << c.name;
        }
        const std::string warning = "Error parsing subtitles from \"/interface/text/video/a.srt\", line " +
                                    std::to_string(c.warnedLine);
        if (c.warnedLine)
            EXPECT_TRUE(log.Contains(warning)) << c.name;
        else
            EXPECT_FALSE(log.Contains("Error parsing subtitles")) << c.name;
    }
}

TEST(VideoSubtitles, PathFollowsTheVideoUnderTheTexts)
{
    EXPECT_EQ(eVideoDialog::SubtitlePath("/video/intro.avi"), "/interface/text/video/intro.srt");
}
