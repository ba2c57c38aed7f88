/*
 * Breaks marked-up text into lines by measuring, cutting and padding. WrapLines splits the text at
 * line breaks, merges the soft ones, then cuts words off the end of each paragraph until the line
 * fits and goes on with what was cut off. Padding groups are inserted only after a line has been
 * measured and cut, so they play no part in the width test.
 */
#include "render/text/eTextWrap.h"

#include "core/eFormat.h"
#include "render/text/eTextLayout.h"

namespace Text {

namespace {

int Width(eLayout& layout, const std::string& line)
{
    return layout.Layout(line).Measure(false).x;
}

// Hands each gap an equal share of the space still left and carries fractions on, so only whole
// numbers are written. With 5 to spare and two gaps, the first share of 2.5 gives "<x(+2)>" and
// carries 0.5; the second then reaches 3 and gives "<x(+3)>". A line without gaps stays as it is.
void Justify(std::string& line, int width, int lineWidth)
{
    const std::vector<size_t> gaps = FindGaps(line);
    const size_t n = gaps.size();
    float extra = float(width - lineWidth);
    float carried = 0.0f;
    size_t inserted = 0;
    for (size_t i = 0; i < n; ++i) {
        const float share = extra / float(n - i);
        extra -= share;
        carried += share;
        if (carried >= 1.0f) {
            const int whole = int(carried);
            const std::string group = (Core::format("<x(+%d)>") % whole).str();
            // Gap positions refer to the line before any insertion, so each is moved on by the
            // length already put in.
            line.insert(gaps[i] + inserted, group);
            inserted += group.size();
            carried -= float(whole);
        }
    }
}

} // namespace

std::vector<std::string> SplitParagraphs(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

bool StartsParagraph(const std::string& line)
{
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

void JoinParagraphs(std::vector<std::string>& lines)
{
    size_t i = 0;
    while (i + 1 < lines.size()) {
        if (!lines[i].empty() && !lines[i + 1].empty() && !StartsParagraph(lines[i + 1])) {
            // The index stays put after a merge, so the grown line is tested against its new
            // neighbour: "a", "b", "", "c" become "a b", "", "c".
            lines[i] += ' ';
            lines[i] += lines[i + 1];
            lines.erase(lines.begin() + std::ptrdiff_t(i + 1));
        } else {
            ++i;
        }
    }
}

bool SplitLastWord(std::string& line, std::string& rest)
{
    bool inGroup = false;
    // Read backwards, '>' enters a tag group and '<' leaves it.
    for (size_t i = line.size(); i-- > 0;) {
        const char c = line[i];
        if (c == '>')
            inGroup = true;
        else if (c == '<')
            inGroup = false;
        else if (c == ' ' && !inGroup) {
            rest = line.substr(i) + rest;
            line.erase(i);
            return true;
        }
    }
    return false;
}

std::vector<size_t> FindGaps(const std::string& line)
{
    std::vector<size_t> gaps;
    bool inGroup = false;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const char c = line[i];
        if (c == '<')
            inGroup = true;
        else if (c == '>')
            inGroup = false;
        else if (c == ' ' && !inGroup && line[i + 1] != ' ')
            gaps.push_back(i + 1);
    }
    return gaps;
}

std::string WrapLines(const std::string& text, const char* initialTags, int width, int alignment, bool justify)
{
    eLayout layout;
    layout.Begin(initialTags);
    std::vector<std::string> paragraphs = SplitParagraphs(text);
    JoinParagraphs(paragraphs);
    std::string result;
    bool first = true;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        std::string line = paragraphs[p];
        std::string rest;
        for (;;) {
            int lineWidth = Width(layout, line);
            while (lineWidth > width && SplitLastWord(line, rest))
                lineWidth = Width(layout, line);
            // The space at the cut is dropped, so each round shortens the remaining text and the
            // loop ends.
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            if (justify) {
                // After joining, whatever follows a paragraph is empty or indented, so a
                // paragraph's last line is not stretched.
                const std::string& next = !rest.empty() ? rest : p + 1 < paragraphs.size() ? paragraphs[p + 1] : rest;
                if (!line.empty() && !next.empty() && !StartsParagraph(next))
                    Justify(line, width, lineWidth);
            } else if (lineWidth != width && (alignment == 1 || alignment == 2)) {
                // With a width of 200 and a line of 151, centring shifts by 24 and right alignment
                // by 49.
                const int shift = alignment == 1 ? (width - lineWidth) / 2 : width - lineWidth;
                line.insert(0, (Core::format("<x(%d)>") % shift).str());
            }
            // Lines are counted, not the text: an empty first line stays a line.
            if (!first)
                result += '\n';
            first = false;
            result += line;
            if (rest.empty())
                break;
            line.swap(rest);
            rest.clear();
        }
    }
    return result;
}

} // namespace Text
