/*
 * Ties five option sections to the property editor and makes the running program follow their
 * edited values. For each page, SetupPresentation, GetServer and GetViewState give the base class
 * the row layout, the live record to edit and the place to keep the view. Apply then has the
 * renderer, sound, media or control code read the changed values again, or sends an event. The
 * flag passed to Apply holds back the two heavy steps, bitmap reload and sound restart, while a
 * cancel is being carried out. The multiplayer page has no Apply of its own and falls back on the
 * base one.
 */
#include "game_ui/frontend/eOptionsSectionPages.h"

#include "core/eEventMessage.h"
#include "device/eDeviceMedia.h"
#include "device/eDeviceSoundManager.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/frontend/eKeyBrowser.h"
#include "gui/eDDAEditor.h"
#include "gui/eDialogFactory.h"
#include "gui/eGUI.h"
#include "profile/eKeys.h"
#include "profile/eOptionSections.h"
#include "profile/eOptions.h"
#include "render/eRenderOptions.h"
#include "scene/battle/eScenePreload.h"

#include <memory>

namespace GUI::Page::Options {

namespace {

int g_soundRestarts = 0;
int g_sceneReloads = 0;
// The shadow mode last put in force by the page; -1 before the first apply.
int g_shadowMode = -1;

// One view state per page class for the life of the process.
template <class T>
eDDAEditorState* ViewState()
{
    // T is not used in the body; it is there so that each page class gets its own static. The
    // state is made on the first call and outlives the page, which receives a plain pointer and
    // must not delete it.
    static std::unique_ptr<eDDAEditorState> state = std::make_unique<eDDAEditorState>();
    return state.get();
}

eDDAEditorSettings& Present(eDDAEditorSettings& settings, int nameWidth, const char* prefix)
{
    settings.nameWidth = nameWidth;
    settings.labelPrefix = prefix;
    return settings;
}

template <class T>
eDialog* Make()
{
    return new T();
}

// Registering and unregistering pass these same objects by reference, so they have static storage
// and must stay in place in between.
eDialogRecord g_records[] = {
    {"options_video", &Make<eOptionsVideo>}, {"options_audio", &Make<eOptionsAudio>},
    {"options_game", &Make<eOptionsGame>},   {"options_keys", &Make<eOptionsKeys>},
    {"options_mp", &Make<eOptionsMP>},
};

} // namespace

// Both counters only grow and ReleaseSectionPages leaves them alone, so compare values taken
// before and after an action.
int SoundRestarts() { return g_soundRestarts; }
int SceneReloads() { return g_sceneReloads; }

// --- Video

eDDAEditorSettings& eOptionsVideo::SetupPresentation(eDDAEditorSettings& settings)
{
    return Present(settings, 140, "options/video/");
}
DDA::eServer* eOptionsVideo::GetServer() { return &User::LiveOptions().video; }
eDDAEditorState* eOptionsVideo::GetViewState() { return ViewState<eOptionsVideo>(); }

void eOptionsVideo::Apply(bool cancelling)
{
    // Tested before the base call, because that call clears the flag; a second Apply without a new
    // edit ends here.
    if (!m_changed)
        return;
    eSubPage::Apply(cancelling);
    Render::ReadBloom();
    Render::ReadGamma();
    Render::ReadMaterialOptions();
    Render::ReadModelQuality();
    Render::ReadGrass();
    Render::ReadClipDistance();
    Render::ReadFxQuality();
    Render::ReadWaterReflection();
    GUI::SetResolution(1);
    Render::ReadFiltering();
    {
        // The texture detail read would reload the scene's bitmaps by
        // itself; the page decides, so a cancel never reloads.
        const Render::TextureQualityHandler handler = Render::GetTextureQualityHandler();
        Render::SetTextureQualityHandler(nullptr);
        Render::ReadTextureDetail();
        Render::SetTextureQualityHandler(handler);
    }
    if (User::TextureDetailChanged && !cancelling) {
        ++g_sceneReloads;
        Scene::ReloadSceneBitmaps();
    }
    // The mode is set only when it differs from the last one. With -1 stored and an option of 2,
    // SetShadowMode(2) runs; a later apply that still reads 2 skips it.
    const int shadow = Render::ReadShadowOption();
    if (shadow != g_shadowMode) {
        g_shadowMode = shadow;
        Render::SetShadowMode(shadow);
    }
}

// --- Audio

eDDAEditorSettings& eOptionsAudio::SetupPresentation(eDDAEditorSettings& settings)
{
    return Present(settings, 160, "options/audio/");
}
DDA::eServer* eOptionsAudio::GetServer() { return &User::LiveOptions().sound; }
eDDAEditorState* eOptionsAudio::GetViewState() { return ViewState<eOptionsAudio>(); }

void eOptionsAudio::Apply(bool cancelling)
{
    if (!m_changed)
        return;
    eSubPage::Apply(cancelling);
    if (User::SoundDeviceChanged && !cancelling) {
        ++g_soundRestarts;
        // Closes the streams, restarts the driver with the live settings, reopens them.
        Device::Sound::Restart();
    }
    // Volumes come after the possible restart, so they reach the sound device in its new state.
    // They are read on a cancel too, which brings the restored levels back.
    Device::Sound::GetManager().ApplyVolumeOptions();
    Device::Media::GetManager().ReadVolumes();
}

// --- Game

eDDAEditorSettings& eOptionsGame::SetupPresentation(eDDAEditorSettings& settings)
{
    return Present(settings, 240, "options/game/");
}
DDA::eServer* eOptionsGame::GetServer() { return &User::LiveOptions().game; }
eDDAEditorState* eOptionsGame::GetViewState() { return ViewState<eOptionsGame>(); }

void eOptionsGame::Apply(bool cancelling)
{
    if (!m_changed)
        return;
    eSubPage::Apply(cancelling);
    // Read before the event goes out, so its receivers already find the new control settings.
    GameControl::ReadControlSettings();
    eEventMessage(GameControl::kEventGameOptionsChanged).Send();
}

// --- Key bindings

eDDAEditorSettings& eOptionsKeys::SetupPresentation(eDDAEditorSettings& settings)
{
    // Clears this one bit and keeps the others. The complement is computed as an int, hence the
    // cast back to eight bits.
    settings.optionsB &= uint8_t(~eDDAEditorSettings::BPathsAsTheyAre);
    settings.formatRow = &FormatKeyRow;
    return Present(settings, 240, "options/keys/");
}
DDA::eServer* eOptionsKeys::GetServer() { return &User::LiveKeyBindings().values; }
eDDAEditorState* eOptionsKeys::GetViewState() { return ViewState<eOptionsKeys>(); }

void eOptionsKeys::Apply(bool cancelling)
{
    if (!m_changed)
        return;
    eSubPage::Apply(cancelling);
    eEventMessage(GameControl::kEventKeyBindingsChanged).Send();
}

void eOptionsKeys::OnCommand(const eCommandEvent& event)
{
    // The base handles the command first; the binding then follows the selected row, whose path is
    // empty when no row is selected.
    eSubPageDDA::OnCommand(event);
    if (event.command == kCommandDescription)
        SetEditedBinding(BindingOfPath(SelectedPath()));
}

// --- Multiplayer

eDDAEditorSettings& eOptionsMP::SetupPresentation(eDDAEditorSettings& settings)
{
    return Present(settings, 240, "options/mp/");
}
DDA::eServer* eOptionsMP::GetServer() { return &User::LiveOptions().multiplayer; }
eDDAEditorState* eOptionsMP::GetViewState() { return ViewState<eOptionsMP>(); }

void RegisterSectionPages()
{
    for (eDialogRecord& record : g_records)
        RegisterDialog(record);
}

void ReleaseSectionPages()
{
    for (eDialogRecord& record : g_records)
        UnregisterDialog(record);
    // Forgets the last mode, so the first changed video apply after a new registration sets the
    // shadow mode again.
    g_shadowMode = -1;
}

} // namespace GUI::Page::Options
