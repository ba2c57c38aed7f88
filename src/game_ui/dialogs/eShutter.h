// The letterbox of cut-scene messages ("shutter_dialog", named "shutter"):
// while on, two opaque black bars over the top and bottom of the screen.
//
// The bar height for a w x h screen is half of what the screen has above a
// 16:9 picture of its width, at least 75 pixels. The shutter takes no
// input and follows the desktop's size. Its reflected properties are "on",
// "frame" (the bar height) and "is_small" (the height is the minimum); the
// page reaches them as "shutter/on", "shutter/frame" and
// "shutter/is_small". Main thread.
#pragma once

#include "gui/eFXDialog.h"

#include <cstdint>

namespace GameControl {

class eShutter : public ePictureDialog
{
public:
    static constexpr int32_t kMinBar = 75;
    static constexpr uint32_t kBlack = 0xFF000000u;
    // The bars' quads; no animation runs.
    static constexpr int kTopBar = 1, kBottomBar = 2;

    const char* GetClassName() const override { return "GameControl::eShutter"; }
    void Describe() override;
    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void OnPaint(GUI::ePaintContext& context) override;

    static int32_t BarHeight(int32_t width, int32_t height);
    void OnSizeChanged() override;
    int32_t Frame() const { return m_frame; }
    bool IsSmall() const { return m_small; }

    bool on = false;

private:
    int m_frame = kMinBar;
    bool m_small = true;
};

// The page's shutter, null when it has none.
eShutter* FindShutter(eDialog* page);
void SetShutterOn(eDialog* page, bool on);
// The bar height, 0 without a shutter.
int32_t ShutterFrame(eDialog* page);
bool IsShutterSmall(eDialog* page);

void RegisterShutter();
void ReleaseShutter();

} // namespace GameControl
