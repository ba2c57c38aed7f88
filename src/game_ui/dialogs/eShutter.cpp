/*
 * Paints the two black bars of a letterbox and reports their height. The height is recomputed when
 * the dialog's size changes, and the size is copied from the desktop at creation and on the resize
 * event. Painting reads the stored height and the "on" switch, so a closed shutter still reports a
 * usable height. The free functions find the shutter by name under a page and accept a page
 * without one.
 */
#include "game_ui/dialogs/eShutter.h"

#include "core/eEventMessage.h"
#include "data/eDDABinders.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/ePaintContext.h"
#include "render/sprites/eSprite.h"

#include <algorithm>

namespace GameControl {

namespace {
constexpr int32_t kEventDesktopResized = 136;

eDialog* MakeShutter() { return new eShutter(); }
GUI::eDialogRecord g_record{"shutter_dialog", &MakeShutter};
} // namespace

void eShutter::Describe()
{
    ePictureDialog::Describe();
    DDA::PropertyBool("on", on);
    DDA::PropertyIntReadOnly("frame", m_frame);
    DDA::PropertyBool("is_small", m_small);
}

int32_t eShutter::BarHeight(int32_t width, int32_t height)
{
    // For 1024 x 768 the 16:9 picture is 576 high, which leaves 192 and bars of 96. For 1920 x
    // 1080 nothing is left, and wider screens give a negative number; both fall back to kMinBar.
    const int32_t b = int32_t(float(height) - float(9 * width) / 16.0f) / 2;
    return b >= kMinBar + 1 ? b : kMinBar;
}

void eShutter::OnCreate()
{
    eDialog::OnCreate();
    SetEnabled(false);
    // The bars lie over the scene view: clicks go through to it.
    SetInputFlag(InputHitTest, false);
    SetName("shutter");
    if (GUI::eDesktop* desktop = GUI::GetDesktop())
        SetSize(desktop->Width(), desktop->Height());
    Subscribe(kEventDesktopResized);
    // The bars are plain quads of their own, drawn tinted black: a filled
    // rectangle is a clear of the screen target, which costs the render far
    // more than a quad.
    for (int id : {kTopBar, kBottomBar}) {
        eSprite* bar = CreateSolidSprite();
        AddAnimation(id, bar);
        // Drops the reference held since creation; the pointer is not used after this.
        bar->Release();
    }
}

void eShutter::OnSizeChanged()
{
    ePictureDialog::OnSizeChanged();
    m_frame = BarHeight(Width(), Height());
    // Also true when the computed height happens to equal the minimum.
    m_small = m_frame == kMinBar;
}

void eShutter::OnEvent(eEventMessage& message)
{
    if (message.id == kEventDesktopResized)
        if (GUI::eDesktop* desktop = GUI::GetDesktop())
            SetSize(desktop->Width(), desktop->Height());
    ePictureDialog::OnEvent(message);
}

void eShutter::OnPaint(GUI::ePaintContext& context)
{
    ePictureDialog::OnPaint(context);
    if (!on)
        return;
    // The minimum bar can exceed a very low dialog: at height 50 both bars become 50 high and
    // cover it, and neither starts outside it.
    const int32_t bar = std::min(Frame(), Height());
    if (bar <= 0 || Width() <= 0)
        return;
    DrawAnimation(context, 0, 0, Width(), bar, kTopBar, kBlack);
    DrawAnimation(context, 0, Height() - bar, Width(), bar, kBottomBar, kBlack);
}

eShutter* FindShutter(eDialog* page)
{
    return page ? dynamic_cast<eShutter*>(page->FindDialog("shutter")) : nullptr;
}

void SetShutterOn(eDialog* page, bool on)
{
    if (eShutter* shutter = FindShutter(page))
        if (shutter->on != on) {
            // Repainting is requested only on a real change, so callers may set the same state
            // repeatedly at no cost.
            shutter->on = on;
            shutter->MarkDirty();
        }
}

int32_t ShutterFrame(eDialog* page)
{
    const eShutter* shutter = FindShutter(page);
    return shutter ? shutter->Frame() : 0;
}

bool IsShutterSmall(eDialog* page)
{
    const eShutter* shutter = FindShutter(page);
    return shutter && shutter->IsSmall();
}

void RegisterShutter()
{
    GUI::RegisterDialog(g_record);
}

void ReleaseShutter()
{
    GUI::UnregisterDialog(g_record);
}

} // namespace GameControl
