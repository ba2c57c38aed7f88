#include "scene/battle/eEntityManager.h"

#include "core/XRnd.h"
#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntity.h"
#include "entity/eEntityFunctions.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/extenders/eStuffExtender.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace Entity {

namespace {

enum eKeyword : int32_t {
    KW_Group = 329,
    KW_Actor,
    KW_GameEntity,
    KW_Dead,
    KW_Remove,
    KW_Instant,
    KW_Bury,
    KW_Dissolve,
    KW_Entity,
    KW_Tag,
    KW_Limit,
    KW_Stuff,
    KW_DeadVehicles,
    KW_Enabled,
    KW_CountScale,
    // The saved game's run-time state.
    KW_Members,
    KW_Removal,
    KW_Sort,
};
const char* const kNames[] = {"Group", "Actor",  "GameEntity", "Dead",  "Remove",       "Instant", "Bury",
                              "Dissolve", "Entity", "Tag",      "Limit", "Stuff", "DeadVehicles", "Enabled",
                              "CountScale", "Members", "Removal", "Sort"};
constexpr int kKeywordCount = int(sizeof kNames / sizeof kNames[0]);
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[kKeywordCount];

const char kSettings[] = "/set/entitymanager.set";
const char* const kScaleNames[] = {"x1", "x0.5", "x2", "x3", "x5"};
constexpr int32_t kPassPeriod = 200;

std::unique_ptr<eManager> g_manager;

struct eScope
{
    eSDLReader& reader;
    explicit eScope(eSDLReader& r) : reader(r) { reader.PushKeywords(g_keywords); }
    ~eScope() { reader.PopKeywords(); }
};

[[noreturn]] void Unexpected(eSDLReader& reader)
{
    reader.RaiseError("eEntityManager", __LINE__, "unexpected token");
}

// An entity whose destruction was asked for (by the manager or anyone else)
// no longer exists for the manager, even while a reference keeps it in memory
// or the scene has not swept it yet: it is never grouped, never chosen and
// never destroyed or counted again.
eEntity* Existing(const SoftLink<eEntity>& link)
{
    eEntity* entity = link.Get();
    return entity && !entity->IsDead() ? entity : nullptr;
}

constexpr uint16_t kNoEntity = 0xFFFF;

uint16_t IdOf(const SoftLink<eEntity>& link)
{
    const eEntity* entity = Existing(link);
    return entity ? uint16_t(entity->GetSlotId()) : kNoEntity;
}


// A count or place the saved state never holds negative.
int32_t ReadNonNegative(eSDLReader& reader, const char* what)
{
    const int32_t value = reader.ReadInteger();
    if (value < 0)
        reader.RaiseError("eEntityManager", __LINE__,
                          (Core::format("negative %1% %2% in the saved EntityManager block") % what % value).str());
    return value;
}

} // namespace

size_t eLinkCounts::Count(const eEntity* entity) const
{
    // Most of the time no removal is under way: no hash then.
    if (m_rows.empty())
        return 0;
    const auto it = m_rows.find(entity);
    return it != m_rows.end() && it->second.link.Get() == entity ? it->second.count : 0;
}

void eLinkCounts::Add(eEntity* entity)
{
    if (!entity)
        return;
    eRow& row = m_rows[entity];
    if (row.link.Get() != entity) {
        row.link = entity;
        row.count = 0;
    }
    ++row.count;
    if (m_rows.size() >= m_sweepAt)
        SweepFreed();
}

void eLinkCounts::Remove(const eEntity* entity)
{
    const auto it = m_rows.find(entity);
    if (it == m_rows.end() || it->second.link.Get() != entity)
        return;
    if (it->second.count <= 1)
        m_rows.erase(it);
    else
        --it->second.count;
}

void eLinkCounts::Clear()
{
    m_rows.clear();
    m_sweepAt = 64;
}

void eLinkCounts::SweepFreed()
{
    std::erase_if(m_rows, [](const auto& row) { return row.second.link.Get() == nullptr; });
    m_sweepAt = std::max<size_t>(64, 2 * m_rows.size());
}

const char* CountScaleName(int32_t scale)
{
    return scale >= 0 && scale < 5 ? kScaleNames[scale] : kScaleNames[0];
}

int32_t CountScaleFromName(const std::string& name)
{
    for (int32_t i = 0; i < 5; ++i)
        if (Core::AsciiEqualNoCase(name, kScaleNames[i]))
            return i;
    return eManager::ScaleX1;
}

