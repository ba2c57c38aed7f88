#include "data/eSDLReader.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eThreadStorage.h"
#include "data/eSDLText.h"
#include "io/eIOStream.h"
#include "io/eIOStreamFile.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/eStorage.h"
#include "platform/system/eFileSystem.h"

#include <cstring>
#include <exception>
#include <typeinfo>

namespace {

[[noreturn]] void CannotRead(const std::string& path, const IO::eStream& stream, const std::string& reason)
{
    const auto* file = dynamic_cast<const IO::eFileStream*>(&stream);
    Core::RaiseFatalErrorFormat("eSDLReader", __LINE__,
                                Core::format("File cannot be read - %1%%2%: %3%") % path %
                                    (file ? " (" + file->GetPath() + ")" : std::string()) % reason);
}

// Files come from the repository unless the file layer or a test says otherwise.
// A file that is there but cannot be read is an error of its own, not a
// missing file and not an empty text.
void CheckSize(const std::string& path, uint64_t size)
{
    if (size > eSDLReader::kMaxFileBytes)
        Core::RaiseFatalErrorFormat("eSDLReader", __LINE__,
                                    Core::format("File too large - %1%: %2% bytes, a text file may have at most %3%") %
                                        path % size % eSDLReader::kMaxFileBytes);
}

// A loose file read whole on one descriptor: no stream window and no second
// look-up of the name; a short file costs an open, a read and a close.
[[noreturn]] void CannotReadLoose(const std::string& path, const std::string& diskPath, const std::string& reason)
{
    Core::RaiseFatalErrorFormat("eSDLReader", __LINE__,
                                Core::format("File cannot be read - %1% (%2%): %3%") % path % diskPath % reason);
}

void ReadLooseFile(const std::string& path, const std::string& diskPath, std::string& text)
{
    // The lexer takes this text over; the terminator it adds needs no reallocation.
    uint64_t length = 0;
    switch (Platform::ReadWholeFile(diskPath, text, eSDLReader::kMaxFileBytes, &length)) {
    case Platform::WholeRead::Done:
        return;
    case Platform::WholeRead::TooLarge:
        CheckSize(path, length);
        break;
    case Platform::WholeRead::OpenFailed:
        CannotReadLoose(path, diskPath, Platform::LastErrorText());
    case Platform::WholeRead::ReadFailed:
        break;
    }
    CannotReadLoose(path, diskPath, "its bytes could not all be read");
}

// A repository entry's bytes: a loose file on one descriptor, anything
// else (a pack entry) through its own stream, with no second look-up.
// False for an entry without bytes (a resource made in memory): no file.
bool ReadFromStorage(const std::string& path, IO::eStorage& storage, std::string& text)
{
    if (typeid(storage) == typeid(IO::eFileStorage)) {
        ReadLooseFile(path, static_cast<const IO::eFileStorage&>(storage).GetPath(), text);
        return true;
    }
    // Before the stream is made: opening a pack entry already inflates its first window.
    if (const int64_t known = storage.GetSize(); known >= 0)
        CheckSize(path, uint64_t(known));
    std::unique_ptr<IO::eStream> stream = storage.Open(IO::STREAM_READ);
    if (!stream)
        return false;
    if (stream->GetFlags() & IO::STREAM_OPEN_FAILED) {
        const auto* file = dynamic_cast<const IO::eFileStream*>(stream.get());
        CannotRead(path, *stream, file ? file->GetOpenError() : std::string("the open failed"));
    }
    const uint64_t size = stream->Size();
    CheckSize(path, size);
    // The lexer takes this text over; the terminator it adds needs no reallocation.
    text.clear();
    text.reserve(size_t(size) + 1);
    text.resize(size_t(size));
    if (!text.empty())
        stream->Read(text.data(), text.size());
    if (stream->HasError())
        CannotRead(path, *stream, "its bytes could not all be read");
    return true;
}

bool ReadFromRepository(const std::string& path, std::string& text)
{
    IO::eStorage* storage = IO::Repository::FindStorage(path);
    if (!storage)
        return false;
    return ReadFromStorage(path, *storage, text);
}

eSDLReader::eFileSource& DefaultSource()
{
    static eSDLReader::eFileSource source = ReadFromRepository;
    return source;
}

// While the repository is the source, an existence test needs no reading.
bool g_defaultIsRepository = true;

eSDLReader::eFileSource& CurrentSource()
{
    static eSDLReader::eFileSource source;
    return source;
}

// The room of the last reader's lexer stack, kept per thread for the next
// file (a loader reads many in a row); set as it goes at the thread's exit.
struct eSpareStack
{
    std::vector<std::unique_ptr<eSDLLexer>> room;
    ~eSpareStack();
};
thread_local eSpareStack t_spareStack;
thread_local bool t_spareStackGone = false;

eSpareStack::~eSpareStack()
{
    t_spareStackGone = true;
}

// While a fatal error unwinds (the test handler throws), destructors check nothing.
bool ReportingFatal()
{
    return std::uncaught_exceptions() > 0;
}

} // namespace

