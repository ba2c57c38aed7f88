// The check box: a small sunken box with a mark picture and a caption to
// its right; its value is 0 unchecked, 1 checked or 2 a third state.
//
// A click (a left release over the box that began with a press on it, or
// the press itself when it toggles on press; Space without modifier keys
// from the keyboard) makes a checked box unchecked and anything else
// checked, and notifies (3) after every change of the value. The mark is one
// frame of the skin's ten-frame check picture ("checkbox/check"), chosen by
// the value, the alternative marks, the picture box and whether the normal
// face colour is light; a value outside 0..2 shows no mark. The caption is a
// static text child styled by the check box's text style of the moment.
// Style keys: the plain dialog's, then the "checkbox/" forms of the button
// keys and 12 "checkbox/check". Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "gui/eButton.h"
#include "gui/eStaticText.h"

#include <cstdint>
#include <string>


class eCheckbox : public eFXDialog<eButton>
{
public:
    // The button keys' entries in their "checkbox/" forms, then the check picture.
    static constexpr int KeyCheck = 12;
    static constexpr int kKeySpace = 57;
    // The animator id showing each frame of the check picture.
    static constexpr int kFrameIds[10] = {8, 7, 6, 5, 10, 9, 13, 11, 14, 12};
    static constexpr int kBoxId = 8;
    static constexpr int kLabelGap = 4;

    void UpdateState() override;
    // The id of the mark to show (-1 none).
    void SetVisualState(int32_t id) override;
    // Added after those of eButton, in this order.
    virtual void OnCheckChanged();
    virtual void OnPictureBoxChanged();
    virtual void OnAltMarksChanged();

    void OnCreate() override;
    void OnLeftClick() override;
    void OnLeftPress() override;
    bool OnMouseDown(GUI::eInputEvent& event) override;
    bool OnMouseUp(GUI::eInputEvent& event) override;
    void OnPaint(GUI::ePaintContext& context) override;
    void OnTextChanged() override;
    void OnSkinnerChanged() override;
    Point2i GetNaturalSize() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);
    // As the label's skinner: the check box's text style of the moment.
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;

    int32_t Value() const { return value; }
    void SetCheck(int32_t check);
    void Toggle();
    bool HasPictureBox() const { return pictureBox; }
    void SetPictureBox(bool on);
    bool HasAltMarks() const { return altMarks; }
    void SetAltMarks(bool on);
    bool TogglesOnPress() const { return toggleOnPress; }
    void SetTogglesOnPress(bool on) { toggleOnPress = on; }
    // The size of the check picture's first frame; zero without one.
    Point2i GetBoxSize() const;
    eStaticText* Label() const { return label.Get(); }
    // The mark for the settings now (-1 none).
    int32_t MarkId();
    // The normal face colour's 24 colour bits exceed half their range.
    bool IsLightFace();

private:
    SoftLink<eStaticText> label;
    int32_t value = 0;
    bool pictureBox = false;
    bool toggleOnPress = false;
    bool altMarks = false;
};

namespace GUI {

// Created, parented, the caption, the natural size, then placed.
eCheckbox* NewCheckbox(eDialog* parent, const std::string& caption, const Point2i& position);

} // namespace GUI