eManager::eManager()
{
    Subscribe(1013);
    Subscribe(Scene::kEventSceneCreated);
    Subscribe(Scene::kEventQuant);
}

eManager::~eManager() = default;

void eManager::Reload()
{
    m_groups.clear();
    std::string path = kSettings;
    IO::NormalizePath(path);
    if (!IO::Repository::Exists(path)) {
        Core::LogWarning("eEntityManager", __LINE__, Core::format("can't open %1%: no entity groups") % path);
    } else {
        eSDLReader reader(path, "entitymanager");
        Read(reader);
    }
    m_members.assign(m_groups.size(), {});
    m_memberCounts.assign(m_groups.size(), {});
}

void eManager::Reset()
{
    m_cursor = 0;
    m_hint = {};
    m_removed = 0;
    m_scale = ScaleX1;
    m_enabled = false;
    m_removals.clear();
    m_removalCounts.Clear();
    for (auto& list : m_members)
        list.clear();
    for (eLinkCounts& counts : m_memberCounts)
        counts.Clear();
}

void eManager::SetRemovalEntity(eRemoval& removal, eEntity* entity)
{
    m_removalCounts.Remove(removal.entity.Get());
    removal.entity = entity;
    m_removalCounts.Add(entity);
}


void eManager::Read(eSDLReader& reader)
{
    eScope scope(reader);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        if (id == KW_Group)
            ReadGroup(reader);
        else if (!ReadBlock(reader, id))
            Unexpected(reader);
        reader.ReadBlockEnd();
    }
}

bool eManager::ReadBlock(eSDLReader& reader, int32_t id)
{
    switch (id) {
    case KW_Enabled:
        m_enabled = reader.ReadOptionalBool();
        return true;
    case KW_CountScale:
        m_scale = CountScaleFromName(reader.ReadString());
        return true;
    default:
        return false;
    }
}

void eManager::ReadGroup(eSDLReader& reader)
{
    eGroup group;
    if (reader.Peek(SDL::kString))
        group.name = reader.ReadString();
    while (reader.Peek(SDL::kKeyword)) {
        switch (reader.ReadKeyword()) {
        case KW_Actor:
            group.kind |= KindActor;
            break;
        case KW_GameEntity:
            group.kind |= KindGameEntity;
            break;
        case KW_Dead:
            group.kind |= KindDead;
            break;
        case KW_Stuff:
            group.kind |= KindStuff;
            break;
        default:
            Unexpected(reader);
        }
    }
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        switch (id) {
        case KW_Remove: {
            const int32_t mode = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
            if (mode < KW_Instant || mode > KW_Dissolve)
                Unexpected(reader);
            group.removeMode = mode - KW_Instant + 1;
            break;
        }
        case KW_Entity: {
            std::string name = reader.ReadString();
            IO::NormalizePath(name);
            group.entities.push_back(name);
            break;
        }
        case KW_Tag: {
            eTags tags;
            tags.Parse(reader.ReadString(), ' ');
            group.tags.push_back(tags);
            break;
        }
        case KW_Limit:
            group.limit = reader.ReadInteger();
            break;
        case KW_DeadVehicles:
            group.options |= OptionDeadVehicles;
            break;
        default:
            Unexpected(reader);
        }
        reader.ReadBlockEnd();
    }
    m_groups.push_back(std::move(group));
}

void eManager::ReadSceneBlock(eSDLReader& reader)
{
    eScope scope(reader);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        if (!ReadBlock(reader, id) && !ReadSavedState(reader, id))
            Unexpected(reader);
        reader.ReadBlockEnd();
    }
}

