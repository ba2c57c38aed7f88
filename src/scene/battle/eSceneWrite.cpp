// The scene file's writing side: which blocks the map, mission and game
// files of a save receive and in which order, which entities belong to
// which file, and the records (links, tags, inventories, brains, slicers)
// that follow the entities. Blocks whose owners are not built yet go back
// as they were read, beside the blocks the writers write.
#include "scene/battle/eScene.h"
#include "ai/paths/eCoverBase.h"
#include "ai/paths/eCoverCache.h"
#include "entity/extenders/eLandExtender.h"
#include "scene/battle/eEntityManager.h"
#include "scene/battle/eMessageHistory.h"
#include "scene/battle/eSceneStats.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanDyingQueues.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "data/eDDAService.h"
#include "data/eSDLWriter.h"
#include "data/eText.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/eEntityRaw.h"
#include "entity/extenders/eExtender.h"
#include "entity/eFXEntity.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "io/eIOStreamMemory.h"
#include "io/eResourceName.h"
#include "render/eCamera.h"
#include "scene/eLoadingProgress.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneFader.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneKeywords.h"
#include "scene/eSceneMusic.h"
#include "scene/eSceneParticles.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "units/sensing/eTimedMarks.h"
#include "units/weapons/eBullet.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryManager.h"
#include "units/actor/eSquad.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace Scene {

