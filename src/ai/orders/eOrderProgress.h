// What a saved game keeps of a weapon or attack order under way, so that
// the loaded game goes on from there instead of starting the order over:
// a "{...}" block after the order's own text fields, written only into a
// saved game (a copy through text starts afresh) and read only when there
// (older saves have none). Main thread, inside a load or save.
#pragma once

#include "core/eVector.h"

#include <cstdint>

class eOrder;
class eSDLReader;
class eSDLWriter;

namespace Order {

// A saved game is being written and the order is under way (or loaded under
// way and not stepped since).
bool SavesProgress(const eOrder& order, bool resumed);
// A saved game is being written and the order was given but has not taken
// its first step: what it was given with (not in its text fields) must be
// saved for the loaded order to start as the unsaved one does.
bool SavesGiven(const eOrder& order, bool resumed);
// Written in place of a step or state by an order given and not started.
constexpr int32_t kNotStarted = -1;

// The child as "{name fields}", "{}" without one. A move into an area
// (which the text form cannot name) writes the circle it was made with.
void WriteChild(eSDLWriter& writer, const eOrder* child, const Vector2& areaCentre, float areaRadius);
// The child written by WriteChild, or null. A name the registry lacks is an
// error naming the file.
eOrder* ReadChild(eSDLReader& reader);

// Numbers of a saved order: bad ones are an error naming the file.
float ReadFiniteNumber(eSDLReader& reader, const char* what);
int32_t ReadNumberIn(eSDLReader& reader, int32_t low, int32_t high, const char* what);
Vector3 ReadPoint(eSDLReader& reader, const char* what);
void WritePoint(eSDLWriter& writer, const Vector3& point);

} // namespace Order
