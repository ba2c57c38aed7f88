// The one-line editor summaries of mission commands, terms and statements.
//
// A summary is built of words separated by single blanks: appending a piece
// first appends one blank unless the builder is inside a word, then puts it
// inside one; ending the word lets the next piece start a new one. A fresh
// builder counts as inside a word, so the first piece gets no blank.
#pragma once

#include <string>

namespace Helper {

class EditorText
{
public:
    EditorText& Append(const std::string& piece);
    // A piece that continues the text without a blank of its own.
    EditorText& AppendInWord(const std::string& piece)
    {
        m_text += piece;
        m_inWord = true;
        return *this;
    }
    EditorText& EndWord()
    {
        m_inWord = false;
        return *this;
    }

    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    bool m_inWord = true;
};

} // namespace Helper

namespace MissionCommand {

// An optional on/off field: nothing while unset (-1); otherwise one word,
// the tag letter and "+" (non-zero) or "-" (0), after a blank unless the
// text already ends with one.
void WriteOnOffField(Helper::EditorText& writer, char tag, int field);

} // namespace MissionCommand
