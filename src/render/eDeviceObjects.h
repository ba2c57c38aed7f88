// The renderer's objects that live as long as the device does.
//
// The screen releases them before every reset or mode change and has them
// made again (with the render options applied) once the device works: the
// render options install the two handlers; without them both calls do
// nothing. Drawing thread.
#pragma once

namespace Render {

void ReleaseDeviceObjects();
void ApplyRenderOptions();

struct eDeviceObjectHandlers
{
    void (*release)() = nullptr;
    void (*apply)() = nullptr;
};
void SetDeviceObjectHandlers(const eDeviceObjectHandlers& handlers);

} // namespace Render
