// The structured-text form of float spreads.
#include "core/eFloatSpread.h"

#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

void eFloatSpread::Read(eSDLReader& reader)
{
    // Both fields are cleared first, so an absent number reads as 0 and no earlier spread
    // survives.
    centre = 0.0f;
    spread = 0.0f;
    if (!reader.Peek(SDL::kNumber))
        return;
    centre = reader.ReadFloat();
    if (reader.Peek(SDL::kNumber))
        spread = reader.ReadFloat();
}

void eFloatSpread::Write(eSDLWriter& writer) const
{
    writer.WriteFloat(centre);
    // A lone number reads back with spread 0.
    if (spread != 0.0f)
        writer.WriteFloat(spread);
}
