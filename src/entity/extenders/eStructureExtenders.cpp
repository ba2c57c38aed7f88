/*
 * Lets an assembled building decide which of its parts still stand, and keeps those parts tied to
 * the root's places. A refresh of the root, a flexible link or an editor choice ends in Join,
 * which gives a part its root, prepares its fix points and binds its check event. When that event
 * fires, the part marks itself crushed and has the root start a check window. CheckAll then asks
 * the parts to trace their fix points, and a part that falls raises an event whose data may fire
 * further checks. The quant event runs only while a window is open, and a saved game carries that
 * window along.
 */
#include "entity/extenders/eStructureExtenders.h"

#include "animation/eBone.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDAContext.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "data/eSDLWriter.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "entity/eTaggedFlags.h"
#include "scene/eSceneState.h"

#include <algorithm>
#include <cmath>

namespace Entity {

namespace {

constexpr const char* kPartSource = "eEntityStructure";
constexpr const char* kRootSource = "eEntityStructureRoot";
// The support trace: ground, entities and their contact volumes within the
// segment, creatures skipped.
constexpr uint32_t kSupportTrace = 0x112203;
constexpr uint32_t kTraceHitTerrain = 1;
// Length of the check window in game milliseconds, measured from m_started: a window begun at 5000
// closes at the first quant at or after 7000.
constexpr int32_t kCheckMs = 2000;

// The tag is built on the first call and shared afterwards. It has to spell the same name that
// RegisterStructureExtenders registers, since OfEntity and Join look the extender up by it.
const eTag& PartName()
{
    static const eTag name("structure_bone");
    return name;
}

const eTag& RootName()
{
    static const eTag name("structure");
    return name;
}

// The kind bit is tested before the cast, because static_cast itself checks nothing. Constness is
// dropped here so that lookups taking a const entity can still hand back an extender that may be
// changed.
eGameEntity* AsGameEntity(const eEntity* entity)
{
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return nullptr;
    return static_cast<eGameEntity*>(const_cast<eEntity*>(entity));
}

// Case is ignored and nothing is needed after the prefix: "Fix_01" and "fix" pass, "fi" does not.
// The cast to unsigned char keeps tolower defined for bytes above 127.
bool BeginsWithFix(const std::string& name)
{
    if (name.size() < 3)
        return false;
    const char* fix = "fix";
    for (int i = 0; i < 3; ++i)
        if (char(std::tolower((unsigned char)name[size_t(i)])) != fix[i])
            return false;
    return true;
}

// Walks depth first, a bone before its children. Hold groups store indices into the resulting
// list, so this order fixes what each index means.
void CollectFixBones(eBone& bone, std::vector<eStructureBone::eFixPoint>& out)
{
    if (BeginsWithFix(bone.GetNameTag().Str()))
        out.push_back({bone.GetNameTag(), &bone, true});
    for (eBone* child : bone.GetChildren())
        CollectFixBones(*child, out);
}

void WriteWordBlock(eSDLWriter& writer, const char* word)
{
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord(word);
    writer.Apply(eSDLWriter::BlockEnd);
}

} // namespace

// ---- the part

eStructureBone* eStructureBone::OfEntity(const eEntity* entity)
{
    eGameEntity* game = AsGameEntity(entity);
    return game ? dynamic_cast<eStructureBone*>(game->FindExtender(PartName())) : nullptr;
}

// The flag word has one bit for each event wanted; without the visual state bit OnEvent would not
// hear of a rebuilt skeleton and the bone pointers would go stale.
eStructureBone::eStructureBone()
{
    m_flags |= (1u << eGameEntity::EventVisualState) | FlagSaved;
}

eStructureBone::~eStructureBone() = default;

eGameEntity* eStructureBone::GetRoot() const
{
    return m_root.Get();
}

void eStructureBone::SetRoot(eGameEntity* root)
{
    m_root = root;
}

eResource* eStructureBone::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    if (const eStructureBone* from = dynamic_cast<const eStructureBone*>(&source)) {
        // Names are appended in source order, so the group indices copied below point at the same
        // fix points when the target starts with none. Bones stay null because they belong to the
        // source's skeleton; Init finds them again by name.
        for (const eFixPoint& fix : from->m_fixes)
            m_fixes.push_back({fix.name, nullptr, true});
        m_groups = from->m_groups;
    }
    return this;
}

