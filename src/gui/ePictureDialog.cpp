// The plain picture dialog, fitting a picture into its parent, and the fade overlay.
#include "gui/eFXDialog.h"

#include "gui/eDesktop.h"
#include "gui/ePaintContext.h"
#include "render/eLayer.h"
#include "render/sprites/eSprite.h"

#include <algorithm>

Point2i ePictureDialog::GetPictureSize()
{
    return GUI::eFXViewer::GetNaturalSize();
}

void ePictureDialog::FitToParent(int mode, const Point2i& margin)
{
    eDialog* parent = Parent();
    if (!parent)
        return;
    const Point2i target{parent->Width() + margin.x, parent->Height() + margin.y};
    const Point2i size = GUI::FitSize(target, GetPictureSize(), mode);
    if (size != Size())
        SetSize(size.x, size.y);
    if (X() != kCentre || Y() != kCentre)
        SetPosition(kCentre, kCentre);
}

namespace GUI {

ePictureDialog* NewPictureDialog(eDialog* parent, const std::string& path, const Point2i& position)
{
    auto* picture = new ePictureDialog();
    picture->OnCreate();
    picture->SetParent(parent);
    picture->SetInputFlag(eDialog::InputHitTest, false);
    if (!path.empty())
        picture->SetPicture(0, path, 0);
    picture->SetPosition(position);
    return picture;
}

namespace {
// SetBlockParam channels that scale x and y.
constexpr int kScaleX = 8, kScaleY = 9;
} // namespace

eFadeDialog::eFadeDialog()
    : m_sprite(eRefPtr<eSprite>::Adopt(CreateSolidSprite()))
{
}

eFadeDialog::~eFadeDialog() = default;

uint8_t eFadeDialog::Alpha() const
{
    // A fade that is no number (NaN) dims nothing rather than converting
    // an undefined value.
    const float c = 1.0f - m_fade;
    return c > 0.0f ? uint8_t(std::min(c, 1.0f) * 255.0f) : uint8_t(0);
}

void eFadeDialog::OnPaint(ePaintContext& context)
{
    eDialog* desktop = GetDesktop();
    const Point2i size = desktop ? desktop->Size() : GetScreenSize();
    eSprite& sprite = *m_sprite;
    sprite.RebuildVertices();
    sprite.SetBlockParam(kScaleX, float(size.x));
    sprite.SetBlockParam(kScaleY, float(size.y));
    sprite.SetColor(kColour);
    sprite.SetAlpha(Alpha());
    // The screen's origin, whatever the dialog's own position.
    if (context.GetRenderContext())
        sprite.DrawAt(context.GetRenderContext(), Render::LayerDialog, {0, 0});
}

eFadeDialog* CreateFadeDialog(eDialog* parent, float fade)
{
    auto* dialog = new eFadeDialog();
    dialog->m_fade = fade;
    dialog->SetParent(parent);
    dialog->OnCreate();
    return dialog;
}

} // namespace GUI
