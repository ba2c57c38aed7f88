// The plain text label: a dialog that draws its caption with its text style
// and sizes itself to it.
//
// It is buffered (text is drawn only into surfaces) and not hit-testable
// itself. A disabled label draws its caption in the disabled text colour;
// with the fit flag a caption wider than the label is shortened at its end
// with "..". Style keys: the plain dialog's, and 4
// "static_text/disabled_text_color". Main thread.
#pragma once

#include "gui/eDialog.h"

#include <cstdint>

class eStaticText : public eDialog
{
public:
    static constexpr int KeyDisabledTextColor = 4;

    void OnCreate() override;
    // The caption measured in the text style.
    Point2i GetNaturalSize() override;
    void OnPaint(GUI::ePaintContext& context) override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);

    bool Fits() const { return m_fit != 0; }
    void SetFit(bool on);
    // What OnPaint draws: the caption with the disabled colour group, fitted.
    std::string PaintedText();

private:
    uint8_t m_fit = 0;
};

namespace GUI {

// Created, parented, the text, its natural size, then placed.
eStaticText* NewStaticText(eDialog* parent, const std::string& text, const Point2i& position);

} // namespace GUI