// Lets several hold blocks share one fix point. Blocks holding "a" "b" and then "b" "c" give the
// points fixa, fixb, fixc and the groups {0, 1} and {1, 2}.
int eStructureBone::FindOrAddFix(const eTag& name)
{
    for (size_t i = m_fixes.size(); i-- > 0;)
        if (m_fixes[i].name == name)
            return int(i);
    m_fixes.push_back({name, nullptr, true});
    return int(m_fixes.size()) - 1;
}

void eStructureBone::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0)
        return;
    if (!reader.Peek(SDL::kIdentifier))
        reader.RaiseError(kPartSource, __LINE__, "unexpected token");
    const std::string keyword = reader.ReadIdentifier();
    if (keyword == "hold") {
        std::vector<int32_t> group;
        // The data gives only the suffix, so "1" stands for the bone "fix1". The names are not
        // checked against a skeleton here; one that has no bone shows up later as a point that is
        // not held.
        while (reader.Peek(SDL::kString))
            group.push_back(FindOrAddFix(eTag("fix" + reader.ReadString())));
        m_groups.push_back(std::move(group));
    } else if (keyword == "crushed") {
        m_crushed = true;
    } else {
        reader.RaiseError(kPartSource, __LINE__, "unexpected token");
    }
}

// Only the crushed state is written. Fix points and groups are not, as they come from the
// description's hold blocks or are worked out from the skeleton in Init.
void eStructureBone::Save(eSDLWriter& writer, const eExtender*)
{
    if (m_crushed)
        WriteWordBlock(writer, "crushed");
}

void eStructureBone::OnEvent(const eEntityEvent& event)
{
    if (event.event != uint32_t(eGameEntity::EventVisualState) || !m_owner)
        return;
    // The skeleton was rebuilt: the old bones are gone.
    eSkeleton* skeleton = m_owner->GetSkeleton();
    // Fix points keep plain bone pointers, so they are looked up again by name. A bone the new
    // skeleton lacks becomes null, which Check counts as not held.
    for (eFixPoint& fix : m_fixes)
        fix.bone = skeleton ? skeleton->FindBone(fix.name) : nullptr;
}

// Runs again at each Join, so it has to bear repeating. Once there are fix points, from hold
// blocks or from an earlier run, only their bones are looked up and the groups stay as they are. A
// part without any fix point keeps an empty list, and Check then leaves it standing.
void eStructureBone::Init()
{
    if (!m_owner)
        return;
    eSkeleton* skeleton = m_owner->GetSkeleton();
    if (m_fixes.empty()) {
        if (skeleton)
            CollectFixBones(*skeleton, m_fixes);
        if (!m_fixes.empty())
            MakeHoldGroups();
    } else {
        for (eFixPoint& fix : m_fixes)
            fix.bone = skeleton ? skeleton->FindBone(fix.name) : nullptr;
    }
    BindCheckEvent();
}

// Expects m_owner to be set; both callers test it. A type without a "check_structure" effect
// leaves m_checkEvent at kNoEvent, and the part then never starts a check window itself, though
// the root can still check it.
void eStructureBone::BindCheckEvent()
{
    const Interaction::eEntityInfo* type = Interaction::DescriptionOf(*m_owner);
    m_checkEvent = type ? type->EffectEvent(eTag("check_structure")) : kNoEvent;
    const uint8_t index = m_owner->GetExtenders().IndexOf(m_name);
    if (index == eExtenderList::kNoIndex)
        return;
    // A second join binds once, not twice.
    if (m_owner->GetInteraction())
        m_owner->GetInteraction()->UnbindExtender(index);
    if (m_checkEvent != kNoEvent)
        m_owner->EnsureInteractionHandler().BindExtender(m_checkEvent, index);
}

void eStructureBone::OnInteractionsReloaded()
{
    // A part with no root yet is skipped: Join runs Init, which binds the event then.
    if (m_owner && m_root)
        BindCheckEvent();
}

