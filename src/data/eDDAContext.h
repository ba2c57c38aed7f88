// Per-thread context frames of the reflection layer.
//
// Each thread has a stack of frames; the top frame is the current context and
// its request the current request (both null while the stack is empty). A
// declaration tells the binding code through the current frame what to do
// (get, set, text load, text save) and with which value or text position. A
// text save writes the blocks of nested sections lazily: a section none of
// whose entries is written leaves no text. Frames live in a deque, so a frame
// stays at its address while frames are pushed above it.
#pragma once

#include "data/eDDAAttributes.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class eSDLReader;
class eSDLWriter;

namespace DDA {

class eRequest;
class eString;
class eValue;

struct eStringPath
{
    std::vector<std::string> names;
    uint8_t flags = 1;
};

class eContext
{
public:
    enum Kind : int { KindNone = 0, KindGet = 1, KindSet = 2, KindTextLoad = 4, KindTextSave = 8 };
    enum FlagBits : uint8_t { FromTextLoad = 1, ForTextSave = 2, Anonymous = 4, PendingBreak = 8 };
    // OpenEntry flags.
    enum EntryFlags : uint32_t { EntryQuoted = 1, EntryHidden = 2, EntryPlus = 4, EntryStaysOpen = 8 };

    int kind = KindNone;
    eValue* value = nullptr;
    eAttributes attributes;
    eString* text = nullptr;
    eRequest* request = nullptr;
    eStringPath opened;
    eStringPath wanted;
    uint8_t flags = PendingBreak;

    void BeginValue(int kind, eValue* value, eString* text, const eAttributes& attributes);
    // Kind 4 or 8 in the low byte, OpenEntry flags from bit 8 up.
    void BeginText(uint32_t kind, const char* name, const eAttributes& attributes);
    void OpenEntry(const char* name, uint32_t entryFlags);
    void Finish();
    void CloseEntry(bool dropLevel);

    // The reader of a text load and the writer of a text save (null otherwise).
    eSDLReader* Reader() const;
    eSDLWriter* Writer() const;
};

class eContexts
{
public:
    // Null: a frame for the current request. A request already on top is not entered twice.
    void Push(eRequest* request);
    // Null: unconditionally. Otherwise only when the top frame serves that request.
    void Pop(eRequest* request);

    size_t Size() const { return m_frames.size(); }
    bool IsEmpty() const { return m_frames.empty(); }
    eContext& Top() { return m_frames.back(); }

private:
    std::deque<eContext> m_frames;
};

eRequest* CurrentRequest();
eContext* CurrentContext();
eContexts& GetContexts();

// Turns a text kind into the value kind of binding code that handles only get
// and set: 4 becomes 2 with FromTextLoad, 8 becomes 1 with ForTextSave.
void TakeResult(eContext& context);

// A frame without a request around one nested read or write of a binder.
class eNestedFrame
{
public:
    eNestedFrame() { GetContexts().Push(nullptr); }
    ~eNestedFrame() { GetContexts().Pop(nullptr); }
    eNestedFrame(const eNestedFrame&) = delete;
    eNestedFrame& operator=(const eNestedFrame&) = delete;
};

} // namespace DDA