bool eManager::ReadSavedState(eSDLReader& reader, int32_t id)
{
    switch (id) {
    case KW_Members: {
        // A group the settings no longer have is sorted again from scratch.
        const int32_t group = reader.ReadInteger();
        std::vector<SoftLink<eEntity>> list;
        eLinkCounts counts;
        while (reader.Peek(SDL::kNumber)) {
            // A member gone (or one the load lacks) keeps its place: it
            // counts against the limit until the pass reaches it, as in the
            // unsaved game.
            eEntity* entity = Scene::ReadStoredEntity(reader, "EntityManager member");
            if (entity && counts.Count(entity))
                continue;
            list.emplace_back() = entity;
            counts.Add(entity);
        }
        if (group >= 0 && size_t(group) < m_members.size()) {
            m_members[size_t(group)] = std::move(list);
            m_memberCounts[size_t(group)] = std::move(counts);
        }
        return true;
    }
    case KW_Removal: {
        eRemoval removal;
        removal.group = reader.ReadInteger();
        removal.deadline = reader.ReadInteger();
        removal.opacity = reader.ReadFloat();
        // The fading is set on the entity as a byte.
        if (!(removal.opacity >= 0.0f && removal.opacity <= 255.0f))
            reader.RaiseError("eEntityManager", __LINE__,
                              (Core::format("removal opacity %1% outside 0..255 in the saved EntityManager block") %
                                  removal.opacity)
                                  .str());
        eEntity* entity = Scene::ReadStoredEntity(reader, "EntityManager removal");
        if (!entity || entity->IsDead())
            return true;
        // One of a group the settings lack, or that removes nothing, would
        // hold its entity out of every group for good: it is given up, the
        // entity opaque again for the sort to group anew.
        if (removal.group < 0 || size_t(removal.group) >= m_groups.size() ||
            m_groups[size_t(removal.group)].removeMode == RemoveNone) {
            entity->SetOpacity(255);
            entity->SetStoredOpacityMode(entity->GetOpacityMode());
            return true;
        }
        removal.entity = entity;
        m_removals.push_back(removal);
        m_removalCounts.Add(entity);
        return true;
    }
    case KW_Sort:
        // A place past the end of a smaller scene goes back to the start at the next step.
        m_cursor = uint32_t(ReadNonNegative(reader, "sort cursor"));
        m_nextPass = reader.ReadInteger();
        m_removed = ReadNonNegative(reader, "removed count");
        return true;
    default:
        return false;
    }
}

void eManager::WriteSceneBlock(eSDLWriter& writer) const
{
    // Its own keywords, as the reading side has them.
    writer.PushKeywords(g_keywords);
    if (m_enabled) {
        writer.OpenBlock(KW_Enabled);
        eSDLWriter::BlockEnd(writer);
    }
    if (m_scale != ScaleX1) {
        writer.OpenBlock(KW_CountScale);
        writer.WriteString(CountScaleName(m_scale));
        eSDLWriter::BlockEnd(writer);
    }
    // Which entities go next, and when: the members oldest first, the
    // removals under way and the sort's place, so a loaded game removes what
    // and when the unsaved one does.
    for (size_t g = 0; g < m_members.size(); ++g) {
        if (m_members[g].empty())
            continue;
        writer.OpenBlock(KW_Members);
        writer.WriteInteger(int32_t(g));
        // A gone member as no id: it still counts against the limit.
        for (const SoftLink<eEntity>& member : m_members[g])
            writer.WriteInteger(IdOf(member));
        eSDLWriter::BlockEnd(writer);
    }
    for (const eRemoval& removal : m_removals) {
        if (IdOf(removal.entity) == kNoEntity)
            continue;
        writer.OpenBlock(KW_Removal);
        writer.WriteInteger(removal.group);
        writer.WriteInteger(removal.deadline);
        writer.WriteFloatExact(removal.opacity);
        writer.WriteInteger(IdOf(removal.entity));
        eSDLWriter::BlockEnd(writer);
    }
    if (m_cursor != 0 || m_nextPass != 0 || m_removed != 0) {
        writer.OpenBlock(KW_Sort);
        writer.WriteInteger(int32_t(m_cursor));
        writer.WriteInteger(m_nextPass);
        writer.WriteInteger(m_removed);
        eSDLWriter::BlockEnd(writer);
    }
    writer.PopKeywords();
}

