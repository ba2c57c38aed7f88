/*
 * Walks what the battle holds or has asked for and loads it ahead of use; a separate path reloads
 * bitmaps already in use. Preload gathers requests, follows what the scene's entities carry and
 * then works through the queue. PreloadEntity, PreloadInventory and PreloadStuff call one another,
 * so an item can lead to a model and that model to further items; the visited set ends such
 * chains. The queue, the visited set and the two pass markers are shared without locking, so the
 * calls belong on one thread. PreloadServices must be filled beforehand, or carried items and
 * scheme pictures are skipped.
 */
#include "scene/battle/eScenePreload.h"

#include "core/eAnsiCase.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eMainLoop.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "animation/eView.h"
#include "io/eResourceName.h"
#include "render/images/eBitmap.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eLoadingProgress.h"
#include "scene/eSceneItemRemap.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "units/inventory/eStuff.h"

#include <algorithm>

namespace Scene {

Core::eConsoleVarBool s_fullPreload("s_fullPreload", true, "preload the _x and _xx variants in a network game");

namespace {

// Built on first use, so a request can be queued before anything else here has run.
std::set<PreloadRequest>& Queue()
{
    static std::set<PreloadRequest> queue;
    return queue;
}

// The item kinds met in the current pass: filters that select each other
// are followed once.
std::set<const eStuff*>& Visited()
{
    static std::set<const eStuff*> visited;
    return visited;
}
bool g_inPass = false;
// Counts nested PreloadStuff calls. While it is above zero an inner call must not clear the
// visited set, or two kinds that select each other would recurse without end.
int g_stuffDepth = 0;

std::string Normal(std::string name)
{
    IO::NormalizePath(name);
    return name;
}

void Caching()
{
    LoadingProgress().Step(Lang::GetText("loading/caching"), 0.0f);
}

void PreloadCarried(const eStuff* stuff)
{
    PreloadStuff(stuff);
}

// Every view of the tree refreshed with the variant as texture modifier.
void RefreshWithVariant(eSkeleton& skeleton, const eTag& variant)
{
    // The modifier goes onto an acquired copy, which is released once its views are refreshed.
    eSkeleton* instance = static_cast<eSkeleton*>(skeleton.Acquire(eResource::AcquireCopy));
    if (!instance)
        return;
    instance->ApplyTexMod(variant, false);
    instance->SetOwner(skeleton.GetOwner());
    instance->RefreshViews();
    instance->Release();
}

void CollectBitmaps(eBone& bone, std::vector<eBitmap*>& bitmaps)
{
    for (const eBone::eViewEntry& entry : bone.GetViews())
        if (entry.view)
            entry.view->CollectBitmaps(bitmaps);
    for (eBone* child : bone.GetChildren())
        if (child)
            CollectBitmaps(*child, bitmaps);
}

} // namespace

// As the kind is not compared, a sound and an entity with one name and equal variants count as one
// request, and the set keeps the one inserted first.
bool PreloadRequest::operator<(const PreloadRequest& other) const
{
    if (name != other.name)
        return name < other.name;
    return variant.Str() < other.variant.Str();
}

void QueuePreload(const std::string& name, const eTag& variant)
{
    Queue().insert(PreloadRequest{name, variant, PreloadRequest::KindQueued});
}

void QueueEditorPreloads()
{
    QueuePreload(Normal(eRegistryKey("editor/human_model").GetValue()), eTag());
    QueuePreload(Normal(eRegistryKey("editor/view/cover").GetValue()), eTag());
    QueuePreload("human_for_cover", eTag());
    if (Core::IsNetworkGame())
        ReadPreloadList("/set/multiplayer/preload");
}

void ReadPreloadList(const std::string& path)
{
    if (!eSDLReader::FileExists(path))
        return;
    eSDLReader reader(path);
    while (!reader.Peek(SDL::kBlockEnd) && !reader.Peek(SDL::kEnd)) {
        int kind = PreloadRequest::KindEntity;
        if (reader.Peek(SDL::kIdentifier)) {
            // Only the word is dropped: a string following an unknown word is read on the next
            // turn as a bare string and queued as an entity.
            const std::string word = reader.ReadIdentifier(true);
            if (word == "sound")
                kind = PreloadRequest::KindSound;
            else if (word != "entity")
                continue;
        }
        if (!reader.Peek(SDL::kString)) {
            // Whatever is no string has to be consumed here, or the loop would look at the same
            // token forever.
            reader.ReadToken(0);
            continue;
        }
        Queue().insert(PreloadRequest{reader.ReadString(), eTag(), kind});
    }
}

const std::set<PreloadRequest>& PreloadQueue()
{
    return Queue();
}

void Preload()
{
    QueueEditorPreloads();
    // Sent before the queue is taken below, so requests added by listeners during the send still
    // belong to this pass.
    eEventMessage(kEventPreload).Send();
    Caching();
    const eSyncModeScope sync(true);
    // Over however the pass ends: a pass left marked would keep later
    // calls from starting afresh.
    struct ePass
    {
        ePass() { g_inPass = true; }
        ~ePass() { g_inPass = false; }
    } pass;
    Visited().clear();
    // The loops below walk this copy, so they do not depend on the scene's own list staying
    // unchanged while entities are loaded.
    std::vector<eEntity*> entities;
    if (eScene* scene = GetScene())
        for (const eRefPtr<eEntity>& entity : scene->GetEntities())
            entities.push_back(entity.Get());
    for (eEntity* entity : entities)
        PreloadInventory(entity);
    for (eEntity* entity : entities) {
        eSkeleton* skeleton = entity->GetSkeleton();
        // The entity's current texture modifier is handed on, so the network variants are
        // refreshed with the look it wears now.
        const eTag variant = skeleton ? skeleton->GetTexMod() : eTag();
        // The "_x" and "_xx" variants are preloaded only in a network game.
        if (Core::IsNetworkGame() && s_fullPreload.value)
            for (const char* suffix : {"_x", "_xx"})
                PreloadEntity(Normal(entity->GetDefinitionName() + suffix), variant);
        Caching();
    }
    // The set is moved out before the walk, so a request queued meanwhile cannot disturb the
    // iteration. The clear that follows is needed because a moved-from set has no guaranteed
    // content.
    const std::set<PreloadRequest> requests = std::move(Queue());
    Queue().clear();
    for (const PreloadRequest& request : requests) {
        if (request.kind == PreloadRequest::KindSound)
            Device::Sound::Preload(Normal(request.name));
        else
            PreloadEntity(Normal(request.name), request.variant);
    }
    // Requests that arrived while the queue was being worked through are discarded here, not kept
    // for the next pass.
    Queue().clear();
    Visited().clear();
}

void PreloadEntity(const std::string& name, const eTag& variant)
{
    eEntity* prototype = Entity::FindRawEntity(name);
    if (!prototype) {
        Core::LogWarning("eScenePreload", 237, Core::format("Can't preload the '%s' entity") % name.c_str());
        return;
    }
    // A missing skeleton skips the views alone; the inventory and the scheme picture are still
    // handled.
    if (eSkeleton* skeleton = prototype->GetSkeleton()) {
        if (variant.IsEmpty())
            skeleton->RefreshViews();
        else
            RefreshWithVariant(*skeleton, variant);
    }
    PreloadInventory(prototype);
    if (const eActor* actor = eActor::Cast(prototype))
        if (PreloadServices().schemeFolder) {
            std::string folder = PreloadServices().schemeFolder(*actor);
            if (!folder.empty()) {
                if (folder.back() != '/')
                    folder += '/';
                PreloadBitmap(folder + "scheme");
            }
        }
}

void PreloadStuff(const eStuff* stuff)
{
    if (!stuff)
        return;
    // Outside a pass every outermost call is a pass of its own.
    if (!g_inPass && g_stuffDepth == 0)
        Visited().clear();
    // The kind is marked before its model and filter are followed. If A selects B and B selects A,
    // the second arrival at A returns here.
    if (!Visited().insert(stuff).second)
        return;
    ++g_stuffDepth;
    if (!stuff->entityName.empty())
        PreloadEntity(stuff->entityName, eTag());
    // A kind without filter entries leads to no related kinds, so the registry walk is spared.
    if (stuff->filter.begin() != stuff->filter.end()) {
        // The registry may grow while kinds are preloaded: walk by index.
        const std::vector<eStuff*>& kinds = Stuff::Registered();
        for (size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i]->IsSelectedBy(stuff->filter))
                PreloadStuff(kinds[i]);
    }
    --g_stuffDepth;
}

