// Cached on-screen text labels: a label is selected by its owner and an
// index (made on first use), given its markup text and drawn at a world
// position on a layer.
//
// The cache of selected labels and their texts lives here; turning a label
// into glyphs is the fonts' part, which installs its drawer when it starts.
// Without a drawer DrawAt queues nothing. An owner that goes away forgets
// its labels. Drawing thread only.
#pragma once

#include <string>

struct Vector3;

namespace Render {
class ePipeline;
}

namespace TextRender {

// Alignment flags of DrawAt.
enum eAlign : int { AlignCentreX = 0x1, AlignCentreY = 0x10, AlignBottom = 0x2 };

void Select(const void* owner, int index);
void SetText(const std::string& markup);
// The selected label at the projected world position.
void DrawAt(Render::ePipeline* context, const Vector3& world, int layer, int flags, float alpha, float scale);
// The selected label's text (empty when none is selected).
const std::string& SelectedText();
void Forget(const void* owner);

using eDrawer = void (*)(Render::ePipeline* context, const std::string& text, const Vector3& world, int layer,
                         int flags, float alpha, float scale);
void SetDrawer(eDrawer drawer);
// No labels, no drawer (tests, exit).
void Reset();

} // namespace TextRender
