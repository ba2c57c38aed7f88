// Lower-casing of byte texts by the fixed Windows-1252 table.
//
// Names (tags, resource names) are folded the way the game's data was made:
// A-Z and the accented capitals of code page 1252 map to their small letters;
// every other byte, UTF-8 sequences included, is left as it is. Pure
// functions, callable from any thread.
#pragma once

#include <cstddef>
#include <string>

namespace Core {

unsigned char AnsiToLower(unsigned char c);
void AnsiLowerInPlace(char* text, size_t length);
inline void AnsiLowerInPlace(std::string& text) { AnsiLowerInPlace(text.data(), text.size()); }
// A letter or digit of code page 1252 (accented letters included).
bool IsAnsiAlphaNumeric(unsigned char c);
// Equal after folding both texts by the same table.
bool AnsiEqualNoCase(const char* a, const char* b);

} // namespace Core
