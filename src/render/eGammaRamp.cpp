// The display's gamma ramps of the render options.
#include "core/eErrors.h"
#include "platform/window/eWindow.h"
#include "render/eRenderOptionSteps.h"
#include "render/eRenderOptions.h"

#include <algorithm>
#include <cmath>

namespace Render {

namespace {

eGammaRamps g_base;
bool g_baseFilled = false;
bool g_changed = false;
bool g_warned = false;

void SendToDisplay(const eGammaRamps& ramps)
{
    if (Platform::SetMainWindowGammaRamp(ramps[0], ramps[1], ramps[2]) || g_warned)
        return;
    // Once: a display without gamma control refuses every later ramp as well.
    g_warned = true;
    Core::LogWarning(__FILE__, __LINE__, "The display refused the gamma ramp; gamma, brightness and contrast stay as they are");
}

} // namespace

const eGammaRamps& GetBaseGammaRamps()
{
    if (!g_baseFilled) {
        for (auto& channel : g_base)
            for (int i = 0; i < 256; ++i)
                channel[i] = uint16_t(i * 256);
        g_baseFilled = true;
    }
    return g_base;
}

void BuildGammaRamp(const eGammaRamps& base, float gamma, float brightness, float contrast, eGammaRamps& out)
{
    // The factors are single-precision constants and s is rounded to single
    // precision; everything else runs in double, so entry 0 of contrast 0.6
    // is 13106, not 13107.
    const float byteScale = 1.0f / 255.0f;
    const float wordScale = 1.0f / 65535.0f;
    const float tenth = 0.1f;
    const double exponent = 1.0 / double(gamma);
    const double offset = 0.5 + (double(brightness) - 1.0) * double(tenth);
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            const double x = double(i) * double(byteScale);
            const double s = double(float(double(base[c][i]) * double(wordScale)));
            const double r = i == 0 ? 1.0 : std::pow(x, exponent) / double(float(x));
            const double v = r * s;
            const double entry = std::trunc(((v - 0.5) * double(contrast) + offset) * 65535.0);
            out[c][i] = std::isnan(entry) ? 0 : uint16_t(std::clamp(entry, 0.0, 65535.0));
        }
    }
}

void SetGammaRamp(float gamma, float brightness, float contrast)
{
    eGammaRamps ramps;
    BuildGammaRamp(GetBaseGammaRamps(), gamma, brightness, contrast, ramps);
    SendToDisplay(ramps);
    g_changed = true;
}

void RestoreGammaRamp()
{
    if (!g_changed)
        return;
    g_changed = false;
    SendToDisplay(GetBaseGammaRamps());
}

bool IsGammaRampChanged()
{
    return g_changed;
}

void ResetGammaRamps()
{
    g_changed = false;
    g_warned = false;
}

} // namespace Render
