/*
 * Builds the front end's widgets in the menu style and supplies the text styles of their captions.
 * Makers that take a Placement create the widget, set its surface flags and let Apply size, wrap
 * and position it. A picture button asks its skinner for the style of its visual state and writes
 * it ahead of its text in a child label. The skinners are shared between buttons and made on
 * demand, so buttons must stop using them before ReleaseAll.
 */
#include "game_ui/frontend/eMenuWidgets.h"

#include "game_ui/frontend/eFrameView.h"
#include "gui/eCombobox.h"
#include "gui/eFocus.h"
#include "gui/eFrameSheet.h"
#include "gui/eInputLine.h"
#include "gui/eListbox.h"
#include "gui/eSkinner.h"
#include "gui/eStaticText.h"
#include "io/eResourceName.h"
#include "render/sprites/eSprite.h"

#include <memory>

namespace GUI {

namespace {
constexpr int kMenuRowHeight = 27;
constexpr int kMenuSheetSpacing = 15;
const char* const kMenuSheetFolder = "/interface/skin/game/sheet_menu/";
// The order must match eTint, since the tint is the index; the names also become part of the style
// keys.
const char* const kTintNames[eMenuButtonSkinner::kTints] = {"dark", "light", "light2", "light3", "black"};

// The tint is a template argument because an initializer is a plain function that receives only
// the skinner. For tint 2, key 6 becomes "button_light2/text_style/pressed". The key numbers must
// agree with those RefreshCaption picks.
template <int Tint>
void InitTintKeys(eStaticSkinner& skinner)
{
    const std::string prefix = std::string("button_") + kTintNames[Tint] + "/text_style/";
    const struct
    {
        int index;
        const char* state;
    } keys[] = {{2, "normal"}, {4, "focused_mouse"}, {5, "focused_keyboard"}, {6, "pressed"}, {7, "disabled"}};
    for (const auto& key : keys)
        skinner.AddTextStyleKey(key.index, (prefix + key.state).c_str());
}

// One entry for each tint in eTint order; raising kTints without adding one here would leave a
// null initializer.
constexpr eStaticSkinner::KeyInitializer kTintInitializers[eMenuButtonSkinner::kTints] = {
    &InitTintKeys<0>, &InitTintKeys<1>, &InitTintKeys<2>, &InitTintKeys<3>, &InitTintKeys<4>};

} // namespace

eDialog* Placement::Apply(eDialog* widget) const
{
    if (!widget)
        return nullptr;
    // Sized before wrapping, so the frame is built round the final size.
    if (flags & FlagSize)
        widget->SetSize(size.x, size.y);
    eDialog* placed = widget;
    if (flags & FlagWrap) {
        // The widget moves to the origin for the wrap, and the frame then takes over its former
        // place.
        const Point2i former = widget->Position();
        widget->SetPosition(0, 0);
        // The keep and border values count only with their flags; otherwise zero is passed,
        // whatever the record holds.
        const Point2i keepFlags = (flags & FlagKeep) ? keep : Point2i();
        const Point2i borderSize = (flags & FlagBorder) ? border : Point2i();
        if (eFrameView* frame = eFrameView::Wrap(widget, frameKind, borderSize, keepFlags)) {
            if (former != Point2i())
                frame->SetPosition(former);
            placed = frame;
        }
    }
    // Comes last, so an explicit position overrides the former one and moves the frame, not the
    // widget inside it.
    if (flags & FlagPosition)
        placed->SetPosition(position);
    return placed;
}

// --- Menu-button skinners.

eMenuButtonSkinner::eMenuButtonSkinner(int tint)
    : m_tint(tint)
    , m_table(new eStaticSkinner(kTintInitializers[tint]))
{
}

// The skinner owns the table its constructor made.
eMenuButtonSkinner::~eMenuButtonSkinner()
{
    delete m_table;
}

// The table is indexed by skin, then by key; the dialog plays no part. The reference points into
// the table or to the neutral cell, so it must not be kept past ReleaseAll.
const eStyleValue& eMenuButtonSkinner::GetValue(const eDialog*, int key)
{
    const std::vector<std::vector<eStyleValue>>& table = m_table->Table();
    const int row = Skin();
    // A skin gone since, or a key never declared, reads the empty cell.
    if (row < 0 || size_t(row) >= table.size() || key < 0 || size_t(key) >= table[size_t(row)].size())
        return Neutral();
    return table[size_t(row)][size_t(key)];
}

const char* eMenuButtonSkinner::TintName(int tint)
{
    return tint >= 0 && tint < kTints ? kTintNames[tint] : nullptr;
}

namespace {

// Each built on first request, under the skin current then; dropped with
// the front end's dialog classes, so the next start builds them under its
// own skin.
std::unique_ptr<eMenuButtonSkinner> g_skinners[eMenuButtonSkinner::kTints];

} // namespace

// A number out of range, such as -1 or 7, gives the light skinner, where TintName would give null.
eMenuButtonSkinner& eMenuButtonSkinner::Of(int tint)
{
    const int index = tint >= 0 && tint < kTints ? tint : TintLight;
    if (!g_skinners[index])
        g_skinners[index] = std::make_unique<eMenuButtonSkinner>(index);
    return *g_skinners[index];
}

// References and pointers got from Of are dead after this; the next request builds a new skinner.
void eMenuButtonSkinner::ReleaseAll()
{
    for (std::unique_ptr<eMenuButtonSkinner>& skinner : g_skinners)
        skinner.reset();
}

eMenuButtonSkinner& eMenuButtonSkinner::Dark()
{
    return Of(TintDark);
}
eMenuButtonSkinner& eMenuButtonSkinner::Light()
{
    return Of(TintLight);
}
eMenuButtonSkinner& eMenuButtonSkinner::Light2()
{
    return Of(TintLight2);
}
eMenuButtonSkinner& eMenuButtonSkinner::Light3()
{
    return Of(TintLight3);
}
eMenuButtonSkinner& eMenuButtonSkinner::Black()
{
    return Of(TintBlack);
}

} // namespace GUI

