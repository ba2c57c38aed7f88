/*
 * Keeps two sets of function pointers in function-local statics, built on first use, so a hook can
 * be installed even during static initialisation; each wrapper tests its pointer before the call.
 */
#include "scene/eSceneInterface.h"

namespace Scene {

eInterfaceHooks& InterfaceHooks()
{
    static eInterfaceHooks hooks;
    return hooks;
}

void ClearPendingCommands()
{
    if (InterfaceHooks().clearPending)
        InterfaceHooks().clearPending();
}

void WriteUnlockSelection()
{
    if (InterfaceHooks().writeUnlockSelection)
        InterfaceHooks().writeUnlockSelection();
}

eDialogHooks& DialogHooks()
{
    static eDialogHooks hooks;
    return hooks;
}

void NotifyDialogsSceneCreated()
{
    if (DialogHooks().sceneCreated)
        DialogHooks().sceneCreated();
}

} // namespace Scene
