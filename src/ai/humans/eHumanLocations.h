// The location states under the soldier's root, one per kind of place the
// unit stands on: open ground ("outdoors"), a wall it peeks around
// ("cover_vertical") and a low cover it fires over ("cover_horizontal").
// Each chooses between its idle child, its battle child and, on open
// ground, its enemy-search child, and leaves itself once the unit's place
// no longer suits it so that the root chooses again. Main thread, inside
// brain updates.
#pragma once

#include "ai/humans/eHumanStates.h"

namespace Human {

class eLocationGeneric : public eHumanState
{
public:
    void OnEvent(const Actor::eBrainEvent& event) override;
    void Update() override;
    void CheckTransitions() override;
    virtual bool IsSuitable() const { return true; }
    void Archive(eTreeArchive& archive) override;

    // Idle, battle or search by the brain's enemy, suspect and ai_move; on
    // a resume the child that stays the choice is resumed, not restarted.
    void ChooseChild(bool resume = false);

    eHumanState* idleChild = nullptr;
    eHumanState* battleChild = nullptr;
    eHumanState* searchChild = nullptr;
    eHumanState* lastChosen = nullptr;
};

class eOutdoorsLocation final : public eLocationGeneric
{
public:
    void OnEvent(const Actor::eBrainEvent& event) override;
    void CheckTransitions() override;
    bool IsSuitable() const override;
};

class eVerticalLocation final : public eLocationGeneric
{
public:
    void OnEvent(const Actor::eBrainEvent& event) override;
    bool IsSuitable() const override;
};

class eHorizontalLocation final : public eLocationGeneric
{
public:
    void OnEvent(const Actor::eBrainEvent& event) override;
    bool IsSuitable() const override;
};

// The kind of the cover place the unit occupies (0 none).
int PlaceKindOf(const eActor* unit);

// "ai_tree": whether the roots make their location states (1, the default;
// 0 leaves the roots with their interrupts alone).
bool TreeStatesOn();
void SetTreeStatesOn(bool on);

// A registered state made and adopted by the parent.
eHumanState* CreateTreeChild(eHumanState& parent, const char* kind);

// "soldier.outdoors", "soldier.cover_vertical", "soldier.cover_horizontal"
// and "civilian.outdoors_idle" into the state registry.
void RegisterTreeStates();

} // namespace Human
