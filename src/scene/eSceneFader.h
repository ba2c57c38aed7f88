// The scene fader: one colour over the whole screen, faded in and out.
//
// Mission scripts black the screen out before a cut and bring the picture
// back ("fade"). Start fades from the picture (level 1) towards the colour
// (level 0) over a duration; once covered the player's selection gets the
// unlock command (written into the interface stream for the next quant) and
// the state is "on"; Stop fades back to the picture and ends "off". The
// drawn opacity is 1 - level. It lives for one scene: reset at the scene's
// creation (with a new solid picture), stepped by the scene quant while
// active, drawn by the draw pass while active, its picture released in the
// scene's destruction; a saved game holds it in the game file's "Fader"
// block (State, Start, Duration, Color), so a load resumes a running fade.
// One scene-wide instance. Main thread.
#pragma once

#include <cstdint>

class eSDLReader;
class eSDLWriter;
class eSprite;
class eSDLKeyword;

namespace Render {
class ePipeline;
}

namespace Scene {
namespace Fader {

enum eState : int32_t { StateUnknown = -1, StateOff = 0, StateStart = 1, StateOn = 2, StateStop = 3 };
enum eKeyword : int32_t { KW_State = 51, KW_Start = 52, KW_Duration = 53, KW_Color = 54 };
constexpr uint32_t kDefaultColour = 0xFF000000u;
constexpr int kLayer = 20;

void Reset();
// Nothing for a duration that is not positive.
void Start(float seconds, uint32_t colour);
void Stop(float seconds);
bool IsActive();
bool IsCovered();
void Quant();
// The viewport's width and height; nothing without a picture.
void Draw(Render::ePipeline* pipeline, int width, int height);
void Release();

// "{Fader ...}": the four values outside "off", else nothing inside.
void Write(eSDLWriter& writer);
// The sub-blocks of an opened "Fader" block; the caller reads its end.
void Read(eSDLReader& reader);

int32_t GetState();
float GetLevel();
int32_t GetStartTime();
float GetDuration();
uint32_t GetColour();
eSprite* GetPicture();
// The opacity Draw gives the picture: trunc(255 x (1 - level)).
uint8_t GetAlpha();

// "off", "start", "on", "stop"; null for another state.
const char* StateName(int32_t state);
// Without regard to case; StateUnknown for another name.
int32_t StateFromName(const char* name);

// The fader's keyword list.
void RegisterFaderKeywords();
const eSDLKeyword* FaderKeywords();
void ReleaseFaderKeywords();

} // namespace Fader
} // namespace Scene
