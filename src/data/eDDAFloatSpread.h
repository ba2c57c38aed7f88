// A number with a spread (eFloatSpread) as a reflected property. Its text in
// a block is the centre and an optional spread as numbers, or a quoted
// plain text; its value is the plain text: the low and high ends separated
// by a space, or the centre alone when the spread is 0.
#pragma once

#include "data/eDDABinders.h"

struct eFloatSpread;

namespace DDA {

eBindResult PropertyFloatSpread(const char* name, eFloatSpread& variable);
// The same with the caller's attributes over the defaults (when it is saved).
eBindResult PropertyFloatSpreadAttr(const char* name, eFloatSpread& variable, const eAttributes& attributes);

} // namespace DDA
