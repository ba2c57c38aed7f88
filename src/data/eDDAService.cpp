/*
 * Turns each service call into one request object on the stack and runs the target's Describe,
 * whose declarations then do the get, set, load or save. Loading text is the recursive part:
 * LoadBlocks reads a block's name, extends the path by it and offers that path through LoadEntry,
 * descending with the longer path when a block of blocks finds no taker. Stale or half-read blocks
 * are logged and skipped, so the blocks after them still load. The nesting depth and the stop
 * check are kept per thread and so are shared by nested loads.
 */
#include "data/eDDAService.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDARequest.h"
#include "data/eDDASDLBridge.h"
#include "data/eDDAServer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

namespace DDA {

namespace {
// Describe takes no argument, so the declarations find the request as the thread's current one; it
// has to stay alive until Describe returns. The slot points at the caller's value, which a get
// fills and a set reads.
bool ValueRequest(uint32_t code, eServer& server, const ePropertyPath& path, eValue* value, TypeDescriptor required)
{
    eValueRequest request;
    request.code = code;
    request.target = path;
    request.slot = value;
    request.type = required;
    server.Describe();
    return request.IsHandled();
}

bool IsNameToken(int kind)
{
    return kind == TextIO::TokenIdentifier || kind == TextIO::TokenKeyword || kind == TextIO::TokenString;
}

// Sections nested in text, nested servers included: deep enough for any
// object, shallow enough that a hostile file cannot exhaust the stack.
constexpr int MaxLoadDepth = 128;
// Counts the open LoadBlocks calls of the thread, not of one reader, so a nested server that loads
// from inside a Describe adds to the same count.
thread_local int t_loadDepth = 0;
thread_local bool (*t_stopCheck)() = nullptr;

struct eLoadDepth
{
    eLoadDepth(eSDLReader& reader, const ePropertyPath& path)
    {
        // With 128 levels open, the next one fails. A constructor left by an exception gets no
        // destructor call, so the count is taken back by hand before Fail.
        if (++t_loadDepth > MaxLoadDepth) {
            --t_loadDepth; // this level is not entered
            Core::format message("Blocks nested deeper than %1% levels at property \"%2%\"");
            message % MaxLoadDepth % path.ToText();
            TextIO::Fail(reader, __FILE__, __LINE__, message.c_str());
        }
    }
    ~eLoadDepth() { --t_loadDepth; }
};
} // namespace

eLoadStopScope::eLoadStopScope(bool (*check)()) : m_previous(t_stopCheck)
{
    t_stopCheck = check;
}

// Putting the previous check back is what lets scopes nest: an inner check replaces the outer one
// while it lives and is not asked in addition to it.
eLoadStopScope::~eLoadStopScope()
{
    t_stopCheck = m_previous;
}

bool GetProperty(eServer& server, const ePropertyPath& path, eValue& value, TypeDescriptor required)
{
    return ValueRequest(Code::GetByPath, server, path, &value, required);
}

bool SetProperty(eServer& server, const ePropertyPath& path, eValue& value, TypeDescriptor required)
{
    return ValueRequest(Code::SetByPath, server, path, &value, required);
}

bool SetPropertyRecord(eServer& server, ePropertyRecord& record, TypeDescriptor required)
{
    return SetProperty(server, record.path, record.value, required);
}

bool SetAndReadBack(eServer& server, ePropertyRecord& record)
{
    eValueRequest request;
    request.code = Code::SetByPath | Code::ReadBack | Code::WithText;
    request.target = record.path;
    request.slot = &record.value;
    server.Describe();
    // The text is copied whether or not an entry served the request, so callers must look at the
    // result before using the record.
    record.text = request.text;
    return request.IsHandled();
}

void SaveAll(eServer& server, eSDLWriter& writer)
{
    ePathRequest request;
    request.code = Code::SaveAll;
    request.target.Clear();
    request.slot = &writer;
    server.Describe();
}

void Load(eServer& server, eSDLReader& reader)
{
    // Entries saved with the hidden tag are read by this loader alone.
    TextIO::PushTagFilter(reader, 1);
    LoadBlocks(server, reader, ePropertyPath());
    TextIO::PopTagFilter(reader);
}

bool LoadEntry(eServer& server, const ePropertyPath& path, eSDLReader& reader, bool asSection)
{
    ePathRequest request;
    request.code = Code::LoadByPath;
    request.target = path;
    // The mark goes on the request's own copy, so the caller can offer the same path first as an
    // entry and then as a section.
    request.target.SetTrailing(asSection);
    request.slot = &reader;
    server.Describe();
    return request.IsHandled();
}

void LoadEntryOrWarn(const ePropertyPath& path, eServer& server, eSDLReader& reader)
{
    // The unnamed entry of a section takes a value written right after its name.
    if (LoadEntry(server, path, reader, false) || LoadEntry(server, path, reader, true))
        return;
    // Reaching the end of the text leaves nothing to report, so an empty text loads without a
    // warning.
    if (TextIO::PeekKind(reader) == TextIO::TokenEnd)
        return;
    ePropertyPath shown = path;
    shown.SetTrailing(true);
    Core::LogWarning(__FILE__, __LINE__, Core::format("Property \"%1%\" is obsolete") % shown.ToText());
    TextIO::SkipToBlockEnd(reader);
}

// If block A holds block B with the value 5, A is offered as an entry first, since a block follows
// its name. When nothing takes it, this method calls itself with path A; there B is followed by a
// value and goes to LoadEntryOrWarn with path A, B.
void LoadBlocks(eServer& server, eSDLReader& reader, const ePropertyPath& path)
{
    eLoadDepth depth(reader, path);
    int next = TextIO::PeekKind(reader);
    if (next != TextIO::TokenBlockStart && next != TextIO::TokenBlockEnd)
        LoadEntryOrWarn(path, server, reader);
    while (TextIO::PeekKind(reader) == TextIO::TokenBlockStart) {
        // Asked before the block start is consumed, so a stopped load ends between blocks and not
        // inside a value.
        if (t_stopCheck && t_stopCheck())
            throw eLoadStopped("the reading was stopped");
        TextIO::ReadBlockStart(reader);
        std::string name;
        if (!IsNameToken(TextIO::ReadToken(reader, &name)))
            TextIO::Fail(reader, __FILE__, __LINE__, "unexpected token");
        ePropertyPath entry = path;
        entry.Append(name.c_str());
        entry.SetTrailing(true);
        if (TextIO::PeekKind(reader) != TextIO::TokenBlockStart)
            LoadEntryOrWarn(entry, server, reader);
        else if (!LoadEntry(server, entry, reader, false))
            LoadBlocks(server, reader, entry);
        // Whoever took the entry must leave the reader at the block's end. Leftovers are skipped
        // here, otherwise ReadBlockEnd would meet them instead of the end.
        if (TextIO::PeekKind(reader) != TextIO::TokenBlockEnd) {
            Core::LogWarning(__FILE__, __LINE__,
                Core::format("Unreaded data detected in value of property \"%1%\"") % entry.ToText());
            TextIO::SkipToBlockEnd(reader);
        }
        TextIO::ReadBlockEnd(reader);
    }
}

eServer& Copy(eServer& destination, eServer& source)
{
    IO::eMemoryStream stream(256);
    {
        eSDLWriter writer(stream);
        SaveAll(source, writer);
        // The writer is closed and destroyed before the stream is rewound, so the reader starts on
        // finished text.
        writer.Close();
    }
    stream.Seek(0, IO::SEEK_FROM_START);
    eSDLReader reader(stream);
    if (TextIO::PeekKind(reader) != TextIO::TokenEnd)
        Load(destination, reader);
    return destination;
}

void ClearModified(eServer& vector)
{
    eRequest request;
    request.code = Code::ClearModified;
    vector.Describe();
}

} // namespace DDA
