// The GUI with something to draw into: the text tests' recording device
// (surfaces with pixels), their hand-made fonts and the text pages, the
// desktop of the GUI tests, the picture drawer, and skins written straight
// into the configuration tree.
#pragma once

#include "tests/render/text/TextTestSupport.h"
#include "GuiFixture.h"

#include "core/eEventMessage.h"
#include "core/eRegistry.h"
#include "gui/eGUI.h"
#include "gui/ePaintContext.h"
#include "gui/eSkinner.h"

#include <cstring>
#include <string>

namespace GuiTest {

// Sets a node of the configuration tree ("interfaceskin/default_skin/...").
inline void SetRegistry(const std::string& path, const std::string& value)
{
    eRegistryNode::Root().CreatePath(path, false)->SetValue(value);
}

// The configuration tree was read again: the skin tables reload.
inline void RegistryRead()
{
    eEventMessage(GUI::eStaticSkinner::kEventRegistryRead).Send();
}

class GuiDrawFixture : public TextTest::eTextFixture, public eGuiDriver
{
protected:
    void SetUp() override
    {
        TextTest::eTextFixture::SetUp();
        StartWithTestFonts();
        GUI::InstallPictureDrawer();
        eRegistry::Reset();
        RegistryRead();
        StartGui();
        desktop = GUI::GetDesktop();
        ASSERT_NE(desktop, nullptr);
    }
    void TearDown() override
    {
        StopGui();
        eRegistry::Reset();
        RegistryRead();
        GUI::SetCurrentSkin(0);
        GUI::ePaintContext::ResetWarnings();
        TextTest::eTextFixture::TearDown();
    }

    // One frame of the desktop's tree; on-screen drawing has no pipeline to go to.
    void DrawFrame()
    {
        GUI::ePaintContext context(nullptr, 20, FakeScreen());
        desktop->Draw(context, false);
        TextRender::EndFrame();
    }

    static uint32_t SpritePixel(eSprite& sprite, int x, int y) { return Pixel(sprite, x, y); }
    // A pixel of a dialog's buffer, measured from the buffer's own corner.
    static uint32_t BufferPixel(const eDialog& dialog, int x, int y)
    {
        eSprite* buffer = dialog.Buffer();
        const eIntRect& source = buffer->GetSourceRect();
        return Pixel(*buffer, source.left + x, source.top + y);
    }

    GUI::eDesktop* desktop = nullptr;
};

// A dialog made as the factories make them, of a class, under a parent.
template <class T> T* Make(eDialog* parent, int x, int y, int width, int height)
{
    T* dialog = new T();
    dialog->OnCreate();
    dialog->SetParent(parent);
    dialog->SetSize(width, height);
    dialog->SetPosition(x, y);
    return dialog;
}

} // namespace GuiTest
