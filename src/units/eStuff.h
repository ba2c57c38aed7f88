// Item kinds ("stuff"), as far as the scene needs them: a kind is named by
// its set of tags (written joined by single spaces), names the entity
// definition of its world model (may be empty) and holds a tag filter that
// selects related kinds. The registry keeps kinds in registration order and
// owns them; a kind's address stays valid until Reset. Asking for a name
// that no kind has logs "Stuff '%1%' not found" and registers a placeholder:
// a copy of the "dummy_checker" kind under that name (an empty kind when
// there is none), so the caller always gets a kind. Main thread.
#pragma once

#include "core/eTags.h"

#include <memory>
#include <string>
#include <vector>

class eStuff
{
public:
    // Whether the kind's tags hold every tag of the filter (an empty filter
    // selects nothing).
    bool IsSelectedBy(const eTags& selector) const;
    std::string GetName() const { return tags.Join(' '); }

    eTags tags;
    std::string model;
    eTags filter;
};

namespace Stuff {

// Takes a copy; a kind already registered under the same name is replaced
// in place, so addresses handed out stay valid.
eStuff* Register(const eStuff& stuff);
const std::vector<std::unique_ptr<eStuff>>& Registered();
// Null when no kind has exactly these tags.
eStuff* Find(const eTags& name);
// The kind of that name, a placeholder when there is none.
eStuff* FindStuff(const eTags& name);
eStuff* FindStuff(const std::string& name);
void Reset();

} // namespace Stuff
