// The control blocks of the reader: include, define, macro call, arithmetic
// and mod, evaluated right after their '(' is read.
#include "data/eSDLReader.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLText.h"

#include <cstdio>

#define SDL_FAIL(message) RaiseError("eSDLReader", __LINE__, message)

namespace {

// Counts the nesting of control blocks being evaluated; the reads inside one
// may evaluate another, so data could otherwise drive the C++ stack.
struct DepthGuard
{
    explicit DepthGuard(int32_t& depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    int32_t& m_depth;
};

} // namespace

bool eSDLReader::EvalControlBlock()
{
    DepthGuard guard(m_controlDepth);
    if (m_controlDepth > kMaxDepth)
        SDL_FAIL((Core::format("Control blocks nested deeper than %1% levels") % kMaxDepth).str());

    eSDLLexer& lexer = CurrentLexer();
    lexer.NextToken();
    const int32_t kind = lexer.Kind();
    lexer.UngetToken();

    if (kind == SDL::kString) {
        EvalMacroCall();
        return true;
    }
    if (kind == SDL::kOperator) {
        EvalArithmetic();
        return false;
    }
    const std::string word = ReadIdentifier(true);
    if (word == "include")
        EvalInclude();
    else if (word == "define")
        EvalDefine();
    else if (word == "mod")
        EvalMod();
    else
        SDL_FAIL("Invalid control block!");
    return true;
}

void eSDLReader::ReadMacroArgs(eSDLArguments& arguments)
{
    eSDLLexer& lexer = CurrentLexer();
    lexer.NextToken();
    if ((lexer.Kind() == SDL::kIdentifier || lexer.Kind() == SDL::kKeyword) && lexer.Text() == "args") {
        lexer.NextToken();
        for (int index = 0; lexer.Kind() != SDL::kControlEnd; ++index) {
            // An unexpected byte is never consumed: stop instead of looping on it.
            if (lexer.Kind() == SDL::kEnd || lexer.Kind() == SDL::kInvalid)
                SDL_FAIL("')' required");
            std::string& value = arguments[std::to_string(index)];
            if (lexer.Kind() == SDL::kString)
                value = "\"" + lexer.Text() + "\"";
            else if (lexer.Kind() != SDL::kBlockStart && lexer.Kind() != SDL::kControlStart)
                value = lexer.Text();
            lexer.NextToken();
        }
        return;
    }
    while (lexer.Kind() == SDL::kIdentifier || lexer.Kind() == SDL::kKeyword) {
        std::string key = lexer.Text();
        arguments[key] = lexer.ReadParenText();
        lexer.NextToken();
    }
    if (lexer.Kind() != SDL::kControlEnd)
        SDL_FAIL("')' required");
}

void eSDLReader::EvalInclude()
{
    const std::string path = SDL::NormalisePath(ReadString());
    eSDLArguments arguments;
    ReadMacroArgs(arguments);
    PushLexer(OpenLexer(path, arguments));
}

void eSDLReader::EvalDefine()
{
    eSDLDefine define;
    define.name = ReadString();
    eSDLLexer& lexer = CurrentLexer();
    define.line = lexer.Line();

    ++m_skipDepth;
    const char* start = lexer.Cursor();
    const char* end = start;
    int nesting = 0;
    for (;;) {
        lexer.NextToken();
        if (lexer.Kind() == SDL::kEnd || lexer.Kind() == SDL::kInvalid)
            SDL_FAIL("Block terminator expected!");
        if (lexer.Kind() == SDL::kControlEnd) {
            // As every ')' the reader reads, it ends a mod block.
            m_inModBlock = false;
            if (nesting == 0)
                break;
            --nesting;
        } else if (lexer.Kind() == SDL::kControlStart) {
            ++nesting;
        }
        end = lexer.Cursor();
    }
    define.body.assign(start, end);
    --m_skipDepth;
    m_defines[define.name] = std::move(define);
}

void eSDLReader::EvalMacroCall()
{
    const std::string name = ReadString();
    auto it = m_defines.find(name);
    if (it == m_defines.end())
        SDL_FAIL("define not found");
    eSDLArguments arguments;
    ReadMacroArgs(arguments);
    PushLexer(std::make_unique<eSDLLexer>(it->second, m_keywords, arguments));
}

void eSDLReader::EvalArithmetic()
{
    // The form's own record: a nested form overwrites the thread's copy.
    const eSDLParserState opening = ParserState();
    const uint64_t opened = CurrentLexer().Serial();
    NextToken();
    const char op = CurrentLexer().Text().empty() ? '+' : CurrentLexer().Text()[0];
    float accumulator = ReadNumberToken().Real();
    for (;;) {
        eSDLLexer* lexer = &CurrentLexer();
        lexer->NextToken();
        // The last operand may have come from a macro body or an included file
        // that ends here: the form goes on in the text below it.
        while (lexer->Kind() == SDL::kEnd && m_includes.size() > 1) {
            PopLexer();
            lexer = &CurrentLexer();
            lexer->NextToken();
        }
        if (lexer->Kind() == SDL::kControlEnd)
            break;
        lexer->UngetToken();
        const float operand = ReadNumberToken().Real();
        switch (op) {
        case '+': accumulator = accumulator + operand; break;
        case '-': accumulator = accumulator - operand; break;
        case '*': accumulator = accumulator * operand; break;
        default: accumulator = accumulator / operand; break;
        }
    }
    eSDLLexer& lexer = CurrentLexer();
    // An UngetToken of the result goes back before the '(' of the form, when
    // the form ended in the text it began in. Otherwise that text is gone and
    // the reader keeps the result itself for the UngetToken.
    if (lexer.Serial() == opened && lexer.Holds(opening.cursor)) {
        lexer.SetPushBack(opening);
        m_resultLexer = 0;
    } else {
        m_resultLexer = lexer.Serial();
        m_resultEnd = lexer.Cursor();
    }
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(accumulator));
    lexer.SetKind(SDL::kReal);
    lexer.Text() = text;
    lexer.SetReal(accumulator);
    lexer.SetValue(0);
}

void eSDLReader::EvalMod()
{
    if (m_inModBlock)
        SDL_FAIL("Nested mods not supported");
    m_inModBlock = true;
    bool invert = false;
    if (Peek(SDL::kIdentifier)) {
        if (ReadIdentifier(true) != "not")
            SDL_FAIL("unexpected token");
        invert = true;
    }
    const std::string& name = ReadString();
    bool found = false;
    for (const std::string& mode : LoadingModes())
        if (mode == name) {
            found = true;
            break;
        }
    if (found != invert)
        return;
    SkipBlock(true);
}
