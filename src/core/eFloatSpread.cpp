/*
 * Converts a range between its two ends, its text and its centre with half-width, and draws random
 * values from it.
 */
#include "core/eFloatSpread.h"

#include "core/eTextHelpers.h"
#include "core/XRnd.h"

#include <cstdlib>

void eFloatSpread::SetRange(float low, float high)
{
    // Ends 2 and 6 give centre 4 and spread 2.
    centre = (low + high) / 2.0f;
    spread = high - centre;
}

void eFloatSpread::FromText(const std::string& text)
{
    const size_t blank = text.find(' ');
    if (blank != std::string::npos) {
        SetRange(TextToFloat(text.substr(0, blank)), TextToFloat(text.substr(blank + 1)));
        return;
    }
    centre = TextToFloat(text);
    spread = 0.0f;
}

std::string eFloatSpread::ToText() const
{
    std::string text = Core::FloatToText(centre - spread);
    if (spread != 0.0f) {
        text += ' ';
        text += Core::FloatToText(centre + spread);
    }
    return text;
}

float TextToFloat(const std::string& text)
{
    return float(std::atof(text.c_str()));
}

float eFloatSpread::Draw() const
{
    if (spread == 0.0f)
        return centre;
    const uint32_t r = XRnd::Current().Step();
    // The added half keeps draws symmetric about the centre: r = 8388608 gives the factor +0.5 /
    // 8388608 and r = 8388607 gives -0.5 / 8388608.
    return centre + spread * ((float(int32_t(r) - 8388608) + 0.5f) / 8388608.0f);
}
