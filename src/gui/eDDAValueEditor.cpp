/*
 * Shows and edits one property value inside a tree row, as text, check box, input line, combo box,
 * set of choices or slider. Bind points a shared editor at a row, and OnBind finds by name the
 * widgets made earlier. BuildView makes the resting display, Open adds or enables the editing
 * widget, Update loads the value, Commit writes it into the row's value and text, and Close ends
 * the editing. OnCommand turns notifications into flags that eDDAProperties reads and clears.
 * Commit changes only the row, not the server.
 */
#include "gui/eDDAValueEditor.h"

#include "gui/eFrontEndServices.h"

#include "core/eAnsiCase.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDAPack.h"
#include "data/eDDAServer.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "data/eText.h"
#include "device/eDeviceInput.h"
#include "gui/eButton.h"
#include "gui/eCheckbox.h"
#include "gui/eDDAEditor.h"
#include "gui/ePaintContext.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/eFXDialog.h"
#include "gui/eGroup.h"
#include "gui/eInputLine.h"
#include "gui/eListbox.h"
#include "gui/eMenuSkinScope.h"
#include "gui/eQuietScope.h"
#include "gui/eScroller.h"
#include "gui/eStaticText.h"
#include "gui/eTreeView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace {

using GUI::eCommandEvent;

constexpr const char* kBrowsePicture = "/interface/skin/game/dda_editor/browse";
constexpr const char* kBrowseHint = "options/btn_browse_hint";
// Shown in place of a value that is not the same in the compared servers. It is markup itself, so
// it must not pass through MarkupLiteral.
constexpr const char* kDiffers = "<c(ff0000)>?";

// Markup in a value is shown as it stands.
// The choices of an entry, copied out of the thread's one list at once.
std::vector<std::string> Choices(const DDA::eAttributes& attributes)
{
    const DDA::eBrowseItems& items = DDA::GetBrowseItems(attributes, 1);
    std::vector<std::string> choices;
    for (int i = 0; i < items.Size(); ++i)
        choices.emplace_back(items.Text(i));
    return choices;
}

// The folder flag is dropped so that it does not show up in the language keys built from the path.
std::string PathText(const DDA::ePropertyPath& path)
{
    DDA::ePropertyPath plain = path;
    plain.SetTrailing(false);
    return plain.ToText();
}

} // namespace

// --- The base: the value area and its text.

void eDDAValueEditor::Bind(GUI::eDDAEditor* editor, eTreeViewItem* row, GUI::eDDAPropertyRow* property, int index,
                           int option)
{
    m_editor = editor;
    m_treeRow = row;
    m_property = property;
    m_index = uint16_t(index);
    // Flags start afresh with each bind, so reports not yet read are lost and the caller sets its
    // own flags afterwards.
    m_flags = (option & 1) ? FlagDropFocus : 0;
    // Last, because it searches the row stored above.
    OnBind();
}

// Null for a check box row, whose BuildView makes no background, and for a row whose view is not
// built.
eDialog* eDDAValueEditor::Background() const
{
    return m_treeRow ? m_treeRow->FindDialog("background") : nullptr;
}

eDialog* eDDAValueEditor::Find(const char* path) const
{
    return m_treeRow ? m_treeRow->FindDialog(path) : nullptr;
}

bool eDDAValueEditor::IsReadOnly() const
{
    return m_property && m_property->Attributes().Has(DDA::eAttributes::ReadOnly);
}

int eDDAValueEditor::RowStyle(int key) const
{
    return m_treeRow ? m_treeRow->GetSkinColor(key) : 0;
}

// Sets the text, shortened with two dots when it is wider than the width less 2; the full text
// then becomes the hint. A text that fits leaves the hint as it was.
void eDDAValueEditor::FitText(eDialog* dialog, const std::string& text, int width)
{
    dialog->SetText(text);
    if (dialog->MeasureText(text).x <= width - 2)
        return;
    std::string hint = text;
    // One leading markup code is left out of the hint, so "<c(ff0000)>abc" gives "abc". A text
    // that starts with two brackets is literal and stays whole.
    if (!hint.empty() && hint[0] == '<' && (hint.size() < 2 || hint[1] != '<')) {
        const size_t end = hint.find('>');
        hint = end == std::string::npos ? hint : hint.substr(end + 1);
    }
    dialog->SetHint(hint);
    std::string cut = text;
    // Whole markup units are dropped, so a code is never split, and one unit stays even if it is
    // too wide.
    while (GUI::CountMarkupUnits(cut) > 1 && dialog->MeasureText(cut + "..").x > width - 2)
        GUI::DropMarkupUnit(cut, 1);
    dialog->SetText(cut + "..");
}

