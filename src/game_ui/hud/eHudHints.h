// The HUD's hint box, "gc_hint_view", and the providers that fill it.
//
// Any dialog may carry a provider: a child named "gc_hint" derived from
// eGC_Hint. Every 300 ms the view asks the dialog under the mouse for one
// and has it fill the box with styled lines ("title", "req", "action",
// "usage"), rebuilt unless the provider says its lines are still right.
// The box is at least 305 pixels wide, 5 pixels larger than its lines, and
// stands 155 pixels from its parent's right and 185 from its bottom. It
// never takes the mouse. "gc_hint_scene" (a child of the scene view)
// describes the unit under the cursor: class, type, weapons, armour, crew
// and speed. With the "game/hints" option off nothing is shown. The view
// holds its provider weakly. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/tPoint2.h"
#include "gui/eFXDialog.h"

#include <string>

class eStaticText;

namespace GameControl {

class eGC_HintView;

class eGC_Hint : public eDialog
{
public:
    const char* GetClassName() const override { return "GameControl::eGC_Hint"; }
    void OnCreate() override;
    // Adds the lines; true when there is a hint.
    virtual bool Fill(eGC_HintView& view) = 0;
    // The lines in the view are still right.
    virtual bool IsCurrent() = 0;

    // One line under the view: wrapped to 300 pixels in the kind's style,
    // placed at position, which then moves below it.
    static eStaticText* AddLine(eGC_HintView& view, const std::string& text, Point2i& position, const char* kind);
};

class eGC_HintView : public ePictureDialog
{
public:
    static constexpr int kPollTimer = 1;
    static constexpr int kPollMs = 300;
    static constexpr int kMinWidth = 305;
    enum eKey : int { KeyFace = 0, KeyFrame = 1, KeyText = 2, KeyTitle = 3, KeyReq, KeyAction, KeyUsage };

    ~eGC_HintView() override;
    const char* GetClassName() const override { return "GameControl::eGC_HintView"; }
    void OnTimer(int id) override;
    void OnCreate() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;

    // One poll of the dialog under the mouse.
    void Poll();
    // Size from the lines, then the place by the parent's size.
    void Place();
    eGC_Hint* Provider() const { return m_provider.Get(); }

private:
    SoftLink<eGC_Hint> m_provider;
};

class eGC_HintScene : public eGC_Hint
{
public:
    const char* GetClassName() const override { return "GameControl::eGC_HintScene"; }
    bool Fill(eGC_HintView& view) override;
    bool IsCurrent() override { return false; }
};

// The localised text of the key bound under a binding name ("" for none).
std::string GetKeyBindingText(const std::string& bindingName);

void RegisterHudHints();
void ReleaseHudHints();

} // namespace GameControl
