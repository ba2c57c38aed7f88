// The inactive state a mission gives game entities: inactive entities are
// hidden and carry the tag "hidden", active ones do not. The mission
// commands, the scene's carry-over of units and the waypoint routes all
// switch it here, so the flag and the tag never part. Main thread.
#pragma once

class eGameEntity;

namespace Helper {

// Nothing for no entity; a changed flag refreshes the hidden state; then the
// tag "hidden" follows the request.
void SetEntityInactive(eGameEntity* entity, bool inactive);

} // namespace Helper
