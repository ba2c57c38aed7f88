// The ready-made dialog boxes: a message with ok, a yes/no question, one
// line of text to type and a choice from a list.
//
// Each is made by one call, already modal on the desktop, sized, placed and
// filled, and ends with its result as its notification (3 ok, 4 cancel,
// 5 yes, 6 no). The input and select boxes carry their text as the box's
// own text when the notification goes out (the input box whatever the
// result; callers use it with 3). The select box cannot be accepted
// without a selection: its ok stays disabled until the first one and
// command 3 is ignored without one. Its state kind "select_box" keeps the
// selection with the place and size. Main thread.
#pragma once

#include "gui/eDialogBox.h"

#include <string>
#include <vector>

class eListbox;

class eMessageBox : public eDialogBox
{
public:
    explicit eMessageBox(const std::string& text);
};

class eConfirmBox : public eDialogBox
{
public:
    explicit eConfirmBox(const std::string& text);
};

class eInputBox : public eDialogBox
{
public:
    eInputBox(const std::string& prompt, const std::string& text);
    void Close(int32_t code) override;
};

class eSelectBoxState : public GUI::eDialogBoxState
{
public:
    void Describe() override;
    const char* GetClassName() const override { return "select_box_state"; }

    int32_t selected = -1;
};

class eSelectBox : public eDialogBox
{
public:
    static constexpr int32_t kCommandSelected = 7;

    eSelectBox(const std::string& title, const std::vector<std::string>& texts, const std::string& preselected);

    void OnCommand(const GUI::eCommandEvent& event) override;
    void SaveState() override;
    void RestoreState() override;
    void MakeResizable() override;
    const eTag& GetStateKind() override;

    eListbox* List() const { return m_list; }

private:
    void MakeListFrame();

    eListbox* m_list = nullptr;
};

namespace GUI {

eMessageBox* NewMessageBox(const std::string& text);
eConfirmBox* NewConfirmBox(const std::string& text);
eInputBox* NewInputBox(const std::string& prompt, const std::string& text);
eSelectBox* NewSelectBox(const std::string& title, const std::vector<std::string>& texts,
                         const std::string& preselected);
eDialogState* MakeSelectBoxState();

} // namespace GUI
