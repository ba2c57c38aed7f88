/*
 * Joins pieces of a summary into one line, adding a blank where a new word starts.
 */
#include "script/commands/eEditorText.h"

namespace Helper {

EditorText& EditorText::Append(const std::string& piece)
{
    if (!m_inWord)
        m_text += ' ';
    m_inWord = true;
    m_text += piece;
    return *this;
}

} // namespace Helper

namespace MissionCommand {

void WriteOnOffField(Helper::EditorText& writer, char tag, int field)
{
    if (field == -1)
        return;
    const std::string piece = std::string(1, tag) + (field != 0 ? "+" : "-");
    const std::string& text = writer.Text();
    // A blank already at the end replaces the builder's own; tag 'h' with field 1 gives "h+".
    if (!text.empty() && text.back() == ' ')
        writer.AppendInWord(piece);
    else
        writer.Append(piece);
    writer.EndWord();
}

} // namespace MissionCommand
