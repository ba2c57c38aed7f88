// The front end's message box and input box.
//
// An eMenuDialogBox is a modal box drawn inside a "window2" frame view: a
// caption label at y 30 (at most 960 pixels wide, wrapped to its width), a
// row of text buttons 32 pixels apart in a bar at the bottom and an
// optional darkening layer (0.6) over the screen. The client is at least
// 40 pixels wider than the caption and than the bar. Commands 3 to 6 close
// it (hidden, no longer modal, the command sent as its notification,
// destroyed); engine event 1014 closes every open menu box. A close from
// inside the box's own dispatch is deferred to the next tick, so no handler
// runs on a freed box. eMenuInputBox adds a framed input line; on close the
// box's text holds what was typed. Built under "main_menu_skin".
// Main thread.
#pragma once

#include "gui/eDialogBox.h"

#include <cstdint>
#include <string>

class eFrameView;
class eInputLine;
class eStaticText;

namespace GUI {
class eFadeDialog;
}

class eMenuDialogBox : public eDialogBox
{
public:
    static constexpr int32_t kEventCloseMenuBoxes = 1014;
    static constexpr int kMaxTextWidth = 960;
    static constexpr int kTextY = 30;
    static constexpr int kClientMargin = 40;
    static constexpr int kButtonGap = 32;
    static constexpr int kContentExtra = 60;
    static constexpr float kFade = 0.6f;

    eMenuDialogBox();
    ~eMenuDialogBox() override;

    void OnEvent(eEventMessage& message) override;
    void OnTextChanged() override;
    void OnCreate() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);
    // The caption's style: key 2 from the box's table.
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;

    // --- Added after those of eDialogBox, in this order.
    virtual void ShowFade();
    virtual int ContentHeight();
    virtual void Layout();

    static eMenuDialogBox* Make(const std::string& text, bool fade);
    void SetTitle(const std::string& text);
    eDialog* AddButton(const std::string& text, int32_t command);
    void AddButtons(int mask, int32_t x);
    eDialog* AddButtonFor(int bit, const std::string& text);
    void SetButtonBarX(int32_t x);
    void SetFadeShown(bool on) { m_fadeShown = on; }

    eFrameView* Frame() const { return m_frame; }
    eDialog* Client() const { return m_client; }
    eDialog* ButtonBar() const { return m_buttonBar; }
    eStaticText* Label() const { return m_text; }
    GUI::eFadeDialog* FadeLayer() const { return m_fade; }
    bool FadeShown() const { return m_fadeShown; }

protected:
    eFrameView* m_frame = nullptr;
    eDialog* m_client = nullptr;
    eDialog* m_buttonBar = nullptr;
    eStaticText* m_text = nullptr;
    GUI::eFadeDialog* m_fade = nullptr;
    bool m_fadeShown = false;
    int32_t m_buttonBarX = kCentre;
};

class eMenuInputBox : public eMenuDialogBox
{
public:
    static constexpr int kInputWidth = 200;

    ~eMenuInputBox() override;
    void OnCreate() override;
    // The typed text becomes the box's text before the listeners hear the command.
    void Close(int32_t code) override;
    int ContentHeight() override;
    void Layout() override;

    static eMenuInputBox* Make(const std::string& title, const std::string& text);
    void SetInputText(const std::string& text);

    eInputLine* Input() const { return m_input; }
    eFrameView* InputFrame() const { return m_inputFrame; }

private:
    eFrameView* m_inputFrame = nullptr;
    eInputLine* m_input = nullptr;
};
