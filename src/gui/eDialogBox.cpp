/*
 * Builds framed modal dialog boxes with a title bar and a status bar, and keeps the position and
 * size of named boxes for the next time they open. Button clicks, bound keys and the title bar's
 * close button reach the box as commands, and OnCommand turns them into Close, except for a
 * relayout or a blocked OK. Focus changes arrive through OnEvent and switch the title bar between
 * its active and inactive look. The saved states and the cascade slots are statics shared between
 * boxes. Set a box's size and buttons before SetStateName, because that call takes the current
 * size as the smallest one and anchors the buttons it finds.
 */
#include "gui/eDialogBox.h"

#include "data/eDDABinders.h"
#include "data/eText.h"
#include "gui/eButton.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/eFrontEndServices.h"
#include "gui/ePaintContext.h"
#include "gui/eResizeLayout.h"
#include "gui/eSkinner.h"
#include "gui/eStaticText.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace GUI {

// --- Dialog states

void eDialogBoxState::Describe()
{
    eDialogState::Describe();
    // The condition is false only while both coordinates still hold the centre code, that is,
    // while no real position has been stored.
    const DDA::eAttributes located(DDA::eAttributes::Saved,
                                   location.x != eDialog::kCentre || location.y != eDialog::kCentre);
    DDA::PropertyPoint("location", location, &located);
    DDA::PropertyPoint("size", size);
}

eDialogState* MakeDialogBoxState()
{
    return new eDialogBoxState();
}

eDialogState* MakeSelectBoxState();

namespace {

struct eStateKind
{
    std::string name;
    eDialogStateCreator creator;
};

std::vector<eStateKind>& StateKinds()
{
    // The built-in kinds first, so their order never depends on start-up.
    static std::vector<eStateKind> kinds{{"dialog_box", &MakeDialogBoxState}, {"select_box", &MakeSelectBoxState}};
    return kinds;
}

std::map<std::pair<eTag, eTag>, std::unique_ptr<eDialogState>>& States()
{
    static std::map<std::pair<eTag, eTag>, std::unique_ptr<eDialogState>> states;
    return states;
}

std::vector<eDialogBox*>& Cascade()
{
    static std::vector<eDialogBox*> slots;
    return slots;
}

} // namespace

// Names are not checked for duplicates. GetDialogState takes the first match, so a second creator
// under the same name is not used while the earlier one stays registered.
void RegisterDialogStateKind(const char* name, eDialogStateCreator creator)
{
    StateKinds().push_back({name, creator});
}

