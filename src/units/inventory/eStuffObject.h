// How much of which item kind there is: a kind with an amount and, for a
// magazine or a launcher, the kind and amount it is filled with. A plain
// value, copied freely; kinds are plain pointers into the kind registry.
//
// Two written forms: structured text (the kind's words, the amount when not
// 1, then "filled" or "filling" words and amount) and bytes (per pair a
// length-prefixed name and a 16-bit amount). Amounts above 65535 are clamped
// with a warning when written as bytes, never wrapped; a byte form whose
// prefixes run past the data is a fatal data error naming the stream.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

class eBone;
class eSDLReader;
class eSDLWriter;
class eStuff;

namespace IO {
class eStream;
}

class eStuffObject
{
public:
    eStuffObject() = default;
    eStuffObject(eStuff* stuff, int32_t amount, eStuff* fillingStuff = nullptr, int32_t fillingAmount = 0)
        : stuff(stuff), amount(amount), fillingStuff(fillingStuff), fillingAmount(fillingAmount)
    {
    }

    bool HasFilling() const { return fillingStuff && fillingAmount != 0; }

    void Write(eSDLWriter& writer) const;
    void Read(eSDLReader& reader);
    void WriteBinary(IO::eStream& stream) const;
    // The name of the stream goes into the error of a short read.
    void ReadBinary(IO::eStream& stream, const char* streamName = "stuff stream");

    float GetWeight() const;
    bool IsEqual(const eStuffObject& other) const;
    std::string GetName() const;
    std::string GetDescription() const;
    void SetDefaultFilling();
    // Shows the first `value.fillingAmount` filling bones counted from the
    // start index (wrapping) and hides the others.
    void ShowFilling(eBone& tree, int32_t start) const;

    eStuff* stuff = nullptr;
    int32_t amount = 0;
    eStuff* fillingStuff = nullptr;
    int32_t fillingAmount = 0;
};
