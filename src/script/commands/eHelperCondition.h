// The condition of a mission trigger: numbered terms combined all together
// (type 0), any of them (type 1) or by an expression over their numbers
// (type 2). Types 0 and 1 evaluate the text rebuilt from the terms when a
// condition has been read; type 2 the text the designer wrote.
//
// The expression language: term numbers, "!", "&", "|" and parentheses.
// Binary operators have no precedence and group from the right
// (1 & 2 | 3 is 1 and (2 or 3)); a "!" before a number negates that term,
// one before a parenthesis the value on top when the group is reduced.
// Anything malformed answers 2, and the condition stays false from then
// on. Each term is tested at most once per evaluation. Main thread only.
#pragma once

#include "data/eDDAServer.h"
#include "script/commands/eConditionTerms.h"

#include <string>
#include <vector>

namespace Helper {

class eScriptContext;
class eSearch;

class eCondition : public DDA::eServer
{
public:
    enum eType : int { TypeAll = 0, TypeAny = 1, TypeExpression = 2 };
    enum eResult : int { False = 0, True = 1, Malformed = 2 };

    const char* GetClassName() const override { return "Helper::eCondition"; }
    // "type", "expression", "terms", and the obsolete "term" (read only).
    void Describe() override;

    bool Evaluate();
    // 0 false, 1 true, 2 malformed, for any context.
    int EvaluateExpression(const std::string& text, eScriptContext& context);
    void StartTerms();
    void ResetTerms();
    // The failure mark and every term's kept state.
    void WriteSyncState(eSyncer& syncer) const;
    void VisitReferences(eSearch& search);
    // After reading: types 0 and 1 take the text of their terms' numbers.
    void RebuildExpression();

    eConditionTerms terms;
    int type = TypeAll;
    std::string expression;
    bool failed = false;

private:
    // The text read once into the steps its evaluation takes on a stack of
    // values, with the terms found by number: a term pushed ('p', its value
    // xor flip, so 1 negates it), the top negated ('!'), the top two combined
    // ('c', flip 0 for and, 1 for or), the answer ('='), or malformed ('x'),
    // which the evaluation reaches after the terms before it, as a reading
    // of the text would. Fewer kinds make fewer mispredicted branches.
    struct eToken
    {
        char kind;
        uint8_t flip;
        eTerm* term;
    };
    void Compile(const std::string& text);
    bool IsCompiled(const std::string& text) const;
    std::vector<eToken> m_tokens;
    std::string m_compiledText;
    // The most values the steps hold at once.
    size_t m_depth = 0;
    struct eCompiledTerm
    {
        const eTerm* term;
        int16_t number;
    };
    std::vector<eCompiledTerm> m_compiledTerms;
    bool m_compiled = false;
};

} // namespace Helper
