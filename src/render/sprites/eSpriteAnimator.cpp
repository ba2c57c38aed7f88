/*
 * Turns text blocks into animation channels and evaluates them to a colour, a scale and a 2-D
 * matrix. Read passes each channel block to ReadChannel, which converts units and stores the entry
 * through AddChannel, the gate that refuses duplicates and keeps the switches in step with the
 * list. Evaluate asks the timer for a position in the cycle and hands it to EvaluateAt, which
 * draws the random spreads and combines the channels in a fixed order. The sprite time must be set
 * before Evaluate, since the timer measures the clock against it. eFXPlayback adds a clock, a seed
 * and a counted reference for one playback.
 */
#include "render/sprites/eSpriteAnimator.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace Sprite {

Core::eConsoleVarBool dbg_sprite("dbg_sprite", false, "sprites: check the FX channels while reading them");

namespace {

constexpr float kDegrees = 0.017453292f;
constexpr const char* kDrawTag = "rnd:s.t.duration";

// Indexed by eChannel, so the order must match the enum; FindChannel returns the index as the
// channel id.
const char* const kChannelNames[eFXAnimator::ChannelCount] = {
    "light",      "redlight",  "greenlight", "bluelight", "visibility", "prescalex",
    "prescaley",  "scale",     "scalex",     "scaley",    "preturn",    "turn",
    "preshiftx",  "preshifty", "preshiftz",  "shiftx",    "shifty",     "shiftz"};

float DrawValue(const eFloatSpread& value)
{
    return XRnd::Spread(value.centre, value.spread, kDrawTag);
}

// The channel checks of dbg_sprite.
void CheckChannel(const eFXAnimator::eEntry& entry)
{
    const char* name = kChannelNames[entry.channel];
    if (entry.functional == eFXAnimator::Power)
        LOG_WARNING("Invalid functional power (use npower instead)");
    // The warning needs a spread of 0, because a power of 1 with a spread still bends the curve.
    if ((entry.functional == eFXAnimator::Power || entry.functional == eFXAnimator::NPower) &&
        std::fabs(entry.power.centre - 1.0f) <= 0.00001f && entry.power.spread == 0.0f)
        LOG_WARNING(Core::format("Sprite : invalid functional (%1%) with power 1, use linear instead") % name);
    if (entry.functional != eFXAnimator::Const && entry.minimum.centre == entry.maximum.centre &&
        entry.minimum.spread == 0.0f && entry.maximum.spread == 0.0f)
        LOG_WARNING(Core::format("Sprite : same ranges for min & max values (%1%), use constant instead") % name);
    if (entry.functional == eFXAnimator::Const && entry.minimum.spread == 0.0f) {
        // Relies on the enum order: turns and shifts, from PreTurn on, have no effect at 0, while
        // the lights and scales before them are neutral at 1.
        if (entry.channel >= eFXAnimator::PreTurn && std::fabs(entry.minimum.centre) <= 0.00001f)
            LOG_WARNING(Core::format("Sprite : invalid constant functional (%1%) with default value 0") % name);
        if (entry.channel < eFXAnimator::PreTurn && std::fabs(entry.minimum.centre - 1.0f) <= 0.00001f)
            LOG_WARNING(Core::format("Sprite : invalid constant functional (%1%) with default value 1") % name);
    }
}

// Scales one coordinate of all four rows, T included, so a translation already in the matrix is
// scaled too. Indexing from x relies on x, y and z lying next to each other.
void ScaleColumn(Matrix34& m, int column, float s)
{
    for (Vector3* row : {&m.X, &m.Y, &m.Z, &m.T})
        (&row->x)[column] *= s;
}

void TurnColumns(Matrix34& m, float a)
{
    const float c = std::cos(a);
    const float s = std::sin(a);
    // Both old coordinates are copied first, because the new y still needs the old x. A quarter
    // turn takes (1, 0) to (0, 1), and T turns with the axes.
    for (Vector3* row : {&m.X, &m.Y, &m.Z, &m.T}) {
        const float x = row->x;
        const float y = row->y;
        row->x = x * c - y * s;
        row->y = x * s + y * c;
    }
}

} // namespace

