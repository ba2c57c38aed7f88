/*
 * Brings the GUI up and down in a fixed order and gives the engine its entry points for drawing,
 * skins, clipboard and display mode. The desktop is the root: Draw does nothing without it, and
 * shutdown destroys it before the resources its dialogs draw with. A skin is known by its index
 * among the children of the skins key, which is what the skin functions save, set and look up.
 * Choosing a display mode starts from the running one and overrides it step by step.
 */
#include "gui/eGUI.h"

#include "core/eDebugStack.h"
#include "core/eEngineThreads.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eRegistry.h"
#include "data/eDDAParameter.h"
#include "device/eDeviceScreen.h"
#include "gui/eDesktop.h"
#include "gui/eDialogDraw.h"
#include "gui/eDialogFactory.h"
#include "gui/eDragNDrop.h"
#include "gui/eStuffInfo.h"
#include "gui/eFXViewer.h"
#include "gui/eFocus.h"
#include "gui/eFrontEndServices.h"
#include "gui/eGUICursor.h"
#include "gui/eHint.h"
#include "gui/eModalDialogs.h"
#include "gui/ePages.h"
#include "gui/ePaintContext.h"
#include "gui/ePostedEvents.h"
#include "gui/eScreenshots.h"
#include "gui/eSkinner.h"
#include "platform/window/eClipboard.h"
#include "platform/window/eWindow.h"
#include "render/eLayer.h"
#include "render/text/eTextRender.h"

#include <algorithm>
#include <cstdlib>

