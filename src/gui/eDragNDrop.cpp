#include "gui/eDragNDrop.h"

#include "core/eSoftLink.h"

#include "gui/eDesktop.h"
#include "gui/eDialog.h"
#include "gui/eDialogEvents.h"
#include "gui/eHint.h"

#include <vector>

namespace GUI::DragNDrop {

namespace {
eGenericInfo* g_active = nullptr;
int g_kinds = 0;
// Every payload alive: one whose end waits for its step is no longer the
// active drag but still holds its dialogs.
std::vector<eGenericInfo*> g_payloads;

constexpr int kStageEnter = 0;
constexpr int kStageOver = 1;
constexpr int kStageLeave = 2;
constexpr int kStageAccepting = 3;
constexpr int kStageRefused = 4;
constexpr int kStageDrop = 5;
constexpr int kStageEnded = 6;
} // namespace

eStep::eStep(eGenericInfo& info) : m_info(info)
{
    ++m_info.m_steps;
}

eStep::~eStep()
{
    if (--m_info.m_steps == 0 && m_info.m_endAsked && !m_info.m_ending)
        m_info.End();
}

eGenericInfo::eGenericInfo()
    : kind(NextKind())
{
    g_payloads.push_back(this);
}

eGenericInfo::~eGenericInfo()
{
    if (g_active == this)
        g_active = nullptr;
    std::erase(g_payloads, this);
}

int eGenericInfo::NextKind()
{
    return ++g_kinds;
}

bool eGenericInfo::Draw(ePaintContext&)
{
    if (accepted && target)
        Notify(kStageAccepting, target);
    else
        Notify(kStageRefused, source);
    return true;
}

void eGenericInfo::Start()
{
    if (g_active && g_active != this)
        g_active->End();
    if (source)
        source->SetFlagBits(eDialog::FlagDragSource, true);
    target = nullptr;
    g_active = this;
    CancelHint();
    RestartHint();
    RequestHoverUpdate(false);
}

void eGenericInfo::End()
{
    if (m_ending)
        return;
    if (m_steps > 0) {
        m_endAsked = true;
        return;
    }
    m_ending = true;
    // A drag started while this one's end waited keeps the flags it set on the same dialogs.
    const eGenericInfo* other = g_active != this ? g_active : nullptr;
    if (target && !(other && other->target == target))
        target->SetFlagBits(eDialog::FlagDropTarget, false);
    if (source && !(other && other->source == source))
        source->SetFlagBits(eDialog::FlagDragSource, false);
    // A stage handler may destroy the other dialog: each is read again.
    if (target)
        Notify(kStageDrop, target);
    if (source)
        Notify(kStageEnded, source);
    if (g_active == this)
        g_active = nullptr;
    delete this;
    RequestHoverUpdate(false);
}

bool eGenericInfo::OnStage(int)
{
    return false;
}

void eGenericInfo::Notify(int stage, eDialog* dialog)
{
    eStep step(*this);
    if (!dialog) {
        OnStage(stage);
        return;
    }
    // On the dispatch stack, a dialog that the payload's step or its own
    // handler destroys is only unparented and goes at the next tick.
    eDispatchScope scope(dialog);
    OnStage(stage);
    dialog->OnDragNotify(stage);
}

void eGenericInfo::SetTarget(eDialog* dialog)
{
    eStep step(*this);
    if (dialog != target) {
        SoftLink<eDialog> wanted = dialog;
        if (eDialog* old = target) {
            old->SetFlagBits(eDialog::FlagDropTarget, false);
            Notify(kStageLeave, old);
        }
        // The old target's leave may have destroyed the new one, or ended the drag.
        dialog = wanted.Get();
        if (m_endAsked)
            return;
        target = dialog;
        if (dialog) {
            Notify(kStageEnter, dialog);
            // A target whose entry ended the drag is told nothing more.
            if (m_endAsked)
                return;
            if (target == dialog)
                dialog->SetFlagBits(eDialog::FlagDropTarget, true);
        }
    }
    if (target)
        Notify(kStageOver, target);
    else
        accepted = 0;
}

eGenericInfo* GetActive()
{
    return g_active;
}

void ForgetDialog(const eDialog* dialog)
{
    for (eGenericInfo* payload : g_payloads) {
        if (payload->source == dialog)
            payload->source = nullptr;
        if (payload->target == dialog)
            payload->target = nullptr;
    }
}

void ResetDragNDrop()
{
    eGenericInfo* active = g_active;
    g_active = nullptr;
    delete active;
}

} // namespace GUI::DragNDrop
