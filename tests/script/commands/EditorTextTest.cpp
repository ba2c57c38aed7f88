// Editor summaries: words and the on/off fields of mission commands.
#include "script/commands/eEditorText.h"

#include <gtest/gtest.h>

namespace {

// Pieces join without a blank until EndWord closes the word, so three Append calls give "E(12)".
// The last EndWord leaves no blank at the end of Text().
TEST(EditorText, PiecesOfOneWordStayTogetherAndWordsGetOneBlank)
{
    Helper::EditorText text;
    text.Append("E(").Append("12").Append(")").EndWord().Append("B(").EndWord();
    EXPECT_EQ(text.Text(), "E(12) B(");
}

// A value of -1 means unset and writes nothing, not even a separator: {-1, 7} gives "F+" with no
// blank before it. Zero is off and other values are on, so 7 counts as on.
TEST(EditorText, OnOffFieldsAreOneWordEachAndNothingWhileUnset)
{
    struct Case
    {
        int first, second;
        const char* expected;
    };
    const Case cases[] = {
        {-1, -1, ""},
        {1, -1, "E+"},
        {0, -1, "E-"},
        {-1, 7, "F+"},
        {1, 0, "E+ F-"},
    };
    for (const Case& c : cases) {
        Helper::EditorText text;
        MissionCommand::WriteOnOffField(text, 'E', c.first);
        MissionCommand::WriteOnOffField(text, 'F', c.second);
        EXPECT_EQ(text.Text(), c.expected) << c.first << " " << c.second;
    }
}

TEST(EditorText, AFieldAfterOtherWordsIsSeparatedOnce)
{
    Helper::EditorText text;
    text.Append("\"zone\"").EndWord();
    MissionCommand::WriteOnOffField(text, 'E', 1);
    EXPECT_EQ(text.Text(), "\"zone\" E+");
}

// The word already ends in a blank of its own, so the separator must not be added again.
TEST(EditorText, AFieldAfterAWordEndingInABlankGetsNoSecondOne)
{
    Helper::EditorText text;
    text.Append("B(").Append("root").Append(") ").EndWord();
    MissionCommand::WriteOnOffField(text, 'E', 0);
    EXPECT_EQ(text.Text(), "B(root) E-");
}

} // namespace
