/*
 * Keeps the command table, supplies two built-in commands and ranks name completions. Registration
 * appends to one shared vector that FindCommand searches from the front, so a pointer it returned
 * holds only until the table next changes. The built-in handlers read their arguments and check
 * for the line's end before they act. Completion filters the table with a pattern, scores what
 * matches and sorts the result.
 */
#include "core/eActiveTemplateCommands.h"

#include "core/eActiveTemplate.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"

#include <algorithm>
#include <cctype>

namespace ActiveTemplate {

namespace {
// Built on first use, so commands can be registered even while other files' static objects are
// being set up.
std::vector<eCommand>& Table()
{
    static std::vector<eCommand> table;
    return table;
}

char Lower(char c)
{
    return char(std::tolower(static_cast<unsigned char>(c)));
}

// Engine event 1 asks the front end's shutdown manager to quit.
constexpr int32_t EventQuit = 1;

void QuitCommand(eParser& parser)
{
    // The current token is still the command's own name, so step past it before testing for the
    // end.
    parser.NextToken();
    if (!parser.ExpectEnd())
        return;
    eEventMessage(EventQuit).Send();
}

// A script that runs itself, directly or through others, stops here instead
// of exhausting the stack.
constexpr int kMaxExecDepth = 32;
int g_execDepth = 0;

void ExecCommand(eParser& parser)
{
    parser.NextToken();
    const std::string path = parser.GetString();
    if (!parser.Error().empty())
        return; // "file not found" would hide that the argument was no string
    parser.NextToken();
    if (!parser.ExpectEnd())
        return;
    const std::string name = ScriptFiles().resourceName ? ScriptFiles().resourceName(path) : path;
    // Tested before the depth grows: 32 nested runs are allowed, and an exec inside the 32nd is
    // refused.
    if (g_execDepth >= kMaxExecDepth) {
        parser.SetError((Core::format("exec nested deeper than %1% files: '%2%'") % kMaxExecDepth % name).str());
        return;
    }
    struct eDepth
    {
        eDepth() { ++g_execDepth; }
        ~eDepth() { --g_execDepth; } // also when a fatal error unwinds (tests)
    } depth;
    const bool found = ExecuteFile(name);
    if (!found)
        parser.SetError("file not found");
}
} // namespace

void RegisterCommand(const char* name, CommandHandler handler, const char* help)
{
    // A null help text becomes an empty one, which a help query answers with "no hint available".
    Table().push_back(eCommand{help ? help : "", handler, name});
}

const eCommand* FindCommand(const std::string& name)
{
    for (const eCommand& command : Table())
        if (command.name == name)
            return &command;
    return nullptr;
}

const std::vector<eCommand>& Commands()
{
    return Table();
}

void ResetCommands()
{
    Table().clear();
}

void RegisterCoreCommands()
{
    RegisterCommand("q", &QuitCommand, "quit");
    RegisterCommand("exec", &ExecCommand, "exec \"filename\" - execute active template file");
}

// The pattern's characters must occur in the name in order, gaps allowed and letter case ignored:
// `ec` matches `exec`, `ce` does not. An empty pattern matches any name.
bool ePatternedText::Matches(const std::string& name) const
{
    size_t at = 0;
    for (const char p : m_pattern) {
        while (at < name.size() && Lower(name[at]) != Lower(p))
            ++at;
        if (at == name.size())
            return false;
        ++at;
    }
    return true;
}

// Each matched character earns up to three points: right after the previous match, at the same
// index as in the pattern, and at a word start (a capital or after an underscore). For `exec`,
// `ex` scores 2 + 2 = 4, while `ec` scores 2 + 0 = 2.
int ePatternedText::Score(const std::string& name) const
{
    int score = 0;
    size_t s = 0;
    for (size_t k = 0; k < m_pattern.size() && s < name.size(); ++k) {
        size_t i = s;
        while (i < name.size() && Lower(name[i]) != Lower(m_pattern[k]))
            ++i;
        if (i == name.size())
            break;
        if (i == s)
            ++score;
        if (i == k)
            ++score;
        if (std::isupper(static_cast<unsigned char>(name[i])) || (i != 0 && name[i - 1] == '_'))
            ++score;
        s = i + 1;
    }
    return score;
}

void ePatternedText::Add(const std::string& name)
{
    m_candidates.push_back(eCandidate{Score(name), name});
}

void ePatternedText::Sort()
{
    // Stability matters: CollectCompletions adds the last registered first, and full ties keep
    // that order.
    std::stable_sort(m_candidates.begin(), m_candidates.end(), [](const eCandidate& a, const eCandidate& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.name.size() < b.name.size();
    });
}

void CollectCompletions(ePatternedText& text)
{
    const std::vector<eCommand>& table = Table();
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        if (text.Matches(it->name))
            text.Add(it->name);
}

std::vector<std::string> CompleteCommandName(const std::string& typed)
{
    std::vector<std::string> names;
    if (typed.empty() || typed.find(' ') != std::string::npos)
        return names;
    ePatternedText text(typed);
    CollectCompletions(text);
    text.Sort();
    for (const ePatternedText::eCandidate& candidate : text.Candidates())
        names.push_back(candidate.name);
    return names;
}

} // namespace ActiveTemplate
