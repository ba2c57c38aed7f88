/*
 * Draws a caption whose painted form is worked out anew at each paint: a colour tag goes in front
 * when the label is disabled in its tree, then the text is shortened if fitting is on. The stored
 * caption is never changed by this, so the natural size is measured from the full text.
 */
#include "gui/eStaticText.h"

#include "core/eRGBAColor.h"
#include "gui/ePaintContext.h"
#include "gui/eSkinner.h"

void eStaticText::OnCreate()
{
    eDialog::OnCreate();
    SetBuffered(true);
    SetInputFlag(InputHitTest, false);
}

Point2i eStaticText::GetNaturalSize()
{
    return GUI::MeasureText(Text(), GetSkinText(2));
}

std::string eStaticText::PaintedText()
{
    std::string text = Text();
    if (!IsEnabledInTree())
        text = std::string("<c(") + ColorToText(eRGBAColor::FromWord(uint32_t(GetSkinColor(KeyDisabledTextColor)))) +
               ")>" + text;
    if (m_fit)
        GUI::FitText(text, Width(), GetSkinText(2), 1, nullptr);
    return text;
}

void eStaticText::OnPaint(GUI::ePaintContext& context)
{
    context.DrawText(PaintedText(), GetSkinText(2));
}

void eStaticText::SetFit(bool on)
{
    if (uint8_t(on) == m_fit)
        return;
    m_fit = uint8_t(on);
    MarkDirty();
}

GUI::eStaticSkinner* eStaticText::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eStaticText::InitSkinKeys);
    return &skinner;
}

void eStaticText::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddColorKey(KeyDisabledTextColor, "static_text/disabled_text_color");
}

namespace GUI {

eStaticText* NewStaticText(eDialog* parent, const std::string& text, const Point2i& position)
{
    auto* label = new eStaticText();
    label->OnCreate();
    label->SetParent(parent);
    label->SetText(text);
    // A size of -1 asks for the natural size, which measures the caption, so the text has to be
    // set before this.
    label->SetSize(-1, -1);
    label->SetPosition(position);
    return label;
}

} // namespace GUI
