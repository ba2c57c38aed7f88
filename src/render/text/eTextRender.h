// The text system: its start and end, cached text labels and the shared
// surfaces of small dialogs.
//
// A label is selected by its owner (by identity) and an index, made empty on
// first use, rendered on the CPU into a rectangle of a 512 x 512 page of the
// "text_buffer" pool only when its text changes, and drawn from there as one
// sprite by DrawAt or DrawInDialog once per frame; a label not drawn during
// a frame is evicted at that frame's EndFrame and its rectangle returned.
// Small GUI dialogs reserve rectangles of the "dialog_buffer" pool as their
// drawing surfaces. A label larger than a page, and a draw without a current
// or rendered label, draw nothing with a warning. Pages live until Shutdown.
// Main thread only; nothing is locked.
#pragma once

#include "core/eRectPacker.h"
#include "core/tPoint2.h"

#include <cstdint>
#include <string>

class eSprite;
struct Vector3;

namespace GUI {
class ePaintContext;
}
namespace Render {
class ePipeline;
}

namespace TextRender {

// Alignment flags: low four bits 0 left, 1 centre, 2 right of the anchor;
// bits 4-7 0 top, 1 centre, 2 bottom (0x21: centred above the point).
enum eAlign : int {
    AlignLeft = 0x00,
    AlignCentreX = 0x01,
    AlignRight = 0x02,
    AlignTop = 0x00,
    AlignCentreY = 0x10,
    AlignBottom = 0x20,
};

inline constexpr int kPageSide = 512;

// Fonts, effect layers; "No fonts found in /interface/font" is fatal.
void Startup();
// Every label, dialog record and page, then the fonts and the layers.
void Shutdown();
// The fonts again after the resource tree changed; labels render anew.
void ReleaseFonts();
void ReloadFonts();

// Finds or makes the label and makes it current; true while it has not
// been rendered.
bool Select(const void* owner, int index);
// Renders the current label when the text differs from its own.
void SetText(const std::string& markup);
// The current label at the world point projected into the layer, aligned by
// the flags, with the alpha and the uniform scale; no label is current after.
void DrawAt(Render::ePipeline* context, const Vector3& world, int layer, int flags, float alpha, float scale);
// The pixel rectangle the current label takes when DrawAt draws it with the
// same arguments; false without a rendered label or off the screen. The
// label stays current.
bool PlacedRect(const Render::ePipeline* context, const Vector3& world, int layer, int flags, eIntRect& out);
// The current label through a paint context at a pixel position.
void DrawInDialog(GUI::ePaintContext* context, const Point2i& position, int flags);
// Once per drawn frame: labels not drawn since the last call go.
void EndFrame();
// Labels of an owner that goes away.
void Forget(const void* owner);

// The GUI's way of putting a picture on its paint context; installed by the
// GUI, which lies above the renderer.
using ePictureDrawer = void (*)(GUI::ePaintContext* context, eSprite& picture, const Point2i& position);
void SetPictureDrawer(ePictureDrawer drawer);

// A rectangle of the "dialog_buffer" pool for a dialog smaller than a page:
// a new sprite (the caller's reference) sharing the page's surface, blended
// by the flags' blend bits, its source and frame the reserved rectangle.
// Null (with a warning) for a size that no page holds.
eSprite* ReserveDialogSurface(const void* dialog, int width, int height, uint32_t spriteFlags);
void ReleaseDialogSurface(const void* dialog);

// "r_storeTextRenderSurfaces": every page of both pools as
// "screenshots/<pool><i>.bmp" in the user folder; false when one could not
// be written (reported, the file left as it was).
bool StoreSurfaces();

// For tests and diagnostics.
struct eLabelInfo
{
    std::string text;
    eIntRect rect;
    int page = -1; // index in the "text_buffer" pool, -1 without one
    int lastDrawn = -1;
};
bool FindLabel(const void* owner, int index, eLabelInfo& info);
int LabelCount();
int PageCount(bool dialogPool);
eSprite* Page(bool dialogPool, int index);
int FrameCounter();

} // namespace TextRender