void UnregisterDialogStateKind(const char* name)
{
    std::vector<eStateKind>& kinds = StateKinds();
    // Counting down to index 2 leaves the two built-in kinds in place and removes the latest
    // registration of the name. With three records, only index 2 is examined.
    for (size_t i = kinds.size(); i-- > 2;) {
        if (kinds[i].name == name) {
            kinds.erase(kinds.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

// Creates the state on first request and returns the same object afterwards. The map owns it, so
// callers must not delete it. An unknown kind gives null and stores nothing.
eDialogState* GetDialogState(const eTag& kind, const eTag& name)
{
    auto& states = States();
    const auto key = std::make_pair(kind, name);
    if (auto it = states.find(key); it != states.end())
        return it->second.get();
    // Tags are lower case, so equal texts are the case-blind match.
    for (const eStateKind& record : StateKinds()) {
        if (eTag(record.name) != kind)
            continue;
        eDialogState* state = record.creator();
        states.emplace(key, std::unique_ptr<eDialogState>(state));
        return state;
    }
    return nullptr;
}

// Pointers obtained earlier from GetDialogState dangle after this.
void ResetDialogStates()
{
    States().clear();
}

// A box keeps the slot it already has; otherwise it takes the first freed one, or a new one at the
// end. The slot index sets the shift from the centre: slot 0 stays centred, slot 2 moves two steps
// right and down.
void CascadeDialogBox(eDialogBox* box)
{
    std::vector<eDialogBox*>& slots = Cascade();
    auto it = std::find(slots.begin(), slots.end(), box);
    if (it == slots.end()) {
        it = std::find(slots.begin(), slots.end(), nullptr);
        if (it == slots.end()) {
            slots.push_back(box);
            it = slots.end() - 1;
        } else {
            *it = box;
        }
    }
    const int32_t step = int32_t(it - slots.begin()) * eDialogBox::kCascadeStep;
    // The centre codes must be resolved into real coordinates first, since the next line reads
    // them back through X and Y to add the step.
    box->SetPosition(eDialog::kCentre, eDialog::kCentre);
    box->SetPosition(box->X() + step, box->Y() + step);
}

// Slots are cleared, not erased, so the other open boxes keep their index and therefore their
// offset.
void ReleaseCascadeSlot(eDialogBox* box)
{
    for (eDialogBox*& slot : Cascade()) {
        if (slot == box)
            slot = nullptr;
    }
}

int CascadeSlot(const eDialogBox* box)
{
    const std::vector<eDialogBox*>& slots = Cascade();
    const auto it = std::find(slots.begin(), slots.end(), box);
    return it == slots.end() ? -1 : int(it - slots.begin());
}

} // namespace GUI

// --- eTitleBar

void eTitleBar::OnCreate()
{
    GUI::eDialogMover::OnCreate();
    m_caption = GUI::NewStaticText(this, "", {0, 0});
    // The caption asks this bar for its style values, so GetValue can give it the active or
    // inactive look. With hit testing off, presses on the caption land on the bar, which handles
    // dragging and activation.
    m_caption->SetSkinner(this);
    m_caption->SetInputFlag(InputHitTest, false);
    const std::string& close = GetSkinText(KeyClose);
    m_close = GUI::NewPictureButton(this, close, 0, 0);
    // The close button is wired only if the bar already has a parent, so SetParent must come
    // before OnCreate.
    if (Parent())
        m_close->MapNotify(Parent(), eButton::kNotifyClick, eDialogBox::kCommandCancel);
    SetFillBackground(true);
    SetFlagBits(FlagOwnSkinner, true);
}

// Face and text are looked up on the bar and depend on its active state. Other keys are answered
// from the asking dialog's own class skinner.
const GUI::eStyleValue& eTitleBar::GetValue(const eDialog* dialog, int key)
{
    if (key == KeyFace)
        return GetSkinValue(m_active ? KeyActiveFace : KeyFace);
    if (key == KeyText)
        return GetSkinValue(m_active ? KeyActiveText : KeyText);
    return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
}

GUI::eStaticSkinner* eTitleBar::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eTitleBar::InitSkinKeys);
    return &skinner;
}

void eTitleBar::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddColorKey(KeyFace, "dialogbox/title/face_color");
    skinner.AddTextStyleKey(KeyText, "dialogbox/title/text_style");
    skinner.AddIntKey(KeyOffset, "dialogbox/title/offset");
    skinner.AddTextStyleKey(KeyActiveText, "dialogbox/title/active/text_style");
    skinner.AddColorKey(KeyActiveFace, "dialogbox/title/active/face_color");
    skinner.AddTextStyleKey(KeyClose, "dialogbox/title/close_button");
}

void eTitleBar::OnSizeChanged()
{
    GUI::eDialogMover::OnSizeChanged();
    Layout();
}

// Runs on each size change, possibly before OnCreate has made the children, hence the null check.
// For a bar 200 wide, a button 16 wide and an offset of 4, the button goes to 184 and then 182,
// and the caption gets 182 - 8 = 174 starting at 4, which leaves a gap of 4 before the button.
void eTitleBar::Layout()
{
    if (!m_close || !m_caption)
        return;
    m_close->SetPosition(kFarEdge, kCentre);
    m_close->SetPosition(m_close->X() - 2, m_close->Y());
    const int32_t offset = GetSkinColor(KeyOffset);
    m_caption->SetSize(m_close->X() - 2 * offset, Height());
    m_caption->SetPosition(offset, kCentre);
}

