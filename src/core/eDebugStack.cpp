/*
 * Keeps a stack of what the program is doing, as frames of kind 1 (a static text), 0 (an owned
 * text) or 2 (a file being read), and turns it into text for reports. Pushes and pops must pair
 * up. Warnings are counted on the innermost file frame, which limits how many are said, and
 * popping that frame hands its tally to SayCountedWarnings. Dump and GetFilePath call into the
 * file readers; DumpInto does not.
 */
#include "core/eDebugStack.h"

#include "core/eErrors.h"
#include "core/eThreadStorage.h"

#include <cstdio>
#include <cstring>

namespace Core {

namespace {
eThreadStorage<eDebugStack>& Storage()
{
    static eThreadStorage<eDebugStack> storage;
    return storage;
}

// Copies what fits and returns the new length, keeping one byte for the terminator: a capacity of
// 8 holds 7 characters. A null add copies nothing, and length must be below any nonzero capacity.
size_t Append(char* text, size_t length, size_t capacity, const char* add)
{
    while (add && *add && length + 1 < capacity)
        text[length++] = *add++;
    if (capacity)
        text[length] = 0;
    return length;
}
} // namespace

eDebugStack::eDebugStack()
{
    m_frames.reserve(32);
}

eDebugStack* eDebugStack::Get()
{
    return Storage().Get();
}

eDebugStack* eDebugStack::Find()
{
    return Storage().Find();
}

void eDebugStack::Push(const char* staticText)
{
    // Made in place: the step of every actor pushes several a quant.
    Frame& frame = m_frames.emplace_back();
    frame.kind = 1;
    frame.staticText = staticText;
}

void eDebugStack::PushText(const std::string& text)
{
    Frame frame;
    frame.kind = 0;
    frame.text = text;
    m_frames.push_back(std::move(frame));
}

// The reader is borrowed: Dump and GetFilePath call it while the frame is on the stack, so it must
// live until the matching Pop.
void eDebugStack::PushFile(const eDebugStackFile* reader)
{
    Frame frame;
    frame.kind = 2;
    frame.reader = reader;
    m_frames.push_back(std::move(frame));
}

void eDebugStack::Pop()
{
    if (m_frames.empty())
        return;
    if (!m_frames.back().warnings) {
        m_frames.pop_back();
        return;
    }
    // Taken off first: what the summary says is not counted again.
    std::unique_ptr<eWarningTally> warnings = std::move(m_frames.back().warnings);
    m_frames.pop_back();
    SayCountedWarnings(*warnings);
}

// True means the warning is to be said. With no file frame on the stack nothing is counted and the
// answer is true.
bool eDebugStack::CountWarning(const std::string& text)
{
    Frame* frame = nullptr;
    for (auto it = m_frames.rbegin(); it != m_frames.rend() && !frame; ++it)
        if (it->kind == 2 && it->reader)
            frame = &*it;
    if (!frame)
        return true;
    if (!frame->warnings) {
        frame->warnings = std::make_unique<eWarningTally>();
        // The path is taken now, because Pop removes the frame before the summary is said.
        frame->warnings->file = GetFilePath(false);
    }
    eWarningTally& tally = *frame->warnings;
    const auto found = tally.index.find(text);
    if (found == tally.index.end()) {
        if (tally.said >= kFileWarningLimit) {
            // A new text past the file's limit is not indexed, so a repeat of it lands here and
            // adds to unsaid again.
            ++tally.unsaid;
            return false;
        }
        tally.index.emplace(text, tally.entries.size());
        tally.entries.push_back({text, 1, 1});
        ++tally.said;
        return true;
    }
    eWarningTally::eEntry& entry = tally.entries[found->second];
    ++entry.count;
    // The count has already gone up, so count minus said is how often this text was held back.
    if (entry.said >= kRepeatedWarningLimit || tally.said >= kFileWarningLimit)
        return false;
    ++entry.said;
    ++tally.said;
    return true;
}

std::string eDebugStack::Dump() const
{
    std::string dump;
    // The outermost frame gets the most marks and each line drops one: three frames start with
    // >>>, >> and >.
    std::string indent(m_frames.size(), '>');
    indent += ' ';
    for (const Frame& frame : m_frames) {
        dump += indent;
        switch (frame.kind) {
        case 0: dump += frame.text; break;
        case 1: dump += frame.staticText ? frame.staticText : ""; break;
        default:
            dump += "file \"";
            dump += frame.reader ? frame.reader->GetDebugName() : std::string();
            dump += '"';
            break;
        }
        dump += '\n';
        indent.erase(0, 1);
    }
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
        if (it->kind == 2 && it->reader) {
            dump += '\n';
            dump += it->reader->GetDebugContextText();
            dump += '\n';
            break;
        }
    }
    return dump;
}

std::string eDebugStack::GetFilePath(bool withLine) const
{
    std::string path;
    for (const Frame& frame : m_frames) {
        if (frame.kind != 2 || !frame.reader)
            continue;
        const std::string name = frame.reader->GetDebugName();
        if (name.empty())
            continue;
        // A name that starts at the root restarts the path, others are joined to it: /a/b then c
        // gives /a/b/c, and a following /d leaves just /d.
        if (name[0] == '/') {
            path = name;
        } else {
            if (!path.empty())
                path += '/';
            path += name;
        }
    }
    if (path.empty() || !withLine)
        return path;
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
        if (it->kind == 2 && it->reader) {
            char line[32];
            std::snprintf(line, sizeof line, ", %d", it->reader->GetDebugLine());
            path += line;
            break;
        }
    }
    return path;
}

size_t eDebugStack::DumpInto(char* text, size_t length, size_t capacity) const
{
    // Only static and owned texts: a file frame's reader may be what crashed.
    size_t depth = m_frames.size();
    for (const Frame& frame : m_frames) {
        for (size_t i = 0; i < depth; ++i)
            length = Append(text, length, capacity, ">");
        length = Append(text, length, capacity, " ");
        if (frame.kind == 0)
            length = Append(text, length, capacity, frame.text.c_str());
        else if (frame.kind == 1)
            length = Append(text, length, capacity, frame.staticText);
        else
            length = Append(text, length, capacity, "file");
        length = Append(text, length, capacity, "\n");
        --depth;
    }
    return length;
}

std::string eDebugReadFrame::GetDebugContextText() const
{
    return "read up to byte " + std::to_string(GetReadPosition()) + " of " + std::to_string(GetReadSize());
}

} // namespace Core
