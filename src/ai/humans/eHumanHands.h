// A soldier's own take and put-away of his weapon, for a soldier under
// direct control, who does not wait for an order: taking brings the item
// he last held back into his right hand, putting away frees both hands.
// Both go through his inventory's queue. Main thread, inside quants.
#pragma once

class eActor;

namespace Human {

// False when there was nothing to take or to put away.
bool PrepareWeaponAtOnce(eActor& soldier, bool take);

} // namespace Human
