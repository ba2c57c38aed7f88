// A trace of the structured text lexer and reader for comparing two builds:
// generated and mutated texts (every construct of the format: names near and
// far from keywords, every number form, strings with escapes and line ends,
// comments, tagged and control blocks, includes, macros, mods, stray and zero
// bytes, cut texts), each read by the lexer alone and by readers of every
// kind of source under random sequences of the typed reads, ungets, peeks,
// skips, keyword and tag-filter changes and of what callers do to the
// current token. Every token field, result and error message (with its
// context) goes into one hash per case. A change meant to keep behaviour
// must leave the output identical:
//   build/bench/sdl_bench/sdl_trace 0 40000 > before.txt   (old build)
//   build/bench/sdl_bench/sdl_trace 0 40000 > after.txt    (new build)
//   cmp before.txt after.txt
// "sdl_trace <case> 1 full" prints one case in full. SDL_SEEDS=<folder> mixes
// in texts from a folder to mutate (tests/fixtures/sdl_fuzz).
#include "core/eErrors.h"
#include "data/eSDLReader.h"
#include "data/eSDLKeyword.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The report names the C++ source line that raised it: left out, so that
// moved code compares equal.
std::string NoSourceLines(std::string r)
{
    // Each turn starts at a comma and a space and lets j run over the digits behind it; only
    // digits closed by a bracket are replaced. "a.cpp, 123)" becomes "a.cpp, N)", while ", 12 x"
    // and ", )" stay as they are. Stepping i by 2 moves past the match, so the search can't find
    // it again.
    for (size_t i = 0; (i = r.find(", ", i)) != std::string::npos; i += 2) {
        size_t j = i + 2;
        while (j < r.size() && r[j] >= '0' && r[j] <= '9')
            ++j;
        if (j > i + 2 && j < r.size() && r[j] == ')')
            r.replace(i + 2, j - i - 2, "N");
    }
    return r;
}
// Carries a fatal error out of the library as an exception. The report is normalised here, once,
// so both places that catch it put the same text; a null report becomes an empty one, but the
// message must not be null.
struct Fatal : std::runtime_error
{
    std::string report;
    Fatal(const char* m, const char* r) : std::runtime_error(m), report(NoSourceLines(r ? r : "")) {}
};
// Installed by main as the fatal error handler. Because it throws, RunLexer can go on after an
// error and Guard can end one run without ending the program.
void Thrower(const char* message, const char* report) { throw Fatal(message, report); }

bool g_full = false;
// Running hash of the current case. main sets it back to this same start before each case, so one
// case's records don't enter the next one's hash.
uint64_t g_hash = 1469598103934665603ull;
std::string g_out;

// Takes one record into the hash. Each byte is xored in and then multiplied, so the order of bytes
// and of records counts, not just their content.
void Put(const std::string& s)
{
    for (unsigned char c : s) {
        g_hash ^= c;
        g_hash *= 1099511628211ull;
    }
    // Closes the record, so that the split between records counts: "ab" then "c" hashes
    // differently from "a" then "bc".
    g_hash ^= 0xFF;
    g_hash *= 1099511628211ull;
    // The text is kept only for printing. The hash is the same with and without it, so a full
    // print can be matched to its case line.
    if (g_full) {
        g_out += s;
        g_out += '\n';
    }
}

// Makes bytes printable without losing any difference. The backslash is escaped as well, so a line
// feed gives \x0A while the four characters \x0A in a text give \x5Cx0A.
std::string Hex(std::string_view s)
{
    std::string o;
    char b[8];
    // The loop variable has to be unsigned: a negative char would widen to a negative int and
    // print as FFFFFF80 instead of 80.
    for (unsigned char c : s) {
        if (c >= 32 && c < 127 && c != '\\') {
            o += char(c);
        } else {
            std::snprintf(b, sizeof b, "\\x%02X", c);
            o += b;
        }
    }
    return o;
}

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// One line with all that is traced of a lexer's current token. The cursor is written as an offset
// from the start of the source, since addresses change from run to run; -1 stands for a null
// cursor.
std::string Token(const eSDLLexer& l)
{
    char b[160];
    std::snprintf(b, sizeof b, "k=%d r=%08X v=%d l=%d c=%td esc=%d ", l.Kind(), Bits(l.Real()), l.Value(), l.Line(),
                  l.Cursor() ? l.Cursor() - l.SourceBegin() : -1, int(l.HasEscape()));
    return b + Hex(l.Text().view()) + "|" + std::to_string(l.Text().size());
}

