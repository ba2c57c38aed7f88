/*
 * Turns rectangles relative to the top frame into absolute ones and sends them down one of two
 * paths: pixels written into a sprite's surface, or operations handed to the render pipeline.
 * Rectangle calls go through ClipRect once and pass the absolute result to private helpers, which
 * must not clip again, since that would add the origin twice. The operations read the last frame
 * of m_frames, so pushes and pops have to balance and leave at least one frame. The free functions
 * after them measure and shorten marked-up text, walking it in whole markup units.
 */
#include "gui/ePaintContext.h"

#include "core/eErrors.h"
#include "core/eVector.h"
#include "gui/eDesktop.h"
#include "render/eOperation.h"
#include "render/ePipeline.h"
#include "render/sprites/eSprite.h"
#include "render/eSurface.h"
#include "render/text/eTextLayout.h"
#include "render/text/eTextRender.h"
#include "visuals/eShapeMesh.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace GUI {

namespace {
bool g_warnedScreenText = false;
// The block parameters that stretch a sprite's quad.
constexpr int kScaleX = 8, kScaleY = 9;

Point2i SizeOf(const eIntRect& rect)
{
    return {rect.Width(), rect.Height()};
}

// Coordinates are held within this bound, so that sizes, edges less one and
// insets never leave the int range, whatever rectangles a caller passes.
constexpr int64_t kCoordinateLimit = int64_t(1) << 29;

// Takes 64 bits so that callers can add first and clamp afterwards: 2000000000 + 2000000000
// arrives intact and becomes 536870912 instead of overflowing an int.
int Sane(int64_t value)
{
    return int(std::clamp(value, -kCoordinateLimit, kCoordinateLimit));
}

eIntRect Sane(const eIntRect& rect)
{
    return {Sane(rect.left), Sane(rect.top), Sane(rect.right), Sane(rect.bottom)};
}

eIntRect Moved(const eIntRect& rect, int dx, int dy)
{
    return {Sane(int64_t(rect.left) + dx), Sane(int64_t(rect.top) + dy), Sane(int64_t(rect.right) + dx),
            Sane(int64_t(rect.bottom) + dy)};
}

// Keeps the target's surface locked across several pixel writes (counted,
// so the operations inside lock it again for free).
class eHeldLock
{
public:
    // A null sprite, a missing surface or a failed lock leaves m_surface null, so the destructor
    // unlocks only what was really locked.
    explicit eHeldLock(eSprite* sprite)
        : m_surface(sprite ? sprite->GetSurface() : nullptr)
    {
        if (m_surface && !m_surface->Lock())
            m_surface = nullptr;
    }
    ~eHeldLock()
    {
        if (m_surface)
            m_surface->Unlock();
    }
    // A copy would unlock the same surface a second time.
    eHeldLock(const eHeldLock&) = delete;
    eHeldLock& operator=(const eHeldLock&) = delete;

private:
    eSurface* m_surface;
};

// The pixels of a straight run, inside the bounds only.
void WriteRun(eSurface& surface, const eIntRect& bounds, Point2i start, int length, bool vertical, uint32_t colour)
{
    if (length == 0)
        return;
    // The run as a rectangle one pixel thick, whatever its direction.
    const int from = length > 0 ? 0 : length + 1;
    // The start pixel belongs to the run in both directions: from x = 10 a length of 3 covers 10
    // to 12, and a length of -3 gives offsets -2 to 1, which is 8 to 10.
    const int to = length > 0 ? length : 1;
    eIntRect run = vertical ? eIntRect{start.x, start.y + from, start.x + 1, start.y + to}
                            : eIntRect{start.x + from, start.y, start.x + to, start.y + 1};
    // Cut to the frame and then to the surface itself, because the pixel addresses below are
    // computed without further checks.
    run = Intersection(run, bounds);
    run = Intersection(run, {0, 0, surface.GetTextureWidth(), surface.GetTextureHeight()});
    if (run.IsEmpty())
        return;
    eSurface::eLock lock(surface);
    if (lock.start && lock.bytesPerPixel > 0) {
        // The colour holds four bytes, so no more than that may be copied from it, however wide a
        // pixel is.
        const size_t bytes = size_t(std::min(lock.bytesPerPixel, 4));
        for (int y = run.top; y < run.bottom; ++y) {
            // Widened before multiplying, so that row times pitch is not computed in int.
            uint8_t* at = lock.start + int64_t(y) * lock.pitch + int64_t(run.left) * lock.bytesPerPixel;
            for (int x = run.left; x < run.right; ++x, at += lock.bytesPerPixel)
                std::memcpy(at, &colour, bytes);
        }
    }
    surface.Unlock();
}

// A plain function, so that its address can be given to the text system; it forwards to the member
// and skips the picture when there is no context.
void DrawPictureThroughContext(ePaintContext* context, eSprite& picture, const Point2i& position)
{
    if (context)
        context->DrawPictureAt(picture, position);
}
} // namespace