int eManager::Classify(eEntity& entity) const
{
    if (entity.IsDead())
        return -1;
    eGameEntity* game = (entity.GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(&entity) : nullptr;
    static const eTag notouch("em_notouch");
    if (game && game->GetTags().Contains(notouch))
        return -1;
    // Plain entities are class 0, which a group without kind keywords takes by name.
    uint8_t kind = 0;
    const eStuff* stuff = nullptr;
    if (entity.GetKind() & eEntity::KindActor) {
        kind = Entity::IsDead(game, false) ? (KindActor | KindDead) : KindActor;
    } else if (game) {
        kind = (EntityServices().carriesItem && EntityServices().carriesItem(entity) && !game->IsLinked())
                   ? KindStuff
                   : KindGameEntity;
        if (kind == KindStuff) {
            const eStuffExtender* extender = eStuffExtender::OfEntity(game);
            stuff = extender ? extender->GetStuff() : nullptr;
        }
    }
    const bool vehicle = game && EntityServices().isVehicle && EntityServices().isVehicle(entity);
    for (size_t i = 0; i < m_groups.size(); ++i) {
        const eGroup& group = m_groups[i];
        if ((group.options & OptionDeadVehicles) && vehicle && (entity.GetKind() & eEntity::KindActor) &&
            Entity::IsDestroyed(&entity))
            return int(i);
        if (group.kind != kind)
            continue;
        if (kind & 4) {
            // Items go by their kind's tags, never by the name of the entity they lie as.
            if (stuff && std::any_of(group.tags.begin(), group.tags.end(),
                                     [stuff](const eTags& set) { return stuff->IsSelectedBy(set); }))
                return int(i);
            continue;
        }
        if (std::find(group.entities.begin(), group.entities.end(), entity.GetDefinitionName()) != group.entities.end())
            return int(i);
    }
    return -1;
}

void eManager::AddMember(eEntity& entity, int group)
{
    if (group < 0 || size_t(group) >= m_members.size())
        return;
    if (m_removalCounts.Count(&entity) || m_memberCounts[size_t(group)].Count(&entity))
        return;
    std::vector<SoftLink<eEntity>>& list = m_members[size_t(group)];
    list.emplace_back();
    list.back() = &entity;
    m_memberCounts[size_t(group)].Add(&entity);
}

size_t eManager::MemberCount(int group) const
{
    return group >= 0 && size_t(group) < m_members.size() ? m_members[size_t(group)].size() : 0;
}

eEntity* eManager::Member(int group, size_t index) const
{
    return index < MemberCount(group) ? m_members[size_t(group)][index].Get() : nullptr;
}

std::string eManager::GetStatusText() const
{
    std::string text;
    for (size_t i = 0; i < m_groups.size(); ++i) {
        if (i)
            text += ", ";
        text += m_groups[i].name + ":" + std::to_string(MemberCount(int(i)));
    }
    if (!text.empty())
        text += ", ";
    text += "removing:" + std::to_string(m_removals.size()) + "(" + std::to_string(m_removed) + ")";
    return text;
}

int32_t eManager::ScaledLimit(int32_t limit) const
{
    // Widened and held to the 32-bit range: a huge limit under "x5" must not
    // wrap round to a negative count that keeps nothing.
    int64_t scaled = limit;
    switch (m_scale) {
    case ScaleHalf:
        scaled = limit / 2;
        break;
    case ScaleX2:
        scaled *= 2;
        break;
    case ScaleX3:
        scaled *= 3;
        break;
    case ScaleX5:
        scaled *= 5;
        break;
    default:
        break;
    }
    return int32_t(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
}

void eManager::SortStep()
{
    Scene::eScene* scene = Scene::GetScene();
    if (!scene)
        return;
    const std::vector<eRefPtr<eEntity>>& list = scene->GetEntities();
    // The walk counts only the entities a save writes, in the order a loaded
    // game lists them too: effects and the destroyed that wait for the sweep
    // are in the running game's list alone, and counted (or swept from before
    // the cursor) they moved its sort against the loaded game's; the land is
    // listed elsewhere after a load. The cursor is the number of those
    // entities passed, which both games share.
    //
    // Where the last step stopped, the scene keeps a place: the entities
    // before it held exactly m_cursor such entities. It still does while no
    // listed entity became or stopped being one (the revision), the cursor
    // was not set anew and the scene kept the place (only the sweep of the
    // destroyed moves entities before it, and the destroyed are not counted);
    // then the step goes on from there, else it walks from the start.
    size_t at = list.size();
    const size_t place = scene->GetSortPlace();
    if (m_hint.scene == scene && m_hint.cursor == m_cursor &&
        m_hint.revision == eEntity::StoredAndLiveRevision() && place <= list.size()) {
        for (at = place; at < list.size() && !Scene::eScene::IsWrittenBySave(*list[at]);)
            ++at;
    } else {
        at = 0;
        for (uint32_t passed = 0; at < list.size(); ++at)
            if (Scene::eScene::IsWrittenBySave(*list[at]) && passed++ == m_cursor)
                break;
    }
    if (at >= list.size()) {
        m_cursor = 0;
        at = 0;
    }
    // Taken before the sort: a change while it runs leaves the next step
    // walking from the start.
    const uint64_t revision = eEntity::StoredAndLiveRevision();
    size_t next = Scene::eScene::kNoPlace;
    m_lastSorted = {Scene::eScene::kNoPlace, Scene::eScene::kNoPlace};
    for (int n = 0; n < kSortPerQuant && at < list.size(); ++at) {
        eEntity& entity = *list[at];
        if (!Scene::eScene::IsWrittenBySave(entity))
            continue;
        if (n == 0)
            m_lastSorted.first = at;
        ++n;
        ++m_cursor;
        next = at + 1;
        const int group = Classify(entity);
        if (group >= 0)
            AddMember(entity, group);
    }
    scene->SetSortPlace(next);
    m_lastSorted.second = next;
    m_hint = {scene, m_cursor, revision};
}

void eManager::RemovalPass()
{
    const int32_t now = GetGameTime();
    for (size_t g = 0; g < m_groups.size() && g < m_members.size(); ++g) {
        const eGroup& group = m_groups[g];
        if (group.limit < 0)
            continue;
        std::vector<SoftLink<eEntity>>& list = m_members[g];
        const size_t kept = size_t(std::max(ScaledLimit(group.limit), 0));
        if (list.size() <= kept)
            continue;
        const size_t taken = list.size() - kept;
        for (size_t i = 0; i < taken; ++i) {
            eEntity* entity = Existing(list[i]);
            if (!entity || group.removeMode == RemoveNone)
                continue;
            eRemoval removal;
            removal.group = int32_t(g);
            removal.opacity = 255.0f;
            const float r = XRnd::Fraction("rnd:e.m.q");
            removal.deadline = now + int32_t(5.0f + 15.0f * r) * 1000;
            if (group.removeMode == RemoveDissolve) {
                entity->SetStoredOpacityMode(1);
                entity->SetOpacity(255);
            }
            m_removals.push_back(removal);
            SetRemovalEntity(m_removals.back(), entity);
        }
        for (size_t i = 0; i < taken; ++i)
            m_memberCounts[g].Remove(list[i].Get());
        list.erase(list.begin(), list.begin() + std::ptrdiff_t(taken));
    }

    const float step = float(eQuantControl::Instance().GetQuantPeriod()) * 0.05f;
    for (size_t i = 0; i < m_removals.size(); ++i) {
        eRemoval& removal = m_removals[i];
        eEntity* entity = Existing(removal.entity);
        if (!entity) {
            SetRemovalEntity(removal, nullptr);
            continue;
        }
        if (entity->GetKind() & eEntity::KindGameEntity) {
            eGameEntity& game = static_cast<eGameEntity&>(*entity);
            if (game.IsLinked() || HeldByGameControl(game)) {
                SetRemovalEntity(removal, nullptr);
                entity->SetOpacity(255);
                entity->SetStoredOpacityMode(entity->GetOpacityMode());
                AddMember(*entity, removal.group);
                continue;
            }
        }
        if (removal.deadline != 0) {
            if (now < removal.deadline)
                continue;
            removal.deadline = 0;
        }
        const int32_t mode = m_groups.size() > size_t(removal.group) ? m_groups[size_t(removal.group)].removeMode : 0;
        bool destroy = false;
        if (mode == RemoveDissolve) {
            removal.opacity -= step;
            if (removal.opacity > 0.0f)
                entity->SetOpacity(uint8_t(removal.opacity));
            else
                destroy = true;
        } else if (mode == RemoveInstant) {
            destroy = true;
        }
        if (destroy) {
            entity->Destroy(1);
            ++m_removed;
        }
    }
    m_removals.erase(std::remove_if(m_removals.begin(), m_removals.end(),
                                    [](const eRemoval& removal) { return removal.entity.Get() == nullptr; }),
                     m_removals.end());
}

void eManager::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    case Scene::kEventSceneCreated:
        Reload();
        m_nextPass = 0;
        break;
    case 1013:
        Reset();
        break;
    case Scene::kEventQuant:
        if (!Scene::GetScene())
            break;
        if (GetGameTime() >= m_nextPass) {
            RemovalPass();
            m_nextPass = GetGameTime() + kPassPeriod;
        }
        if (m_enabled)
            SortStep();
        break;
    default:
        break;
    }
}

eManager* GetEntityManager()
{
    return g_manager.get();
}

const eSDLKeyword* EntityManagerKeywords()
{
    return g_keywords;
}

void RegisterEntityManager()
{
    for (int i = 0; i < kKeywordCount; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], KW_Group + i);
    g_manager = std::make_unique<eManager>();
}

void ReleaseEntityManager()
{
    g_manager.reset();
    eSDLKeyword::Release(g_keywords);
}

} // namespace Entity
