// The states of a soldier holding a cover place: the idle one keeps watch
// (peeking out now and then), the battle one fights from the place by
// moving between its look modes toward or away from the enemy, by the side
// of the cover the enemy stands on. A wall's (vertical) and a low cover's
// (horizontal) battles differ in when they fear and where they duck. Main
// thread, inside brain updates.
#pragma once

#include "ai/humans/eHumanBattle.h"

#include <cstdint>
#include <vector>

namespace Human {

class eCoverIdle : public eHumanState
{
public:
    eCoverIdle();
    void OnEvent(const Actor::eBrainEvent& event) override;
    void Update() override;
    void CheckTransitions() override;
    void Archive(eTreeArchive& archive) override;
    // The look mode flags a lookout peeks with.
    virtual uint32_t LookoutMask() { return 1; }
    // True when it sent the unit back into hiding (or waits for it).
    virtual bool ReturnToHiding() { return false; }

    eQuantTimer lookoutDeadline;
};

class eVerticalIdle final : public eCoverIdle
{
public:
    uint32_t LookoutMask() override;
    bool ReturnToHiding() override;
};

class eCoverBattle : public eBattleGeneric
{
public:
    void OnEvent(const Actor::eBrainEvent& event) override;
    void Update() override;
    void CheckTransitions() override;
    void RestartMoveTimer() override;
    void Archive(eTreeArchive& archive) override;
    virtual bool ReactToSector(bool hasLookPoint) = 0;

    bool AttackFrom(Actor::eSensorSubject& enemy, uint32_t sectorMask, bool hasLookPoint);
    // The attackable subjects whose side of the cover shares a bit with the
    // mask, ordered by the target selection, the squad's target first.
    void SectorList(uint32_t mask, std::vector<Actor::eSensorSubject*>& out) const;
    uint32_t Sector(const Vector3& point) const;
    int FindPose(uint32_t mask) const;
    int CurrentPose() const;

    eQuantTimer hideDeadline;
    eQuantTimer peekDeadline;
};

class eHorizontalBattle final : public eCoverBattle
{
public:
    bool ReactToSector(bool hasLookPoint) override;
};

class eVerticalBattle final : public eCoverBattle
{
public:
    bool ReactToSector(bool hasLookPoint) override;
    void Archive(eTreeArchive& archive) override;

    uint8_t peekSide = 0;
};

} // namespace Human
