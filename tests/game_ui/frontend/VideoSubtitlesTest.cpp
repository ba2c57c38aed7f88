// ".srt" subtitles as the video dialog reads them: a table of files, what
// they give and the warning a bad line makes.
#include "game_ui/frontend/eVideoDialog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

// One file's text and what the parser must make of it: the entries it returns and the line its
// warning names. Both are checked, since a bad line still leaves the entries finished before it.
struct Case
{
    const char* name;
    std::string text;
    // Times are in seconds: 00:01:02,500 is 62.5.
    std::vector<eSubtitle> expected;
    // Counted from 1, blank lines included.
    int warnedLine; // 0: no warning
};

} // namespace

TEST(VideoSubtitles, FilesReadAsTheirEntries)
{
    // Kept apart from the digit that follows it in the file: written in one literal, "\xBF1" would
    // read as a single, too long hex escape.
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
        {"only line ends", "\r\n\n\r\n", {}, 0},
        {"no blank line between entries: the next entry is text",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{1, 1.0f, 2.0f, "A\n2\n00:00:03,000 --> 00:00:04,000\nB"}}, 0},
        {"reversed times are kept as read", "4\n00:00:09,000 --> 00:00:01,000\nz\n", {{4, 9.0f, 1.0f, "z"}}, 0},
        {"huge hours do not wrap",
         "1\n99999999:00:00,000 --> 99999999:59:59,999\nlong\n",
         {{1, float(99999999.0 * 3600.0), float(99999999.0 * 3600.0 + 3599.999), "long"}}, 0},
        {"bytes that are not UTF-8 are kept", "1\n00:00:01,000 --> 00:00:02,000\n\xE9t\xE9 \xFF\n",
         {{1, 1.0f, 2.0f, "\xE9t\xE9 \xFF"}}, 0},
        {"a number at the end of the file", "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2", {{1, 1.0f, 2.0f, "A"}}, 0},
    };
    for (const Case& c : cases) {
        TestSupport::LogCapture log;
        const std::vector<eSubtitle> read = eVideoDialog::ParseSubtitles(c.text, "/interface/text/video/a.srt");
        // Stops the test on a wrong count, as the loop below indexes both lists by the same i.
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
    // The extension is swapped for ".srt" and the whole video path, "/video" included, goes below
    // "/interface/text".
    EXPECT_EQ(eVideoDialog::SubtitlePath("/video/intro.avi"), "/interface/text/video/intro.srt");
}

namespace {

// The format read a second way, line by line with a regular expression, to
// compare with on generated files.
std::vector<eSubtitle> ReferenceRead(const std::string& text, int& warnedLine)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            // Carriage returns are dropped wherever they stand, so a CR LF blank line comes out
            // empty and ends an entry as a plain one does.
            lines.push_back(line);
            line.clear();
        } else if (text[i] != '\r') {
            line += text[i];
        }
    }
    // A last line without a line end still counts; a text ending in one adds no extra empty line.
    if (!text.empty() && text.back() != '\n')
        lines.push_back(line);
    // Anything may follow the digits, so a time line standing where a number is due passes and
    // gives the id 0.
    static const std::regex number(R"(^[ \t]*[+-]?[0-9]+.*)");
    static const std::regex time(R"(^[ \t]*([0-9]+):([0-9]+):([0-9]+),([0-9]+) --> ([0-9]+):([0-9]+):([0-9]+),([0-9]+).*)");
    std::vector<eSubtitle> out;
    eSubtitle record;
    // 0 waits for a number, 1 for the time line right after it, 2 gathers text up to a blank line.
    int state = 0;
    warnedLine = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& l = lines[n];
        std::smatch m;
        if (state == 0) {
            // Blank lines are skipped just here; one straight after a number fails the time
            // pattern and is warned of.
            if (l.empty())
                continue;
            if (!std::regex_match(l, number)) {
                warnedLine = int(n) + 1;
                // Entries already finished are kept, and reading does not resume after the bad
                // line.
                return out;
            }
            record.id = std::atoi(l.c_str());
            state = 1;
        } else if (state == 1) {
            if (!std::regex_match(l, m, time)) {
                warnedLine = int(n) + 1;
                return out;
            }
            auto v = [&](int i) { return std::atof(m[size_t(i)].str().c_str()); };
            // Summed in double and narrowed once: 01:02:03,004 gives 3600 + 120 + 3 + 0.004 =
            // 3723.004. The last group counts thousandths whatever its length, so ",5" is 0.005.
            record.start = float(v(1) * 3600 + v(2) * 60 + v(3) + v(4) / 1000.0);
            record.end = float(v(5) * 3600 + v(6) * 60 + v(7) + v(8) / 1000.0);
            state = 2;
        } else if (!l.empty()) {
            // Line ends go between lines, with none after the last.
            record.text += (record.text.empty() ? "" : "\n") + l;
        } else {
            // A blank line closes the entry even when it has no text yet.
            out.push_back(record);
            record = eSubtitle();
            state = 0;
        }
    }
    // At the end of the file, unlike at a blank line, an entry without text is dropped; a number
    // still waiting for its time is dropped too, without a warning.
    if (state == 2 && !record.text.empty())
        out.push_back(record);
    return out;
}

} // namespace

TEST(VideoSubtitles, GeneratedFilesReadAsTheReferenceReadsThem)
{
    // The empty string stands twice to make blank lines, and so finished entries, more frequent.
    const char* fragments[] = {"1", "12", "-3", "", "", "00:00:01,000 --> 00:00:02,500", "01:02:03,004 --> 00:00:00,000",
                            "Hello there", "\xC3\xA9\xFF", " 7", "x1", "00:00:01 --> 00:00:02,000",
                            "00:00:01,000 -> 00:00:02,000", "\xEF\xBB\xBF" "1"};
    // The fixed seed gives the same files on each run, so a failure can be repeated.
    std::mt19937 random(144);
    for (int file = 0; file < 2000; ++file) {
        std::string text;
        // 0 to 13 fragments; 0 tests the empty text.
        const int count = int(random() % 14);
        for (int i = 0; i < count; ++i) {
            text += fragments[random() % std::size(fragments)];
            const unsigned end = random() % 8;
            // One draw in eight ends the line with CR LF. A draw of 1 leaves the line end out, but
            // just after the last fragment, since elsewhere two fragments would run together.
            text += end == 0 ? "\r\n" : end == 1 && i + 1 == count ? "" : "\n";
        }
        int expectedLine = 0;
        const std::vector<eSubtitle> expected = ReferenceRead(text, expectedLine);
        TestSupport::LogCapture log;
        const std::vector<eSubtitle> read = eVideoDialog::ParseSubtitles(text, "/t.srt");
        ASSERT_EQ(read.size(), expected.size()) << text;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].id, expected[i].id) << text;
            EXPECT_FLOAT_EQ(read[i].start, expected[i].start) << text;
            EXPECT_FLOAT_EQ(read[i].end, expected[i].end) << text;
            EXPECT_EQ(read[i].text, expected[i].text) << text;
        }
        if (expectedLine)
            EXPECT_TRUE(log.Contains("Error parsing subtitles from \"/t.srt\", line " + std::to_string(expectedLine)))
                << text;
        else
            EXPECT_FALSE(log.Contains("Error parsing subtitles")) << text;
    }
}
