// Dialogs drawn by a picture viewer: eFXDialog<T> turns a dialog class T
// into one that paints its viewer's current picture instead of T's
// painting, is hit only where both T's test and the viewer's mask agree,
// and is at least as large as its largest picture.
//
// The viewer comes after all of T's bases and is destroyed before T's part.
// ePictureDialog is the plain picture; eFadeDialog the full-screen dimming
// overlay that modal boxes put behind themselves. Main thread.
#pragma once

#include "core/eReferenced.h"
#include "gui/eDialog.h"
#include "gui/eFXViewer.h"

#include <algorithm>

class eSprite;

template <class T>
class eFXDialog : public T, public GUI::eFXViewer
{
public:
    eFXDialog() { SetOwner(this); }

    using T::Draw;
    using GUI::eFXViewer::Draw;

    void OnPaint(GUI::ePaintContext& context) override { GUI::eFXViewer::Draw(context); }
    bool HitTest(const Point2i& point) override { return T::HitTest(point) && GUI::eFXViewer::HitTest(point); }
    Point2i GetNaturalSize() override
    {
        const Point2i base = T::GetNaturalSize();
        const Point2i pictures = GUI::eFXViewer::GetNaturalSize();
        return {std::max(base.x, pictures.x), std::max(base.y, pictures.y)};
    }
};

class ePictureDialog : public eFXDialog<eDialog>
{
public:
    // The viewer's natural size.
    virtual Point2i GetPictureSize();
    // The size fitted (GUI::FitSize) into the parent's size plus the margin, then centred.
    void FitToParent(int mode, const Point2i& margin);
};

namespace GUI {

// A picture dialog under the parent, not hit-testable, the picture as
// picture 0 when the path is not empty, at the position.
ePictureDialog* NewPictureDialog(eDialog* parent, const std::string& path, const Point2i& position);

class eFadeDialog : public eDialog
{
public:
    static constexpr uint32_t kColour = 0xff000000u;

    eFadeDialog();
    ~eFadeDialog() override;

    // A black sprite over the whole desktop on the dialog layer, wherever the dialog stands.
    void OnPaint(ePaintContext& context) override;

    float Fade() const { return m_fade; }
    void SetFade(float fade) { m_fade = fade; }
    // Truncation of 255 x (1 - fade) clamped to [0, 1], in single precision.
    uint8_t Alpha() const;
    eSprite* Sprite() const { return m_sprite.Get(); }

private:
    friend eFadeDialog* CreateFadeDialog(eDialog* parent, float fade);
    eRefPtr<eSprite> m_sprite;
    float m_fade = 0.0f;
};

eFadeDialog* CreateFadeDialog(eDialog* parent, float fade);

} // namespace GUI
