// The typed token reader of the structured text format.
//
// A reader stacks lexers: the text it was opened on, each included file and
// each expanded macro; it always reads from the top one. Control blocks
// (include, define, macro calls, arithmetic, mod) are evaluated as their '('
// is read, so loaders see plain tokens; blocks tagged with '#' are skipped as
// commented out. Every typed read that does not match the text is a fatal data
// error naming the message, the file and the line. Includes, macro calls and
// control blocks nest at most kMaxDepth deep, one reader expands at most
// kMaxExpansions of them, and a file that includes itself is refused.
// A reader is used by one thread; its parser state and loading modes are per
// thread. Files are opened by resource name through the reader's file source.
#pragma once

#include "data/eSDLLexer.h"
#include "core/eLineErrors.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace IO {
class eStream;
class eStorage;
}

// A text in memory handed to a reader, without a file name.
struct eSDLSource
{
    std::string_view text;
};

// A run of signed files that one reader reads one after another.
struct eSDLRun
{
    const char* signature;
};

class eSDLReader
{
public:
    // Nested includes and macro calls, and nested control blocks.
    static constexpr int kMaxDepth = 64;
    // Lexers one reader may open in all (macros calling macros grow fast).
    static constexpr int kMaxExpansions = 1000000;
    // Text that macro bodies and argument substitution may make in one reader.
    static constexpr uint64_t kMaxExpandedBytes = uint64_t(64) << 20;
    // Text of the files that includes bring into one reader.
    static constexpr uint64_t kMaxIncludedBytes = uint64_t(1) << 30;
    // Longest file a reader opens; its size is known, and checked, before
    // any byte of it is read.
    static constexpr uint64_t kMaxFileBytes = uint64_t(256) << 20;

    // Over a stream's remaining bytes or a text without a name (not a file):
    // the end is never checked.
    explicit eSDLReader(IO::eStream& stream);
    explicit eSDLReader(eSDLSource text);
    // The same over a shared text, read in place instead of copied; its
    // owners leave it unchanged while the reader lives.
    explicit eSDLReader(std::shared_ptr<const std::string> text);
    // Opens the file by resource name; the whole text must be read.
    explicit eSDLReader(const std::string& path);
    explicit eSDLReader(const char* path) : eSDLReader(std::string(path)) {}
    eSDLReader(const std::string& path, eSDLKeywordList keywords);
    // A signed file: '{' and the signature word, compared ignoring case; the
    // reader is left inside the signature block, whose '}' is required at the end.
    eSDLReader(const std::string& path, const char* signature);
    // The same for a file whose repository entry the caller already holds
    // (a loader walking the repository's names): read straight from the
    // entry, with no look-up of the name. name is the entry's resource name
    // as the repository's key gives it (already normalised); it names the
    // file in errors and places relative includes. A file source set for
    // the thread (SetFileSource) still answers by name.
    eSDLReader(IO::eStorage& storage, const std::string& name, const char* signature);
    // A reader for a run of files (a loader's pass over a folder), set up
    // once: Next opens each file in turn and EndFile checks its end (the
    // signature block's '}', then nothing more) as a reader of its own checks
    // it at its end; each file reads as in a reader of its own. The files
    // share the reader's lexer and room, and the folder pushed for relative
    // names stays while the next file's folder is the same. A fatal error
    // ends the run: a caller that catches it drops the reader (the failed
    // file is left open, and a next file would first check its end).
    explicit eSDLReader(eSDLRun run);
    // From a repository entry the caller holds, or by resource name. A file
    // still open is ended first.
    void Next(IO::eStorage& storage, const std::string& name);
    void Next(const std::string& path);
    void EndFile();
    ~eSDLReader() noexcept(false);
    eSDLReader(const eSDLReader&) = delete;
    eSDLReader& operator=(const eSDLReader&) = delete;

    void OpenFile(const std::string& path);
    void IncludeFile(const std::string& path);