// The box uses only the height. A button 16 high with an offset of 4 and a caption 14 high gives
// max(24, 14) = 24.
Point2i eTitleBar::GetNaturalSize()
{
    const int32_t offset = GetSkinColor(KeyOffset);
    const Point2i close = m_close ? m_close->Size() : Point2i{};
    const Point2i caption = m_caption ? m_caption->GetNaturalSize() : Point2i{};
    return {close.x + caption.x + 2 * offset, std::max(close.y + 2 * offset, caption.y)};
}

void eTitleBar::OnTextChanged()
{
    GUI::eDialogMover::OnTextChanged();
    // Setting an equal text is not a no-op: it would call the caption's OnTextSetAgain, so the
    // texts are compared first.
    if (m_caption && m_caption->Text() != Text())
        m_caption->SetText(Text());
}

void eTitleBar::OnLeftPress()
{
    GUI::eDialogMover::OnLeftPress();
    if (auto* box = dynamic_cast<eDialogBox*>(Parent()))
        box->Activate();
}

void eTitleBar::SetActive(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    UpdateActive();
}

void eTitleBar::UpdateActive()
{
    // The caption draws with colours chosen by GetValue, so it has to be repainted together with
    // the bar.
    MarkDirty();
    if (m_caption)
        m_caption->MarkDirty();
}

// --- eStatusBar

void eStatusBar::OnCreate()
{
    eDialog::OnCreate();
    m_label = GUI::NewStaticText(this, "", {0, 0});
    m_label->SetInputFlag(InputHitTest, false);
    m_label->SetSkinner(this);
}

const GUI::eStyleValue& eStatusBar::GetValue(const eDialog* dialog, int key)
{
    if (key == 2)
        return GetSkinValue(2);
    return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
}

GUI::eStaticSkinner* eStatusBar::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eStatusBar::InitSkinKeys);
    return &skinner;
}

void eStatusBar::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(2, "statusbar/text_style");
    skinner.AddIntKey(KeyHeight, "statusbar/height");
}

// PlaceStatusBar relies on this by passing negative sizes: the bar becomes as wide as its parent
// and as high as the skin says.
Point2i eStatusBar::GetNaturalSize()
{
    return {Parent() ? Parent()->Width() : 0, GetSkinColor(KeyHeight)};
}

void eStatusBar::OnSizeChanged()
{
    eDialog::OnSizeChanged();
    if (!m_label)
        return;
    // GetSkinColor returns a key's plain integer, here the frame size rather than a colour. A
    // frame of 2 in a 300 x 20 bar gives a 296 x 16 label at (2, 2).
    const int32_t f = GetSkinColor(3);
    m_label->SetSize(Width() - 2 * f, Height() - 2 * f);
    m_label->SetPosition(f, f);
}

void eStatusBar::OnTextChanged()
{
    eDialog::OnTextChanged();
    if (m_label)
        m_label->SetText(Text());
}

void eStatusBar::OnPaint(GUI::ePaintContext& context)
{
    context.DrawLineXY({0, 0}, {Width(), 0}, uint32_t(GetSkinColor(1)));
}

// --- eDialogBox

eDialogBox::eDialogBox(bool decorated)
{
    SetTraits(TraitDialogBox);
    if (!decorated)
        return;
    if (GUI::eFrameViewBase* shadow = GUI::CreateFrameView(this, GUI::eFrameViewBase::KindShadow, {0, 0}, "")) {
        shadow->SetInputFlag(InputHitTest, false);
        if (eDialog* inner = shadow->Inner())
            inner->SetInputFlag(InputHitTest, false);
        shadow->SetPosition(1, 1);
        shadow->SetName("shadow");
    }
    eDialog* background = GUI::NewDialog(this, {0, 0}, {0, 0});
    background->SetFillBackground(true);
    background->SetFlagBits(FlagFrame, true);
    background->SetName("background");
    m_titleBar = new eTitleBar();
    // The parent must be set first, because the bar's OnCreate maps its close button to Parent().
    m_titleBar->SetParent(this);
    m_titleBar->OnCreate();
}

eDialogBox::~eDialogBox()
{
    // The slot list holds raw pointers, so a box deleted directly must not stay in it. Releasing
    // again after Detach finds nothing and does no harm.
    GUI::ReleaseCascadeSlot(this);
}

