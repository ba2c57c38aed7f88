// Text keys: player-visible texts of the mission script are stored as keys
// of the localised text table. The editor shows a key under the mission's
// own prefix ("mission/<origin>/") as "$/" and the rest, and takes "$/" as
// the prefix when a key is typed; a key without a text warns "Local string
// not found" when it is set and is kept all the same. Mission files hold
// the full key: reading and writing them bypass both rewrites. Main thread.
#pragma once

#include <string>

namespace Helper {

// "mission/" + the scene manager's origin + "/" (without a manager: "mission//").
std::string MissionTextPrefix();
// Declares the text-key property inside a Describe.
void DescribeTextKey(const char* name, std::string& key);

} // namespace Helper