ePaintContext::ePaintContext(Render::ePipeline* context, int layer, const Point2i& screenSize)
    : m_context(context)
    , m_layer(layer)
{
    const eIntRect whole{0, 0, screenSize.x, screenSize.y};
    m_frames.push_back({whole, whole, nullptr, 0});
}

// No pipeline is set here, so whatever takes the screen path on such a context draws nothing.
ePaintContext::ePaintContext(eSprite& target)
{
    const eIntRect& source = target.GetSourceRect();
    m_frames.push_back({source, source, &target, 0});
}

void ePaintContext::ResetWarnings()
{
    g_warnedScreenText = false;
}

void ePaintContext::PushClip(const eIntRect& rect, uint8_t screenFlag)
{
    // A copy, not a reference: push_back may move the frames to new storage. The sprite is
    // inherited from the frame below.
    eFrame frame = m_frames.back();
    // The screen rectangle is moved but not clamped, while the target one is clamped to the
    // parent. With the parent's screen corner at (100, 50), a left edge of -10 gives 90 on screen
    // but 0 within the parent's target. Both must be worked out before the push, while the parent
    // is still the top frame.
    frame.screen = Moved(Sane(rect), m_frames.back().screen.left, m_frames.back().screen.top);
    frame.target = ClipRect(rect, 2);
    frame.screenFlag = screenFlag;
    m_frames.push_back(frame);
}

void ePaintContext::PushTarget(eSprite& sprite)
{
    eFrame frame = m_frames.back();
    // The screen rectangle stays that of the frame below; only the target side changes.
    frame.target = sprite.GetSourceRect();
    frame.sprite = &sprite;
    // An inherited flag would send the drawing to the screen instead of into this sprite.
    frame.screenFlag = 0;
    m_frames.push_back(frame);
}

// Popping the last frame returns 1 and leaves the stack empty; after that no operation that reads
// the top frame may be called.
int ePaintContext::Pop()
{
    const int count = int(m_frames.size());
    if (count > 0)
        m_frames.pop_back();
    return count;
}

eIntRect ePaintContext::GetClientRect() const
{
    const eIntRect& active = Active(m_frames.back());
    return {0, 0, active.Width(), active.Height()};
}

eSprite* ePaintContext::GetTarget() const
{
    const eFrame& top = m_frames.back();
    return DrawsIntoTarget(top) ? top.sprite : nullptr;
}

// Example: with an active rectangle of (20, 30, 120, 80), which is 100 by 50, the input (-5, 10,
// 150, 60) is clamped to (0, 10, 100, 50) and in mode 0 moved to (20, 40, 120, 80). Each edge is
// clamped on its own, so a rectangle given backwards stays backwards, which DrawLine needs for
// lines running left or up.
eIntRect ePaintContext::ClipRect(const eIntRect& rect, int mode) const
{
    const eFrame& top = m_frames.back();
    const eIntRect& active = Active(top);
    // An inverted active rectangle counts as empty, since std::clamp requires an upper bound not
    // below the lower one.
    const int width = std::max(active.Width(), 0), height = std::max(active.Height(), 0);
    const eIntRect clamped{std::clamp(rect.left, 0, width), std::clamp(rect.top, 0, height),
                           std::clamp(rect.right, 0, width), std::clamp(rect.bottom, 0, height)};
    const eIntRect& origin = mode == 1 ? top.screen : mode == 2 ? top.target : active;
    return Moved(clamped, origin.left, origin.top);
}

// The position is moved by the frame's origin but not clamped, so a picture may start left of or
// above the frame.
void ePaintContext::DrawPictureAt(eSprite& sprite, const Point2i& position)
{
    const eFrame& top = m_frames.back();
    if (DrawsIntoTarget(top)) {
        // BlitTo measures from the target's source corner and pivot.
        const eIntRect& source = top.sprite->GetSourceRect();
        const Point2i& pivot = top.sprite->GetPivot();
        // The target rectangle is in surface pixels and already includes the source corner, so the
        // corner is taken off again. Position 3, target left 10, source left 4 and pivot 1 give 3
        // + 10 - 4 - 1 = 8.
        sprite.BlitTo(*top.sprite, {position.x + top.target.left - source.left - pivot.x,
                                    position.y + top.target.top - source.top - pivot.y});
        return;
    }
    if (m_context)
        sprite.DrawAt(m_context, m_layer, {position.x + top.screen.left, position.y + top.screen.top});
}

