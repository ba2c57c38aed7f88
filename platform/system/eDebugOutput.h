// The debugger output: diagnostic lines that are not the game's log.
//
// Where the engine writes to the debugger (store client results, for one),
// the text goes to standard error as it is. A sink installed by a test sees
// each text instead. Callable from the main thread.
#pragma once

namespace Platform {

void DebugOutput(const char* text);

using DebugOutputSink = void (*)(const char* text, void* context);
// Null puts standard error back.
void SetDebugOutputSink(DebugOutputSink sink, void* context);

} // namespace Platform
