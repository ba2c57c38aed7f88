// Buffered keyboard and mouse input.
//
// The pump buffers every input event it takes (at most 512; older ones are
// dropped first); ReadInput hands the buffered events, in order, to the input
// handler, or throws them away. Main thread.
#pragma once

#include "platform/window/eWindow.h"

namespace Device {

using InputHandler = void (*)(const Platform::eWindowEvent& event);
void SetInputHandler(InputHandler handler);

void BufferInputEvent(const Platform::eWindowEvent& event);
// With discard the events are dropped; the result then tells whether mouse
// events were among them.
bool ReadInput(bool discard);
void ResetInput();

} // namespace Device
