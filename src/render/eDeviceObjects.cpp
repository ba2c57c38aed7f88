/*
 * Forwards both calls to a stored copy of the handler pair; either pointer may be null and is then
 * skipped.
 */
#include "render/eDeviceObjects.h"

namespace Render {

namespace {
eDeviceObjectHandlers g_handlers;
} // namespace

void ReleaseDeviceObjects()
{
    if (g_handlers.release)
        g_handlers.release();
}

void ApplyRenderOptions()
{
    if (g_handlers.apply)
        g_handlers.apply();
}

void SetDeviceObjectHandlers(const eDeviceObjectHandlers& handlers)
{
    g_handlers = handlers;
}

} // namespace Render
