// A set of interned names as a reflected property. Its text in a block is
// the name set's own form (an optional leading "clear", then quoted names,
// "-name" removing one); as a value it is the names separated by spaces.
// Saved (non-default) while the set is not empty.
#pragma once

#include "data/eDDABinders.h"

class eTags;

namespace DDA {

eBindResult PropertyTags(const char* name, eTags& variable);

} // namespace DDA
