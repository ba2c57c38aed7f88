// Text helpers of the structured text format: the string escape table, the
// code-page lower-casing of names and paths, and case-insensitive comparison.
// Plain functions over std::string; no state, any thread.
#pragma once

#include <string>

namespace SDL {

// Writes the escape table row by row: backslash, double quote, LF, CR, tab.
void EscapeString(std::string& text);
// Decodes the same rows in the same order; other backslash pairs stay.
void UnescapeString(std::string& text);

// Lower-cases by the fixed Windows-1252 table (ASCII, 0xC0-0xDE but 0xD7, and
// the four letters of 0x8A-0x9F), in place.
void LowerAnsi(std::string& text);
char LowerAnsi(char c);

// ASCII case-insensitive equality, as the C run time's comparison makes it.
bool EqualsNoCase(const char* a, const char* b);
bool EqualsNoCase(const std::string& a, const std::string& b);

// A resource name for lookup: lower case, forward slashes.
std::string NormalisePath(std::string path);

} // namespace SDL
