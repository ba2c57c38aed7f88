// The game-entity commands that move entities between the places other
// entities offer and around the map: "unlink" takes entities out of their
// places, "linker" seats entities in a carrier's places (or takes them out
// again), joins trailers and structure parts, and "placement" moves (or
// clones and moves) entities to a target entity or waypoint. A link the
// placer refuses, a carrier into its own occupant among them, is the
// warning "Link failed" and the command goes on. Main thread, inside quants.
#pragma once

#include "script/commands/eHelperCommand.h"
#include "script/mission/eHelperPointed.h"

#include <string>

namespace Helper {

class eCmd_unlink : public eGameEntityCommand
{
public:
    const char* GetName() const override { return "unlink"; }
    void ExecuteForEntity(eEntityTarget& target) override;
};

class eCmd_linker : public eGameEntityCommand
{
public:
    enum eAction : int { ActionLink = 0, ActionUnlink = 1 };
    enum ePlaceType : int { PlaceAny = 0, PlaceMask = 1, PlaceSpecific = 2, PlaceFlexible = 3, PlaceTrailer = 4 };

    eCmd_linker();
    const char* GetName() const override { return "linker"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;
    void ExecuteForEntity(eEntityTarget& target) override;

    int action = ActionLink;
    int placeType = PlaceAny;
    eSelector entities;
    std::string placeName;

private:
    bool Matches(const std::string& name, uint32_t flags) const;
    void Link(eGameEntity& carrier);
    void Unlink(eGameEntity& carrier);
};

class eCmd_placement : public eGameEntityCommand
{
public:
    eCmd_placement();
    const char* GetName() const override { return "placement"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void ExecuteForEntity(eEntityTarget& target) override;

    eSelector target;
    eRemapableId targetWaypoint;
    bool clone = false;
    bool ignoreZ = false;
};

void RegisterLinkCommands();

} // namespace Helper
