// The scene file's reading side: the block dispatch, the entity blocks, link
// paths, the pending links and tags, and the blocks kept for later owners.
#include "scene/battle/eScene.h"
#include "scene/battle/eEntityManager.h"
#include "scene/battle/eSceneStats.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanDyingQueues.h"
#include "ai/paths/eCoverBase.h"
#include "ai/paths/eCoverCache.h"
#include "units/sensing/eTimedMarks.h"
#include "units/weapons/eBullet.h"
#include "units/actor/eActor.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "core/eTextHelpers.h"
#include "data/eDDAService.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "data/eText.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "io/eResourceName.h"
#include "render/eCamera.h"
#include "scene/battle/eSceneRegister.h"
#include "scene/eLoadingProgress.h"
#include "scene/battle/eMessageHistory.h"
#include "scene/eSceneFader.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneItemRemap.h"
#include "scene/eSceneKeywords.h"
#include "scene/eSceneMusic.h"
#include "scene/eSceneParticles.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneValues.h"
#include "units/damage/eDamageEffects.h"
#include "units/inventory/eInventoryManager.h"
#include "units/actor/eSquad.h"

#include <cctype>

namespace Scene {

namespace {

// The quant block's state past the clock: ids, the dying queues, the cover cache.
bool ReadQuantStateBlock(const std::string& name, eSDLReader& reader)
{
    // Each reader says whether the block name was its own, and the first that accepts it ends the
    // chain. False tells the caller that none of the three took the block.
    return ReadIdStateBlock(name, reader) || Human::ReadDyingQueuesBlock(name, reader) ||
           Cover::eCache::Get().ReadStateBlock(name, reader);
}

constexpr const char* kHumanModelKey = "editor/human_model";

// Holds a keyword list on the reader for the length of a scope. The destructor pops it on early
// returns too; without that, the list would stay in force for whatever is read next.
struct eKeywordScope
{
    eSDLReader& reader;
    eKeywordScope(eSDLReader& r, eSDLKeywordList list) : reader(r) { reader.PushKeywords(list); }
    ~eKeywordScope() { reader.PopKeywords(); }
};

uint16_t ReadEntityId(eSDLReader& reader)
{
    uint16_t id = ReadStoredId(reader, kNoEntityId, "Entity");
    // A stored id is remapped here, so links, paths and couplings, which read their ids through
    // this function, agree on the numbering.
    RemapEntityId(id);
    return id;
}

std::string Trimmed(const char* begin, const char* end)
{
    // Works on the half-open range from begin to end and needs no terminator. The cast to unsigned
    // char is required because isspace is undefined for negative char values. A range of blanks
    // gives an empty string.
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(end[-1])))
        --end;
    return std::string(begin, end);
}

// A Land block's text without the state a save wrote after its mark.
std::string LandDescription(const char* begin, const char* end)
{
    const std::string text = Trimmed(begin, end);
    const size_t mark = text.find(kLandStateMark);
    // Trimmed a second time because cutting at the mark can leave blanks before it. Text without
    // the mark is returned whole.
    return mark == std::string::npos ? text : Trimmed(text.data(), text.data() + mark);
}

} // namespace

eLinkServices& LinkServices()
{
    // Built on first use, so modules may install hooks without caring about the initialization
    // order of statics. The two accessors below work the same way.
    static eLinkServices services;
    return services;
}

eControlSection& ControlSection()
{
    static eControlSection section;
    return section;
}

eHelperSections& HelperSections()
{
    static eHelperSections sections;
    return sections;
}

// ---- link paths

void eLinkPath::Read(eSDLReader& reader)
{
    // Two forms are accepted: a bare id, or a block holding an id followed by place names.
    // Clearing first lets a path object be read again without keeping old names.
    places.clear();
    if (!reader.Peek(SDL::kBlockStart)) {
        root = ReadEntityId(reader);
        return;
    }
    reader.ReadBlockStart();
    root = ReadEntityId(reader);
    while (reader.Peek(SDL::kString))
        places.emplace_back(reader.ReadString());
    reader.ReadBlockEnd();
}

