/*
 * Gathers an entity's bones by name prefix and works on their visible flags. Details are rolled at
 * a refresh or described one by one; windows are described as intact or broken, and that choice is
 * carried on to the "_x" twin and the same-named volume. The automatic rules use the same prefix
 * search, so a rule and its extender agree on which bones count. Bones are looked up again on each
 * call, so nothing here goes stale when the skeleton changes between calls.
 */
#include "entity/extenders/eLookExtenders.h"

#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eAnsiCase.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "entity/eEntityFunctions.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "scene/eSceneValues.h"

#include <cstring>
#include <string>

namespace Entity {

namespace {

constexpr const char* kDetailTag = "rnd:e.de.on_spawn";

bool StartsWithNoCase(const std::string& name, const char* prefix)
{
    // The length test comes first, so a name shorter than the prefix fails without a comparison.
    // "Detail_02" against "detail" compares its first six characters and matches.
    const size_t n = std::strlen(prefix);
    return name.size() >= n && Core::AnsiEqualNoCase(name.substr(0, n).c_str(), prefix);
}

void Collect(eBone* bone, const char* prefix, std::vector<eBone*>& out)
{
    if (StartsWithNoCase(bone->GetNameTag().Str(), prefix))
        out.push_back(bone);
    for (eBone* child : bone->GetChildren())
        Collect(child, prefix, out);
}

// One draw of the current generator: shown when its 24 bits reach one half.
bool DrawVisible(bool tagged)
{
    // Only a tagged draw carries kDetailTag; an untagged one steps whichever generator is current.
    const uint32_t draw = tagged ? XRnd::Draw(kDetailTag) : XRnd::Current().Step();
    // 16777216 is 2 to the 24th, and a float holds every 24-bit draw exactly: 8388608 gives 0.5
    // and shows the bone, 8388607 falls just below and hides it.
    return float(draw) / 16777216.0f >= 0.5f;
}

bool HasProp(const eGameEntity& entity, const char* prop)
{
    // HasGeneric guards GetGeneric, so an entity without that part simply lacks the tag.
    return entity.HasGeneric() && entity.GetGeneric().props.Contains(eTag(prop));
}

bool HasBoneWithPrefix(const eGameEntity& entity, const char* prefix)
{
    std::vector<eBone*> bones;
    CollectBonesByPrefix(entity.GetSkeleton(), prefix, bones);
    return !bones.empty();
}

std::vector<eBone*>& SharedList()
{
    // One list reused by successive calls to save allocations. Its content lasts only until the
    // next collection, so nobody may keep it.
    static std::vector<eBone*> bones;
    return bones;
}

} // namespace

void CollectBonesByPrefix(eBone* root, const char* prefix, std::vector<eBone*>& out)
{
    // Cleared even for a null root, so a reused list never shows bones of the previous entity.
    out.clear();
    if (root)
        Collect(root, prefix, out);
}

void CollectWindowBones(eBone* root, std::vector<eBone*>& out)
{
    CollectBonesByPrefix(root, "window", out);
    // "window_1" stays and "window_1_x" goes. The size test keeps the subtraction from wrapping
    // below zero.
    std::erase_if(out, [](eBone* bone) {
        const std::string& name = bone->GetNameTag().Str();
        return name.size() >= 2 && name.compare(name.size() - 2, 2, "_x") == 0;
    });
}

bool DetailAutoRule(const eGameEntity& entity)
{
    return HasProp(entity, "vehicle") && HasBoneWithPrefix(entity, "detail");
}

bool WindowAutoRule(const eGameEntity& entity)
{
    return HasProp(entity, "windowed") && HasBoneWithPrefix(entity, "window");
}

// ---- detail

eDetailExtender::eDetailExtender()
{
    m_flags |= (1u << 0) | FlagSaved | FlagDescribed | FlagReflectedText;
}

eResource* eDetailExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    // A source of another class leaves m_random as it is.
    if (const eDetailExtender* from = dynamic_cast<const eDetailExtender*>(&source))
        m_random = from->m_random;
    return this;
}