// The same for a saved parser state, whose cursor may belong to another text. Holds is asked
// before subtracting, as a pointer difference has meaning only within one array; -2 marks a cursor
// outside the given lexer's text, or one with no lexer to ask.
std::string State(const eSDLParserState& s, const eSDLLexer* l)
{
    char b[160];
    std::snprintf(b, sizeof b, "PS k=%d r=%08X v=%d l=%d c=%td ", s.kind, Bits(s.real), s.value, s.line,
                  s.cursor && l && l->Holds(s.cursor) ? s.cursor - l->SourceBegin() : (s.cursor ? -2 : -1));
    return b + Hex(s.text);
}

// ---- keywords --------------------------------------------------------------

eSDLKeyword* g_list = nullptr;
// Shares the name "pos" with g_list under another id, 100 here and 11 there, so the id tells which
// list a match came from.
eSDLKeyword* g_other = nullptr;
// Gets only the registrations RunLexer makes in the middle of a run; no keyword stack here is
// given this list.
eSDLKeyword* g_late = nullptr;

// Called once, before the first case. Ids follow the position in the arrays: "unit" is 10, "pos"
// 11, "hp" 12, and the second list counts from 100. Inserting a name shifts the ids after it and
// so changes the trace.
void RegisterKeywords()
{
    // The lengths step over 7, 8 and 9 bytes and over 16 and 17, with one name in mixed case and
    // one beyond ASCII.
    static const char* names[] = {"unit", "pos", "hp", "armor", "tags", "weapon", "id", "ammo", "spread", "args",
                                  "name", "a", "abcdefg", "abcdefgh", "abcdefghi", "verylongkeyword1",
                                  "verylongkeyword12", "longerthansixteenbytes", "Mixed", "set", "x", "include",
                                  "define", "mod", "not", "\xC3\xA9t\xC3\xA9"};
    // Static, so the nodes live as long as the lists they are registered in. The array must have
    // room for every name above, as the loop doesn't check.
    static eSDLKeyword nodes[64];
    int i = 0;
    for (const char* n : names) {
        eSDLKeyword::Register(nodes[i], g_list, n, 10 + i);
        ++i;
    }
    static const char* others[] = {"pos", "other", "b", "abcdefgh1", "unit2"};
    static eSDLKeyword onodes[8];
    int j = 0;
    for (const char* n : others) {
        eSDLKeyword::Register(onodes[j], g_other, n, 100 + j);
        ++j;
    }
}

// ---- texts -----------------------------------------------------------------

struct Gen
{
    // The one source of chance in a case. Every draw moves the engine on, so adding, dropping or
    // reordering a single draw changes all that follows in the case, and traces from before and
    // after such an edit can't be compared.
    std::mt19937_64 rng;
    explicit Gen(uint64_t seed) : rng(seed) {}
    // Gives 0 to n - 1. For n = 0 it gives 0 without drawing, which lets callers pass the size of
    // an empty text.
    uint64_t R(uint64_t n) { return n ? rng() % n : 0; }
    // P(30) is true for the draws 0 to 29 of 100.
    bool P(int percent) { return int(R(100)) < percent; }
    template <class T, size_t N> const T& Pick(const T (&a)[N]) { return a[R(N)]; }

