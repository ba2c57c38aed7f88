// The lexer against a literal walk of the format's transition table, on many
// generated texts: the expanded per-byte cells and the skipped runs must give
// exactly the tokens, lines and positions of the table read row by row.
#include "data/eSDLLexer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Checks eSDLLexer by reading the same random texts twice and comparing the results token by
// token. Holds decides whether a byte fits a table row, and Reference walks the rows one byte at a
// time to build the expected tokens. Lexed drives the real lexer and packs what it reports into
// the same Token form. Both stop after the first token of kind -1, so their lists stay comparable.
enum Cls { Any, Space, LineEnd, Letter, Digit, HexLetter, Ch };
// Consume moves past the byte, Store also stretches the token's text over it, and Look leaves it
// for the next token to read.
enum Act { Consume, Store, Look };
constexpr int Accept = -1;

// c matters only when cls is Ch, and kind only when next is Accept.
struct Row
{
    int state;
    Cls cls;
    char c;
    int next;
    Act act;
    int kind;
};

// The table as the format defines it, one row per line.
const Row kTable[] = {
    {0, Letter, 0, 8, Store, 0},     {0, Ch, '%', 8, Store, 0},       {0, Ch, '(', Accept, Consume, 7},
    {0, Ch, ')', Accept, Consume, 8}, {0, Space, 0, 0, Consume, 0},    {0, Ch, '0', 9, Store, 0},
    {0, Digit, 0, 5, Store, 0},      {0, Ch, '-', 4, Store, 0},       {0, Ch, '+', 4, Store, 0},
    {0, Ch, '*', Accept, Store, 13}, {0, Ch, '/', Accept, Store, 13}, {0, Ch, '"', 2, Consume, 0},
    {0, Ch, ';', 1, Consume, 0},     {0, Ch, '{', 11, Consume, 0},    {0, Ch, '}', Accept, Consume, 5},
    {0, Any, 0, Accept, Look, -1},   {1, LineEnd, 0, 0, Consume, 0},  {1, Any, 0, 1, Consume, 0},
    {2, Ch, '"', Accept, Consume, 3}, {2, Ch, '\\', 3, Store, 0},     {2, LineEnd, 0, Accept, Look, -1},
    {2, Any, 0, 2, Store, 0},        {3, Any, 0, 2, Store, 0},        {4, Digit, 0, 5, Store, 0},
    {4, Any, 0, Accept, Look, 13},   {5, Digit, 0, 5, Store, 0},      {5, Ch, '.', 6, Store, 0},
    {5, Ch, 'e', 7, Store, 0},       {5, Ch, 'E', 7, Store, 0},       {5, Any, 0, Accept, Look, 11},
    {6, Digit, 0, 6, Store, 0},      {6, Ch, 'e', 7, Store, 0},       {6, Ch, 'E', 7, Store, 0},
    {6, Any, 0, Accept, Look, 10},   {7, Ch, '-', 7, Store, 0},       {7, Ch, '+', 7, Store, 0},
    {7, Digit, 0, 7, Store, 0},      {7, Any, 0, Accept, Look, 10},   {8, Letter, 0, 8, Store, 0},
    {8, Digit, 0, 8, Store, 0},      {8, Any, 0, Accept, Look, 1},    {9, Ch, 'x', 10, Consume, 0},
    {9, Digit, 0, 5, Store, 0},      {9, Ch, '.', 6, Store, 0},       {9, Any, 0, Accept, Look, 11},
    {10, Digit, 0, 10, Store, 0},    {10, HexLetter, 0, 10, Store, 0}, {10, Any, 0, Accept, Look, 12},
    {11, Ch, '#', 12, Store, 0},     {11, Any, 0, Accept, Look, 4},   {12, Ch, '#', 12, Store, 0},
    {12, Ch, '-', 12, Store, 0},     {12, Ch, '+', 12, Store, 0},     {12, Letter, 0, 12, Store, 0},
    {12, Digit, 0, 12, Store, 0},    {12, Any, 0, Accept, Look, 4},
};