void eStructureBone::MakeHoldGroups()
{
    m_groups.clear();
    // minmax_element gives the end iterator for an empty range, and reading through that below
    // would be undefined.
    if (m_fixes.empty())
        return;
    std::vector<float> heights;
    // A fix point without a bone counts as height 0, which can shift the threshold for all the
    // others.
    for (eFixPoint& fix : m_fixes)
        heights.push_back(fix.bone ? fix.bone->GetWorldMatrix().T.z : 0.0f);
    const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    // Heights 0, 1, 10 and 10 give a threshold of 2, so the groups are {0}, {1} and {2, 3}: either
    // low point carries the part alone, while the two high ones must hold together. With all
    // heights equal the threshold is that height, and each point becomes its own group.
    const float threshold = *low + (*high - *low) * 0.2f;
    std::vector<int32_t> upper;
    for (size_t i = 0; i < heights.size(); ++i) {
        if (heights[i] <= threshold)
            m_groups.push_back({int32_t(i)});
        else
            upper.push_back(int32_t(i));
    }
    // One high point alone cannot carry the part.
    if (upper.size() >= 2)
        m_groups.push_back(std::move(upper));
}

bool eStructureBone::IsSupported(eBone& fix) const
{
    auto trace = Physics::SimulatorServices().traceSegment;
    // Without a trace service no fix point counts as held, so a check would crush each uncrushed
    // part whose groups all name fix points.
    if (!trace)
        return false;
    const Vector3 start = fix.GetWorldMatrix().T;
    const Vector3 end = start + Vector3(1.0f, 0.0f, 0.0f);
    std::vector<Physics::eSimulatorServices::eHit> hits;
    trace(start, end, kSupportTrace, m_owner, hits);
    const eGameEntity* root = GetRoot();
    for (const Physics::eSimulatorServices::eHit& hit : hits) {
        if (hit.kind == kTraceHitTerrain)
            return true;
        const eStructureBone* other = OfEntity(hit.entity);
        // Both sides need a root. A part whose root is gone can be held by terrain only, as two
        // null roots must not count as the same structure.
        if (other && root && other->GetRoot() == root)
            return true;
    }
    return false;
}

void eStructureBone::Check()
{
    if (m_crushed || m_fixes.empty())
        return;
    // All the points are traced before any group is judged, since groups may share points and read
    // the stored result.
    for (eFixPoint& fix : m_fixes)
        fix.held = fix.bone && IsSupported(*fix.bone);
    for (const std::vector<int32_t>& group : m_groups) {
        // Starts true, so a group with no points counts as held. One whole group is enough: with
        // {0}, {1} and {2, 3}, points 2 and 3 held keep the part up, point 2 alone does not. An
        // index outside the list fails its group.
        bool held = true;
        for (int32_t index : group)
            held = held && index >= 0 && size_t(index) < m_fixes.size() && m_fixes[size_t(index)].held;
        if (held)
            return;
    }
    Crush();
}

void eStructureBone::Crush()
{
    // Set before the event is raised, because the event's data can lead back into CheckAll; Check
    // then returns at once for this part instead of crushing it again.
    m_crushed = true;
    if (m_owner)
        Interaction::eInfo(m_owner).RaiseMappedEvent("crush_structure");
}

void eStructureBone::OnInteraction(uint8_t id, const Interaction::eInfo&)
{
    // An unbound part has m_checkEvent equal to kNoEvent, so comparing the two alone would let id
    // 255 through.
    if (id == kNoEvent || id != m_checkEvent)
        return;
    // The part is already reported as destroyed, so it is marked directly rather than through
    // Crush, and "crush_structure" is not raised for it. With the mark set, the checks started
    // below pass it by.
    m_crushed = true;
    m_fixes.clear();
    eGameEntity* root = GetRoot();
    eStructureRoot* structure = eStructureRoot::OfEntity(root);
    if (!structure)
        return;
    // The root outlives whatever the checks make the parts do.
    eRefPtr<eGameEntity> hold(root);
    // Comes before StartChecks because that runs the first check at once: the other parts must
    // have their blast flags before any of them raises "crush_structure".
    structure->UpdateBlastFlags(m_owner);
    structure->StartChecks();
}

// ---- the root

eStructureRoot::eStructureRoot()
{
    // The quant event is left out on purpose of this set: StartChecks and a loaded "checks" block
    // switch it on, so an idle structure does no work per quant.
    m_flags |= (1u << eGameEntity::EventRefresh) | (1u << eGameEntity::EventDescriptionRead) | FlagDescribed |
               FlagSaved;
}

eStructureRoot::~eStructureRoot() = default;

eResource* eStructureRoot::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    // The place indices come along with the definition names, so they are meaningful only while
    // the copy's owner has its places in the same order.
    if (const eStructureRoot* from = dynamic_cast<const eStructureRoot*>(&source))
        m_places = from->m_places;
    // A copy starts idle: the checks belong to the structure that was hit.
    ChangeFlags(BitQuant, false);
    return this;
}

