/*
 * Reads, compiles and evaluates a condition made of numbered terms. Evaluate works from the
 * expression text alone, so for types 0 and 1 RebuildExpression has to follow a change of the
 * terms or their numbers. EvaluateExpression turns a text into a list of steps, keeps that list
 * with a snapshot of the text and terms, and replays it on a stack of bytes until either of them
 * changes. A malformed text is reported as a result there; only Evaluate turns that result into
 * the lasting failure mark.
 */
#include "script/commands/eHelperCondition.h"

#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAService.h"
#include "data/eDDAString.h"
#include "data/eDDAType.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelperSearch.h"

#include <vector>

namespace Helper {

namespace {

// The obsolete form "{term <number> <name> <properties>}": read, never written.
const DDA::eBinderOps ObsoleteTermOps = {
    [](const void*) { return DDA::TypeOf<std::string>(); },
    [](const void*, DDA::eValue&) {},
    [](void*, const DDA::eValue&) {},
    [](void* v, eSDLReader& reader, const DDA::eAttributes&) {
        // The value handed over is the whole condition, not a field, so each "term" entry read
        // adds one more term.
        eCondition& condition = *static_cast<eCondition*>(v);
        // Taken before anything is read, so that the warning names the start of the entry.
        const std::string where = reader.CurrentLexer().Location();
        const int number = reader.ReadInteger();
        const std::string name = reader.Peek(SDL::kString) ? reader.ReadString() : reader.ReadIdentifier();
        eTerm* term = CreateTerm(name.c_str());
        term->number = int16_t(number);
        condition.terms.Append(term);
        DDA::Load(*term, reader);
        Core::LogWarningString("eHelperCondition", 243, "Obsolete term format. Resave mission (" + where + ")");
    },
    [](const void*, eSDLWriter&, const DDA::eAttributes&) {},
    [](const void*, DDA::eString&, const DDA::eAttributes&) {},
};

} // namespace

void eCondition::Describe()
{
    DDA::eAttributes typeAttributes;
    // Type 0 is the initial value and type 2 follows from the expression entry below, so only type
    // 1 has to be written.
    typeAttributes.Set(DDA::eAttributes::Saved, type == TypeAny);
    DDA::PropertyIntAttr("type", type, typeAttributes);
    const DDA::eAttributes textAttributes = DDA::TextAttributes(type == TypeExpression && !expression.empty());
    // Reading a text also settles the type, which is why an expression is described after "type".
    if (DDA::CustomPropertyString("expression", expression, &textAttributes)) {
        expression = DDA::ReadString();
        type = TypeExpression;
    }
    DDA::PropertyServerAttr("terms", terms, DDA::eAttributes());
    DDA::eAttributes obsolete;
    obsolete.Set(DDA::eAttributes::Saved, false);
    DDA::PropertyOps("term", this, ObsoleteTermOps, obsolete);
}

void eCondition::RebuildExpression()
{
    if (type != TypeAll && type != TypeAny)
        return;
    expression.clear();
    for (size_t i = 0; i < terms.Size(); ++i) {
        // Terms numbered 1, 2 and 5 give "1 & 2 & 5" for type 0 and "1 | 2 | 5" for type 1.
        if (i)
            expression += type == TypeAll ? " & " : " | ";
        expression += std::to_string(terms.Item(i)->number);
    }
}

bool eCondition::Evaluate()
{
    // Tested before the failure mark: a condition without terms holds whatever its text or mark
    // says.
    if (terms.Size() == 0)
        return true;
    // A failed condition no longer asks its terms for their values.
    if (failed)
        return false;
    eScriptContext context;
    const int result = EvaluateExpression(expression, context);
    if (result == Malformed) {
        failed = true;
        return false;
    }
    return result == True;
}

// The steps hold raw term pointers, so a replaced term has to be noticed here before a step
// follows its pointer. A changed order counts as a change too, since the first of several terms
// with one number is the one used.
bool eCondition::IsCompiled(const std::string& text) const
{
    const size_t count = terms.Size();
    if (!m_compiled || count != m_compiledTerms.size() || text != m_compiledText)
        return false;
    // The terms found by number must still be the condition's, numbered alike.
    const eCompiledTerm* compiled = m_compiledTerms.data();
    for (size_t i = 0; i < count; ++i) {
        const eTerm* term = terms.Item(i);
        if (compiled[i].term != term || compiled[i].number != term->number)
            return false;
    }
    return true;
}

void eCondition::Compile(const std::string& text)
{
    m_tokens.clear();
    m_compiledText = text;
    m_compiledTerms.clear();
    for (size_t i = 0; i < terms.Size(); ++i)
        m_compiledTerms.push_back({terms.Item(i), terms.Item(i)->number});
    // Set before the reading, because the early returns below also leave a usable list, ending in
    // 'x'. A malformed text is therefore not read again either.
    m_compiled = true;

    // The reading runs once over the stacks' sizes alone (whether a form is
    // malformed never depends on the terms' values) and writes down what it
    // does to the values: push a term (negated or not), negate the top,
    // combine the top two, or stop malformed.
    size_t values = 0;
    std::vector<char> operators;
    // The value count at each open parenthesis; a group may not use values from below it. In "1 (&
    // 2)" the mark is 1 and the "&" would need 3 values where there are 2, so the text is
    // malformed.
    std::vector<size_t> marks;
    m_depth = 0;
    auto emit = [&](char kind, uint8_t flip = 0, eTerm* term = nullptr) { m_tokens.push_back({kind, flip, term}); };
    // Applies the waiting operators from the newest back, to the nearest "(" or to the bottom.
    // Nothing binary is applied earlier, and this gives the grouping from the right: "1 & 2 | 3"
    // becomes push 1, push 2, push 3, or, and.
    auto reduce = [&](bool toParen) {
        while (!operators.empty()) {
            const size_t depth = marks.empty() ? 0 : marks.back();
            const char op = operators.back();
            if (op == '(') {
                // A parenthesis still open at the end of the text.
                if (!toParen)
                    return false;
                operators.pop_back();
                marks.pop_back();
                return true;
            }
            if (op == '!') {
                if (values <= depth)
                    return false;
                emit('!');
            } else {
                if (values < depth + 2)
                    return false;
                --values;
                emit('c', op == '|' ? 1 : 0);
            }
            operators.pop_back();
        }
        return !toParen;
    };
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
            continue;
        }
        if (c >= '0' && c <= '9') {
            long number = 0;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                number = number * 10 + (text[at] - '0');
                // Longer numbers stick at 0x10000, which no 16-bit term number equals, so the
                // value can't overflow while the remaining digits are skipped.
                if (number > 0xffff)
                    number = 0x10000;
                ++at;
            }
            eTerm* term = nullptr;
            for (size_t i = 0; i < terms.Size() && !term; ++i)
                if (terms.Item(i)->number == number)
                    term = terms.Item(i);
            // A number without a term ends the steps: "1 & 9" without a term 9 still pushes term 1
            // and then stops malformed.
            if (!term)
                return emit('x');
            // Only the nearest "!" is folded into the push. "!!1" becomes a flipped push followed
            // by a '!' step.
            if (!operators.empty() && operators.back() == '!') {
                operators.pop_back();
                emit('p', 1, term);
            } else {
                emit('p', 0, term);
            }
            if (++values > m_depth)
                m_depth = values;
            continue;
        }
        ++at;
        switch (c) {
        case '(':
            marks.push_back(values);
            operators.push_back('(');
            break;
        case ')':
            if (marks.empty() || !reduce(true))
                return emit('x');
            break;
        case '!':
        case '&':
        case '|':
            operators.push_back(c);
            break;
        default:
            return emit('x');
        }
    }
    // One value has to remain. An empty text leaves none and "1 2" leaves two, so both are
    // malformed.
    if (!reduce(false) || !operators.empty() || !marks.empty() || values != 1)
        return emit('x');
    emit('=');
}

