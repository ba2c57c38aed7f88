// The in-game waiting hint: what of it reaches the engine tasks.
//
// Engine event 1131 (waiting for the scene to come up) slows the drawing
// while the hint stands: with parameter B not 0 the render task is asked to
// draw only every tenth frame, with 0 every frame again. The hint's texts
// belong to the dialog framework and are not kept here. Main thread.
#pragma once

#include "core/eEventable.h"

namespace GameControl {

class eWaitingDialog : public eEventable
{
public:
    static constexpr int32_t kSceneComingUpEvent = 1131;
    static constexpr int kWaitingDivisor = 10;

    eWaitingDialog();
    void OnEvent(eEventMessage& message) override;
};

} // namespace GameControl
