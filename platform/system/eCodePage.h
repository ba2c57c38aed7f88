// The game's byte texts and the system's UTF-8.
//
// The engine's texts, fonts and input are Windows-1252 bytes; the window
// system (the clipboard) speaks UTF-8. Cp1252ToUtf8 writes every byte as
// its character (the five codes 1252 leaves unassigned as the C1 controls
// of the same number, so nothing is lost); Utf8ToCp1252 writes each
// character the code page has as its byte and every other character as '?',
// and a byte that starts no well-formed sequence as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

// The character of a Windows-1252 byte; 0 for the five codes it leaves unassigned.
uint32_t Cp1252ToUnicode(uint8_t code);

std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view text);

} // namespace Platform