namespace {

constexpr uint32_t kMaskPlacement = 0x1;
constexpr uint32_t kMaskRunState = 0x2;
constexpr uint32_t kMaskManager = 0x10;
constexpr uint32_t kMaskPlaced = 0x40;
constexpr uint32_t kMaskSkeleton = 0x100;

struct eKeywordScope
{
    eSDLWriter& writer;
    eKeywordScope(eSDLWriter& w, eSDLKeywordList list) : writer(w) { writer.PushKeywords(list); }
    ~eKeywordScope() { writer.PopKeywords(); }
};

// The save-content mask put back however one entity's writing ends.
struct eMaskScope
{
    uint32_t saved = GetSaveContentMask();
    ~eMaskScope() { SetSaveContentMask(saved); }
};

eGameEntity* AsGame(eEntity* entity)
{
    return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

bool IsWritten(const eGameEntity* entity)
{
    return entity->HasGameFlag(eGameEntity::FlagStored);
}

void WriteId(eSDLWriter& writer, const eEntity& entity)
{
    writer.Apply(eSDLWriter::Hex);
    writer.WriteInteger(int32_t(uint16_t(entity.GetSlotId())));
}

// A block opened with the entity's id and a line break; the caller closes it.
void OpenIdBlock(eSDLWriter& writer, int32_t keyword, const eEntity& entity)
{
    writer.OpenBlock(keyword);
    WriteId(writer, entity);
    writer.Apply(eSDLWriter::EndLine);
}

// A human made from the human model is written by its breed, as a Human
// block makes it; one of its own definition (an officer) by that definition,
// or reading it back would lose what it is.
bool IsHumanModel(const eEntity& entity)
{
    if (!(entity.GetKind() & eEntity::KindHuman))
        return false;
    const eRegistryKey key("editor/human_model");
    std::string model = key.Exists() ? key.GetValue() : std::string();
    IO::NormalizePath(model);
    const eEntity* prototype = Entity::FindRawEntity(model);
    return prototype && prototype->GetDefinitionName() == entity.GetDefinitionName();
}

// The squads the filter picks (1 the named, into the mission file; 2 the
// unnamed, into the game file), the block dropped when none is written.
void WriteSquadsBlock(eSDLWriter& writer, int filter)
{
    writer.OpenBlock(BlockSquads);
    writer.MarkOptional();
    Actor::eSquad::SaveAll(writer, filter);
    writer.Apply(eSDLWriter::BlockEndLine);
}

} // namespace

void WriteKeptText(eSDLWriter& writer, const std::string& text)
{
    if (text.empty())
        return;
    writer.WriteWord(text.c_str());
    // A comment on the text's last line would take the closing brace with it.
    const size_t lastLine = text.rfind('\n');
    if (text.find(';', lastLine == std::string::npos ? 0 : lastLine) != std::string::npos)
        writer.Apply(eSDLWriter::EndLine);
}

// ---- what belongs where

bool eScene::BelongsToFile(const eEntity& entity, int fileMode)
{
    return fileMode == LoadMapFile ? entity.GetManager() == LoadMapFile : entity.GetManager() != LoadMapFile;
}

bool eScene::IsHeldPlacement(const eGameEntity& entity)
{
    const Entity::ePlaceLink& link = entity.GetPlaceLink();
    const int kind = link.GetKind();
    // A link that does not align leaves the placement where it was: the
    // carrier's bone cannot give it back after a load (a crewman hidden in
    // a cab keeps his own).
    if (kind == Entity::ePlaceLink::KindBoarding || kind == Entity::ePlaceLink::KindTowed || !link.IsAligned())
        return true;
    if (kind != Entity::ePlaceLink::KindAttached || !link.GetCarrier())
        return false;
    const Entity::ePlacer& placer = link.GetCarrier()->GetPlacer();
    const int place = placer.FindPlaceOfOccupant(entity);
    return place >= 0 && size_t(place) < placer.GetPlaces().size() &&
           (placer.GetPlaces()[size_t(place)].flags & 0x80) != 0;
}

bool eScene::HasLinksOrTags(const eGameEntity& entity)
{
    return !entity.GetPlaceLink().GetLinked().empty() || !entity.GetTags().IsEmpty();
}

const eTag& eScene::GetEnvironment() const
{
    return Environment::Presets().current;
}

bool eScene::HasOwnState(eGameEntity& entity)
{
    if (HasLinksOrTags(entity))
        return true;
    IO::eMemoryStream scratch;
    {
        eSDLWriter writer(scratch);
        entity.Save(writer, int(GetSaveContentMask()));
        writer.PushKeywords(SceneFileKeywords());
        WriteInventory(writer, entity);
        writer.Close();
    }
    // The entity writer always opens its TexMod block: left empty it says
    // nothing of the entity's own.
    std::string text(reinterpret_cast<const char*>(scratch.GetData()), size_t(scratch.GetLength()));
    for (size_t at = text.find("{TexMod}"); at != std::string::npos; at = text.find("{TexMod}"))
        text.erase(at, 8);
    return text.find_first_not_of(" \t\r\n") != std::string::npos;
}

// ---- link paths

eLinkPath eLinkPath::FromEntity(const eGameEntity& entity, bool fromItself)
{
    eLinkPath path;
    const eGameEntity* current = &entity;
    bool first = true;
    std::vector<eTag> names;
    while (eGameEntity* carrier = current->GetPlaceLink().GetCarrier()) {
        if (IsWritten(current) && !(first && fromItself))
            break;
        first = false;
        const Entity::ePlacer& placer = carrier->GetPlacer();
        const int place = placer.FindPlaceOfOccupant(*current);
        if (place >= 0 && size_t(place) < placer.GetPlaces().size())
            names.push_back(placer.GetPlaces()[size_t(place)].name);
        current = carrier;
    }
    path.root = uint16_t(current->GetSlotId());
    path.places.assign(names.rbegin(), names.rend());
    return path;
}

void eLinkPath::Write(eSDLWriter& writer) const
{
    if (places.empty()) {
        writer.Apply(eSDLWriter::Hex);
        writer.WriteInteger(root);
        return;
    }
    writer.Apply(eSDLWriter::BlockStart);
    writer.Apply(eSDLWriter::Hex);
    writer.WriteInteger(root);
    for (const eTag& name : places)
        writer.WriteTag(name);
    writer.Apply(eSDLWriter::BlockEnd);
}

// ---- entities

bool eScene::WriteEntity(eSDLWriter& writer, eEntity& entity, int fileMode)
{
    if (!entity.IsStoreable() || entity.IsDead())
        return false;
    eGameEntity* game = AsGame(&entity);
    if (!BelongsToFile(entity, fileMode))
        return fileMode == LoadMissionFile && game && HasLinksOrTags(*game);
    LoadingProgress().Step(Lang::GetText("storing/entities"), 1.0f);
    const eMaskScope mask;
    // Reading the file gives its entities the file's origin; one made in
    // play (origin 0) but kept in the mission file carries its own.
    if (entity.GetManager() != fileMode)
        SetSaveContentMask(GetSaveContentMask() | kMaskManager);
    if (game && game->IsLinked()) {
        uint32_t value = GetSaveContentMask() | kMaskPlaced;
        if (!IsHeldPlacement(*game))
            value &= ~kMaskPlacement;
        SetSaveContentMask(value);
        if (!HasOwnState(*game))
            return false;
    }
    if ((entity.GetKind() & eEntity::KindHuman) &&
        (!game || game->GetPlaceLink().GetKind() != Entity::ePlaceLink::KindBoarding))
        SetSaveContentMask(GetSaveContentMask() & ~kMaskSkeleton);
    if (IsHumanModel(entity)) {
        const eHuman& human = static_cast<const eHuman&>(entity);
        writer.OpenBlock(BlockHuman);
        writer.WriteTag(human.GetBreedName());
    } else {
        writer.OpenBlock(BlockEntity);
        writer.WriteString(entity.GetDefinitionName());
    }
    WriteId(writer, entity);
    writer.Apply(eSDLWriter::EndLine);
    entity.Save(writer, int(GetSaveContentMask()));
    if (game)
        game->SetStoredMark(true);
    writer.Apply(eSDLWriter::BlockEndLine);
    return true;
}

void eScene::WriteEntities(eSDLWriter& writer, const std::vector<eEntity*>& list, int fileMode)
{
    const eKeywordScope scope(writer, SceneFileKeywords());
    std::vector<eGameEntity*> collected;
    for (eEntity* entity : list)
        if (WriteEntity(writer, *entity, fileMode))
            if (eGameEntity* game = AsGame(entity))
                collected.push_back(game);
    WriteEntityRecords(writer, collected, fileMode);
    for (eGameEntity* entity : collected)
        entity->SetStoredMark(false);
}

void eScene::WriteEntities(eSDLWriter& writer, int fileMode)
{
    std::vector<eEntity*> list;
    list.reserve(m_entities.size());
    for (const eRefPtr<eEntity>& entity : m_entities)
        list.push_back(entity.Get());
    WriteEntities(writer, list, fileMode);
}

void eScene::WriteLink(eSDLWriter& writer, const eGameEntity& entity)
{
    const Entity::ePlaceLink& link = entity.GetPlaceLink();
    switch (link.GetKind()) {
    case Entity::ePlaceLink::KindPlace:
    case Entity::ePlaceLink::KindHidden:
    case Entity::ePlaceLink::KindAttached:
        writer.OpenBlock(BlockLink);
        WriteId(writer, entity);
        eLinkPath::FromEntity(entity, true).Write(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
        break;
    case Entity::ePlaceLink::KindTowed:
        writer.OpenBlock(BlockLinkTrailer);
        WriteId(writer, entity);
        WriteId(writer, *link.GetCarrier());
        writer.Apply(eSDLWriter::BlockEndLine);
        break;
    default:
        break;
    }
}

void eScene::WriteInventory(eSDLWriter& writer, eGameEntity& entity)
{
    Inventory::eManager* manager = Inventory::eManager::OfEntity(&entity);
    if (manager->IsEmpty())
        return;
    const eEntity* raw = Entity::FindRawEntity(entity.GetDefinitionName());
    const eGameEntity* definition = raw && (raw->GetKind() & eEntity::KindGameEntity)
                                        ? static_cast<const eGameEntity*>(raw)
                                        : nullptr;
    Inventory::eManager* prototype = definition ? Inventory::eManager::OfEntity(definition) : nullptr;
    OpenIdBlock(writer, BlockInventory, entity);
    writer.MarkOptional();
    manager->Write(writer, prototype && prototype != manager ? prototype : nullptr);
    writer.Apply(eSDLWriter::BlockEndLine);
}

void eScene::WriteKeptRecords(eSDLWriter& writer, const eEntity& entity, int32_t keyword, int fileMode)
{
    for (const eKeptBlock& kept : m_kept) {
        if (kept.keyword != keyword || kept.entity.Get() != &entity || (fileMode >= 0 && kept.file != fileMode))
            continue;
        // A Slicer's state follows its id on the same line.
        if (keyword == BlockSlicer) {
            writer.OpenBlock(keyword);
            WriteId(writer, entity);
        } else {
            OpenIdBlock(writer, keyword, entity);
        }
        writer.MarkOptional();
        WriteKeptText(writer, kept.text);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

void eScene::WriteEntityRecords(eSDLWriter& writer, const std::vector<eGameEntity*>& collected, int fileMode)
{
    for (eGameEntity* entity : collected) {
        if (!BelongsToFile(*entity, fileMode))
            continue;
        // Those in places go in the carrier's place order, not the order
        // they were linked in: a loaded game links them in file order and
        // must write the same file. Trailers and parts keep their slots.
        std::vector<eGameEntity*> carried = entity->GetPlaceLink().GetLinked();
        const Entity::ePlacer& placer = entity->GetPlacer();
        std::vector<size_t> slots;
        std::vector<eGameEntity*> seated;
        for (size_t i = 0; i < carried.size(); ++i)
            if (placer.FindPlaceOfOccupant(*carried[i]) >= 0) {
                slots.push_back(i);
                seated.push_back(carried[i]);
            }
        std::stable_sort(seated.begin(), seated.end(), [&placer](const eGameEntity* a, const eGameEntity* b) {
            return placer.FindPlaceOfOccupant(*a) < placer.FindPlaceOfOccupant(*b);
        });
        for (size_t i = 0; i < slots.size(); ++i)
            carried[slots[i]] = seated[i];
        for (eGameEntity* linked : carried)
            if (IsWritten(linked))
                WriteLink(writer, *linked);
        const eGameEntity* carrier = entity->GetPlaceLink().GetCarrier();
        if (carrier && !IsWritten(carrier))
            WriteLink(writer, *entity);
    }
    if (fileMode == LoadMissionFile)
        for (eGameEntity* entity : collected) {
            if (entity->GetTags().IsEmpty())
                continue;
            writer.OpenBlock(BlockTags);
            entity->GetTags().Write(writer);
            eLinkPath::FromEntity(*entity, false).Write(writer);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    for (eGameEntity* entity : collected)
        if (BelongsToFile(*entity, fileMode))
            WriteInventory(writer, *entity);
    if (GetSaveContentMask() & kMaskRunState)
        for (eGameEntity* entity : collected) {
            eActor* actor = eActor::Cast(entity);
            if (!actor)
                continue;
            if (!actor->GetBrain()) {
                WriteKeptRecords(writer, *entity, BlockBrain, fileMode);
                continue;
            }
            OpenIdBlock(writer, BlockBrain, *entity);
            writer.MarkOptional();
            actor->SaveBrain(writer);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    static const eTag slicer("slicer");
    for (eGameEntity* entity : collected)
        if (BelongsToFile(*entity, fileMode) && entity->FindExtender(slicer))
            WriteKeptRecords(writer, *entity, BlockSlicer, fileMode);
}

// ---- the three files

void eScene::WriteKeptBlocks(eSDLWriter& writer, int file, int32_t keyword, bool lineBreak)
{
    for (const eKeptBlock& kept : m_kept) {
        if (kept.file != file || kept.keyword != keyword || kept.entity.Get())
            continue;
        writer.OpenBlock(keyword);
        if (lineBreak)
            writer.Apply(eSDLWriter::EndLine);
        writer.MarkOptional();
        WriteKeptText(writer, kept.text);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

void eScene::WriteHelpersBlock(eSDLWriter& writer, int part)
{
    if (!HelperSections().write)
        return;
    writer.OpenBlock(BlockHelpers);
    writer.Apply(eSDLWriter::EndLine);
    writer.MarkOptional();
    HelperSections().write(writer, part);
    writer.Apply(eSDLWriter::BlockEndLine);
}

void eScene::WriteMapFile(eSDLWriter& writer)
{
    const eKeywordScope scope(writer, SceneFileKeywords());
    // The map file is read first: its entities' time left (interaction
    // delays, fuses) counts from the saved time, not from the 0 a load
    // starts the clock at. The mission file's block sets it again.
    if (IsStarted()) {
        writer.OpenBlock(BlockQuant);
        writer.Apply(eSDLWriter::EndLine);
        writer.MarkOptional();
        eQuantControl::Instance().WriteClock(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (!m_entities.empty()) {
        eGameEntity* first = AsGame(m_entities.front().Get());
        if (first && Entity::eLandExtender::OfEntity(first)) {
            first->SetStoreable(false);
            writer.OpenBlock(BlockLand);
            writer.Apply(eSDLWriter::EndLine);
            writer.MarkOptional();
            // The map's own description first (its mesh, which the state
            // below never holds), then the state after the mark.
            if (!m_landText.empty()) {
                writer.WriteWord(m_landText.c_str());
                writer.Apply(eSDLWriter::EndLine);
            }
            writer.WriteWord(kLandStateMark);
            writer.Apply(eSDLWriter::EndLine);
            first->WriteDescription(writer, first, GetSaveContentMask());
            writer.PushKeywords(eGameEntity::GameKeywords());
            first->SaveGameEntityPart(writer, first);
            writer.PopKeywords();
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    }
    writer.OpenBlock(BlockClips);
    writer.Apply(eSDLWriter::EndLine);
    writer.MarkOptional();
    DDA::SaveAll(Clippers(), writer);
    writer.Apply(eSDLWriter::BlockEndLine);
    WriteEntities(writer, LoadMapFile);
    WriteHelpersBlock(writer, 1);
}

bool eScene::IsWrittenBySave(const eEntity& entity)
{
    return entity.IsStoredAndLive();
}

eUnsavedIds eScene::UnsavedIds() const
{
    eUnsavedIds unsaved;
    const int32_t now = ::GetGameTime();
    for (const eRefPtr<eEntity>& entity : m_entities) {
        // The land comes back with the map's own block.
        if (IsWrittenBySave(*entity) || entity.Get() == GetLandEntity())
            continue;
        const uint16_t id = uint16_t(entity->GetSlotId());
        if (id != kNoEntityId) {
            // A dead one goes at the next sweep; an effect when its time is up.
            int32_t end = -1;
            if (entity->IsDead())
                end = now;
            else if (const eFXEntity* effect = dynamic_cast<const eFXEntity*>(entity.Get());
                     effect && !effect->IsEditorEffect() && !effect->GetDefinitionName().empty())
                end = effect->ExpectedEnd(now);
            unsaved.entities.push_back({id, end});
        }
        if (entity->GetKind() & eEntity::KindActor) {
            const eActor& actor = static_cast<const eActor&>(*entity);
            // A dead one with its release mark gives its id back at the sweep.
            if (!(entity->IsDead() && actor.HasActorFlag(eActor::FlagReleaseMark)))
                unsaved.actors.push_back(actor.GetActorId());
            else if (FindActorById(actor.GetActorId()) == &actor)
                unsaved.releasedActors.push_back({actor.GetActorId(), now});
        }
    }
    return unsaved;
}

void eScene::WriteMissionFile(eSDLWriter& writer)
{
    const eKeywordScope scope(writer, SceneFileKeywords());
    if (IsStarted()) {
        writer.OpenBlock(BlockQuant);
        writer.Apply(eSDLWriter::EndLine);
        writer.MarkOptional();
        eQuantControl::Instance().Write(writer);
        // Counted in quants too: which ids play hands out next.
        if (GetSaveContentMask() & SaveGameState) {
            WriteIdState(writer, UnsavedIds());
            Human::WriteDyingQueues(writer);
            Cover::eCache::Get().WriteState(writer);
        }
        writer.Apply(eSDLWriter::BlockEndLine);
        if (!Clippers().ForAllName().IsEmpty()) {
            writer.OpenBlock(BlockClipForAll);
            writer.WriteTag(Clippers().ForAllName());
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    }
    WriteEntities(writer, LoadMissionFile);
    // The preset in force, which the mission command may have changed since the load.
    Environment::WriteEnvironmentBlock(writer);
    if (std::fabs(GetAzimuth()) >= 0.00001f) {
        writer.OpenBlock(BlockAzimuth);
        writer.WriteFloat(GetAzimuth());
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (GetMapOrientation() != 0) {
        writer.OpenBlock(BlockMapOrientation);
        writer.WriteInteger(GetMapOrientation());
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // The sensor state is not built yet: each actor's read Sensor block goes back.
    if (GetSaveContentMask() & kMaskRunState)
        for (const auto& [id, actor] : ActorsById())
            WriteKeptRecords(writer, *actor, BlockSensor, -1);
    WriteHelpersBlock(writer, 2);
    writer.OpenBlock(BlockPlayers);
    writer.MarkOptional();
    WritePlayers(writer);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.OpenBlock(BlockFog);
    writer.WriteInteger(GetFogMode() ? 1 : 0);
    // The refresh's next deadline: a load that armed it anew would draw its phase.
    if (m_fogRefresh.IsArmed())
        writer.WriteInteger(m_fogRefresh.GetDeadline());
    writer.Apply(eSDLWriter::BlockEndLine);
    // The entities' quants run in the active list's order, which is the
    // order they came to want quants in, not the order a load spawns them in.
    if (GetSaveContentMask() & SaveGameState) {
        writer.OpenBlock(BlockActive);
        writer.MarkOptional();
        for (const eEntity* entity : m_active)
            if (entity && entity->IsStoreable())
                writer.WriteInteger(uint16_t(entity->GetSlotId()));
        writer.Apply(eSDLWriter::BlockEndLine);
        // The grenade and lost-unit marks, after the entities they name.
        writer.OpenBlock(BlockMarks);
        writer.Apply(eSDLWriter::EndLine);
        writer.MarkOptional();
        Actor::SaveMarks(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (const Entity::eManager* manager = Entity::GetEntityManager()) {
        writer.OpenBlock(BlockEntityManager);
        writer.MarkOptional();
        manager->WriteSceneBlock(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    } else {
        WriteKeptBlocks(writer, LoadMissionFile, BlockEntityManager);
    }
    // Always written, also for an empty base.
    writer.OpenBlock(BlockCovers);
    writer.Apply(eSDLWriter::EndLine);
    Cover::eCoverBase::Get().Save(writer);
    writer.Apply(eSDLWriter::BlockEndLine);
    WriteSquadsBlock(writer, 1);
}

void eScene::WriteGameFile(eSDLWriter& writer)
{
    const eKeywordScope scope(writer, SceneFileKeywords());
    if (Render::CurrentCamera) {
        eCameraState camera;
        camera.Capture();
        writer.OpenBlock(BlockCamera);
        DDA::SaveAll(camera, writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (ControlSection().write) {
        writer.OpenBlock(BlockControl);
        writer.Apply(eSDLWriter::EndLine);
        writer.MarkOptional();
        ControlSection().write(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    } else {
        WriteKeptBlocks(writer, LoadGameFile, BlockControl);
    }
    WriteSquadsBlock(writer, 2);
    const eGameProgress& progress = GameProgress();
    if (progress.result != 0 || progress.status != 0) {
        writer.OpenBlock(BlockGameProgress);
        writer.WriteInteger(progress.result);
        writer.WriteInteger(progress.status);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (GetTimerEnd() != 0) {
        writer.OpenBlock(BlockTimer);
        writer.WriteInteger(GetTimerEnd());
        writer.WriteString(GetTimerCaption());
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (!GetObjectiveCaption().empty()) {
        writer.OpenBlock(BlockObjectiveProgress);
        writer.WriteInteger(GetObjectiveCounter());
        writer.WriteString(GetObjectiveCaption());
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    WriteMusicBlock(writer);
    if (GetCurrentObjective() >= 0) {
        writer.OpenBlock(BlockCurrentObjective);
        writer.WriteInteger(GetCurrentObjective());
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (HelperSections().writeThreads) {
        writer.OpenBlock(BlockThreads);
        writer.Apply(eSDLWriter::EndLine);
        writer.MarkOptional();
        HelperSections().writeThreads(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    } else {
        WriteKeptBlocks(writer, LoadGameFile, BlockThreads);
    }
    // Empty without projectiles and with their ids at the start.
    writer.OpenBlock(BlockBullets);
    writer.Apply(eSDLWriter::EndLine);
    writer.MarkOptional();
    Actor::eBullet::SaveAll(writer);
    writer.Apply(eSDLWriter::BlockEndLine);
    WriteDamagesBlock(writer);
    WriteParticleBlock(writer);
    writer.OpenBlock(BlockMessageHistory);
    writer.MarkOptional();
    DDA::SaveAll(MessageHistory(), writer);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.OpenBlock(BlockStatistics);
    writer.MarkOptional();
    Stats::GetCollector().Write(writer);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.OpenBlock(BlockFader);
    writer.MarkOptional();
    Fader::Write(writer);
    writer.Apply(eSDLWriter::BlockEndLine);
}

} // namespace Scene
