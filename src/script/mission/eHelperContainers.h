// The mission helper containers that hold no mission data of their own yet:
// edifices. It exists, empty and
// subscribed to the scene's events it follows, from the registration of the
// mission helpers on, so a mission's first load finds every container in
// place. Their sections are kept as read until the containers read them.
// Main thread only.
#pragma once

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

class eEdifices : public eEmptyHelpers
{
public:
    eEdifices() : eEmptyHelpers("edifice", {kEventSceneDestroyed, kEventQuant}) {}
};

// Whether a name is made of decimal digits alone (and is not empty).
bool IsNumericName(const std::string& name);

} // namespace Helper