// Builds the value area to the right of the name column. With x at 149 in a row 300 wide, the area
// starts at 150 and is 150 wide.
void eDDAValueEditor::BuildView(int x)
{
    if (!m_treeRow)
        return;
    const int b = RowStyle(kKeyShrink);
    const Point2i size{m_treeRow->Width() - x - 1, m_treeRow->Height() - 2 * b};
    eDialog* area;
    if (IsSkinned()) {
        area = GUI::NewDialog(m_treeRow, size, {x + 1, b});
    } else {
        area = GUI::NewPictureDialog(m_treeRow, m_treeRow->GetSkinText(kKeyPicture), {x + 1, b});
        area->SetSize(size.x, size.y);
    }
    area->SetName("background");
    area->SetInputFlag(eDialog::InputHitTest, true);
    area->SetFlagBits(eDialog::FlagFrame, false);
    const int offset = RowStyle(kKeyOffset);
    eStaticText* view;
    {
        GUI::eMenuSkinScope skin(IsSkinned());
        view = IsSkinned() ? GUI::NewSkinnedText(area, "", {offset, 0}) : GUI::NewStaticText(area, "", {offset, 0});
    }
    view->SetName("view");
    if (IsSkinned())
        view->SetSkinner(m_treeRow->Skinner());
    view->SetSize(size.x - offset, size.y);
    view->SetInputFlag(eDialog::InputHitTest, true);
    // The view was made with an empty caption and needs its final width before the text can be
    // fitted.
    ShowValue();
}

void eDDAValueEditor::ShowValue()
{
    eDialog* view = Find("background/view");
    if (!view || !m_property)
        return;
    std::string shown = m_property->text.c_str();
    if (m_editor && m_editor->Settings().formatRow)
        shown = m_editor->Settings().formatRow(*m_property);
    // The value goes through MarkupLiteral, so brackets in it show as typed and start no code.
    std::string text = (m_property->flags & GUI::eDDAPropertyRow::Differs) ? std::string(kDiffers)
                                                                            : GUI::MarkupLiteral(shown);
    if (IsSkinned() && IsReadOnly()) {
        char colour[24];
        std::snprintf(colour, sizeof colour, "<c(%08x)>",
                      uint32_t(m_editor->GetSkinColor(GUI::eDDAEditor::KeyReadOnlyText)));
        // Put in front only now, since MarkupLiteral would have turned the colour code into
        // visible text.
        text = colour + text;
    }
    FitText(view, text, view->Width());
}

// Removes the editing widgets and leaves the view under them, so the row shows its text again.
// Names that are not there are skipped, so it can be called on a row that was never opened.
void eDDAValueEditor::Close()
{
    for (const char* name : {"background/browser", "background/browser_frame", "background/browser_button"})
        if (eDialog* widget = Find(name))
            widget->Destroy();
}

bool eDDAValueEditor::OnCommand(const eCommandEvent&)
{
    // False tells eDDAProperties that the event is not about this editor, and nothing is reported.
    return false;
}

// --- Check box.

void eDDAValueEditorCheck::OnBind()
{
    // Null when the row has no check box yet; the other methods test for it.
    m_check = dynamic_cast<eCheckbox*>(Find("check"));
}

void eDDAValueEditorCheck::BuildView(int x)
{
    if (!m_treeRow || !m_property)
        return;
    eCheckbox* check;
    {
        GUI::eMenuSkinScope skin(IsSkinned());
        const Point2i at{x + RowStyle(kKeyOffset) + 1, eDialog::kCentre};
        check = IsSkinned() ? GUI::NewSkinnedCheckbox(m_treeRow, "", at) : GUI::NewCheckbox(m_treeRow, "", at);
    }
    // The name matters: OnBind and eDDAProperties::UpdateRow find the box by it.
    check->SetName("check");
    if (IsSkinned())
        check->SetSkinner(m_treeRow->Skinner());
    check->SetEnabled(!IsReadOnly());
    // Stays off when the value cannot be unpacked as a bool.
    bool on = false;
    DDA::UnpackFixed(on, m_property->value);
    {
        // Loading the state must not be taken for an edit by the user, so the box is kept quiet.
        GUI::eQuietScope quiet(*check);
        // State 2 stands for values that differ between servers.
        check->SetCheck((m_property->flags & GUI::eDDAPropertyRow::Differs) ? 2 : (on ? 1 : 0));
    }
    check->MapNotify(m_editor, 3, kCommandWidget);
    m_check = check;
}

void eDDAValueEditorCheck::Activate()
{
    if (m_check && m_check->IsEnabled())
        m_check->SetCheck(m_check->Value() == 1 ? 0 : 1);
}

bool eDDAValueEditorCheck::OnCommand(const eCommandEvent& event)
{
    if (event.command != kCommandWidget)
        return false;
    // A click is a finished edit, so it is reported as changed and to be committed at once.
    SetFlag(FlagChanged | FlagCommit, true);
    return true;
}

