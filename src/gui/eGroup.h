// Small display widgets and the functions that make common child dialogs.
//
// eGroup is a titled frame around a client area: the caption (hidden while
// the text is empty) sits centred on the top edge, the frame's top line
// through its middle. eProgressBar fills picture 0 (or a plain tinted
// rectangle) to value / maximum, left to right or bottom to top; a value
// above the maximum is lowered to it, and ranges are clamped to the bar
// (a value below 0 fills nothing, a segment before the previous one adds
// nothing). eProgressBarMulti adds coloured segments after the value:
// cumulative positions on the value's scale. eColorView is a framed swatch
// of one colour. The New functions make, create, parent and place in one
// call; a frame made by NewFrame is a sibling that is not moved afterwards.
// Main thread.
#pragma once

#include "gui/eFXDialog.h"

#include <cstdint>
#include <string>
#include <vector>

class eInputLine;
class eStaticText;

class eGroup : public eDialog
{
public:
    void OnTextChanged() override;
    void OnSizeChanged() override;
    void OnCreate() override;
    Point2i GetNaturalSize() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);

    eDialog* Frame() const { return m_frame; }
    eStaticText* Caption() const { return m_caption; }
    eDialog* Client() const { return m_client; }

private:
    eDialog* m_frame = nullptr;
    eStaticText* m_caption = nullptr;
    eDialog* m_client = nullptr;
};

class eProgressBar : public ePictureDialog
{
public:
    void OnPaint(GUI::ePaintContext& context) override;

    // --- Added after those of ePictureDialog, in this order.
    virtual void OnOrientationChanged();
    virtual void OnMaximumChanged();
    virtual void OnValueChanged();
    virtual void OnColorChanged();

    // Each writes the field and calls its handler when it changed.
    void SetVertical(bool on);
    void SetMaximum(float maximum);
    void SetValue(float value);
    void SetColor(uint32_t colour);
    bool IsVertical() const { return m_vertical; }
    float Maximum() const { return m_maximum; }
    float Value() const { return m_value; }
    uint32_t Color() const { return m_colour; }

    struct eRange
    {
        eIntRect rect;
        uint32_t colour;
    };
    // Picture 0 tinted, over the part from..to (fractions of the bar).
    void DrawRange(GUI::ePaintContext& context, float from, float to, uint32_t colour);
    // The rectangle DrawRange fills; false when it fills nothing.
    bool RangeRect(float from, float to, eIntRect& rect) const;
    // What OnPaint fills, in order.
    std::vector<eRange> Ranges() const;
    // The fraction of the bar a value on the maximum's scale reaches.
    float Fraction(float value) const;

protected:
    bool m_vertical = false;
    float m_maximum = 1.0f;
    float m_value = 0.0f;
    uint32_t m_colour = 0xFFFFFFFFu;

private:
    void LowerToMaximum();
};

class eProgressBarMulti : public eProgressBar
{
public:
    struct eSegment
    {
        uint32_t colour;
        float value;
    };

    void OnPaint(GUI::ePaintContext& context) override;
    void AddSegment(uint32_t colour, float value);
    // The bar's range, then each segment's after the one before.
    std::vector<eRange> Ranges() const;
    const std::vector<eSegment>& Segments() const { return m_segments; }

private:
    std::vector<eSegment> m_segments;
};

class eColorView : public eDialog
{
public:
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;

    void SetColor(uint32_t colour);
    uint32_t Color() const { return uint32_t(m_style.value); }
    void SetColorText(const std::string& text) { m_style.text = text; }

private:
    GUI::eStyleValue m_style;
};

namespace GUI {

// A sibling of the dialog around it, margin pixels out on every side (a
// negative margin: the dialog's frame size), drawing only a frame.
eDialog* NewFrame(eDialog* dialog, int margin);
// A frame around an input line, bound to it.
eDialog* NewInputLineFrame(eInputLine* line, int margin);
eGroup* NewGroup(eDialog* parent, const std::string& caption, const Point2i& position);
eColorView* NewColorView(eDialog* parent, const Point2i& size, uint32_t colour, const Point2i& position);
eProgressBar* NewPictureProgressBar(eDialog* parent, bool vertical, const std::string& picture, const Point2i& size,
                                    const Point2i& position);
eProgressBar* NewProgressBar(eDialog* parent, bool vertical, uint32_t colour, const Point2i& size,
                             const Point2i& position);
eProgressBarMulti* NewProgressBarMulti(eDialog* parent, bool vertical, uint32_t colour, const Point2i& size,
                                       const Point2i& position);
void InitProgressBar(const Point2i& size, eProgressBar* bar, const std::string& picture, eDialog* parent,
                     bool vertical, const Point2i& position);
// A label at the dialog's place; the dialog moves beside it (vertically
// centred) or below it, 4 pixels apart.
eStaticText* AddLabel(eDialog* dialog, const std::string& text, bool beside);

} // namespace GUI