void ePaintContext::FillRect(const eIntRect& rect, uint32_t colour)
{
    eIntRect area = ClipRect(rect, 0);
    const eFrame* targetFrame = nullptr;
    // Looks down the whole stack for the nearest frame that draws into a sprite, whereas pictures
    // and lines ask only the top one. Testing before the decrement lets the unsigned index reach 0
    // without wrapping.
    for (size_t i = m_frames.size(); i-- > 0;) {
        if (DrawsIntoTarget(m_frames[i])) {
            targetFrame = &m_frames[i];
            break;
        }
    }
    if (targetFrame) {
        area = Intersection(area, targetFrame->target);
        eSurface* surface = targetFrame->sprite->GetSurface();
        if (!area.IsEmpty() && surface)
            surface->Fill(area, colour);
        return;
    }
    // The bottom frame holds the whole screen, so nothing beyond it is filled.
    area = Intersection(area, m_frames.front().screen);
    if (area.IsEmpty() || !m_context)
        return;
    // On screen a fill is a tinted quad, blended like any picture: a clear of
    // the screen target would replace the scene's pixels, so a translucent
    // face came out opaque (and a clear costs the render far more).
    if (eDesktop* desktop = GetDesktop()) {
        if (eSprite* quad = desktop->SolidQuad()) {
            quad->RebuildVertices();
            const Point2i size = SizeOf(quad->VisibleRect());
            if (size.x > 0 && size.y > 0) {
                // The quad belongs to the desktop and is used again by later fills, so scale and
                // colour are set each time. The scale is area over quad size: 200 pixels from a
                // quad 4 wide need 50. The size test above keeps this from dividing by zero.
                quad->SetBlockParam(kScaleX, float(area.Width()) / float(size.x));
                quad->SetBlockParam(kScaleY, float(area.Height()) / float(size.y));
                quad->SetColor(colour);
                quad->DrawAt(m_context, m_layer, {area.left, area.top});
                return;
            }
        }
    }
    // Reached only without a desktop, without its quad, or when the quad has no size.
    auto* clear = new Render::eClearRect();
    clear->layer = m_layer;
    clear->left = area.left;
    clear->top = area.top;
    clear->right = area.right;
    clear->bottom = area.bottom;
    clear->colour = colour;
    clear->Submit(*m_context);
}

void ePaintContext::Fill(uint32_t colour)
{
    const eIntRect& screen = m_frames.back().screen;
    FillRect({0, 0, screen.Width(), screen.Height()}, colour);
}

void ePaintContext::DrawRun(const Point2i& start, int length, bool vertical, uint32_t colour)
{
    const eFrame& top = m_frames.back();
    if (DrawsIntoTarget(top)) {
        if (eSurface* surface = top.sprite->GetSurface())
            WriteRun(*surface, top.target, start, length, vertical, colour);
        return;
    }
    if (!m_context || length == 0)
        return;
    const Vector3 to = vertical ? Vector3(float(start.x), float(start.y + length), 0.0f)
                                : Vector3(float(start.x + length), float(start.y), 0.0f);
    eShapeMesh::DrawLine(m_context, Vector3(float(start.x), float(start.y), 0.0f), to, colour, m_layer);
}

void ePaintContext::DrawHLine(const Point2i& start, int length, uint32_t colour)
{
    // Start and length are each held to 2^29, so their sum in DrawRun and WriteRun stays within
    // int.
    DrawRun({Sane(start.x), Sane(start.y)}, Sane(length), false, colour);
}

void ePaintContext::DrawVLine(const Point2i& start, int length, uint32_t colour)
{
    DrawRun({Sane(start.x), Sane(start.y)}, Sane(length), true, colour);
}

void ePaintContext::FrameHalf(const eIntRect& rect, uint32_t colour, int which)
{
    const int width = rect.Width(), height = rect.Height();
    if (which == 0) {
        DrawHLine({rect.left, rect.top}, width, colour);
        DrawVLine({rect.left, rect.top}, height, colour);
    } else {
        // Starts on the last pixel inside and runs backwards. For (10, 20, 14, 23) that is (13,
        // 22) with lengths -4 and -3, covering x 10 to 13 and y 20 to 22. The two halves share the
        // top right and bottom left pixels, so the half drawn later decides their colour.
        DrawHLine({rect.right - 1, rect.bottom - 1}, -width, colour);
        DrawVLine({rect.right - 1, rect.bottom - 1}, -height, colour);
    }
}

