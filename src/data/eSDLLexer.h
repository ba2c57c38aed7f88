// The lexer of the structured text format.
//
// One lexer reads one text held wholly in memory: a file, an included file or
// an expanded macro body. It scans the format's lexical grammar by runs of one
// character class over a class table; it never fails on text (an unexpected
// byte gives an invalid token, a token cut by the end of the text reads as the
// end). The current token is read through its accessors and is valid until
// the next NextToken; its text is a view of the source until it is read as a
// string. One token of push-back. Used by one thread.
#pragma once

#include "core/eDebugStack.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLTokenText.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace SDL {
namespace Keywords {
struct eTable;
}

// Token kinds of the lexer (and of the reader's Is/Peek tests).
enum eTokenKind : int32_t {
    kInvalid = -1,
    kEnd = 0,
    kIdentifier = 1,
    kKeyword = 2,
    kString = 3,
    kBlockStart = 4,
    kBlockEnd = 5,
    kBlockOpened = 6,   // set by the reader on a block whose keyword it read
    kControlStart = 7,
    kControlEnd = 8,
    kNumber = 9,        // reader tests only: an integer or a real
    kReal = 10,
    kInteger = 11,
    kHexInteger = 12,   // converted at once into kInteger
    kOperator = 13,
};

// Decimal with its sign, or hexadecimal after a "0x" prefix of either case;
// stops at the first other character and wraps at 32 bits.
int32_t ParseInteger(std::string_view text);

// The number an integer token's text stands for, when it lies within
// [low, high]. A decimal keeps its digits as written, so a number too wide for
// the token's 32-bit value is judged from them; a hexadecimal token's text is
// its 32-bit value's decimal text.
bool IntegerInRange(std::string_view text, int64_t low, int64_t high, int64_t& value);

} // namespace SDL

// One token with its position: the push-back slot and the per-thread record of
// the token before a control block's '('.
struct eSDLParserState
{
    int32_t kind = 0;
    std::string text;
    float real = 0.0f;
    int32_t value = 0;
    int32_t line = 1;
    const char* cursor = nullptr;
};

// A macro declared by (define ...): its body is raw source text.
struct eSDLDefine
{
    std::string name;
    int32_t line = 0;
    std::string body;
};

using eSDLArguments = std::map<std::string, std::string>;
// The keyword stack of a reader: only its last list classifies names. That
// list is also kept on its own, so a name reaches it in one load and one test.
class eSDLKeywordStack
{
public:
    eSDLKeywordStack() = default;
    eSDLKeywordStack(std::initializer_list<eSDLKeywordList> lists) : m_lists(lists) { NoteTop(); }

    void push_back(eSDLKeywordList list)
    {
        m_lists.push_back(list);
        m_top = list;
    }
    void pop_back()
    {
        m_lists.pop_back();
        NoteTop();
    }
    bool empty() const { return m_lists.empty(); }
    size_t size() const { return m_lists.size(); }
    eSDLKeywordList back() const { return m_lists.back(); }
    // The last list; null when there is none.
    eSDLKeywordList Top() const { return m_top; }

private:
    void NoteTop() { m_top = m_lists.empty() ? nullptr : m_lists.back(); }

    eSDLKeywordList m_top = nullptr;
    std::vector<eSDLKeywordList> m_lists;
};

// Each lexer is a file frame of the thread's debug stack while it lives, so
// error reports and warnings show the file, the line and the text around it.
class eSDLLexer : public Core::eDebugStackFile
{
public:
    // Longest text argument substitution may make (data cannot exhaust memory).
    static constexpr size_t kMaxText = size_t(16) << 20;

    // Over a whole text; a non-empty name marks a named file. A text moved in
    // is taken over, not copied (a file's text can be large); room for one
    // more byte saves a reallocation for the terminator. The name is taken
    // over as well.
    eSDLLexer(std::string name, std::string text, const eSDLKeywordStack& keywords,
              const eSDLArguments& arguments);
    // Over a shared text without a name, read in place: no copy is made, and
    // the lexer keeps the text alive; its owners must leave it unchanged.
    eSDLLexer(std::shared_ptr<const std::string> text, const eSDLKeywordStack& keywords);
    // Over a macro body, named "define 'name'".
    eSDLLexer(const eSDLDefine& define, const eSDLKeywordStack& keywords, const eSDLArguments& arguments);
    ~eSDLLexer() override;
    eSDLLexer(const eSDLLexer&) = delete;
    eSDLLexer& operator=(const eSDLLexer&) = delete;

    // Loaders read many small files in a row: the room of the last file's
    // lexer, text and name is kept on its thread for the next (only the
    // room, emptied; a large text's room is given back at once).
    static void* operator new(size_t size);
    static void operator delete(void* room, size_t size);
    // An empty string, with the room of a text or a name read before.
    static std::string SpareText();
    static std::string SpareName();

    // A reader's run of files in one lexer: Close ends a file's frame, and
    // Reopen makes the lexer over the next named file's text (no arguments)
    // as a new one would be, in the room of the last. Between the two the
    // source's room is taken out (TakeSource) for the next text. The stack
    // is the thread's debug stack, which the reader looked up once.
    void Close(Core::eDebugStack& stack);
    std::string TakeSource() { return std::move(m_source); }
    void Reopen(Core::eDebugStack& stack, const std::string& name, std::string source);

