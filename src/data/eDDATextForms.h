// Text forms of the numbers and pairs that the reflection layer converts:
// tolerant parsers (a broken text reads as far as it is valid, missing parts
// are 0) and the printers whose output the text files and editors show.
#pragma once

#include <string>

namespace DDA::Text {

// Not empty and the first character is not '0' (so "false" reads as true).
bool ParseBool(const char* text);
// "0x"/"0X": hexadecimal, a non-digit counting 0; otherwise the leading decimal integer.
int ParseInt(const char* text);
float ParseFloat(const char* text);
// Up to count blank-separated numbers into out; missing ones are 0.
void ParseInts(const char* text, int* out, int count);
void ParseFloats(const char* text, float* out, int count);

const char* BoolToText(bool value);
// Rounded half away from zero to the decimals (1 to 6), then "%g".
std::string FloatToTextRounded(float value, int decimals);
// Decimal, or "0x" and the lower-case digits of the 32-bit pattern.
std::string IntToText(int value, bool hexadecimal);
std::string FloatsToText(const float* values, int count);

// A letter or '_', then letters, digits or '_'.
bool IsIdentifier(const char* text);
// Not empty and decimal digits only.
bool IsDigits(const char* text);

} // namespace DDA::Text
