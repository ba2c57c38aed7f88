// The front end's shutdown manager: leaving the game.
//
// It listens for engine event 1 (the console's "q") and asks the main loop to
// quit, which ends the loop after its current pass. One instance, made by the
// start-up table. Main thread.
#pragma once

#include "core/eEventable.h"

namespace GUI {

class eShutdownManager : public eEventable
{
public:
    static constexpr int32_t kQuitEvent = 1;

    eShutdownManager();
    void OnEvent(eEventMessage& message) override;
};

} // namespace GUI
