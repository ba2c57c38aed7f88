// The command panel's items: one button each, with the logic behind it.
//
// A command (eCommand) stands for one player action: a click makes it the
// controller's forced action (or drops it), a double click on an action
// with "NotifyDoubleClick" also sends it with value 2. A state (eState) is a
// fixed function: a unit mode cycled over the selection (the selection's
// summary tells the current value), a HUD dialog or a highlight to toggle,
// a page of the main grid, or an empty slot "gc_cp_dummy". Items are made by
// name: an action's name gives a command, any other name is looked up in
// the item registry (case-insensitive, first registered first). The panel
// owns its items; an item's button is a child of the panel and dies with its
// children. Items keep no state of their own: pressed, inactive and variant
// are recomputed on every update. Main thread.
#pragma once

#include "core/eEventable.h"
#include "core/tPoint2.h"
#include "game_ui/hud/eHudHints.h"
#include "game_ui/control/ePlayerActions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eDialog;

namespace GameControl::PanelControl {

class eItemButton;
class eItemOptions;

constexpr const char* kPictureFolder = "/interface/scene/panel_control/";
// Events the items listen to: the forced action or the action counts
// changed, and a HUD dialog or a highlight mode changed.
constexpr int32_t kEventForcedActionChanged = 1079;
constexpr int32_t kEventHudChanged = 1080;
constexpr int32_t kEventGridPage = 130;

class eItem
{
public:
    virtual ~eItem();
    virtual void Create(eDialog* panel, const Point2i& position, const Point2i& size, int firstCommand) = 0;
    virtual void OnClick(int index) = 0;
    virtual void Update() = 0;
    virtual int GetCommandCount() const = 0;
    virtual bool IsActive() const;
    virtual void Show(bool on);
    virtual void SetPosition(int x, int y);
    virtual bool CanDrag() const { return true; }

    eItemButton* Button() const { return m_button; }
    eItemOptions* Options() const { return m_options; }
    void SetOptions(eItemOptions* options) { m_options = options; }
    bool TakesDrops() const { return m_takesDrops; }
    void SetTakesDrops(bool on) { m_takesDrops = on; }
    int FirstCommand() const { return m_firstCommand; }

protected:
    // The button with the picture (the "stub" picture when the file is
    // missing), scaled to the size; its click reaches the panel as firstCommand.
    void CreateButton(eDialog* panel, const Point2i& position, const Point2i& size, const std::string& picture,
                      int firstCommand);

    eItemButton* m_button = nullptr;
    eItemOptions* m_options = nullptr;
    bool m_takesDrops = false;
    int m_firstCommand = 0;
};

// The hint provider child of an item's button.
class ePanelItemHint : public eGC_Hint
{
public:
    ePanelItemHint(std::string hintName, std::string keyText)
        : m_hintName(std::move(hintName)), m_keyText(std::move(keyText))
    {
    }
    const char* GetClassName() const override { return "GameControl::PanelControl::ePanelItemHint"; }
    bool Fill(eGC_HintView& view) override;
    bool IsCurrent() override { return true; }
    const std::string& HintName() const { return m_hintName; }

private:
    std::string m_hintName;
    std::string m_keyText;
};

// Replaces the button's hint provider with one of that hint name and the text
// of the key bound to keyName (none when empty).
void AddHint(eDialog* button, const std::string& hintName, const std::string& keyName);

class eCommand : public eItem, public eEventable
{
public:
    explicit eCommand(Interface::Action::eGeneric* action);
    void Create(eDialog* panel, const Point2i& position, const Point2i& size, int firstCommand) override;
    void OnClick(int index) override;
    void Update() override;
    int GetCommandCount() const override { return 2; }
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;

    Interface::Action::eGeneric* Action() const { return m_action.Get(); }

protected:
    Interface::Action::eFollowingRef m_action;
    eDialog* m_count = nullptr;
    eDialog* m_countBackground = nullptr;
};

class eCommandUse : public eCommand
{
public:
    eCommandUse();
    void Update() override;
};

class eCommandCancel : public eCommand
{
public:
    eCommandCancel();
    void Update() override;
    void OnTimer(int id) override;
};

class eState : public eItem, public eEventable
{
public:
    eState(const char* picture) : m_picture(picture) {}
    void Create(eDialog* panel, const Point2i& position, const Point2i& size, int firstCommand) override;
    void OnClick(int index) override;
    void Update() override;
    int GetCommandCount() const override { return 1; }
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;

    virtual void Execute() = 0;
    virtual bool IsPressed() const = 0;
    virtual bool IsAvailable() const = 0;
    virtual int GetVariant() const { return 0; }

protected:
    // The fixed hint of states that have one.
    const char* m_hintName = nullptr;
    const char* m_hintKey = nullptr;
    const char* m_picture;
};

// A unit mode cycled over the selection. The mode ids are those of the
// selection's summary; the hint names follow the current index.
class eStateSelection : public eState
{
public:
    eStateSelection(const char* picture, std::vector<int> modes, int fallback, std::vector<const char*> hints,
                    const char* uniformHint, const char* hintKey);
    void Update() override;
    bool IsAvailable() const override;
    int GetVariant() const override;
    bool IsPressed() const override { return false; }
    virtual const char* GetHintName() const;

    // The first mode whose summary is exactly 1, else the list's length.
    int CurrentIndex() const;
    // The next one, wrapping; the fallback's position when none is uniform.
    int NextIndex() const;

protected:
    std::vector<int> m_modes;
    int m_fallback;
    std::vector<const char*> m_hints;
    const char* m_uniformHint;
    std::string m_shownHint;
};

class eStateAutoOff : public eState
{
public:
    using eState::eState;
    static constexpr int kAutoOffMs = 5000;
    void OnTimer(int id) override;
    virtual void SwitchOff() = 0;
};

// The item made for a name: a command for an action's name, else the
// registered item; null when neither knows it.
std::unique_ptr<eItem> CreateItem(const std::string& name);
// A registered item name (not an action), case-insensitive.
bool IsRegisteredItem(const std::string& name);
// The selection's summary value of a mode id (-1 without a controller).
int32_t SummaryState(int id);

} // namespace GameControl::PanelControl
