// "key_browser": the box that captures a key combination for one binding.
//
// Its one reflected property "value" is the combination's stored text. Set,
// it shows the combination, names the binding being edited (the key page
// hands that over as its row is selected) and hides the modifier boxes for
// a key-only binding. A key press, Enter included, becomes the key with the
// modifiers held and a double press; combinations the system keeps for
// itself (task switching, Windows keys, Print Screen...) are never taken
// from the keyboard, and one made with the check boxes is shown red with OK
// disabled. OK looks for another binding with the same text: a binding that
// may not be redefined only offers Cancel, another one can be emptied and
// the combination taken over. Main thread.
#pragma once

#include "game_ui/frontend/eMenuDialogBox.h"

#include <array>
#include <cstdint>
#include <string>

class eMenuCheckbox;
class eStaticText;

namespace GUI {
struct eDDAPropertyRow;
} // namespace GUI

namespace GUI::Page::Options {

// The binding the key browser edits next: the action's name.
void SetEditedBinding(const std::string& name);
const std::string& EditedBinding();
// A key page row's path to its binding: the path without "/value".
std::string BindingOfPath(const std::string& path);

// A key page row's shown value: a binding's combination in the player's
// language, without the released modifiers; other rows show their text.
std::string FormatKeyRow(const GUI::eDDAPropertyRow& row);

// Reserved combinations, compared without the DOUBLE bit.
bool IsReservedCombination(int32_t code);

class eKeyBrowser : public eMenuDialogBox
{
public:
    enum eBox : int { BoxCtrl, BoxAlt, BoxShift, BoxDouble, BoxNoCtrl, BoxNoAlt, BoxNoShift, BoxNoDouble, BoxCount };
    static constexpr int32_t kCommandFirstBox = 9;
    static constexpr int32_t kCommandTakeOver = 17;
    static constexpr int kClientWidth = 400;
    static constexpr Point2i kKeyLabelSize{290, 27};

    void OnCreate() override;
    void OnCommand(const eCommandEvent& event) override;
    bool OnMouseDown(eInputEvent& event) override;
    int ContentHeight() override;
    void Layout() override;
    void Describe() override;
    const char* GetClassName() const override { return "key_browser"; }

    void SetCombination(int32_t code);
    int32_t GetCombination() const;
    void UpdateKeyText();

    int32_t Key() const { return m_key; }
    eMenuCheckbox* Box(int index) const { return m_boxes[size_t(index)]; }
    eStaticText* KeyLabel() const { return m_keyLabel; }
    eDialog* ModifierGroup() const { return m_group; }
    eDialog* OkButton() const;
    const std::string& Binding() const { return m_binding; }
    bool KeyOnly() const { return m_keyOnly; }

private:
    void Accept();
    void TakeOver();

    int32_t m_key = 0;
    std::array<eMenuCheckbox*, BoxCount> m_boxes{};
    eStaticText* m_keyLabel = nullptr;
    eDialog* m_group = nullptr;
    std::string m_binding;
    bool m_keyOnly = false;
    bool m_loading = false;
};

void RegisterKeyBrowser();
void ReleaseKeyBrowser();

} // namespace GUI::Page::Options