#define SDL_FAIL(message) RaiseError("eSDLReader", __LINE__, message)

void eSDLReader::SetFileSource(eFileSource source)
{
    CurrentSource() = std::move(source);
}

void eSDLReader::SetDefaultFileSource(eFileSource source)
{
    DefaultSource() = std::move(source);
    g_defaultIsRepository = false;
}

void eSDLReader::ResetFileSource()
{
    CurrentSource() = nullptr;
}

bool eSDLReader::FileExists(const std::string& path)
{
    if (!CurrentSource() && g_defaultIsRepository)
        return IO::Repository::Exists(SDL::NormalisePath(path));
    const eFileSource& source = CurrentSource() ? CurrentSource() : DefaultSource();
    std::string text;
    return source && source(SDL::NormalisePath(path), text);
}

eSDLReader::eLoadingModes& eSDLReader::LoadingModes()
{
    static Core::eThreadStorage<eLoadingModes> modes;
    return *modes.Get();
}

eSDLParserState& eSDLReader::ParserState()
{
    static Core::eThreadStorage<eSDLParserState> states;
    return *states.Get();
}

void eSDLReader::ResetThreadState()
{
    LoadingModes().clear();
    ParserState() = eSDLParserState{};
}

eSDLReader::eSDLReader(IO::eStream& stream)
{
    std::string text;
    text.reserve(size_t(stream.Remaining()) + 1);
    text.resize(size_t(stream.Remaining()));
    if (!text.empty())
        stream.Read(text.data(), text.size());
    m_includes.push_back(std::make_unique<eSDLLexer>(std::string(), std::move(text), m_keywords, eSDLArguments{}));
    SetTop();
}

eSDLReader::eSDLReader(eSDLSource text)
{
    // Room for the lexer's terminator: the text is copied once.
    std::string source;
    source.reserve(text.text.size() + 1);
    source.assign(text.text);
    m_includes.push_back(std::make_unique<eSDLLexer>(std::string(), std::move(source), m_keywords, eSDLArguments{}));
    SetTop();
}

eSDLReader::eSDLReader(std::shared_ptr<const std::string> text)
{
    m_includes.push_back(std::make_unique<eSDLLexer>(std::move(text), m_keywords));
    SetTop();
}

eSDLReader::eSDLReader(const std::string& path) : m_expectEnd(true)
{
    OpenFile(path);
}

eSDLReader::eSDLReader(const std::string& path, eSDLKeywordList keywords) : m_expectEnd(true)
{
    OpenFile(path);
    PushKeywords(keywords);
}

eSDLReader::eSDLReader(const std::string& path, const char* signature) : m_signed(true), m_expectEnd(true)
{
    OpenFile(path);
    ReadSignature(signature);
}

eSDLReader::eSDLReader(IO::eStorage& storage, const std::string& name, const char* signature)
    : m_signed(true), m_expectEnd(true)
{
    if (CurrentSource() || !g_defaultIsRepository) {
        OpenFile(name);
    } else {
        if (m_includes.capacity() == 0 && !t_spareStackGone)
            m_includes.swap(t_spareStack.room);
        std::string text = eSDLLexer::SpareText();
        if (!ReadFromStorage(name, storage, text))
            Core::RaiseFatalErrorFormat("eSDLReader", __LINE__, Core::format("File not found - %1%") % name);
        std::string path = eSDLLexer::SpareName();
        path.assign(name);
        PushLexer(std::make_unique<eSDLLexer>(std::move(path), std::move(text), m_keywords, eSDLArguments{}));
    }
    ReadSignature(signature);
}

namespace {
const std::string& ExpandedFolder(const std::string& name, size_t length, std::string& scratch);
}

