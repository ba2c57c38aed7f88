// Conversions between values and their text forms, text predicates and the
// escape table of quoted strings.
//
// Number-to-text results live in the calling thread's 128-byte number buffer
// and stay valid until that thread's next number-to-text call (BoolToText
// returns constants). Text-to-value helpers accept null. Any thread; nothing
// is locked.
#pragma once

#include <cstdint>
#include <string>

namespace Core {

const char* BoolToText(bool value);
// Decimal, or "0x" and the lower-case hex digits of the 32-bit pattern.
const char* IntToText(int32_t value, bool hex = false);
const char* FloatToText(float value);
// Rounded half away from zero to 1..6 decimals; other counts format unrounded.
const char* FloatToTextRounded(float value, int decimals);
const char* PointToText(int x, int y);
const char* Vector2ToText(float x, float y);
const char* Vector3ToText(float x, float y, float z);

bool ParseBool(const char* text);
// "0x"/"0X" prefix reads hexadecimal, else the C library's decimal reading.
int32_t ParseInt(const char* text);
inline int32_t StringToInt(const char* text) { return ParseInt(text); }
float ParseFloat(const char* text);
inline float StringToFloat(const char* text) { return ParseFloat(text); }
// Every character counts: '0'-'9', 'a'-'f', 'A'-'F' their digit, others 0; low 32 bits kept.
uint32_t ParseHex(const char* text);
const char* ParseText(const char* text);
std::string ParseString(const char* text);
// Blank-separated; missing values stay 0.
void ParsePoint(const char* text, int& x, int& y);
void ParseVector2(const char* text, float& x, float& y);
void ParseVector3(const char* text, float& x, float& y, float& z);

bool IsIdentifier(const char* text);
bool IsDigits(const char* text);
bool IsNumberText(const char* text);
// head/tail around the first separator; without one head is the whole text,
// tail stays and the result is false.
bool SplitAtChar(const std::string& text, std::string& head, std::string& tail, char separator);

enum class eEscape { Escape, Unescape };
// Backslash, double quote, line feed, carriage return and tab, in that order.
void EscapeText(std::string& text, eEscape direction);

} // namespace Core
