// The game control's answers to the entity modules. Until the player's
// controlled and referenced unit lists exist it holds nothing, so the entity
// manager may remove any entity. Main thread.
#pragma once

class eEntity;

namespace GameControl {

class eGameControl
{
public:
    // True when the entity is among the controlled or referenced units.
    static bool HoldsEntity(const eEntity& entity);
};

// Installs the answers above into the entity services, and takes them out.
void ConnectGameControl();
void DisconnectGameControl();

} // namespace GameControl