eSDLReader::eSDLReader(eSDLRun run)
    : m_signed(true), m_expectEnd(true), m_runSignature(run.signature), m_debugStack(Core::eDebugStack::Get())
{
    if (m_includes.capacity() == 0 && !t_spareStackGone)
        m_includes.swap(t_spareStack.room);
}

void eSDLReader::ResetForFile()
{
    m_defines.clear();
    m_skipDepth = 0;
    while (!m_keywords.empty())
        m_keywords.pop_back();
    m_inModBlock = false;
    m_tagFilters.clear();
    m_blockTags[0].clear();
    m_blockTags[1].clear();
    m_blockTag = 0;
    m_tagsHeld = false;
    m_controlDepth = 0;
    m_resultLexer = 0;
    m_resultEnd = nullptr;
    m_replayResult = false;
    m_expansions = 0;
    m_expandedBytes = 0;
    m_includedBytes = 0;
}

void eSDLReader::DropRunFolder()
{
    if (m_runFolderHeld)
        IO::PopFolder();
    m_runFolderHeld = false;
}

void eSDLReader::EndFile()
{
    if (!m_runSignature || m_includes.empty())
        return;
    ReadBlockEnd();
    while (m_includes.size() > 1)
        PopLexer();
    eSDLLexer& base = *m_includes.back();
    base.NextToken();
    if (m_expectEnd && base.Kind() != SDL::kEnd)
        SDL_FAIL("End of SDL file expected");
    // Its folder stays pushed for a next file beside it.
    m_runFolderHeld = base.IsFile();
    base.Close(*m_debugStack);
    m_parked = std::move(m_includes.back());
    m_includes.pop_back();
    SetTop();
}

void eSDLReader::Next(IO::eStorage& storage, const std::string& name)
{
    if (name.empty() || CurrentSource() || !g_defaultIsRepository) {
        Next(name);
        return;
    }
    EndFile();
    ResetForFile();
    std::string text = m_parked ? m_parked->TakeSource() : eSDLLexer::SpareText();
    if (!ReadFromStorage(name, storage, text))
        Core::RaiseFatalErrorFormat("eSDLReader", __LINE__, Core::format("File not found - %1%") % name);
    // Relative names opened while it is read resolve beside it: the last
    // file's folder serves when it is the same one.
    const void* slash = ::memrchr(name.data(), '/', name.size());
    const size_t length = slash ? size_t(static_cast<const char*>(slash) - name.data()) + 1 : 0;
    const std::string& root = IO::GetResourceRootFolder();
    if (!m_runFolderHeld || m_runFolder.empty() || length != m_runFolder.size() ||
        name.compare(0, length, m_runFolder) != 0 || root != m_runRoot) {
        DropRunFolder();
        std::string scratch;
        IO::PushFolder(length ? ExpandedFolder(name, length, scratch) : scratch);
        // Kept for a next file only under the resource root, whose folder's
        // expansion depends on the root alone.
        if (length >= 2 && name[0] == '/' && name[1] != '/' && name[1] != '\\') {
            m_runFolder.assign(name, 0, length);
            m_runRoot = root;
        } else {
            m_runFolder.clear();
        }
    }
    // The lexer in the stack answers for the folder from here on.
    m_runFolderHeld = false;
    if (m_parked) {
        m_parked->Reopen(*m_debugStack, name, std::move(text));
        m_includes.push_back(std::move(m_parked));
    } else {
        std::string path = eSDLLexer::SpareName();
        path.assign(name);
        m_includes.push_back(
            std::make_unique<eSDLLexer>(std::move(path), std::move(text), m_keywords, eSDLArguments{}));
    }
    m_expansions = 1;
    SetTop();
    ReadSignature(m_runSignature);
}

void eSDLReader::Next(const std::string& path)
{
    EndFile();
    DropRunFolder();
    m_parked.reset();
    ResetForFile();
    PushLexer(OpenLexer(path, eSDLArguments{}));
    // Its folder is not one a next file from an entry takes as its own.
    m_runFolder.clear();
    ReadSignature(m_runSignature);
}

