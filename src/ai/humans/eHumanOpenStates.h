// The open-ground states besides the battle: the idle soldier (walking his
// move task, following his squad, watching the danger he senses, turning
// away from a leading vehicle, healing), the civilian's idle (strolling and
// waiting at random) and the search of the place where a suspect was last
// noticed (a mark of the player's list, searched cell by cell). Main thread,
// inside brain updates.
#pragma once

#include "ai/humans/eHumanStates.h"

#include <vector>

namespace Human {

class eOutdoorsIdle : public eHumanState
{
public:
    eOutdoorsIdle();
    void OnEvent(const Actor::eBrainEvent& event) override;
    void Update() override;
    void CheckTransitions() override;

    void Archive(eTreeArchive& archive) override;
    bool GoToMovePoint();
    bool FollowSquad();

    Vector2 lastPosition{0.0f, 0.0f};
    bool weaponRaised = false;
    eQuantTimer turnDeadline;
    bool firstTurn = true;
    bool following = false;
};

class eOutdoorsIdleCivilian final : public eOutdoorsIdle
{
public:
    eOutdoorsIdleCivilian();
    void OnEvent(const Actor::eBrainEvent& event) override;
    void Update() override;
};

class eOutdoorsFindEnemy final : public eHumanState
{
public:
    eOutdoorsFindEnemy();
    void OnEvent(const Actor::eBrainEvent& event) override;
    void Update() override;
    void CheckTransitions() override;
    void Archive(eTreeArchive& archive) override;
    // Points worth aiming at within 6 m: free cover places, people and loose items.
    void UpdatePlaces();

    int phase = 0;
    int nextPhase = 0;
    bool handsChecked = false;
    bool weaponRaised = false;
    bool sweep = false;
    bool registered = false;
    int markId = -1;
    Vector3 point{0.0f, 0.0f, 0.0f};
    Vector3 centre{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    std::vector<Vector3> places;
    eQuantTimer placesTimer;
    eQuantTimer aimDeadline;
    eQuantTimer pauseDeadline;
    eQuantTimer searchLookDeadline;

private:
    void Unregister();
    bool MarkValid() const;
};

} // namespace Human
