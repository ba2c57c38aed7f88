// The interface materials across a device reset in the running game's GUI:
// the test page's title drawn through its sepia material looks the same
// before and after the reset, its shader let go with the device's objects
// and loaded again at the first draw after them.
#include "GuiFrameFixture.h"

#include "gui/eDialogPage.h"
#include "gui/ePages.h"
#include "render/eGuiMaterials.h"
#include "render/eRenderDevice.h"

namespace {

using namespace GuiFrameTest;

using GuiMaterialReset = GuiFrame;

TEST_F(GuiMaterialReset, TheSepiaTitleLooksTheSameAfterTheDeviceIsReset)
{
    eDialogPage* page = GUI::GetCurrentPage();
    ASSERT_NE(page, nullptr);
    eDialog* title = page->FindDialog("title");
    ASSERT_NE(title, nullptr);
    constexpr int kSepia = 2;
    const std::vector<uint32_t> before = Frame();
    ASSERT_NE(Render::GuiPixelShader(kSepia), nullptr);
    Render::GuiPixelShader(kSepia)->AddRef();
    Gfx::ePixelShader* old = Render::GuiPixelShader(kSepia);

    RenderDevice()->DoReset();
    EXPECT_NE(Render::GuiPixelShader(kSepia), old) << "let go with the device's objects";
    old->Release();
    Frame(); // the first frame after a reset shows nothing yet
    const std::vector<uint32_t> after = Frame();
    EXPECT_NE(Render::GuiPixelShader(kSepia), nullptr) << "loaded again at the first draw";
    int differ = 0, toned = 0;
    for (int y = title->Y(); y < title->Y() + title->Height(); ++y)
        for (int x = title->X(); x < title->X() + title->Width(); ++x) {
            differ += !Near(At(before, x, y), At(after, x, y), 1);
            const eRGB c = RGB(At(after, x, y));
            toned += c.r > c.g && c.g > c.b;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(toned, title->Width() * title->Height() / 2) << "warm tones: red over green over blue";
}

} // namespace