void eDDAValueEditorCheck::Commit()
{
    // A box still in the mixed state has no single answer, so the row keeps its value.
    if (!m_check || !m_property || m_check->Value() == 2)
        return;
    const bool on = m_check->Value() == 1;
    // Keeps the type the entry declared and falls back to bool only when the value has none.
    m_property->value.SetRaw(&on, m_property->value.Type() ? m_property->value.Type() : DDA::TypeOf<bool>(), sizeof on);
    DDA::DisplayText(on, m_property->text);
}

// --- Input line.

void eDDAValueEditorInput::OnBind()
{
    m_line = dynamic_cast<eInputLine*>(Find("background/browser"));
}

bool eDDAValueEditorInput::CanActivate()
{
    // Only a row that takes typed text is activated from the tree; one with choices alone is used
    // through its browse button.
    return m_property && m_property->Attributes().Has(DDA::eAttributes::FreeInput);
}

// Lays out from the right: the browse button if there are choices, then the line in what is left.
// Unskinned, an area of 150 with a button of 20 puts the button at 129 and leaves a width of 128.
void eDDAValueEditorInput::Open()
{
    eDialog* area = Background();
    if (!area || !m_property)
        return;
    const DDA::eAttributes& a = m_property->Attributes();
    int width = area->Width() - (IsSkinned() ? 0 : 1);
    if (a.Has(DDA::eAttributes::HasChoices) && !HasFlag(FlagNoBrowse)) {
        eButton* button;
        {
            GUI::eMenuSkinScope skin(IsSkinned());
            button = IsSkinned() ? static_cast<eButton*>(GUI::NewPictureButton(area, kBrowsePicture, 0, 0))
                                 : static_cast<eButton*>(GUI::NewCaptionButton(area, "...", 0, 0));
        }
        button->SetHint(Lang::GetText(kBrowseHint));
        button->SetName("browser_button");
        button->SetHeight(area->Height());
        button->SetPosition(width - button->Width(), 0);
        button->MapNotify(m_editor, 3, kCommandWidget);
        width -= button->Width() + (IsSkinned() ? 0 : 1);
    }
    // Such a row has the button only. Without a line, Update and Commit do nothing.
    if (!a.Has(DDA::eAttributes::FreeInput))
        return;
    const int offset = RowStyle(kKeyOffset);
    {
        GUI::eMenuSkinScope skin(IsSkinned());
        m_line = IsSkinned() ? GUI::NewSkinnedInputLine(area, width - offset, {offset, 0})
                             : GUI::NewInputLine(area, width - offset, {offset, 0});
    }
    m_line->SetName("browser");
    m_line->SetHeight(area->Height());
    // Focus lost ends the edit accepting it; commit and cancel always reach the editor.
    m_line->SetLineFlag(eInputLine::LineCommitOutside, true);
    m_line->SetLineFlag(eInputLine::LineIdleNotify, true);
    // A read-only line is never made modal, as there is no edit to finish.
    if (HasFlag(FlagDropFocus) && !IsReadOnly())
        m_line->SetLineFlag(eInputLine::LineModal, true);
    // No command of its own is mapped: OnCommand knows the line by its source and tells its events
    // apart by code.
    m_line->MapNotify(m_editor, -1, -1);
    if (!IsSkinned()) {
        eDialog* frame = GUI::NewInputLineFrame(m_line, -1);
        // Named so that Close can remove it together with the line.
        frame->SetName("browser_frame");
        frame->SetPosition(0, 0);
        frame->SetSize(width + 1, area->Height());
    }
}

void eDDAValueEditorInput::Update()
{
    if (!m_line || !m_property)
        return;
    // Differing values start from an empty line, so that none of them is offered as the common
    // one. Otherwise the line takes the text of the value, not the row's display text.
    m_line->SetText((m_property->flags & GUI::eDDAPropertyRow::Differs) ? std::string()
                                                                        : std::string(DDA::ToString(m_property->value)));
    m_line->SetReadOnly(IsReadOnly());
}

void eDDAValueEditorInput::Commit()
{
    if (!m_line || !m_property)
        return;
    // The text is read by the value's type and then made again from the result, so the row shows
    // what was understood, not what was typed.
    DDA::FromString(m_property->value, m_line->Text().c_str());
    m_property->text.Assign(DDA::ToString(m_property->value));
}

void eDDAValueEditorInput::Activate()
{
    // Choices go before typing: the line is activated only when there is nothing to browse or
    // browsing is off.
    if (m_property && m_property->Attributes().Has(DDA::eAttributes::HasChoices) && !HasFlag(FlagNoBrowse))
        Browse();
    else if (m_line)
        m_line->Activate();
}