int eCondition::EvaluateExpression(const std::string& text, eScriptContext& context)
{
    // A fresh stamp stands for clearing every term's cache.
    const uint64_t stamp = eTerm::NewEvaluationStamp();
    if (!IsCompiled(text))
        Compile(text);
    // The reading bounded the stack's depth: in place for the usual sizes.
    constexpr size_t kInline = 64;
    uint8_t inlineValues[kInline];
    std::vector<uint8_t> heapValues;
    uint8_t* values = inlineValues;
    // A flat text pushes all its numbers before the first combination, so 65 terms in a row
    // already need the heap.
    if (m_depth > kInline) {
        heapValues.resize(m_depth);
        values = heapValues.data();
    }
    size_t top = 0; // values held
    const eToken* token = m_tokens.data();
    const eToken* const end = token + m_tokens.size();
    for (; token != end; ++token) {
        switch (token->kind) {
        case 'p':
            // Nothing is cut short: "1 | 2" asks term 2 even when term 1 is true.
            values[top++] = uint8_t(token->term->ValueAt(context, stamp) ? 1 : 0) ^ token->flip;
            break;
        case 'c': {
            // a | b is (a & b) | (a ^ b): the flip adds the second half.
            const uint8_t b = values[--top];
            const uint8_t a = values[top - 1];
            values[top - 1] = uint8_t((a & b) | (token->flip & (a ^ b)));
            break;
        }
        case '!':
            values[top - 1] ^= 1;
            break;
        case '=':
            return values[top - 1] ? True : False;
        default:
            return Malformed;
        }
    }
    // Compile ends each list with '=' or 'x', so the loop returns before it runs out of steps.
    return Malformed;
}

void eCondition::StartTerms()
{
    for (size_t i = 0; i < terms.Size(); ++i)
        terms.Item(i)->OnStart();
}

void eCondition::ResetTerms()
{
    for (size_t i = 0; i < terms.Size(); ++i)
        terms.Item(i)->OnReset();
}

void eCondition::WriteSyncState(eSyncer& syncer) const
{
    const uint8_t broken = failed ? 1 : 0;
    // Written ahead of the terms' states, as a fixed 32-bit value whatever the width of size_t.
    const uint32_t count = uint32_t(terms.Size());
    syncer.Add(&broken, sizeof broken);
    syncer.Add(&count, sizeof count);
    for (size_t i = 0; i < terms.Size(); ++i)
        terms.Item(i)->WriteSyncState(syncer);
}

void eCondition::VisitReferences(eSearch& search)
{
    const eSearchScope scope(search, eSearch::ScopeTerms);
    for (size_t i = 0; i < terms.Size(); ++i)
        terms.Item(i)->VisitReferences(search);
}

} // namespace Helper
