// Text forms of game time: the quant control's saved blocks, timers, durations.
#include "core/eQuantControl.h"
#include "core/eQuantTimer.h"

#include "core/XRnd.h"
#include "core/eSaturate.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

#include <cstdio>

void eQuantControl::Write(eSDLWriter& writer) const
{
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("scenequant");
    writer.WriteInteger(m_gameTime);
    writer.Apply(eSDLWriter::BlockEndLine);
    if (const SpeedRequest* own = FindSpeedRequest(this)) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("speed");
        writer.WriteFloat(own->target);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // The synchronised sequence goes on from here after a load, not from
    // wherever the loading process's generator stands.
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("syncrandom");
    writer.WriteInteger(int32_t(XRnd::synced.Seed()));
    writer.WriteInteger(int32_t(XRnd::synced.Count()));
    writer.Apply(eSDLWriter::BlockEndLine);
}

void eQuantControl::Read(eSDLReader& reader, BlockReader more)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string name = reader.ReadIdentifier(true);
        if (name == "scenequant")
            m_gameTime = reader.ReadInteger();
        else if (name == "speed")
            SetSpeed(this, reader.ReadFloat(), 20);
        else if (name == "syncrandom") {
            m_loadedSeed = uint32_t(reader.ReadInteger());
            m_loadedCount = uint32_t(reader.ReadInteger());
            m_hasLoadedRandom = true;
            // What the rest of the load draws (the phases of what it makes
            // anew) follows from the save, but half the sequence away: drawn
            // from the saved place itself, the same values would come again
            // in play after the load's end puts the generator back, and a
            // thing play makes would share its phase with a loaded one.
            XRnd::synced.Restore(XRnd::Ahead(m_loadedSeed, 31), m_loadedCount);
        } else if (!more || !more(name, reader))
            reader.RaiseError("eQuantControl", __LINE__, "unexpected token");
        reader.ReadBlockEnd();
    }
}

namespace {

// Seconds read from text whose milliseconds fit an int (NaN does not).
float ReadSecondsInRange(eSDLReader& reader, bool allowNegative)
{
    const float seconds = reader.ReadFloat();
    if (allowNegative && !(seconds >= 0.0f))
        return seconds;
    if (!Core::FitsInt32(seconds * 1000.0f)) {
        char text[64];
        std::snprintf(text, sizeof text, "Duration out of range (%g seconds)", double(seconds));
        reader.RaiseError("eQuantControl", __LINE__, text);
    }
    return seconds;
}

} // namespace

void ReadDurationMs(eSDLReader& reader, int32_t& variable)
{
    variable = SecondsToMs(ReadSecondsInRange(reader, false));
}

void WriteDurationMs(eSDLWriter& writer, int32_t ms)
{
    writer.WriteFloat(MsToSeconds(ms));
}

void eQuantTimer::Read(eSDLReader& reader)
{
    // Negative and NaN mean not armed; only a deadline too far ahead is refused.
    FromSeconds(ReadSecondsInRange(reader, true));
}

void eQuantTimer::Write(eSDLWriter& writer) const
{
    // Reached since the last quant but not yet seen: it fires in the first
    // quant after reading, not never (a negative value reads as not armed).
    const float seconds = ToSeconds();
    writer.WriteFloat(IsArmed() && !(seconds > 0.0f) ? 0.0f : seconds);
}