int32_t FindChannel(const char* name)
{
    for (int32_t i = 0; i < eFXAnimator::ChannelCount; ++i)
        if (strcasecmp(name, kChannelNames[i]) == 0)
            return i;
    return -1;
}

void RegisterSpriteAnimatorVariables()
{
    dbg_sprite.Register();
}

bool eFXAnimator::HasChannel(int32_t id) const
{
    for (const eEntry& entry : channels)
        if (entry.channel == id)
            return true;
    return false;
}

void eFXAnimator::Read(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string name = reader.ReadIdentifier(true);
        const int32_t id = FindChannel(name.c_str());
        if (id >= 0) {
            ReadChannel(id, reader);
        } else if (name == "highlight") {
            // The colour is read before the test, so the block's closing token comes next even
            // when the colour is then ignored in favour of existing colour channels.
            const uint32_t colour = reader.ReadUnsigned();
            if (HasChannel(RedLight) || HasChannel(GreenLight) || HasChannel(BlueLight))
                LOG_WARNING("Color FX_channels already exists");
            else
                SetColor(colour);
        } else if (name == "timer") {
            ReadTimer(reader);
        } else {
            reader.RaiseError("eFXAnimator", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void eFXAnimator::ReadChannel(int32_t id, eSDLReader& reader)
{
    eEntry entry;
    entry.channel = id;
    // A nested block names a functional and its parts; a bare value is the short form of a
    // constant.
    if (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string functional = reader.ReadIdentifier(true);
        if (functional == "linear")
            entry.functional = Linear;
        else if (functional == "power")
            entry.functional = Power;
        else if (functional == "npower")
            entry.functional = NPower;
        else if (functional == "peak")
            entry.functional = Peak;
        else if (functional == "const")
            entry.functional = Const;
        else
            reader.RaiseError("eFXAnimator", __LINE__, (Core::format("Unknown functional - %1%") % functional).str());
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            const std::string part = reader.ReadIdentifier(true);
            // "value" and "min" share one field because a constant is evaluated from its minimum
            // alone.
            eFloatSpread* value = part == "min" || part == "value" ? &entry.minimum
                                  : part == "max"                   ? &entry.maximum
                                  : part == "pow"                   ? &entry.power
                                                                    : nullptr;
            // The word decides before its value is read.
            if (!value)
                reader.RaiseError("eFXAnimator", __LINE__, "unexpected token");
            value->Read(reader);
            reader.ReadBlockEnd();
        }
        reader.ReadBlockEnd();
    } else {
        entry.functional = Const;
        entry.minimum.Read(reader);
    }
    // Checked before the unit conversions below, while a neutral light value is still 1 and not
    // 255.
    if (dbg_sprite.value)
        CheckChannel(entry);
    // Angles are written in degrees but TurnColumns takes radians: 90 becomes about 1.5708.
    // Spreads are converted along with their centres to stay in proportion.
    if (id == PreTurn || id == Turn) {
        for (eFloatSpread* value : {&entry.minimum, &entry.maximum}) {
            value->centre *= kDegrees;
            value->spread *= kDegrees;
        }
    } else if (id >= RedLight && id <= Visibility) {
        // Written as 0 to 1, used as 0 to 255: 0.5 becomes 127.5. Light is left out because it
        // stays a factor on the three colours.
        for (eFloatSpread* value : {&entry.minimum, &entry.maximum}) {
            value->centre *= 255.0f;
            value->spread *= 255.0f;
        }
    }
    AddChannel(entry, true);
}

void eFXAnimator::ReadTimer(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string part = reader.ReadIdentifier(true);
        if (part == "mode") {
            // Several words may follow and their bits add up: "loop pingpong" gives 0x2 | 0x4 =
            // 0x6. "play" is accepted but sets no bit.
            while (reader.Peek(SDL::kIdentifier)) {
                const std::string mode = reader.ReadIdentifier(true);
                if (mode == "loop")
                    timing.mode |= eTimerParams::Loop;
                else if (mode == "pingpong")
                    timing.mode |= eTimerParams::PingPong;
                else if (mode == "reverse")
                    timing.mode |= eTimerParams::Reverse;
                else if (mode != "play")
                    reader.RaiseError("eFXAnimator", __LINE__, "Unknown timer mode");
            }
        } else if (part == "duration") {
            eFloatSpread seconds;
            seconds.Read(reader);
            timing.duration = SecondsToMs(seconds.centre);
            timing.spread = SecondsToMs(seconds.spread);
        } else {
            reader.RaiseError("eFXAnimator", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void eFXAnimator::AddChannel(const eEntry& entry, bool warn)
{
    // The first entry of a channel wins. Returning before the switches are touched keeps a refused
    // entry from changing them.
    if (HasChannel(entry.channel)) {
        if (warn)
            LOG_WARNING("FX_channel already exist");
        return;
    }
    // SwitchConstant starts out set, and one entry that varies over the cycle clears it for the
    // whole animator. A constant with a random spread leaves it set.
    if (entry.functional != Const)
        switches &= uint8_t(~SwitchConstant);
    if (entry.channel >= Light && entry.channel <= BlueLight)
        switches |= SwitchColour;
    if (entry.channel >= PreScaleX && entry.channel <= ScaleY)
        switches |= SwitchScale;
    channels.push_back(entry);
}

void eFXAnimator::SetColor(uint32_t argb)
{
    // A colour equal to the current one changes nothing, so setting the initial 0xFFFFFFFF on a
    // new animator does not raise SwitchColour.
    if (argb == highlight)
        return;
    highlight = argb;
    OnColorChanged();
}

void eFXAnimator::OnColorChanged()
{
    switches |= SwitchColour;
    // The highlight is made opaque whatever alpha was passed: 0x00FF8000 is stored as 0xFFFF8000.
    // Transparency comes from the visibility channel.
    highlight |= 0xFF000000u;
}

eFXAnimator* eFXAnimator::Clone() const
{
    eFXAnimator* copy = new eFXAnimator();
    copy->timing = timing;
    copy->switches = switches;
    copy->channels = channels;
    return copy;
}

// Uses the cycle passed in, not the animator's own timing. The result is filled even when false is
// returned, at the position where the cycle ended. A cycle with a spread draws its duration before
// any channel draws, so that draw comes first in a seeded sequence.
bool eFXAnimator::Evaluate(eResult& result, const eTimer& clock, const eTimerParams& cycle) const
{
    float fraction = 1.0f;
    const bool running = eTimerParams::GetFraction(cycle, clock, fraction);
    EvaluateAt(fraction, result);
    return running;
}

void eFXAnimator::EvaluateAt(float x, eResult& result) const
{
    // Zeroed so that absent shifts can be added below without a test; factors need the present
    // flags, as a 0 would collapse the matrix.
    float values[ChannelCount] = {};
    bool present[ChannelCount] = {};
    for (const eEntry& entry : channels) {
        float value = 0.0f;
        if (entry.functional == Const) {
            value = DrawValue(entry.minimum);
        } else {
            // Maximum, minimum and power are drawn in separate statements to fix their order;
            // swapping them would give other values for the same seed.
            const float maximum = DrawValue(entry.maximum);
            const float minimum = DrawValue(entry.minimum);
            const float power = DrawValue(entry.power);
            switch (entry.functional) {
            case Linear:
                value = minimum + x * (maximum - minimum);
                break;
            case Power: {
                const float l = minimum + x * (maximum - minimum);
                // The power is applied to the size and the sign put back, since pow of a negative
                // base with a fractional exponent is not a number. With power 2, -3 gives -9.
                value = std::copysign(std::pow(std::fabs(l), power), l);
                break;
            }
            case NPower:
                // Here the position is raised, not the value, so the ends stay at minimum and
                // maximum: 0 to 10 with power 2 gives 2.5 halfway.
                value = minimum + (maximum - minimum) * std::pow(x, power);
                break;
            default: // peak
                // Rises to the maximum at the middle and falls back. From 0 to 10, x = 0.25 gives
                // 10 - |5 - 10| = 5, x = 0.5 gives 10 and x = 1 gives 0.
                value = maximum - std::fabs(minimum + 2.0f * x * (maximum - minimum) - maximum);
                break;
            }
        }
        values[entry.channel] = value;
        present[entry.channel] = true;
    }

    float channel[4] = {float((highlight >> 16) & 0xFF), float((highlight >> 8) & 0xFF), float(highlight & 0xFF),
                        float(highlight >> 24)};
    // A colour channel replaces its part of the highlight, then light scales it, so light also
    // dims a plain highlight colour.
    for (int i = 0; i < 3; ++i) {
        if (present[RedLight + i])
            channel[i] = values[RedLight + i];
        if (present[Light])
            channel[i] *= values[Light];
    }
    if (present[Visibility])
        channel[3] = values[Visibility];
    // Fractions are cut off and only the low 8 bits kept, so values wrap instead of clamping: 300
    // gives 44. Going through int64_t keeps the conversion of a negative value defined.
    auto byte = [](float v) { return uint32_t(int64_t(v)) & 0xFFu; };
    result.colour = byte(channel[3]) << 24 | byte(channel[0]) << 16 | byte(channel[1]) << 8 | byte(channel[2]);
    result.scale = present[Scale] ? values[Scale] : 1.0f;

    result.hasMatrix = false;
    for (int id = PreScaleX; id < ChannelCount; ++id)
        result.hasMatrix = result.hasMatrix || present[id];
    // The matrix is left as the caller had it, so it may be read only when hasMatrix is set.
    if (!result.hasMatrix)
        return;
    Matrix34& m = result.matrix;
    m = Matrix34::Identity;
    if (present[PreScaleX])
        ScaleColumn(m, 0, values[PreScaleX]);
    if (present[PreScaleY])
        ScaleColumn(m, 1, values[PreScaleY]);
    if (present[PreTurn])
        TurnColumns(m, values[PreTurn]);
    // Order matters from here: a preshift is scaled and turned by the later steps, a shift is not.
    // With preshiftx 10, scale 2 and shiftx 5, T.x ends at 25.
    m.T += Vector3(values[PreShiftX], values[PreShiftY], values[PreShiftZ]);
    // A scale channel takes the place of scalex and scaley, which are then ignored.
    if (present[Scale]) {
        ScaleColumn(m, 0, values[Scale]);
        ScaleColumn(m, 1, values[Scale]);
    } else {
        if (present[ScaleX])
            ScaleColumn(m, 0, values[ScaleX]);
        if (present[ScaleY])
            ScaleColumn(m, 1, values[ScaleY]);
    }
    if (present[Turn])
        TurnColumns(m, values[Turn]);
    m.T += Vector3(values[ShiftX], values[ShiftY], values[ShiftZ]);
}

eFXPlayback::~eFXPlayback()
{
    // Drops the counted reference, so the animator is not kept alive by a playback that is gone.
    SetAnimator(nullptr);
}

void eFXPlayback::SetAnimator(eFXAnimator* animator)
{
    eRefPtr<eFXAnimator>::Assign(m_animator, animator);
}

void eFXPlayback::Restart()
{
    // Changes only the seed; the clock is restarted separately through OnEvent.
    seed = XRnd::local.Step();
}

void eFXPlayback::OnEvent(int event)
{
    // Always on game time, so the sprite time set before evaluating this clock must be game time
    // too.
    eTimer::OnEvent(clock, event, false);
}

} // namespace Sprite