// Walks from the root entity through named places to their occupants. With places "seat" and
// "hand", a wanted place means one step: the occupant of "seat" is returned and the index of
// "hand" goes to place. Otherwise both steps are taken and the occupant of "hand" is returned.
// With no names, the root itself is the result, unless a place is wanted, which gives null.
eGameEntity* eLinkPath::Resolve(bool placeWanted, int* place) const
{
    eGameEntity* current = FindEntityById(root);
    if (!current || (placeWanted && places.empty()))
        return nullptr;
    const size_t steps = placeWanted ? places.size() - 1 : places.size();
    for (size_t i = 0; i < steps; ++i) {
        const Entity::ePlacer& placer = current->GetPlacer();
        const int index = placer.FindPlaceByName(places[i]);
        // A name not found gives a negative index; the upper bound is checked as well before the
        // list is used. An empty place also breaks the path, as there is no entity to go on from.
        if (index < 0 || size_t(index) >= placer.GetPlaces().size())
            return nullptr;
        current = placer.GetPlaces()[size_t(index)].occupant;
        if (!current)
            return nullptr;
    }
    if (!placeWanted)
        return current;
    // The last name is only looked up, not stepped into: the place may well be empty, since this
    // is where a link is about to put someone.
    const int index = current->GetPlacer().FindPlaceByName(places.back());
    if (index < 0 || size_t(index) >= current->GetPlacer().GetPlaces().size())
        return nullptr;
    if (place)
        *place = index;
    return current;
}

// ---- the resource side

void eScene::Save(eSDLWriter& writer, int)
{
    writer.PushKeywords(SceneFileKeywords());
    writer.PopKeywords();
}