// A box without a parent goes on the desktop. Each box becomes modal here, so a caller that wants
// a modeless one must clear the flag after this call.
void eDialogBox::OnCreate()
{
    if (!Parent())
        SetParent(GUI::GetDesktop());
    GUI::eResizeable<eDialog>::OnCreate();
    Subscribe(GUI::kEventFocusChanged);
    if (!IsModal())
        SetModal(true);
    SetInputFlag(InputSnapTarget, true);
    EnableCloseButton(true);
}

// Affects the title bar button and the Escape key bound on the box itself. An Escape binding that
// SetupButton put on a cancel or no button is a separate entry and stays.
void eDialogBox::EnableCloseButton(bool on)
{
    if (m_titleBar && m_titleBar->CloseButton())
        m_titleBar->CloseButton()->Show(on);
    if (on)
        BindKey(kKeyEscape, kCommandCancel, this);
    else
        UnbindKey(kKeyEscape);
}

void eDialogBox::OnSizeChanged()
{
    GUI::eResizeable<eDialog>::OnSizeChanged();
    // A cascading box is centred again whenever its size changes, except during a grip drag, where
    // it would jump away from the mouse.
    if (m_cascade && !(m_grip && m_grip->IsDragging()))
        GUI::CascadeDialogBox(this);
    if (m_titleBar) {
        m_titleBar->SetPosition(1, 1);
        m_titleBar->SetSize(Width() - 2, m_titleBar->GetNaturalSize().y);
        if (auto* shadow = dynamic_cast<GUI::eFrameViewBase*>(FindDialog("shadow"))) {
            if (eDialog* inner = shadow->Inner())
                inner->SetSize(Width() - 3, Height() - 3);
        }
        if (eDialog* background = FindDialog("background"))
            background->SetSize(Width(), Height());
    }
    PlaceStatusBar();
}

void eDialogBox::PlaceStatusBar()
{
    if (!m_statusBar)
        return;
    // Negative components ask for the natural size. This comes before the position, because the
    // far edge is resolved using the bar's own height.
    m_statusBar->SetSize(-1, -1);
    m_statusBar->SetPosition(0, kFarEdge);
}

void eDialogBox::Detach()
{
    // Without a layout, a relayout command that still arrives does nothing.
    m_layout.reset();
    if (!m_stateName.IsEmpty())
        SaveState();
    GUI::eResizeable<eDialog>::Detach();
    GUI::ReleaseCascadeSlot(this);
}

// Targets are notified once the box is hidden and no longer modal, but while it still exists.
// Destroy comes last because it may delete the box at once, so nothing may touch a member after
// it.
void eDialogBox::Close(int32_t code)
{
    if (IsVisible())
        SetVisible(false);
    if (IsModal())
        SetModal(false);
    Notify(code);
    Destroy();
}

void eDialogBox::OnCommand(const GUI::eCommandEvent& event)
{
    if (event.command == kCommandOk) {
        // Enter can send OK as well as a click, so a hidden or disabled OK button blocks the
        // command here. A box with no child named "ok" closes normally.
        if (eDialog* ok = FindDialog("ok"); ok && !(ok->IsVisible() && ok->IsEnabled()))
            return;
        Close(kCommandOk);
    } else if (event.command == kCommandRelayout) {
        if (m_layout)
            m_layout->Apply(Width(), Height());
    } else {
        // Every other command closes the box with that command as its code. A derived class must
        // handle its own commands before passing the rest on.
        Close(event.command);
    }
}

void eDialogBox::OnEvent(eEventMessage& message)
{
    GUI::eResizeable<eDialog>::OnEvent(message);
    if (message.id != GUI::kEventFocusChanged || !m_titleBar)
        return;
    eDialog* focus = GUI::GetKeyboardFocus();
    bool active;
    if (focus && focus->IsInSubtreeOf(this)) {
        active = true;
        // Remembered so that Activate can give the focus back to the same control. An undecorated
        // box returns above and records nothing here.
        m_lastFocus = focus;
    } else {
        active = GUI::GetTopDialog(7) == this;
    }
    m_titleBar->SetActive(active);
}