// Opens the dialog that picks a value: the one made by the entry's factory, the one it names, or
// "server_box". The value goes in through the dialog's "value" property, and the answer comes back
// later as kCommandBrowsed.
void eDDAValueEditorInput::Browse()
{
    if (!m_property)
        return;
    const DDA::eAttributes& a = m_property->Attributes();
    eDialog* browser = nullptr;
    if (a.GetChoiceKind() == DDA::eAttributes::ChoiceBrowserFactory && a.ChoiceFactory())
        browser = static_cast<eDialog*>(a.ChoiceFactory()(a.ChoiceContext()));
    else {
        const char* name = a.GetChoiceKind() == DDA::eAttributes::ChoiceBrowserDialog && a.ChoiceSource()
                               ? static_cast<const char*>(a.ChoiceSource())
                               : "server_box";
        browser = GUI::CreateTopDialog(name);
    }
    if (!browser)
        return;
    // Entries that exchange no value still get the dialog; it is just not handed one.
    if (!a.Has(DDA::eAttributes::NoValueExchange)) {
        DDA::eValue value = m_property->value;
        // An object travels as a server pointer.
        if (value.Length() == sizeof(void*) && !DDA::FindTypeRegistration(value.Type())) {
            DDA::eServer* object = nullptr;
            // Copied by bytes, since the value's data need not be aligned for a pointer.
            std::memcpy(&object, value.Data(), sizeof object);
            DDA::Pack(object, value);
        }
        DDA::SetProperty(*browser, DDA::ePropertyPath("value"), value, nullptr);
    }
    // Mapped after the value is set, so that setting it does not come back as a choice.
    browser->MapNotify(m_editor, 3, kCommandBrowsed);
}

// Handles the browse button, the answer of the browser and the line's own events; anything else
// gives false.
bool eDDAValueEditorInput::OnCommand(const eCommandEvent& event)
{
    if (event.command == kCommandWidget) {
        Browse();
        return true;
    }
    if (event.command == kCommandBrowsed) {
        const DDA::eAttributes& a = m_property->Attributes();
        const bool object = m_property->value.Length() == sizeof(void*) &&
                            !DDA::FindTypeRegistration(m_property->value.Type());
        // An object was edited in place by its box: the row keeps its pointer.
        if (!a.Has(DDA::eAttributes::NoValueExchange) && !object && event.source) {
            // Works on a copy, so the row keeps its value when the dialog has none to give.
            DDA::eValue value = m_property->value;
            if (DDA::GetProperty(*event.source, DDA::ePropertyPath("value"), value, nullptr)) {
                // The row keeps its own attributes, which decide its editor and how it may be
                // edited, whatever the dialog's property carried.
                value.attributes = m_property->value.attributes;
                m_property->value = value;
                m_property->text.Assign(DDA::ToString(value));
            }
        }
        // Needed because Commit reads the line: the old text left there would overwrite the value
        // just picked.
        if (m_line)
            m_line->SetText(DDA::ToString(m_property->value));
        SetFlag(FlagChanged | FlagCommit, true);
        return true;
    }
    if (!m_line || event.source != m_line)
        return false;
    switch (event.code) {
    case eInputLine::kNotifyEdited:
        // Typing marks the row as changed without committing, so the line stays open and is
        // written when it closes.
        SetFlag(FlagChanged, true);
        return true;
    case eInputLine::kNotifyActivated:
        if (!m_line->IsReadOnly())
            GUI::SetKeyboardFocus(m_line);
        return true;
    case eInputLine::kNotifyCommit:
        SetFlag(FlagChanged | FlagCommit | FlagFocusBack, true);
        return true;
    case eInputLine::kNotifyCancel:
        // Puts the text of the unedited value back, and the cancel flag makes eDDAProperties drop
        // the pending edit.
        m_line->SetText(DDA::ToString(m_property->value));
        SetFlag(FlagFocusBack | FlagCancelled, true);
        return true;
    default:
        return false;
    }
}

// --- Combo box.

void eDDAValueEditorCombo::OnBind()
{
    m_combo = dynamic_cast<eCombobox*>(Find("background/browser"));
}

void eDDAValueEditorCombo::Open()
{
    eDialog* area = Background();
    if (!area || !m_property)
        return;
    {
        GUI::eMenuSkinScope skin(IsSkinned());
        const Point2i size{area->Width() - 1, area->Height() - 1};
        m_combo = IsSkinned() ? GUI::NewSkinnedCombobox(area, size, {0, 0}) : GUI::NewCombobox(area, size, {0, 0});
    }
    m_combo->SetName("browser");
    m_combo->SetBuffered(true);
    // Typing is allowed only for entries with free input; the others are limited to the list.
    m_combo->SetComboFlag(eCombobox::ComboEditable, m_property->Attributes().Has(DDA::eAttributes::FreeInput));
    m_combo->UpdateEditable();
    m_combo->SetFocusable(true);
    m_combo->SetDropRows(IsSkinned() ? 10 : 15);
    if (!IsSkinned() && m_combo->List())
        m_combo->List()->SetTypeAhead(true);
    m_combo->MapNotify(m_editor, -1, -1);
    if (!IsSkinned()) {
        eDialog* frame = GUI::NewComboFrame(m_combo, -1);
        frame->SetName("browser_frame");
        frame->SetPosition(0, 0);
        frame->SetSize(area->Width(), area->Height());
    }
}

