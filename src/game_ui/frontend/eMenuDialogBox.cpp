/*
 * Builds the menu's message box and its text input variant: a framed client with a text label on
 * top and a bar of buttons at its far edge. Make creates a box and fills in its text; buttons
 * follow, each tied to a command by click and, for the four standard ones, by keys. Changes of
 * text, buttons or bar position all end in Layout, which derives the client's height from
 * ContentHeight plus the bar. The input box adds its line to both of these and hands the typed
 * text over when it closes.
 */
#include "game_ui/frontend/eMenuDialogBox.h"

#include "data/eText.h"
#include "device/eKeyNames.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "gui/eButton.h"
#include "gui/eDesktop.h"
#include "gui/eDialogEvents.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eFocus.h"
#include "gui/eInputLine.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePaintContext.h"
#include "gui/eStaticText.h"
#include "render/text/eTextWrap.h"

#include <algorithm>

namespace {
constexpr Point2i kClientSize{320, 160};
// Keys as scan codes that fire on a single or a double press.
constexpr int32_t Key(int32_t code)
{
    return code | Input::kIgnoreDouble;
}
constexpr int32_t kKeyEscape = 0x01, kKeyEnter = 0x1c, kKeyNumpadEnter = 0x9c, kKeyY = 0x15, kKeyN = 0x31;
} // namespace

eMenuDialogBox::eMenuDialogBox()
    : eDialogBox(false)
{
}

eMenuDialogBox::~eMenuDialogBox() = default;

GUI::eStaticSkinner* eMenuDialogBox::GetStaticSkinner()
{
    // One skinner, made at the first call, serves all later ones.
    static GUI::eStaticSkinner skinner(&eMenuDialogBox::InitSkinKeys);
    return &skinner;
}

void eMenuDialogBox::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(2, "dialogbox/text_style");
}

const GUI::eStyleValue& eMenuDialogBox::GetValue(const eDialog* dialog, int key)
{
    // Its own requests read its table; a borrower (the label) gets the text style
    // and keeps its own table for the rest (a disabled caption is not drawn clear).
    if (key == 2 || !dialog || dialog == this)
        return GetStaticSkinValue(key);
    return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
}

void eMenuDialogBox::OnCreate()
{
    GUI::eMenuSkinScope skin(true);
    Subscribe(kEventCloseMenuBoxes);
    eDialogBox::OnCreate();
    // Only its buttons' keys close it: a box without buttons (the wait box) stays until its owner or 1014.
    EnableCloseButton(false);
    SetFlagBits(FlagOwnSkinner, true);
    SetFlagBits(FlagFrame, false);
    SetFillBackground(false);
    m_fade = GUI::CreateFadeDialog(this, kFade);
    // Hidden for now: Make stores whether a fade is wanted only after OnCreate, then calls
    // ShowFade.
    m_fade->Show(false);
    m_frame = eFrameView::NewWindow(this, kClientSize, "");
    m_frame->AttachDragBar();
    m_client = m_frame->ClientDialog();
    m_text = GUI::NewMenuText(m_client, "", GUI::Placement::At({0, kTextY}));
    // The label takes its text style from this box, so this comes before its natural height is
    // measured.
    m_text->SetSkinner(this);
    m_text->SetSize(m_client->Width(), m_text->GetNaturalSize().y);
    m_buttonBar = GUI::NewDialog(m_client, {0, 0}, {0, 0});
    m_buttonBar->SetName("buttons");
    Layout();
}

void eMenuDialogBox::OnEvent(eEventMessage& message)
{
    if (message.id == kEventCloseMenuBoxes) {
        // Held on the dispatch stack: the box goes at the next tick, after every handler.
        GUI::eDispatchScope scope(this);
        Destroy();
        return;
    }
    eDialogBox::OnEvent(message);
}

