/*
 * Draws an entity's bar as an outline plus a fill, the fill coming from one sprite shared through
 * a file-wide reference count. Show sets a deadline; Draw projects the entity's position, derives
 * fill and colour from the fraction, and reports whether the deadline is still ahead. The fill
 * needs a held sprite reference, the outline does not.
 */
#include "entity/physics/eStatusBar.h"

#include "core/eErrors.h"
#include "core/eQuantControl.h"
#include "core/eRectPacker.h"
#include "core/eVector.h"
#include "entity/eGameEntity.h"
#include "geometry/eMatrix.h"
#include "render/eLayer.h"
#include "render/sprites/eSprite.h"
#include "visuals/eShapeMesh.h"

#include <algorithm>
#include <cmath>

namespace {

eSprite* g_sprite = nullptr;
int g_references = 0;
constexpr int kMaxReferences = 65535;

} // namespace

namespace Entity {

void eStatusBar::Show(int32_t durationMs)
{
    // Replaces the old deadline, so a shorter duration can end a bar sooner.
    m_deadline = GetGameTime() + durationMs;
}

float eStatusBar::VisibleFraction(float fraction)
{
    // NaN passes through the clamp, hence the self-comparison next.
    float f = std::clamp(fraction, 0.0f, 1.0f);
    if (!(f == f))
        f = 0.0f; // no number draws an empty bar
    if (f > 0.005f && f < 0.07f)
        f = 0.07f;
    return f;
}

uint32_t eStatusBar::ColourOf(float f)
{
    // Limits belong to the upper colour: exactly 0.3 is yellow, 0.6 green.
    if (f < 0.3f)
        return kRed;
    if (f < 0.6f)
        return kYellow;
    return kGreen;
}

bool eStatusBar::Draw(Render::ePipeline* context, eGameEntity& entity, float fraction)
{
    const Vector3 point = Render::ScreenPointOnLayer(context, entity.GetPosition(), kLayer);
    const float w = std::clamp(entity.GetSize(), kMinWidth, kMaxWidth);
    const float f = VisibleFraction(fraction);
    const uint32_t colour = ColourOf(f);
    // A point on the camera's plane projects without bound: no bar this frame.
    if (std::fabs(point.x) < 1.0e8f && std::fabs(point.y) < 1.0e8f) {
        const float x = point.x;
        const float y = point.y;
        eIntRect rect;
        // The 1.0e8 bound keeps these conversions within int range.
        rect.left = int(x - w / 2.0f);
        rect.top = int(y + w / 2.0f);
        rect.right = int(x - w / 2.0f + w);
        rect.bottom = int(y + w / 2.0f + float(kHeight));
        eShapeMesh::DrawIntRect(context, rect, colour, kLayer, Matrix34::Identity);
        if (eSprite* sprite = g_sprite) {
            sprite->RebuildVertices();
            // Fill width in whole pixels from the truncated left edge: x 100.5, w 41, f 0.5 give
            // 100 - 80 = 20.
            sprite->SetBlockParam(8, float(int(f * w + x - w / 2.0f) - rect.left));
            sprite->SetBlockParam(9, float(rect.bottom - rect.top));
            sprite->SetColor(colour);
            sprite->DrawAt(context, kLayer, {rect.left, rect.top});
        }
    }
    // Tested after drawing, so the call returning false may still have drawn.
    return GetGameTime() < m_deadline;
}

eSprite* eStatusBar::AcquireSprite()
{
    if (g_references >= kMaxReferences - 1)
        Core::RaiseFatalError("eStatusBar", __LINE__, "Reference count overflow");
    if (g_references++ == 0) {
        g_sprite = CreateSolidSprite();
    }
    return g_sprite;
}

void eStatusBar::ReleaseSprite()
{
    // A release at zero changes nothing.
    if (g_references > 0 && --g_references == 0) {
        g_sprite->Release();
        g_sprite = nullptr;
    }
}

int eStatusBar::SpriteReferences()
{
    return g_references;
}

} // namespace Entity
