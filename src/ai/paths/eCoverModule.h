// The cover search's start-up: its console variables, keyword lists and
// the hooks it installs below (the placer's cover type names, a unit's
// cover check, the terrain line test, entity changes into the cache).
#pragma once

namespace Cover {

void RegisterCoverModule();
void ReleaseCoverModule();

} // namespace Cover
