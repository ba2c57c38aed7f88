// Text forms of game time: the quant control's saved blocks, timers, durations.
#include "core/eQuantControl.h"
#include "core/eQuantTimer.h"

#include "core/XRnd.h"
#include "core/eSaturate.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string_view>

void eQuantControl::WriteClock(eSDLWriter& writer) const
{
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("scenequant");
    writer.WriteInteger(m_gameTime);
    writer.Apply(eSDLWriter::BlockEndLine);
}

void eQuantControl::Write(eSDLWriter& writer) const
{
    WriteClock(writer);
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
float ReadSecondsInRange(eSDLReader& reader)
{
    const float seconds = reader.ReadFloat();
    if (!Core::FitsInt32(seconds * 1000.0f)) {
        char text[64];
        std::snprintf(text, sizeof text, "Duration out of range (%g seconds)", double(seconds));
        reader.RaiseError("eQuantControl", __LINE__, text);
    }
    return seconds;
}

// The exact milliseconds of a plain decimal with at most three places.
bool ExactMs(std::string_view text, int64_t& ms)
{
    size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    int64_t whole = 0;
    int digits = 0, places = -1;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && places < 0) {
            places = 0;
            continue;
        }
        if (c < '0' || c > '9' || ++digits > 15)
            return false;
        whole = whole * 10 + (c - '0');
        if (places >= 0 && ++places > 3)
            return false;
    }
    if (digits == 0)
        return false;
    for (int i = places < 0 ? 0 : places; i < 3; ++i)
        whole *= 10;
    ms = negative ? -whole : whole;
    return true;
}

int64_t SavedMsOf(const eSDLLexer& number)
{
    int64_t ms = 0;
    if (ExactMs(number.Text().view(), ms))
        return ms;
    const float product = number.Real() * 1000.0f;
    if (!(product == product))
        return 0;
    return int64_t(std::clamp(double(product), -9.0e15, 9.0e15));
}

} // namespace

void ReadDurationMs(eSDLReader& reader, int32_t& variable)
{
    variable = SecondsToMs(ReadSecondsInRange(reader));
}

void WriteDurationMs(eSDLWriter& writer, int32_t ms)
{
    writer.WriteFloat(MsToSeconds(ms));
}

void WriteSavedMs(eSDLWriter& writer, int64_t ms)
{
    // The shortest decimal of whole milliseconds: 2.5, 4998.273, 0, -0.02.
    const uint64_t magnitude = ms < 0 ? 0 - uint64_t(ms) : uint64_t(ms);
    char text[32];
    int length = std::snprintf(text, sizeof text, "%s%llu.%03u", ms < 0 ? "-" : "",
                               static_cast<unsigned long long>(magnitude / 1000), unsigned(magnitude % 1000));
    while (text[length - 1] == '0')
        --length;
    if (text[length - 1] == '.')
        --length;
    text[length] = '\0';
    writer.WriteWord(text);
}

int64_t ReadSavedMs(eSDLReader& reader)
{
    return SavedMsOf(reader.ReadNumberToken());
}

void eQuantTimer::Read(eSDLReader& reader)
{
    // Below zero means not armed; only a deadline too far ahead is refused.
    const eSDLLexer& number = reader.ReadNumberToken();
    if (!(number.Real() >= 0.0f)) {
        Stop();
        return;
    }
    const int64_t ms = SavedMsOf(number);
    if (ms > INT32_MAX) {
        char text[64];
        std::snprintf(text, sizeof text, "Duration out of range (%g seconds)", double(ms) / 1000.0);
        reader.RaiseError("eQuantControl", __LINE__, text);
    }
    Start(int32_t(ms));
}

void eQuantTimer::Write(eSDLWriter& writer) const
{
    // Reached since the last quant but not yet seen: it fires in the first
    // quant after reading, not never (a negative value reads as not armed).
    if (!IsArmed()) {
        writer.WriteInteger(-1);
        return;
    }
    const int32_t left = int32_t(uint32_t(GetDeadline()) - uint32_t(GetGameTime()));
    WriteSavedMs(writer, left > 0 ? left : 0);
}