    // Reads the next token into the current-token fields; false at the end.
    bool NextToken()
    {
        Advance();
        return m_kind != SDL::kEnd;
    }
    // The same, telling the reader what the token asks of it: nothing, a
    // block start without a tag, or its own handling (the end, a string with
    // escapes, a tagged block start, a control block's parentheses).
    enum eAdvance : int { kPlain, kUntaggedBlock, kForReader };
    eAdvance Advance();
    // Whether a block start without a tag asks nothing of the reader either,
    // so that Advance gives kPlain for it (the reader's tags are empty).
    void SetPlainBlocks(bool plain) { m_untaggedBlock = plain ? kPlain : kUntaggedBlock; }
    // Restores the token before the current one; only one level.
    void UngetToken();
    void SetPushBack(const eSDLParserState& state);
    // The raw text of a named macro argument: "(...)" right at the cursor.
    std::string ReadParenText();
    // Up to five numbered lines from the cursor's line, 0xAB at the cursor.
    std::string GetContextText() const;
    void SubstituteArguments(const eSDLArguments& arguments);
    // A fatal data error: the message, then the file (or macro) and the line.
    [[noreturn]] void RaiseError(const char* sourceFile, int sourceLine, const std::string& message) const;
    // "file \"name\", line N", or the line alone for an unnamed text.
    std::string Location() const;

    std::string GetDebugName() const override { return m_name; }
    int GetDebugLine() const override { return m_line; }
    std::string GetDebugContextText() const override { return GetContextText(); }

    const std::string& Name() const { return m_name; }
    bool IsFile() const { return m_isFile; }
    // Where the source starts and ends (the terminator); for raw slices.
    const char* SourceBegin() const { return m_begin; }
    size_t SourceSize() const { return size_t(m_end - m_begin); }
    // Bytes that argument substitution added to the text.
    size_t Growth() const { return m_growth; }
    bool Holds(const char* p) const { return p >= m_begin && p < m_end; }
    // Tells lexers apart where an address may be reused: unique per thread.
    uint64_t Serial() const { return m_serial; }
    // The push-back slot: after NextToken, the token before the current one.
    const eSDLParserState& PushBack() const;
    // Whether the string token just read holds a backslash (an escape).
    bool HasEscape() const { return m_escape; }
    // For an integer token written in hexadecimal, the number its digits
    // write, held to 64 bits (its value and text keep the low 32); false for
    // any other token.
    bool WrittenHexadecimal(uint64_t& number) const;

    // The current token: its kind, its text, its number (as a float and as
    // a 32-bit integer, or the keyword's id), its line and where the text
    // goes on after it. Callers may change them (the reader turns a block
    // start into an opened block, a control block into its result).
    int32_t Kind() const { return m_kind; }
    const eSDLTokenText& Text() const { return m_text; }
    eSDLTokenText& Text() { return m_text; }
    float Real() const { return m_real; }
    int32_t Value() const { return m_value; }
    int32_t Line() const { return m_line; }
    const char* Cursor() const { return m_cursor; }
    void SetKind(int32_t kind) { m_kind = kind; }
    void SetReal(float real) { m_real = real; }
    void SetValue(int32_t value) { m_value = value; }
    void SetLine(int32_t line) { m_line = line; }
    void SetCursor(const char* cursor) { m_cursor = cursor; }

private:
    int32_t m_kind = SDL::kEnd;
    eSDLTokenText m_text;
    float m_real = 0.0f;
    int32_t m_value = 0;
    int32_t m_line = 1;
    const char* m_cursor = nullptr;

    void SaveFields();
    eAdvance AdvanceSavingText();
    eAdvance Scan();
    void RestoreSavedText();
    void SetText(const char* first, size_t length);
    // What follows a token's scan returns the scan's answer, so that it
    // is reached by a jump and the scan needs no registers of its own.
    eAdvance FindKeyword(const eSDLKeyword* list, const char* first, size_t length);
    eAdvance KeywordSlowly(const char* first, size_t length);
    eAdvance ConvertReal(const char* first, size_t length);
    void SetRealNumber(double number);
    eAdvance ConvertLongInteger(const char* first, size_t length);
    eAdvance SetDecimalText();
    bool SkipComment(const char*& p, int32_t& lines);

    // The push-back slot. Its text is kept as the span it was read from (the
    // source, or a number buffer below) while the token's text still equals
    // those bytes (the common case: nothing was decoded or lowered), so saving
    // a token copies no text.
    struct eSaved
    {
        // Not in the order of the current token's fields: a copy field by
        // field is never merged into wider loads of fields the last token
        // stored one by one (such a load waits for both stores to retire).
        int32_t kind = 0;
        int32_t value = 0;
        const char* cursor = nullptr;
        float real = 0.0f;
        int32_t line = 1;
        const char* span = nullptr; // the text's bytes, or null: copy
        size_t spanLength = 0;
        std::string copy;
    };
    eSaved m_saved;
    // PushBack's record, made when asked for.
    mutable eSDLParserState m_pushBack;
    // The decimal texts of hexadecimal numbers: the current token's and the
    // push-back slot's.
    static constexpr size_t kNumberText = 12;
    char m_numbers[2][kNumberText] = {};
    // The keyword table last used, of the thread's tables (at first one of
    // no list, that matches none).
    const SDL::Keywords::eTable* m_table;
    eAdvance m_untaggedBlock = kUntaggedBlock;
    bool m_escape = false;
    bool m_isFile = false;
    // The text read: its own, or a shared one (terminated by its string).
    std::string m_source;
    std::shared_ptr<const std::string> m_shared;
    const char* m_begin = nullptr;
    const char* m_end = nullptr; // past the terminator
    const eSDLKeywordStack& m_keywords;
    std::string m_name;
    size_t m_growth = 0;
    uint64_t m_serial = 0;
    // The lexer is a frame of the debug stack (not between Close and Reopen).
    bool m_framed = true;
};