void eDDAValueEditorCombo::Update()
{
    if (!m_combo || !m_property)
        return;
    m_combo->Clear();
    FillChoices(*m_property);
    m_combo->SetEnabled(!IsReadOnly());
    // The button is shown only when the value can be changed and there is something to choose.
    m_combo->SetComboFlag(eCombobox::ComboButton, !IsReadOnly() && m_combo->GetCount() > 0);
    m_combo->UpdateButton();
}

// Adds one row that keeps the raw choice in its name and a readable caption in its text. Commit
// and the decorators use the name, so translating the caption never changes what is stored.
eListboxItem* eDDAValueEditorCombo::AddChoice(const char* text, Decorator decorator)
{
    eListboxItem* row;
    {
        GUI::eMenuSkinScope skin(IsSkinned());
        row = m_combo->AddItem(GUI::MarkupLiteral(text), -1);
    }
    // Gone again when a listener of the combo box removed it.
    if (!row)
        return nullptr;
    row->SetName(text);
    if (decorator) {
        const std::string key =
            std::string(m_labelPrefix ? m_labelPrefix : "") + PathText(m_property->path) + "#/" + text;
        decorator(row, key.c_str());
    }
    // After the decorator, which may have replaced the caption.
    FitText(row, row->Text(), m_combo->Width());
    return row;
}

namespace {
// A choice's caption from the language texts, when there is one.
void Localise(eListboxItem* row, const char* key)
{
    // Without a language text the row keeps the raw choice as its caption.
    if (const char* text = Lang::FindText(key))
        row->SetText(text);
}
} // namespace

void eDDAValueEditorCombo::FillChoices(GUI::eDDAPropertyRow& row)
{
    const DDA::eAttributes& a = row.Attributes();
    Decorator decorator = &Localise;
    // A named provider may have a registered browser whose decorator draws swatches; otherwise
    // captions come from the language texts.
    if (a.GetChoiceKind() == DDA::eAttributes::ChoiceNamedProvider && a.ChoiceSource())
        if (Decorator browser = GUI::GetValueBrowserDecorator(static_cast<const char*>(a.ChoiceSource())))
            decorator = browser;
    for (const std::string& choice : Choices(a))
        AddChoice(choice.c_str(), decorator);
    {
        // Selecting the present value is not an edit. Differing values select nothing.
        GUI::eQuietScope quiet(*m_combo);
        m_combo->Select((row.flags & GUI::eDDAPropertyRow::Differs) ? -1 : m_combo->FindItem(row.text.c_str(), true));
    }
    if (eDialog* view = Find("background/view"))
        m_combo->SetHint(view->Hint());
    if (!IsSkinned())
        m_combo->FitItemHeight();
}

void eDDAValueEditorCombo::Activate()
{
    if (m_combo && m_combo->IsEnabled())
        GUI::SetKeyboardFocus(m_combo);
}

void eDDAValueEditorCombo::Commit()
{
    if (!m_combo || !m_property)
        return;
    GUI::eDDAPropertyRow& row = *m_property;
    const DDA::eAttributes& a = row.Attributes();
    // Null when nothing in the list is selected, as after free typing.
    eListboxItem* chosen = m_combo->GetItem(m_combo->GetSelected());
    switch (a.GetValueMode()) {
    case DDA::eAttributes::ValueChoiceText: {
        // A pure choice is taken by name, because the caption may be translated; with free input
        // the typed text counts.
        const bool byName = a.Has(DDA::eAttributes::HasChoices) && !a.Has(DDA::eAttributes::FreeInput);
        const std::string text = byName ? (chosen ? chosen->Name() : std::string()) : m_combo->GetText();
        DDA::FromString(row.value, text.c_str());
        row.text.Assign(DDA::ToString(row.value));
        break;
    }
    case DDA::eAttributes::ValueChoiceIndex: {
        // Stores the position in the list, so the third choice is written as 2, while the row's
        // text shows its name.
        const int32_t index = m_combo->GetSelected();
        row.value.SetRaw(&index, row.value.Type() ? row.value.Type() : DDA::TypeOf<int>(), sizeof index);
        row.text.Assign(chosen ? chosen->Name().c_str() : "");
        break;
    }
    default: {
        // The value itself is one of the choices: convert it when its type reads
        // the text back as it stands, else let the entry read its own text.
        if (!chosen)
            break;
        const std::string text = chosen->Name();
        // Converted on a copy, so a text the type does not give back unchanged leaves the row's
        // value alone.
        DDA::eValue converted = row.value;
        if (DDA::FindTypeRegistration(converted.Type())) {
            DDA::FromString(converted, text.c_str());
            if (text == DDA::ToString(converted)) {
                row.value = converted;
                row.text.Assign(text.c_str());
                row.byText = false;
                break;
            }
        }
        row.text.Assign(text.c_str());
        // Marks that only the text is right and the value is still the old one, so the entry must
        // be written from the text.
        row.byText = true;
        break;
    }
    }
}

