#include "render/eCollectState.h"

namespace Render {

eCollectState& CollectState()
{
    static eCollectState state;
    return state;
}

void ResetCollectState()
{
    CollectState() = eCollectState();
}

} // namespace Render
