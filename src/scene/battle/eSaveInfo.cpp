#include "scene/battle/eSaveInfo.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eVersion.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAService.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "profile/eProfiles.h"
#include "render/ePipeline.h"
#include "render/eSpriteMesh.h"
#include "render/eSurface.h"
#include "render/eTarget.h"
#include "scene/battle/eSaveFolder.h"
#include "scene/battle/eSceneDraw.h"
#include "scene/battle/eSceneManager.h"

#include <algorithm>
#include <climits>
#include <ctime>

namespace Scene {

namespace {

constexpr int kScreenshotWidth = 1024;
constexpr int kScreenshotHeight = 768;
constexpr const char* kAutosave = "autosave";

std::unique_ptr<Render::eTargetRequest> g_screenshotRequest;

// The record as structured text; it never owns the manager.
class eSaveInfo2 : public DDA::eServer
{
public:
    eSaveInfo2(eSaveInfo& info, std::unique_ptr<eManager>* owner) : m_info(info), m_owner(owner) {}
    const char* GetClassName() const override { return "eSaveInfo2"; }
    void Describe() override;

private:
    eSaveInfo& m_info;
    std::unique_ptr<eManager>* m_owner;
};

void eSaveInfo2::Describe()
{
    // All 64 bits: the low 32 alone made every save after 2038 the oldest.
    switch (DDA::Custom("time", true)) {
    case DDA::eContext::KindTextLoad: {
        eSDLReader& reader = *DDA::CurrentContext()->Reader();
        reader.ReadToken(SDL::kInteger);
        m_info.time = reader.CheckedInteger(INT64_MIN, INT64_MAX);
        break;
    }
    case DDA::eContext::KindTextSave:
        DDA::CurrentContext()->Writer()->WriteWord(std::to_string(m_info.time).c_str());
        break;
    default:
        break;
    }
    DDA::PropertyString("game_version", m_info.game_version);
    std::string kind = m_info.manager ? m_info.manager->GetKind() : std::string();
    if (Core::AnsiEqualNoCase(kind.c_str(), "editor"))
        kind = "default";
    if (DDA::CustomPropertyString("type", kind) && m_owner) {
        m_owner->reset(CreateManager(DDA::ReadString(), false));
        m_info.manager = m_owner->get();
    }
    if (m_info.manager)
        DDA::PropertyServerAttr("manager", *m_info.manager, DDA::eAttributes::Default());
}

std::string FolderOf(const std::string& path)
{
    return IO::SplitPath(path, IO::SPLIT_FOLDER);
}

} // namespace

std::string SaveVersionText()
{
    return Core::GetVersionText();
}

bool eSaveInfo::Write(eManager& running)
{
    manager = &running;
    time = int64_t(std::time(nullptr));
    // The list orders by whole seconds and keeps folder order on a tie, so
    // two saves in one second listed the older first (continued as the
    // newest, and the autosaves went round on one name): a save is at least
    // a second newer than the saves beside it made just before (a save far
    // ahead of the clock, from a clock set wrong, does not drag it along).
    std::string saves = running.GetSaveFolder();
    while (!saves.empty() && saves.back() == '/')
        saves.pop_back();
    saves = IO::SplitPath(saves, IO::SPLIT_FOLDER);
    if (!saves.empty()) {
        const eSaveList beside(saves);
        constexpr int64_t kBurst = 3600;
        for (const eSaveInfo& entry : beside.Entries())
            if (entry.time >= time && entry.time - time < kBurst) {
                time = entry.time + 1;
                break;
            }
    }
    game_version = SaveVersionText();
    std::string path = running.GetSaveFolder() + "status";
    IO::NormalizePath(path);
    eSDLWriter writer(path);
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("saveinfo");
    writer.Apply(eSDLWriter::EndLine);
    eSaveInfo copy = *this;
    eSaveInfo2 text(copy, nullptr);
    DDA::SaveAll(text, writer);
    writer.Apply(eSDLWriter::BlockEndLine);
    // A save without a picture is still a save: the list shows it without one.
    if (!SaveScreenshot(running.GetScreenshotPath()))
        Core::LogWarning("eSaveInfo", __LINE__,
                         Core::format("%1%.jpg not written: no picture for this save") % running.GetScreenshotPath());
    return writer.Close();
}

bool eSaveInfo::Read(const std::string& path, std::unique_ptr<eManager>& owner)
{
    owner.reset();
    manager = nullptr;
    try {
        // The menus read every save: one damaged file must not stop the game.
        const Core::eFatalErrorTrap trap;
        eSDLReader reader(path, "saveinfo");
        eSaveInfo2 text(*this, &owner);
        DDA::Load(text, reader);
    } catch (const Core::eTrappedError& error) {
        Core::LogWarning("eSaveInfo", __LINE__, Core::format("Save \"%1%\" skipped: %2%") % path % error.what());
        owner.reset();
        manager = nullptr;
        return false;
    }
    if (!owner) {
        Core::LogWarning("eSaveInfo", __LINE__,
                         Core::format("Save \"%1%\" skipped: no scene manager of its \"type\"") % path);
        manager = nullptr;
        return false;
    }
    manager = owner.get();
    manager->SetSaveFolder(FolderOf(path));
    return true;
}

// ---- the screenshot

void RegisterSaveScreenshot()
{
    g_screenshotRequest = std::make_unique<Render::eTargetRequest>(Point2i{kScreenshotWidth, kScreenshotHeight}, false);
}

void ReleaseSaveScreenshot()
{
    if (g_screenshotRequest)
        Render::TargetManager().Release(g_screenshotRequest->id);
    g_screenshotRequest.reset();
}

bool SaveScreenshot(const std::string& path)
{
    if (!g_screenshotRequest)
        return false;
    Render::eTarget* target = Render::TargetManager().GetTarget(*g_screenshotRequest);
    if (!target || !target->GetSurface())
        return false;
    eSurface* colour = target->GetSurface();
    const eIntRect rect = target->GetRect();
    Render::ePipeline pipeline(true);
    pipeline.SetTarget(colour, target->GetDepth());
    pipeline.SetViewport({rect.left, rect.top, rect.right, rect.bottom});
    pipeline.Activate(true);
    pipeline.ClearTarget(3, 0xff000000u, 1.0f, 0.0f);
    DrawPass(&pipeline);
    if (eSpriteMesh* sprites = Render::GetSceneSpriteMesh())
        sprites->Reset();
    pipeline.RenderLayers(true);
    pipeline.DestroyLayers();
    std::string file = path + ".jpg";
    IO::NormalizePath(file);
    // The target's rectangle of the shared surface, so the picture is the
    // screenshot's own size.
    eSurface picture({rect.Width(), rect.Height()}, eSurface::KindPlain | eSurface::KindForce32, 0);
    colour->CopyRect(picture, rect, {0, 0});
    return picture.SaveImage(file);
}

// ---- the list

std::string ProfileSaveFolder()
{
    const User::eProfile* profile = User::GetCurrentProfile();
    return profile ? profile->GetSavePath("") : std::string();
}

eSaveList::eSaveList() : eSaveList(ProfileSaveFolder()) {}

eSaveList::eSaveList(const std::string& folder) : m_folder(folder)
{
    Refresh();
}

eSaveList::~eSaveList()
{
    Clear();
}

void eSaveList::Clear()
{
    m_entries.clear();
    m_managers.clear();
}

void eSaveList::Refresh()
{
    Clear();
    if (m_folder.empty())
        return;
    std::string folder = m_folder;
    IO::NormalizePath(folder);
    RecoverSaveFolders(folder);
    const std::string prefix = IO::RepositoryKey(folder);
    for (IO::eFileFinder finder(folder, "status"); finder.IsFound(); finder.Next()) {
        const std::string& key = finder.GetKey();
        // Only "<name>/status" one level below: a stray "status" in the save
        // folder itself or deeper down is no save.
        const std::string rest = key.substr(prefix.size());
        const size_t slash = rest.find('/');
        if (slash == std::string::npos || slash == 0 || rest.substr(slash) != "/status" ||
            !IsValidSaveName(rest.substr(0, slash)))
            continue;
        std::string name = folder + rest;
        eSaveInfo info;
        std::unique_ptr<eManager> owner;
        if (!info.Read(name, owner))
            continue;
        m_entries.push_back(info);
        m_managers.push_back(std::move(owner));
    }
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const eSaveInfo& a, const eSaveInfo& b) { return a.time > b.time; });
}

