/*
 * Draws numbers from a range around a middle value and binds them to the structured text. Draw
 * takes one generator step and FromBits scales it into the range. PropertyRandom passes the
 * variable on with one constant table of operations, whose functions get it back as an untyped
 * pointer and cast it.
 */
#include "data/eRandomParameter.h"

#include "core/XRnd.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "data/eDDAString.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace DDA {

float eRandomParameter::FromBits(uint32_t r) const
{
    if (spread == 0.0f)
        return value;
    // The half centres the 24-bit steps on 0, so the factor never reaches -1, 0 or 1: r = 0 gives
    // -8388607.5 / 8388608, and r = 16777215 gives the same with a plus sign.
    const double factor = (double(r) - 8388608.0 + 0.5) / 8388608.0;
    return float(double(value) + double(spread) * factor);
}

float eRandomParameter::Draw() const
{
    // Leaving before the step keeps a fixed number from shifting the generator's later draws.
    if (spread == 0.0f)
        return value;
    return FromBits(XRnd::Current().Step());
}

namespace {

void Read(void* variable, eSDLReader& reader, const eAttributes&)
{
    eRandomParameter& out = *static_cast<eRandomParameter*>(variable);
    if (reader.Peek(SDL::kString)) {
        const std::string text = reader.ReadString();
        char* end = nullptr;
        const float low = std::strtof(text.c_str(), &end);
        char* rest = nullptr;
        const float high = std::strtof(end, &rest);
        if (end == text.c_str() || rest == end)
            reader.RaiseError("eRandomParameter", __LINE__, "a range of two numbers expected, got \"" + text + "\"");
        // "2 6" becomes value 4 and spread 2; "6 2" gives spread -2, which covers the same range.
        out.value = (low + high) * 0.5f;
        out.spread = (high - low) * 0.5f;
        return;
    }
    out.value = reader.ReadFloat();
    out.spread = reader.Peek(SDL::kNumber) ? reader.ReadFloat() : 0.0f;
}

void Write(const void* variable, eSDLWriter& writer, const eAttributes&)
{
    const eRandomParameter& in = *static_cast<const eRandomParameter*>(variable);
    writer.WriteFloat(in.value);
    if (in.spread != 0.0f)
        writer.WriteFloat(in.spread);
}

void Text(const void* variable, eString& text, const eAttributes&)
{
    const eRandomParameter& in = *static_cast<const eRandomParameter*>(variable);
    char line[64];
    // Unlike Write, this gives the two ends: value 4 with spread 2 becomes "2 6".
    if (in.spread != 0.0f)
        std::snprintf(line, sizeof line, "%g %g", double(in.value - in.spread), double(in.value + in.spread));
    else
        std::snprintf(line, sizeof line, "%g", double(in.value));
    text.Assign(line);
}

const eBinderOps kRandomOps = {
    [](const void*) { return TypeOf<eRandomParameter>(); },
    [](const void*, eValue&) {},
    [](void*, const eValue&) {},
    &Read,
    &Write,
    &Text,
};

} // namespace

eBindResult PropertyRandom(const char* name, eRandomParameter& variable, const eAttributes& attributes)
{
    return PropertyOps(name, &variable, kRandomOps, attributes);
}

} // namespace DDA
