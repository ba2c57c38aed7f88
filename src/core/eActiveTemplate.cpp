/*
 * Turns one text line into a variable definition, a help reply, a command call or the reading or
 * setting of a console variable. Execute makes a new parser for the line, and the first token's
 * kind picks the branch; whatever handles the line then pulls further tokens from that same
 * parser, so the current token is state they share. Errors gather as text in the parser and reach
 * the context's result only when the line is done. A line that succeeds leaves result alone, so
 * callers clear it before each line.
 */
#include "core/eActiveTemplate.h"

#include "core/eConsoleVar.h"

#include "core/eActiveTemplateCommands.h"
#include "core/eErrors.h"
#include "core/eFloatSpread.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eTextHelpers.h"
#include "core/eLineErrors.h"

#include <cctype>

namespace ActiveTemplate {

// --- values -----------------------------------------------------------------

std::unique_ptr<eValue> eValueVariant::Clone() const
{
    return std::make_unique<eValueVariant>(*this);
}

// Only the field the new type selects is copied. The others keep old values, which the getters do
// not read because they check m_type first.
void eValueVariant::Assign(const eValue& other)
{
    m_type = other.Type();
    switch (m_type) {
    case Int: m_int = other.AsInt(); break;
    case Float: m_float = other.AsFloat(); break;
    case String: m_string = other.AsText(); break;
    default: break;
    }
}

int32_t eValueVariant::AsInt() const
{
    if (m_type == Int)
        return m_int;
    // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. A string is not
    // converted and falls through to 0.
    if (m_type == Float)
        return int32_t(m_float);
    return 0;
}

float eValueVariant::AsFloat() const
{
    if (m_type == Int)
        return float(m_int);
    if (m_type == Float)
        return m_float;
    return 0.0f;
}

std::string eValueVariant::AsText() const
{
    switch (m_type) {
    case Int: return Core::IntToText(m_int);
    case Float: return Core::FloatToText(m_float);
    case String: return m_string;
    default: return "";
    }
}

std::string eValueVariant::Describe() const
{
    switch (m_type) {
    case Int: return (Core::format("%s (int)") % AsText()).str();
    case Float: return (Core::format("%s (float)") % AsText()).str();
    case String: return (Core::format("%s (string)") % AsText()).str();
    default: return "void";
    }
}

// --- context ----------------------------------------------------------------

const eValue* eContext::FindVariable(const std::string& name) const
{
    auto it = m_variables.find(name);
    return it == m_variables.end() ? nullptr : it->second.get();
}

// An existing value of that name is destroyed and replaced, leaving pointers FindVariable gave for
// it dangling. The rule against redefinition is kept by DefineFromLine, not here.
void eContext::DefineVariable(const std::string& name, std::unique_ptr<eValue> value)
{
    m_variables[name] = std::move(value);
}

// --- parser -----------------------------------------------------------------

namespace {
bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Quotes, minus signs and tabs do not end a run: `+-5` reads as the operator `+-` followed by the
// int 5.
bool EndsOperatorRun(char c)
{
    return c == ' ' || c == '.' || c == '$' || c == '\n' || std::isalpha(static_cast<unsigned char>(c)) ||
           std::isdigit(static_cast<unsigned char>(c));
}
} // namespace

eParser::eParser(const std::string& line, eContext& context)
    : m_line(line), m_context(context)
{
}

// Replaces the current token and its kind but leaves m_error alone, so an error outlives later
// calls. `$a 1.5 'note` gives the variable `a`, the float `1.5`, then TokenEnd, which repeats on
// further calls.
void eParser::NextToken()
{
    m_token.clear();
    m_kind = TokenEnd;
    const size_t n = m_line.size();
    // Blanks and comments can alternate when the text holds several lines, so both are skipped
    // until neither is found. A comment stops before its newline, which the next round skips as a
    // blank.
    for (;;) {
        while (m_position < n && std::isspace(static_cast<unsigned char>(m_line[m_position])))
            ++m_position;
        if (m_position < n && m_line[m_position] == '\'') {
            while (m_position < n && m_line[m_position] != '\n')
                ++m_position;
            continue;
        }
        break;
    }
    m_tokenStart = m_position;
    if (m_position >= n)
        return;

    const char c = m_line[m_position];
    if (c == '"') {
        const size_t close = m_line.find('"', m_position + 1);
        // An unclosed quote swallows the rest of the text, so the next call finds the end instead
        // of reading the string's words as tokens.
        if (close == std::string::npos) {
            m_token = m_line.substr(m_position + 1);
            m_position = n;
            m_kind = TokenParseError;
            m_error = "parse error";
            return;
        }
        m_token = m_line.substr(m_position + 1, close - m_position - 1);
        m_position = close + 1;
        m_kind = TokenString;
    } else if (c == '$') {
        size_t end = m_position + 1;
        while (end < n && IsNameChar(m_line[end]))
            ++end;
        m_token = m_line.substr(m_position + 1, end - m_position - 1);
        m_position = end;
        m_kind = TokenVariable;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
        size_t end = m_position + 1;
        while (end < n && IsNameChar(m_line[end]))
            ++end;
        m_token = m_line.substr(m_position, end - m_position);
        m_position = end;
        m_kind = TokenIdent;
    } else if (c == '.' || c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
        // A leading dot or minus always starts a number, so there is no separate minus operator at
        // the start of a token.
        ReadNumber();
    } else if (c == '=' || c == '?') {
        // These two stand alone even when pressed against other signs: `?=` is two tokens, while
        // `+=` is one run.
        m_token = std::string(1, c);
        ++m_position;
        m_kind = TokenOperator;
    } else {
        // The first character is taken untested, so the position moves on even for one that would
        // fit no other branch, such as an underscore.
        size_t end = m_position + 1;
        while (end < n && !EndsOperatorRun(m_line[end]))
            ++end;
        m_token = m_line.substr(m_position, end - m_position);
        m_position = end;
        m_kind = TokenOperator;
    }
}

void eParser::ReadNumber()
{
    const size_t n = m_line.size();
    size_t end = m_position + 1;
    while (end < n && (std::isdigit(static_cast<unsigned char>(m_line[end])) || m_line[end] == '.' || m_line[end] == '-'))
        ++end;
    m_token = m_line.substr(m_position, end - m_position);
    m_position = end;
    // The kind depends on the dot alone: `3` is an int and `3.0` a float, which GetInt refuses.
    m_kind = m_token.find('.') != std::string::npos ? TokenFloat : TokenInt;
}

// Lets the typed getters accept `$name` wherever a literal fits. Null means either that the token
// is no variable or that the name is undefined; both end in the getter's type error.
const eValue* eParser::CurrentVariable() const
{
    return m_kind == TokenVariable ? m_context.FindVariable(m_token) : nullptr;
}

// Reads the current token without moving on, as the other getters do, so the caller steps with
// NextToken. Failure returns 0, which is also a valid value; only Error() tells them apart.
int32_t eParser::GetInt()
{
    if (m_kind == TokenInt)
        return Core::ParseInt(m_token.c_str());
    const eValue* v = CurrentVariable();
    if (v && v->Type() == eValueVariant::Int)
        return v->AsInt();
    m_error = "incompatible types, must be int";
    return 0;
}

float eParser::GetFloat()
{
    // An int literal is accepted as a float, but the reverse is not: GetInt reports a float as an
    // error rather than cut it.
    if (m_kind == TokenFloat || m_kind == TokenInt)
        return TextToFloat(m_token);
    const eValue* v = CurrentVariable();
    if (v && (v->Type() == eValueVariant::Float || v->Type() == eValueVariant::Int))
        return v->AsFloat();
    m_error = "incompatible types, must be float";
    return 0.0f;
}

std::string eParser::GetString()
{
    if (m_kind == TokenString)
        return m_token;
    const eValue* v = CurrentVariable();
    if (v && v->Type() == eValueVariant::String)
        return v->AsText();
    m_error = "incompatible types, must be string";
    return std::string();
}

std::string eParser::GetIdent()
{
    if (m_kind == TokenIdent)
        return m_token;
    m_error = "ident expected";
    return std::string();
}

// Takes literals only: `$a $b` ends in the init error even when b is defined. On failure the value
// keeps what it held.
void eParser::ReadValue(eValueVariant& value)
{
    switch (m_kind) {
    case TokenFloat: value.SetFloat(TextToFloat(m_token)); break;
    case TokenInt: value.SetInt(Core::ParseInt(m_token.c_str())); break;
    case TokenString: value.SetString(m_token); break;
    case TokenParseError: break; // keeps "parse error": the string is what failed
    default: m_error = "variant value init error"; break;
    }
}

// Tests the current token only, so the caller must first step past its last argument.
bool eParser::ExpectEnd()
{
    if (m_kind == TokenEnd)
        return true;
    m_error = "syntax error";
    return false;
}

// --- execution --------------------------------------------------------------

namespace {
void LogChannel0(const std::string& text)
{
    Core::eLogStream log(0);
    log << text;
    log.EndLine();
}

void DefineFromLine(eParser& parser, eContext& context)
{
    // Copied, because the next NextToken overwrites the parser's token.
    const std::string name = parser.Token();
    parser.NextToken();
    eValueVariant value;
    parser.ReadValue(value);
    if (!parser.Error().empty())
        return;
    if (context.HasVariable(name)) {
        const Core::format message = Core::format("Variable %1% already defined") % name;
        if (context.Redefinition() == eContext::RedefinitionFatal)
            Core::RaiseFatalErrorFormat("eActiveTemplate", 221, message);
        // The return below skips DefineVariable, so the first value stands: in the console, `$a 2`
        // after `$a 1` leaves 1.
        parser.SetError(message.str());
        return;
    }
    // The local value ends with this function, so the context is given a clone to own.
    context.DefineVariable(name, value.Clone());
}
} // namespace

namespace {

// "name value" sets a console variable of that name, "name" alone logs its
// value; a value of the wrong kind is the line's error.
void SetConsoleVariable(eParser& parser, Core::eConsoleVar& variable)
{
    parser.NextToken();
    if (parser.Kind() == TokenEnd) {
        std::string text;
        // The first type for which As returns a pointer picks the format. A bool prints as 1 or 0,
        // which can be typed back, since setting one reads an int.
        if (const int* i = variable.As<int>())
            text = std::to_string(*i);
        else if (const bool* b = variable.As<bool>())
            text = *b ? "1" : "0";
        else if (const float* f = variable.As<float>())
            text = (Core::format("%1%") % *f).str();
        else if (const std::string* t = variable.As<std::string>())
            text = "\"" + *t + "\"";
        LogChannel0(std::string(variable.Name()) + " = " + text);
        return;
    }
    // One value and nothing after it, as a command takes its arguments: a
    // value of the wrong kind or more on the line sets nothing.
    auto set = [&parser](auto& target, auto value) {
        // The getter ran as this lambda's argument, before the body, so a wrong kind of value
        // already shows here and the target stays untouched.
        if (!parser.Error().empty())
            return;
        parser.NextToken();
        if (parser.ExpectEnd())
            target = std::move(value);
    };
    // Any non-zero int sets a bool: 2 stores true, which then prints as 1.
    if (int* i = variable.As<int>())
        set(*i, parser.GetInt());
    else if (bool* b = variable.As<bool>())
        set(*b, parser.GetInt() != 0);
    else if (float* f = variable.As<float>())
        set(*f, parser.GetFloat());
    else if (std::string* t = variable.As<std::string>())
        set(*t, parser.GetString());
}

void ExecuteLine(eContext& context, const std::string& line)
{
    eParser parser(line, context);
    parser.NextToken();
    switch (parser.Kind()) {
    case TokenOperator:
        // `? exec` logs the help of exec without running it. Only commands are looked up here, so
        // a console variable's name gives "atom not found".
        if (parser.Token() == "?") {
            parser.NextToken();
            const std::string name = parser.GetIdent();
            if (!parser.Error().empty())
                break;
            if (const eCommand* command = FindCommand(name)) {
                if (!command->help.empty())
                    LogChannel0(command->help);
                else
                    LogChannel0((Core::format("no hint available for '%1%'") % name).str());
            } else {
                parser.SetError((Core::format("atom not found : '%1%'") % name).str());
            }
        } else {
            parser.SetError("syntax error");
        }
        break;
    case TokenIdent:
        // Commands are searched first, so a command hides a console variable of the same name. The
        // handler starts with its own name as the current token.
        if (const eCommand* command = FindCommand(parser.Token()))
            command->handler(parser);
        else if (Core::eConsoleVar* variable = Core::eConsoleVar::FindAny(parser.Token().c_str()))
            SetConsoleVariable(parser, *variable);
        else
            parser.SetError((Core::format("atom not found : '%1%'") % parser.Token()).str());
        break;
    case TokenFloat:
    case TokenInt:
    case TokenString:
        parser.SetError("syntax error");
        break;
    case TokenVariable:
        DefineFromLine(parser, context);
        break;
    // An empty or comment-only line does nothing and counts as success. After a parse error the
    // parser already holds the message.
    case TokenParseError:
    case TokenEnd:
        break;
    }
    if (!parser.Error().empty())
        context.result = parser.Error();
}
} // namespace

void Execute(eContext& context, const std::string& line)
{
    // A bad resource name typed or scripted is this line's error, not the game's end.
    const Core::eLineErrorScope lineErrors(Core::eLineErrorScope::LineError);
    try {
        ExecuteLine(context, line);
    } catch (const Core::eLineError& error) {
        // The throw skipped the copying of the parser's error, so the result is set here. Lines of
        // a nested script are caught by their own Execute, and the outer line goes on.
        context.result = error.what();
    }
}

namespace {
// Holding a pointer rather than the context itself lets ResetConsoleContext destroy it and
// ConsoleContext build a new one on demand.
std::unique_ptr<eContext>& ConsoleSlot()
{
    static std::unique_ptr<eContext> console;
    return console;
}
} // namespace

eContext& ConsoleContext()
{
    std::unique_ptr<eContext>& console = ConsoleSlot();
    if (!console)
        console = std::make_unique<eContext>(eContext::RedefinitionReported);
    return *console;
}

std::string ExecuteConsoleLine(const std::string& line)
{
    eContext& console = ConsoleContext();
    // Without this, an error from the previous line would be returned again for a line that
    // succeeds.
    console.result.clear();
    Execute(console, line);
    return console.result;
}

// References obtained from ConsoleContext dangle after this call and must be fetched again.
void ResetConsoleContext()
{
    ConsoleSlot().reset();
}

} // namespace ActiveTemplate