void PreloadInventory(eEntity* entity)
{
    // The kind bit must be tested first, as the static cast below checks nothing itself.
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return;
    const eGameEntity& game = static_cast<const eGameEntity&>(*entity);
    if (PreloadServices().forEachCarried)
        PreloadServices().forEachCarried(game, &PreloadCarried);
    // An actor's weapon places hold no weapons until the weapons module
    // comes, so they report no item kinds yet.
}

void PreloadBitmap(const std::string& name)
{
    if (name.empty())
        return;
    eBitmap* bitmap = Bitmap::Get(name);
    if (!bitmap)
        return;
    // The upload works on the reference obtained above, which is given back right after.
    bitmap->Upload(kPreloadBitmapMode, true);
    bitmap->Release();
}

void LoadItemRemap()
{
    eManager* manager = Manager();
    ReadItemRemap(manager ? manager->GetLocation().FolderFile("remap.set") : std::string());
}

void ReloadSceneBitmaps()
{
    eScene* scene = GetScene();
    if (!scene)
        return;
    // The land goes through its own call, so duplicates are dropped within each of the two calls
    // but not across them.
    if (eEntity* land = GetLandEntity())
        ReloadBitmaps({land});
    std::vector<eEntity*> entities;
    for (const eRefPtr<eEntity>& entity : scene->GetEntities())
        entities.push_back(entity.Get());
    ReloadBitmaps(entities);
}

void ReloadBitmaps(const std::vector<eEntity*>& entities)
{
    std::vector<eBitmap*> bitmaps;
    for (eEntity* entity : entities)
        if (entity && entity->GetSkeleton())
            CollectBitmaps(*entity->GetSkeleton(), bitmaps);
    // Many views can share one bitmap. The linear search keeps the order of first meeting and
    // makes sure a shared bitmap is reloaded once per call.
    std::vector<eBitmap*> distinct;
    for (eBitmap* bitmap : bitmaps)
        if (std::find(distinct.begin(), distinct.end(), bitmap) == distinct.end())
            distinct.push_back(bitmap);
    for (eBitmap* bitmap : distinct) {
        if (bitmap->GetFlags() & eBitmap::Common) {
            Core::LogWarning("eScenePreload", 502,
                             Core::format("Skipped reloading of common bitmap '%s'") % bitmap->GetName().c_str());
            continue;
        }
        bitmap->Reload();
    }
}

ePreloadServices& PreloadServices()
{
    static ePreloadServices services;
    return services;
}

void RegisterPreload()
{
    s_fullPreload.Register();
}

} // namespace Scene