eStructureRoot* eStructureRoot::OfEntity(const eEntity* entity)
{
    eGameEntity* game = AsGameEntity(entity);
    return game ? dynamic_cast<eStructureRoot*>(game->FindExtender(RootName())) : nullptr;
}

bool eStructureRoot::IsStructure(const eEntity* entity)
{
    return OfEntity(entity) != nullptr;
}

bool eStructureRoot::HasParts(const eEntity* entity)
{
    if (!IsStructure(entity))
        return false;
    for (const ePlacer::ePlace& place : AsGameEntity(entity)->GetPlacer().GetPlaces())
        if (eStructureBone::OfEntity(place.occupant.Get()))
            return true;
    return false;
}

bool eStructureRoot::HasLandParts(const eEntity* entity)
{
    if (!IsStructure(entity))
        return false;
    for (const ePlacer::ePlace& place : AsGameEntity(entity)->GetPlacer().GetPlaces()) {
        const eEntity* part = place.occupant.Get();
        // Ids are kept signed with -1 for none, so the cast is needed to get the upper half back:
        // -2 becomes 65534.
        if (!part && place.occupantId != -1)
            part = FindEntityById(uint16_t(place.occupantId));
        if (!part && !place.entityName.empty())
            part = FindRawEntity(place.entityName);
        if (eLandExtender::OfEntity(part))
            return true;
    }
    return false;
}

bool eStructureRoot::LinkToStructure(eGameEntity& entity, eGameEntity& structure)
{
    eStructureRoot* root = OfEntity(&structure);
    if (!root) {
        Core::LogWarning(kRootSource, __LINE__,
                         Core::format("Link to structure failed: %s to %s") % eEntity::GetDebugName(&entity).c_str() %
                             eEntity::GetDebugName(&structure).c_str());
        return false;
    }
    return root->AddFlexiblePart(entity);
}

void eStructureRoot::LoadBlock(int phase, eSDLReader& reader)
{
    // The placer has to be there before the first "place" block, which adds to it straight away.
    if (phase == eResource::PhaseStart && m_owner)
        m_owner->CreatePlacer();
    if (phase < 0)
        return;
    // A block that does not start with a word gives an empty string, which falls through to the
    // error below.
    const std::string word = reader.Peek(SDL::kIdentifier) ? reader.ReadIdentifier() : std::string();
    if (word == "checks") {
        // Armed anew on the load the timers would draw other phases, and
        // without the window the checks would not run at all.
        m_started = reader.ReadInteger();
        // The three integers come in the order Save writes them: start, check deadline, flag
        // deadline. Change both sides together.
        m_checkTimer.SetDeadline(reader.ReadInteger());
        m_flagTimer.SetDeadline(reader.ReadInteger());
        SetQuantEvent(true);
        return;
    }
    if (word != "place")
        reader.RaiseError(kRootSource, __LINE__, "unexpected token");
    const std::string name = reader.ReadString();
    ePlaceDefinition definition;
    while (reader.Peek(SDL::kString))
        definition.definitions.push_back(reader.ReadString());
    // The first string names the bone and, if it stands alone, the part too. "wall" alone means
    // bone wall filled with wall; "wall" "a" "b" means bone wall filled with a, with b offered as
    // the other choice in the editor.
    if (definition.definitions.empty())
        definition.definitions.push_back(name);

    ePlacer::ePlace place;
    eSkeleton* skeleton = m_owner ? m_owner->GetSkeleton() : nullptr;
    if (skeleton && skeleton->FindBone(eTag(name))) {
        place.name = eTag(name);
        place.linkBoneName = eTag(name);
    } else {
        Core::LogWarning(kRootSource, __LINE__, Core::format("Bone \"%s\" not found in structure") % name.c_str());
    }
    place.entityName = SDL::NormalisePath(definition.definitions.front());
    place.options = ePlacer::OptionAttach | ePlacer::OptionNoLinkSpawned;
    // The index ties the definition to its place for Describe. It is taken even when the bone was
    // not found, and stays -1 when there is no owner.
    if (m_owner)
        definition.place = int16_t(m_owner->GetPlacer().AddPlace(place));
    m_places.push_back(std::move(definition));
}