// --- Check box.

eMenuCheckbox::~eMenuCheckbox() = default;

void eMenuCheckbox::OnCreate()
{
    eCheckbox::OnCreate();
    if (eStaticText* label = Label())
        label->SetBufferAlpha(true);
    SetPictureBox(true);
    // Called last, so the box starts with a picture chosen by this class's own rule.
    UpdateState();
}

void eMenuCheckbox::UpdateState()
{
    // Keyboard focus counts as hot just like the mouse. A checked box shows 7 under the mouse, 8
    // while it is held down, and 7 again on release if still hot.
    const bool hot = GUI::GetHoverDialog() == this || GUI::GetKeyboardFocus() == this;
    const bool checked = Value() == 1;
    int32_t picture;
    if (hot && !pressed)
        picture = checked ? PictureCheckedHot : PictureHot;
    else
        picture = checked ? PictureChecked : PictureNormal;
    SetVisualState(picture);
}

void eMenuCheckbox::OnEnabledChanged()
{
    eButton::OnEnabledChanged();
    const uint32_t alpha = IsEnabled() ? kEnabledAlpha : kDisabledAlpha;
    // Only the top byte changes, so the colour itself is kept: 0xFFFFFFFF becomes 0x80FFFFFF when
    // disabled.
    SetColour(alpha << 24 | (Colour() & 0xFFFFFFu));
    // The sprite's vertices are rebuilt so the picture takes up the new alpha. The animation or
    // its sprite may be missing, and then only the redraw is asked for.
    if (const eAnimation* animation = FindAnimation(CurrentAnimation()); animation && animation->sprite)
        animation->sprite->RebuildVertices();
    MarkDirty();
}

void eMenuCheckbox::OnTextChanged()
{
    eCheckbox::OnTextChanged();
    // Centred again on each change, as a new text can change the label's height; x is kept.
    if (eStaticText* label = Label())
        label->SetPosition(label->X(), kCentre);
}

// --- Picture button with a caption.

eMenuPictureTextButton::~eMenuPictureTextButton() = default;

void eMenuPictureTextButton::OnCreate()
{
    ePicturebutton::OnCreate();
    // The caption exists only from here on, which is why the methods that use it test for null:
    // they can run during the base's OnCreate. Pages find it under the name "text" to place it.
    m_caption = GUI::NewMenuText(this, "", GUI::Placement());
    m_caption->SetName("text");
}

void eMenuPictureTextButton::SetVisualState(int32_t state)
{
    eButton::SetVisualState(state);
    // The state number doubles as the animation number; a picture without one for this state falls
    // back to 2.
    SetAnimation(HasAnimation(state) ? state : 2);
    RefreshCaption();
}

void eMenuPictureTextButton::OnTextChanged()
{
    eDialog::OnTextChanged();
    RefreshCaption();
    // Sized after the refresh, since the size follows the text just set.
    if (m_caption)
        m_caption->SetSize(-1, -1);
}

