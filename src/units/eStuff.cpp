/*
 * Keeps the item kinds in one list and looks them up by comparing whole tag sets. Register and
 * both FindStuff forms go through Find, so a tag set has one entry.
 */
#include "units/eStuff.h"

#include "core/eErrors.h"
#include "core/eFormat.h"

namespace {

std::vector<std::unique_ptr<eStuff>>& Kinds()
{
    // Built on first use; the unique_ptr elements keep each kind's address fixed while the vector
    // grows.
    static std::vector<std::unique_ptr<eStuff>> kinds;
    return kinds;
}

bool SameTags(const eTags& a, const eTags& b)
{
    // Holding each other's tags both ways means equal sets in any order; a kind with one extra tag
    // does not match.
    return a.ContainsAll(b) && b.ContainsAll(a);
}

} // namespace

bool eStuff::IsSelectedBy(const eTags& selector) const
{
    return selector.begin() != selector.end() && tags.ContainsAll(selector);
}

namespace Stuff {

eStuff* Register(const eStuff& stuff)
{
    if (eStuff* known = Find(stuff.tags)) {
        *known = stuff;
        return known;
    }
    Kinds().push_back(std::make_unique<eStuff>(stuff));
    return Kinds().back().get();
}

const std::vector<std::unique_ptr<eStuff>>& Registered()
{
    return Kinds();
}

eStuff* Find(const eTags& name)
{
    for (const std::unique_ptr<eStuff>& kind : Kinds())
        if (SameTags(kind->tags, name))
            return kind.get();
    return nullptr;
}

eStuff* FindStuff(const eTags& name)
{
    if (eStuff* known = Find(name))
        return known;
    const std::string text = name.Join(' ');
    Core::LogWarning("eStuff", __LINE__, Core::format("Stuff '%1%' not found") % text);
    eTags dummyName;
    dummyName.Insert(eTag("dummy_checker"));
    eStuff placeholder;
    if (const eStuff* dummy = Find(dummyName))
        placeholder = *dummy;
    placeholder.tags = name;
    // Once registered, the placeholder is found by later lookups, so the warning comes once per
    // name until Reset.
    return Register(placeholder);
}

eStuff* FindStuff(const std::string& name)
{
    eTags tags;
    tags.Parse(name, ' ');
    return FindStuff(tags);
}

void Reset()
{
    Kinds().clear();
}

} // namespace Stuff