    // Token access: each read goes through NextToken.
    eSDLLexer& CurrentLexer() { return *m_top; }
    eSDLLexer& ReadToken(int32_t kind)
    {
        NextToken();
        eSDLLexer& lexer = CurrentLexer();
        if (kind != 0 && lexer.Kind() != kind)
            RaiseUnexpected();
        return lexer;
    }
    void UngetToken();
    bool Is(int32_t kind, int32_t id = 0);
    bool Peek(int32_t kind, int32_t id = 0);
    int32_t ReadKeyword();
    const std::string& ReadIdentifier(bool lower = false);
    const std::string& ReadString();
    float ReadFloat();
    // A decimal outside the 32-bit signed range is an error, not wrapped bits;
    // a hexadecimal one is its low 32 bits, as the format reads it.
    int32_t ReadInteger();
    // A 32-bit word such as a colour: 0 to 4294967295, or the negative number
    // the writer gives a word with its top bit set.
    uint32_t ReadUnsigned();
    // The current integer token's number; outside [low, high] it is the fatal
    // "Integer out of range" with the number and the range.
    int64_t CheckedInteger(int64_t low, int64_t high) const;
    // Reads an integer: true when the number written lies in [low, high].
    // Unlike ReadInteger, a hexadecimal number wider than 32 bits is not
    // taken for its low bits, and a decimal beyond 32 bits is no error here.
    // The number goes to value either way (held to 64 bits), for the
    // caller's message.
    bool ReadIntegerIn(int64_t low, int64_t high, int64_t& value);
    // Peek(kNumber) and then ReadIntegerIn in one read: false, with the
    // token left unread, when the next token is no number (a real is
    // "Integer expected!" as for ReadIntegerIn); else inRange tells whether
    // the number written lies in [low, high].
    bool ReadNextIntegerIn(int64_t low, int64_t high, int64_t& value, bool& inRange)
    {
        NextToken();
        const eSDLLexer& lexer = *m_top;
        if (lexer.Kind() != SDL::kInteger) [[unlikely]]
            return NoNextInteger();
        // Nine characters of decimal text read from the source always fit
        // the token's 32-bit value (a hexadecimal number's text is not the
        // source's): the common case, decided here.
        const eSDLTokenText& text = lexer.Text();
        if (text.IsView() && text.SpanLength() < 10 && lexer.Holds(text.Span())) [[likely]] {
            value = lexer.Value();
            inRange = value >= low && value <= high;
        } else {
            inRange = CurrentIntegerIn(low, high, value);
        }
        return true;
    }
    bool ReadOptionalBool();
    void ReadBlockStart();
    void ReadBlockEnd();
    void ReadControlBlockStart();
    void ReadControlBlockEnd();
    int32_t OpenBlock(int32_t id = 0);
    void SkipBlock(bool pushBack);
    // A number token read through the control blocks ("Number expected!").
    eSDLLexer& ReadNumberToken();

    eSDLReader& ReadFloatTo(float& v) { v = ReadFloat(); return *this; }
    eSDLReader& ReadIntegerTo(int32_t& v) { v = ReadInteger(); return *this; }
    eSDLReader& ReadStringTo(std::string& v) { v = ReadString(); return *this; }
    eSDLReader& ReadOptionalBoolTo(uint8_t& v) { v = ReadOptionalBool() ? 1 : 0; return *this; }

    void PushKeywords(eSDLKeywordList list) { m_keywords.push_back(list); }
    void PopKeywords() { if (!m_keywords.empty()) m_keywords.pop_back(); }
    void PushTagFilter(uint32_t flag) { m_tagFilters.push_back(flag); }
    void PopTagFilter() { if (!m_tagFilters.empty()) m_tagFilters.pop_back(); }
    const std::string& BlockTag() const { return m_blockTags[m_blockTag]; }

    // A fatal data error at the current position of the top lexer.
    [[noreturn]] void RaiseError(const char* sourceFile, int sourceLine, const std::string& message) const;

    // The names that mod control blocks test, for the calling thread.
    using eLoadingModes = std::vector<std::string>;
    static eLoadingModes& LoadingModes();
    // The calling thread's record of the token before the last control block.
    static eSDLParserState& ParserState();

    // Where files come from: fills the text of a resource name, or returns false
    // when there is none. The default source is the repository; tests install
    // their own (SetFileSource), and Reset goes back to the default.
    using eFileSource = std::function<bool(const std::string& path, std::string& text)>;
    static void SetFileSource(eFileSource source);
    static void SetDefaultFileSource(eFileSource source);
    static void ResetFileSource();
    // Whether the file source has a file of this resource name (a test's
    // source reads it; the repository only looks it up).
    static bool FileExists(const std::string& path);
    // Resets the calling thread's parser state and loading modes (tests).
    static void ResetThreadState();

private:

