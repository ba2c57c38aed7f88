/*
 * Turns script tokens into a tree of evaluators and computes values from that tree on demand. The
 * next token decides which evaluator is built. A block is passed to the current core, and the
 * factories registered here for it read nested operands by calling back into the reading
 * functions. Evaluation walks the tree: constants return their stored value, variables and
 * arguments are looked up through the current context, and operators evaluate their operands
 * first. Reading a block therefore needs a current core, and evaluating an argument needs a
 * context with a running call.
 */
#include "script/events/eScriptEvaluators.h"

#include "core/eErrors.h"
#include "core/eTextHelpers.h"
#include "data/eDDAPack.h"
#include "data/eSDLReader.h"
#include "script/events/eScriptCore.h"
#include "script/events/eScriptHandler.h"

#include <cstdint>
#include <cstdlib>

namespace Script {

namespace {

DDA::eValue Text(const std::string& text)
{
    DDA::eValue value;
    DDA::Pack(text, value);
    return value;
}

// The evaluator stays in a unique_ptr while its operands are read, so an exception there frees it.
// The caller then owns the raw pointer; ReadEvaluator wraps it again at once.
template <class T> eEvaluator* WithOperands(eSDLReader& reader)
{
    auto evaluator = std::make_unique<T>();
    ReadEvaluators(reader, evaluator->operands);
    return evaluator.release();
}

// Reads nothing itself: the operand is filled in by eItos::Read. The classes built by WithOperands
// keep the base's empty Read because their list is already complete.
eEvaluator* NewItos(eSDLReader&)
{
    return new eItos;
}

// The number after "#". One past the int range names no argument: it is
// held as the largest int, never as a small number its wrapped bits make.
int ArgumentNumber(std::string_view text)
{
    // strtoll needs terminated text, which a string_view does not promise.
    const std::string digits(text);
    size_t at = 0;
    while (at < digits.size() && (digits[at] == ' ' || digits[at] == '\t'))
        ++at;
    const bool hex = at + 1 < digits.size() && digits[at] == '0' && (digits[at + 1] == 'x' || digits[at + 1] == 'X');
    const long long wide = std::strtoll(digits.c_str() + at, nullptr, hex ? 16 : 10);
    // For example, 4294967297 would wrap to 1 and pick a real argument; here it becomes
    // 2147483647, which eEvaluator_Arg refuses as past the end. strtoll saturates on still longer
    // digit strings, so they are caught here too.
    if (wide < INT32_MIN || wide > INT32_MAX)
        return INT32_MAX;
    return SDL::ParseInteger(text);
}

} // namespace

std::unique_ptr<eEvaluator> ReadEvaluator(eSDLReader& reader)
{
    if (reader.Peek(SDL::kString)) {
        const std::string& text = reader.ReadString();
        // The text is tested for being non-empty before its first character is read, so "" falls
        // through to a text constant.
        if (!text.empty() && text[0] == '#')
            return std::make_unique<eEvaluator_Arg>(ArgumentNumber(std::string_view(text).substr(1)));
        if (!text.empty() && text[0] == '$')
            return std::make_unique<eEvaluator_Var>(text.substr(1));
        return std::make_unique<eEvaluator_Variant>(Text(text));
    }
    if (reader.Peek(SDL::kBlockStart)) {
        eCore* core = CurrentCore();
        if (!core)
            reader.RaiseError("es_evaluator", __LINE__, "Script values are read only while a script core loads");
        reader.ReadBlockStart();
        // Owned before the block end is read, so an exception from there still frees the
        // evaluator.
        std::unique_ptr<eEvaluator> evaluator(core->ReadKeywordEvaluator(reader));
        reader.ReadBlockEnd();
        return evaluator;
    }
    // The written form fixes the stored type: 50.0 packs a float, 50 an int. eAdd later chooses
    // its arithmetic by that type.
    if (reader.Peek(SDL::kReal)) {
        DDA::eValue value;
        DDA::Pack(reader.ReadFloat(), value);
        return std::make_unique<eEvaluator_Variant>(value);
    }
    if (reader.Peek(SDL::kInteger)) {
        DDA::eValue value;
        DDA::Pack(int(reader.ReadInteger()), value);
        return std::make_unique<eEvaluator_Variant>(value);
    }
    return nullptr;
}

void ReadEvaluators(eSDLReader& reader, eEvaluators& values)
{
    // A null result ends the list with the stopping token still unread, so the caller can read its
    // own block end.
    while (std::unique_ptr<eEvaluator> value = ReadEvaluator(reader))
        values.push_back(std::move(value));
}

std::string EvaluateToText(const eEvaluator* evaluator, const std::string& fallback)
{
    if (!evaluator)
        return fallback;
    // Starts empty, not from the fallback, which serves only a missing evaluator.
    std::string text;
    DDA::UnpackStr(text, evaluator->Evaluate());
    return text;
}

bool EvaluateToBool(const eEvaluator* evaluator, bool fallback)
{
    if (!evaluator)
        return fallback;
    // Starts from the fallback, so that is the answer if unpacking leaves the variable untouched.
    bool value = fallback;
    DDA::Unpack(value, evaluator->Evaluate());
    return value;
}

int EvaluateToInt(const eEvaluator* evaluator, int fallback)
{
    if (!evaluator)
        return fallback;
    int value = fallback;
    DDA::UnpackInt(value, evaluator->Evaluate());
    return value;
}

float EvaluateToFloat(const eEvaluator* evaluator, float fallback)
{
    if (!evaluator)
        return fallback;
    // Evaluated once and held, since the type test and the unpacking must see the same value. An
    // int above 2^24 may lose its last digits on the way to float: 16777217 becomes 16777216.
    const DDA::eValue value = evaluator->Evaluate();
    if (DDA::SameType(value.Type(), DDA::TypeOf<int>())) {
        int whole = 0;
        DDA::UnpackInt(whole, value);
        return float(whole);
    }
    float real = fallback;
    DDA::UnpackFloat(real, value);
    return real;
}

DDA::eValue eEvaluator_Arg::Evaluate() const
{
    eContext* context = CurrentContext();
    // A counted copy, because the context's own pointer is replaced below while this list is still
    // being used.
    const std::shared_ptr<const eArguments> arguments = context ? context->arguments : nullptr;
    // Numbers start at 0: with two values "#0" and "#1" are valid and "#2" is fatal. The sign is
    // tested before the cast, which would turn a negative number into a huge index.
    if (!arguments || !arguments->values || number < 0 || size_t(number) >= arguments->values->size())
        Core::RaiseFatalError("es_evaluator", __LINE__, "Wrong arg number");
    // The call's values are the caller's expressions: "#n" among them is the
    // caller's argument, never the value itself.
    struct eRestore
    {
        eContext* context;
        std::shared_ptr<const eArguments> saved;
        ~eRestore() { context->arguments = std::move(saved); }
    } restore{context, context->arguments};
    // Say a call passes 5 and its body makes a second call passing "#0". Evaluating "#0" there
    // finds the expression "#0", which must be looked up in the outer list to give 5; in the same
    // list it would find itself without end. The restorer puts the inner list back after the
    // return value is computed, also on an exception.
    context->arguments = arguments->outer;
    return (*arguments->values)[size_t(number)]->Evaluate();
}

DDA::eValue eEvaluator_Var::Evaluate() const
{
    const eContext* context = CurrentContext();
    if (!context || !context->handler)
        return {};
    // Looking up an unknown name adds an empty variable to the handler, so even a read can grow
    // its map.
    return context->handler->Variable(name);
}

void eItos::Read(eSDLReader& reader)
{
    operand = ReadEvaluator(reader);
}

DDA::eValue eItos::Evaluate() const
{
    return Text(Core::IntToText(EvaluateToInt(operand.get(), 0)));
}

// An empty list counts as equal. The first mismatch ends the loop, and later operands are not
// evaluated.
DDA::eValue eEq::Evaluate() const
{
    bool equal = true;
    if (!operands.empty()) {
        const DDA::eValue reference = operands.front()->Evaluate();
        for (const std::unique_ptr<eEvaluator>& operand : operands)
            if (operand->Evaluate() != reference) {
                equal = false;
                break;
            }
    }
    DDA::eValue value;
    DDA::Pack(equal, value);
    return value;
}

// The first operand's type rules the whole sum: ints 2, 3 and 4 give 5, then 9, while strings are
// joined in order. For a type other than int, float or string the first value is returned
// unchanged, though the other operands are still evaluated.
DDA::eValue eAdd::Evaluate() const
{
    if (operands.empty())
        return {};
    DDA::eValue sum = operands.front()->Evaluate();
    const DDA::TypeDescriptor type = sum.Type();
    for (size_t i = 1; i < operands.size(); ++i) {
        const DDA::eValue operand = operands[i]->Evaluate();
        if (DDA::SameType(type, DDA::TypeOf<int>())) {
            int a = 0, b = 0;
            DDA::UnpackInt(a, sum);
            DDA::UnpackInt(b, operand);
            // Added as unsigned because signed overflow is undefined; 2147483647 plus 1 wraps to
            // -2147483648.
            DDA::Pack(int(uint32_t(a) + uint32_t(b)), sum);
        } else if (DDA::SameType(type, DDA::TypeOf<float>())) {
            float a = 0.0f, b = 0.0f;
            DDA::UnpackFloat(a, sum);
            DDA::UnpackFloat(b, operand);
            DDA::Pack(a + b, sum);
        } else if (DDA::SameType(type, DDA::TypeOf<std::string>())) {
            std::string a, b;
            DDA::UnpackStr(a, sum);
            DDA::UnpackStr(b, operand);
            DDA::Pack(a + b, sum);
        }
    }
    return sum;
}

void RegisterStandardEvaluators()
{
    RegisterEvaluator(nullptr, "itos", &NewItos);
    RegisterEvaluator(nullptr, "add", &WithOperands<eAdd>);
    RegisterEvaluator(nullptr, "eq", &WithOperands<eEq>);
}

} // namespace Script
