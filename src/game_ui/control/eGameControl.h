// The game control's answers to the entity modules: the units it holds
// (none until the player's controlled and referenced unit lists exist, so
// the entity manager may remove any entity) and the player's selection.
//
// The selection keeps soft links in the order entities were selected, and
// an entity in focus (the one under the cursor); an entity that is gone
// drops out. The selection the entity modules see is the selected entities,
// or the one in focus when nothing is selected. Main thread.
#pragma once

#include <vector>

class eEntity;

namespace GameControl {

class eGameControl
{
public:
    // True when the entity is among the controlled or referenced units.
    static bool HoldsEntity(const eEntity& entity);

    // Adds (on) or removes the entity; selecting it twice keeps one entry.
    static void Select(eEntity* entity, bool on);
    static void ClearSelection();
    static void SetFocus(eEntity* entity);
    // The selected entities in order, else the one in focus.
    static void GetSelection(std::vector<eEntity*>& out);
};

// A mission is being played: its battle page ("singleplayer") exists.
bool IsGameRunning();

// Installs the answers above into the entity services, and takes them out
// (the selection and the focus are emptied).
void ConnectGameControl();
void DisconnectGameControl();

} // namespace GameControl
