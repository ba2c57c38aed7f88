// The debugger output: diagnostic lines that are not the game's log; and the
// portable layer's own notes, which are.
//
// Where the engine writes to the debugger (store client results, for one),
// the text goes to standard error as it is. A sink installed by a test sees
// each text instead. The layer's notes (a shader's compile log, a speaker
// layout the output cannot give) go to the one message sink the engine
// installs for its log, lying above; without one, to standard error as a
// line. Callable from the main thread.
#pragma once

namespace Platform {

void DebugOutput(const char* text);

using DebugOutputSink = void (*)(const char* text, void* context);
// Null puts standard error back.
void SetDebugOutputSink(DebugOutputSink sink, void* context);

using MessageSink = void (*)(const char* text);
void SetMessageSink(MessageSink sink);
void ReportMessage(const char* text);

} // namespace Platform
