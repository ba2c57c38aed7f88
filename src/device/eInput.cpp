/*
 * Holds input events between the pump and the handler in one file-level queue, which
 * BufferInputEvent fills and ReadInput empties.
 */
#include "device/eInput.h"

#include <cstddef>
#include <deque>

namespace Device {

namespace {
const size_t kBufferSize = 512;
InputHandler g_handler = nullptr;
std::deque<Platform::eWindowEvent> g_buffer;

bool IsMouse(const Platform::eWindowEvent& event)
{
    return event.kind == Platform::eWindowEvent::MouseMove || event.kind == Platform::eWindowEvent::MouseButton ||
           event.kind == Platform::eWindowEvent::MouseWheel;
}
} // namespace

void SetInputHandler(InputHandler handler)
{
    g_handler = handler;
}

void BufferInputEvent(const Platform::eWindowEvent& event)
{
    g_buffer.push_back(event);
    if (g_buffer.size() > kBufferSize)
        g_buffer.pop_front();
}

bool ReadInput(bool discard)
{
    // Swapped out first, so events buffered by the handler itself wait for the next call and do
    // not disturb this loop.
    std::deque<Platform::eWindowEvent> events;
    events.swap(g_buffer);
    bool mouse = false;
    for (const Platform::eWindowEvent& event : events) {
        mouse = mouse || IsMouse(event);
        if (!discard && g_handler)
            g_handler(event);
    }
    // Always false when not discarding, even if mouse events were delivered.
    return discard && mouse;
}

void ResetInput()
{
    g_buffer.clear();
    g_handler = nullptr;
}

} // namespace Device