    std::unique_ptr<eSDLLexer> OpenLexer(const std::string& path, const eSDLArguments& arguments);
    void ReadSignature(const char* signature);
    void PushLexer(std::unique_ptr<eSDLLexer> lexer);
    void PopLexer();
    // A run's state for its next file, as a new reader has it.
    void ResetForFile();
    // The run's folder kept pushed after its file ended, given back.
    void DropRunFolder();
    // The next token as loaders see it. Most tokens stand as the lexer reads
    // them; the end of an included text, strings, block starts and control
    // blocks are settled out of line.
    // The plain path is laid out straight, as the caller's loop goes on
    // with it: a taken jump a token less to fetch.
    void NextToken()
    {
        if (m_replayResult) [[unlikely]] {
            m_replayResult = false;
            return;
        }
        const eSDLLexer::eAdvance next = m_top->Advance();
        if (next == eSDLLexer::kPlain) [[likely]]
            return;
        // While both tags are empty a block without one changes neither.
        if (next == eSDLLexer::kUntaggedBlock) {
            if (m_tagsHeld)
                UntaggedBlock();
            return;
        }
        SettleToken();
    }
    void SettleToken();
    void UntaggedBlock();
    void NoteTags()
    {
        m_tagsHeld = !m_blockTags[0].empty() || !m_blockTags[1].empty();
        NoteTagsInTop();
    }
    // The lexer read from hands untagged blocks over only while a tag is held.
    void NoteTagsInTop()
    {
        if (m_top)
            m_top->SetPlainBlocks(!m_tagsHeld);
    }
    [[noreturn]] void RaiseUnexpected() const;
    // ReadNextIntegerIn's answer for a token that is no integer.
    bool NoNextInteger();
    // ReadIntegerIn's test of the integer token just read.
    bool CurrentIntegerIn(int64_t low, int64_t high, int64_t& value) const;
    bool EvalControlBlock();
    void ReadMacroArgs(eSDLArguments& arguments);
    void EvalInclude();
    void EvalDefine();
    void EvalMacroCall();
    void EvalArithmetic();
    void EvalMod();
    // Resolves a relative resource name against the file being read.
    std::string ResolvePath(const std::string& path) const;

    // Names in data files stay fatal errors, also when a console line opened the file.
    Core::eLineErrorScope m_nameErrors{Core::eLineErrorScope::Fatal};
    std::map<std::string, eSDLDefine> m_defines;
    int32_t m_skipDepth = 0;
    std::vector<std::unique_ptr<eSDLLexer>> m_includes;
    // The last of them, the one read from (null when there is none).
    eSDLLexer* m_top = nullptr;
    void SetTop()
    {
        m_top = m_includes.empty() ? nullptr : m_includes.back().get();
        NoteTagsInTop();
    }
    eSDLKeywordStack m_keywords;
    bool m_signed = false;
    bool m_expectEnd = false;
    bool m_inModBlock = false;
    std::vector<uint32_t> m_tagFilters;
    // The tags of the last two block starts; m_blockTag indexes the last one.
    std::string m_blockTags[2];
    int m_blockTag = 0;
    bool m_tagsHeld = false; // either tag is not empty
    int32_t m_controlDepth = 0;
    // An arithmetic result whose form began in a text that has ended: the
    // lexer it was made in and where it ends; an UngetToken there replays it.
    uint64_t m_resultLexer = 0;
    const char* m_resultEnd = nullptr;
    bool m_replayResult = false;
    int32_t m_expansions = 0;
    uint64_t m_expandedBytes = 0;
    uint64_t m_includedBytes = 0;
    // A run's: its signature, the thread's debug stack, the lexer of the file
    // last read (kept for the next once that file ended), and the folder that
    // file pushed, kept pushed after its end for a next file there (its name
    // up to the slash and the root it was expanded under, to tell).
    const char* m_runSignature = nullptr;
    Core::eDebugStack* m_debugStack = nullptr;
    std::unique_ptr<eSDLLexer> m_parked;
    bool m_runFolderHeld = false;
    std::string m_runFolder, m_runRoot;

    // Pops the folders of the file lexers still open when an error unwinds
    // through the reader (declared after the include stack: runs first).
    struct eFolderRelease
    {
        eSDLReader* owner;
        ~eFolderRelease();
    } m_folderRelease{this};
};