void eScene::LoadBlock(int phase, eSDLReader& reader)
{
    // Negative phases belong to the base resource and bypass the scene's keywords altogether.
    if (phase < 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    {
        // The inner braces matter: the scene keywords are popped before the fallback below, so the
        // base class reads with its own list.
        eKeywordScope scope(reader, SceneFileKeywords());
        if (reader.Peek(SDL::kKeyword)) {
            ReadBlock(reader.ReadKeyword(), reader);
            return;
        }
    }
    eResource::LoadBlock(phase, reader);
}

// ---- the blocks

void eScene::ReadBlock(int32_t keyword, eSDLReader& reader)
{
    // Cases consume a block's content and leave its closing brace to the caller, which expects it
    // next. A new case must do the same, even when it cannot use the data; otherwise the blocks
    // after it are misread.
    switch (keyword) {
    case BlockEnvironment:
        Environment::Presets().ApplyPreset(eTag(reader.ReadString()));
        break;
    case BlockAzimuth:
        SetAzimuth(reader.ReadFloat());
        break;
    case BlockMapOrientation:
        SetMapOrientation(reader.ReadInteger());
        break;
    case BlockEntity:
    case BlockHuman:
    case BlockLand:
        ReadEntityBlock(keyword, reader);
        break;
    case BlockClip:
        // The old single-clipper block loads into the first clipper, so one must exist before
        // First() is used. The common clipper is rebuilt once the new values are in, and then the
        // players are pointed at the default.
        Clippers().EnsureDefault();
        DDA::Load(*Clippers().First(), reader);
        Clippers().BuildCommon();
        Clippers().SetForAllPlayers(eTag());
        Core::LogWarning("eSceneLoad", __LINE__, "Obsolete block clip. Resave map");
        break;
    case BlockClips:
        // The map's list replaces the "[auto]" stand-in of a scene without one.
        Clippers().Clear();
        DDA::Load(Clippers(), reader);
        Clippers().BuildCommon();
        Clippers().SetForAllPlayers(eTag());
        break;
    case BlockClipForAll:
        Clippers().SetForAllPlayers(eTag(reader.ReadString()));
        break;
    case BlockPlayers:
        ReadPlayers(reader);
        break;
    case BlockUser:
    case BlockSubmission:
    case BlockTo:
        // Nothing: the loader expects the closing brace at once.
        break;
    case BlockLink: {
        const uint16_t entity = ReadEntityId(reader);
        eLinkPath path;
        path.Read(reader);
        // A path with one place needs only its root. One with two or more passes through occupants
        // that other links may still have to seat, so it waits for ApplyPendingLinks. For example,
        // "seat" then "hand" fails until somebody sits in "seat".
        if (path.places.size() >= 2)
            m_pendingLinks.push_back({entity, path});
        else
            ApplyLink(entity, path);
        break;
    }
    case BlockLinkTrailer: {
        const uint16_t first = ReadEntityId(reader);
        const uint16_t second = ReadEntityId(reader);
        eGameEntity* coupled = FindEntityById(first);
        eGameEntity* tractor = FindEntityById(second);
        // The first is coupled behind the second, where the file put it.
        if (!coupled || !tractor || !Entity::LinkByBones(*tractor, *coupled, false))
            Core::LogWarning("eSceneLoad", __LINE__,
                             Core::format("LinkTrailer failed - %04x to %04x") % int(first) % int(second));
        break;
    }
    case BlockInventory:
        // Null means ReadLinkedEntity has already skipped the block, so nothing more is read here.
        if (eGameEntity* entity = ReadLinkedEntity(reader, false))
            ReadInventory(reader, *entity);
        break;
    case BlockSlicer:
        if (eGameEntity* entity = ReadLinkedEntity(reader, false))
            KeepBlock(keyword, reader, entity);
        break;
    case BlockBrain:
    case BlockSensor:
        if (eGameEntity* actor = ReadLinkedEntity(reader, true)) {
            // A unit with a brain reads what its brain saved (the control
            // setting); the rest is kept for one without.
            eActor* unit = keyword == BlockBrain ? eActor::Cast(actor) : nullptr;
            // For a sensor block unit is null, so its text is kept whatever the actor has.
            if (unit && unit->GetBrain())
                unit->GetBrain()->Load(reader);
            else
                KeepBlock(keyword, reader, actor);
        }
        break;
    case BlockTags: {
        // Tags are queued even if the path could be resolved at once, because the entities on it
        // may be linked later. In the file the tags stand before the path.
        ePendingTags record;
        record.tags.Read(reader);
        record.path.Read(reader);
        m_pendingTags.push_back(std::move(record));
        break;
    }
    case BlockParticleManager:
        ReadParticleBlock(reader);
        break;
    case BlockMusic:
        ReadMusicBlock(reader);
        break;
    case BlockFader:
        Fader::Read(reader);
        break;
    case BlockEntityManager:
        if (Entity::eManager* manager = Entity::GetEntityManager())
            manager->ReadSceneBlock(reader);
        else
            KeepBlock(keyword, reader, nullptr);
        break;
    case BlockTimer: {
        // The number is read in its own statement because C++ does not fix the order in which
        // arguments are evaluated. Two reads inside one call could swap the fields.
        const int32_t end = reader.ReadInteger();
        RestoreTimer(end, reader.ReadString());
        break;
    }
    case BlockQuant:
        eQuantControl::Instance().Read(reader, &ReadQuantStateBlock);
        break;
    case BlockGameProgress:
        GameProgress().result = reader.ReadInteger();
        GameProgress().status = reader.ReadInteger();
        break;
    case BlockCamera: {
        eCameraState state;
        // The state is read even when there is no current camera, since the block's content must
        // be consumed either way.
        DDA::Load(state, reader);
        if (Render::CurrentCamera)
            state.Apply(false);
        if (HelperSections().cameraRead)
            HelperSections().cameraRead();
        break;
    }
    case BlockFog:
        // Both numbers are optional. An empty block turns the fog on, "0" turns it off, and "1
        // 500" turns it on and sets the refresh deadline to 500.
        SetFogMode(reader.Peek(SDL::kNumber) ? reader.ReadInteger() != 0 : true);
        if (reader.Peek(SDL::kNumber))
            m_fogRefresh.SetDeadline(reader.ReadInteger());
        break;
    case BlockActive:
        m_savedActiveOrder.clear();
        while (reader.Peek(SDL::kNumber)) {
            reader.ReadInteger();
            // The range up to UINT16_MAX keeps the narrowing to 16 bits from changing an id. The
            // list is cleared first, so a second block replaces the order instead of adding to it.
            m_savedActiveOrder.push_back(uint16_t(reader.CheckedInteger(0, UINT16_MAX)));
        }
        break;
    case BlockObjectiveProgress: {
        const int32_t counter = reader.ReadInteger();
        SetObjectiveProgress(counter, reader.ReadString());
        break;
    }
    case BlockStatistics:
        Stats::GetCollector().Read(reader);
        break;
    case BlockDamages:
        Damage::GetEffectList().Read(reader);
        break;
    case BlockSquads:
        Actor::eSquad::LoadAll(reader);
        break;
    case BlockCurrentObjective:
        SetCurrentObjective(reader.ReadInteger());
        break;
    case BlockMessageHistory:
        DDA::Load(MessageHistory(), reader);
        break;
    case BlockBullets:
        Actor::eBullet::LoadAll(reader);
        break;
    case BlockHelpers:
        // Without a reader the helpers are dropped, unlike threads and control below, whose text
        // is kept for a later owner.
        if (HelperSections().read)
            HelperSections().read(reader);
        else
            reader.SkipBlock(true);
        break;
    case BlockThreads:
        if (HelperSections().readThreads)
            HelperSections().readThreads(reader);
        else
            KeepBlock(keyword, reader, nullptr);
        break;
    case BlockCovers:
        Cover::eCoverBase::Get().Load(reader);
        break;
    case BlockMarks:
        Actor::LoadMarks(reader);
        break;
    case BlockCoverCache:
        Cover::eCache::Get().ReadGameFileBlock(reader);
        break;
    case BlockControl:
        if (ControlSection().read)
            ControlSection().read(reader);
        else
            KeepBlock(keyword, reader, nullptr);
        break;
    default:
        // A keyword with no case here is not lost: its text is stored under its number with no
        // entity attached.
        KeepBlock(keyword, reader, nullptr);
        break;
    }
}

void WriteDamagesBlock(eSDLWriter& writer)
{
    // Counterpart of the damages case in ReadBlock, which fills the same effect list. The list's
    // Write and Read have to stay in step.
    writer.OpenBlock(BlockDamages);
    writer.MarkOptional();
    Damage::GetEffectList().Write(writer);
    writer.Apply(eSDLWriter::BlockEndLine);
}

void eScene::ReadEntityBlock(int32_t keyword, eSDLReader& reader)
{
    // Taken before anything is read, so that a registration message can point to the start of the
    // block and not to where loading ended.
    const std::string where = reader.CurrentLexer().Location();
    eRefPtr<eEntity> entity;
    if (keyword == BlockEntity) {
        // The remap comes before the normalization, so a replacement name is normalized as well.
        std::string name = RemapItemName(reader.ReadString());
        IO::NormalizePath(name);
        eEntity* prototype = Entity::FindRawEntity(name);
        if (!prototype) {
            // An unknown entity costs just its own block: it is skipped and loading goes on. A
            // missing human model, further down, is fatal because soldiers read from the file
            // share that one model.
            Core::LogWarning("eSceneLoad", __LINE__, Core::format("can't spawn entity %1%") % name);
            reader.SkipBlock(true);
        } else {
            entity = eRefPtr<eEntity>::Adopt(static_cast<eEntity*>(prototype->Acquire(eResource::AcquireCopy)));
        }
    } else if (keyword == BlockHuman) {
        const eTag breed(RemapItemName(reader.ReadString()));
        // The file names the breed alone; the model comes from a registry value. If the key does
        // not exist, the name is empty and the lookup below decides.
        const eRegistryKey key(kHumanModelKey);
        std::string model = key.Exists() ? key.GetValue() : std::string();
        IO::NormalizePath(model);
        eEntity* prototype = Entity::FindRawEntity(model);
        if (!prototype)
            Core::RaiseFatalErrorFormat("eSceneLoad", __LINE__,
                                        Core::format("Can't spawn human model - %s") % model.c_str());
        entity = eRefPtr<eEntity>::Adopt(static_cast<eEntity*>(prototype->Acquire(eResource::AcquireCopy)));
        eHuman* human = dynamic_cast<eHuman*>(entity.Get());
        if (!human)
            Core::RaiseFatalErrorFormat("eSceneLoad", __LINE__,
                                        Core::format("Human model %s is not a human class") % model.c_str());
        human->AssignBreedName(breed);
        // A misspelt breed would otherwise leave a soldier without one in silence.
        if (!breed.IsEmpty() && !human->GetBreed())
            Core::LogWarning("eSceneLoad", __LINE__, Core::format("Human breed %1% not found") % breed.CStr());
    } else if (keyword == BlockLand) {
        CreateLand(false);
        // The land is not a copy of a prototype: it is created by the scene and then fetched, and
        // this reference shares it.
        entity = GetLandEntity();
    } else {
        reader.RaiseError("eSceneLoad", __LINE__, "unexpected token");
    }
    // Progress advances before the null test, so an entity that could not be made still counts as
    // a step.
    LoadingProgress().Step(Lang::GetText("loading/entities"), 1.0f);
    if (!entity)
        return;
    // The source is set before Load, so the entity already knows where it came from while its
    // block is read.
    entity->SetManager(GetLoadSource());
    // Lexer and cursor are remembered before Load moves on, because the land's description is cut
    // out of the raw text between here and the closing brace.
    eSDLLexer* lexer = &reader.CurrentLexer();
    const char* start = lexer->Cursor();
    entity->Load(reader);
    if (keyword == BlockLand) {
        // Up to the block's closing brace, which is left for the caller.
        reader.SkipBlock(false);
        // The two positions can be compared only within one buffer. If the reader has ended on
        // another lexer, or the start is no longer held, the description becomes empty. The cursor
        // stands past the brace, so one character is taken off.
        m_landText = &reader.CurrentLexer() == lexer && start && lexer->Holds(start) && lexer->Cursor() > start
                         ? LandDescription(start, lexer->Cursor() - 1)
                         : std::string();
        reader.UngetToken();
    }
    // An entity that could not be registered is finalized before its reference goes. The land is
    // exempt, as the scene still holds it.
    if (!RegisterEntity(*entity, true, where) && entity.Get() != GetLandEntity())
        entity->Finalize();
}

void eScene::ApplyLink(uint16_t id, const eLinkPath& path)
{
    // Links go through the linkToPlace hook, and without it nothing is linked. A missing entity is
    // logged, while a carrier path that does not resolve is passed over silently.
    eGameEntity* entity = FindEntityById(id);
    if (!entity) {
        Core::LogWarning("eSceneLoad", __LINE__, Core::format("Link failed: no entity to link %04x") % int(id));
        return;
    }
    int place = -1;
    eGameEntity* carrier = path.Resolve(true, &place);
    if (carrier && LinkServices().linkToPlace)
        LinkServices().linkToPlace(*entity, *carrier, place);
}

void eScene::ApplyPendingLinks()
{
    std::vector<ePendingLink> links;
    // Swapping empties the member before the loop, so each link is tried once and anything queued
    // meanwhile is not touched by this pass. File order is kept, so outer links should come before
    // those that depend on them.
    links.swap(m_pendingLinks);
    for (const ePendingLink& link : links)
        ApplyLink(link.entity, link.path);
}

void eScene::RestoreBoarders(const std::vector<eEntity*>& entities)
{
    for (eEntity* entity : entities)
        if (entity->GetKind() & eEntity::KindGameEntity) {
            Entity::eBoarder& boarder = static_cast<eGameEntity*>(entity)->GetBoarder();
            // A shared boarder does not belong to this entity alone, so restoring saved state into
            // it is left out.
            if (!boarder.IsShared())
                boarder.RestoreSaved();
        }
}

// May run several times: records whose path resolves are applied and dropped, the others wait for
// the next call. With final set, leftovers are reported once and discarded.
void eScene::ApplyPendingTags(bool final)
{
    std::vector<ePendingTags> left;
    for (ePendingTags& record : m_pendingTags) {
        if (eGameEntity* entity = record.path.Resolve(false))
            entity->SetTags(record.tags);
        else
            left.push_back(std::move(record));
    }
    m_pendingTags.swap(left);
    if (final && !m_pendingTags.empty()) {
        Core::LogWarning("eSceneLoad", __LINE__, "Not all entities will get their tags");
        m_pendingTags.clear();
    }
}

// Rolls the scene back to a mark taken earlier by cutting each list to its old length. This works
// because reading appends at the end. A list already shorter than its mark is left alone.
void eScene::DiscardReadSince(const eReadMark& mark)
{
    if (m_pendingLinks.size() > mark.links)
        m_pendingLinks.resize(mark.links);
    if (m_pendingTags.size() > mark.tags)
        m_pendingTags.resize(mark.tags);
    if (m_kept.size() > mark.kept)
        m_kept.erase(m_kept.begin() + std::ptrdiff_t(mark.kept), m_kept.end());
    if (m_entities.size() <= mark.entities)
        return;
    // With a mark of 10, a sort place of 10 is still valid as the end of the shortened list, while
    // 11 would lie beyond it and is reset.
    if (m_sortPlace != kNoPlace && m_sortPlace > mark.entities)
        m_sortPlace = kNoPlace;
    // The references move to a separate list first, so the scene's list is already short when
    // entities are finalized and unregistered. They stay alive until Reset, after both calls.
    std::vector<eRefPtr<eEntity>> removed(std::make_move_iterator(m_entities.begin() + std::ptrdiff_t(mark.entities)),
                                          std::make_move_iterator(m_entities.end()));
    m_entities.resize(mark.entities);
    for (eRefPtr<eEntity>& entity : removed) {
        entity->Finalize();
        RegisterEntity(*entity, false);
        entity.Reset();
    }
}

// Reads a link path and returns the entity it leads to. On null the rest of the block has been
// skipped, so callers must not read or skip again. On success the reader stands just after the
// path, at the block's own content.
eGameEntity* eScene::ReadLinkedEntity(eSDLReader& reader, bool wantActor)
{
    eLinkPath path;
    path.Read(reader);
    eGameEntity* entity = path.Resolve(false);
    if (!entity) {
        reader.SkipBlock(true);
        return nullptr;
    }
    if (wantActor && !(entity->GetKind() & eEntity::KindActor)) {
        Core::LogWarning("eSceneLoad", __LINE__,
                         Core::format("Unsupported entity type for link %s") % eEntity::GetDebugName(entity).c_str());
        reader.SkipBlock(true);
        return nullptr;
    }
    return entity;
}

void eScene::ReadInventory(eSDLReader& reader, eGameEntity& entity)
{
    static const eTag kind("inventory");
    Inventory::eManager* manager = Inventory::eManager::OfEntity(&entity);
    // The shared empty manager takes nothing: the entity gets its own.
    if (manager == &Inventory::eManager::SharedEmpty())
        manager = dynamic_cast<Inventory::eManager*>(entity.GetOrCreateExtender(kind));
    if (manager)
        manager->Load(reader);
    else
        reader.SkipBlock(true);
}

// Stores a block as raw text with its source, keyword and entity. For blocks tied to an entity the
// path has already been read, so the text begins after it.
void eScene::KeepBlock(int32_t keyword, eSDLReader& reader, eEntity* entity)
{
    eSDLLexer* lexer = &reader.CurrentLexer();
    const char* start = lexer->Cursor();
    reader.SkipBlock(false);
    eKeptBlock kept;
    // The source is kept with the text so that a later owner can still tell which file it came
    // from.
    kept.file = GetLoadSource();
    kept.keyword = keyword;
    kept.entity = entity;
    // The text as the file holds it, between where the block's own content
    // begins and its closing brace.
    if (&reader.CurrentLexer() == lexer && start && lexer->Holds(start) && lexer->Cursor() > start)
        kept.text = Trimmed(start, lexer->Cursor() - 1);
    // Skipping took the closing brace, so it is put back for the caller. The block is stored even
    // if its text could not be cut out and is empty.
    reader.UngetToken();
    m_kept.push_back(std::move(kept));
}

} // namespace Scene
