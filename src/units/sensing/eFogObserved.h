// The actor the fog-of-war display observes: the player's controller sets
// it to an enemy clicked with nothing selected and clears it otherwise.
// A soft link, so it reads null once the actor is gone. What the display
// does with it is the display's. Main thread.
#pragma once

class eActor;

namespace Visibility {

eActor* GetObservedActor();
void SetObservedActor(eActor* actor);

} // namespace Visibility
