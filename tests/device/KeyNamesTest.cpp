// Key codes and their text: the whole name table, the text form, parsing and
// the match rule.
#include "device/eKeyNames.h"

#include "data/eText.h"
#include "data/eSDLReader.h"
#include "platform/input/eInputDevice.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using namespace Input;

TEST(KeyNames, TheTableHoldsEveryNameOnceInUpperCase)
{
    const eKeyNames& names = KeyNames();
    // A name added to or removed from the table must change this count too.
    EXPECT_EQ(names.size(), 157u);
    for (const auto& [name, code] : names) {
        for (char c : name)
            EXPECT_FALSE(c >= 'a' && c <= 'z') << name;
        // FindKeyName has to agree with the table for every entry; it reports an unknown name as
        // -1, because 0 is the code of an empty combination.
        EXPECT_EQ(FindKeyName(name), code) << name;
    }
    EXPECT_EQ(names.at("MOUSE_MIDLE"), 1024) << "the name keeps its spelling";
    EXPECT_EQ(FindKeyName("MOUSE_MIDDLE"), -1);
    EXPECT_EQ(FindKeyName("key_a"), -1) << "the table itself is case-sensitive";
}

TEST(KeyNames, EveryNameParsesToItsCodeInAnyCase)
{
    // Parsing upper-cases its input before the lookup, which is why lower-case names work here
    // although FindKeyName refuses them.
    for (const auto& [name, code] : KeyNames()) {
        EXPECT_EQ(ParseFlagNames(name), code) << name;
        std::string lower = name;
        for (char& c : lower)
            c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        EXPECT_EQ(ParseFlagNames(lower), code) << lower;
    }
}

TEST(KeyNames, TheTextFormUsesTheFirstNameInByteOrder)
{
    // Brute force: the smallest name of each code.
    std::map<int32_t, std::string> first;
    for (const auto& [name, code] : KeyNames()) {
        auto it = first.find(code);
        if (it == first.end() || name < it->second)
            first[code] = name;
    }
    for (const auto& [code, name] : first) {
        // Names whose codes have bits outside the key part, such as modifiers, are written as
        // separate pieces and are left to the combination tests.
        if ((code & kKeyBits) == code) {
            EXPECT_EQ(KeyComboToString(code, false), name) << code;
        }
    }
    // Codes with several names, where the choice matters. KEY_ESC and KEY_ESCAPE are both 1, and
    // the shorter wins as a prefix of the other; MOUSE2 comes before MOUSE_MIDLE because the digit
    // sorts below the underscore.
    const std::pair<int32_t, const char*> shared[] = {
        {1, "KEY_ESC"},         {14, "KEY_BACK"},     {28, "KEY_ENTER"},   {55, "KEY_MULTIPLY"},
        {74, "KEY_NUMPADMINUS"}, {78, "KEY_ADD"},     {83, "KEY_DECIMAL"}, {181, "KEY_DIVIDE"},
        {200, "KEY_UP"},        {201, "KEY_PGUP"},    {203, "KEY_LEFT"},   {205, "KEY_RIGHT"},
        {208, "KEY_DOWN"},      {209, "KEY_NEXT"},    {256, "MOUSE0"},     {512, "MOUSE1"},
        {1024, "MOUSE2"},
    };
    for (const auto& [code, text] : shared)
        EXPECT_EQ(KeyComboToString(code, false), text) << code;
}