void eDialogBox::SetTitle(const std::string& text)
{
    if (m_titleBar)
        m_titleBar->SetText(text);
}

std::string eDialogBox::GetTitle() const
{
    return m_titleBar ? m_titleBar->Text() : std::string();
}

// Creates the bar on the first call and only places it again on later ones. A status text set
// before that is dropped.
void eDialogBox::ShowStatusBar()
{
    if (!m_statusBar) {
        m_statusBar = new eStatusBar();
        m_statusBar->SetParent(this);
        m_statusBar->OnCreate();
    }
    PlaceStatusBar();
}

void eDialogBox::SetStatusText(const std::string& text)
{
    if (m_statusBar)
        m_statusBar->SetText(text);
}

std::string eDialogBox::GetStatusText() const
{
    return m_statusBar ? m_statusBar->Text() : std::string();
}

int32_t eDialogBox::GetStatusBarHeight() const
{
    return m_statusBar ? m_statusBar->Height() : 0;
}

// The area inside the margins, below the title bar and above the status bar. If kMargin were 4, a
// 300 x 200 box with a title at y 1, 20 high, and a status bar of 18 would give 4, 25, 296, 178.
eIntRect eDialogBox::GetClientRect() const
{
    const int top = m_titleBar ? m_titleBar->Y() + m_titleBar->Height() + kMargin : kMargin;
    return {kMargin, top, Width() - kMargin, Height() - GetStatusBarHeight() - kMargin};
}

// The anchor is the button's bottom right corner and moves left for the next one. From x 290, a
// button 60 wide lands at 230 and leaves the anchor at 220, a gap of 10.
eTextbutton* eDialogBox::AddButton(const std::string& text, int32_t command, Point2i& anchor)
{
    eTextbutton* button = GUI::NewCaptionButton(this, text, 0, 0);
    button->MapNotify(this, eButton::kNotifyClick, command);
    const int32_t x = anchor.x == kCentre ? kCentre : anchor.x - button->Width();
    const int32_t y = anchor.y == kCentre ? kCentre : anchor.y - button->Height();
    button->SetPosition(x, y);
    button->SetFocusable(true);
    anchor.x -= button->Width() + 10;
    SetupButton(button, command);
    return button;
}

// The names matter elsewhere: OnCommand looks up "ok", and MakeResizable anchors all four. The
// keys are bound on the button but send their command to the box.
void eDialogBox::SetupButton(eDialog* button, int32_t command)
{
    switch (command) {
    case kCommandOk:
        button->BindKey(kKeyEnter, kCommandOk, this);
        button->BindKey(kKeyNumpadEnter, kCommandOk, this);
        button->SetName("ok");
        break;
    case kCommandCancel:
        button->BindKey(kKeyEscape, kCommandCancel, this);
        button->SetName("cancel");
        break;
    case kCommandYes:
        button->BindKey(kKeyY, kCommandYes, this);
        button->BindKey(kKeyEnter, kCommandYes, this);
        button->BindKey(kKeyNumpadEnter, kCommandYes, this);
        button->SetName("yes");
        break;
    case kCommandNo:
        button->BindKey(kKeyN, kCommandNo, this);
        button->BindKey(kKeyEscape, kCommandNo, this);
        button->SetName("no");
        break;
    default:
        break;
    }
}

// Buttons are placed from right to left, so Cancel ends up rightmost with OK beside it. Positions
// come from the current size and status bar height, so both must be settled first.
void eDialogBox::AddButtons(int bits)
{
    Point2i anchor{Width() - 10, Height() - GetStatusBarHeight() - 10};
    if (bits & ButtonCancel)
        AddButton(Lang::GetText("interface/cancel"), kCommandCancel, anchor);
    if (bits & ButtonOk)
        AddButton(Lang::GetText("interface/ok"), kCommandOk, anchor);
    if (bits & ButtonNo) {
        // No starts a new row position near the middle, and Yes follows to its left. In a box 300
        // wide, No ends at 180; if it is 60 wide, Yes ends at 110.
        anchor = {Width() / 2 + 30, Height() - 20};
        AddButton(Lang::GetText("interface/no"), kCommandNo, anchor);
    }
    if (bits & ButtonYes)
        AddButton(Lang::GetText("interface/yes"), kCommandYes, anchor);
}

