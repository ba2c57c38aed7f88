/*
 * Keeps the state of an actor's breakable components and makes its look follow that state. A
 * change goes through SetState to ApplyState, which raises the event and marks both the entry and
 * its actor. StepComponents later finds the marks and has UpdateView swap meshes, volumes and
 * animations for those of the matching definition. Load and Save carry the entries through text
 * blocks and need the keyword list, so RegisterComponentModule must run before them. The
 * description is shared between entries, so its names, repair time and cached picture affect every
 * entry that points to it.
 */
#include "units/actor/eActorComponent.h"

#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "animation/eView.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityRaw.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "render/sprites/eSprite.h"
#include "units/actor/eActor.h"
#include "units/actor/eGameControlServices.h"

#include <cstring>

namespace Actor {

namespace {

// The ids must stay consecutive and in the order of kNames, because registration pairs them by
// index: KW_RepairTime is 42 + 2 = 44 and takes kNames[2].
enum eKeyword : int32_t { KW_RepairTimeLeft = 42, KW_State, KW_RepairTime, KW_Tags };
constexpr int kFirst = KW_RepairTimeLeft;
constexpr int kCount = 4;
const char* const kNames[kCount] = {"RepairTimeLeft", "State", "RepairTime", "Tags"};
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[kCount];

// Indexed by eState, and used both for reading and for writing, so changing a word or its position
// changes what saved states mean.
const char* const kStateNames[3] = {"work", "broken", "destroyed"};

Core::eConsoleVarBool dbg_componentView("dbg_componentView", false, "warn about components without a view");

// Pops the keyword list on every way out of the block, exceptions included, so pushes and pops
// stay paired.
struct eKeywordScope
{
    eSDLReader& reader;
    eKeywordScope(eSDLReader& r) : reader(r) { reader.PushKeywords(g_keywords); }
    ~eKeywordScope() { reader.PopKeywords(); }
};

const eTag& IdParameter()
{
    static const eTag id("id");
    return id;
}

// A bone without the parameter, or with an empty first entry, belongs to no component.
bool BoneBelongsTo(const eBone& bone, const eTag& component)
{
    const char* const* value = bone.GetParamsValue(IdParameter());
    return value && value[0] && eTag(value[0]) == component;
}

// Visits a bone before its children. The starting bone must not be null, since it is dereferenced
// at once.
template <class F> void WalkBones(eBone* bone, const F& visit)
{
    visit(*bone);
    for (eBone* child : bone->GetChildren())
        WalkBones(child, visit);
}

} // namespace

eComponentGeneric::eComponentGeneric(const eTag& name)
{
    names.Insert(name);
}

// The picture exists only if GetMaterialView found one; the description holds that reference and
// gives it up here.
eComponentGeneric::~eComponentGeneric()
{
    if (materialView)
        materialView->Release();
}

// The entry shares ownership of the description but only points at the actor, which must therefore
// outlive it.
eComponent::eComponent(eComponentGeneric* from, eActor* actor) : description(from), owner(actor) {}

eComponent::~eComponent() = default;

int eComponentGeneric::StateFromName(const std::string& name)
{
    for (int i = 0; i < 3; ++i)
        if (name == kStateNames[i])
            return i;
    return -1;
}

const char* eComponentGeneric::StateName(int state)
{
    return state >= 0 && state < 3 ? kStateNames[state] : "work";
}

// Any call cancels a repair in progress, even one that asks for the current state, because the
// flag and the time are cleared before the comparison.
void eComponentGeneric::SetState(eComponent& entry, uint8_t state, const Interaction::eInfo* hit)
{
    entry.flags &= uint8_t(~eComponent::FlagRepair);
    entry.repairTimeLeft = 0;
    if (state == entry.state)
        return;
    if (entry.state == StateWork && state == StateDestroyed)
        ApplyState(entry, StateBroken, hit);
    // From 0 to 2, the first step leaves the state at 1, so this applies 2. The second test skips
    // that step if the entry has already reached the target while the first event was raised.
    if (state != entry.state)
        ApplyState(entry, state, hit);
}

void eComponentGeneric::ApplyState(eComponent& entry, uint8_t state, const Interaction::eInfo* hit)
{
    // The mark and the new state are set before the event is raised, so whatever reacts to it
    // already sees the new state.
    entry.flags |= eComponent::FlagViewDirty;
    entry.state = state;
    eActor& actor = *entry.owner;
    // Works on a copy, so the caller's hit keeps its own entity and component while the event
    // names this actor and entry.
    Interaction::eInfo info = hit ? *hit : Interaction::eInfo(&actor);
    info.entity = &actor;
    info.SetComponent(&entry, entry.GetName());
    const Interaction::eEntityInfo& type = actor.GetInteractionType();
    // Only a return to whole counts as a repair; going from destroyed (2) back to broken (1) also
    // raises "break".
    if (state == StateWork)
        actor.RaiseInteraction(type.Fixed(Interaction::FixedRepair), "repair", info);
    else
        actor.RaiseInteraction(type.Fixed(Interaction::FixedBreak), "break", info);
    if (!entry.owner->AreComponentsDirty())
        entry.owner->MarkComponentsDirty();
}

// Looks up everything it needs first and changes the actor only after the last early return, so a
// failed lookup leaves the old look intact. StepComponents has cleared the mark by then, so a
// failure is not retried until the entry is marked again.
void eComponentGeneric::UpdateView(eComponent& entry)
{
    eActor& actor = *entry.owner;
    std::string name = actor.GetDefinitionName();
    // For a definition named "tank", broken looks up "tank_x", destroyed "tank_xx" and whole
    // "tank" itself.
    if (entry.state == StateBroken)
        name += "_x";
    else if (entry.state == StateDestroyed)
        name += "_xx";
    eEntity* raw = Entity::FindRawEntity(name);
    if (!raw)
        return;
    const eTag& component = entry.GetName();
    Entity::eVolume* bound = nullptr;
    for (const std::unique_ptr<Entity::eVolume>& volume : actor.GetVolumes().Items())
        if (volume->GetDescription() && volume->GetDescription()->component == component) {
            bound = volume.get();
            break;
        }
    if (!bound || !bound->GetDescription())
        return;
    // Held by value because the volume it comes from may be replaced further down, and the name is
    // needed again after that.
    const eTag boneName = bound->GetDescription()->bone;
    eSkeleton* skeleton = actor.GetSkeleton();
    eSkeleton* source = raw->GetSkeleton();
    eBone* sourceBone = source ? source->FindBone(boneName) : nullptr;
    if (!skeleton || !sourceBone) {
        Core::LogWarning("eActorComponent", 277,
                         Core::format("UpdateComponentView(): bone '%1%' has no broken view in %2%") % boneName.Str() %
                             eEntity::GetDebugName(&actor));
        return;
    }
    WalkBones(skeleton, [&](eBone& bone) {
        if (!BoneBelongsTo(bone, component))
            return;
        // A bone with no namesake in the source definition keeps its present views.
        eBone* from = source->FindBone(bone.GetNameTag());
        if (!from)
            return;
        for (eBone::eViewEntry& held : bone.GetViews()) {
            // Only poly views are exchanged; views of other types stay on the bone.
            if (!held.view || held.view->GetType() != eView::TypePoly)
                continue;
            held.view->SetShown(eView::RequestHide);
            // Ownership is undone before the release, since a view still referenced elsewhere
            // would otherwise go on pointing at this bone as its owner.
            if (held.view->GetOwner() == &bone) {
                held.view->SetOwner(nullptr);
                held.view->OnOwnerChanged();
            }
            held.view->Release();
            // The entry is only emptied here, and CompactViews runs after the loop, so the list
            // does not change while it is being walked.
            held.view = nullptr;
        }
        bone.CompactViews();
        for (const eBone::eViewEntry& offered : from->GetViews()) {
            if (!offered.view || offered.view->GetType() != eView::TypePoly)
                continue;
            eView* copy = static_cast<eView*>(offered.view->Acquire(offered.view->GetCopyMode()));
            bone.AttachView(copy, offered.level, offered.fallback);
        }
    });
    if (eBone* own = skeleton->FindBone(boneName))
        own->SetAnimationSystem(*sourceBone->GetAnimationSystem());
    skeleton->NotifyViews();
    // Only a game entity has volumes to offer, so the kind is tested before the cast.
    if (raw->GetKind() & eEntity::KindGameEntity) {
        const eGameEntity& game = static_cast<const eGameEntity&>(*raw);
        Entity::eVolumes& volumes = actor.GetVolumes();
        for (size_t i = 0; i < volumes.Items().size(); ++i) {
            Entity::eVolume* counterpart = game.GetVolumes().FindByName(volumes.Items()[i]->GetName());
            if (!counterpart || !counterpart->GetDescription())
                continue;
            const eTag& tag = counterpart->GetDescription()->component;
            // A counterpart without a component tag is matched by its own name: an untagged volume
            // "turret" belongs to component "turret".
            if ((tag.IsEmpty() ? counterpart->GetName() : tag) != component)
                continue;
            // The actor gets its own copy with itself as owner, so the definition's volume stays
            // untouched for others.
            auto made = std::make_unique<Entity::eVolume>(*counterpart);
            made->SetOwner(&actor);
            volumes.Replace(i, std::move(made));
        }
    }
    skeleton->RefreshViews();
    actor.SendMessage(eEntity::MsgVisualStateRebuilt, 1);
    // Played last, once the new views and animation system are in place. Broken and destroyed both
    // use "break"; a bone without the animation is simply left still.
    if (eBone* own = skeleton->FindBone(boneName))
        if (Bone::eAnimationSystem* animation = own->GetAnimationSystem(); animation && animation->FindAnimation(eTag(entry.state == StateWork ? "repair" : "break")))
            animation->Play(eTag(entry.state == StateWork ? "repair" : "break"), 1, 1.0f, 0);
}

// Reads blocks of one keyword and its value until the next token is not a block start; that token
// is left for the caller.
void eComponentGeneric::Load(eComponent& entry, eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        int32_t id = 0;
        {
            // The component keywords are active only while the keyword itself is read; the scope
            // ends before the value is parsed.
            eKeywordScope scope(reader);
            if (!reader.Peek(SDL::kKeyword))
                reader.RaiseError("eActorComponent", 127, "unexpected token");
            id = reader.ReadKeyword();
        }
        switch (id) {
        case KW_RepairTimeLeft:
            entry.repairTimeLeft = reader.ReadInteger();
            break;
        case KW_State: {
            const int state = StateFromName(reader.ReadIdentifier(true));
            if (state < 0)
                reader.RaiseError("eActorComponent", 116, "Invalid component state");
            // Sets the state directly, so loading raises no "break" or "repair" event. The view
            // mark lets StepComponents rebuild the look once the actor's own mark is set too.
            entry.state = uint8_t(state);
            entry.flags |= eComponent::FlagViewDirty;
            break;
        }
        case KW_RepairTime:
            // Stored in thousandths: 2.5 in the text becomes 2500. This and the tags go into the
            // shared description, not into the entry.
            entry.description->repairTime = int32_t(reader.ReadFloat() * 1000.0f);
            break;
        case KW_Tags:
            while (reader.Peek(SDL::kString))
                entry.description->names.Insert(eTag(reader.ReadString()));
            break;
        default:
            reader.RaiseError("eActorComponent", 127, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

// Writes only what differs: the state when there is no prototype or it disagrees, and the
// remaining repair time when it is not zero. An entry equal to its prototype with no repair time
// writes nothing.
void eComponentGeneric::Save(const eComponent& entry, eSDLWriter& writer, const eComponent* prototype)
{
    writer.PushKeywords(g_keywords);
    if (!prototype || prototype->state != entry.state) {
        writer.OpenBlock(KW_State);
        writer.WriteWord(StateName(entry.state));
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (entry.repairTimeLeft != 0) {
        writer.OpenBlock(KW_RepairTimeLeft);
        writer.WriteInteger(entry.repairTimeLeft);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

// The first call decides the result for the whole description, so a different folder on a later
// call has no effect. The entity serves only the warning text. The description owns the sprite,
// and callers get a borrowed pointer or null.
eSprite* eComponentGeneric::GetMaterialView(eComponent& entry, const eEntity* entity, const std::string& folder)
{
    eComponentGeneric& description = *entry.description;
    if (description.viewLookedUp)
        return description.materialView;
    // Set before the search, so a missing picture is remembered as well and neither the lookup nor
    // its warning is repeated.
    description.viewLookedUp = true;
    std::string path = folder + description.GetName().Str();
    IO::NormalizePath(path);
    path += ".mtl";
    // A component name could climb out of the panel's folder.
    if (IO::IsInsideFolder(path) && IO::Repository::Exists(path)) {
        description.materialView = new eSprite();
        description.materialView->Load(path, 0x91, 0);
    } else if (dbg_componentView.value) {
        Core::LogWarning("eActorComponent", 73,
                         Core::format("No view (%1%) for component \"%2%\" in entity %3%") % path %
                             description.GetName().Str() % eEntity::GetDebugName(entity));
    }
    return description.materialView;
}

void eComponentGeneric::ReportChange(const eTags& source, eComponent& entry, bool broken)
{
    // A hidden unit reports nothing, broken or not: its message would give
    // its place away once the fog lifts.
    const bool shown = entry.owner && entry.owner->eEntity::HasFlag(0x200000);
    // With broken unset, only a whole component is reported; with it set, the state does not
    // matter. Without an installed report service nothing happens.
    if (shown && (entry.state == StateWork || broken) && ControlServices().addDamageReport)
        ControlServices().addDamageReport(source, entry, broken);
}

const eSDLKeyword* ComponentKeywords()
{
    return g_keywords;
}

// Links the static nodes into the keyword list with ids 42 to 45. Before this the list is null.
void RegisterComponentModule()
{
    for (int i = 0; i < kCount; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], kFirst + i);
    dbg_componentView.Register();
}

void ReleaseComponentModule()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Actor

// ---- the actor's side

Actor::eComponent* eActor::FindComponent(const eTag& name)
{
    // Returns the first entry whose main name matches; the further names in its description are
    // not searched.
    for (Actor::eComponent* component : m_components)
        if (component->GetName() == name)
            return component;
    return nullptr;
}

// ApplyState calls this only while the mark is clear, so several changes before one step lead to a
// single call.
void eActor::MarkComponentsDirty()
{
    m_componentsDirty = 1;
    TakeIdIfNone();
}

void eActor::StepComponents()
{
    if (!m_componentsDirty)
        return;
    // Cleared before the loop, so a change made while a view is being rebuilt sets the mark again
    // and is handled on the next step instead of being lost.
    m_componentsDirty = 0;
    for (Actor::eComponent* component : m_components)
        if (component->flags & Actor::eComponent::FlagViewDirty) {
            // Cleared ahead of UpdateView for the same reason: a mark set during the rebuild
            // survives it.
            component->flags &= uint8_t(~Actor::eComponent::FlagViewDirty);
            Actor::eComponentGeneric::UpdateView(*component);
        }
}
