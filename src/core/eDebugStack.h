// The debug stack: what this thread is doing, for error reports.
//
// Each thread has its own stack of short frames: static texts that must
// outlive the frame, owned text copies, and file frames that point at the
// reader of a structured text file (its name, current line and context).
// Fatal errors, warnings and graphics error reports print the dump, and
// warnings name the file being read from it. Pushes and pops are paired by
// the caller; eDebugFrame pairs them for a scope.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Core {

// What a file frame reads from its reader (the structured text lexer).
class eDebugStackFile
{
public:
    virtual ~eDebugStackFile() = default;
    // The file's path; empty for a nameless stream.
    virtual std::string GetDebugName() const = 0;
    // Counted from 1.
    virtual int GetDebugLine() const = 0;
    // Numbered lines around the reading position, with its mark.
    virtual std::string GetDebugContextText() const = 0;
};

// The warnings said while one file frame lives: each text a bounded number
// of times, the file a bounded number of lines; the rest is counted and said
// once when the frame goes.
struct eWarningTally
{
    struct eEntry
    {
        std::string text;
        int count = 0;
        int said = 0;
    };
    std::string file;
    std::vector<eEntry> entries;
    std::unordered_map<std::string, size_t> index;
    int said = 0;
    // Beyond the file's bound, texts it had not said before.
    int unsaid = 0;
};

class eDebugStack
{
public:
    eDebugStack();

    // The calling thread's stack.
    static eDebugStack* Get();
    // The calling thread's stack if it has one; allocates nothing (crash handler).
    static eDebugStack* Find();

    void Push(const char* staticText);
    void PushText(const std::string& text);
    void PushFile(const eDebugStackFile* reader);
    // Nothing on an empty stack.
    void Pop();

    std::string Dump() const;
    // The path of the file being read and ", line"; without the line when asked.
    std::string GetFilePath(bool withLine = true) const;
    // Counts a warning against the innermost file frame: false when it is
    // not to be said (it will be counted when the frame goes). True without
    // a file frame.
    bool CountWarning(const std::string& text);

    size_t Depth() const { return m_frames.size(); }
    // Empties the stack (tests); counted warnings are not said.
    void Clear() { m_frames.clear(); }

    // Writes the dump into a fixed buffer without allocating; for the crash handler.
    size_t DumpInto(char* text, size_t length, size_t capacity) const;

private:
    struct Frame
    {
        int kind = 0; // 0 text, 1 static, 2 file
        const char* staticText = nullptr;
        std::string text;
        const eDebugStackFile* reader = nullptr;
        std::unique_ptr<eWarningTally> warnings;
    };
    std::vector<Frame> m_frames;
};

// Pushes a static frame for the lifetime of the object.
class eDebugFrame
{
public:
    explicit eDebugFrame(const char* staticText) : m_stack(eDebugStack::Get()) { m_stack->Push(staticText); }
    // A frame on a stack the caller already holds (the calling thread's).
    eDebugFrame(eDebugStack& stack, const char* staticText) : m_stack(&stack) { m_stack->Push(staticText); }
    ~eDebugFrame() { m_stack->Pop(); }
    eDebugFrame(const eDebugFrame&) = delete;
    eDebugFrame& operator=(const eDebugFrame&) = delete;

private:
    // The thread's stack, looked up once.
    eDebugStack* m_stack;
};

// A file frame for a binary file being read, for the lifetime of the object:
// fatal reports and warnings made meanwhile name the file, and reports say
// how far the reader got ("read up to byte N of M"). The reader derives from
// it and answers its position and the file's size.
class eDebugReadFrame : public eDebugStackFile
{
public:
    explicit eDebugReadFrame(const std::string& name) : m_name(name) { eDebugStack::Get()->PushFile(this); }
    ~eDebugReadFrame() override { eDebugStack::Get()->Pop(); }
    eDebugReadFrame(const eDebugReadFrame&) = delete;
    eDebugReadFrame& operator=(const eDebugReadFrame&) = delete;

    std::string GetDebugName() const override { return m_name; }
    int GetDebugLine() const override { return 1; }
    std::string GetDebugContextText() const override;

protected:
    virtual uint64_t GetReadPosition() const = 0;
    virtual uint64_t GetReadSize() const = 0;

private:
    std::string m_name;
};

} // namespace Core