// Only the label's text is written. The button's own text stays free of style tags, so repeated
// refreshes do not stack them.
void eMenuPictureTextButton::RefreshCaption()
{
    if (!m_caption)
        return;
    int key;
    switch (VisualState()) {
    case StatePressed: key = 6; break;
    case StateMouse: key = 4; break;
    case StateKeyboard: key = 5; break;
    case StateDisabled: key = 7; break;
    default: key = 2; break;
    }
    GUI::eSkinner* skinner = Skinner();
    const std::string& style = skinner ? skinner->GetValue(this, key).text : GUI::eSkinner::Neutral().text;
    // The style is a tag group of its own ahead of the caption.
    m_caption->SetText(style + Text());
}

// --- Makers.

namespace GUI {

// Returns the label even when the placement wrapped it, so a caller that moves the result moves it
// within the frame. The other makers that take a Placement do the same.
eStaticText* NewMenuText(eDialog* parent, const std::string& text, Placement placement)
{
    eStaticText* label = NewStaticText(parent, text, {0, 0});
    label->SetBufferAlpha(true);
    placement.Apply(label);
    return label;
}

eListbox* NewMenuListbox(eDialog* parent, const Point2i& size, Placement placement)
{
    // The record's row height is read only with its flag; otherwise rows are 27 pixels high.
    const int rowHeight = (placement.flags & Placement::FlagRowHeight) ? placement.rowHeight : kMenuRowHeight;
    eListbox* list = NewListbox(parent, size, rowHeight, {0, 0});
    list->SetBufferAlpha(true);
    list->SetFillBackground(false);
    list->SetAutoScrollBar(true);
    placement.Apply(list);
    return list;
}

eCombobox* NewMenuCombobox(eDialog* parent, const Point2i& itemsSize, Placement placement)
{
    eCombobox* combo = NewCombobox(parent, itemsSize, {0, 0});
    combo->SetBufferAlpha(true);
    // The combo box fills its background, unlike the menu list and input line.
    combo->SetFillBackground(true);
    combo->SetComboFlag(eCombobox::ComboDropFrame, false);
    placement.Apply(combo);
    return combo;
}

eInputLine* NewMenuInputLine(eDialog* parent, int width, Placement placement)
{
    eInputLine* line = NewInputLine(parent, width, {0, 0});
    line->SetFillBackground(false);
    line->SetBufferAlpha(true);
    placement.Apply(line);
    return line;
}

eMenuCheckbox* NewMenuCheckbox(eDialog* parent, const std::string& text, const Point2i& position)
{
    auto* box = new eMenuCheckbox();
    box->OnCreate();
    box->SetParent(parent);
    box->SetText(text);
    // Sized after the text is set and placed after that, because a centred or far-edge position
    // depends on the size.
    box->SetSize(-1, -1);
    box->SetPosition(position);
    return box;
}

eTextbutton* NewTextButton(eDialog* parent, const std::string& text, const Point2i& position)
{
    auto* button = new eTextbutton();
    // Set before OnCreate, so the button is created without a face.
    button->drawFace = false;
    button->SetBufferAlpha(true);
    button->OnCreate();
    button->SetParent(parent);
    button->SetText(text);
    button->SetSize(-1, -1);
    button->SetPosition(position);
    return button;
}

eMenuPictureTextButton* NewMenuPictureTextButton(eDialog* parent, const std::string& picture, const Point2i& position)
{
    auto* button = new eMenuPictureTextButton();
    button->OnCreate();
    button->SetParent(parent);
    // Light is only the default. A caller that sets another skinner calls RefreshCaption
    // afterwards, as MakeMenuButton does, to restyle the caption.
    button->SetSkinner(&eMenuButtonSkinner::Light());
    // An empty name leaves the button without a picture and without a size taken from one.
    if (!picture.empty()) {
        button->SetPicture(picture);
        button->SetSize(-1, -1);
    }
    button->RefreshCaption();
    button->SetPosition(position);
    return button;
}

eFrameSheetSkinned* NewMenuSheet(eDialog* parent, Placement placement)
{
    // A copy, because NormalizePath changes the string in place.
    std::string folder = kMenuSheetFolder;
    IO::NormalizePath(folder);
    // Like every maker's widget it takes the record's size only with its flag;
    // without one a sheet fills its parent.
    eFrameSheetSkinned* sheet = NewFrameSheetSkinned(parent, folder, Point2i());
    sheet->tabSpacing = kMenuSheetSpacing;
    placement.Apply(sheet);
    return sheet;
}

void AddListItem(eListbox* list, const std::string& text)
{
    list->AddItem(text, -1);
}

} // namespace GUI
