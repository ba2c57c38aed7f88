/*
 * Runs one tooltip window from two timers and a set of free functions that reach it through
 * g_hint. RestartHint starts the show timer; when it fires, OnTimer shows the text of the dialog
 * hovered at that moment and starts the hide timer. Show collects the text, sizes and places the
 * window and notes the time, from which CurrentAlpha derives the fade at each Draw. OnCreate sets
 * g_hint and Detach clears it.
 */
#include "gui/eHint.h"

#include "core/eClockTicks.h"
#include "gui/eDesktop.h"
#include "gui/eFocus.h"
#include "gui/eFrontEndServices.h"
#include "gui/ePaintContext.h"
#include "render/sprites/eSprite.h"

#include <algorithm>

namespace GUI {

Core::eConsoleVarInt ui_hintShowDelay("ui_hintShowDelay", 500, "milliseconds the pointer rests before a hint shows");
Core::eConsoleVarInt ui_hintHideDelay("ui_hintHideDelay", 4000, "milliseconds a hint stays");

namespace {
eHint* g_hint = nullptr;
constexpr int kDefaultLift = 5;
// Pixels between the pointer and the hint's bottom for the hint being shown.
int g_lift = kDefaultLift;
// SetBlockParam channels stretching the 1 x 1 background picture.
constexpr int kScaleX = 8, kScaleY = 9;
} // namespace

// --- the hint's text

void eHintText::OnCreate()
{
    eStaticText::OnCreate();
    SetBufferAlpha(true);
    UpdateBuffer();
}

void eHintText::OnSizeChanged()
{
    eStaticText::OnSizeChanged();
    // A new size can mean a new buffer, which needs its blend mode and alpha set again.
    UpdateBuffer();
}

void eHintText::UpdateBuffer()
{
    EnsureBuffer();
    eSprite* buffer = Buffer();
    if (!buffer)
        return;
    buffer->SetBlend(eSprite::BlendAlpha);
    buffer->RebuildVertices();
    // The alpha sits on the vertices, so it is written after they are rebuilt.
    buffer->SetAlpha(m_alpha);
}

void eHintText::SetAlpha(uint8_t alpha)
{
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    UpdateBuffer();
}

// --- the hint

void eHint::OnTimer(int id)
{
    if (id == kShowTimer) {
        if (eDialog* hover = GetHoverDialog()) {
            Show(hover, false);
            SetTimer(kHideTimer, ui_hintHideDelay.value);
        }
    } else if (id == kHideTimer) {
        Hide();
    }
}

void eHint::OnVisibleChanged()
{
}

void eHint::OnCreate()
{
    eDialog::OnCreate();
    SetInputFlag(InputHitTest, false);
    eDialog::Show(false);
    if (eFrameViewBase* frame = CreateFrameView(this, eFrameViewBase::KindShadow, Point2i(), std::string())) {
        frame->SetPosition(1, 1);
        frame->SetInputFlag(InputHitTest, false);
        if (eDialog* inner = frame->Inner())
            inner->SetInputFlag(InputHitTest, false);
        m_frame = frame;
    }
    m_background = eRefPtr<eSprite>::Adopt(CreateSolidSprite());
    auto* text = new eHintText();
    text->OnCreate();
    text->SetParent(this);
    text->SetSkinner(this);
    m_text = text;
    // The free functions find the hint from here on; NewHint alone does not make it current.
    g_hint = this;
}

void eHint::Detach()
{
    m_background = nullptr;
    // A hint that another one has replaced must not clear the newer pointer.
    if (g_hint == this)
        g_hint = nullptr;
    eDialog::Detach();
}

eStaticSkinner* eHint::GetStaticSkinner()
{
    static eStaticSkinner skinner(&eHint::InitSkinKeys);
    return &skinner;
}

void eHint::InitSkinKeys(eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddColorKey(0, "hint/face_color");
    skinner.AddColorKey(1, "hint/frame_color");
    skinner.AddTextStyleKey(2, "hint/text_style");
    skinner.AddIntKey(KeyOffset, "hint/offset");
}

const eStyleValue& eHint::GetValue(const eDialog*, int key)
{
    // The asking dialog is ignored, so the children get the hint's own colours and text style.
    return GetSkinValue(key);
}

eFrameViewBase* eHint::FrameView() const
{
    return static_cast<eFrameViewBase*>(m_frame.Get());
}

void eHint::Hide()
{
    m_owner = nullptr;
    eDialog::Show(false);
}

void eHint::Show(eDialog* dialog, bool noFade)
{
    m_owner = nullptr;
    std::string text;
    g_lift = kDefaultLift;
    // GetHintText may call SetHintLift, so the lift starts at the default before the call, is read
    // right after it and is then reset. A lift set at any other time is overwritten here.
    if (dialog)
        dialog->GetHintText(text);
    const int lift = g_lift;
    g_lift = kDefaultLift;
    eHintText* label = m_text.Get();
    if (text.empty() || !label) {
        Hide();
        return;
    }
    m_owner = dialog;
    label->SetText(text);
    label->SetSize(-1, -1);
    const int offset = GetSkinColor(KeyOffset);
    // A 100 x 20 label with offset 4 gives a 108 x 24 hint: 4 pixels free at each side, 2 above
    // and below.
    SetSize(label->Width() + 2 * offset, label->Height() + offset);
    label->SetPosition(kCentre, kCentre);
    if (eFrameViewBase* frame = FrameView())
        if (eDialog* inner = frame->Inner())
            inner->SetSize(Width() - 4, Height() - 4);
    const Point2i mouse = GetMousePosition();
    const int desktopWidth = GetDesktop() ? GetDesktop()->Width() : GetScreenSize().x;
    // The size must be final by now. On an 800 wide desktop with the pointer at (790, 10), a 108 x
    // 24 hint goes to x 692, and to y 0 instead of -19.
    SetPosition(std::min(mouse.x, desktopWidth - Width()), std::max(0, mouse.y - lift - Height()));
    m_shownAt = ClockNow();
    m_fadeComplete = noFade;
    eDialog::Show(true);
}

uint8_t eHint::CurrentAlpha()
{
    if (!m_fadeComplete) {
        // The fade's alpha equals the milliseconds since Show: 100 ms gives 100, and from 255 ms
        // on the hint stays opaque. The lower bound of 1 keeps a zero tick rate from dividing by
        // zero.
        const int64_t elapsed = (ClockNow() - m_shownAt) / std::max<int64_t>(TicksPerMs(), 1);
        if (elapsed < kFadeMs)
            return uint8_t(std::max<int64_t>(elapsed, 0));
        m_fadeComplete = true;
    }
    return 255;
}

void eHint::Draw(ePaintContext& context, bool bufferPass)
{
    if (!IsVisible())
        return;
    const uint8_t alpha = CurrentAlpha();
    if (eSprite* background = m_background.Get()) {
        background->RebuildVertices();
        background->SetBlockParam(kScaleX, float(Width()));
        background->SetBlockParam(kScaleY, float(Height()));
        background->SetColor(uint32_t(GetSkinColor(0)));
        background->SetAlpha(alpha);
        context.DrawPictureAt(*background, {0, 0});
    }
    // The children take the alpha before eDialog::Draw paints them.
    if (eHintText* label = m_text.Get())
        label->SetAlpha(alpha);
    if (eFrameViewBase* frame = FrameView())
        frame->SetAlpha(alpha);
    eDialog::Draw(context, bufferPass);
    // The skin colour's own alpha byte is replaced by the fade's.
    const uint32_t outline = (uint32_t(GetSkinColor(1)) & 0x00FFFFFFu) | uint32_t(alpha) << 24;
    context.DrawRect({0, 0, Width(), Height()}, outline);
}

eHint* GetHint()
{
    return g_hint;
}

eDialog* NewHint()
{
    return new eHint();
}

void ShowHintNow()
{
    eHint* hint = g_hint;
    if (!hint)
        return;
    if (eDialog* hover = GetHoverDialog()) {
        hint->Show(hover, true);
        hint->SetTimer(eHint::kHideTimer, ui_hintHideDelay.value);
    }
}

void RestartHint()
{
    eHint* hint = g_hint;
    if (!hint)
        return;
    hint->KillTimer(eHint::kHideTimer);
    hint->SetTimer(eHint::kShowTimer, ui_hintShowDelay.value);
    hint->Hide();
}

void CancelHint()
{
    eHint* hint = g_hint;
    if (!hint)
        return;
    hint->KillTimer(eHint::kHideTimer);
    hint->KillTimer(eHint::kShowTimer);
    hint->Hide();
}

void RefreshHint(eDialog* dialog)
{
    eHint* hint = g_hint;
    // A changed text of some other dialog must not bring up a hint.
    if (!hint || !dialog || hint->Owner() != dialog)
        return;
    hint->Show(dialog, true);
    hint->SetTimer(eHint::kHideTimer, ui_hintHideDelay.value);
}

void SetHintLift(int pixels)
{
    g_lift = pixels;
}

eDialog* GetHintOwner()
{
    return g_hint ? g_hint->Owner() : nullptr;
}

} // namespace GUI
