/*
 * Holds the one record, made at the first call and reset by assigning a default-built one.
 */
#include "render/eCollectState.h"

namespace Render {

int HighlightMode = -1;

eCollectState& CollectState()
{
    static eCollectState state;
    return state;
}

void ResetCollectState()
{
    CollectState() = eCollectState();
    HighlightMode = -1;
}

} // namespace Render
