// What the shared fuzz target of the smaller formats does with one input;
// the regular tests replay the inputs a run found through the same function.
// The first byte picks the file the rest stands for, each read by the code
// the game reads it with, in the battle world:
//   0 the registry ("/set/registry.reg"), loaded;
//   1 the physical materials ("/set/material.set"),
//   2 the particle effects ("/set/fxmanager.set"),
//   3 a bone description (".bone", the crate's skeleton),
//   4 a view description (".view", on the crate's bone),
//     each read by a battle with a crate that is played a quant and saved;
//   5 the texture map ("/texture/texturemap") with the map's common set looked up,
//   6 the texture quality presets ("/texture/texturequality"), one selected and asked,
//   7 the texture aliases ("/set/textures.set"), loaded and asked,
//   8 a common texture set (".etf"), read with one image of the tree,
//   9 a font description (".font") beside a glyph file of the tree, loaded and looked up,
//  10 a page script (".ps"), read at GUI start-up, its scripts "a" and "a b" on a page
//     that is shown, ticked, drawn and closed,
//  11 the registry with its skins, applied to a widget of each kind that is drawn,
//  12 a render material (".mtl") beside an image of the tree, read as a mesh's and as
//     an interface picture's.
// The GUI formats run on the recording device, the desktop on a 1024 x 768 screen.
// Each must end normally or in a fatal data error, never crash, hang or leak.
#pragma once

#include "SceneFuzzWorld.h"

#include "gui/eButton.h"
#include "gui/eCheckbox.h"
#include "gui/eCombobox.h"
#include "gui/eDesktop.h"
#include "gui/eFXViewer.h"
#include "gui/eFocus.h"
#include "gui/eGUI.h"
#include "gui/eInputLine.h"
#include "gui/eListbox.h"
#include "gui/eModalDialogs.h"
#include "gui/ePages.h"
#include "gui/ePaintContext.h"
#include "gui/eSkinner.h"
#include "gui/eStaticText.h"
#include "gui/eDialogPage.h"
#include "core/eEventMessage.h"
#include "core/eTags.h"
#include "io/eIOInit.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eFrameServices.h"
#include "render/eMaterial.h"
#include "render/eRenderDevice.h"
#include "render/images/eBitmapManager.h"
#include "render/sprites/eSprite.h"
#include "render/text/eTextFont.h"
#include "render/text/eTextRender.h"
#include "script/events/eScriptCore.h"
#include "FuzzKeptFiles.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace OtherFuzz {

inline constexpr const char* kBone = "/mesh/fuzz/probe.bone";
inline constexpr const char* kView = "/mesh/fuzz/probe.view";
inline constexpr const char* kCrate = "{game_entity {Props \"wood\"} {Skeleton \"/mesh/fuzz/probe.bone\"}}";
inline constexpr const char* kMap = "{map\n{Land}\n{Entity \"crate\" 0x5 {Position 10 10}}\n}\n";

inline void Battle(FuzzWorld::eWorld& world)
{
    if (world.Start(kMap) && Scene::GetScene())
        FuzzWorld::Guarded([&] { world.manager->SaveGame("@/fuzz/save/one/"); });
}

// The checker that stands in for a missing picture, and the pictures of
// the frame the desktop's hint draws around itself.
inline void GuiPictures(std::map<std::string, std::string>& files)
{
    files["/texture/common/checker.ebm"] = "{bitmap {Frame \"/texture/common/checker.tga\"}}";
    files["/texture/common/checker.tga"] = FuzzSupport::KeptTga();
    for (const char* side :
         {"top", "bottom", "left", "right", "top_left", "top_right", "bottom_left", "bottom_right"})
        files[std::string("/interface/skin/game/frame/shadow/") + side + ".tga"] = FuzzSupport::KeptTga();
}

inline Point2i Screen()
{
    return Point2i(1024, 768);
}

// The GUI over the recording device, as start-up makes it; all of it goes
// with the object, the page scripts and the skin rows' source too.
class eGui
{
public:
    eGui()
        : m_wrapper(&m_device, nullptr)
    {
        SetRenderDevice(&m_wrapper);
        GUI::SetScreenSizeSource(&Screen);
        GUI::InstallPictureDrawer();
    }
    ~eGui()
    {
        FuzzWorld::Guarded([] { GUI::ReleaseDesktop(); });
        GUI::ShutdownPages();
        GUI::eModalDialogs::Instance().Reset();
        GUI::ResetFocus();
        GUI::SetScreenSizeSource(nullptr);
        GUI::ReleaseHitMasks();
        TextRender::Shutdown();
        TextRender::SetPictureDrawer(nullptr);
        Script::ResetExecution();
        eRegistry::Reset();
        eEventMessage(GUI::eStaticSkinner::kEventRegistryRead).Send();
        GUI::SetCurrentSkin(0);
        Render::ReleaseDeviceBoundObjects();
        SetRenderDevice(nullptr);
    }
    eGui(const eGui&) = delete;
    eGui& operator=(const eGui&) = delete;

    static void Frame()
    {
        if (eDialog* desktop = GUI::GetDesktop()) {
            GUI::ePaintContext context(nullptr, 20, Screen());
            desktop->Draw(context, false);
        }
        TextRender::EndFrame();
    }

private:
    Gfx::eRecordingDevice m_device;
    eRenderDevice m_wrapper;
};

template <class T> T* Widget(eDialog* parent, int y)
{
    // Parented first, as the factory does: a fatal error in OnCreate leaves it in the tree.
    T* dialog = new T();
    dialog->SetParent(parent);
    dialog->OnCreate();
    dialog->SetSize(200, 20);
    dialog->SetPosition(10, y);
    return dialog;
}

