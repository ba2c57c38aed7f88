// The profile page "create_user": logs on with a profile name (a new name,
// once confirmed, creates the profile from "default"), or deletes one.
//
// The list shows the profiles but the built-in "default" and "safe"; the
// name field takes what a file name may hold, at most 30 characters. A name
// the profile layer refuses, or a built-in one in any case of its letters,
// is refused with "createuser/cant_logon" before anything is made. Main
// thread.
#pragma once

#include "game_ui/frontend/eMenuPage.h"

#include <string>

class eInputLine;
class eListbox;

namespace FrontEnd {

class eDP_CreateUser : public eMainMenuPage
{
public:
    static constexpr int kMaxName = 30;

    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void ShowScript() override;

    eInputLine* NameField() const { return m_name; }
    eListbox* List() const { return m_list; }
    eDialog* LogOnButton() const { return m_logOn; }
    eDialog* DeleteButton() const { return m_delete; }

private:
    void FillList();
    void UpdateButtons();
    std::string TypedName() const;

    eInputLine* m_name = nullptr;
    eListbox* m_list = nullptr;
    eDialog* m_logOn = nullptr;
    eDialog* m_delete = nullptr;
};

// A name the page lets through to log on: one the profile layer takes and
// not a built-in profile's, whatever the case of its letters.
bool IsAcceptedProfileName(const std::string& name);

void RegisterProfilePage();
void ReleaseProfilePage();

} // namespace FrontEnd