bool eDDAValueEditorCombo::OnCommand(const eCommandEvent& event)
{
    if (!m_combo || event.source != m_combo)
        return false;
    switch (event.code) {
    case eCombobox::kNotifySelected:
        if (m_combo->IsEditable()) {
            if (eListboxItem* chosen = m_combo->GetItem(m_combo->GetSelected())) {
                GUI::eQuietScope quiet(*m_combo);
                // Puts the raw name in the edit field instead of the caption, since with free
                // input Commit reads the field. It is done quietly, so as not to be reported as
                // typing.
                m_combo->SetText(chosen->Name(), false);
            }
        }
        [[fallthrough]];
    case eCombobox::kNotifyEditDone:
        // Ending with nothing selected only gives the focus back; typed text has already been
        // reported through kNotifyText.
        if (m_combo->GetSelected() >= 0)
            SetFlag(FlagChanged | FlagCommit | FlagFocusBack | FlagFocusTree, true);
        else
            SetFlag(FlagFocusBack | FlagFocusTree, true);
        return true;
    case eCombobox::kNotifyText:
        SetFlag(FlagChanged, true);
        return true;
    case eCombobox::kNotifyOpened:
        GUI::SetKeyboardFocus(m_combo);
        return true;
    case eCombobox::kNotifyCancelled:
        // Closing the list without a choice changes nothing and returns the focus to the tree.
        SetFlag(FlagFocusBack | FlagFocusTree, true);
        return true;
    default:
        return false;
    }
}

// --- Set of choices.

void eDDAValueEditorSet::Open()
{
    eDialog* area = Background();
    if (!area || !m_property)
        return;
    eComboboxSet* set = GUI::NewComboboxSet(area, {area->Width() - 1, area->Height() - 1}, {0, 0});
    // Kept in the base class's member, so that the combo box methods work on the set too.
    m_combo = set;
    set->SetName("browser");
    set->SetBuffered(true);
    set->SetFocusable(true);
    set->SetDropRows(15);
    set->MapNotify(m_editor, -1, -1);
    eDialog* frame = GUI::NewComboFrame(set, -1);
    frame->SetName("browser_frame");
    frame->SetPosition(0, 0);
    frame->SetSize(area->Width(), area->Height());
}

// Adds a row with a swatch that serves as its check mark. The state lives in the swatch's name,
// "checked" or empty, and CheckedText and Toggle read it there; the colour only shows it.
eListboxItem* eDDAValueEditorSet::AddChoice(const char* text, Decorator)
{
    eListboxItem* row = m_combo->AddItem("<x(20)>" + GUI::MarkupLiteral(text), -1);
    if (!row)
        return nullptr;
    row->SetName(text);
    FitText(row, row->Text(), m_combo->Width());
    // The swatch's own input must not select the row.
    row->SetForwardChildInput(false);
    eColorView* swatch = GUI::NewColorView(row, {10, 10}, 0xFF000000u, {5, 2});
    swatch->SetInputFlag(eDialog::InputHitTest, true);
    bool checked = false;
    // Differing values start with nothing checked. Otherwise each word of the row's text checks
    // the choice of the same name, so "a c" checks "a" and "c" but not "b".
    if (!(m_property->flags & GUI::eDDAPropertyRow::Differs)) {
        std::istringstream words(m_property->text.c_str());
        for (std::string word; words >> word;)
            checked = checked || word == text;
    }
    swatch->SetName(checked ? "checked" : "");
    swatch->SetColor(checked ? 0xFFFFFFFFu : 0xFF3F3F3Fu);
    // A press on the swatch arrives as kCommandWidget with the swatch as source, and its parent is
    // the row to toggle.
    swatch->MapMouseEvents(m_editor, kCommandWidget, Device::Input::kPressed);
    row->SetForwardChildInput(true);
    return row;
}

void eDDAValueEditorSet::FillChoices(GUI::eDDAPropertyRow& row)
{
    eDDAValueEditorCombo::FillChoices(row);
    RefreshFace();
    GUI::eQuietScope quiet(*m_combo);
    // The base class looked for a row named like the whole text, which fails for several names, so
    // the first row is selected to give the keyboard a place to start.
    m_combo->Select(0);
}

