// The hint: one desktop-wide tooltip showing the hint text of the dialog
// under the pointer.
//
// The pointer coming to rest on a dialog restarts the show delay
// (ui_hintShowDelay ms); then the hint shows the dialog's hint text with a
// fade-in over 255 ms, 5 pixels above the pointer (or as its dialog
// asks through SetHintLift) and kept inside the
// desktop's right and top edges, and hides after ui_hintHideDelay ms. A
// dialog without a hint text shows nothing. Shown at once (ShowHintNow, a
// changed hint text of the shown dialog) it is opaque at once and only the
// hide timer runs. The hint is made once by its registered name "hint" on
// the desktop; the global operations do nothing without it. Its text is a
// static text whose buffer is drawn with the fade's alpha; style keys 0
// "hint/face_color", 1 "hint/frame_color", 2 "hint/text_style", 3
// "dialog/frame_size", 4 "hint/offset", which the hint also answers for its
// children. The shown dialog is held weakly. Main thread.
#pragma once

#include "core/eConsoleVar.h"
#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "gui/eStaticText.h"

#include <cstdint>

class eSprite;

namespace GUI {

class eFrameViewBase;

extern Core::eConsoleVarInt ui_hintShowDelay;
extern Core::eConsoleVarInt ui_hintHideDelay;

class eHintText : public eStaticText
{
public:
    void OnCreate() override;
    void OnSizeChanged() override;
    // The buffer blended with the alpha byte on its four vertices.
    virtual void UpdateBuffer();

    void SetAlpha(uint8_t alpha);
    uint8_t Alpha() const { return m_alpha; }

private:
    uint8_t m_alpha = 0;
};

class eHint : public eDialog
{
public:
    static constexpr int kShowTimer = 1;
    static constexpr int kHideTimer = 2;
    static constexpr int KeyOffset = 4;
    static constexpr int kFadeMs = 255;

    void OnTimer(int id) override;
    void OnVisibleChanged() override;
    void OnCreate() override;
    void Draw(ePaintContext& context, bool bufferPass) override;
    void Detach() override;
    eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(eStaticSkinner& skinner);
    // The children's style values are the hint's own.
    const eStyleValue& GetValue(const eDialog* dialog, int key) override;

    using eDialog::Show;
    // The dialog's hint text (fading in unless noFade); hidden for no dialog or an empty text.
    void Show(eDialog* dialog, bool noFade);
    void Hide();

    eDialog* Owner() const { return m_owner.Get(); }
    eHintText* TextChild() const { return m_text.Get(); }
    eFrameViewBase* FrameView() const;
    bool FadeComplete() const { return m_fadeComplete; }
    // The alpha the next draw gives (the fade's progress).
    uint8_t CurrentAlpha();

private:
    bool m_fadeComplete = false;
    SoftLink<eDialog> m_owner;
    int64_t m_shownAt = 0;
    SoftLink<eHintText> m_text;
    SoftLink<eDialog> m_frame;
    eRefPtr<eSprite> m_background;
};

// The current hint, or null.
eHint* GetHint();
eDialog* NewHint();

// The dialog under the pointer's hint at once, without fade.
void ShowHintNow();
// The pointer came to rest on another dialog: the delay starts again.
void RestartHint();
// The hover changed: a shown hint goes.
void CancelHint();
// The dialog's hint text changed: a hint of it that is shown is shown anew.
void RefreshHint(eDialog* dialog);
eDialog* GetHintOwner();
// Called from a dialog's GetHintText: the hint being shown stands that many
// pixels above the pointer instead of 5.
void SetHintLift(int pixels);

} // namespace GUI
