/*
 * Builds the tree of page locations from the resource names under two folders and keeps track of
 * where the player stands in it. Build scans the pages folder and then the map folder; each scan
 * turns path components into nodes and then has Load fill every node with its pictures, missions
 * and optional description. The movement functions only change the current pointer, and the
 * history stores earlier values of it. Both point into the tree owned by the root, so they hold
 * only until Reset. RegisterNavigation also lends the carry-over a callback that describes the
 * current location.
 */
#include "game_ui/frontend/eNavigation.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAService.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "game_ui/frontend/eGUIMedia.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "profile/eGameProgress.h"
#include "scene/battle/eCarryOver.h"
#include "scene/battle/eSceneManager.h"

#include <algorithm>
#include <initializer_list>

namespace GUI::Navigation {

namespace {

constexpr int32_t kKeywordLocation = 252;
constexpr const char* kPagesFolder = "/interface/pages/";
constexpr const char* kMapFolder = "/map/";

Core::eConsoleVarInt ui_openAllMissions("ui_openAllMissions", 0, "not 0: every mission location is available");

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_locationKeyword;

// Registers on the first call only; after that the list is no longer null and is returned as it
// stands.
const eSDLKeyword* Keywords()
{
    if (!g_keywords)
        eSDLKeyword::Register(g_locationKeyword, g_keywords, "Location", kKeywordLocation);
    return g_keywords;
}

// root owns every node through the children lists; current and history are plain pointers into
// that tree and must be dropped before it.
struct eState
{
    std::unique_ptr<eDP_Location> root;
    eDP_Location* current = nullptr;
    std::vector<eDP_Location*> history;
};

eState& State()
{
    static eState state;
    return state;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string Normalised(std::string text)
{
    IO::NormalizePath(text);
    return text;
}

// Whether the name lies directly in the folder (which ends in '/'); no copy
// is made, the scans ask this of every name under a location.
bool IsDirectlyIn(const std::string& name, const std::string& folder)
{
    // The size test also rejects the folder's own name. For "/map/a/", "/map/a/x.mi" passes and
    // "/map/a/b/x.mi" does not, because of the second '/'.
    return name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0 &&
           name.find('/', folder.size()) == std::string::npos;
}

void DescribeSection(const char* name, eLocationSection& section)
{
    // A section that does not open leaves the fields as they were.
    DDA::eSectionScope scope(name);
    if (!scope)
        return;
    DDA::PropertyString("scene", section.scene);
    DDA::PropertyString("picture", section.picture);
    // The clip is parsed from the context's own reader, and only on a text load. It is created
    // when first needed, and a later description reads into the same clip.
    if (DDA::Custom("media", section.media != nullptr) == DDA::eContext::KindTextLoad) {
        if (!section.media)
            section.media = std::make_unique<eMediaClip>();
        eMedia::ReadClip(*DDA::CurrentContext()->Reader(), *section.media);
    }
    DDA::PropertyString("text", section.text);
    DDA::PropertyString("video", section.video);
    DDA::PropertyString("audio", section.audio);
}

// The carry-over knows the mission being played as the current location.
bool CurrentMission(Scene::eMissionLocation& location)
{
    const eDP_Location* node = State().current;
    // Before Build and at the root there is no mission to report.
    if (!node || node == State().root.get())
        return false;
    location = Scene::eMissionLocation();
    location.path = node->Path();
    const eDP_Location* parent = node->GetParent();
    // A direct child of the root counts as having no parent; its previous fields then stay empty.
    location.hasParent = parent && parent != State().root.get();
    if (!location.hasParent)
        return true;
    const auto& siblings = parent->Children();
    // Starts at 1 because the first sibling has no predecessor. With siblings a, b, c and the node
    // c, the previous one is b.
    for (size_t i = 1; i < siblings.size(); ++i)
        if (siblings[i].get() == node) {
            location.previousPath = siblings[i - 1]->Path();
            location.previousName = siblings[i - 1]->name.Str();
        }
    return true;
}

} // namespace

// The position of a name is its index in music[], and the name is the property key in the "music"
// section, so order and spelling both matter.
const std::array<const char*, eDP_Location::kMoods> eDP_Location::kMoodNames = {
    "start",  "main_loop", "lost",    "won",     "danger",  "skirmish", "battle",
    "reinf_enemy", "reinf_player", "winning", "losing", "stealth", "clue"};

eLocationSection::eLocationSection() = default;
eLocationSection::~eLocationSection() = default;
eLocationSection::eLocationSection(eLocationSection&&) noexcept = default;
eLocationSection& eLocationSection::operator=(eLocationSection&&) noexcept = default;

eDP_Location::eDP_Location(eDP_Location* parentLocation, const eTag& locationName)
    : name(locationName), parent(parentLocation)
{
}

eDP_Location::~eDP_Location() = default;

void eDP_Location::Describe()
{
    DDA::PropertyString("scene", scene);
    DDA::PropertyTag("difficulty", difficulty);
    DDA::PropertyTag("side", side);
    DDA::PropertyInt("level", level);
    DDA::PropertyInt("level_set", level_set);
    DDA::PropertyBool("cooperative", cooperative);
    DDA::PropertyBool("demo", demo);
    DDA::PropertyBool("enableLogo", enableLogo);
    DDA::PropertyBool("enableCopyright", enableCopyright);
    DDA::PropertyBool("enableShutter", enableShutter);
    DescribeSection("background", background);
    DescribeSection("intro", intro);
    DescribeSection("outro", outro);
    // Kept last: the scope stays open to the end of the method, and the early return would skip
    // whatever followed when the section is absent.
    DDA::eSectionScope scope("music");
    if (!scope)
        return;
    for (int i = 0; i < kMoods; ++i)
        DDA::PropertyString(kMoodNames[size_t(i)], music[size_t(i)]);
}

eDP_Location* eDP_Location::FindChild(const eTag& childName) const
{
    for (const std::unique_ptr<eDP_Location>& child : children)
        if (child->name == childName)
            return child.get();
    return nullptr;
}

// New children go to the end, so the order of first discovery becomes the order IsAvailable relies
// on. Nodes are held by unique_ptr, so pointers to them survive the growth of the list.
eDP_Location* eDP_Location::FindOrCreateChild(const eTag& childName)
{
    if (eDP_Location* child = FindChild(childName))
        return child;
    children.push_back(std::make_unique<eDP_Location>(this, childName));
    return children.back().get();
}

bool eDP_Location::IsCompleted() const
{
    // The result is looked up by scene, so a location whose scene GoToScene has changed answers
    // for that other mission.
    return User::GetMissionResult(scene).completed;
}

// Tests in turn the console override, the progress level and the sibling before this one. With m1,
// m2, m3 under one parent, m1 needs only the level, while m3 also needs m2 completed; m1 is not
// asked about again for m3.
bool eDP_Location::IsAvailable() const
{
    if (ui_openAllMissions.value != 0)
        return true;
    if (User::GetProgressLevel() < level)
        return false;
    if (!parent || parent->children.front().get() == this)
        return true;
    const auto& siblings = parent->children;
    for (size_t i = 1; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return siblings[i - 1]->IsCompleted();
    return true;
}

// Looks only at siblings behind this one and passes over unavailable ones. With a, b, c, called on
// a while a is unfinished but b is completed, it skips b and returns c if its level is reached. An
// empty tag means there is none.
eTag eDP_Location::NextAvailableSibling() const
{
    if (!parent)
        return eTag();
    const auto& siblings = parent->children;
    bool after = false;
    for (const std::unique_ptr<eDP_Location>& sibling : siblings) {
        if (after && sibling->IsAvailable())
            return sibling->name;
        if (sibling.get() == this)
            after = true;
    }
    return eTag();
}

// The root contributes nothing and each level below adds its name and a '/', so m1 under camp
// under single gives "single/camp/m1/". Callers append directly to that final slash.
std::string eDP_Location::Path() const
{
    if (!parent)
        return std::string();
    return parent->Path() + name.Str() + "/";
}

std::string eDP_Location::TextPath() const
{
    return "mission/" + Path();
}

std::string eDP_Location::DisplayName() const
{
    const std::string key = TextPath() + "name";
    // Falls back to the bare tag when the language has no text for the key.
    if (const char* text = Lang::FindText(key.c_str()))
        return text;
    return name.Str();
}

// Climbs to the nearest location with a folder of its own and collects the names passed on the
// way. ScanFolder sets that folder on the node it is called for, so after Build the location
// single/camp, read from the root, lies in "/map/single/camp/".
std::string eDP_Location::Folder() const
{
    std::string below;
    for (const eDP_Location* at = this; at; at = at->parent) {
        if (!at->folder.empty())
            return at->folder + below;
        below = Normalised(at->name.Str()) + "/" + below;
    }
    return std::string();
}

std::string eDP_Location::PreviewPath() const
{
    const std::string own = Folder() + "preview";
    // A location without a preview of its own shares the common one.
    if (IO::Repository::Exists(own))
        return own;
    return std::string("/interface/pages/missions/") + "preview";
}

std::string eDP_Location::MapPath(const std::string& text) const
{
    // A leading '/' marks a complete path, which is returned unchanged; other text is taken
    // relative to the location's map folder.
    if (!text.empty() && text.front() == '/')
        return text;
    return kMapFolder + Normalised(Path()) + text;
}

void eDP_Location::ScanFolder(const std::string& scanned)
{
    // Stored before the scan because Folder() of this node and of those below it is derived from
    // it while Load runs.
    folder = Normalised(scanned);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    for (IO::eFileFinder finder(folder, std::string()); finder.IsFound(); finder.Next()) {
        const std::string& found = finder.GetName();
        if (!StartsWith(found, folder))
            continue;
        // The components between the scanned folder and the file name.
        eDP_Location* at = this;
        size_t begin = folder.size();
        // Only components followed by a '/' become nodes: "/map/single/camp/m1/map" scanned from
        // "/map/" gives single, camp and m1, and the file name gives none.
        for (size_t slash = found.find('/', begin); slash != std::string::npos;
             begin = slash + 1, slash = found.find('/', begin)) {
            const std::string component = found.substr(begin, slash - begin);
            if (component.empty())
                continue;
            // Nothing from these folders downwards becomes a location; the nodes above them are
            // kept.
            if (component == "background" || component == "mod")
                break;
            at = at->FindOrCreateChild(eTag(component));
        }
    }
    // Loads the whole subtree once all names are known, including nodes left by an earlier scan.
    Load();
}

void eDP_Location::Load()
{
    const std::string own = Folder();
    const std::string backgroundFolder = own + "background/";
    std::string description;
    bool backgroundSeen = false;
    for (IO::eFileFinder finder(own, std::string()); finder.IsFound(); finder.Next()) {
        const std::string& found = finder.GetName();
        // The first file directly in background/ triggers the search for its missions.
        if (!backgroundSeen && IsDirectlyIn(found, backgroundFolder)) {
            // One look at background/ is enough: its missions do not change.
            backgroundSeen = true;
            // A background scene set by an earlier scan or description is kept.
            if (background.scene.empty()) {
                const std::vector<std::string> shown = GatherMissions(backgroundFolder);
                if (!shown.empty())
                    background.scene = shown.front();
            }
        } else if (IsDirectlyIn(found, own)) {
            const std::string base = IO::SplitPath(found, IO::SPLIT_BASE_NAME);
            if (base == "background")
                background.picture = IO::SplitPath(found, IO::SPLIT_WITHOUT_EXTENSION);
            else if (base == "interface")
                description = found;
        }
    }
    // Missions and scene are set anew on each Load, so after Build they come from the map folder,
    // scanned last. The scene defaults to the first mission, and the description is read
    // afterwards so that it can name another.
    missions = GatherMissions(own);
    scene = missions.empty() ? std::string() : missions.front();
    if (!description.empty())
        ReadDescription(description);
    // Runs after the description, which may have added children; those are loaded too.
    for (const std::unique_ptr<eDP_Location>& child : children)
        child->Load();
}

// Reads a series of Location blocks. A block with a string after the keyword describes the child
// of that name, created if need be; one without describes this location itself.
void eDP_Location::ReadDescription(const std::string& file)
{
    eSDLReader reader(file);
    reader.PushKeywords(Keywords());
    while (!reader.Peek(SDL::kEnd)) {
        if (!reader.Peek(SDL::kBlockStart)) {
            // Read it, so that the error names its line.
            reader.ReadToken(0);
            reader.RaiseError("eDP_Navigation", 299, "unexpected token");
        }
        reader.ReadBlockStart();
        if (!reader.Is(SDL::kKeyword, kKeywordLocation))
            reader.RaiseError("eDP_Navigation", 299, "unexpected token");
        eDP_Location* target = this;
        if (reader.Peek(SDL::kString))
            target = FindOrCreateChild(eTag(reader.ReadString()));
        DDA::Load(*target, reader);
        reader.ReadBlockEnd();
    }
    reader.PopKeywords();
}

std::vector<std::string> GatherMissions(const std::string& given)
{
    std::vector<std::string> list;
    std::string folder = Normalised(given);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    const std::string map = kMapFolder;
    // Only a folder below "/map/" that contains a "map" can hold missions; "/map/" itself is
    // turned away here, before the length below is reduced by one.
    if (!StartsWith(folder, map) || folder.size() <= map.size() || !IO::Repository::Exists(folder + "map"))
        return list;
    // Cuts off "/map/" and the final slash: "/map/single/camp/m1/" becomes "single/camp/m1", and
    // with "day.mi" the entry is "single/camp/m1:day".
    const std::string relative = folder.substr(map.size(), folder.size() - map.size() - 1);
    for (IO::eFileFinder finder(folder, ".mi"); finder.IsFound(); finder.Next()) {
        const std::string& found = finder.GetName();
        // Mission files in deeper folders belong to the locations there.
        if (!IsDirectlyIn(found, folder))
            continue;
        // The name up to ".mi" only: the manager finds the file by adding it
        // back, so "night.raid.mi" is the mission "night.raid".
        const std::string file = found.substr(folder.size());
        list.push_back(relative + ":" + IO::SplitPath(file, IO::SPLIT_WITHOUT_EXTENSION));
    }
    // Load takes the front entry as the default scene, so sorting makes that choice independent of
    // the finder's order.
    std::sort(list.begin(), list.end());
    return list;
}

// Starts from an empty state, so pointers to locations obtained earlier are invalid afterwards.
// The map folder is scanned second and thus remains the root's folder.
void Build()
{
    Reset();
    eState& state = State();
    state.root = std::make_unique<eDP_Location>(nullptr, eTag("root"));
    state.root->ScanFolder(kPagesFolder);
    state.root->ScanFolder(kMapFolder);
    state.current = state.root.get();
}

void Reset()
{
    eState& state = State();
    // History and current go first because they point into the tree that root.reset() destroys.
    state.history.clear();
    state.current = nullptr;
    state.root.reset();
}

eDP_Location* Root() { return State().root.get(); }
eDP_Location* Current() { return State().current; }
// Also true before Build, when both pointers are null.
bool IsAtRoot() { return State().current == State().root.get(); }

void GoToChild(const std::string& childName)
{
    eState& state = State();
    // Without a current location the child counts as not found and ends in the fatal error as
    // well.
    eDP_Location* child = state.current ? state.current->FindChild(eTag(childName)) : nullptr;
    if (!child)
        Core::RaiseFatalErrorFormat("eDP_Navigation", 550,
                                    Core::format("Page location \"%1%\" not found") % childName);
    state.current = child;
}

void GoToParent()
{
    eState& state = State();
    // The root has no parent: staying there is what a "back" at the top means.
    if (state.current && state.current->GetParent())
        state.current = state.current->GetParent();
}

void GoToRoot()
{
    // The history is left alone; a later PopHistory still returns to the stored location.
    State().current = State().root.get();
}

namespace {
// Depth first, a location's own missions before its children, so the first match in tree order
// wins. The text must match exactly.
eDP_Location* FindScene(eDP_Location& at, const std::string& wanted)
{
    if (std::find(at.missions.begin(), at.missions.end(), wanted) != at.missions.end())
        return &at;
    for (const std::unique_ptr<eDP_Location>& child : at.children)
        if (eDP_Location* found = FindScene(*child, wanted))
            return found;
    return nullptr;
}
} // namespace

// Null before Build, for an empty text and for an unknown mission; callers can use it to test a
// mission ahead of GoToScene.
eDP_Location* FindSceneLocation(const std::string& scene)
{
    eState& state = State();
    return state.root && !scene.empty() ? FindScene(*state.root, scene) : nullptr;
}

void GoToScene()
{
    const Scene::eManager* manager = Scene::Manager();
    // With no manager the text is empty, which GoToScene answers with its fatal error.
    GoToScene(manager ? manager->GetLocation().Text() : std::string());
}

void GoToScene(const std::string& wanted)
{
    eState& state = State();
    eDP_Location* found = state.root && !wanted.empty() ? FindScene(*state.root, wanted) : nullptr;
    if (!found)
        Core::RaiseFatalErrorFormat("eDP_Navigation", 594, Core::format("Location not found: %1%") % wanted);
    // A location may hold several missions and Load picked the first; storing the wanted one makes
    // the briefing start that mission instead.
    found->scene = wanted;
    state.current = found;
}

void PushHistory()
{
    // Null is not stored, so PopHistory always restores a real location.
    if (State().current)
        State().history.push_back(State().current);
}

void PopHistory()
{
    eState& state = State();
    // Callers check first; an empty history leaves the location as it is.
    if (state.history.empty())
        return;
    state.current = state.history.back();
    state.history.pop_back();
}

size_t HistorySize() { return State().history.size(); }

void Load() { Build(); }
void Release() { Reset(); }

bool Enter(const std::string& childName)
{
    GoToChild(childName);
    // A missing child has already raised the fatal error in GoToChild, so there is no false
    // result.
    return true;
}

void Exit() { GoToParent(); }

void RegisterNavigation()
{
    Keywords();
    ui_openAllMissions.Register();
    Scene::CarryOverServices().currentMission = &CurrentMission;
}

void ReleaseNavigation()
{
    // Taken back only while it is still this callback, so one installed by others stays.
    if (Scene::CarryOverServices().currentMission == &CurrentMission)
        Scene::CarryOverServices().currentMission = nullptr;
    Reset();
    eSDLKeyword::Release(g_keywords);
}

} // namespace GUI::Navigation