void eDDAValueEditorSet::Update()
{
    eDDAValueEditorCombo::Update();
    if (m_combo && m_combo->GetCount() > 0 && m_combo->List())
        m_combo->List()->BindKey(eCheckbox::kKeySpace, kCommandBrowsed, m_editor);
}

// Collects the checked names in list order, separated by spaces: a text "c a" comes back as "a c"
// when the list has "a" first.
std::string eDDAValueEditorSet::CheckedText() const
{
    std::string text;
    if (!m_combo)
        return text;
    for (int32_t i = 0; i < m_combo->GetCount(); ++i) {
        eListboxItem* row = m_combo->GetItem(i);
        for (eDialog* child : row->Children()) {
            if (dynamic_cast<eColorView*>(child) && child->Name() == "checked") {
                if (!text.empty())
                    text += ' ';
                text += row->Name();
            }
        }
    }
    return text;
}

// Flips the swatch of a row and updates the closed box's text. Null is accepted, as the callers
// may have no row.
void eDDAValueEditorSet::Toggle(eListboxItem* row)
{
    if (!row)
        return;
    for (eDialog* child : row->Children()) {
        if (auto* swatch = dynamic_cast<eColorView*>(child)) {
            const bool checked = swatch->Name() != "checked";
            swatch->SetName(checked ? "checked" : "");
            swatch->SetColor(checked ? 0xFFFFFFFFu : 0xFF3F3F3Fu);
            swatch->MarkDirty();
        }
    }
    // Reported as changed only, so the list stays open for more toggles; the commit comes when it
    // closes.
    SetFlag(FlagChanged, true);
    RefreshFace();
    m_combo->Invalidate();
}

void eDDAValueEditorSet::RefreshFace()
{
    auto* set = dynamic_cast<eComboboxSet*>(m_combo);
    // The caption is markup, so the names are made literal, and FitText leaves the full list as a
    // hint when it is cut.
    if (set && set->Face())
        FitText(set->Face(), GUI::MarkupLiteral(CheckedText()), m_combo->Width());
}

bool eDDAValueEditorSet::OnCommand(const eCommandEvent& event)
{
    if (!m_combo)
        return false;
    // Both commands are checked before the base class sees the event, since neither has the combo
    // box's meaning here.
    if (event.command == kCommandWidget && event.source) {
        Toggle(dynamic_cast<eListboxItem*>(event.source->Parent()));
        return true;
    }
    if (event.command == kCommandBrowsed) {
        Toggle(m_combo->GetItem(m_combo->List() ? m_combo->List()->Selected() : -1));
        return true;
    }
    if (event.source == m_combo && event.code == eCombobox::kNotifyCancelled) {
        // Closing the list is how a set is finished, so a cancel commits here what was toggled.
        SetFlag(FlagChanged | FlagCommit | FlagFocusBack | FlagFocusTree, true);
        return true;
    }
    return eDDAValueEditorCombo::OnCommand(event);
}

void eDDAValueEditorSet::Commit()
{
    if (!m_combo || !m_property)
        return;
    DDA::FromString(m_property->value, CheckedText().c_str());
    m_property->text.Assign(DDA::ToString(m_property->value));
}

// --- Slider.

eDDAValueEditorSlider::eRange eDDAValueEditorSlider::Range() const
{
    const DDA::eAttributes& a = m_property->Attributes();
    // The context holds two floats, minimum and maximum, only when the choice kind is 0; for other
    // kinds it belongs to the browser. Without a pair the range is 0 to 1.
    if (const auto* pair = static_cast<const float*>(a.ChoiceContext()); pair && a.GetChoiceKind() == 0)
        return {pair[0], pair[1]};
    return {0.0f, 1.0f};
}

// Maps a value to a slider position from 0 to 100, rounding down: in a range of 0 to 4 the value 1
// stands at 25. Values outside the range go to the nearer end, and an empty or reversed range
// gives 0.
int eDDAValueEditorSlider::PositionOf(float value, const eRange& range)
{
    // Comparisons with NaN are false: a value or a bound that is not a number stands at 0.
    if (!(range.maximum > range.minimum) || !(value > range.minimum))
        return 0;
    if (value >= range.maximum)
        return 100;
    const float span = range.maximum - range.minimum;
    if (std::isfinite(span))
        return int((value - range.minimum) / span * 100.0f);
    // Bounds too far apart for a float difference are taken in double. An
    // infinite bound leaves a finite value no place between the ends: 0.
    const double position = (double(value) - range.minimum) / (double(range.maximum) - range.minimum) * 100.0;
    return position > 0.0 ? int(position) : 0;
}

void eDDAValueEditorSlider::OnBind()
{
    m_slider = dynamic_cast<eSlider*>(Find("background/slider"));
}

