/*
 * Cuts one token per Next call out of the copied text. The constructor already reads the first
 * one, so a loop tests Token before it calls Next.
 */
#include "core/eTokenizer.h"

#include <cstring>

namespace Core {

namespace {
std::string& TokenBuffer()
{
    thread_local std::string buffer = [] {
        std::string initial;
        initial.reserve(16384);
        return initial;
    }();
    return buffer;
}
} // namespace

eTokenizer::eTokenizer(const std::string& text, const char* delimiters)
    : m_text(text)
    , m_delimiters(delimiters ? delimiters : "")
{
    Next();
}

void eTokenizer::Next()
{
    std::string& token = TokenBuffer();
    token.clear();
    // strchr also finds the terminating zero, so without the first test a zero byte in the text
    // would split tokens.
    auto isDelimiter = [this](char c) { return c != 0 && std::strchr(m_delimiters, c) != nullptr; };
    while (m_cursor < m_text.size() && isDelimiter(m_text[m_cursor]))
        ++m_cursor;
    const size_t start = m_cursor;
    while (m_cursor < m_text.size() && !isDelimiter(m_text[m_cursor]))
        ++m_cursor;
    token.assign(m_text, start, m_cursor - start);
}

const char* eTokenizer::Token()
{
    return TokenBuffer().c_str();
}

} // namespace Core
