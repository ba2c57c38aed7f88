// The load tip's dialog, made by the dialog name "tip_dialog" as a child of
// the loading pages: a title and a body laid out like the in-game picture
// dialogs without a picture. A text with '#' splits there: the part before
// is the title, shown bold and green ("<b+c(green)>"), the rest the body;
// a text without '#' is all body. It draws its text in the "talk/text_style"
// style (its key 4, which also answers the text-style key 2); it is a
// picture dialog whose effects viewer is black with alpha 60. Main thread.
#pragma once

#include "gui/eFXDialog.h"

#include <cstdint>
#include <string>

namespace Scene {

class eTipDialog : public ePictureDialog
{
public:
    const char* GetClassName() const override { return "eTipDialog"; }
    void OnCreate() override;
    void OnTextChanged() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;

    const std::string& Title() const { return m_title; }
    const std::string& Body() const { return m_body; }
    uint32_t BackdropColour() const { return Colour(); }

private:
    std::string m_title;
    std::string m_body;
};

// How a tip is laid out (its body, the title as the name, no portrait): the
// talk line's layout, which the in-game dialogs above install; without it
// the texts are kept and nothing is built.
using eTipLayout = void (*)(ePictureDialog& line, eDialog& skin, const std::string& text, const std::string& name,
                            const std::string& portrait);
void SetTipLayout(eTipLayout layout);
eTipLayout GetTipLayout();

// "tip_dialog" in the dialog factory.
void RegisterTipDialog();
void ReleaseTipDialog();

} // namespace Scene
