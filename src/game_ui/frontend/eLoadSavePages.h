// The load page "load_game" and the save page "save_game" with their
// saved-game dialogs and accessors.
//
// The accessor lists the current profile's saves (newest first), describes
// one (time, campaign, mission, version; its screenshot), deletes one (only
// a folder directly under "save/" that holds "status") and turns a name into
// its folder ("@/profiles/<profile>/save/<name>/"). A save is valid, and
// may be loaded, when it is of this version and its mission is held by a
// page location; others are listed in red and refused with
// "save_load_game/load_invalid_version_failed" before anything is loaded.
// Loading while a game runs asks first. Main thread.
#pragma once

#include "game_ui/frontend/eFileDialogs.h"
#include "game_ui/frontend/eMenuPage.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace Scene {
class eSaveList;
struct eSaveInfo;
}

namespace FrontEnd {

class eGameAccessor : public eOpenDialog::eItemAccessor
{
public:
    eGameAccessor();
    ~eGameAccessor() override;
    void RemoveItem(const std::string& name) override;
    std::string GetItemPath(const std::string& name) override;
    std::string GetItemDisplayName(const std::string& path) override;
    void EnumerateItems(std::vector<eOpenDialog::eItem>& items) override;
    void DescribeItem(std::vector<eOpenDialog::eRow>& rows, std::string& picture, const std::string& name) override;
    bool ItemExists(const std::string& path) override;
    virtual bool AcceptsItem(const Scene::eSaveInfo& save);

    const Scene::eSaveInfo* Find(const std::string& folder) const;
    bool allSaves = true;

protected:
    // The entries by their folder, lower-cased.
    void Index();

    std::unique_ptr<Scene::eSaveList> m_saves;
    std::unordered_map<std::string, const Scene::eSaveInfo*> m_byFolder;
};

class eLoadGameDialog : public eOpenDialog
{
public:
    std::string GetDialogText(int index) override;
    eItemAccessor* CreateAccessor() override;
};

class eSaveGameDialog : public eSaveDialog
{
public:
    std::string GetDialogText(int index) override;
    eItemAccessor* CreateAccessor() override;
};

class eDP_LoadGame : public eMainMenuPage
{
public:
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    eLoadGameDialog* Dialog() const { return m_dialog; }

private:
    eLoadGameDialog* m_dialog = nullptr;
};

class eDP_SaveGame : public eMainMenuPage
{
public:
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void ShowScript() override;
    eSaveGameDialog* Dialog() const { return m_dialog; }

private:
    eSaveGameDialog* m_dialog = nullptr;
};

void RegisterLoadSavePages();
void ReleaseLoadSavePages();

} // namespace FrontEnd
