// The mission helper containers that hold no mission data of their own yet:
// camera trajectories, edifices, modifier files and
// reinforcements. Each exists, empty and
// subscribed to the scene's events it follows, from the registration of the
// mission helpers on, so a mission's first load finds every container in
// place. Their sections are kept as read until the containers read them.
// Main thread only.
#pragma once

#include "core/eVector.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperPointed.h"

#include <map>
#include <string>
#include <vector>

class eUIDManager;

namespace Helper {

// A container that empties itself when the scene goes.
class eEmptyHelpers : public eHelpers
{
public:
    eEmptyHelpers(const char* section, std::initializer_list<int32_t> events);
    const char* SectionName() const override { return m_section; }
    void OnEvent(eEventMessage& message) override;

private:
    const char* m_section;
};

// The waypoints' numbers, 0 to 8191.
constexpr int kWaypointIds = 8192;

namespace Camera {
class eTrajectories : public eEmptyHelpers
{
public:
    eTrajectories() : eEmptyHelpers("cameras", {kEventSceneDestroyed, kEventPlayBegins}) {}
};
} // namespace Camera

class eEdifices : public eEmptyHelpers
{
public:
    eEdifices() : eEmptyHelpers("edifice", {kEventSceneDestroyed, kEventQuant}) {}
};

class eModifierFiles : public eEmptyHelpers
{
public:
    eModifierFiles() : eEmptyHelpers("modifiers", {kEventSceneDestroyed}) {}
};

// A reinforcement the mission offers: called when available (state 1, a
// count left and the points for its score), at a point.
struct eReinforcement
{
    std::string name;
    int32_t state = 0;
    int32_t count = 0;
    int32_t score = 0;
    int32_t delay = 0;
    std::string waypoint;
    // Game time of the last call (0: never called).
    int32_t started = 0;
    Vector3 point{0.0f, 0.0f, 0.0f};
};

// The mission's reinforcements in order, with the points that pay for them.
// The mission's block reader fills the list with the mission scripting; a
// scene's end empties it.
class eReinforcements : public eEmptyHelpers
{
public:
    eReinforcements() : eEmptyHelpers("reinforcements", {kEventSceneDestroyed, kEventQuant}) {}
    void OnEvent(eEventMessage& message) override;
    bool IsAvailable(const eReinforcement& record) const;
    // Calls the reinforcement of that index at the point; an index outside
    // the list is the warning "reinforcement #%1% is not available", an
    // unavailable one changes nothing. True when the call was made.
    bool Call(int32_t index, const Vector3& point);

    std::vector<eReinforcement> records;
    int32_t scoreCurrent = 0;
    int32_t scoreTotal = 0;
};

// Whether a name is made of decimal digits alone (and is not empty).
bool IsNumericName(const std::string& name);

} // namespace Helper
