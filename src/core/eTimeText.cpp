// Text forms of game time: the quant control's saved blocks, timers, durations.
#include "core/eQuantControl.h"
#include "core/eQuantTimer.h"

#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

// Saves the game time first, then a speed block only if FindSpeedRequest finds a request keyed by
// this control. Read passes the same key to SetSpeed.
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
}

void eQuantControl::Read(eSDLReader& reader)
{
    // Blocks may come in any order or be missing: without a scenequant block the game time stays
    // as it was, and a repeated one overwrites the earlier value. Any other name raises a reader
    // error.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string name = reader.ReadIdentifier(true);
        if (name == "scenequant")
            m_gameTime = reader.ReadInteger();
        else if (name == "speed")
            SetSpeed(this, reader.ReadFloat(), 20);
        else
            reader.RaiseError("eQuantControl", __LINE__, "unexpected token");
        reader.ReadBlockEnd();
    }
}

void ReadDurationMs(eSDLReader& reader, int32_t& variable)
{
    // The text holds seconds, the variable milliseconds; WriteDurationMs converts the other way.
    variable = SecondsToMs(reader.ReadFloat());
}

void WriteDurationMs(eSDLWriter& writer, int32_t ms)
{
    writer.WriteFloat(MsToSeconds(ms));
}

void eQuantTimer::Read(eSDLReader& reader)
{
    FromSeconds(reader.ReadFloat());
}

void eQuantTimer::Write(eSDLWriter& writer) const
{
    writer.WriteFloat(ToSeconds());
}
