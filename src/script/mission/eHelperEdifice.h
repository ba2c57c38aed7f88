// Edifices: named groups of the map's buildings whose interior shows while
// the player's units are inside. Twice a second each edifice asks whether
// one of the player's units (any unit before the mission starts) stands in
// an interior area of its buildings; when the answer changes, the bones
// named "interior..." are shown and those named "exterior..." hidden, or
// the reverse. A building made of structure parts is switched through its
// parts. The list is the map's "edifice" section. Main thread only; the
// part list is one shared buffer, so calls must not overlap.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "data/eDDAVector.h"
#include "script/mission/eHelper.h"

#include <vector>

class eEntity;

namespace Helper {

class eEdifice : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "Helper::eEdifice"; }
    // "entities": the buildings' ids; an id that finds nothing is warned
    // about and skipped. While the scene loads, the map part is read before
    // a saved game's entities exist, so ids not found yet wait for the end
    // of the load phases.
    void Describe() override;
    // Links the waiting ids; each that still finds nothing is warned about.
    void ResolvePending();
    virtual void ApplyInterior();

    // One occupancy check every 0.5 s; the bones switch when it changes.
    void Update();
    bool IsOccupied() const;
    // The buildings, or for a structure its parts; a shared buffer.
    const std::vector<eEntity*>& CollectParts() const;
    // Editor operations: null and entities already listed are ignored.
    void AddEntity(eEntity* entity);
    void RemoveEntityAt(size_t index);

    eQuantTimer checkTimer;
    eTag name;
    bool occupied = false;
    std::vector<SoftLink<eEntity>> entities;
    // Remapped ids read during the load, in list order with the found ones.
    std::vector<uint16_t> pending;
};

class eEdifices : public eHelpers, public DDA::eNamedVector<eEdifice>
{
public:
    eEdifices();
    ~eEdifices() override { Clear(); }
    const char* GetClassName() const override { return "Helper::eEdifices"; }
    const char* SectionName() const override { return "edifice"; }
    // 1010 deletes every edifice; 1012 links ids read before their
    // entities; 1023 updates each in list order.
    void OnEvent(eEventMessage& message) override;
};

void RegisterEdificeModule();

} // namespace Helper
