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

// Lower-cases by the fixed Windows-1252 table of Core::AnsiLowerInPlace, in
// place: well-formed UTF-8 sequences are left as they are. The one-byte form
// folds a byte on its own.
void LowerAnsi(std::string& text);
char LowerAnsi(char c);

// ASCII case-insensitive equality, as the C run time's comparison makes it.
bool EqualsNoCase(const char* a, const char* b);
bool EqualsNoCase(const std::string& a, const std::string& b);

// A resource name for lookup: lower case, forward slashes (as IO::NormalizePath).
std::string NormalisePath(std::string path);

} // namespace SDL
