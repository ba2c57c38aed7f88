// The mission's objectives on screen: the hint in the middle of the screen
// when one is given, completed or failed ("objective_hint", 7 s), the
// translucent progress box ("objective_progress", shown while the scene has
// a progress key) and the objectives window ("objectives", event 118):
// primary, then secondary objectives with their state, the current one
// picked by a click, and an objective's marker entities shown for 5 s.
// Main thread.
#pragma once

#include "core/eTags.h"
#include "game_ui/dialogs/eTalkPlate.h"
#include "gui/eFXDialog.h"

#include <cstdint>
#include <vector>

class eStaticText;

namespace Helper {
class eTask;
class eTasks;
}

namespace GameControl {

class eObjectiveDialog : public eDialog
{
public:
    static constexpr int kHideTimer = 1;
    static constexpr int kHideMs = 7000;

    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    void OnCreate() override;

    eStaticText* Kind() const { return m_kind; }
    eStaticText* Description() const { return m_description; }

private:
    eStaticText* m_kind = nullptr;
    eStaticText* m_description = nullptr;
};

class eObjectiveProgressDlg : public eTalkPlate
{
public:
    void OnEvent(eEventMessage& message) override;
    void OnCreate() override;
    void Update();
    eStaticText* Line() const { return m_text; }

private:
    eStaticText* m_text = nullptr;
};

class eObjectivesDialog : public eDialog
{
public:
    enum eCommand : int32_t { CommandShow = 3, CommandPick = 4, CommandClose = 5 };
    static constexpr int kMarkerTimer = 1;
    static constexpr int kMarkerMs = 5000;
    static constexpr int32_t kEventToggle = 118;

    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    void OnVisibleChanged() override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);

    void Rebuild();
    void ChooseCurrent();
    // Shows the markers of the objective whose point equals the tags (none
    // for an empty set); true when one matched.
    bool ShowPlace(const eTags& tags, bool look);
    eDialog* Client() const { return m_client; }

    // Every objective but the hidden ones, primary first, each group by the
    // time it was given; whether a secondary one is among them.
    static std::vector<Helper::eTask*> Sorted(const Helper::eTasks& tasks, bool* secondary = nullptr);

private:
    void AddHeader(const char* key, Point2i& cursor);
    void AddRow(Helper::eTask& task, int index, Point2i& cursor);

    eDialog* m_client = nullptr;
};

// Whether the objectives window is open (the command panel's button reads it).
bool IsObjectivesWindowShown();

void RegisterObjectivesDialogs();
void ReleaseObjectivesDialogs();

} // namespace GameControl
