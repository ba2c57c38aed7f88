// A plain selection list for the unit tests' game control fakes: soft links
// in the order entities were added, no duplicates.
#pragma once

#include "entity/eEntity.h"
#include "units/actor/eActor.h"
#include "units/actor/eGameControlServices.h"

#include <algorithm>
#include <vector>

namespace ActorTest {

// Keeps soft links in a vector and answers from the entity each link gives at that moment. Set
// changes the list and reports whether it did; reads go by entity or by index, and an index has to
// be below the size.
class eSelectionList : public SceneEditor::eSelectionAbstract
{
public:
    bool Set(eEntity* entity, bool on)
    {
        auto it = std::find_if(m_links.begin(), m_links.end(), [entity](const SoftLink<eEntity>& l) { return l.Get() == entity; });
        // Adding a listed entity or removing an absent one changes nothing and returns false, so
        // the erase below always has a found link.
        if (on == (it != m_links.end()))
            return false;
        if (on)
            m_links.emplace_back(entity);
        else
            m_links.erase(it);
        return true;
    }
    bool Contains(const eEntity* entity) const
    {
        return std::any_of(m_links.begin(), m_links.end(), [entity](const SoftLink<eEntity>& l) { return l.Get() == entity; });
    }
    size_t Size() const { return m_links.size(); }
    size_t GetCount() const override { return m_links.size(); }
    eEntity* Get(size_t index) const override { return m_links[index].Get(); }
    eActor* GetActor(size_t index) const override { return eActor::Cast(m_links[index].Get()); }

private:
    std::vector<SoftLink<eEntity>> m_links;
};

} // namespace ActorTest
