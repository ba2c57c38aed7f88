// What every dialog paints through: a stack of frames and the drawing operations.
//
// A frame holds a screen rectangle, the same area in a target sprite's
// surface pixels, the target (or none) and a screen flag. A frame draws into
// its target when it has one and the flag is clear; its active rectangle is
// then the target rectangle, otherwise the screen rectangle. Coordinates
// given to the operations are relative to the top frame's active rectangle
// and are clamped into it. Into a target, pixels are written by the
// processor into the locked surface (colours as they are, no blending);
// on screen, operations are queued on the context's render layer.
// Marked-up text is drawn only into a target: on screen DrawText draws
// nothing (one warning per run). Lines and rectangles never write a pixel
// outside the top frame's target rectangle or the surface. A context lives
// for one paint pass; main thread.
#pragma once

#include "core/eRectPacker.h"
#include "core/tPoint2.h"

#include <cstdint>
#include <string>
#include <vector>

class eSprite;
class eSurface;

namespace Render {
class ePipeline;
}

namespace GUI {

class ePaintContext
{
public:
    struct eFrame
    {
        eIntRect screen;
        eIntRect target;
        eSprite* sprite = nullptr;
        uint8_t screenFlag = 0;
    };
    // Bevel flags: the low byte is the fill inset less one.
    static constexpr uint32_t BevelSunken = 0x1000;
    static constexpr uint32_t BevelEtched = 0x2000;
    static constexpr uint32_t BevelFill = 0x4000;

    // One frame over the whole screen, drawing on the layer of the pipeline.
    ePaintContext(Render::ePipeline* context, int layer, const Point2i& screenSize);
    // One frame over the sprite's source rectangle, drawing into it (layer -1).
    explicit ePaintContext(eSprite& target);

    // The rectangle (in the top frame's coordinates) becomes the new top;
    // with the screen flag set it draws on screen even inside a target.
    void PushClip(const eIntRect& rect, uint8_t screenFlag);
    // The sprite's source rectangle becomes the target of the new top.
    void PushTarget(eSprite& sprite);
    // The number of frames before popping; nothing is popped from an empty stack.
    int Pop();

    // (0, 0, width, height) of the top frame's active rectangle.
    eIntRect GetClientRect() const;
    // The top frame's target, null when it draws on screen.
    eSprite* GetTarget() const;
    // Clamped into the top frame's active rectangle, then moved by the origin
    // of its screen rectangle (1), target rectangle (2) or active one (0).
    eIntRect ClipRect(const eIntRect& rect, int mode) const;

    void DrawPictureAt(eSprite& sprite, const Point2i& position);
    void FillRect(const eIntRect& rect, uint32_t colour);
    void Fill(uint32_t colour);
    // From an absolute point (surface or screen pixels) |length| pixels
    // right (down), or left (up) for a negative length.
    void DrawHLine(const Point2i& start, int length, uint32_t colour);
    void DrawVLine(const Point2i& start, int length, uint32_t colour);
    // 0: the top and left edges; otherwise the bottom and right ones.
    void DrawFrameHalf(const eIntRect& rect, uint32_t colour, int which);
    // From (left, top) to (right, bottom); into a target only straight lines.
    void DrawLine(const eIntRect& points, uint32_t colour);
    void DrawLineXY(const Point2i& from, const Point2i& to, uint32_t colour);
    void DrawRect(const eIntRect& rect, uint32_t colour);
    void DrawBevel(const eIntRect& rect, uint32_t colour, uint32_t flags);
    // Laid out with the initial tags over the whole active rectangle, with its alignment.
    void DrawText(const std::string& text, const std::string& initialTags);

    Render::ePipeline* GetRenderContext() const { return m_context; }
    int GetLayer() const { return m_layer; }
    size_t FrameCount() const { return m_frames.size(); }
    const eFrame& Top() const { return m_frames.back(); }

    // Tests: the warning of text on screen may come again.
    static void ResetWarnings();

private:
    bool DrawsIntoTarget(const eFrame& frame) const { return frame.sprite && frame.screenFlag == 0; }
    const eIntRect& Active(const eFrame& frame) const
    {
        return DrawsIntoTarget(frame) ? frame.target : frame.screen;
    }
    // A straight run of DrawHLine or DrawVLine.
    void DrawRun(const Point2i& start, int length, bool vertical, uint32_t colour);
    // The rectangle already clipped and moved: both halves of a frame.
    void FrameHalf(const eIntRect& rect, uint32_t colour, int which);
    void RectOutline(const eIntRect& rect, uint32_t colour);

    std::vector<eFrame> m_frames;
    Render::ePipeline* m_context = nullptr;
    int m_layer = -1;
};

// The shades of a bevel: each colour channel halved (dark) or doubled up
// to 255 (light), alpha kept.
uint32_t BevelShade(uint32_t colour, bool light);

// The text functions: each lays the text out with a layout of its own begun
// with the initial tags.
Point2i MeasureText(const std::string& text, const std::string& initialTags);
int TextLineHeight(const std::string& initialTags);
int TextAdvance(uint8_t code, const std::string& initialTags);
// Shortens the text to the width with the ellipsis (".." for null): mode -1
// takes characters from the front, 0 from the middle, 1 from the end (any
// other mode as 1).
void FitText(std::string& text, int width, const std::string& initialTags, int mode, const char* ellipsis);
// A plain text as markup that shows it as it is: every '<' doubled.
std::string MarkupLiteral(const std::string& text);
// The length of the markup unit at i: "<<", a whole tag group (the rest of
// the text when it is not closed), or one character; lines never split one.
size_t MarkupUnitLength(const std::string& text, size_t i);
// The markup units of a text ("<<", a tag, or one character) and the removal
// of one whole unit from the end (mode 1), the front (-1) or the middle (0).
size_t CountMarkupUnits(const std::string& text);
void DropMarkupUnit(std::string& text, int mode);
// Removes a first tag group "<...>" from a text of two or more characters.
void StripLeadingTags(std::string& text);

// Installs the context as the text system's way of drawing its labels into dialogs.
void InstallPictureDrawer();

} // namespace GUI
