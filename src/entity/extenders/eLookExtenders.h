// Extenders that vary how an entity looks through its own bones.
//
// "detail": every bone whose name begins with "detail" (any case) carries
// an optional detail; with random on (the default) each is shown or hidden
// by one draw at every refresh of the entity (synchronised draws are tagged
// "rnd:e.de.on_spawn"), with random off each is a named true/false property
// holding the bone's visibility. Vehicles with such bones get one
// automatically.
//
// "window": every bone whose name begins with "window" (any case) and does
// not end with "_x" is a window, a true/false property of the entity:
// intact shows the bone and keeps the same-named volume's able flags as the
// definition gives them, broken shows the "_x" twin and clears them.
// Entities tagged "windowed" with such bones get one automatically. Neither
// keeps state of its own: the bones' visible flags hold it. Main thread.
#pragma once

#include "entity/extenders/eExtender.h"

#include <vector>

class eBone;

namespace Entity {

// Depth first from the root (a bone before its children), the bones whose
// names begin with the prefix, compared without regard to case.
void CollectBonesByPrefix(eBone* root, const char* prefix, std::vector<eBone*>& out);

class eDetailExtender : public eExtender
{
public:
    eDetailExtender();
    explicit eDetailExtender(ePlain plain) : eExtender(plain) {}
    eResource* CreateEmpty() const override { return new eDetailExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    void OnEvent(const eEntityEvent& event) override;
    void Describe() override;

    bool IsRandom() const { return m_random; }
    // Shows or hides every detail bone by one draw each.
    void Randomise();

private:
    bool m_random = true;
};

class eWindowExtender : public eExtender
{
public:
    eWindowExtender();
    explicit eWindowExtender(ePlain plain) : eExtender(plain) {}
    eResource* CreateEmpty() const override { return new eWindowExtender(ePlain{}); }
    void Describe() override;
    void OnEvent(const eEntityEvent& event) override;

private:
    // The window volumes are this extender's to save: marked at each refresh,
    // so a game's first save writes them as a later one does.
    void MarkVolumes();
};

// The window bones of a tree (no "_x" twins), depth first.
void CollectWindowBones(eBone* root, std::vector<eBone*>& out);

// The automatic rules' tests.
bool DetailAutoRule(const eGameEntity& entity);
bool WindowAutoRule(const eGameEntity& entity);

} // namespace Entity