    std::string Blank()
    {
        // Repeated entries act as weights: a single space comes up 3 times in 12.
        static const char* b[] = {" ", " ", " ", "\t", "\r\n", "\n", "\r", "=", "  ", "\t\t", " = ", "\n\n"};
        return Pick(b);
    }
    std::string Name()
    {
        // Besides the keywords there are near misses: "abcdefgi" parts from "abcdefgh" only in
        // byte 8, "verylongkeyword2" from "verylongkeyword1" only in byte 16, and others differ in
        // case alone. The names in e resemble exponents, and those with % are macro parameters.
        static const char* n[] = {"unit", "pos", "hp", "armor", "tags", "weapon", "id", "ammo", "spread", "args",
                                  "name", "a", "abcdefg", "abcdefgh", "abcdefghi", "verylongkeyword1",
                                  "verylongkeyword12", "longerthansixteenbytes", "Mixed", "MIXED", "mixed", "POS",
                                  "Pos", "posx", "po", "p", "_a", "x1", "x", "unitunit", "abcdefgh1", "abcdefgi",
                                  "verylongkeyword2", "verylongkeyword", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89",
                                  "%x", "%y", "%0", "%1", "other", "b", "B", "unit2", "Unit", "UNIT",
                                  "abcdefghijklmnopqrstuvwxyz", "set", "SET", "q_9", "\xFF\xFE", "hp2",
                                  "e", "E", "e5", "E1", "ex", "xe", "eE", "E_", "e1e1"};
        if (P(10)) {
            std::string s;
            size_t len = 1 + R(20);
            for (size_t i = 0; i < len; ++i) {
                static const char cs[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789\xC0\xE9";
                // The - 1 keeps the literal's closing zero byte out of the draw.
                char c = cs[R(sizeof cs - 1)];
                // A leading digit would make the word start like a number, so it is replaced.
                if (i == 0 && c >= '0' && c <= '9')
                    c = 'k';
                s += c;
            }
            return s;
        }
        return Pick(n);
    }
    std::string Number()
    {
        // Many entries sit on a limit: 2147483647 and 2147483648 around the signed 32-bit maximum,
        // 4294967295 and 4294967296 around the unsigned one, 3.4028235e38 for the largest float,
        // 1e39 beyond float but within double, 1e400 beyond both. The rest are mostly broken
        // signs, dots and exponents.
        static const char* n[] = {"0", "1", "-1", "+1", "42", "-0", "00", "007", "0.", "0.5", "-0.25", ".5", "-.5",
                                  "1.5", "1e5", "1E5", "1e-5", "1e+5", "-2.5e3", "1e", "1e-", "1.e5", "1.5e",
                                  "0x", "0X1F", "0x1F", "0xff", "0xFFFFFFFF", "0x100000000", "0x7fffffff",
                                  "0x80000000", "0xg", "0x1g", "2147483647", "2147483648", "-2147483648",
                                  "-2147483649", "4294967295", "4294967296", "12345678901234567890",
                                  "99999999999999999999999", "1234567890", "123456789", "-123456789",
                                  "0.1234567890123456789", "123456789012345.5", "1234567890123456.5",
                                  "3.14159265358979323846", "1e39", "1e-46", "1e400", "-1e400", "1e-400",
                                  "0.000000000000000000000001", "1.0000000000000000000000001", "5e-324",
                                  "1.7976931348623157e308", "3.4028235e38", "3.4028236e38", "+", "-", "+-1",
                                  "--1", "1-", "1.2.3", "1..2", "0.0e0", "0e5", "0e", "1e1e1", "9.", "-9.",
                                  "1.5E+3", "1e--5", "1e+-5", "0x0", "0x00000001", "0xABCDEF12", "08", "0.x",
                                  "1e+", "1.e", "+.e", "-.e", ".e5", "0.e", "0.5e", "1.5.e", "1ee", "1E",
                                  "1.E-", "-0x1", "+0", "-0.", "0e+", "9e9e", "1.5e+3x", "1.5ex", "0.5E5",
                                  "12e", "-0e5", "+0x", "5.", "5.E", "1e5.5", "1.5e5e5"};
        if (P(15)) {
            std::string s;
            if (P(30))
                s += P(50) ? '-' : '+';
            // Up to 22 digits, more than the 20 a 64-bit integer can have. The fraction and the
            // exponent may come out with no digits at all, giving forms such as "12." and "5e-".
            size_t len = 1 + R(22);
            for (size_t i = 0; i < len; ++i)
                s += char('0' + R(10));
            if (P(50)) {
                s += '.';
                size_t f = R(22);
                for (size_t i = 0; i < f; ++i)
                    s += char('0' + R(10));
            }
            if (P(20)) {
                s += P(50) ? 'e' : 'E';
                if (P(50))
                    s += P(50) ? '-' : '+';
                size_t e = R(4);
                for (size_t i = 0; i < e; ++i)
                    s += char('0' + R(10));
            }
            return s;
        }
        return Pick(n);
    }
    std::string String()
    {
        // Whole literals with their quotes. Two have no closing quote, so what the generator puts
        // behind them becomes part of the test.
        static const char* s[] = {"\"\"", "\"a\"", "\"infantry\"", "\"squad 3\"", "\"a\\\"b\"", "\"\\\\n\"",
                                  "\"\\q\\t\"", "\"x\\ry\\\\\"", "\"line\nbreak\"", "\"cr\rx\"", "\"unterminated",
                                  "\"esc at end\\", "\"\\\n\"", "\"a/b\"", "\"main.set\"", "\"inc.set\"",
                                  "\"dl_a\"", "\"m\"", "\"n\"", "\"\xC3\xA9\"", "\"(\"", "\")\"", "\"{\"",
                                  "\"%x\"", "\";not a comment\""};
        return Pick(s);
    }
    std::string Control(int depth)
    {
        // Only the draw 13 has no case of its own and reaches the default, a plain bracket with
        // items. The nested Items get depth + 1, which is what ends the recursion.
        switch (R(18)) {
        case 0: return "(include \"inc.set\")";
        case 14: return "(include \"tags.set\")";
        case 15: return "(define \"t\" {#tt " + Items(depth + 1, 2) + "} {" + Items(depth + 1, 2) + "})";
        case 16: return "(\"t\")";
        case 17: return "(mod \"dl_a\" {#mt 1} {2} " + Items(depth + 1, 2) + ")";
        case 1: return "(include \"inc2.set\" x(1) y(2 3))";
        case 2: return "(include \"inc3.set\" args 1 \"s\" 3 {)";
        case 3: return "(define \"m\" " + Items(depth + 1, 4) + ")";
        case 4: return "(\"m\")";
        case 5: return "(define \"p\" {a %x} {b %y} %x)";
        case 6: return "(\"p\" x(1) y(\"q\"))";
        case 7: {
            static const char* ops[] = {"+", "-", "*", "/", "+ -", "*"};
            std::string s = std::string("(") + Pick(ops);
            // From 0 to 3 operands, so an operator alone in its brackets comes up too. An operand
            // may be another control block only below depth 3.
            size_t n = R(4);
            for (size_t i = 0; i < n; ++i)
                s += " " + (P(20) && depth < 3 ? Control(depth + 1) : Number());
            return s + ")";
        }
        case 8: return "(mod \"dl_a\" " + Items(depth + 1, 3) + ")";
        case 9: return "(mod not \"dl_a\" " + Items(depth + 1, 3) + ")";
        case 10: return "(mod \"zz\" " + Items(depth + 1, 3) + ")";
        case 11: return "(\"nodef\")";
        case 12: return "(include \"missing.set\")";
        default: return "(" + Items(depth + 1, 3) + ")";
        }
    }
    std::string Item(int depth)
    {
        // The limits are cumulative, and a branch refused for its depth falls through to the next
        // that fits. At depth 5 the draws 53 to 79 all end at the stray "{", 27 in 100 instead of
        // 2, so deep texts are often left unbalanced. The depth tests also bound the recursion.
        int r = int(R(100));
        if (r < 22) return Name();
        if (r < 42) return Number();
        if (r < 50) return String();
        if (r < 53) return "; comment " + Name() + (P(80) ? "\n" : "");
        if (r < 68 && depth < 5) return "{" + Name() + " " + Items(depth + 1, 6) + "}";
        if (r < 71 && depth < 5) {
            static const char* tags[] = {"{#tag ", "{##old ", "{#-+1 ", "{#a#b ", "{#", "{#T ", "{##"};
            return Pick(tags) + Items(depth + 1, 4) + "}";
        }
        if (r < 78 && depth < 4) return Control(depth);
        if (r < 80) return "{";
        if (r < 82) return "}";
        if (r < 83) return "(";
        if (r < 84) return ")";
        if (r < 86) return P(50) ? "*" : "/";
        if (r < 89) {
            static const char* junk[] = {"@", "#", "!", ",", ":", "[", "]", "\x01", "\x7F", "\x80", "\xBF", "&",
                                         "'", "`", "~", "|", "<", ">", "?", "$", "^", "."};
            return Pick(junk);
        }
        // Built by count, because a "\0" literal would convert to an empty string.
        if (r < 90) return std::string(1, '\0');
        return Name();
    }
    std::string Items(int depth, size_t most)
    {
        std::string s;
        size_t n = R(most + 1);
        for (size_t i = 0; i < n; ++i) {
            // A blank always stands between two items, while the one before the first is left to
            // chance.
            if (i || P(50))
                s += Blank();
            s += Item(depth);
        }
        if (P(50))
            s += Blank();
        return s;
    }
    std::string Text(const std::vector<std::string>& seeds)
    {
        std::string s;
        // With no seeds the P(15) draw is skipped, so giving a seed folder changes the texts of
        // all cases, not just of those that take a seed. Both traces need the same folder.
        if (!seeds.empty() && P(15)) {
            s = seeds[R(seeds.size())];
        } else if (P(8)) {
            // Record-like text, as the bench's corpus.
            s = "{set\r\n";
            size_t n = 1 + R(20);
            for (size_t i = 0; i < n; ++i)
                s += "\t{unit \"soldier_" + std::to_string(i) + "\" {pos " + Number() + " " + Number() + " " +
                     Number() + "} {hp " + std::to_string(R(200)) + "} {armor 0." + std::to_string(R(10)) +
                     "} {tags \"infantry\" \"squad 1\"} {weapon {id 5} {ammo 0x" + std::to_string(R(99)) +
                     "} {spread 1.5 0.25}}}\r\n";
            s += "}\r\n";
        } else {
            s = Items(0, 1 + R(40));
        }
        // Mutations.
        if (P(35)) {
            size_t m = 1 + R(6);
            for (size_t i = 0; i < m; ++i) {
                // An earlier cut or erase can leave nothing, and the edits below need a valid
                // position; an empty text gets one random byte instead.
                if (s.empty()) {
                    s += char(R(256));
                    continue;
                }
                size_t at = R(s.size());
                // Changes a byte, erases 1 to 4, inserts a byte, inserts a whole item, cuts the
                // text off at the position, or copies a piece of up to 16 bytes to another place.
                switch (R(6)) {
                case 0: s[at] = char(R(256)); break;
                case 1: s.erase(at, 1 + R(4)); break;
                case 2: s.insert(at, 1, char(R(256))); break;
                case 3: s.insert(at, Item(2)); break;
                case 4: s = s.substr(0, at); break;
                default: {
                    // The length is held to what is left behind the position, and + 1 lets it
                    // reach that limit. The + 1 on the next line likewise allows the very end as
                    // the place to insert.
                    size_t len = R(std::min<size_t>(16, s.size() - at) + 1);
                    s.insert(R(s.size() + 1), s.substr(at, len));
                }
                }
            }
        }
        return s;
    }
};

// The files the reader can open, by full path. RunCase fills it anew for each case, so nothing is
// read from disk while cases run.
std::map<std::string, std::string> g_files;

// The path must match a key exactly. For an unknown path the result is false and out stays
// untouched.
bool Source(const std::string& path, std::string& out)
{
    auto it = g_files.find(path);
    if (it == g_files.end())
        return false;
    out = it->second;
    return true;
}

// ---- the lexer alone ---------------------------------------------------------

void RunLexer(Gen& g, std::unique_ptr<eSDLLexer> owned, eSDLKeywordStack& stack)
{
    // The lexer is destroyed when this function returns. The callers hold the stack it was built
    // with in an outer scope, so the stack outlives it.
    eSDLLexer& l = *owned;
    Put("L " + Token(l));
    for (int step = 0; step < 400; ++step) {
        // The ranges are shares of a thousand: 700 for Advance, 60 for UngetToken, 80 for
        // NextToken at the end, the rest for rarer calls.
        int r = int(g.R(1000));
        try {
            if (r < 700) {
                const int adv = int(l.Advance());
                Put("A" + std::to_string(adv) + " " + Token(l));
                // Half the time the run goes on past the end, so reads and ungets after the last
                // token are traced as well.
                if (l.Kind() == SDL::kEnd && g.P(50))
                    break;
            } else if (r < 760) {
                l.UngetToken();
                Put("U " + Token(l));
            } else if (r < 790) {
                Put(State(l.PushBack(), &l));
            } else if (r < 800) {
                Put("P " + Hex(l.ReadParenText()) + " " + Token(l));
            } else if (r < 810) {
                Put("C " + Hex(l.GetContextText()) + " " + l.Location());
            } else if (r < 830) {
                Put("S " + Hex(l.Text().str()));
            } else if (r < 845) {
                // Edits the token's text in place, as a caller lowering its case would. The record
                // after it reads the text back through the lexer, so it shows whether the edit
                // arrived.
                std::string& own = l.Text().Own();
                for (char& c : own)
                    if (c >= 'A' && c <= 'Z')
                        c = char(c + 32);
                Put("O " + Token(l));
            } else if (r < 855) {
                l.Text() = std::string("replaced");
                Put("T " + Token(l));
            } else if (r < 865) {
                l.SetKind(SDL::kBlockOpened);
                Put("K " + Token(l));
            } else if (r < 880) {
                eSDLParserState s;
                // Kind, text, number and line are drawn apart from each other, so the state
                // needn't be one that lexing could produce.
                s.kind = int32_t(g.R(14));
                s.text = "st" + std::to_string(g.R(10));
                s.real = float(g.R(100));
                s.value = int32_t(g.R(100));
                s.line = int32_t(g.R(9));
                s.cursor = l.SourceBegin() + g.R(l.SourceSize());
                l.SetPushBack(s);
                Put("SP " + Token(l));
            } else if (r < 900) {
                // Pops only while more than one entry is left; otherwise it pushes. A null list is
                // among those pushed.
                if (g.P(50) && stack.size() > 1)
                    stack.pop_back();
                else
                    stack.push_back(g.P(50) ? g_other : (g.P(50) ? nullptr : g_list));
                Put("KS " + std::to_string(stack.size()));
            } else if (r < 905) {
                // A registration renews every table.
                static eSDLKeyword late[8];
                static int used = 0;
                // The count is static and lives on across cases, so the slot and id depend on the
                // registrations before it: with used at 9, slot 1 is registered again with id 501.
                eSDLKeyword::Register(late[used % 8], g_late, "latekw", 500 + used % 8);
                ++used;
                Put("RG");
            } else if (r < 915) {
                // A caller moving the cursor (as a define's scan does).
                const char* target = l.SourceBegin() + g.R(l.SourceSize());
                l.SetCursor(target);
                Put("MC " + Token(l));
            } else if (r < 920) {
                l.SetLine(int32_t(g.R(50)));
                Put("ML " + Token(l));
            } else {
                const bool more = l.NextToken();
                Put("N" + std::to_string(int(more)) + " " + Token(l));
            }
        } catch (const Fatal& e) {
            // Caught inside the loop, so the following steps show the state in which an error
            // leaves the lexer.
            Put(std::string("E ") + Hex(e.what()) + " R " + Hex(e.report));
        }
    }
}

// ---- the reader ------------------------------------------------------------

void Dump(eSDLReader& rd, const char* what)
{
    Put(std::string(what) + " " + Token(rd.CurrentLexer()) + " tag=" + Hex(rd.BlockTag()));
}

// Up to 300 random calls on one reader. Nothing is caught here: the first fatal error leaves
// through Guard and ends the run, unlike in RunLexer.
void RunReader(Gen& g, eSDLReader& rd)
{
    for (int step = 0; step < 300; ++step) {
        const int r = int(g.R(1000));
        if (r < 550) {
            const eSDLLexer& t = rd.ReadToken(0);
            Put("RT " + Token(t) + " tag=" + Hex(rd.BlockTag()));
            // The chance is drawn only when the kind matches, so the calls that follow depend on
            // the tokens read. One changed token can alter the whole rest of a case; the first
            // record that differs is the one to look at.
            if (t.Kind() == SDL::kEnd && g.P(60))
                return;
            if (t.Kind() == SDL::kInvalid && g.P(50))
                return;
        } else if (r < 580) {
            const int kinds[] = {SDL::kIdentifier, SDL::kKeyword, SDL::kString, SDL::kBlockStart,
                                 SDL::kBlockEnd, SDL::kNumber, SDL::kReal, SDL::kInteger, SDL::kEnd,
                                 SDL::kControlStart, SDL::kOperator};
            // The number given to R must follow the length of the array above, here 11 and in the
            // Peek branch 7.
            const int k = kinds[g.R(11)];
            const int id = g.P(30) ? int(10 + g.R(20)) : 0;
            Put("IS " + std::to_string(rd.Is(k, id)));
            // The token is put after the answer too, which shows whether the test consumed it.
            Dump(rd, "is");
        } else if (r < 620) {
            const int kinds[] = {SDL::kIdentifier, SDL::kKeyword, SDL::kString, SDL::kBlockStart,
                                 SDL::kBlockEnd, SDL::kNumber, SDL::kEnd};
            Put("PK " + std::to_string(rd.Peek(kinds[g.R(7)], g.P(20) ? int(10 + g.R(20)) : 0)));
            Dump(rd, "pk");
        } else if (r < 650) {
            rd.UngetToken();
            Dump(rd, "ug");
        } else if (r < 670) {
            Put("KW " + std::to_string(rd.ReadKeyword()));
        } else if (r < 690) {
            Put("ID " + Hex(rd.ReadIdentifier(g.P(50))));
        } else if (r < 710) {
            Put("ST " + Hex(rd.ReadString()));
        } else if (r < 740) {
            // Put as bits, since to_string keeps six decimals and would show 1e-7 as zero.
            Put("FL " + std::to_string(Bits(rd.ReadFloat())));
        } else if (r < 760) {
            Put("IN " + std::to_string(rd.ReadInteger()));
        } else if (r < 770) {
            Put("UN " + std::to_string(rd.ReadUnsigned()));
        } else if (r < 780) {
            Put("OB " + std::to_string(rd.ReadOptionalBool()));
        } else if (r < 800) {
            rd.ReadBlockStart();
            Dump(rd, "bs");
        } else if (r < 815) {
            rd.ReadBlockEnd();
            Dump(rd, "be");
        } else if (r < 835) {
            Put("OP " + std::to_string(rd.OpenBlock(g.P(30) ? int(10 + g.R(20)) : 0)));
        } else if (r < 850) {
            rd.SkipBlock(g.P(50));
            Dump(rd, "sk");
        } else if (r < 855) {
            // These two calls put no record of their own; their effect shows in later records or
            // as an error.
            rd.ReadControlBlockStart();
        } else if (r < 860) {
            rd.ReadControlBlockEnd();
        } else if (r < 870) {
            // Pushes and pops aren't paired, here or for the tag filter below, so a pop may come
            // with nothing pushed by this run.
            if (g.P(50))
                rd.PushKeywords(g.P(70) ? g_other : g_list);
            else
                rd.PopKeywords();
            Put("KS");
        } else if (r < 880) {
            if (g.P(50))
                rd.PushTagFilter(uint32_t(g.R(2)));
            else
                rd.PopTagFilter();
            Put("TF");
        } else if (r < 890) {
            Put("LOC " + rd.CurrentLexer().Location() + " " + rd.CurrentLexer().Name());
        } else if (r < 895) {
            Put("CTX " + Hex(rd.CurrentLexer().GetContextText()));
        } else if (r < 905) {
            // The saved state is static, not part of the reader, so its cursor may point into a
            // text other than the current lexer's and is then put as -2.
            Put(State(eSDLReader::ParserState(), &rd.CurrentLexer()));
        } else if (r < 915) {
            Put("NT " + std::to_string(rd.ReadNumberToken().Value()));
        } else if (r < 920) {
            // A reader used on for another text, or made to include one.
            if (g.P(50))
                rd.OpenFile(g.P(80) ? "/d/tags.set" : "/d/missing.set");
            else
                rd.IncludeFile(g.P(80) ? "/d/inc.set" : "/d/missing.set");
            Dump(rd, "of");
        } else {
            // Unlike the first branch, this one never stops the run, so reading on after the end
            // or an invalid token is covered.
            const eSDLLexer& t = rd.ReadToken(0);
            Put("RT " + Token(t));
        }
    }
}

// Runs one body and closes it with "ok" or with the error. Only Fatal is caught; another exception
// would leave main and end the program.
template <class F> void Guard(F body)
{
    // The record of the token before a control block outlives the reader
    // that made it; its cursor into a freed text is no part of the next run
    // (whether a new text lands at that address is the allocator's matter).
    eSDLReader::ParserState() = eSDLParserState{};
    try {
        body();
        Put("ok");
    } catch (const Fatal& e) {
        Put(std::string("E ") + Hex(e.what()) + " R " + Hex(e.report));
    }
}

void RunCase(uint64_t seed, const std::vector<std::string>& seeds)
{
    // Multiplying by an odd number maps different case numbers to different engine seeds. All the
    // random runs below share this generator, so where one stops decides the draws of the next.
    Gen g(seed * 0x9E3779B97F4A7C15ull + 12345);
    const std::string text = g.Text(seeds);
    g_files.clear();
    g_files["/d/main.set"] = text;
    g_files["/d/inc.set"] = g.Text(seeds);
    g_files["/d/inc2.set"] = "{inc2 %x %y " + g.Items(2, 4) + "}";
    g_files["/d/inc3.set"] = "{inc3 %0 %1 %2 %3 " + g.Items(2, 3) + "}";
    g_files["/d/tags.set"] = std::string(g.P(50) ? "{#s 1} " : "{1} ") + g.Items(2, 4) + (g.P(50) ? " {2}" : " {#u 2}");
    g_files["/d/self.set"] = "{a (include \"self.set\")}";
    g_files["/d/sig.set"] = "{SET " + text + "}";
    Put("TEXT " + Hex(text));
    eSDLReader::SetFileSource(Source);
    // With "dl_a" as the single loading mode, the generated mod blocks for "dl_a", for "zz" and
    // with "not" cover both a mode that is set and one that isn't.
    eSDLReader::LoadingModes().assign(1, "dl_a");

    // The lexer alone, over its own text, a shared text and a macro body.
    {
        eSDLKeywordStack stack{g_list};
        // The lexer is built inside the guarded body, so an error raised by its constructor is
        // recorded as well.
        Guard([&] { RunLexer(g, std::make_unique<eSDLLexer>("/d/main.set", text, stack, eSDLArguments{}), stack); });
    }
    {
        eSDLKeywordStack stack{g_list};
        auto shared = std::make_shared<const std::string>(text);
        Guard([&] { RunLexer(g, std::make_unique<eSDLLexer>(shared, stack), stack); });
    }
    {
        eSDLKeywordStack stack;
        // In 3 of 10 cases the stack starts empty, so the lexer begins with no keyword list.
        if (g.P(70))
            stack.push_back(g_list);
        eSDLDefine define{"m", 3, text};
        // The braces fix the order of the two draws, number first and then name. Texts may also
        // use %1, for which no argument is given.
        eSDLArguments args{{"x", g.Number()}, {"y", g.Name()}, {"0", "z"}};
        Guard([&] { RunLexer(g, std::make_unique<eSDLLexer>(define, stack, args), stack); });
    }
    // The reader over each kind of source.
    Guard([&] {
        eSDLReader rd{eSDLSource{text}};
        rd.PushKeywords(g_list);
        RunReader(g, rd);
    });
    Guard([&] {
        eSDLReader rd{std::make_shared<const std::string>(text)};
        if (g.P(80))
            rd.PushKeywords(g_list);
        RunReader(g, rd);
    });
    Guard([&] {
        eSDLReader rd("/d/main.set", g_list);
        RunReader(g, rd);
    });
    Guard([&] {
        // The file begins with "{SET" while the name passed is "set", so the trace also covers how
        // the reader compares the case of the two.
        eSDLReader rd("/d/sig.set", "set");
        rd.PushKeywords(g_list);
        RunReader(g, rd);
    });
    // Plain token walks to the end, as loaders and the bench read.
    Guard([&] {
        eSDLReader rd("/d/main.set", g_list);
        // The limit ends the walk even if the end token never comes. Invalid tokens don't stop
        // this walk, as they do the next one.
        for (int i = 0; i < 20000; ++i) {
            const eSDLLexer& t = rd.ReadToken(0);
            Put("W " + Token(t) + " tag=" + Hex(rd.BlockTag()));
            if (t.Kind() == SDL::kEnd)
                break;
        }
    });
    Guard([&] {
        eSDLReader rd{std::make_shared<const std::string>(text)};
        rd.PushKeywords(g_list);
        for (int i = 0; i < 20000; ++i) {
            const eSDLLexer& t = rd.ReadToken(0);
            Put("W " + Token(t) + " tag=" + Hex(rd.BlockTag()));
            if (t.Kind() == SDL::kEnd || t.Kind() == SDL::kInvalid)
                break;
            // Blocks whose start token has an odd index are skipped and the others read through,
            // which mixes both without drawing random numbers.
            if (t.Kind() == SDL::kBlockStart && (i & 1))
                rd.SkipBlock(false);
        }
    });
    // Guard has caught the fatal errors of the runs, so these resets are reached after them too
    // and the next case doesn't start with this one's file source or thread state.
    eSDLReader::ResetFileSource();
    eSDLReader::ResetThreadState();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the first read, as Guard and RunLexer rely on fatal errors arriving as
    // exceptions.
    Core::SetFatalErrorHandler(Thrower);
    RegisterKeywords();
    const uint64_t first = argc > 1 ? std::stoull(argv[1]) : 0;
    const uint64_t count = argc > 2 ? std::stoull(argv[2]) : 1000;
    // Any third argument turns the full print on; its text isn't looked at. "sdl_trace 7 1 full"
    // runs case 7 alone.
    g_full = argc > 3;
    std::vector<std::string> seeds;
    if (const char* dir = std::getenv("SDL_SEEDS"))
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            // Binary mode keeps line ends as they are in the file, where text mode on Windows
            // would turn \r\n into \n.
            std::ifstream in(e.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    // The order of a directory listing is unspecified, and Text picks a seed by its index, so
    // without sorting the same folder could give different cases.
    std::sort(seeds.begin(), seeds.end());
    uint64_t total = 1469598103934665603ull;
    // SDL_FULL_CASE=<case> prints that case in full after the ones before it,
    // for a difference that shows only after earlier cases.
    const char* fullCase = std::getenv("SDL_FULL_CASE");
    for (uint64_t s = first; s < first + count; ++s) {
        g_hash = 1469598103934665603ull;
        g_out.clear();
        // When set, this decides for each case and overrides the third argument.
        if (fullCase)
            g_full = s == std::stoull(fullCase);
        RunCase(s, seeds);
        if (g_full)
            std::fwrite(g_out.data(), 1, g_out.size(), stdout);
        std::printf("case %llu %016llx\n", (unsigned long long)s, (unsigned long long)g_hash);
        // Folds the case hashes in order, so one last line is enough to compare two runs over the
        // same range; the case lines then tell where they part.
        total = (total ^ g_hash) * 1099511628211ull;
    }
    std::printf("total %016llx\n", (unsigned long long)total);
}