void eSDLReader::ReadSignature(const char* signature)
{
    if (!Is(SDL::kBlockStart))
        SDL_FAIL("Not SDL file!");
    NextToken();
    eSDLLexer& lexer = CurrentLexer();
    if (lexer.Kind() != SDL::kIdentifier && lexer.Kind() != SDL::kKeyword)
        SDL_FAIL("Identifier expected!");
    // An ASCII word is compared in place. Any other answer comes from the
    // word lowered, as the report shows it: a byte from 0x80 folds by the
    // code page's table there, not by A to Z.
    const std::string_view word = lexer.Text().view();
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; };
    size_t i = 0;
    while (i < word.size() && (unsigned char)word[i] < 0x80 && signature[i] != '\0' &&
           fold(word[i]) == fold(signature[i]))
        ++i;
    if (i == word.size() && signature[i] == '\0')
        return;
    SDL::LowerAnsi(lexer.Text().Own());
    const std::string& lowered = lexer.Text().str();
    if (!SDL::EqualsNoCase(lowered.c_str(), signature))
        SDL_FAIL((Core::format("File signature mismatch (read '%s' instead of '%s')") % lowered % signature).str());
}

eSDLReader::~eSDLReader() noexcept(false)
{
    if (m_runSignature) {
        if (!ReportingFatal())
            EndFile();
    } else if (!ReportingFatal() && m_signed && m_expectEnd && !m_includes.empty()) {
        ReadBlockEnd();
    }
    while (!m_includes.empty())
        PopLexer();
    if (!t_spareStackGone && t_spareStack.room.capacity() == 0)
        t_spareStack.room.swap(m_includes);
}

eSDLReader::eFolderRelease::~eFolderRelease()
{
    for (const auto& lexer : owner->m_includes)
        if (lexer->IsFile())
            IO::PopFolder();
    owner->DropRunFolder();
}

void eSDLReader::RaiseError(const char* sourceFile, int sourceLine, const std::string& message) const
{
    if (m_includes.empty())
        Core::RaiseFatalErrorFormat(sourceFile, sourceLine, Core::format(message));
    m_includes.back()->RaiseError(sourceFile, sourceLine, message);
}

// ---- files and lexers ----------------------------------------------------

namespace {

// "a/b/../c" -> "a/c" and "a/./b" -> "a/b"; a ".." that would climb above the
// first component stays, so the file layer refuses it.
std::string CollapseDots(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "." && slash != std::string::npos) {
            // dropped
        } else if (part == ".." && parts.size() > 1 && parts.back() != "..") {
            parts.pop_back();
        } else {
            parts.push_back(std::move(part));
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += parts[i];
    }
    return out;
}

} // namespace

namespace {

// The disk folder of a file's name, for the relative names read beside it.
// Loaders read the files of one folder in a row: a name under the resource
// root (whose expansion depends on nothing else) keeps its folder's
// expansion for the next file there.
// The answer is the kept expansion itself, or the scratch string: no copy.
const std::string& ExpandedFolder(const std::string& name, size_t length, std::string& scratch)
{
    const bool underRoot = length >= 2 && name[0] == '/' && name[1] != '/' && name[1] != '\\';
    if (!underRoot) {
        scratch = IO::ExpandPath(name.substr(0, length));
        return scratch;
    }
    struct eLast
    {
        std::string folder, root, expanded;
    };
    static thread_local eLast last;
    const std::string& root = IO::GetResourceRootFolder();
    if (last.folder.size() == length && name.compare(0, length, last.folder) == 0 && last.root == root)
        return last.expanded;
    last.expanded = IO::ExpandPath(name.substr(0, length));
    last.folder.assign(name, 0, length);
    last.root = root;
    return last.expanded;
}

} // namespace

std::string eSDLReader::ResolvePath(const std::string& path) const
{
    if (path.empty() || path[0] == '/' || path[0] == '@')
        return path;
    for (auto it = m_includes.rbegin(); it != m_includes.rend(); ++it) {
        if (!(*it)->IsFile())
            continue;
        const std::string& name = (*it)->Name();
        size_t slash = name.rfind('/');
        if (slash == std::string::npos)
            return path;
        return CollapseDots(name.substr(0, slash + 1) + path);
    }
    return path;
}

void eSDLReader::OpenFile(const std::string& path)
{
    if (m_includes.capacity() == 0 && !t_spareStackGone)
        m_includes.swap(t_spareStack.room);
    m_inModBlock = false;
    m_skipDepth = 0;
    PushLexer(OpenLexer(path, eSDLArguments{}));
}

void eSDLReader::IncludeFile(const std::string& path)
{
    PushLexer(OpenLexer(path, eSDLArguments{}));
}

