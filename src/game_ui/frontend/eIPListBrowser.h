// "gameip_browser" and "zoneip_browser": a list of network addresses edited
// as one text property.
//
// "value" is the addresses joined by single spaces; set, it fills the list
// in order. The player types an address (ASCII letters, digits and '.', at
// most 64 characters), adds it (Enter or the add button; an address already
// listed, compared exactly, is not added twice), deletes the highlighted row
// or copies it back into the input line with a double click. The two
// variants differ only in their title. Main thread.
#pragma once

#include "game_ui/frontend/eMenuDialogBox.h"
#include "gui/eInputValidator.h"

#include <string>

class eInputLine;
class eListbox;

namespace GUI::Page::Options {

// Letters and digits of ASCII and '.', by a fixed table: a dotted address or a host name.
class eInputIpValidator : public eInputValidator
{
public:
    static constexpr int kMaxLength = 64;
    bool Accept(char c) override;
    int MaxLength() override { return kMaxLength; }
};
eInputIpValidator& IpValidator();

class eIPListBrowser : public eMenuDialogBox
{
public:
    enum eCommand : int32_t { kAdd = 9, kDelete = 10, kCopy = 11, kUpdate = 12 };
    static constexpr int kMinWidth = 300, kClientHeight = 310;

    void OnCreate() override;
    void OnCommand(const eCommandEvent& event) override;
    void Describe() override;

    // --- Added after those of eMenuDialogBox, in this order.
    virtual void UpdateButtons();
    virtual std::string GetTitle() const { return std::string(); }

    eInputLine* Input() const { return m_input; }
    eListbox* List() const { return m_list; }
    eDialog* AddingButton() const { return m_add; }
    eDialog* DeleteButton() const { return m_delete; }
    std::string GetValue() const;
    void SetValue(const std::string& value);

private:
    void Add();
    void Delete();
    void Copy();

    eInputLine* m_input = nullptr;
    eDialog* m_inputFrame = nullptr;
    eListbox* m_list = nullptr;
    eDialog* m_listFrame = nullptr;
    eDialog* m_add = nullptr;
    eDialog* m_delete = nullptr;
};

class eGameIPListBrowser : public eIPListBrowser
{
public:
    std::string GetTitle() const override;
    const char* GetClassName() const override { return "gameip_browser"; }
};

class eZoneIPListBrowser : public eIPListBrowser
{
public:
    std::string GetTitle() const override;
    const char* GetClassName() const override { return "zoneip_browser"; }
};

void RegisterIPListBrowsers();
void ReleaseIPListBrowsers();

} // namespace GUI::Page::Options
