// The writer of the structured text format.
//
// Blocks are opened by keyword id (the top list of the writer's keyword stack
// names them), values are written as words, quoted strings, integers and
// floats, with CR LF line breaks and tab indentation. All text is built in
// memory by the text stream and reaches the target in one copy at Close, so a
// save that fails on the way leaves the old file alone; a file target is
// written through a temporary that replaces the file only when complete, and
// Close reports whether the text arrived. The writer writes what it is given
// in that order: it does not balance blocks. One thread per writer.
#pragma once

#include "data/eSDLKeyword.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace IO {
class eStream;
class eMemoryStream;
} // namespace IO

class eTag;
class eSDLTextStream;

class eSDLWriter
{
public:
    // The exchangeable output: formats tokens into text.
    class eWriteStream
    {
    public:
        virtual ~eWriteStream() = default;
        virtual void WriteString(const std::string& text) = 0;
        virtual void WriteFloat(float value) = 0;
        // The shortest text that reads back as the same float.
        virtual void WriteFloatExact(float value) { WriteFloat(value); }
        virtual void WriteInteger(int32_t value) { (void)value; m_hex = false; }
        // Codes are the token kinds: 4 '{', 5 '}', 7 '(', 8 ')'.
        virtual void WritePunct(int32_t code) = 0;
        virtual void WriteWord(const char* text, int32_t id) = 0;
        virtual void WriteBlockTag(const std::string& text) = 0;
        virtual void FlushTo(IO::eStream& target) = 0;
        // The block opened last vanishes if nothing is written into it.
        virtual void MarkOptional() {}

        bool m_hex = false;
        bool m_lineBreak = false;
    };

    using eManipulator = void (*)(eSDLWriter&);

    // Writes a file by resource name; the file is opened and replaced at Close.
    explicit eSDLWriter(const std::string& path);
    // Writes into the caller's stream at Close; the stream stays the caller's.
    explicit eSDLWriter(IO::eStream& target);
    ~eSDLWriter();
    eSDLWriter(const eSDLWriter&) = delete;
    eSDLWriter& operator=(const eSDLWriter&) = delete;

    bool Open(const std::string& path);
    void Attach(IO::eStream& target);
    // Copies the text to the target; false when it did not arrive (reported).
    bool Close();

    void WriteKeyword(int32_t id);
    void OpenBlock(int32_t id);
    void WriteInteger(int32_t value);
    // A run of 16-bit numbers (ids), each as WriteInteger writes it.
    void WriteIntegers(const uint16_t* values, size_t count);
    void WriteFloat(float value);
    void WriteFloatExact(float value);
    void WriteString(const std::string& text);
    void WriteTag(const eTag& tag);
    // A bare word (identifier-shaped text) and a block tag after '{'.
    void WriteWord(const char* text);
    void WriteBlockTag(const std::string& text);
    void MarkOptional();
    eSDLWriter& Apply(eManipulator manipulator) { manipulator(*this); return *this; }

    static void BlockStart(eSDLWriter& w);
    static void BlockEnd(eSDLWriter& w);
    static void EndLine(eSDLWriter& w);
    static void BlockEndLine(eSDLWriter& w);
    static void Hex(eSDLWriter& w);
    // '(' and ')' of a control block.
    static void ControlStart(eSDLWriter& w);
    static void ControlEnd(eSDLWriter& w);

    void PushKeywords(eSDLKeywordList list) { m_keywords.push_back(list); }
    void PopKeywords() { if (!m_keywords.empty()) m_keywords.pop_back(); }

    eWriteStream* Stream();

    // How Close reaches a file by resource name: the repository by default
    // (write, truncate; an open that fails is fatal, a write that fails, a
    // short one on a full disk included, is Close's false; a file stream
    // renames its temporary over the file only when complete), tests their
    // own. The closer's result is Close's.
    using eFileOpener = std::function<std::unique_ptr<IO::eStream>(const std::string& path)>;
    using eFileCloser = std::function<bool(IO::eStream& stream)>;
    static void SetDefaultFileOpener(eFileOpener opener, eFileCloser closer);
    static void SetFileOpener(eFileOpener opener, eFileCloser closer);
    static void ResetFileOpener();

private:
    eSDLTextStream& Text();

    IO::eStream* m_target = nullptr;
    std::unique_ptr<eSDLTextStream> m_text;
    bool m_toFile = false;
    std::string m_path;
    std::vector<eSDLKeywordList> m_keywords;
    // Names found by list and id, so a block's keyword is not a walk of its
    // list each time (the lists do not change while one writer writes).
    struct eFoundKeyword
    {
        eSDLKeywordList list = nullptr;
        int32_t id = 0;
        const char* name = nullptr;
    };
    std::array<eFoundKeyword, 64> m_found{};
};

// The text output: a growing memory buffer copied to the target at FlushTo.
class eSDLTextStream final : public eSDLWriter::eWriteStream
{
public:
    eSDLTextStream();
    ~eSDLTextStream() override;

    void WriteString(const std::string& text) override;
    void WriteFloat(float value) override;
    void WriteFloatExact(float value) override;
    void WriteInteger(int32_t value) override;
    void WritePunct(int32_t code) override;
    void WriteWord(const char* text, int32_t id) override;
    void WriteBlockTag(const std::string& text) override;
    void FlushTo(IO::eStream& target) override;
    void MarkOptional() override;

private:
    friend class eSDLWriter;
    static constexpr uint32_t kSpaceDue = 0x10000;

    void PutInteger(int32_t value);
    void PutIntegers(const uint16_t* values, size_t count);

    void BeginToken();
    // Room for n more bytes at the end of the text (written, then counted
    // with Used).
    char* Room(size_t n)
    {
        if (m_capacity - m_size < n) [[unlikely]]
            Grow(n);
        return m_data.get() + m_size;
    }
    void Used(size_t n) { m_size += n; }
    void Grow(size_t n);
    void Put(const char* text, size_t length);
    void Put(char c)
    {
        *Room(1) = c;
        ++m_size;
    }
    int32_t Position() const;

    std::vector<int32_t> m_blocks;
    // Per open block: whether a space or line break was due before its '{'.
    std::vector<uint8_t> m_pendingBefore;
    uint32_t m_format = 0;
    // The text so far, its first m_size bytes; a dropped block's text is
    // cut off its end.
    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