void eDetailExtender::OnEvent(const eEntityEvent& event)
{
    // A saved game's bones already hold the pattern it was saved with.
    if (event.event == eGameEntity::EventRefresh && m_random && !Scene::IsSavedGameLoad())
        Randomise();
}

void eDetailExtender::Randomise()
{
    if (!m_owner)
        return;
    std::vector<eBone*>& bones = SharedList();
    CollectBonesByPrefix(m_owner->GetSkeleton(), "detail", bones);
    // The list is shared: setting a bone's visibility never reaches another extender.
    for (eBone* bone : bones)
        SetBoneVisible(m_owner, bone->GetNameTag(), DrawVisible(true));
}

void eDetailExtender::Describe()
{
    // Taken before the binder below may change m_random; the pair tells "just switched on" from
    // "was on already".
    const bool wasRandom = m_random;
    DDA::PropertyBoolAttr("random", m_random,
                          DDA::eAttributes(DDA::eAttributes::Restructures, true).Set(DDA::eAttributes::Saved, !m_random));
    if (!m_owner)
        return;
    std::vector<eBone*> bones;
    CollectBonesByPrefix(m_owner->GetSkeleton(), "detail", bones);
    for (eBone* bone : bones) {
        // Only switching random from off to on draws here. With random off, or on before and
        // after, the bone keeps its present visibility, so describing an entity again does not
        // reshuffle it.
        bool visible = (!m_random || wasRandom) ? bone->IsVisible() : DrawVisible(false);
        if (!m_random)
            DDA::PropertyBoolAttr(bone->GetNameTag().CStr(), visible,
                                  DDA::BoolAttributes(visible).Set(DDA::eAttributes::Saved, !visible));
        SetBoneVisible(m_owner, bone->GetNameTag(), visible);
    }
}

// ---- window

eWindowExtender::eWindowExtender()
{
    m_flags |= (1u << eGameEntity::EventRefresh) | FlagSaved | FlagDescribed | FlagReflectedText;
}

void eWindowExtender::OnEvent(const eEntityEvent& event)
{
    if (event.event == uint32_t(eGameEntity::EventRefresh))
        MarkVolumes();
}

void eWindowExtender::MarkVolumes()
{
    if (!m_owner)
        return;
    std::vector<eBone*> windows;
    CollectWindowBones(m_owner->GetSkeleton(), windows);
    // A window without a volume is skipped, and the other state bits are kept by the OR.
    for (eBone* bone : windows)
        if (eVolume* volume = m_owner->GetVolumes().FindByName(bone->GetNameTag()))
            volume->SetState(uint16_t(volume->GetState() | eVolume::StateByExtender));
}

void eWindowExtender::Describe()
{
    if (!m_owner)
        return;
    std::vector<eBone*> windows;
    CollectWindowBones(m_owner->GetSkeleton(), windows);
    // Looked up at the first intact window that has a volume, then reused for the rest.
    const eGameEntity* raw = nullptr;
    for (eBone* bone : windows) {
        const eTag name = bone->GetNameTag();
        bool intact = bone->IsVisible();
        DDA::PropertyBoolAttr(name.CStr(), intact, DDA::BoolAttributes(intact).Set(DDA::eAttributes::Saved, !intact));
        SetBoneVisible(m_owner, name, intact);
        // Set on every pass, so bone and twin are never both shown, whichever way the property
        // went.
        SetBoneVisible(m_owner, eTag(name.Str() + "_x"), !intact);
        eVolume* volume = m_owner->GetVolumes().FindByName(name);
        if (!volume)
            continue;
        volume->SetState(uint16_t(volume->GetState() | eVolume::StateByExtender));
        if (!intact) {
            volume->SetFlags(0);
            continue;
        }
        if (!raw)
            raw = dynamic_cast<const eGameEntity*>(FindRawEntity(m_owner->GetDefinitionName()));
        // When the owner is itself the definition there is nothing to restore from, and its volume
        // flags stay as they are.
        const eVolume* defined = raw && raw != m_owner ? raw->GetVolumes().FindByName(name) : nullptr;
        if (defined)
            volume->SetFlags(defined->GetFlags());
    }
}

} // namespace Entity