// Builds a new list of bare pointers on each call and keeps nothing alive; a caller that runs data
// while walking it must take references first, as CheckAll does.
std::vector<eGameEntity*> eStructureRoot::Parts() const
{
    std::vector<eGameEntity*> parts;
    if (!m_owner)
        return parts;
    for (const ePlacer::ePlace& place : m_owner->GetPlacer().GetPlaces())
        if (eStructureBone::OfEntity(place.occupant.Get()))
            parts.push_back(place.occupant.Get());
    return parts;
}

// Also called for parts that already sit in their place, at each refresh, which renews their root,
// bones and event binding. A place out of range still makes the entity a part but puts it nowhere.
void eStructureRoot::Join(eGameEntity& entity, int place)
{
    if (!m_owner)
        return;
    eStructureBone* part = dynamic_cast<eStructureBone*>(entity.GetOrCreateExtender(PartName()));
    if (part) {
        part->SetRoot(m_owner);
        part->Init();
    }
    ePlacer& placer = m_owner->GetPlacer();
    if (place < 0 || size_t(place) >= placer.GetPlaces().size())
        return;
    // Joined again at a later refresh: it sits there already.
    if (placer.GetPlaces()[size_t(place)].occupant.Get() == &entity)
        return;
    // A part read from a saved game may come later in the spawn order; its
    // own spawn would place it anew, away from its place.
    entity.Spawn();
    placer.LinkToPlace(&entity, place);
}

std::string eStructureRoot::FindFreeFlexibleName() const
{
    std::vector<eTag> taken;
    if (m_owner)
        for (const ePlacer::ePlace& place : m_owner->GetPlacer().GetPlaces())
            if (place.flags & ePlacer::StateFlexible)
                taken.push_back(place.name);
    for (int i = 0; i < kMaxFlexible; ++i) {
        const eTag name((Core::format("editor_flexible_%1%") % i).str());
        if (std::find(taken.begin(), taken.end(), name) == taken.end())
            return name.Str();
    }
    return std::string();
}

bool eStructureRoot::AddFlexiblePart(eGameEntity& entity)
{
    if (!m_owner)
        return false;
    const std::string name = FindFreeFlexibleName();
    if (name.empty()) {
        // Data that asks for more is broken; a player's command in play only fails.
        if (Scene::GetLifeState() == Scene::Loading)
            Core::RaiseFatalError(kRootSource, __LINE__, "Flexible items count is more then 100");
        Core::LogWarning(kRootSource, __LINE__, "Flexible items count is more then 100");
        return false;
    }
    ePlacer::ePlace place;
    place.name = eTag(name);
    place.flags = ePlacer::StateFlexible;
    place.options = ePlacer::OptionAttach | ePlacer::OptionNoLinkSpawned;
    place.handleBoneName = eTag("attach");
    m_owner->CreatePlacer();
    ePlacer& placer = m_owner->GetPlacer();
    const int index = placer.AddPlace(place);
    // The new place names its handle bone only by tag, so the bones are resolved before Join links
    // the entity there.
    placer.ResolvePlaceBones();
    m_owner->SendMessage(eEntity::MsgVisualStateRebuilt);
    Join(entity, index);
    // Join returns nothing, so success is read from the place itself: the link worked if the
    // entity is now its occupant.
    return placer.GetPlaces()[size_t(index)].occupant.Get() == &entity;
}

void eStructureRoot::CheckAll()
{
    if (!m_owner)
        return;
    // Crushing runs data that may empty places or destroy parts: the list is
    // taken first and each part held while it is checked.
    eRefPtr<eGameEntity> root(m_owner);
    std::vector<eRefPtr<eGameEntity>> parts;
    for (eGameEntity* part : Parts())
        parts.emplace_back(part);
    for (const eRefPtr<eGameEntity>& part : parts) {
        // An earlier part's crush may have killed this one since the list was taken. The reference
        // keeps the object valid to ask, and the extender is looked up afresh for the same reason.
        if (part->IsDead())
            continue;
        if (eStructureBone* bone = eStructureBone::OfEntity(part.Get()))
            bone->Check();
    }
}

// A further hit moves the start forward and so lengthens the window: hits at 5000 and 6500 keep
// the checks going until 8500. The first check runs here rather than at the next quant, with the
// window already open in case its events start another one.
void eStructureRoot::StartChecks()
{
    SetQuantEvent(true);
    m_started = GetGameTime();
    CheckAll();
}

