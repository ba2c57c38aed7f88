#include "game_ui/frontend/eShutdownManager.h"

#include "core/eMainLoop.h"

namespace GUI {

eShutdownManager::eShutdownManager()
{
    Subscribe(kQuitEvent);
}

void eShutdownManager::OnEvent(eEventMessage& message)
{
    if (message.id == kQuitEvent)
        Core::RequestQuit();
}

} // namespace GUI
