// A number with a symmetric range: centre and half-width.
//
// The structured-text form is the centre optionally followed by the spread;
// the plain text form is the low end optionally followed by the high end.
// Read and Write are defined with the structured-text reader, in data.
// Plain value code, any thread.
#pragma once

#include <string>

class eSDLReader;
class eSDLWriter;

struct eFloatSpread
{
    float centre = 0.0f;
    float spread = 0.0f;

    void SetRange(float low, float high);
    // The centre without a draw when the spread is 0, else centre + spread x
    // a signed draw of the current generator (no call-site tag).
    float Draw() const;
    // Reads up to two numbers; anything else stays unread for the caller.
    void Read(eSDLReader& reader);
    void Write(eSDLWriter& writer) const;
    void FromText(const std::string& text);
    std::string ToText() const;
};

// The C library's decimal reading; text without a number gives 0.
float TextToFloat(const std::string& text);