// The slider is part of the resting display, so it is made here and not in Open.
void eDDAValueEditorSlider::BuildView(int x)
{
    eDDAValueEditor::BuildView(x);
    eDialog* area = Background();
    if (!area)
        return;
    // The base class has put the value's text there, which would show through behind the slider.
    if (eDialog* view = Find("background/view"))
        view->SetText("");
    {
        GUI::eMenuSkinScope skin(IsSkinned());
        m_slider = GUI::NewSlider(area, false);
    }
    m_slider->SetName("slider");
    m_slider->SetInputFlag(eDialog::InputHitTest, true);
    m_slider->SetLength(area->Width() - 2 * RowStyle(kKeyOffset));
    m_slider->SetPosition(eDialog::kCentre, eDialog::kCentre);
    m_slider->SetPage(10);
    m_slider->SetRange(0, 100);
    // Only the open row's slider can be moved; Open enables it.
    m_slider->SetEnabled(false);
    m_slider->MapNotify(m_editor, eScroller::kNotifyChanged, kCommandWidget);
    Update();
}

void eDDAValueEditorSlider::Update()
{
    if (!m_slider || !m_property)
        return;
    float value = 0.0f;
    DDA::UnpackFixed(value, m_property->value);
    // Moving the slider to the stored value must not be reported as an edit.
    GUI::eQuietScope quiet(*m_slider);
    m_slider->SetValue(PositionOf(value, Range()));
}

void eDDAValueEditorSlider::Open()
{
    if (m_slider)
        m_slider->SetEnabled(!IsReadOnly());
}

void eDDAValueEditorSlider::Close()
{
    // The base class removes only the browser widgets; the slider stays and is merely disabled.
    eDDAValueEditor::Close();
    if (m_slider)
        m_slider->SetEnabled(false);
}

bool eDDAValueEditorSlider::OnCommand(const eCommandEvent& event)
{
    if (event.command != kCommandWidget)
        return false;
    // Changed without a commit, so the row is not closed and rebuilt at each step of a drag.
    SetFlag(FlagChanged, true);
    return true;
}

void eDDAValueEditorSlider::Commit()
{
    if (!m_slider || !m_property)
        return;
    const eRange range = Range();
    // Turns the position back into a value: 25 in a range of 0 to 4 gives 1. Only 101 values can
    // be reached, so 0.999 in a range of 0 to 1 stands at 99 and is stored as 0.99 once the slider
    // is committed.
    const float value = range.minimum + (range.maximum - range.minimum) * float(m_slider->GetValue()) * 0.01f;
    m_property->value.SetRaw(&value, m_property->value.Type() ? m_property->value.Type() : DDA::TypeOf<float>(),
                             sizeof value);
    DDA::DisplayText(value, m_property->text);
}

// --- The set's combo box.

void eComboboxSet::OnCreate()
{
    eCombobox::OnCreate();
    // The face is a list row that draws the checked names in the closed box. It has no parent
    // except while it is drawn, so the set itself owns it.
    m_face = new eListboxItem();
    m_face->OnCreate();
    m_face->eDialog::SetBuffered(HasFlag(FlagBuffered));
}

void eComboboxSet::OnSizeChanged()
{
    eCombobox::OnSizeChanged();
    // The size can change before the face or the list exists. The face takes the size of a list
    // item, so the closed box looks like one of its rows.
    if (m_face && List())
        m_face->SetSize(List()->ItemWidth(), List()->ItemHeight());
}

void eComboboxSet::GetHintText(std::string& text)
{
    // FitText puts the full list on the face, not on the box, so the hint comes from there.
    text = m_face ? m_face->Hint() : std::string();
}

void eComboboxSet::Detach()
{
    // No parent would delete the face, so it goes here, and the null keeps later drawing and
    // sizing from touching it.
    delete m_face;
    m_face = nullptr;
    eCombobox::Detach();
}

void eComboboxSet::DrawSelection(GUI::ePaintContext& context, bool bufferPass)
{
    if (!m_face)
        return;
    m_face->SetSelected(GUI::GetKeyboardFocus() == this);
    // The face is a child for this one draw, so it takes its place from the box; taking it out
    // again keeps it out of the children's input and deletion.
    m_face->SetParent(this);
    m_face->SetPosition(0, 0);
    m_face->Draw(context, bufferPass);
    RemoveChild(m_face);
}

namespace GUI {

eComboboxSet* NewComboboxSet(eDialog* parent, const Point2i& size, const Point2i& position)
{
    // OnCreate must run first, as it makes the face that sizing and drawing use.
    auto* set = new eComboboxSet();
    set->OnCreate();
    set->SetParent(parent);
    set->SetPosition(position);
    set->SetComboSize(size);
    set->SetFillBackground(true);
    set->SetFocusable(true);
    return set;
}

} // namespace GUI
