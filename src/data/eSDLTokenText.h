// The text of the lexer's current token.
//
// A token's text is first a view of the bytes it was read from: the lexer
// copies nothing for a token whose text no one reads (keywords, numbers and
// braces are used by kind, id and value). The first read as a std::string, or
// the first change, copies the bytes into the text's own string, which then
// holds the token's text until the lexer sets the next one. Size, emptiness,
// single bytes, comparisons and view() are answered without a copy. A view
// lives as long as the source it points into, that is the lexer. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class eSDLTokenText
{
public:
    eSDLTokenText() = default;
    eSDLTokenText(const eSDLTokenText&) = delete;
    eSDLTokenText& operator=(const eSDLTokenText&) = delete;

    // The lexer's setters: a span of the source, kept as a view.
    void SetView(const char* first, size_t length)
    {
        m_view = first;
        m_length = length;
        m_viewed = true;
    }
    // The same in two steps, for a text that may not be a view yet: where
    // it lies, then that it is the view.
    void MoveView(const char* first, size_t length)
    {
        m_view = first;
        m_length = length;
    }
    void MarkViewed() { m_viewed = true; }
    // Whether the text is still the view the lexer set (no copy was made).
    bool IsView() const { return m_viewed; }
    // The bytes the lexer set, null once a text was assigned; and whether the
    // text still equals them (copied, but left unchanged).
    const char* Span() const { return m_view; }
    size_t SpanLength() const { return m_length; }
    bool InSpan() const
    {
        return m_view && (m_viewed || std::string_view(m_text) == std::string_view(m_view, m_length));
    }

    eSDLTokenText& operator=(const std::string& text) { return Set(text); }
    eSDLTokenText& operator=(std::string_view text) { return Set(text); }
    eSDLTokenText& operator=(const char* text) { return Set(text); }

    std::string_view view() const { return m_viewed ? std::string_view(m_view, m_length) : std::string_view(m_text); }
    size_t size() const { return m_viewed ? m_length : m_text.size(); }
    size_t length() const { return size(); }
    bool empty() const { return size() == 0; }
    char operator[](size_t i) const { return m_viewed ? m_view[i] : m_text[i]; }
    std::string substr(size_t pos, size_t count = std::string::npos) const
    {
        return std::string(view().substr(pos, count));
    }
    size_t find(char c, size_t pos = 0) const { return view().find(c, pos); }

    // The text as a string: copied from the view the first time.
    const std::string& str() const { return m_viewed ? Copy() : m_text; }
    operator const std::string&() const { return str(); }
    const char* c_str() const { return str().c_str(); }
    const char* data() const { return str().data(); }
    // The string to change in place.
    std::string& Own()
    {
        if (m_viewed)
            Copy();
        return m_text;
    }
    // The string first, then its size: a view has no copy to measure yet.
    char* begin() { return Own().data(); }
    char* end()
    {
        std::string& own = Own();
        return own.data() + own.size();
    }
    const char* begin() const { return str().data(); }
    const char* end() const
    {
        const std::string& text = str();
        return text.data() + text.size();
    }

    friend bool operator==(const eSDLTokenText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const eSDLTokenText& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const eSDLTokenText& a, const char* b) { return a.view() == b; }
    friend std::string operator+(const std::string& a, const eSDLTokenText& b) { return a + b.str(); }
    friend std::string operator+(std::string&& a, const eSDLTokenText& b) { return std::move(a) + b.str(); }
    friend std::string operator+(const char* a, const eSDLTokenText& b) { return a + b.str(); }
    friend std::string operator+(const eSDLTokenText& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const eSDLTokenText& a, const std::string& b) { return a.str() + b; }
    friend std::ostream& operator<<(std::ostream& out, const eSDLTokenText& text);

private:
    template <class T> eSDLTokenText& Set(const T& text)
    {
        m_text.assign(text);
        m_viewed = false;
        m_view = nullptr;
        m_length = 0;
        return *this;
    }
    const std::string& Copy() const
    {
        m_text.assign(m_view, m_length);
        m_viewed = false;
        return m_text;
    }

    // Before the lexer's first token the text is the empty string of its own.
    mutable std::string m_text;
    const char* m_view = nullptr;
    size_t m_length = 0;
    mutable bool m_viewed = false;
};
