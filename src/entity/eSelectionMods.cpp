/*
 * Gathers the variant tags of the selected entities' textures into sets keyed by base texture
 * name, plus one set under the empty key. Events only raise the dirty mark; Rebuild does the work
 * when called, and Find answers from what the last Rebuild left, so call Rebuild first.
 */
#include "entity/eSelectionMods.h"

#include "core/eEventMessage.h"
#include "data/eSDLText.h"
#include "entity/eEntity.h"
#include "entity/eEntityServices.h"
#include "entity/eSkeleton.h"

#include <memory>
#include <vector>

namespace {
std::unique_ptr<eSelectionMods> g_instance;

std::string Lower(const std::string& text)
{
    std::string lower = text;
    SDL::LowerAnsi(lower);
    return lower;
}
} // namespace

bool eSelectionMods::eLess::operator()(const eTag& a, const eTag& b) const
{
    // Tags that differ only in case compare equal, so after inserting "Wood" a later "wood" is
    // dropped and the first spelling stays.
    return Lower(a.Str()) < Lower(b.Str());
}

eSelectionMods::eSelectionMods()
{
    Subscribe(kSelectionChanged);
    Subscribe(kControlChanged);
}

eSelectionMods::~eSelectionMods()
{
    Subscribe(kSelectionChanged, false);
    Subscribe(kControlChanged, false);
}

void eSelectionMods::OnEvent(eEventMessage&)
{
    m_dirty = true;
}

void eSelectionMods::Rebuild()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    m_sets.clear();
    // This reference stays valid while the loop adds more keys, because std::map does not move its
    // elements.
    eSet& all = m_sets[std::string()];
    std::vector<eEntity*> entities;
    Entity::Selection(entities);
    if (entities.empty())
        if (eEntity* active = Entity::ActiveEntity())
            entities.push_back(active);
    for (eEntity* entity : entities) {
        const eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
        if (!skeleton)
            continue;
        for (const TextureVariants* record : skeleton->GetTextureList())
            for (const TextureVariants::eAlternative& variant : record->alternatives) {
                all.insert(variant.tag);
                m_sets[record->base].insert(variant.tag);
            }
    }
}

const eSelectionMods::eSet& eSelectionMods::Find(const std::string& key) const
{
    // Static, so the reference handed out for a missing key outlives the call.
    static const eSet empty;
    const auto it = m_sets.find(key);
    return it == m_sets.end() ? empty : it->second;
}

eSelectionMods& eSelectionMods::Instance()
{
    if (!g_instance)
        g_instance = std::make_unique<eSelectionMods>();
    return *g_instance;
}

void eSelectionMods::Reset()
{
    g_instance.reset();
}
