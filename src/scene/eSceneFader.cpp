/*
 * Fades the scene to a colour and back by drawing one solid sprite over it with changing alpha.
 * Start runs StateStart into StateOn, where the cover stays until Stop runs StateStop into
 * StateOff; Quant moves level along with the game time, and GetAlpha turns it into the sprite's
 * alpha. Reset has to create the sprite before Draw shows anything, and RegisterFaderKeywords has
 * to run before Write or Read. The fade's values live in the one object State returns.
 */
#include "scene/eSceneFader.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eTextHelpers.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "render/sprites/eSprite.h"
#include "scene/eSceneInterface.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Scene {
namespace Fader {

namespace {

struct eFader
{
    int32_t state = StateOff;
    // The picture shows until a fade says otherwise.
    float level = 1.0f;
    int32_t start = 0;
    float duration = 1.0f;
    uint32_t colour = kDefaultColour;
    eSprite* picture = nullptr;
};

eFader& State()
{
    static eFader fader;
    return fader;
}

// Indexed by the state's value, and also the words Write saves, so the order has to follow the
// state constants.
const char* const kStateNames[] = {"off", "start", "on", "stop"};

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[4];
const char* const kKeywordNames[] = {"State", "Start", "Duration", "Color"};

// Fraction of the fade done, not clamped: 500 ms into a 2 second fade gives 0.25.
float Elapsed()
{
    const eFader& fader = State();
    // A saved duration that is not positive (Start and Stop refuse one) ends
    // the fade at once rather than leaving it undone for ever.
    if (!(fader.duration > 0.0f))
        return 1.0f;
    return MsToSeconds(::GetGameTime() - fader.start) / fader.duration;
}

void DropPicture()
{
    eFader& fader = State();
    if (fader.picture)
        fader.picture->Release();
    fader.picture = nullptr;
}

} // namespace

const char* StateName(int32_t state)
{
    return state >= StateOff && state <= StateStop ? kStateNames[state] : nullptr;
}

int32_t StateFromName(const char* name)
{
    // Null becomes an empty string, which matches no state.
    std::string folded = name ? name : "";
    Core::AnsiLowerInPlace(folded);
    for (int32_t state = StateOff; state <= StateStop; ++state)
        if (folded == kStateNames[state])
            return state;
    return StateUnknown;
}

void Reset()
{
    eFader& fader = State();
    fader.duration = 1.0f;
    fader.state = StateOff;
    fader.level = 1.0f;
    fader.colour = kDefaultColour;
    fader.start = ::GetGameTime();
    // The old sprite is released first, or its reference would be lost.
    DropPicture();
    fader.picture = CreateSolidSprite();
}

// Begins from the full picture, even in the middle of another fade. The comparison is written so
// that NaN is refused too.
void Start(float seconds, uint32_t colour)
{
    if (!(seconds > 0.0f))
        return;
    eFader& fader = State();
    fader.level = 1.0f;
    fader.colour = colour;
    fader.state = StateStart;
    fader.duration = seconds;
    fader.start = ::GetGameTime();
}

// Keeps the colour already set and jumps to full cover before fading out.
void Stop(float seconds)
{
    if (!(seconds > 0.0f))
        return;
    eFader& fader = State();
    fader.state = StateStop;
    fader.level = 0.0f;
    fader.duration = seconds;
    fader.start = ::GetGameTime();
}

bool IsActive()
{
    return State().state != StateOff;
}

bool IsCovered()
{
    return State().state == StateOn;
}

// level falls in StateStart and rises in StateStop: a quarter of the way through, the first gives
// 0.75 and the second 0.25.
void Quant()
{
    eFader& fader = State();
    if (fader.state != StateStart && fader.state != StateStop)
        return;
    const float a = Elapsed();
    if (fader.state == StateStart) {
        fader.level = 1.0f - std::clamp(a, 0.0f, 1.0f);
        if (a >= 1.0f) {
            // Runs once per fade, as the state leaves StateStart in the same pass.
            WriteUnlockSelection();
            fader.state = StateOn;
        }
        return;
    }
    fader.level = std::clamp(a, 0.0f, 1.0f);
    if (a >= 1.0f)
        fader.state = StateOff;
}

// Runs opposite to level and is cut down, not rounded: level 1 gives 0, level 0 gives 255, and
// 0.75 gives 63.75, so 63.
uint8_t GetAlpha()
{
    return uint8_t(std::trunc(255.0f * (1.0f - std::clamp(State().level, 0.0f, 1.0f))));
}

void Draw(Render::ePipeline* pipeline, int width, int height)
{
    eFader& fader = State();
    if (!fader.picture)
        return;
    eSprite& picture = *fader.picture;
    picture.RebuildVertices();
    picture.SetBlockParam(8, float(width));
    picture.SetBlockParam(9, float(height));
    picture.SetColor(fader.colour);
    picture.SetAlpha(GetAlpha());
    picture.DrawAt(pipeline, kLayer, {0, 0});
}

void Release()
{
    DropPicture();
}

// An off fader writes no blocks. level isn't saved, since Quant works it out again from the start
// time and duration.
void Write(eSDLWriter& writer)
{
    const eFader& fader = State();
    writer.PushKeywords(g_keywords);
    if (fader.state != StateOff) {
        if (const char* name = StateName(fader.state)) {
            writer.OpenBlock(KW_State);
            writer.WriteString(name);
            writer.Apply(eSDLWriter::BlockEnd);
        }
        writer.OpenBlock(KW_Start);
        writer.WriteInteger(fader.start);
        writer.Apply(eSDLWriter::BlockEnd);
        writer.OpenBlock(KW_Duration);
        // To the bit: the quant the fade ends in, and unlocks the selection, follows from it.
        writer.WriteFloatExact(fader.duration);
        writer.Apply(eSDLWriter::BlockEnd);
        writer.OpenBlock(KW_Color);
        writer.Apply(eSDLWriter::Hex);
        writer.WriteInteger(int32_t(fader.colour));
        writer.Apply(eSDLWriter::BlockEnd);
    }
    writer.PopKeywords();
}

void Read(eSDLReader& reader)
{
    eFader& fader = State();
    reader.PushKeywords(g_keywords);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        switch (reader.ReadKeyword()) {
        case KW_State: {
            // Taken before the name is read, so that the warning gives the name's place.
            const std::string where = reader.CurrentLexer().Location();
            const std::string& name = reader.ReadString();
            fader.state = StateFromName(name.c_str());
            if (fader.state == StateUnknown) {
                // A state no quant would ever leave: the fader would stay drawn for good.
                Core::LogWarningString("eSceneFader", __LINE__,
                                       Core::format("Fader: unknown state \"%1%\" (%2%), taken as \"off\"") % name %
                                           where);
                fader.state = StateOff;
            } else if (fader.state == StateOn) {
                // The next quant finishes the fade again and writes the command once more.
                fader.state = StateStart;
                fader.level = 0.0f;
            }
            break;
        }
        case KW_Start:
            fader.start = reader.ReadInteger();
            break;
        case KW_Duration:
            fader.duration = reader.ReadFloat();
            break;
        case KW_Color:
            // Write puts out a hex number, but a quoted value is accepted as well.
            if (reader.Peek(SDL::kString))
                fader.colour = uint32_t(Core::StringToInt(reader.ReadString().c_str()));
            else
                fader.colour = reader.ReadUnsigned();
            break;
        default:
            // Popped before the error is raised, so that the keywords pushed above don't stay in
            // force if it leaves the function.
            reader.PopKeywords();
            reader.RaiseError("eSceneFader", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    reader.PopKeywords();
}

int32_t GetState()
{
    return State().state;
}

float GetLevel()
{
    return State().level;
}

int32_t GetStartTime()
{
    return State().start;
}

float GetDuration()
{
    return State().duration;
}

uint32_t GetColour()
{
    return State().colour;
}

eSprite* GetPicture()
{
    return State().picture;
}

const eSDLKeyword* FaderKeywords()
{
    return g_keywords;
}

void RegisterFaderKeywords()
{
    // Names are paired with ids counting up from KW_State, so kKeywordNames has to keep the order
    // of the KW_ constants.
    for (int i = 0; i < 4; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], KW_State + i);
}

void ReleaseFaderKeywords()
{
    eSDLKeyword::Release(g_keywords);
    // Has to come before the assignment, which would overwrite the sprite pointer without
    // releasing it.
    DropPicture();
    State() = eFader();
}

} // namespace Fader
} // namespace Scene