void eStructureRoot::Save(eSDLWriter& writer, const eExtender*)
{
    // Nothing to say outside a check window: the extender's block goes.
    writer.MarkOptional();
    // Both conditions are needed: a window must be open and the save must hold game state. A scene
    // written without game state gets no "checks" block even during a window.
    if (!IsChecking() || !(Scene::GetSaveContentMask() & Scene::SaveGameState))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("checks");
    writer.WriteInteger(m_started);
    writer.WriteInteger(m_checkTimer.GetDeadline());
    writer.WriteInteger(m_flagTimer.GetDeadline());
    writer.Apply(eSDLWriter::BlockEnd);
}

void eStructureRoot::UpdateBlastFlags(eGameEntity* part)
{
    const int blastOne = eInteractionFlags::Register(eTag("blast_one"));
    const int blastDisable = eInteractionFlags::Register(eTag("blast_disable"));
    const bool one = part && part->EnsureInteractionHandler().flags.Test(blastOne);
    // Assign clears as well as sets. If A carries "blast_one" among A, B and C, then B and C get
    // "blast_disable" and A loses it; with a null part, as Quant passes, all three lose it.
    for (eGameEntity* entity : Parts())
        entity->EnsureInteractionHandler().flags.Assign(blastDisable, one && entity != part);
}

// Relies on OnEvent having tested m_owner.
void eStructureRoot::Refresh()
{
    eGameEntity& owner = *m_owner;
    if (eSkeleton* skeleton = owner.GetSkeleton()) {
        // The structure's reach: its skeleton's horizontal extent.
        const Vector3 centre = owner.GetPosition();
        float extent = 0.0f;
        std::vector<eBone*> pending{skeleton};
        while (!pending.empty()) {
            eBone* bone = pending.back();
            pending.pop_back();
            const Vector3& at = bone->GetWorldMatrix().T;
            const float dx = at.x - centre.x, dy = at.y - centre.y;
            // Height is ignored: a bone 3 along x and 4 along y from the centre gives 5, however
            // high it is. The largest such distance wins.
            extent = std::max(extent, std::sqrt(dx * dx + dy * dy));
            pending.insert(pending.end(), bone->GetChildren().begin(), bone->GetChildren().end());
        }
        if (owner.HasGeneric())
            owner.GetGeneric().size = extent;
    }
    const std::vector<ePlacer::ePlace>& places = owner.GetPlacer().GetPlaces();
    for (size_t i = 0; i < places.size(); ++i) {
        // Goes by the stored id and not by the occupant, so that a part known only by its id is
        // found and linked into its place by Join.
        const int16_t id = places[i].occupantId;
        eGameEntity* part = id == -1 ? nullptr : AsGameEntity(FindEntityById(uint16_t(id)));
        if (part)
            Join(*part, int(i));
    }
    // Physics allowed, and not only while free of a carrier.
    const bool maySimulate = owner.HasGameFlag(eGameEntity::FlagSimulationAble) &&
                             !(owner.HasGameFlag(eGameEntity::FlagDisableLinked) && owner.IsLinked());
    // A structure that could be simulated in its present state has that ability taken away, with a
    // warning. One that is barred while linked, and is linked now, is left as it is.
    if (maySimulate) {
        Core::LogWarning(kRootSource, __LINE__,
                         Core::format("simulation enabled for structure %1%") % eEntity::GetDebugName(&owner));
        owner.SetSimulationAble(false);
    }
}

void eStructureRoot::Quant()
{
    // The end of the window is tested last, so the quant that closes it can still run a due check
    // and clear the blast flags.
    if (m_checkTimer.TickPeriodic(0.1f))
        CheckAll();
    if (m_flagTimer.TickPeriodic(1.0f))
        UpdateBlastFlags(nullptr);
    if (GetGameTime() - m_started >= kCheckMs)
        SetQuantEvent(false);
}

void eStructureRoot::OnEvent(const eEntityEvent& event)
{
    if (!m_owner)
        return;
    switch (event.event) {
    case eGameEntity::EventRefresh:
        Refresh();
        break;
    case eGameEntity::EventDescriptionRead:
        m_owner->SetNearClipFadeBit(true);
        break;
    case eGameEntity::EventQuant:
        // The flag is tested as well as the event, so a quant that reaches an idle structure does
        // nothing.
        if (HasFlag(FlagQuant))
            Quant();
        break;
    default:
        break;
    }
}

// ---- editor properties

