// Skins: the views of a skin definition's skeleton put onto a human's bones.
//
// The transfer walks both trees by bone name from the roots: on every bone
// reached in both, the skin's views replace the target's views of the same
// names (private copies where the view kind asks for one, else shared with
// a reference; "Reference count overflow" stays fatal) and move to the end
// of its list; bones and views only one side has are left alone. Applying
// one skin twice gives the same views as once. Main thread only; each call
// keeps its own scratch list of names, so nested or repeated calls never
// share one.
#pragma once

class eBone;

namespace Human {

void TransferSkinViews(eBone& target, const eBone& skin);

} // namespace Human