std::unique_ptr<eSDLLexer> eSDLReader::OpenLexer(const std::string& rawPath, const eSDLArguments& arguments)
{
    std::string room = eSDLLexer::SpareName();
    room.assign(rawPath);
    std::string path = SDL::NormalisePath(std::move(room));
    // A rooted name resolves to itself; joined to an open file's folder it
    // is made of normalised parts, but is normalised again all the same.
    if (!path.empty() && path[0] != '/' && path[0] != '@')
        path = SDL::NormalisePath(ResolvePath(path));
    for (const auto& open : m_includes)
        if (open->IsFile() && open->Name() == path)
            SDL_FAIL((Core::format("File includes itself - %1%") % path).str());
    std::string text = eSDLLexer::SpareText();
    const eFileSource& source = CurrentSource() ? CurrentSource() : DefaultSource();
    if (!source || !source(path, text)) {
        if (m_includes.empty())
            Core::RaiseFatalErrorFormat("eSDLReader", __LINE__, Core::format("File not found - %1%") % path);
        SDL_FAIL((Core::format("File not found - %1%") % path).str());
    }
    return std::make_unique<eSDLLexer>(std::move(path), std::move(text), m_keywords, arguments);
}

void eSDLReader::PushLexer(std::unique_ptr<eSDLLexer> lexer)
{
    if (int(m_includes.size()) >= kMaxDepth)
        SDL_FAIL((Core::format("Includes and macro calls nested deeper than %1% levels") % kMaxDepth).str());
    if (++m_expansions > kMaxExpansions)
        SDL_FAIL((Core::format("More than %1% includes and macro calls in one text") % kMaxExpansions).str());
    m_expandedBytes += lexer->IsFile() ? lexer->Growth() : lexer->SourceSize();
    if (m_expandedBytes > kMaxExpandedBytes)
        SDL_FAIL((Core::format("Macros expanded to more than %1% bytes in one text") % kMaxExpandedBytes).str());
    // The file the reader was opened on is no include.
    const bool included = lexer->IsFile() && !m_includes.empty();
    if (included && (m_includedBytes += lexer->SourceSize()) > kMaxIncludedBytes)
        SDL_FAIL((Core::format("Includes brought more than %1% bytes into one text") % kMaxIncludedBytes).str());
    // Relative names opened by loaders while this file is read resolve beside it.
    // The last slash by memrchr: a byte loop's exit, at a place that moves
    // with each name's length, is a mispredicted branch per file.
    if (lexer->IsFile()) {
        const std::string& name = lexer->Name();
        const void* slash = ::memrchr(name.data(), '/', name.size());
        std::string scratch;
        IO::PushFolder(!slash ? scratch
                              : ExpandedFolder(name, size_t(static_cast<const char*>(slash) - name.data()) + 1,
                                               scratch));
    }
    m_includes.push_back(std::move(lexer));
    SetTop();
    m_replayResult = false;
}

void eSDLReader::PopLexer()
{
    if (m_includes.empty())
        return;
    if (!ReportingFatal()) {
        eSDLLexer& top = *m_includes.back();
        top.NextToken();
        if (m_expectEnd && top.Kind() != SDL::kEnd)
            SDL_FAIL("End of SDL file expected");
    }
    if (m_includes.back()->IsFile())
        IO::PopFolder();
    m_includes.pop_back();
    SetTop();
}

// ---- token access ----------------------------------------------------------

void eSDLReader::SettleToken()
{
    for (;;) {
        eSDLLexer& lexer = *m_includes.back();
        switch (lexer.Kind()) {
        case SDL::kEnd:
            if (m_includes.size() > 1) {
                PopLexer();
                break;
            }
            return;
        case SDL::kString:
            if (lexer.HasEscape())
                SDL::UnescapeString(lexer.Text().Own());
            return;
        case SDL::kBlockStart: {
            if (lexer.Text().empty()) {
                UntaggedBlock();
                return;
            }
            m_blockTag ^= 1;
            std::string& tag = m_blockTags[m_blockTag];
            tag.assign(lexer.Text().view());
            m_tagsHeld = true;
            NoteTagsInTop();
            const bool readTagged = !m_tagFilters.empty() && m_tagFilters.back() != 0;
            // Inside a skip the enclosing count already passes over the block.
            if (!readTagged && m_skipDepth == 0 && tag.find('#') != std::string::npos) {
                SkipBlock(false);
                break;
            }
            return;
        }
        case SDL::kControlStart:
            if (m_skipDepth != 0)
                return;
            ParserState() = lexer.PushBack();
            if (EvalControlBlock())
                break;
            return;
        case SDL::kControlEnd:
            m_inModBlock = false;
            if (m_skipDepth == 0)
                break;
            return;
        default:
            return;
        }
        // The lexer's push-back slot now holds the token before this one.
        m_includes.back()->NextToken();
    }
}