void eStructureRoot::Describe()
{
    if (!m_owner)
        return;
    ePlacer& placer = m_owner->GetPlacer();
    std::vector<eGameEntity*> parts = Parts();
    std::string texmod;
    if (!placer.GetPlaces().empty()) {
        const eGameEntity* first = placer.GetPlaces().front().occupant.Get();
        const eSkeleton* skeleton = first ? first->GetSkeleton() : nullptr;
        texmod = skeleton ? skeleton->GetTexMod().Str() : std::string("???");
        for (const ePlacer::ePlace& place : placer.GetPlaces()) {
            const eGameEntity* occupant = place.occupant.Get();
            if (!occupant)
                continue;
            const eSkeleton* other = occupant->GetSkeleton();
            if (!other || other->GetTexMod().Str() != texmod)
                texmod = "???";
        }
    }
    DDA::eAttributes texmods;
    texmods.SetChoiceFunction(
        [](DDA::eBrowseItems& list, void* context, int) {
            std::vector<std::string> seen;
            // The lambda captures nothing, so the root reaches it through the context pointer. The
            // cast must match the type of the pointer given after the lambda. Names shared by
            // several parts are listed once, in the order first met.
            for (eGameEntity* part : static_cast<eStructureRoot*>(context)->Parts()) {
                const eSkeleton* skeleton = part->GetSkeleton();
                if (!skeleton)
                    continue;
                for (const auto& alternative : skeleton->GetTexModAlternatives())
                    if (std::find(seen.begin(), seen.end(), alternative.name.Str()) == seen.end())
                        seen.push_back(alternative.name.Str());
            }
            for (const std::string& name : seen)
                list.AddString(name);
        },
        this);
    if (DDA::CustomPropertyString("texmod", texmod, &texmods)) {
        const eTag chosen(DDA::ReadString());
        for (eGameEntity* part : parts)
            if (eSkeleton* skeleton = part->GetSkeleton())
                skeleton->ApplyTexMod(chosen, false);
    }

    for (ePlaceDefinition& definition : m_places) {
        // Definitions loaded without an owner still have place -1, which must not be used as an
        // index.
        if (definition.place < 0 || size_t(definition.place) >= placer.GetPlaces().size())
            continue;
        // A place whose bone was missing has no name to show it by.
        if (placer.GetPlaces()[size_t(definition.place)].name.IsEmpty())
            continue;
        const int index = definition.place;
        const ePlacer::ePlace& place = placer.GetPlaces()[size_t(index)];
        const eGameEntity* occupant = place.occupant.Get();
        std::string value = occupant ? occupant->GetDefinitionName() : std::string();
        DDA::eAttributes names;
        names.SetChoiceFunction(
            [](DDA::eBrowseItems& list, void* context, int) {
                for (const std::string& name : static_cast<ePlaceDefinition*>(context)->definitions)
                    list.AddString(name);
            },
            &definition);
        if (!DDA::CustomPropertyString(place.name.Str().c_str(), value, &names))
            continue;
        const std::string chosen = SDL::NormalisePath(DDA::ReadString());
        // The old part goes first, then the place gets its new name and state, and only then is it
        // filled. An empty choice marks the place unlinked.
        placer.DestroyOccupant(index);
        ePlacer::ePlace& target = placer.Places()[size_t(index)];
        target.entityName = chosen;
        target.flags = chosen.empty() ? (target.flags | ePlacer::StateUnlinked) : (target.flags & ~ePlacer::StateUnlinked);
        placer.FillPlace(index);
        // Read again after FillPlace, since the id from before belonged to the destroyed part.
        // Filling does not give the new entity its root or fix points, so it goes through Join
        // like any other part.
        const int16_t id = placer.GetPlaces()[size_t(index)].occupantId;
        if (eGameEntity* made = id == -1 ? nullptr : AsGameEntity(FindEntityById(uint16_t(id))))
            Join(*made, index);
    }
}

// ---- registration

namespace {
// Held at namespace scope so that the records outlive the registering call, which takes them by
// reference.
eExtenderRegistration g_rootKind, g_partKind;
} // namespace

// The two names must match RootName and PartName; otherwise the lookups by tag would not find what
// is created here.
void RegisterStructureExtenders()
{
    RegisterExtender(g_rootKind, "structure", []() -> eExtender* { return new eStructureRoot(); });
    RegisterExtender(g_partKind, "structure_bone", []() -> eExtender* { return new eStructureBone(); });
}

} // namespace Entity
