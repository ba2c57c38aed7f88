// The preload pass after a mission's load phases, and the map's item remap.
//
// Preload makes resident what the battle will soon spawn or show: the item
// kinds every entity of the scene carries (their world models and, through
// their tag filters, related kinds), the editors' models and whatever was
// queued, under the loading caption "loading/caching". Requests are held
// once in an ordered queue (name, then variant; the kind takes no part) that
// a pass fills and empties. Item kinds whose filters select each other are
// visited once per pass. ReloadSceneBitmaps reloads the scene's entity
// bitmaps in place after the texture settings change, leaving the bitmaps
// of common textures alone. Main thread, inside the mission load.
#pragma once

#include "core/eTag.h"

#include <set>
#include <string>
#include <vector>

class eActor;
class eEntity;
class eGameEntity;
class eStuff;
namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Scene {

struct PreloadRequest
{
    enum eKind : int { KindEntity = 0, KindSound = 1, KindQueued = 2 };

    std::string name;
    eTag variant;
    int kind = KindQueued;

    bool operator<(const PreloadRequest& other) const;
};

void Preload();
void QueuePreload(const std::string& name, const eTag& variant);
void QueueEditorPreloads();
// A list of entries ("entity" or "sound" and a string; a bare string is an
// entity; another word is dropped) until the closing brace or the end.
void ReadPreloadList(const std::string& path);
const std::set<PreloadRequest>& PreloadQueue();

void PreloadEntity(const std::string& name, const eTag& variant);
void PreloadStuff(const eStuff* stuff);
void PreloadInventory(eEntity* entity);
void PreloadBitmap(const std::string& name);

// The remap of the scene manager's map ("remap.set" in its folder).
void LoadItemRemap();

void ReloadSceneBitmaps();
void ReloadBitmaps(const std::vector<eEntity*>& entities);

// What the preload reads of the modules above it and of those not built
// yet; each entry not installed gives nothing.
struct ePreloadServices
{
    // The folder of an actor's interface scheme pictures; empty without one.
    std::string (*schemeFolder)(const eActor& actor) = nullptr;
    // Every item kind the entity's inventory box holds, cell by cell.
    void (*forEachCarried)(const eGameEntity& entity, void (*visit)(const eStuff* stuff)) = nullptr;
};
ePreloadServices& PreloadServices();

constexpr int32_t kEventPreload = 1009;
constexpr int kPreloadBitmapMode = 145;

extern Core::eConsoleVarOf<bool> s_fullPreload;
void RegisterPreload();

} // namespace Scene
