// The squad rules the select commands run on every machine: a unit made
// commander gathers the free eligible units within 10 m; a squad formed
// from a list takes at most 10 eligible units and picks its leader (two or
// more vehicles: none; one vehicle on its path: that vehicle; else the last
// unit that led a squad, else the member nearest the units' mean position);
// adding or moving units settles the leader by the vehicles among the
// members; a squad is then marked: the lock flag of its player's units is
// cleared and set again on its leader, or on every member when it has no
// leader. Main thread, inside quants.
#pragma once

#include <cstddef>
#include <vector>

class eActor;

namespace Actor {
class eSquad;
}

namespace GameControl {

constexpr size_t kSquadLimit = 10;
// Make commander's reach: 10 m.
constexpr float kCommanderReach = 200.0f;

void MakeCommander(eActor& entity);
void DismissSquad(eActor& entity);
// The squad formed, or null when no listed unit could join.
Actor::eSquad* FormSquad(const std::vector<eActor*>& list);
void AddToSquad(eActor& squadEntity, const std::vector<eActor*>& list);
void MoveToSquad(eActor& entity, eActor& squadEntity);
void MarkSquad(Actor::eSquad& squad);

} // namespace GameControl
