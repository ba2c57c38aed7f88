// The outermost shell of the process: entry, start-up checks, the main loop.
//
// WinMain wraps AppMain in the memory group "core"; AppMain refuses a second
// instance (bringing the first one's window forward), checks the desktop,
// logs the heap switch, seeds the local generator and runs the main loop,
// which starts the engine, turns until the quit flag is set (by the front
// end's shutdown manager, which a window close, SIGINT and SIGTERM reach) and
// shuts the engine down. Main thread.
#pragma once

namespace Velmorand {

int WinMain();
void AppMain();
void EnableLowFragmentationHeap();
void RunMainLoop();

// Whether a desktop mode is good enough to start: at least 1024 x 720 at 16 bits.
bool IsDesktopSupported(int width, int height, int bitsPerPixel);

} // namespace Velmorand