bool Holds(const Row& r, unsigned char b)
{
    switch (r.cls) {
    case Any: return true;
    // '=' counts as space, so "pos = 1.5" yields just a name and a number.
    case Space: return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '=';
    case LineEnd: return b == '\n' || b == '\r';
    case Letter: return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b >= 0xC0;
    case Digit: return b >= '0' && b <= '9';
    case HexLetter: return (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
    case Ch: return b == static_cast<unsigned char>(r.c);
    }
    return false;
}

struct Token
{
    int kind;
    std::string text;
    int line;
    // Offset of the first byte not yet read. It takes part in the comparison, so a token with the
    // right text but a wrong cursor still fails.
    size_t end;
    bool operator==(const Token&) const = default;
};

// Row by row, byte by byte, as the format's reading algorithm says.
std::vector<Token> Reference(const std::string& source)
{
    std::vector<Token> out;
    // The added zero byte is never stepped over, which keeps p inside s.
    const std::string s = source + '\0';
    size_t p = 0;
    int line = 1;
    for (;;) {
        int state = 0;
        // Offsets of the first and last stored byte; -1 means nothing was stored, which gives an
        // empty text.
        long first = -1, last = -1;
        for (;;) {
            const unsigned char b = static_cast<unsigned char>(s[p]);
            if (state == 0 && b == 0)
                return out;
            const Row* row = nullptr;
            // The first matching row wins, so row order matters: '0' must come before Digit to
            // reach state 9. Each state's last row is Any, so row is never null here.
            for (const Row& r : kTable)
                if (r.state == state && Holds(r, b)) {
                    row = &r;
                    break;
                }
            if (b != 0 && row->act != Look) {
                if (row->act == Store) {
                    if (first < 0)
                        first = long(p);
                    last = long(p);
                }
                // Counted before the token is built, so a token's line is the one where it ends.
                if (b == '\n')
                    ++line;
                ++p;
            }
            if (row->next == Accept) {
                Token t{row->kind, first < 0 ? std::string() : s.substr(size_t(first), size_t(last - first + 1)), line, p};
                // The '#' after '{' was stored but is not part of the name: "{##old" gives "#old".
                if (t.kind == 4 && !t.text.empty())
                    t.text.erase(0, 1);
                // The text spans the skipped 'x' too, so digits start at index 2: "0x1F" gives 1,
                // then 1 * 16 + 15 = 31. A bare "0x" stored only "0", so the loop does not run and
                // the value is 0. Longer numbers keep their low 32 bits, and 0xffffffff becomes
                // -1.
                if (t.kind == 12) {
                    uint32_t v = 0;
                    for (size_t i = 2; i < t.text.size(); ++i) {
                        const char c = t.text[i];
                        v = (v << 4) | uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
                    }
                    t.kind = 11;
                    t.text = std::to_string(int32_t(v));
                }
                out.push_back(t);
                if (t.kind == -1)
                    return out; // never consumed: the lexer would return it again
                break;
            }
            // The text ended inside a comment or an open string, so the unfinished token is
            // dropped.
            if (b == 0)
                return out;
            state = row->next;
        }
    }
}

std::vector<Token> Lexed(const std::string& source)
{
    // The table has no keyword kind, so the stack stays empty and names come out as identifiers.
    eSDLKeywordStack keywords;
    eSDLLexer lexer("", source, keywords, {});
    std::vector<Token> out;
    while (lexer.NextToken()) {
        out.push_back(Token{lexer.Kind(), lexer.Text(), lexer.Line(), size_t(lexer.Cursor() - lexer.SourceBegin())});
        if (lexer.Kind() == -1)
            break;
    }
    return out;
}

TEST(SDLLexerOracle, MatchesTheTableOnGeneratedTexts)
{
    const std::string alphabet = "aZx_e E09.5+-*/\"\\{}#()%;=\n\r\t,\xC0\xFF" "xX0";
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20261221);
    for (int i = 0; i < 5000; ++i) {
        std::string text(size_t(random() % 48), ' ');
        // About one byte in 97 is zero, which must end the reading early on both sides.
        for (char& c : text)
            c = (random() % 97 == 0) ? '\0' : alphabet[random() % alphabet.size()];
        const std::vector<Token> expected = Reference(text);
        const std::vector<Token> got = Lexed(text);
        // Sizes must match first, or expected[t] below could run out of range.
        ASSERT_EQ(got.size(), expected.size()) << "text: " << text;
        for (size_t t = 0; t < got.size(); ++t)
            ASSERT_EQ(got[t], expected[t]) << "text: " << text << " token " << t << " kind " << got[t].kind
                                           << " vs " << expected[t].kind << " '" << got[t].text << "' vs '"
                                           << expected[t].text << "'";
    }
}

} // namespace