void eSDLReader::UntaggedBlock()
{
    m_blockTag ^= 1;
    m_blockTags[m_blockTag].clear();
    NoteTags();
}

void eSDLReader::RaiseUnexpected() const
{
    SDL_FAIL("unexpected token");
}

void eSDLReader::UngetToken()
{
    eSDLLexer& lexer = CurrentLexer();
    if (m_resultLexer != 0 && lexer.Serial() == m_resultLexer && lexer.Cursor() == m_resultEnd &&
        lexer.Kind() == SDL::kReal) {
        m_replayResult = true;
        return;
    }
    if (lexer.Kind() == SDL::kBlockStart || lexer.Kind() == SDL::kBlockOpened)
    {
        m_blockTags[m_blockTag] = m_blockTags[m_blockTag ^ 1];
        NoteTags();
    }
    lexer.UngetToken();
}

bool eSDLReader::Is(int32_t kind, int32_t id)
{
    NextToken();
    const eSDLLexer& lexer = CurrentLexer();
    switch (kind) {
    case SDL::kIdentifier:
        return lexer.Kind() == SDL::kIdentifier || lexer.Kind() == SDL::kKeyword;
    case SDL::kKeyword:
        return lexer.Kind() == SDL::kKeyword && (id == 0 || lexer.Value() == id);
    case SDL::kNumber:
        return lexer.Kind() == SDL::kInteger || lexer.Kind() == SDL::kReal;
    default:
        return lexer.Kind() == kind;
    }
}

bool eSDLReader::Peek(int32_t kind, int32_t id)
{
    bool result = Is(kind, id);
    UngetToken();
    return result;
}

int32_t eSDLReader::ReadKeyword()
{
    NextToken();
    if (CurrentLexer().Kind() != SDL::kKeyword)
        SDL_FAIL("unexpected token");
    return CurrentLexer().Value();
}

const std::string& eSDLReader::ReadIdentifier(bool lower)
{
    NextToken();
    eSDLLexer& lexer = CurrentLexer();
    if (lexer.Kind() != SDL::kIdentifier && lexer.Kind() != SDL::kKeyword)
        SDL_FAIL("Identifier expected!");
    if (lower)
        SDL::LowerAnsi(lexer.Text().Own());
    return lexer.Text().str();
}

const std::string& eSDLReader::ReadString()
{
    NextToken();
    if (CurrentLexer().Kind() != SDL::kString)
        SDL_FAIL("String expected!");
    return CurrentLexer().Text().str();
}

float eSDLReader::ReadFloat()
{
    NextToken();
    const eSDLLexer& lexer = CurrentLexer();
    if (lexer.Kind() != SDL::kReal && lexer.Kind() != SDL::kInteger)
        SDL_FAIL("Number expected!");
    return lexer.Real();
}

eSDLLexer& eSDLReader::ReadNumberToken()
{
    NextToken();
    eSDLLexer& lexer = CurrentLexer();
    if (lexer.Kind() != SDL::kReal && lexer.Kind() != SDL::kInteger)
        SDL_FAIL("Number expected!");
    return lexer;
}

int32_t eSDLReader::ReadInteger()
{
    NextToken();
    const eSDLLexer& lexer = CurrentLexer();
    if (lexer.Kind() != SDL::kInteger)
        SDL_FAIL("Integer expected!");
    // Nine digits and a sign always fit.
    if (lexer.Text().size() < 10)
        return lexer.Value();
    return int32_t(CheckedInteger(INT32_MIN, INT32_MAX));
}

uint32_t eSDLReader::ReadUnsigned()
{
    NextToken();
    if (CurrentLexer().Kind() != SDL::kInteger)
        SDL_FAIL("Integer expected!");
    return uint32_t(CheckedInteger(INT32_MIN, UINT32_MAX));
}

