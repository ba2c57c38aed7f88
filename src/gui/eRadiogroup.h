// Radio buttons and the group that keeps at most one of them selected.
//
// A radio button becomes selected by a click (or already on the press,
// when it selects on press) and cannot be deselected by clicking it; it
// shows the pressed look while selected and notifies (3) only while
// selected. A group maps the notification 3 of every radio button added to
// it to itself: on each, it silently deselects every other selected button
// (the sender notifying again, as Return makes it, stays selected), records
// the index of the sender (counting radio buttons only; other children are
// ignored) and sends its own notification 3. Select(-1) only clears. A
// group hit-tests like any dialog, so its owner sizes it around its
// buttons. Main thread.
#pragma once

#include "gui/eButton.h"

#include <cstdint>
#include <string>

class eRadiobutton : public eButton
{
public:
    // Added after those of eButton.
    virtual void OnSelectedChanged();

    void Click() override;
    void UpdateState() override;
    void OnLeftClick() override;
    void OnLeftPress() override;

    bool IsSelected() const { return selected != 0; }
    void SetSelected(bool on);
    bool SelectsOnPress() const { return selectOnPress; }
    void SetSelectsOnPress(bool on) { selectOnPress = on; }

protected:
    int32_t selected = 0;
    bool selectOnPress = false;
};

class eTextRadiobutton : public eButtonWithText<eRadiobutton>
{
};
class ePictureRadiobutton : public eButtonWithPicture<eRadiobutton>
{
};

class eRadiogroup : public eDialog
{
public:
    void OnChildAdded(eDialog* child) override;
    void OnCommand(const GUI::eCommandEvent& event) override;

    // Clears, then selects the radio button at the index (its notification
    // sets the index and the group notifies); a negative index only clears.
    void Select(int index);
    // Deselects the selected button without a notification; the index becomes -1.
    void ClearSelection();
    // The index-th radio button among the children, or null.
    eRadiobutton* RadioAt(int index) const;

    int32_t selectedIndex = -1;

private:
    // Every selected radio button but the one given, silently.
    void DeselectAllBut(const eDialog* keep);
};

namespace GUI {

eTextRadiobutton* NewTextRadioButton(eDialog* parent, const std::string& caption, int x, int y);
ePictureRadiobutton* NewPictureRadioButton(eDialog* parent, const std::string& picture, int x, int y);
// Created, parented and placed; index -1.
eRadiogroup* NewRadioGroup(eDialog* parent, const Point2i& position);

} // namespace GUI
