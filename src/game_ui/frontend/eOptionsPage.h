// The options window: the current profile's options in one modal box with
// a tab per section (video, audio, game, key bindings, mods), Apply, Cancel
// and a close button.
//
// The tabs edit the live option records directly. Opening takes a backup of
// the options and key bindings; Cancel after an edit restores it, saves and
// re-applies; Apply validates, saves "options" and "keys", applies every
// changed tab and opens a fresh window on the same tab. A display-mode change
// asks for confirmation with a 15 s countdown on the fresh window; no answer,
// "no" or a close of any kind restores the previous options, saves and
// re-applies them, so an unconfirmed mode never outlives the question. A
// failed save is a warning naming the file: the live options stay as edited
// and Apply stays enabled. The mods tab is hidden while a scene exists.
// Main thread, inside GUI dispatch.
#pragma once

#include "gui/eDialog.h"
#include "gui/eDialogBox.h"
#include "game_ui/frontend/eMenuDialogBox.h"

#include <cstdint>
#include <string>
#include <vector>

class eFrameSheetSkinned;
class eStaticText;
class eTextbutton;

namespace GUI {
class eDDAEditor;
struct eDDAEditorSettings;
class eDDAEditorState;
} // namespace GUI

namespace GUI::Page::Options {

// One tab: a section of the options. Command 3 means a value changed.
class eSubPage : public eDialog
{
public:
    static constexpr int32_t kCommandChanged = 3;
    static constexpr int32_t kNotifyChanged = 4;

    void OnCreate() override;
    void OnCommand(const eCommandEvent& event) override;

    // --- Added after those of eDialog, in this order.
    // Does nothing while unchanged; the base clears the flag.
    virtual void Apply(bool cancelling);
    // Writes pending edits into the live records.
    virtual void Commit() {}

    void MarkChanged(bool notify = true);
    bool IsChanged() const { return m_changed; }

protected:
    bool m_changed = false;
};

// A section shown as rows of the property editor beside a description.
class eSubPageDDA : public eSubPage
{
public:
    static constexpr int32_t kCommandDescription = 5;
    static constexpr int kEditorWidth = 414, kEditorHeight = 324;
    static constexpr int kDescriptionWidth = 215, kDescriptionHeight = 231;

    void OnCreate() override;
    void OnCommand(const eCommandEvent& event) override;
    void Detach() override;
    void Commit() override;

    // --- Added after those of eSubPage, in this order.
    virtual eDDAEditorSettings& SetupPresentation(eDDAEditorSettings& settings) = 0;
    virtual DDA::eServer* GetServer() = 0;
    virtual eDDAEditorState* GetViewState() = 0;

    eDDAEditor* Editor() const { return m_editor; }
    eStaticText* Description() const { return m_description; }
    // The key of the selected row's description: prefix, path, "#desc"; empty without a row.
    std::string DescriptionKey() const;
    // The selected row's property path, or empty.
    std::string SelectedPath() const;

private:
    void ShowDescription();

    eDDAEditor* m_editor = nullptr;
    eStaticText* m_description = nullptr;
};

class eTimeoutDlg : public eMenuDialogBox
{
public:
    static constexpr int kTimer = 1;
    static constexpr int kStepMs = 1000;

    explicit eTimeoutDlg(int seconds) : m_remaining(seconds) {}
    void OnEvent(eEventMessage& message) override;
    void OnCreate() override;
    void OnTimer(int id) override;

    int Remaining() const { return m_remaining; }
    eStaticText* Countdown() const { return m_countdown; }

private:
    void Step();

    int m_remaining;
    eStaticText* m_countdown = nullptr;
};

class eDP_Options : public eDialogBox
{
public:
    enum eCommand : int32_t { kApply = 3, kCancel = 4, kKeep = 9, kRevert = 10, kSubPageChanged = 11 };
    static constexpr int kConfirmSeconds = 15;
    static constexpr int32_t kEventSceneCreated = 1008, kEventSceneDestroying = 1013, kEvent1112 = 1112,
                             kEventCloseMenuBoxes = 1014;
    static constexpr const char* kName = "options";

    eDP_Options();
    ~eDP_Options() override;

    void OnEvent(eEventMessage& message) override;
    void OnCreate() override;
    void OnCommand(const eCommandEvent& event) override;
    void Detach() override;

    // --- Added after those of eDialogBox.
    virtual void UpdateApplyButton();

    eTextbutton* ApplyButton() const { return m_apply; }
    eFrameSheetSkinned* Sheet() const { return m_sheet; }
    const std::vector<eSubPage*>& SubPages() const { return m_pages; }
    eSubPage* FindSubPage(const std::string& name) const;
    bool IsChanged() const { return m_changed; }
    eTimeoutDlg* Confirmation() const { return m_confirm; }

private:
    void ApplyAll(bool cancelling);
    // The options as they were before the apply, saved and applied again.
    void RestoreBackup();
    void Revert();
    // Saves "options" and "keys"; false (with the warning) when a file failed.
    bool Save();
    void Reopen();
    void RememberTab();

    eTextbutton* m_apply = nullptr;
    eFrameSheetSkinned* m_sheet = nullptr;
    std::vector<eSubPage*> m_pages;
    bool m_changed = false;
    eTimeoutDlg* m_confirm = nullptr;
    bool m_closing = false;
};

// What the window keeps between openings (process-wide, never saved).
struct eOptionsPageMemory
{
    int tab = 0;
    int32_t x = eDialog::kCentre, y = eDialog::kCentre;
    bool confirmPending = false;
};
eOptionsPageMemory& PageMemory();
// Tests: the memory back to its start.
void ResetPageMemory();

// The tab table: dialog name and title key, in tab order.
struct eTab
{
    const char* name;
    const char* title;
};
constexpr int kTabCount = 5;
const eTab& TabAt(int index);

// Opens the window on the desktop (one at a time); null when it cannot be made.
eDialog* OpenOptions();

// "options", the section pages, the mods page and the browsers.
void RegisterOptionsDialogs();
void ReleaseOptionsDialogs();

} // namespace GUI::Page::Options
