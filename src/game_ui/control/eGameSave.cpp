#include "game_ui/control/eGameSave.h"

#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "io/eResourceName.h"
#include "scene/battle/eSaveFolder.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"

#include <memory>

namespace GameControl {

namespace {

std::unique_ptr<eAutosave> g_autosave;

constexpr int32_t kEventQuant = 1023;

} // namespace

bool SaveGame(const std::string& given)
{
    Scene::eManager* manager = Scene::Manager();
    if (!manager || !Scene::GetScene()) {
        Core::LogWarning("eGameSave", __LINE__, "Nothing saved: no battle is loaded");
        return false;
    }
    const std::string folder = Scene::ProfileSaveFolder();
    if (folder.empty()) {
        Core::LogWarning("eGameSave", __LINE__, "Nothing saved: no player profile is selected");
        return false;
    }
    Scene::eSaveList list(folder);
    const std::string name = given.empty() ? list.NextAutosaveName() : given;
    if (!Scene::IsValidSaveName(name)) {
        Core::LogWarning("eGameSave", __LINE__, Core::format("Save name \"%1%\" refused: it must be one plain file name") % name);
        return false;
    }
    // The folder as the save list reads it back (lower case): "Alpha" and
    // "alpha" are one save, and finding it takes the same text.
    std::string path = folder + name + "/";
    IO::NormalizePath(path);
    {
        Core::eLogStream line(1);
        line << (list.Find(path) ? "Saving (overwrite) '" : "Saving '") << path << "' ...";
    }
    // The old save is replaced by the new one only once that is whole.
    manager->SaveGame(path);
    if (!manager->SaveSucceeded())
        return false;
    Core::eLogStream(1) << "ok\n";
    return true;
}

eAutosave::eAutosave()
{
    Subscribe(kEventAutosaveRequest);
    Subscribe(kEventQuant);
    Subscribe(Scene::kEventSceneEnding);
}

void eAutosave::OnEvent(eEventMessage& message)
{
    if (message.id == kEventAutosaveRequest) {
        m_pending = true;
    } else if (message.id == Scene::kEventSceneEnding) {
        // A request the battle did not live to see is not the next one's.
        m_pending = false;
        m_due = false;
    } else if (message.id == kEventQuant && m_pending) {
        // Other subscribers (the id pools, the scene) have this quant's
        // work still to do: saving now would leave it out of the save.
        m_pending = false;
        m_due = true;
    }
}

void eAutosave::OnQuantEnd()
{
    if (!g_autosave || !g_autosave->m_due)
        return;
    g_autosave->m_due = false;
    SaveGame(std::string());
}

void CreateAutosave()
{
    g_autosave = std::make_unique<eAutosave>();
    eQuantControl::Instance().SetQuantEndHook(&eAutosave::OnQuantEnd);
}

void DestroyAutosave()
{
    if (eQuantControl::Instance().GetQuantEndHook() == &eAutosave::OnQuantEnd)
        eQuantControl::Instance().SetQuantEndHook(nullptr);
    g_autosave.reset();
}

eAutosave* Autosave()
{
    return g_autosave.get();
}

} // namespace GameControl
