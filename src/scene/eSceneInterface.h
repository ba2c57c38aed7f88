// What the scene asks of the interface command stream, which lies above it:
// discarding the pending commands (a scene's load phases and the end of its
// destruction) and writing the unlock command over the player's selection
// (the fader, once the screen is covered). The game control's command stream
// installs both at start-up; one not installed does nothing. Main thread.
#pragma once

namespace Scene {

struct eInterfaceHooks
{
    void (*clearPending)() = nullptr;
    void (*writeUnlockSelection)() = nullptr;
};
eInterfaceHooks& InterfaceHooks();

// The hooks' answers, for callers.
void ClearPendingCommands();
void WriteUnlockSelection();

// What a new scene asks of the in-game dialogs (their rule files read again,
// so each mission's mounted files count); installed with the dialogs.
struct eDialogHooks
{
    void (*sceneCreated)() = nullptr;
};
eDialogHooks& DialogHooks();
void NotifyDialogsSceneCreated();

} // namespace Scene
