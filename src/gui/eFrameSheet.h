// Frame sheets: a row of tabs along the top and a holder of pages below, of
// which only the page of the selected tab is shown.
//
// eFrameSheet keeps the tabs (a radio group, one radio button per page,
// each named after its page) and the page holder, in that order as its
// children; the i-th page of the holder belongs to the i-th tab. Selecting
// a tab shows and enables its page, hides and disables the others, and
// notifies 3. Hiding the tab of the shown page selects the nearest visible
// tab to its left, else to its right. The owner places the tabs and the
// holder and sizes the holder; the sheet never moves or sizes them.
// eFrameSheetStd makes plain text tabs over a filled page area;
// eFrameSheetSkinned draws every tab from the seven pictures of a skin
// folder ("active_left", "active_center", "active_right", "passive_left",
// "passive_center", "passive_right", the optional "divider"). Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "gui/eFXDialog.h"

#include <string>

class eRadiobutton;
class eRadiogroup;

class eFrameSheet : public eDialog
{
public:
    static constexpr int32_t kCommandTab = 4;
    static constexpr int32_t kNotifyPageChanged = 3;

    // The base's, then the radio group at (0, 0) (its notification 3 is
    // command 4 of the sheet) and a page holder at (0, 0) of size 0 x 0.
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    // A new tab button with the caption, in the tab group.
    virtual eRadiobutton* CreateTab(const std::string& caption) = 0;

    // A tab named after the page, the page in the holder at the holder's size; the tabs laid out.
    eDialog* AddPage(eDialog* page, const std::string& caption);
    // Shows or hides the tab of that name (nothing when it already is so).
    void SetPageVisible(const std::string& name, bool visible);
    bool IsTabVisible(const std::string& name) const;
    // Empty without a selected tab.
    std::string GetCurrentTabName() const;
    // The index among the tab buttons, or -1.
    int FindTab(const std::string& name) const;
    eRadiogroup* GetTabs() const;
    eDialog* GetPageHolder() const;

    void ShowCurrentPage();
    // Visible and enabled tabs from x = spacing on, spacing apart; the group's width follows.
    void LayoutTabs();
    void SelectNeighbourTab();

    int32_t tabSpacing = 0;
    int32_t tabHeight = 0;
    bool tabsFitCaptions = true;

protected:
    SoftLink<eDialog> m_tabs;
    SoftLink<eDialog> m_pages;
};

class eFrameSheetStd : public eFrameSheet
{
public:
    eFrameSheetStd();
    // The face colour from the tab height down, over the full width.
    void OnPaint(GUI::ePaintContext& context) override;
    eRadiobutton* CreateTab(const std::string& caption) override;
};

class eFrameSheetSkinned : public eFXDialog<eFrameSheet>
{
public:
    enum ePicture { ActiveLeft, ActiveCenter, ActiveRight, PassiveLeft, PassiveCenter, PassiveRight, Divider,
                    PictureCount };

    // The passive tabs, then the selected one over them, then the divider.
    void OnPaint(GUI::ePaintContext& context) override;
    // A faceless text tab drawn with buffer alpha (picture 1's size unless tabs fit their captions).
    eRadiobutton* CreateTab(const std::string& caption) override;
    // The seven pictures of the folder, point-sampled, none current; the tab height from picture 1.
    void LoadPictures(const std::string& folder);

private:
    // Caps at their own size either side of a middle stretched over the tab.
    void DrawTab(GUI::ePaintContext& context, const eDialog& tab, int firstPicture);
    Point2i PictureSize(int id) const;
};

namespace GUI {

// Parented, sized (0 x 0: the parent's size) and created.
eFrameSheetStd* NewFrameSheetStd(eDialog* parent, const Point2i& size);
// The same, then the pictures of the folder.
eFrameSheetSkinned* NewFrameSheetSkinned(eDialog* parent, const std::string& folder, const Point2i& size);

} // namespace GUI