inline void PageScript()
{
    // Pages are made under the main menu's skin.
    eRegistryNode::Root().CreatePath("interfaceskin/main_menu_skin/dialog/text_style", false)->SetValue("<s(10)>");
    eEventMessage(GUI::eStaticSkinner::kEventRegistryRead).Send();
    GUI::LoadPageScripts();
    GUI::CreateDesktop();
    eTags scripts;
    scripts.Parse("a b", ' ');
    if (GUI::ShowPage("", scripts, false)) {
        GUI::UpdatePageScripts();
        eGui::Frame();
        GUI::ClosePage("");
    }
    GUI::UpdatePageScripts();
    eGui::Frame();
}

inline void Skin()
{
    eRegistry::Load("/set/registry.reg");
    eEventMessage(GUI::eStaticSkinner::kEventRegistryRead).Send();
    GUI::ApplyDefaultSkin();
    GUI::CreateDesktop();
    eDialog* desktop = GUI::GetDesktop();
    if (!desktop)
        return;
    Widget<eTextbutton>(desktop, 10)->SetText("button");
    Widget<eCheckbox>(desktop, 40)->SetText("check");
    Widget<eStaticText>(desktop, 70)->SetText("text");
    Widget<eInputLine>(desktop, 100)->SetText("line");
    eListbox* list = Widget<eListbox>(desktop, 130);
    list->AddItem("one", -1);
    list->AddItem("two", -1);
    eCombobox* combo = Widget<eCombobox>(desktop, 160);
    combo->AddItem("one", -1);
    eGui::Frame();
    desktop->SetEnabled(false);
    eGui::Frame();
}

inline void Material(const char* path)
{
    IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource/shader", "resource/shader/");
    Render::RegisterMaterialKinds();
    using Render::eMaterial;
    const eRefPtr<eMaterial> mesh =
        eRefPtr<eMaterial>::Adopt(eMaterial::FromFile(path, eMaterial::kUsageClass, eMaterial::kTextureMode));
    const eRefPtr<eSprite> picture = eRefPtr<eSprite>::Adopt(new eSprite());
    picture->Load(path, eSprite::kInterfaceKind, 0);
}

inline void Run(const uint8_t* data, size_t size, const std::filesystem::path& folder)
{
    if (size == 0)
        return;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int format = data[0] % 13;
    std::map<std::string, std::string> files;
    switch (format) {
    case 0: files["/set/registry.reg"] = text; break;
    case 1: files["/set/material.set"] = text; break;
    case 2: files["/set/fxmanager.set"] = text; break;
    case 3:
        files["/entity/demo/crate.def"] = kCrate;
        files[kBone] = text;
        break;
    case 4:
        files["/entity/demo/crate.def"] = kCrate;
        files[kBone] = "{bone \"crate\" {View \"/mesh/fuzz/probe.view\"} {Bone \"lid\" {Position 0 0 2}}}";
        files[kView] = text;
        break;
    case 5: files["/texture/texturemap"] = text; break;
    case 6: files["/texture/texturequality"] = text; break;
    case 7: files["/set/textures.set"] = text; break;
    case 8:
        files["/texture/fuzz.etf"] = text;
        files["/texture/common/a.tga"] = FuzzSupport::KeptTga();
        break;
    case 9:
        files["/interface/font/fuzz.font"] = text;
        files["/interface/font/one.bin"] = FuzzSupport::KeptGlyphFile();
        break;
    case 10:
        files["/interface/pages/script/fuzz.ps"] = text;
        GuiPictures(files);
        break;
    case 11:
        files["/set/registry.reg"] = text;
        GuiPictures(files);
        break;
    case 12:
        files["/material/fuzz/probe.mtl"] = text;
        files["/material/fuzz/a.tga"] = FuzzSupport::KeptTga();
        GuiPictures(files);
        break;
    }
    {
        FuzzWorld::eWorld world(folder, files);
        switch (format) {
        case 0: FuzzWorld::Guarded([] { eRegistry::Load("/set/registry.reg"); }); break;
        case 1:
        case 2:
        case 3:
        case 4: Battle(world); break;
        case 5:
            FuzzWorld::Guarded([] {
                BitmapManager::LoadTextureMap();
                BitmapManager::LoadCommonTextures("t");
            });
            break;
        case 6:
            FuzzWorld::Guarded([] {
                BitmapManager::LoadQualityPresets(uint64_t(256) << 20);
                BitmapManager::SelectQualityPreset("low");
                BitmapManager::GetQualityLevel("/texture/common/a");
            });
            break;
        case 7:
            FuzzWorld::Guarded([] {
                BitmapManager::LoadTextureAliases();
                BitmapManager::FindAlias("#a");
            });
            break;
        case 8:
            FuzzWorld::Guarded([] { BitmapManager::ReadCommonTextureFile("/texture/fuzz.etf"); });
            BitmapManager::ReleaseCommonTextures();
            break;
        case 9:
            FuzzWorld::Guarded([] {
                Text::LoadFonts();
                Text::FindFont(8, eTag(Text::kDefaultFace), 0);
            });
            Text::ReleaseFonts();
            break;
        case 10:
        case 11:
        case 12: {
            eGui gui;
            if (format == 10)
                FuzzWorld::Guarded(&PageScript);
            else if (format == 11)
                FuzzWorld::Guarded(&Skin);
            else
                FuzzWorld::Guarded([] { Material("/material/fuzz/probe.mtl"); });
            break;
        }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(IO::ExpandPath("@/fuzz/"), ignored);
}

} // namespace OtherFuzz