namespace GUI {

namespace {
Core::eConsoleVarBool ui_testPage("ui_testPage", false, "true: the GUI starts with the page \"test\"");

constexpr int kDesktopMinWidth = 1024;
constexpr int kDesktopMinHeight = 720;
constexpr int kLowMemoryWidth = 1024;
constexpr int kLowMemoryHeight = 768;

void Call(void (*function)())
{
    if (function)
        function();
}
} // namespace

// --- start-up and shutdown

void CreateDesktop()
{
    // Makes a second call harmless to the existing desktop, so a caller may create it ahead of
    // Startup.
    if (GetDesktop())
        return;
    eModalDialogs::Instance().Start();
    CreateDragTextSprite();
    CreateDialog("desktop");
}

void ReleaseDesktop()
{
    DestroyPendingDialogs();
    if (eDesktop* desktop = GetDesktop())
        desktop->Destroy();
    // These resets follow the destruction of the dialogs, so a drag still running or an event
    // posted while they went is dropped too.
    DragNDrop::ResetDragNDrop();
    ReleaseDragTextSprite();
    ResetPostedEvents();
    ClearDispatchStack();
}

void Startup()
{
    InstallPictureDrawer();
    LoadCursors();
    LoadPageScripts();
    Call(FrontEndServices().loadPageLocations);
    CreateDesktop();
    // Comes last because the first page needs the page scripts, the page locations and a desktop
    // to stand on.
    Call(FrontEndServices().showFirstPage);
}

void Shutdown()
{
    // The dialogs go first, while the pages, cursors and hit masks they may use still exist.
    ReleaseDesktop();
    ShutdownPages();
    Call(FrontEndServices().releasePageLocations);
    ReleaseCursors();
    ReleaseHitMasks();
    TextRender::SetPictureDrawer(nullptr);
    // The next start applies its own skin; until then the first is current.
    SetCurrentSkin(0);
}

bool HasDesktop()
{
    return GetDesktop() != nullptr;
}

bool IsTestPageAsked()
{
    return ui_testPage.value;
}

void Draw(Render::ePipeline& pipeline)
{
    eDesktop* desktop = GetDesktop();
    if (!desktop)
        return;
    ePaintContext context(&pipeline, Render::LayerDialog, GetScreenSize());
    desktop->Draw(context, false);
    // Drawn after the desktop into the same context, so a dragged picture lies over the dialogs.
    DrawCursor(context);
}

void RenderNow()
{
    Core::RenderFrameNow();
}

// --- skins

void ApplySkin(const std::string& name)
{
    const eRegistryKey skins(GetSkinsPath());
    if (skins.Exists()) {
        const eRegistryNode* node = skins.GetNode();
        for (size_t i = 0; i < node->ChildCount(); ++i) {
            if (node->Child(i)->Name() == name) {
                SetCurrentSkin(int(i));
                return;
            }
        }
    }
    // Reached both when the skins key is missing and when no child has the name.
    Core::RaiseFatalError(__FILE__, __LINE__, Core::format("Can't apply desired skin \"%1%\"") % name);
}

void ApplyDefaultSkin()
{
    ApplySkin("default_skin");
}

void SelectSkin(int& holder, const std::string& name)
{
    // Saved before the switch, so pairs with a holder each can be nested: the inner RestoreSkin
    // brings back the outer selection.
    holder = GetCurrentSkin();
    ApplySkin(name);
}

void RestoreSkin(int holder)
{
    SetCurrentSkin(holder);
}

std::string GetCurrentSkinText(const std::string& path)
{
    const eRegistryKey skin(eRegistryKey(GetSkinsPath()), GetCurrentSkin());
    if (!skin.Exists())
        return std::string();
    const eRegistryNode* node = skin.GetNode()->FindChild(path);
    return node ? node->Value() : std::string();
}

// --- clipboard

void CopyToClipboard(const std::string& text)
{
    if (!Platform::SetClipboardText(text))
        Core::LogWarning(__FILE__, __LINE__, "Can't copy to clipboard");
}

std::string PasteFromClipboard()
{
    std::string text;
    if (!Platform::GetClipboardText(text)) {
        Core::LogWarning(__FILE__, __LINE__, "Can't paste from clipboard");
        return std::string();
    }
    return text;
}

void KeepAwake()
{
    Platform::InhibitScreenSaver(true);
}

// --- the display mode

void SetResolution(int flags)
{
    Core::eDebugFrame frame("ui:setResolution");
    Device::eScreen& screen = Device::Screen::Instance();
    Device::eScreen::eDeviceInfo* device = screen.CurrentDevice();
    if (!device || device->modes.empty())
        return;
    // The mode the device runs, or its default (desktop) mode when none is known.
    auto modeAt = [&](int index) -> const Device::eScreen::eDisplayMode& {
        // An index outside the list falls back to the running mode, then to the desktop mode, then
        // to 0: with currentMode -1 and desktopMode 2 it gives mode 2.
        if (index < 0 || size_t(index) >= device->modes.size())
            index = device->currentMode >= 0 ? device->currentMode : std::max(device->desktopMode, 0);
        return device->modes[size_t(index)];
    };
    const Device::eScreen::eDisplayMode& current = modeAt(device->currentMode);
    // Stands unchanged when bit 0 is clear or there is no options record, so the running mode is
    // requested again.
    Device::eScreen::eModeRequest request{current.width, current.height, current.bits, current.refresh};
    DDA::eServer* options = GuiServices().userOptions ? GuiServices().userOptions() : nullptr;
    if ((flags & 1) && options) {
        const std::string mode = DDA::eParameter<std::string>(*options, "video/resolution/mode").Get();
        if (mode == "desktop") {
            // The desktop's own mode: the player asks for it after trying others.
            const Device::eScreen::eDisplayMode& desktop = modeAt(device->desktopMode);
            // The desktop size is raised to the minimum in each direction separately: 800 x 600
            // becomes 1024 x 720.
            request = {std::max<uint32_t>(desktop.width, kDesktopMinWidth),
                       std::max<uint32_t>(desktop.height, kDesktopMinHeight), desktop.bits, desktop.refresh};
        } else {
            // "1280x800" splits at index 4 into 1280 and 800. Text without an "x" is read as a
            // width alone, and the height becomes 0.
            const size_t x = mode.find('x');
            request.width = uint32_t(std::strtoul(mode.substr(0, x).c_str(), nullptr, 10));
            request.height = x == std::string::npos ? 0 : uint32_t(std::strtoul(mode.c_str() + x + 1, nullptr, 10));
            request.bits = uint32_t(DDA::eParameter<int>(*options, "video/resolution/depth").Get());
            const std::string refresh = DDA::eParameter<std::string>(*options, "video/resolution/refresh").Get();
            request.refresh = refresh.empty() ? 0 : uint32_t(std::strtoul(refresh.c_str(), nullptr, 10));
        }
    }
    // Placed after the options so that it wins over the player's choice; colour depth and refresh
    // rate stay as requested.
    if (device->lowVideoMemory) {
        request.width = kLowMemoryWidth;
        request.height = kLowMemoryHeight;
    }
    screen.SetMode(screen.FindMode(request), (flags & 4) != 0);
    // Only after the mode change, so that the extra frame is drawn in the new mode.
    if (flags & 2)
        RenderNow();
}

eGuiServices& GuiServices()
{
    static eGuiServices services;
    return services;
}

void RegisterGuiVariables()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &dbg_keyboardFocus, &s_shotType, &v_dialogs, &dbg_dialogBuffered, &ui_hintShowDelay, &ui_hintHideDelay,
             &ui_testPage})
        variable->Register();
}

} // namespace GUI
