// The damage reports: short lines the interface shows about a unit's
// damage ("engine hit", "driver wounded"), one per unit and key.
//
// Post adds a line for (unit, key), or refreshes the one posted for them
// within the last second; a line shows the language text of its text key
// and expires g_damageReportTime seconds after it was posted. Reports can
// be switched off (then Post does nothing). Lines hold their unit by a soft
// link: a unit that goes away takes its lines with it at the next Update.
// Install puts Post into the actor's control services, with a hook that
// posts a component's change under its name. Main thread only.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"

#include <cstdint>
#include <string>
#include <vector>

class eActor;
class eGameEntity;

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace DamageReport {

extern Core::eConsoleVarOf<float> g_damageReportTime;

struct eLine
{
    SoftLink<eGameEntity> actor;
    eTag key;
    std::string text;
    int32_t posted = 0;
    int32_t expires = 0;
};

void Post(eActor& actor, const eTag& key, const std::string& textKey);
// Drops the expired lines and those of units that went away.
void Update();
const std::vector<eLine>& Lines();
void Clear();
void SetEnabled(bool on);
bool IsEnabled();

// The console variable and the actors' hook; their removal.
void Install();
void Remove();

} // namespace DamageReport