void eMenuDialogBox::OnTextChanged()
{
    eDialogBox::OnTextChanged();
    if (!m_text || !m_client)
        return;
    // The text goes in unwrapped first to measure its natural width; only one wider than
    // kMaxTextWidth is wrapped and measured again.
    m_text->SetText(Text());
    Point2i size = m_text->GetNaturalSize();
    if (size.x > kMaxTextWidth) {
        // Wrapped to the cap; the label is as tall as the wrapped lines, so none is cut off.
        const std::string style = m_text->GetSkinText(2);
        m_text->SetText(Text::WrapLines(Text(), style.c_str(), kMaxTextWidth, 1, false));
        size = {kMaxTextWidth, m_text->GetNaturalSize().y};
    }
    m_text->SetSize(size.x, size.y);
    // The client only ever widens here, so a shorter text set later leaves it as wide as before.
    if (m_client->Width() < size.x + kClientMargin)
        m_client->SetWidth(size.x + kClientMargin);
    m_text->SetPosition(kCentre, kTextY);
    Layout();
}

int eMenuDialogBox::ContentHeight()
{
    // The button bar is left out, as Layout adds its height.
    return (m_text ? m_text->Height() : 0) + kContentExtra;
}

void eMenuDialogBox::Layout()
{
    if (!m_client || !m_buttonBar)
        return;
    m_client->SetHeight(m_buttonBar->Height() + ContentHeight());
    // A client widened by the buttons keeps the text centred over the bar.
    if (m_text)
        m_text->SetPosition(kCentre, m_text->Y());
    SetSize(-1, -1);
    // The bar is placed last, since the far edge moves with the client height set above.
    m_buttonBar->SetPosition(m_buttonBarX, kFarEdge);
}

void eMenuDialogBox::ShowFade()
{
    if (m_fade)
        m_fade->Show(m_fadeShown);
}

eMenuDialogBox* eMenuDialogBox::Make(const std::string& text, bool fade)
{
    GUI::eMenuSkinScope skin(true);
    auto* box = new eMenuDialogBox();
    // The label must exist before the text is set: OnTextChanged returns early without it, and
    // OnCreate starts the label empty.
    box->OnCreate();
    box->SetText(text);
    box->m_fadeShown = fade;
    box->ShowFade();
    return box;
}

void eMenuDialogBox::SetTitle(const std::string& text)
{
    if (m_frame)
        m_frame->SetTitle(text);
}

eDialog* eMenuDialogBox::AddButton(const std::string& text, int32_t command)
{
    if (!m_buttonBar)
        return nullptr;
    GUI::eMenuSkinScope skin(true);
    // The first button sits at 0, later ones to the right of the bar's current width: a bar 100
    // wide puts the next at 100 + kButtonGap.
    const int x = m_buttonBar->Children().empty() ? 0 : m_buttonBar->Width() + kButtonGap;
    eTextbutton* button = GUI::NewTextButton(m_buttonBar, text, {x, 0});
    // Ok and Yes both bind the Enter keys, Cancel and No both bind Escape, so a box is best given
    // one of each pair. Other commands get no name and no key here.
    switch (command) {
    case kCommandOk:
        button->SetName("ok");
        BindKey(Key(kKeyEnter), kCommandOk, this);
        BindKey(Key(kKeyNumpadEnter), kCommandOk, this);
        break;
    case kCommandCancel:
        button->SetName("cancel");
        BindKey(Key(kKeyEscape), kCommandCancel, this);
        break;
    case kCommandYes:
        button->SetName("yes");
        BindKey(Key(kKeyY), kCommandYes, this);
        BindKey(Key(kKeyEnter), kCommandYes, this);
        BindKey(Key(kKeyNumpadEnter), kCommandYes, this);
        break;
    case kCommandNo:
        button->SetName("no");
        BindKey(Key(kKeyN), kCommandNo, this);
        BindKey(Key(kKeyEscape), kCommandNo, this);
        break;
    default: break;
    }
    button->MapNotify(this, eButton::kNotifyClick, command);
    button->SetInputFlag(InputFocusable, true);
    // The bar is fitted to its buttons again; the next AddButton reads this width for its
    // position.
    m_buttonBar->SetSize(-1, -1);
    Layout();
    return button;
}

