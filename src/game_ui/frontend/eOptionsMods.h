// "options_mods": the mods tab of the options window.
//
// Installed mods on the left, the selected ones on the right in the order
// they are applied (the order they were moved in; a saved selection comes
// back in installed order), the highlighted mod's name, patch level and
// description below. A selected mod whose folder changed its patch level no
// longer matches its saved text and shows as not selected. Applying a
// changed selection writes the option "mods", saves the profile's options,
// remounts the resource tree with the mods and reloads every module's data,
// then shows the GUI page that was current again. Cancel writes nothing.
// Main thread.
#pragma once

#include "game_ui/frontend/eOptionsPage.h"

#include <string>
#include <vector>

class eListbox;
class ePicturebutton;

namespace GUI::Page::Options {

class eOptionsMods : public eSubPage
{
public:
    enum eCommand : int32_t { kMoveRight = 5, kMoveLeft = 6, kInstalledHighlight = 7, kSelectedHighlight = 8 };
    static constexpr Point2i kListSize{277, 163};

    struct eEntry
    {
        std::string name;
        int savedLevel = 0;
        int installedLevel = 0;
        bool selected = false;
        int order = -1;
        int installedIndex = 0;
    };

    void OnCreate() override;
    void OnCommand(const eCommandEvent& event) override;
    void Apply(bool cancelling) override;

    void LoadEntries();
    void FillLists();
    void UpdateButtons();
    void Move(bool toSelected);

    const std::vector<eEntry>& Entries() const { return m_entries; }
    eListbox* Installed() const { return m_installed; }
    eListbox* Selected() const { return m_selected; }
    ePicturebutton* RightButton() const { return m_right; }
    ePicturebutton* LeftButton() const { return m_left; }
    eDialog* InfoBox() const { return m_info; }

    // "%s v%d", or the name alone at level 0.
    static std::string RowText(const std::string& name, int level);

private:
    void ShowInfo(eListbox* list);
    eEntry* EntryOf(eListbox* list);

    std::vector<eEntry> m_entries;
    eListbox* m_installed = nullptr;
    eListbox* m_selected = nullptr;
    ePicturebutton* m_right = nullptr;
    ePicturebutton* m_left = nullptr;
    eDialog* m_info = nullptr;
};

void RegisterModsPage();
void ReleaseModsPage();

} // namespace GUI::Page::Options
