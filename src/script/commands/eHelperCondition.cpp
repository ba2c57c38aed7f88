#include "script/commands/eHelperCondition.h"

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
        eCondition& condition = *static_cast<eCondition*>(v);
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
    typeAttributes.Set(DDA::eAttributes::Saved, type == TypeAny);
    DDA::PropertyIntAttr("type", type, typeAttributes);
    const DDA::eAttributes textAttributes = DDA::TextAttributes(type == TypeExpression && !expression.empty());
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
        if (i)
            expression += type == TypeAll ? " & " : " | ";
        expression += std::to_string(terms.Item(i)->number);
    }
}

bool eCondition::Evaluate()
{
    if (terms.Size() == 0)
        return true;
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

int eCondition::EvaluateExpression(const std::string& text, eScriptContext& context)
{
    for (size_t i = 0; i < terms.Size(); ++i)
        terms.Item(i)->ClearEvaluated();
    std::vector<bool> values;
    std::vector<char> operators;
    std::vector<size_t> marks;

    // Up to the innermost parenthesis (toParen) or everything.
    auto reduce = [&](bool toParen) {
        while (!operators.empty()) {
            const size_t depth = marks.empty() ? 0 : marks.back();
            const char op = operators.back();
            if (op == '(') {
                if (!toParen)
                    return false;
                operators.pop_back();
                marks.pop_back();
                return true;
            }
            if (op == '!') {
                if (values.size() <= depth)
                    return false;
                values.back() = !values.back();
            } else {
                if (values.size() < depth + 2)
                    return false;
                const bool b = values.back();
                values.pop_back();
                const bool a = values.back();
                values.back() = op == '&' ? (a && b) : (a || b);
            }
            operators.pop_back();
        }
        return !toParen;
    };

    size_t at = 0;
    while (true) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
            ++at;
        if (at >= text.size())
            break;
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            long number = 0;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                number = number * 10 + (text[at] - '0');
                if (number > 0xffff)
                    number = 0x10000;
                ++at;
            }
            eTerm* term = nullptr;
            for (size_t i = 0; i < terms.Size() && !term; ++i)
                if (terms.Item(i)->number == number)
                    term = terms.Item(i);
            if (!term)
                return Malformed;
            const bool value = term->Value(context);
            if (!operators.empty() && operators.back() == '!') {
                operators.pop_back();
                values.push_back(!value);
            } else {
                values.push_back(value);
            }
            continue;
        }
        ++at;
        switch (c) {
        case '(':
            marks.push_back(values.size());
            operators.push_back('(');
            break;
        case ')':
            if (marks.empty() || !reduce(true))
                return Malformed;
            break;
        case '!':
        case '&':
        case '|':
            operators.push_back(c);
            break;
        default:
            return Malformed;
        }
    }
    if (!reduce(false))
        return Malformed;
    if (!operators.empty() || !marks.empty() || values.size() != 1)
        return Malformed;
    return values.back() ? True : False;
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

void eCondition::VisitReferences(eSearch& search)
{
    const eSearchScope scope(search, eSearch::ScopeTerms);
    for (size_t i = 0; i < terms.Size(); ++i)
        terms.Item(i)->VisitReferences(search);
}

} // namespace Helper