// Focus returns to the last focused control, or to the first one if that control is gone or was
// never recorded. The box is then added to its parent again because the order of children decides
// which is on top.
void eDialogBox::Activate()
{
    if (eDialog* last = m_lastFocus.Get())
        GUI::SetKeyboardFocus(last);
    else
        GUI::FocusFirst(this);
    if (eDialog* parent = Parent())
        parent->AddChild(this);
}

void eDialogBox::MakeResizable()
{
    if (!m_grip)
        return;
    m_grip->Show(true);
    m_grip->MapNotify(this, GUI::eDialogHandler::kNotifyRelease, kCommandRelayout);
    // From now on the box keeps its place when its size changes, instead of being centred again.
    m_cascade = false;
    m_layout = std::make_unique<GUI::eResizeLayout>();
    // The present size becomes both the layout's reference and the smallest size the grip allows,
    // and only buttons that already exist are anchored.
    m_layout->SetBaseSize(Width(), Height());
    for (const char* name : {"ok", "cancel", "yes", "no"}) {
        if (eDialog* button = FindDialog(name))
            m_layout->AddAnchored(button, 1);
    }
    m_grip->SetMinSize(Size());
    m_grip->SetMaxSize({Width() + kGrowth, Height() + kGrowth});
}

const eTag& eDialogBox::GetStateKind()
{
    static const eTag kind("dialog_box");
    return kind;
}

GUI::eDialogState* eDialogBox::GetState()
{
    return GUI::GetDialogState(GetStateKind(), m_stateName);
}

void eDialogBox::SaveState()
{
    // The cast also skips a null state and a state kind that holds no box geometry.
    if (auto* state = dynamic_cast<GUI::eDialogBoxState*>(GetState())) {
        state->location = Position();
        state->size = Size();
    }
}

void eDialogBox::RestoreState()
{
    auto* state = dynamic_cast<GUI::eDialogBoxState*>(GetState());
    // A zero size marks a state that was never saved, so the box keeps its current geometry.
    if (!state || state->size == Point2i{})
        return;
    // A resizable box takes no size its grip could not give it: a negative
    // one would mean the natural size and a huge one a box past any screen.
    Point2i size = state->size;
    if (m_layout && m_grip) {
        const Point2i least = m_grip->MinSize(), most = m_grip->MaxSize();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. With limits 200 and 600, a saved 100 becomes 200 and 900 becomes 600.
        size.x = std::clamp(size.x, least.x, std::max(least.x, most.x));
        size.y = std::clamp(size.y, least.y, std::max(least.y, most.y));
    }
    Point2i location = state->location;
    if (location.x != kCentre || location.y != kCentre) {
        const Point2i desktop = GUI::GetDesktop() ? GUI::GetDesktop()->Size() : GUI::GetScreenSize();
        // Keeps a strip of kEdgeKeep pixels on the desktop. If that were 20, a box 300 wide on a
        // 1024 desktop could have x from -280 to 1004.
        location.x = std::min(location.x, desktop.x - kEdgeKeep);
        location.y = std::min(location.y, desktop.y - kEdgeKeep);
        // A modal box wholly off the near edges would hold the input unseen.
        if (size.x > 0)
            location.x = std::max(location.x, kEdgeKeep - size.x);
        if (size.y > 0)
            location.y = std::max(location.y, kEdgeKeep - size.y);
    }
    SetPosition(location);
    SetSize(size.x, size.y);
    // The children follow the restored size as after a resize drag.
    if (m_layout)
        m_layout->Apply(Width(), Height());
}

void eDialogBox::SetStateName(const eTag& name)
{
    m_stateName = name;
    // Must come before RestoreState, which needs the grip limits and the layout, and must record
    // the designed size before the saved one replaces it.
    MakeResizable();
    RestoreState();
}
