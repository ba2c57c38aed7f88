// Console commands: the named operations of the active-template language.
//
// Modules register a name, a handler and a one-line help text; a line that
// starts with the name calls the handler, which reads its own arguments from
// the parser. Names match exactly (letter case counts); the first registered
// of equal names wins. The console completes a partly typed name by scoring
// every command with a patterned text. "exec" runs files at most 32 deep
// (a script that runs itself stops there with an error). Main thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ActiveTemplate {

class eParser;

using CommandHandler = void (*)(eParser& parser);

struct eCommand
{
    std::string help;
    CommandHandler handler = nullptr;
    std::string name;
};

void RegisterCommand(const char* name, CommandHandler handler, const char* help);
const eCommand* FindCommand(const std::string& name);
const std::vector<eCommand>& Commands();
// Empties the table (the release table at exit, and tests).
void ResetCommands();

// "q" and "exec".
void RegisterCoreCommands();

class ePatternedText
{
public:
    struct eCandidate
    {
        int score;
        std::string name;
    };

    explicit ePatternedText(std::string pattern) : m_pattern(std::move(pattern)) {}
    virtual ~ePatternedText() = default;

    bool Matches(const std::string& name) const;
    virtual void Add(const std::string& name);
    // Higher score first; equal scores, shorter name first; otherwise as added.
    void Sort();

    int Score(const std::string& name) const;
    const std::vector<eCandidate>& Candidates() const { return m_candidates; }

private:
    std::string m_pattern;
    std::vector<eCandidate> m_candidates;
};

// Adds every matching command, the last registered first.
void CollectCompletions(ePatternedText& text);
// What the console offers for a partly typed name, best first; nothing for
// an empty text or one holding a space (arguments are not completed).
std::vector<std::string> CompleteCommandName(const std::string& typed);

} // namespace ActiveTemplate
