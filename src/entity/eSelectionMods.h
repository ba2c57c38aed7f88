// The texmod choices the property editor offers: the variant names of the
// textures of the entities the player works with (the selection, or else
// the unit under direct control), per base texture and in total (key "").
// Rebuilt lazily: a selection change (event 1028), the game control's
// activation or end of direct control (1026) and a set texmod property only
// mark it. It holds names only, never entities. One instance, made on first
// use; main thread.
#pragma once

#include "core/eEventable.h"
#include "core/eTag.h"

#include <map>
#include <set>
#include <string>

class eSelectionMods : public eEventable
{
public:
    static constexpr int32_t kSelectionChanged = 1028;
    static constexpr int32_t kControlChanged = 1026;

    // Set members in byte order of their lower-cased names.
    struct eLess
    {
        bool operator()(const eTag& a, const eTag& b) const;
    };
    using eSet = std::set<eTag, eLess>;

    eSelectionMods();
    ~eSelectionMods() override;

    void OnEvent(eEventMessage& message) override;
    void Rebuild();
    void MarkDirty() { m_dirty = true; }
    bool IsDirty() const { return m_dirty; }
    // The set of a base texture name ("" for all); empty when missing.
    const eSet& Find(const std::string& key) const;

    static eSelectionMods& Instance();
    // A fresh instance (tests).
    static void Reset();

private:
    std::map<std::string, eSet> m_sets;
    bool m_dirty = true;
};