// The table's order, not the mask, sets the order from left to right: ButtonNo | ButtonYes still
// gives yes at 0 and no after it. Bits outside the table add nothing.
void eMenuDialogBox::AddButtons(int mask, int32_t x)
{
    const struct
    {
        int bit;
        const char* text;
        int32_t command;
    } buttons[] = {{ButtonOk, "button/ok", kCommandOk},
                   {ButtonCancel, "button/cancel", kCommandCancel},
                   {ButtonYes, "button/yes", kCommandYes},
                   {ButtonNo, "button/no", kCommandNo}};
    for (const auto& b : buttons)
        if (mask & b.bit)
            AddButton(Lang::GetText(b.text), b.command);
    SetButtonBarX(x);
}

eDialog* eMenuDialogBox::AddButtonFor(int bit, const std::string& text)
{
    // A bit that is none of the four standard ones is sent as the command itself.
    int32_t command = bit;
    switch (bit) {
    case ButtonOk: command = kCommandOk; break;
    case ButtonCancel: command = kCommandCancel; break;
    case ButtonYes: command = kCommandYes; break;
    case ButtonNo: command = kCommandNo; break;
    default: break;
    }
    eDialog* button = AddButton(text, command);
    SetButtonBarX(kCentre);
    return button;
}

void eMenuDialogBox::SetButtonBarX(int32_t x)
{
    if (!m_client || !m_buttonBar)
        return;
    // Checked once the buttons are in, so the client is at least kClientMargin wider than the
    // whole bar.
    if (m_client->Width() < m_buttonBar->Width() + kClientMargin)
        m_client->SetWidth(m_buttonBar->Width() + kClientMargin);
    m_buttonBarX = x;
    // The wider client widened the frame: the box takes its size again, the bar its place.
    Layout();
}

// --- Input box.

eMenuInputBox::~eMenuInputBox() = default;

void eMenuInputBox::OnCreate()
{
    // The base builds the client and the button bar that the input line and AddButtons need.
    eMenuDialogBox::OnCreate();
    GUI::eMenuSkinScope skin(true);
    SetTitle("Input");
    GUI::Placement wrap;
    // The line gets a frame of its own, and that frame, not the line, is what Layout moves and
    // ContentHeight measures.
    wrap.flags = GUI::Placement::FlagWrap;
    wrap.frameKind = eFrameView::KindControl;
    m_input = GUI::NewMenuInputLine(m_client, kInputWidth, wrap);
    m_input->SetName("input");
    m_inputFrame = eFrameView::Of(m_input);
    AddButtons(ButtonOk | ButtonCancel, kCentre);
    GUI::SetKeyboardFocus(m_input);
    Layout();
}

void eMenuInputBox::Close(int32_t code)
{
    // The typed text becomes the box's text before the base closes it, whatever the code, so
    // Cancel carries it too.
    if (m_input)
        SetText(m_input->Text());
    eMenuDialogBox::Close(code);
}

int eMenuInputBox::ContentHeight()
{
    return eMenuDialogBox::ContentHeight() + (m_inputFrame ? m_inputFrame->Height() : 0);
}

void eMenuInputBox::Layout()
{
    // The base places the label first, as the input frame hangs directly below it: a label at 20
    // and 16 high puts the frame at 36.
    eMenuDialogBox::Layout();
    if (m_inputFrame && m_text)
        m_inputFrame->SetPosition(kCentre, m_text->Y() + m_text->Height());
}

eMenuInputBox* eMenuInputBox::Make(const std::string& title, const std::string& text)
{
    GUI::eMenuSkinScope skin(true);
    auto* box = new eMenuInputBox();
    box->OnCreate();
    box->SetTitle(title);
    // Here the text is the line's starting content; the label above it stays empty.
    box->SetInputText(text);
    box->SetPosition(kCentre, kCentre);
    return box;
}

void eMenuInputBox::SetInputText(const std::string& text)
{
    if (!m_input)
        return;
    m_input->SetText(text);
    // All of the text is selected, with the length read back from the line itself rather than from
    // the argument.
    m_input->SetSelection(0, int32_t(m_input->Text().size()));
}
