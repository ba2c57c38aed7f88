/*
 * Maintains the calling thread's frame stack and writes the block structure of a text save around
 * the values. Push and Pop keep the two thread-local pointers equal to the top frame and its
 * request, which is where declarations look for their work. BeginText passes a save on to
 * OpenEntry, which closes and opens section blocks until they fit the request's path. Finish ends
 * the entry, and Pop also ends the sections still open.
 */
#include "data/eDDAContext.h"

#include "data/eDDARequest.h"
#include "data/eDDASDLBridge.h"
#include "core/eTextHelpers.h"

namespace DDA {

namespace {
thread_local eRequest* t_currentRequest = nullptr;
thread_local eContext* t_currentContext = nullptr;

void WriteName(eSDLWriter& writer, const std::string& name, bool quoted)
{
    if (!quoted && Core::IsIdentifier(name.c_str()))
        TextIO::WriteWord(writer, name.c_str());
    else
        TextIO::WriteQuoted(writer, name.c_str());
}

void SectionNames(const eRequest* request, eStringPath& trail)
{
    trail.names.clear();
    trail.flags = 1;
    if (!request)
        return;
    for (const ePathName& name : request->path.names)
        trail.names.push_back(name.text);
    trail.flags = request->path.flags;
}

// Equal lists give false. An empty list is a proper prefix of every non-empty one, so OpenEntry
// never removes a name from an empty trail.
bool IsProperPrefix(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a.size() >= b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}
} // namespace

eRequest* CurrentRequest() { return t_currentRequest; }
eContext* CurrentContext() { return t_currentContext; }

eContexts& GetContexts()
{
    thread_local eContexts contexts;
    return contexts;
}

void eContexts::Push(eRequest* request)
{
    // Only the top frame is compared: a request further down the stack gets a second frame. A null
    // request always gets a frame of its own, serving the request that was current before.
    if (request && !m_frames.empty() && m_frames.back().request == request)
        return;
    m_frames.emplace_back();
    eContext& frame = m_frames.back();
    frame.request = request ? request : t_currentRequest;
    t_currentContext = &frame;
    t_currentRequest = frame.request;
}

void eContexts::Pop(eRequest* request)
{
    if (m_frames.empty())
        return;
    eContext& frame = m_frames.back();
    // Makes leaving twice harmless: after an explicit Leave, the destructor's Pop finds another
    // request on top, or an empty stack, and changes nothing.
    if (request && frame.request != request)
        return;
    // The entry lies inside the sections, so its block must end before theirs.
    frame.Finish();
    if (!frame.opened.names.empty()) {
        eSDLWriter* writer = frame.Writer();
        while (!frame.opened.names.empty()) {
            frame.opened.names.pop_back();
            if (writer) {
                TextIO::WritePunct(*writer, TextIO::TokenBlockEnd);
                TextIO::SetLineBreak(*writer);
            }
        }
    }
    m_frames.pop_back();
    t_currentContext = m_frames.empty() ? nullptr : &m_frames.back();
    t_currentRequest = t_currentContext ? t_currentContext->request : nullptr;
}

eSDLReader* eContext::Reader() const
{
    // The kind is tested before the cast because slot holds a reader only for a text load; other
    // requests keep other things there.
    if (!request || (request->code & Code::KindMask) != Code::TextLoad)
        return nullptr;
    return static_cast<eSDLReader*>(static_cast<const ePathRequest*>(request)->slot);
}

eSDLWriter* eContext::Writer() const
{
    if (!request || (request->code & Code::KindMask) != Code::TextSave)
        return nullptr;
    return static_cast<eSDLWriter*>(static_cast<const ePathRequest*>(request)->slot);
}

void eContext::BeginValue(int newKind, eValue* newValue, eString* newText, const eAttributes& declared)
{
    kind = newKind;
    request = t_currentRequest;
    value = newValue;
    text = newText;
    // A value whose attributes still equal the defaults takes the declared ones; a value that
    // differs in flags, kinds or choice source keeps its own. The frame itself gets the declared
    // attributes either way.
    if (value) {
        const eAttributes& defaults = eAttributes::Default();
        const eAttributes& own = value->attributes;
        if (own.Flags() == defaults.Flags() && own.KindsByte() == defaults.KindsByte() &&
            own.ChoiceSource() == defaults.ChoiceSource())
            value->attributes = declared;
    }
    attributes = declared;
}

void eContext::BeginText(uint32_t newKind, const char* name, const eAttributes& declared)
{
    // Two things are packed in newKind: 0x208 gives kind 8, a text save, and entry flags 2,
    // EntryHidden.
    kind = int(newKind & 0xff);
    request = t_currentRequest;
    attributes = declared;
    if (kind == KindTextSave) {
        if (!name || !*name)
            flags |= Anonymous;
        OpenEntry(name ? name : "", newKind >> 8);
    }
}

void eContext::OpenEntry(const char* name, uint32_t entryFlags)
{
    eSDLWriter* writer = Writer();
    SectionNames(request, wanted);
    // Each pass closes or opens one section. With a/b open and a/c wanted, b is closed because a/b
    // is no prefix of a/c, then c is opened below a, and the trails are equal. The trail is
    // updated even without a writer, so the loop ends either way.
    while (opened.names != wanted.names) {
        if (IsProperPrefix(opened.names, wanted.names)) {
            const std::string& next = wanted.names[opened.names.size()];
            opened.names.push_back(next);
            if (writer) {
                if (flags & PendingBreak) {
                    TextIO::SetLineBreak(*writer);
                    flags &= uint8_t(~PendingBreak);
                }
                TextIO::WritePunct(*writer, TextIO::TokenBlockStart);
                WriteName(*writer, next, false);
            }
            // The line break after a section's head waits until a block follows, so an anonymous
            // value can stay on the head's line.
            flags |= PendingBreak;
        } else {
            opened.names.pop_back();
            if (writer) {
                TextIO::WritePunct(*writer, TextIO::TokenBlockEnd);
                TextIO::SetLineBreak(*writer);
            }
        }
    }
    if (!(flags & Anonymous) && writer) {
        if (flags & PendingBreak) {
            TextIO::SetLineBreak(*writer);
            flags &= uint8_t(~PendingBreak);
        }
        TextIO::WritePunct(*writer, TextIO::TokenBlockStart);
        std::string tag;
        if (entryFlags & EntryHidden)
            tag += '#';
        if (entryFlags & EntryPlus)
            tag += '+';
        TextIO::WriteBlockTag(*writer, tag.c_str());
        WriteName(*writer, name, entryFlags & EntryQuoted);
    }
    if (entryFlags & EntryStaysOpen) {
        flags |= PendingBreak;
        // An entry that stays open counts as a section from here on, so entries below it do not
        // open its block a second time.
        wanted.names.push_back(name);
        opened.names.push_back(name);
    }
}

void eContext::CloseEntry(bool dropLevel)
{
    eSDLWriter* writer = Writer();
    if (!(flags & Anonymous)) {
        if (writer) {
            TextIO::WritePunct(*writer, TextIO::TokenBlockEnd);
            TextIO::SetLineBreak(*writer);
        }
    } else if (attributes.Has(eAttributes::PathStep) && writer) {
        TextIO::SetLineBreak(*writer);
    }
    // Taking the name off the trail here keeps Pop and the next OpenEntry from ending the same
    // block again.
    if (dropLevel && !opened.names.empty())
        opened.names.pop_back();
}

void eContext::Finish()
{
    if (kind == KindTextSave)
        CloseEntry(false);
    flags &= uint8_t(~Anonymous);
    flags |= PendingBreak;
    kind = KindNone;
}

// Other kinds pass unchanged. After a save has become a get, Finish no longer sees KindTextSave
// and writes no block end.
void TakeResult(eContext& context)
{
    if (context.kind == eContext::KindTextLoad) {
        context.kind = eContext::KindSet;
        context.flags |= eContext::FromTextLoad;
        context.text = nullptr;
    } else if (context.kind == eContext::KindTextSave) {
        context.kind = eContext::KindGet;
        context.flags |= eContext::ForTextSave;
        context.text = nullptr;
    }
}

eRequest::eRequest(bool enter)
{
    // The frame stores just the pointer, so the request's fields may be filled in after it is
    // entered, as long as that happens before Describe runs.
    if (enter)
        GetContexts().Push(this);
}

eRequest::~eRequest()
{
    Leave();
}

void eRequest::Leave()
{
    GetContexts().Pop(this);
}

bool ePathRequest::Matches(const char* name) const
{
    // An unnamed declaration matches when the current path is as long as the target. A named one
    // must be the target's last step: for chassis/Gear the path holds one name and the declaration
    // is "Gear", compared with regard to case. Earlier names are not compared here, only counted.
    if (!name || !*name)
        return path.Size() == target.Size();
    return path.Size() + 1 == target.Size() && target.names.back().text == name;
}

} // namespace DDA
