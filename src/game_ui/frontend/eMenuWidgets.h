// The front end's widgets in the menu style, and the makers the pages use.
//
// A maker builds a GUI widget under a parent with the blended-surface flag
// on (its buffer keeps alpha, so it blends with the page) and applies a
// placement record: the record's size, a wrap into a frame view (the frame
// is then the placed object) and the record's position, in that order.
// eMenuCheckbox shows pictures 5 to 8 of its check picture by hover, focus
// and state, at half alpha while disabled; eMenuPictureTextButton shows the
// picture of its state (2 when there is none) under a caption styled by its
// skinner for the state. The five menu-button skinners ("dark", "light",
// "light2", "light3", "black") read the "button_<tint>/text_style/<state>"
// keys of the skin that was current when each was first asked for.
// Main thread.
#pragma once

#include "core/tPoint2.h"
#include "gui/eButton.h"
#include "gui/eCheckbox.h"

#include <cstdint>
#include <string>

class eCombobox;
class eDialog;
class eInputLine;
class eListbox;
class eStaticText;
class eFrameSheetSkinned;

namespace GUI {

class eStaticSkinner;

// Passed by value to the makers.
struct Placement
{
    enum eFlag : uint32_t {
        FlagPosition = 0x1, FlagSize = 0x2, FlagWrap = 0x4, FlagKeep = 0x8, FlagBorder = 0x10, FlagRowHeight = 0x20,
    };
    Point2i position;
    Point2i size;
    Point2i keep;
    Point2i border;
    int frameKind = 0;
    int rowHeight = 0;
    uint32_t flags = 0;

    // The placed object: the widget, or the frame view it was wrapped into.
    eDialog* Apply(eDialog* widget) const;

    static Placement At(const Point2i& position)
    {
        Placement p;
        p.position = position;
        p.flags = FlagPosition;
        return p;
    }
};

class eMenuButtonSkinner : public eSkinner
{
public:
    static constexpr int kTints = 5;
    enum eTint : int { TintDark, TintLight, TintLight2, TintLight3, TintBlack };

    explicit eMenuButtonSkinner(int tint);
    ~eMenuButtonSkinner() override;

    const eStyleValue& GetValue(const eDialog* dialog, int key) override;

    static eMenuButtonSkinner& Dark();
    static eMenuButtonSkinner& Light();
    static eMenuButtonSkinner& Light2();
    static eMenuButtonSkinner& Light3();
    static eMenuButtonSkinner& Black();
    static eMenuButtonSkinner& Of(int tint);
    static const char* TintName(int tint);
    // Drops the five; no menu button may use one then.
    static void ReleaseAll();

    eStaticSkinner& Table() { return *m_table; }

private:
    int m_tint;
    eStaticSkinner* m_table;
};

} // namespace GUI

class eMenuCheckbox : public eCheckbox
{
public:
    enum ePicture : int { PictureHot = 5, PictureNormal = 6, PictureCheckedHot = 7, PictureChecked = 8 };
    static constexpr uint8_t kEnabledAlpha = 255, kDisabledAlpha = 128;

    ~eMenuCheckbox() override;
    void OnEnabledChanged() override;
    void OnTextChanged() override;
    void OnCreate() override;
    void UpdateState() override;
    uint8_t DrawAlpha() const { return uint8_t(Colour() >> 24); }
};

class eMenuPictureTextButton : public ePicturebutton
{
public:
    ~eMenuPictureTextButton() override;
    void OnTextChanged() override;
    void OnCreate() override;
    void SetVisualState(int32_t state) override;

    // The caption from the state's text style and the button's text.
    void RefreshCaption();
    eStaticText* Caption() const { return m_caption; }

private:
    eStaticText* m_caption = nullptr;
};

namespace GUI {

eStaticText* NewMenuText(eDialog* parent, const std::string& text, Placement placement);
eListbox* NewMenuListbox(eDialog* parent, const Point2i& size, Placement placement);
eCombobox* NewMenuCombobox(eDialog* parent, const Point2i& itemsSize, Placement placement);
eInputLine* NewMenuInputLine(eDialog* parent, int width, Placement placement);
eMenuCheckbox* NewMenuCheckbox(eDialog* parent, const std::string& text, const Point2i& position);
// Text only (no face drawn), blended surface.
eTextbutton* NewTextButton(eDialog* parent, const std::string& text, const Point2i& position);
eMenuPictureTextButton* NewMenuPictureTextButton(eDialog* parent, const std::string& picture, const Point2i& position);
eFrameSheetSkinned* NewMenuSheet(eDialog* parent, Placement placement);
void AddListItem(eListbox* list, const std::string& text);

} // namespace GUI
