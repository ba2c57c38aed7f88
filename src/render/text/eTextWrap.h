// Word wrapping and justification of marked-up text.
//
// WrapLines returns the text as lines no wider than the width (a word wider
// than the width stays whole on its own line), joined by '\n', ready for the
// layout. Single line breaks are soft: lines join into one paragraph unless
// one is empty or the next starts with a space or a tab. Centred and right
// aligned lines start with an "<x(n)>" group; justified lines carry
// "<x(+n)>" groups before their words. Widths are measured with a layout
// begun with the initial tags, each line from the initial style. Uses the
// shared command list: one call at a time, main thread.
#pragma once

#include <string>
#include <vector>

namespace Text {

// alignment: 1 centre, 2 right, anything else left.
std::string WrapLines(const std::string& text, const char* initialTags, int width, int alignment, bool justify);

// The steps, for tests.
std::vector<std::string> SplitParagraphs(const std::string& text);
void JoinParagraphs(std::vector<std::string>& lines);
bool StartsParagraph(const std::string& line);
// Cuts line at its last space outside tag groups; the cut-off part (space
// included) goes in front of rest. False when there is no such space.
bool SplitLastWord(std::string& line, std::string& rest);
// Positions just after a space that a non-space follows, outside tag groups.
std::vector<size_t> FindGaps(const std::string& line);

} // namespace Text
