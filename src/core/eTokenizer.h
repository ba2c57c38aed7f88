// Splits a text at any of a set of delimiter characters.
//
// The tokenizer keeps its own copy of the text; the delimiters are not copied
// (keep them alive). Runs of delimiters never yield empty tokens: an empty
// token means the end. The current token lives in the calling thread's token
// buffer, shared by every tokenizer of the thread, so reading from one
// overwrites another's token. Tokens of any length fit (the buffer grows).
#pragma once

#include <string>

namespace Core {

class eTokenizer
{
public:
    eTokenizer(const std::string& text, const char* delimiters);

    // Reads the next token into the thread's token buffer.
    void Next();
    // The current token; empty at the end.
    static const char* Token();

private:
    std::string m_text;
    size_t m_cursor = 0;
    const char* m_delimiters;
};

} // namespace Core