int64_t eSDLReader::CheckedInteger(int64_t low, int64_t high) const
{
    const eSDLLexer& lexer = *m_includes.back();
    int64_t number = 0;
    if (SDL::IntegerInRange(lexer.Text().view(), low, high, number))
        return number;
    // A run of digits is shown by its start and its length, not in full.
    constexpr size_t kShown = 24;
    const std::string shown = lexer.Text().size() <= kShown
                                  ? lexer.Text().str()
                                  : (Core::format("%1%... (%2% characters)") % lexer.Text().substr(0, kShown) %
                                     lexer.Text().size()).str();
    SDL_FAIL((Core::format("Integer out of range: %1% (from %2% to %3%)") % shown % low % high).str());
}

bool eSDLReader::ReadIntegerIn(int64_t low, int64_t high, int64_t& value)
{
    NextToken();
    if (CurrentLexer().Kind() != SDL::kInteger)
        SDL_FAIL("Integer expected!");
    return CurrentIntegerIn(low, high, value);
}

bool eSDLReader::NoNextInteger()
{
    if (CurrentLexer().Kind() == SDL::kReal)
        SDL_FAIL("Integer expected!");
    UngetToken();
    return false;
}

bool eSDLReader::CurrentIntegerIn(int64_t low, int64_t high, int64_t& value) const
{
    const eSDLLexer& lexer = *m_top;
    // Nine characters of decimal text read from the source always fit the
    // token's 32-bit value; a hexadecimal number's text is its buffer's.
    const eSDLTokenText& text = lexer.Text();
    if (text.IsView() && text.SpanLength() < 10 && lexer.Holds(text.Span())) [[likely]] {
        value = lexer.Value();
        return value >= low && value <= high;
    }
    // A hexadecimal token's text is its low 32 bits'; its digits say more.
    uint64_t written = 0;
    if (lexer.WrittenHexadecimal(written)) {
        // Past the signed 64-bit range it lies outside every range, as a
        // decimal there does, even one that reaches INT64_MAX.
        if (written > uint64_t(INT64_MAX)) {
            value = INT64_MAX;
            return false;
        }
        value = int64_t(written);
        return value >= low && value <= high;
    }
    const std::string_view digits = text.view();
    if (!SDL::IntegerInRange(digits, INT64_MIN, INT64_MAX, value)) {
        value = !digits.empty() && digits[0] == '-' ? INT64_MIN : INT64_MAX;
        return false;
    }
    return value >= low && value <= high;
}

bool eSDLReader::ReadOptionalBool()
{
    if (Peek(SDL::kNumber))
        return ReadInteger() != 0;
    return true;
}

void eSDLReader::ReadBlockStart()
{
    NextToken();
    if (CurrentLexer().Kind() != SDL::kBlockStart)
        SDL_FAIL("Block start expected!");
}

void eSDLReader::ReadBlockEnd()
{
    NextToken();
    if (CurrentLexer().Kind() != SDL::kBlockEnd)
        SDL_FAIL("Block terminator expected!");
}

void eSDLReader::ReadControlBlockStart()
{
    NextToken();
    if (CurrentLexer().Kind() != SDL::kControlStart)
        SDL_FAIL("Control Block start expected!");
}

void eSDLReader::ReadControlBlockEnd()
{
    NextToken();
    if (CurrentLexer().Kind() != SDL::kControlEnd)
        SDL_FAIL("Control Block terminator expected!");
}

int32_t eSDLReader::OpenBlock(int32_t id)
{
    ReadBlockStart();
    NextToken();
    eSDLLexer& lexer = CurrentLexer();
    if (lexer.Kind() != SDL::kKeyword || (id != 0 && lexer.Value() != id))
        SDL_FAIL("Invalid block identifier!");
    lexer.SetKind(SDL::kBlockOpened);
    return lexer.Value();
}

void eSDLReader::SkipBlock(bool pushBack)
{
    ++m_skipDepth;
    int nesting = 0;
    for (;;) {
        NextToken();
        const int32_t kind = CurrentLexer().Kind();
        if (kind == SDL::kEnd || kind == SDL::kInvalid)
            SDL_FAIL("Block terminator expected!");
        if (kind == SDL::kBlockEnd || kind == SDL::kControlEnd) {
            if (nesting == 0)
                break;
            --nesting;
        } else if (kind == SDL::kBlockStart || kind == SDL::kControlStart) {
            ++nesting;
        }
    }
    if (pushBack)
        UngetToken();
    --m_skipDepth;
}