void ePaintContext::DrawFrameHalf(const eIntRect& rect, uint32_t colour, int which)
{
    FrameHalf(ClipRect(rect, 0), colour, which);
}

void ePaintContext::DrawLine(const eIntRect& points, uint32_t colour)
{
    const eIntRect line = ClipRect(points, 0);
    if (DrawsIntoTarget(m_frames.back())) {
        // The end point itself is not written into a target: from 2 to 6 gives the pixels 2 to 5,
        // and a line whose ends coincide draws nothing.
        if (line.top == line.bottom)
            DrawHLine({line.left, line.top}, line.right - line.left, colour);
        else if (line.left == line.right)
            DrawVLine({line.left, line.top}, line.bottom - line.top, colour);
        return;
    }
    if (m_context)
        eShapeMesh::DrawLine(m_context, Vector3(float(line.left), float(line.top), 0.0f),
                             Vector3(float(line.right), float(line.bottom), 0.0f), colour, m_layer);
}

void ePaintContext::DrawLineXY(const Point2i& from, const Point2i& to, uint32_t colour)
{
    DrawLine({from.x, from.y, to.x, to.y}, colour);
}

void ePaintContext::RectOutline(const eIntRect& rect, uint32_t colour)
{
    if (!DrawsIntoTarget(m_frames.back())) {
        if (m_context && !rect.IsEmpty())
            eShapeMesh::DrawIntRect(m_context, rect, colour, m_layer);
        return;
    }
    // Needed because FrameHalf does not test for it: a rectangle of no width but some height would
    // still get its vertical runs.
    if (rect.IsEmpty())
        return;
    // Held around all four runs, so the surface is not locked and released for each of them.
    eHeldLock lock(m_frames.back().sprite);
    FrameHalf(rect, colour, 0);
    FrameHalf(rect, colour, 1);
}

void ePaintContext::DrawRect(const eIntRect& rect, uint32_t colour)
{
    RectOutline(ClipRect(rect, 0), colour);
}

// Example: 0xFF4080C0 becomes 0xFF80FFFF when light, as the two lower channels stop at 255, and
// 0xFF204060 when dark.
uint32_t BevelShade(uint32_t colour, bool light)
{
    uint32_t out = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t channel = colour >> shift & 0xFF;
        out |= (light ? std::min<uint32_t>(channel * 2, 255) : channel / 2) << shift;
    }
    return out;
}

void ePaintContext::DrawBevel(const eIntRect& given, uint32_t colour, uint32_t flags)
{
    const eIntRect rect = Sane(given);
    const uint32_t dark = BevelShade(colour, false), light = BevelShade(colour, true);
    // On screen GetTarget is null and the lock does nothing.
    eHeldLock lock(GetTarget());
    if (flags & BevelEtched) {
        // One pixel short on the right and bottom, so that the light outline, shifted by (1, 1),
        // still ends inside the rectangle. It is drawn second and covers the dark one where they
        // cross.
        const eIntRect inner{rect.left, rect.top, rect.right - 1, rect.bottom - 1};
        DrawRect(inner, dark);
        DrawRect(Moved(inner, 1, 1), light);
    } else {
        const eIntRect clipped = ClipRect(rect, 0);
        if (!clipped.IsEmpty()) {
            const bool sunken = (flags & BevelSunken) != 0;
            // Dark goes to the top and left when sunken, otherwise to the bottom and right. Light
            // is drawn last and takes the two corner pixels that the halves share.
            FrameHalf(clipped, dark, sunken ? 0 : 1);
            FrameHalf(clipped, light, sunken ? 1 : 0);
        }
    }
    if (flags & BevelFill) {
        // A low byte of 0 leaves a one-pixel edge unfilled; 1 leaves two pixels, the thickness of
        // an etched frame.
        const int n = int(flags & 0xFF) + 1;
        FillRect({rect.left + n, rect.top + n, rect.right - n, rect.bottom - n}, colour);
    }
}

