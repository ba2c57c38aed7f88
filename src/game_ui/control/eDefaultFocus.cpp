/*
 * Asks the current scene view afresh at each call, so nothing is cached.
 */
#include "game_ui/control/eDefaultFocus.h"

#include "game_ui/control/eSceneView.h"

namespace GameControl {

eDialog* GetDefaultFocus()
{
    eSceneView* view = eSceneView::Current();
    return view ? view->GetFocusTarget() : nullptr;
}

} // namespace GameControl
