/*
 * Turns entities into text under a slot name, holds that text in memory during the mission and
 * reads it back into a later scene. Store serialises at the moment of the call, OnEvent decides
 * whether WriteFile puts the slots on disk before they are dropped, and Load finds the wanted
 * block and hands it to Restore, which hides, spawns, links and tags what it read. WriteFile and
 * Load both name the file through CarryOverFile, so a change to its rules affects both sides.
 * Storing and restoring also switch settings that other saving and loading code shares.
 */
#include "scene/battle/eCarryOver.h"

#include "entity/eEntityInactive.h"

#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "io/eIOStreamFile.h"
#include "io/eIOStreamMemory.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "profile/eProfiles.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneKeywords.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"

#include <algorithm>

namespace Scene {

namespace {

// Null before CreateCarryOverStorage and after DestroyCarryOverStorage.
std::unique_ptr<eCarryOverStorage> g_storage;

constexpr uint32_t kRunningGameMask = 0x12F;

void Warn(int line, const std::string& text)
{
    Core::LogWarning("eCarryOver", line, text);
}

bool ValidComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// The entity and, depth first, what sits in its places; "no_carryover"
// leaves an entity behind with everything it carries.
void Collect(eEntity* entity, std::vector<eEntity*>& list)
{
    static const eTag kept("no_carryover");
    eGameEntity* game = (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
    if (game && game->GetTags().Contains(kept))
        return;
    // An entity passed in directly and also carried by another is listed once, at its first place;
    // a carrier comes before what it carries unless that was listed earlier.
    if (std::find(list.begin(), list.end(), entity) == list.end())
        list.push_back(entity);
    if (game)
        for (eGameEntity* carried : game->GetPlaceLink().GetLinked())
            Collect(carried, list);
}

// The member initialiser reads the old source before the constructor body sets the new one. The
// destructor puts it back even when a read error is thrown through the scope.
struct eLoadSourceScope
{
    int saved = GetLoadSource();
    explicit eLoadSourceScope(int source) { SetLoadSource(source); }
    ~eLoadSourceScope() { SetLoadSource(saved); }
};

} // namespace

// The callback stays null until someone installs it, so WriteFile and Load test the pointer before
// calling it.
eCarryOverServices& CarryOverServices()
{
    static eCarryOverServices services;
    return services;
}

std::string CarryOverFile(const std::string& missionPath)
{
    const User::eProfile* profile = User::GetCurrentProfile();
    if (!profile)
        return std::string();
    std::string path = missionPath;
    // Only one trailing slash is dropped: "camp/m1/" becomes "camp/m1", while "camp//" still ends
    // in an empty name and is refused below.
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    // Each name of the path is one folder or file name: nothing may lead
    // out of the profile.
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!ValidComponent(part)) {
            Warn(__LINE__, (Core::format("Carry over : mission path \"%1%\" refused") % missionPath).str());
            return std::string();
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return profile->GetPath("carryover/" + path);
}

eCarryOverStorage::eCarryOverStorage()
{
    Subscribe(kEventSceneEnding);
    Subscribe(kEventGameOver);
}

eCarryOverStorage::~eCarryOverStorage()
{
    Clear();
}

void eCarryOverStorage::OnEvent(eEventMessage& message)
{
    // WriteFile has to run before Clear, which frees the text it writes. A scene that ends without
    // a game over drops its slots without writing them.
    if (message.id == kEventGameOver) {
        // Parameter b is the won flag; a lost mission carries nothing over.
        if (message.b != 0)
            WriteFile();
        Clear();
    } else if (message.id == kEventSceneEnding) {
        Clear();
    }
}

void eCarryOverStorage::Clear()
{
    m_slots.clear();
}

void eCarryOverStorage::Store(const eTag& slot, const std::vector<eEntity*>& entities)
{
    if (IsNetworkGame())
        return;
    if (entities.empty()) {
        Warn(__LINE__, (Core::format("Carry over : no entities in slot \"%1%\"") % slot.CStr()).str());
        return;
    }
    // The first Store under a name wins; a second one leaves the stored text untouched.
    for (const eSlot& stored : m_slots)
        if (stored.name == slot) {
            Warn(__LINE__, (Core::format("Carry over : slot \"%1%\" already filled") % slot.CStr()).str());
            return;
        }
    eScene* scene = GetScene();
    if (!scene)
        return;
    std::vector<eEntity*> list;
    for (eEntity* entity : entities)
        if (entity)
            Collect(entity, list);
    // The list can be empty here, when every entity passed was null or tagged "no_carryover"; the
    // slot is then stored without entities and its name still counts as filled.
    auto data = std::make_unique<IO::eMemoryStream>(256);
    {
        // Written as a save of the running game writes them: with placements.
        const uint32_t mask = GetSaveContentMask();
        SetSaveContentMask(kRunningGameMask);
        eSDLWriter writer(*data);
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteString(slot.Str());
        writer.Apply(eSDLWriter::EndLine);
        // Restore sets the same LoadMissionFile as its load source; the two must be changed
        // together.
        scene->WriteEntities(writer, list, LoadMissionFile);
        writer.Apply(eSDLWriter::BlockEndLine);
        writer.Close();
        SetSaveContentMask(mask);
    }
    // The slot is added only once its text is complete, so WriteFile does not meet a half-written
    // one.
    m_slots.push_back({slot, std::move(data)});
}

bool eCarryOverStorage::WriteFile()
{
    // With nothing stored this is a success, and no file is opened or truncated.
    if (m_slots.empty())
        return true;
    eMissionLocation location;
    const bool known = CarryOverServices().currentMission && CarryOverServices().currentMission(location);
    if (!known || !location.hasParent) {
        Warn(__LINE__, "Carry over : can't store slots");
        return false;
    }
    const std::string path = CarryOverFile(location.path);
    if (path.empty())
        return false;
    IO::System::CreatePath(IO::SplitPath(IO::ExpandPath(path), IO::SPLIT_FOLDER));
    try {
        // While the trap lives, a fatal error arrives as an exception and is caught below, so a
        // failed write ends in a warning.
        const Core::eFatalErrorTrap trap;
        std::unique_ptr<IO::eStream> file =
            IO::Repository::Open(path, IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_THROW);
        // The blocks simply follow one another in the file, which is the sequence Load walks
        // through.
        for (const eSlot& slot : m_slots)
            file->Write(slot.data->GetData(), size_t(slot.data->GetLength()));
        auto* disk = dynamic_cast<IO::eFileStream*>(file.get());
        file->Flush();
        // Closing comes before success is reported, so an error that shows only then is still
        // noticed. For a stream that is not a disk file, HasError alone decides.
        if ((disk && !disk->Close()) || file->HasError()) {
            Warn(__LINE__, (Core::format("Carry over : \"%1%\" not written") % path).str());
            return false;
        }
    } catch (const Core::eTrappedError& error) {
        Warn(__LINE__, (Core::format("Carry over : \"%1%\" not written: %2%") % path % error.what()).str());
        return false;
    }
    return true;
}

bool eCarryOverStorage::Load(const eTag& slot)
{
    if (IsNetworkGame())
        return true;
    eMissionLocation location;
    const bool known = CarryOverServices().currentMission && CarryOverServices().currentMission(location);
    if (!known || !location.hasParent) {
        Warn(__LINE__, "Carry over : invalid mission location");
        return false;
    }
    if (location.previousPath.empty()) {
        Warn(__LINE__, "Carry over : can't load slots for first mission in campaign");
        return false;
    }
    const std::string path = CarryOverFile(location.previousPath);
    if (path.empty() || !IO::Repository::Exists(path)) {
        Warn(__LINE__,
             (Core::format("Carry over : can't load slots for mission : \"%1%\"") % location.previousName).str());
        return false;
    }
    if (!GetScene())
        return false;
    // Ids the slot renumbers are its own: no reference read before or after
    // follows them.
    struct eRemapScope
    {
        eRemapScope() { ClearIdRemaps(); }
        ~eRemapScope() { ClearIdRemaps(); }
    } remaps;
    // The slot's physics entries are keyed by the ids it was written with:
    // they must neither merge into a later load's nor take up an earlier one's.
    const eGameEntity::eRestoredLoadScope restored;
    const eScene::eReadMark mark = GetScene()->MarkRead();
    // True only while Restore runs. An exception skips the line that resets it, so the handler can
    // tell a half-read slot from damage elsewhere. If slot A was restored and a later slot B is
    // damaged, A's units stay in the scene although Load returns false.
    bool restoring = false;
    try {
        // A damaged file stops this load, never the game.
        const Core::eFatalErrorTrap trap;
        eSDLReader reader(path);
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            const eTag name(reader.ReadString());
            if (name == slot) {
                restoring = true;
                Restore(slot, reader);
                restoring = false;
            } else
                reader.SkipBlock(true);
            reader.ReadBlockEnd();
        }
    } catch (const Core::eTrappedError& error) {
        Warn(__LINE__, (Core::format("Carry over : \"%1%\" skipped: %2%") % path % error.what()).str());
        // The units of a slot read half way leave again, unspawned.
        if (restoring)
            GetScene()->DiscardReadSince(mark);
        return false;
    }
    return true;
}

void eCarryOverStorage::Restore(const eTag& slot, eSDLReader& reader)
{
    eScene& scene = *GetScene();
    // New entities are recognised by their position: with 40 in the scene and 3 read from the
    // slot, indices 40 to 42 are the carried ones. This relies on reading to append and not to
    // reorder.
    const size_t first = scene.GetEntities().size();
    {
        const eLoadSourceScope source(LoadMissionFile);
        reader.PushKeywords(SceneFileKeywords());
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            scene.ReadBlock(reader.ReadKeyword(), reader);
            reader.ReadBlockEnd();
        }
        reader.PopKeywords();
    }
    // Collected before spawning, so anything that spawning might append is not taken for part of
    // the slot.
    std::vector<eEntity*> added;
    for (size_t i = first; i < scene.GetEntities().size(); ++i)
        added.push_back(scene.GetEntities()[i].Get());
    // Hidden before SpawnEntities, so they are already inactive when they spawn.
    for (eEntity* entity : added)
        if (!entity->IsInactive())
            entity->SetInactive(true);
    // They carry their run-time state, as a saved game does: no second spawn event.
    {
        const eSavedGameLoadScope savedLoad(true);
        scene.SpawnEntities(added);
    }
    // A body left behind in the last mission is not at rest on a carried one:
    // its old id, which the resting list names, may be a resident's here.
    for (eEntity* entity : added)
        if (entity->GetKind() & eEntity::KindGameEntity)
            static_cast<eGameEntity&>(*entity).KeepRestingEntitiesAmong(added);
    // Links have to be in place before the loop below asks IsLinked, or carried items would be
    // treated as units of their own.
    scene.ApplyPendingLinks();
    eScene::RestoreBoarders(added);
    scene.ApplyPendingTags(true);
    const eTag named("slot_" + slot.Str());
    for (eEntity* entity : added) {
        if (!(entity->GetKind() & eEntity::KindGameEntity)) {
            Warn(__LINE__, "Carry over : non - game_entity object");
            continue;
        }
        eGameEntity& game = static_cast<eGameEntity&>(*entity);
        // A linked entity comes along with its carrier, so only the outermost ones get the slot's
        // tag. For slot "alpha" that tag is "slot_alpha".
        if (game.IsLinked())
            continue;
        Helper::SetEntityInactive(&game, true);
        // This is a copy, so the new tag takes effect only through SetTags.
        eTags tags = game.GetTags();
        if (!tags.Contains(named))
            tags.Insert(named);
        game.SetTags(tags);
    }
}

// A further call replaces the store, and slots not yet written go with the old one.
void CreateCarryOverStorage()
{
    g_storage = std::make_unique<eCarryOverStorage>();
}

void DestroyCarryOverStorage()
{
    g_storage.reset();
}

eCarryOverStorage* CarryOverStorage()
{
    return g_storage.get();
}

} // namespace Scene
