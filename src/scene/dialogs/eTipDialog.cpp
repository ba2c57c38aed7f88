/*
 * Splits a tip's text into title and body and hands both to an installed layout function.
 * RegisterTipDialog gives the dialog factory the record that creates the dialog; a text change
 * then reaches OnTextChanged, which stores both parts before calling the layout. SetTipLayout sets
 * one pointer shared by every tip dialog.
 */
#include "scene/dialogs/eTipDialog.h"

#include "gui/eDialogFactory.h"

namespace Scene {

namespace {

constexpr int kTextStyleKey = 2;
constexpr int kTipTextKey = 4;
constexpr uint32_t kBackdrop = 0x3c000000u;

GUI::eDialogRecord g_record{"tip_dialog", [] { return static_cast<eDialog*>(new eTipDialog()); }};

// The plain dialog's keys and the tip's text style.
void InitKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(kTipTextKey, "talk/text_style");
}

} // namespace

void eTipDialog::OnCreate()
{
    ePictureDialog::OnCreate();
    SetFlagBits(FlagOwnSkinner, true);
    SetInputFlag(InputHitTest, false);
    SetName("tip_dialog");
    SetSize(675, 10);
    SetColour(kBackdrop);
}

void eTipDialog::OnTextChanged()
{
    ePictureDialog::OnTextChanged();
    const std::string& text = Text();
    const size_t mark = text.find('#');
    if (mark == std::string::npos) {
        // Clears a title left by an earlier text.
        m_title.clear();
        m_body = text;
    } else {
        // Fog#Stay #low gives the tagged title Fog and the body Stay #low, since only the first
        // mark splits.
        m_title = "<b+c(green)>" + text.substr(0, mark);
        m_body = text.substr(mark + 1);
    }
    if (eTipLayout layout = GetTipLayout())
        layout(*this, *this, m_body, m_title, "");
}

GUI::eStaticSkinner* eTipDialog::GetStaticSkinner()
{
    // Built on the first call and shared by every tip dialog.
    static GUI::eStaticSkinner skinner(&InitKeys);
    return &skinner;
}

const GUI::eStyleValue& eTipDialog::GetValue(const eDialog* dialog, int key)
{
    return GetStaticSkinner()->GetValue(dialog, key == kTextStyleKey ? kTipTextKey : key);
}

namespace {
eTipLayout g_tipLayout = nullptr;
}

void SetTipLayout(eTipLayout layout)
{
    g_tipLayout = layout;
}

eTipLayout GetTipLayout()
{
    return g_tipLayout;
}

void RegisterTipDialog()
{
    GUI::RegisterDialog(g_record);
}

void ReleaseTipDialog()
{
    GUI::UnregisterDialog(g_record);
}

} // namespace Scene
