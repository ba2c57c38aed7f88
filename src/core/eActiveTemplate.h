// The active-template language: the console's and the start-up scripts' lines.
//
// A line is a command call (the command reads its own arguments through the
// parser), a help query ("?" name) or a variable definition ($name value).
// Errors never throw: they end up in the context's result, which the console
// shows and a script file logs with its line number; a bad resource name on
// a line is one of them. Variables live in one
// context (a console's, or one run of a file) and cannot be redefined.
// Main thread; nothing here locks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ActiveTemplate {

class eValue
{
public:
    virtual ~eValue() = default;
    virtual std::unique_ptr<eValue> Clone() const { return std::make_unique<eValue>(); }
    virtual int Type() const { return 0; }
    virtual void Assign(const eValue&) {}
    virtual int32_t AsInt() const { return 0; }
    virtual float AsFloat() const { return 0.0f; }
    virtual std::string AsText() const { return "?"; }
    virtual std::string Describe() const { return AsText(); }
};

class eValueVariant : public eValue
{
public:
    enum : int { Void = 0, Int = 1, Float = 2, String = 3 };

    std::unique_ptr<eValue> Clone() const override;
    int Type() const override { return m_type; }
    void Assign(const eValue& other) override;
    int32_t AsInt() const override;
    float AsFloat() const override;
    std::string AsText() const override;
    std::string Describe() const override;

    void SetInt(int32_t value) { m_type = Int; m_int = value; }
    void SetFloat(float value) { m_type = Float; m_float = value; }
    void SetString(const std::string& value) { m_type = String; m_string = value; }

private:
    int m_type = Void;
    int32_t m_int = 0;
    float m_float = 0.0f;
    std::string m_string;
};

class eContext
{
public:
    // Whether redefining a variable ends the process (scripts) or only
    // reports "already defined" (the interactive console).
    enum eRedefinition { RedefinitionFatal, RedefinitionReported };

    explicit eContext(eRedefinition redefinition = RedefinitionFatal) : m_redefinition(redefinition) {}

    const eValue* FindVariable(const std::string& name) const;
    bool HasVariable(const std::string& name) const { return FindVariable(name) != nullptr; }
    void DefineVariable(const std::string& name, std::unique_ptr<eValue> value);
    eRedefinition Redefinition() const { return m_redefinition; }

    std::string result;

private:
    std::map<std::string, std::unique_ptr<eValue>> m_variables;
    eRedefinition m_redefinition;
};

enum eTokenKind : int
{
    TokenOperator = 0,
    TokenParseError = 1,
    TokenIdent = 2,
    TokenFloat = 3,
    TokenInt = 4,
    TokenString = 5,
    TokenVariable = 6,
    TokenEnd = 7,
};

class eParser
{
public:
    eParser(const std::string& line, eContext& context);

    void NextToken();
    int32_t GetInt();
    float GetFloat();
    std::string GetString();
    std::string GetIdent();
    void ReadValue(eValueVariant& value);
    bool ExpectEnd();

    eTokenKind Kind() const { return m_kind; }
    const std::string& Token() const { return m_token; }
    const std::string& Error() const { return m_error; }
    void SetError(const std::string& error) { m_error = error; }
    eContext& Context() { return m_context; }

private:
    const eValue* CurrentVariable() const;
    void ReadNumber();

    eTokenKind m_kind = TokenEnd;
    std::string m_error;
    std::string m_token;
    size_t m_tokenStart = 0;
    size_t m_position = 0;
    std::string m_line;
    eContext& m_context;
};

void Execute(eContext& context, const std::string& line);
// The in-game console's context, kept for the process: its variables stay
// between lines, and a redefinition is reported, not fatal.
eContext& ConsoleContext();
// Runs one typed line there; the result is its error text (empty when it went well).
std::string ExecuteConsoleLine(const std::string& line);
// A fresh console context (tests).
void ResetConsoleContext();
// Runs a script by resource name, or under "/at/" when not found there;
// false when neither exists.
bool ExecuteFile(const std::string& path);

// What the language reads of the file layer, which lies above it and
// installs these (IO::InstallScriptFiles). Without them a name stays as
// typed and no script file is found.
struct eScriptFiles
{
    // A typed path as a resource name.
    std::string (*resourceName)(const std::string& path) = nullptr;
    // The lines of the script at the path, else under "/at/", and the name it
    // was found under; false when neither exists.
    bool (*readLines)(const std::string& path, std::string& found, std::vector<std::string>& lines) = nullptr;
};
eScriptFiles& ScriptFiles();

} // namespace ActiveTemplate
