// Character filters of the input line: which characters a line takes, how a
// key becomes one, and the longest text it holds.
//
// One static instance of each variant exists, reached through the five
// pointers below; lines share them and never delete them. Every variant
// refuses the control codes 0-31 and '<' and '>' (texts are shown inside
// markup). Keys become characters through the fixed US layout of the
// platform layer under the modifiers held now, the keypad's digit keys by a
// table of their own; letters and digits are those of code page 1252.
// Main thread.
#pragma once

#include <cstdint>
#include <string>

namespace GUI {

class eInputValidator
{
public:
    // Removes, in place and keeping the order, every character Accept refuses.
    virtual void Filter(std::string& text);
    // The key's character under the modifier bits (SHIFT, CTRL, ALT of the
    // key code), when the validator accepts it.
    virtual bool TranslateKey(int32_t code, int32_t modifiers, char& out);
    virtual bool Accept(char c);
    virtual int MaxLength();
};

class eInputNumberValidator : public eInputValidator
{
public:
    bool Accept(char c) override;
};

class eInputIdentValidator : public eInputValidator
{
public:
    bool Accept(char c) override;
};

class eInputFileNameValidator : public eInputValidator
{
public:
    static constexpr int kMaxLength = 128;
    bool Accept(char c) override;
    int MaxLength() override { return kMaxLength; }
};

// Player names for the online service.
class eInputOnlineNameValidator : public eInputValidator
{
public:
    bool Accept(char c) override;
};

constexpr int kDefaultMaxLength = 65535;

extern eInputValidator* const g_defaultValidator;
extern eInputValidator* const g_numberValidator;
extern eInputValidator* const g_identValidator;
extern eInputValidator* const g_fileNameValidator;
extern eInputValidator* const g_onlineNameValidator;

// The character of a key code under modifier bits, keypad digits included;
// 0 for none (what TranslateKey filters).
char CharFromKey(int32_t code, int32_t modifiers);

} // namespace GUI