const eSaveInfo* eSaveList::Find(const std::string& folder) const
{
    for (const eSaveInfo& entry : m_entries)
        if (entry.manager && entry.manager->GetSaveFolder() == folder)
            return &entry;
    return nullptr;
}

bool eSaveList::Delete(const std::string& folder)
{
    const eSaveInfo* entry = Find(folder);
    if (!entry)
        return false;
    const std::string saved = entry->manager->GetSaveFolder();
    std::string base = m_folder;
    IO::NormalizePath(base);
    // One folder directly below the save folder, by a name a save may have.
    const bool below = saved.size() > base.size() + 1 && saved.compare(0, base.size(), base) == 0 &&
                       saved.back() == '/' &&
                       IsValidSaveName(saved.substr(base.size(), saved.size() - base.size() - 1));
    if (!below) {
        Core::LogWarning("eSaveInfo", __LINE__,
                         Core::format("Save folder \"%1%\" lies outside \"%2%\": it is not deleted") % saved % base);
        return false;
    }
    DeleteSaveFolder(saved);
    Refresh();
    return true;
}

std::string eSaveList::NextAutosaveName() const
{
    int next = 1;
    for (const eSaveInfo& entry : m_entries) {
        std::string folder = entry.manager->GetSaveFolder();
        if (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        const std::string name = IO::SplitPath(folder, IO::SPLIT_BASE_NAME);
        if (name.compare(0, 8, kAutosave) != 0)
            continue;
        const std::string rest = name.substr(8);
        long long number = 0;
        if (!rest.empty())
            number = std::strtoll(rest.c_str(), nullptr, rest.compare(0, 2, "0x") == 0 ? 16 : 10);
        // A number past 5 (however long its digits) starts again at 1.
        next = number >= 0 && number < 5 ? int(number + 1) : 1;
        break;
    }
    if (next > 5 || next < 1)
        next = 1;
    return kAutosave + std::to_string(next);
}

} // namespace Scene
