/*
 * Turns the scene-coming-up event into a render divisor: message.b of 1 requests 10, 0 requests 1
 * again.
 */
#include "game_ui/dialogs/eWaitingDialog.h"

#include "core/eEngineThreads.h"

namespace GameControl {

eWaitingDialog::eWaitingDialog()
{
    Subscribe(kSceneComingUpEvent);
}

void eWaitingDialog::OnEvent(eEventMessage& message)
{
    if (message.id == kSceneComingUpEvent)
        Core::SetRequestedRenderDivisor(message.b != 0 ? kWaitingDivisor : 1);
}

} // namespace GameControl