void ePaintContext::DrawText(const std::string& text, const std::string& initialTags)
{
    eSprite* target = GetTarget();
    if (!target) {
        // Text widgets are buffered; on screen there is nothing to draw into.
        if (!g_warnedScreenText) {
            // Shared by all contexts, so one widget painting on screen every frame does not flood
            // the log.
            g_warnedScreenText = true;
            Core::LogWarning(__FILE__, __LINE__, "Marked-up text is drawn only into a dialog buffer: \"" + text + "\"");
        }
        return;
    }
    Text::eLayout layout;
    layout.Begin(initialTags.c_str());
    // Clipping the client rectangle yields the whole active rectangle in surface pixels, which is
    // what the layout draws into.
    layout.Layout(text).Draw(*target, ClipRect(GetClientRect(), 0));
}

Point2i MeasureText(const std::string& text, const std::string& initialTags)
{
    Text::eLayout layout;
    layout.Begin(initialTags.c_str());
    return layout.Layout(text).Measure(false);
}

int TextLineHeight(const std::string& initialTags)
{
    Text::eLayout layout;
    layout.Begin(initialTags.c_str());
    return layout.LineHeight();
}

int TextAdvance(uint8_t code, const std::string& initialTags)
{
    Text::eLayout layout;
    layout.Begin(initialTags.c_str());
    return layout.Advance(code);
}

std::string MarkupLiteral(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '<')
            out += '<';
    }
    return out;
}

// The index must lie inside the text. The result is at least 1 and never runs past the end, so a
// loop adding it always finishes. "<b>x" gives 3, then 1.
size_t MarkupUnitLength(const std::string& text, size_t i)
{
    if (text[i] != '<')
        return 1;
    // Tested before looking for '>', or the doubled '<' of "<<b>" would be taken for the start of
    // a tag.
    if (i + 1 < text.size() && text[i + 1] == '<')
        return 2;
    const size_t close = text.find('>', i);
    return close == std::string::npos ? text.size() - i : close - i + 1;
}

size_t CountMarkupUnits(const std::string& text)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += MarkupUnitLength(text, i))
        ++count;
    return count;
}

void DropMarkupUnit(std::string& text, int mode)
{
    // Whole units only: a lone '<' left of a "<<" or half a tag would start
    // a tag of its own in the layout.
    const size_t count = CountMarkupUnits(text);
    if (count == 0)
        return;
    // Of five units, a negative mode picks the first (0), mode 0 the third (2) and other modes the
    // last (4).
    const size_t target = mode < 0 ? 0 : mode == 0 ? count / 2 : count - 1;
    size_t i = 0;
    // Unit borders are known only by walking from the front, so even the last unit is reached this
    // way.
    for (size_t unit = 0; unit < target; ++unit)
        i += MarkupUnitLength(text, i);
    text.erase(i, MarkupUnitLength(text, i));
}

void FitText(std::string& text, int width, const std::string& initialTags, int mode, const char* ellipsis)
{
    Text::eLayout layout;
    layout.Begin(initialTags.c_str());
    auto measure = [&](const std::string& s) {
        // Each layout starts from the initial tags again.
        layout.Begin(initialTags.c_str());
        return layout.Layout(s).Measure(false).x;
    };
    // A text that already fits is left alone and gets no ellipsis.
    if (measure(text) <= width)
        return;
    const std::string dots = ellipsis ? ellipsis : "..";
    // Room for the ellipsis is set aside first: a width of 50 with dots 6 wide leaves 44. When the
    // dots alone are too wide this is negative, and the loop normally empties the text.
    const int available = width - (dots.empty() ? 0 : measure(dots));
    while (!text.empty() && measure(text) > available)
        DropMarkupUnit(text, mode);
    // An emptied text stays empty; the ellipsis is not shown by itself.
    if (dots.empty() || text.empty())
        return;
    if (mode < 0) {
        text.insert(0, dots);
    } else if (mode == 0) {
        // Between two units, as near the middle as they fall.
        const size_t half = (CountMarkupUnits(text) + 1) / 2;
        // With five units left the dots go after the third, with four after the second.
        size_t i = 0;
        for (size_t unit = 0; unit < half; ++unit)
            i += MarkupUnitLength(text, i);
        text.insert(i, dots);
    } else {
        text += dots;
    }
}

void StripLeadingTags(std::string& text)
{
    if (text.size() < 2 || text[0] != '<')
        return;
    const size_t close = text.find('>', 1);
    // One group goes per call: "<a><b>x" becomes "<b>x". A tag that is never closed leaves the
    // text unchanged.
    if (close != std::string::npos)
        text.erase(0, close + 1);
}

void InstallPictureDrawer()
{
    TextRender::SetPictureDrawer(&DrawPictureThroughContext);
}

} // namespace GUI
