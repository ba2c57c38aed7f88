#include "gui/eDesktop.h"

#include "core/eEventMessage.h"
#include "device/eDeviceInput.h"
#include "device/eWindowMain.h"
#include "render/eLayer.h"

namespace GUI {

namespace {
eDesktop* g_desktop = nullptr;

using Device::Input::eEvent;
namespace Flag = Device::Input;
} // namespace

eDesktop::eDesktop()
{
    g_desktop = this;
    Subscribe(kEventModalChanged);
}

eDesktop::~eDesktop()
{
    if (g_desktop == this)
        g_desktop = nullptr;
}

bool eDesktop::DispatchInput(eEvent& event)
{
    switch (event.kind) {
    case Device::Input::kKindKey: return DispatchKey(event);
    case Device::Input::kKindMouse: return DispatchMouse(event);
    case Device::Input::kKindWheel: return DispatchWheel(event);
    default: return false;
    }
}

bool eDesktop::DispatchKey(eEvent& event)
{
    const bool press = (event.flags & (Flag::kPressed | Flag::kDoublePressed)) != 0;
    if (press) {
        if (HandleGlobalKeys(event))
            return true;
        if (!(event.flags & Flag::kRepeated))
            StartRepeat(event.code);
    }
    const bool handled = m_receiver && m_receiver->OnInput(event);
    if ((event.flags & Flag::kReleased) && event.code == m_repeatKey)
        StopRepeat();
    return handled;
}

bool eDesktop::DispatchMouse(eEvent& event)
{
    if (!m_receiver) {
        event.outside = true;
        return false;
    }
    return m_receiver->OnInput(event);
}

bool eDesktop::DispatchWheel(eEvent& event)
{
    if (event.x == 0 || !m_receiver)
        return false;
    return m_receiver->OnInput(event);
}

bool eDesktop::HandleGlobalKeys(const eEvent& event)
{
    // The version log is written on the side: the press itself stays unhandled.
    m_versionLogKeys.OnKeyPress(event.code, event.modifiers);
    const int all = eVersionLogKeys::kAllModifiers;
    if (event.code == kToggleDialogLayerKey && (event.modifiers & all) == all)
        Render::SetLayerVisible(Render::LayerDialog, !Render::IsLayerVisible(Render::LayerDialog));
    return false;
}

void eDesktop::StartRepeat(int code)
{
    m_repeatKey = code;
    SetTimer(kRepeatTimer, kRepeatDelayMs);
}

void eDesktop::StopRepeat()
{
    KillTimer(kRepeatTimer);
    m_repeatKey = 0;
}

void eDesktop::OnEvent(eEventMessage& message)
{
    if (message.id == kEventModalChanged)
        StopRepeat();
}

void eDesktop::OnTimer(int id)
{
    if (id != kRepeatTimer || m_repeatKey == 0)
        return;
    if (!Device::IsMainWindowActive()) {
        StopRepeat();
        return;
    }
    eEvent repeat(Device::Input::kKindKey);
    repeat.flags = Flag::kPressed | Flag::kRepeated;
    repeat.code = m_repeatKey;
    DispatchKey(repeat);
    // The repeat's receiver may have stopped it (a dialog turned modal).
    if (m_repeatKey != 0)
        SetTimer(kRepeatTimer, kRepeatPeriodMs);
}

eDesktop* GetDesktop()
{
    return g_desktop;
}

bool DeliverInputEvent(eEvent& event)
{
    return g_desktop ? g_desktop->DispatchInput(event) : false;
}

} // namespace GUI