TEST(KeyNames, TextFormsOfCombinations)
{
    // Pieces come in a fixed order: ALT, CTRL, SHIFT, DOUBLE, the same four with a tilde, then the
    // key. A key part without a name adds nothing and leaves no trailing plus.
    const std::pair<int32_t, const char*> cases[] = {
        {kCtrl | kShift | 30, "CTRL + SHIFT + KEY_A"},
        {kDouble | 512, "DOUBLE + MOUSE1"},
        {kAlt | kCtrl | kShift | kDouble | kIgnoreAlt | kIgnoreCtrl | kIgnoreShift | kIgnoreDouble | 30,
         "ALT + CTRL + SHIFT + DOUBLE + ~ALT + ~CTRL + ~SHIFT + ~DOUBLE + KEY_A"},
        {kIgnoreShift | kPseudoShift, "~SHIFT + KEY_SHIFT"},
        {0, ""},
        {0x50000, ""},              // no key of that code: only the modifier pieces
        {0x50000 | kCtrl, "CTRL"},
        {86, ""},                   // a key without a name
        {256 | 30, ""},             // a key and a button together name nothing
        {kAlt, "ALT"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(KeyComboToString(code, false), text) << std::hex << code;
}

TEST(KeyNames, EveryNamedCodeWithEveryModifierSetRoundTrips)
{
    // A set, because several names can share a code and each code needs only one pass.
    std::set<int32_t> codes;
    for (const auto& [name, code] : KeyNames()) {
        if ((code & kKeyBits) == code)
            codes.insert(code);
    }
    for (int32_t key : codes) {
        // The top byte holds the four modifiers and the four ignore flags, so 256 values cover
        // every combination. The shift is done unsigned, as the highest flag lands in the sign
        // bit.
        for (uint32_t bits = 0; bits < 256; ++bits) {
            const int32_t code = int32_t(uint32_t(key) | (bits << 24));
            ASSERT_EQ(ParseFlagNames(KeyComboToString(code, false)), code) << std::hex << code;
        }
    }
}

TEST(KeyNames, ParsingSplitsAtPlusAndBlanksAndIgnoresUnknownNames)
{
    // Order and case do not matter, empty pieces are skipped and unknown names are dropped. In the
    // first case "ctrl" and "key_q" count while "x" does not, giving kCtrl | 16. With a tab
    // inside, the two names stay one unknown piece and give 0.
    const std::pair<const char*, int32_t> cases[] = {
        {"ctrl+ +x+key_q", kCtrl | 16},
        {"CTRL + SHIFT + KEY_A", kCtrl | kShift | 30},
        {"KEY_A SHIFT CTRL", kCtrl | kShift | 30},
        {"ctrl+shift+key_a", kCtrl | kShift | 30},
        {"KEY_ESCAPE", 1},
        {"", 0},
        {"  + ++ ", 0},
        {"X Y Z", 0},
        {"~double+key_a", kIgnoreDouble | 30},
        {"KEY_A\tKEY_B", 0}, // a tab does not split
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(ParseFlagNames(text), code) << '"' << text << '"';

    std::string unknown;
    // The known pieces still count when others are unknown, and only the first unknown name is
    // reported.
    EXPECT_EQ(ParseKeyNames("CTRL + KEY_FOO + KEY_BAR", &unknown), kCtrl);
    EXPECT_EQ(unknown, "KEY_FOO") << "the first unknown name, upper-cased as parsed";
}

TEST(KeyNames, ParsingReadsNothingPastItsText)
{
    const char buffer[] = "KEY_AB";
    // The view ends after KEY_A although the buffer goes on with B, so the length must be
    // respected rather than a closing zero.
    EXPECT_EQ(ParseFlagNames(std::string_view(buffer, 5)), 30) << "KEY_A, not KEY_AB";
    EXPECT_EQ(ParseFlagNames(std::string_view(buffer, 0)), 0);
    const char embedded[] = {'K', 'E', 'Y', '_', 'Q', '\0', 'X'};
    EXPECT_EQ(ParseFlagNames(std::string_view(embedded, 5)), 16);
}

TEST(KeyNames, AModifierKeysOwnEventNeverCarriesItsModifier)
{
    // A modifier key loses its own modifier and the matching ignore flag, left and right alike,
    // while other modifiers stay: 54 with Ctrl and Shift becomes kCtrl | 54. Ordinary keys and
    // mouse buttons keep everything, and a double press adds kDouble.
    const struct
    {
        int32_t code, modifiers;
        bool isDouble;
        int32_t expected;
    } cases[] = {
        {29, kCtrl, false, 29},                   // Left Ctrl alone
        {157, kCtrl | kShift, false, kShift | 157},
        {54, kCtrl | kShift, false, kCtrl | 54}, // Right Shift while Left Ctrl is held
        {42, kShift | kIgnoreShift, false, 42},
        {184, kAlt, true, kDouble | 184},
        {kPseudoAlt, kAlt | kCtrl, false, kCtrl | kPseudoAlt},
        {30, kCtrl | kAlt, true, kCtrl | kAlt | kDouble | 30},
        {512, kShift, false, kShift | 512},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventKeyCode(c.code, c.modifiers, c.isDouble), c.expected) << c.code;
}

TEST(KeyNames, TheMatchRule)
{
    // Ignoring one modifier does not loosen the others: ~SHIFT + KEY_A accepts Shift but still
    // refuses Ctrl. KEY_SHIFT, KEY_CONTROL and KEY_ALT stand for either side's key, but only as a
    // binding on their own.
    const struct
    {
        const char* binding;
        int32_t event;
        bool match;
    } cases[] = {
        {"KEY_A", 30, true},
        {"KEY_A", kShift | 30, false},           // a plain binding wants no modifier held
        {"~SHIFT + KEY_A", 30, true},
        {"~SHIFT + KEY_A", kShift | 30, true},
        {"~SHIFT + KEY_A", kCtrl | 30, false},
        {"~DOUBLE + KEY_A", 30, true},
        {"~DOUBLE + KEY_A", kDouble | 30, true},
        {"KEY_A", kDouble | 30, false},
        {"DOUBLE + KEY_A", kDouble | 30, true},
        {"CTRL + KEY_RSHIFT", kCtrl | 54, true},
        {"KEY_SHIFT", kCtrl | 54, false},        // the pseudo-key compares without modifiers
        {"KEY_SHIFT", 54, true},
        {"KEY_SHIFT", 42, true},
        {"KEY_CONTROL", 29, true},
        {"KEY_CONTROL", 157, true},
        {"KEY_CONTROL", 30, false},
        {"KEY_ALT", 184, true},
        {"~SHIFT + KEY_SHIFT", kShift | 42, false}, // combined pseudo-keys compare plainly
        {"~SHIFT + KEY_SHIFT", kPseudoShift, true},
        {"~ALT + ~CTRL + ~SHIFT + ~DOUBLE + MOUSE0", kAlt | kDouble | 256, true},
        {"MOUSE0", 512, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchKeyCode(c.event, ParseFlagNames(c.binding)), c.match) << c.binding << " / " << std::hex << c.event;
}

// The rule stated bit by bit: every modifier the binding does not ignore must
// be as the binding has it, and the key must be the same. A binding that both
// wants and ignores a modifier (SHIFT + ~SHIFT) never matches.
bool MatchByBits(int32_t event, int32_t binding)
{
    const int32_t modifiers[] = {kShift, kCtrl, kAlt, kDouble};
    for (int32_t m : modifiers) {
        // Each ignore flag lies four bits above its modifier; unsigned arithmetic keeps the
        // highest one clear of the sign.
        const bool ignored = (uint32_t(binding) & (uint32_t(m) << 4)) != 0;
        if (ignored && (binding & m))
            return false;
        // Both sides are reduced to yes or no before comparing. For KEY_A against Shift + KEY_A
        // the event has Shift and the binding has not, so they differ and the match fails.
        if (!ignored && ((event & m) != 0) != ((binding & m) != 0))
            return false;
    }
    return (event & kKeyBits) == (binding & kKeyBits);
}

TEST(KeyNames, TheMatchRuleAgreesWithItsBitwiseReading)
{
    // A key, a button, a code without a name and no key at all. Pseudo-keys are left out, since
    // they match several real keys and MatchByBits compares key codes plainly. The loops try 4 * 4
    // * 256 * 256 pairs, a little over a million.
    const int32_t keys[] = {30, 256, 86, 0};
    for (int32_t bindingKey : keys) {
        for (int32_t eventKey : keys) {
            for (uint32_t bindingBits = 0; bindingBits < 256; ++bindingBits) {
                for (uint32_t eventBits = 0; eventBits < 256; ++eventBits) {
                    const int32_t binding = int32_t(uint32_t(bindingKey) | (bindingBits << 24));
                    const int32_t event = int32_t(uint32_t(eventKey) | (eventBits << 24));
                    // An assertion that stops at the first difference, as an expectation could
                    // print a message for each pair.
                    ASSERT_EQ(MatchKeyCode(event, binding), MatchByBits(event, binding))
                        << std::hex << event << " / " << binding;
                }
            }
        }
    }
}

TEST(KeyNames, LocalisedPiecesComeFromTheKeyMapTexts)
{
    // Texts left by another test would replace the fallback checked next.
    Lang::Reset();
    EXPECT_EQ(KeyComboToString(kDouble | 512, true), "options/keys/keymap/DOUBLE + options/keys/keymap/MOUSE1")
        << "without a language text each piece reads its key";
    // Serves a single file from memory. Its path gives the prefix options/keys and the block adds
    // keymap, which together form the keys the pieces look up.
    eSDLReader::SetFileSource([](const std::string& path, std::string& text) {
        if (path != "/interface/text/options/keys.lng")
            return false;
        // SHIFT is left out on purpose, so one result mixes translated pieces with the fallback.
        text = "{tags {\"keymap\" {\"CTRL\" \"Strg\"} {\"KEY_A\" \"A\"}}}";
        return true;
    });
    Lang::LoadFile("/interface/text/options/keys.lng");
    EXPECT_EQ(KeyComboToString(kCtrl | kShift | 30, true), "Strg + options/keys/keymap/SHIFT + A");
    EXPECT_EQ(KeyComboToString(kCtrl | kShift | 30, false), "CTRL + SHIFT + KEY_A") << "the stored form is never translated";
    // The source and the texts are global, so both are put back for the tests that follow.
    eSDLReader::ResetFileSource();
    Lang::Reset();
}

TEST(KeyNames, EveryKeyboardNameHasAnSDLScancode)
{
    std::set<int> mapped;
    // Collects every key code some scancode leads to; 0 means that the scancode has no key.
    for (int s = 0; s < 512; ++s) {
        if (const uint8_t code = Platform::Input::KeyCodeFromScancode(s))
            mapped.insert(code);
    }
    for (const auto& [name, code] : KeyNames()) {
        // Keeps to keyboard codes: mouse buttons start at 256 and modifiers lie higher still, and
        // neither has a scancode.
        if (code >= 1 && code <= 221) {
            EXPECT_TRUE(mapped.count(code)) << name;
        }
    }
}

} // namespace
