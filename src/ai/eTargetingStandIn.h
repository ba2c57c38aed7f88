// The least of the sniping aimer's hit test that the aimed shot needs until
// the aimer has its own: once the aim holds, a sniping aimer promises a hit
// while its sniper view is up and any other aimer at once. Main thread,
// inside quants.
#pragma once

namespace Actor {
class eWeapon;
}

namespace TargetingStandIn {

// 3 when a shot fired now would hit.
int TestHit(const Actor::eWeapon& weapon);

} // namespace TargetingStandIn
