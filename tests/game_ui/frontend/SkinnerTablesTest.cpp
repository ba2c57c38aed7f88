// The class-wide style tables over two installed skins: a key that only one
// skin defines, a class key overriding the dialog key only where its skin
// has it, the rebuild after engine event 999, classes sharing one table, the
// menu-button skinners' five tints, and indices beyond a table reading the
// empty cell.
#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "core/eRegistry.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/frontend/eFrontEndStyles.h"
#include "game_ui/frontend/eMenuDialogBox.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "gui/eButton.h"
#include "gui/eCheckbox.h"
#include "gui/eHint.h"
#include "gui/eSkinner.h"
#include "render/sprites/eSprite.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void Set(const std::string& path, const std::string& value)
{
    eRegistryNode::Root().CreatePath("interfaceskin/" + path, false)->SetValue(value);
}

void RegistryRead()
{
    eEventMessage(GUI::eStaticSkinner::kEventRegistryRead).Send();
}

class SkinnerTables : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eRegistry::Reset();
        eEventDispatcher::Instance().Reset();
        // Two skins: the first plain, the second with class keys of its own.
        Set("first/dialog/text_style", "<s(10)>");
        Set("first/dialog/face_color", "112233ff");
        Set("second/dialog/text_style", "<s(12)>");
        Set("second/hint/offset", "7");
        Set("second/frame/text_style", "<s(14)c(f0d890)>");
        Set("second/dialogbox/text_style", "<s(16)>");
        Set("second/video_dialog/subtitle_text_style", "<s(18)>");
        Set("second/button/text_style/pressed", "<s(9)>");
        RegistryRead();
        GUI::SetCurrentSkin(0);
    }
    void TearDown() override
    {
        GUI::SetCurrentSkin(0);
        RegistryRead();
        eEventDispatcher::Instance().Reset();
        eRegistry::Reset();
    }
    // A dialog of the class built under the skin.
    template <class T, class... A> static std::unique_ptr<T> Under(int skin, A... args)
    {
        GUI::SetCurrentSkin(skin);
        auto dialog = std::make_unique<T>(args...);
        GUI::SetCurrentSkin(0);
        return dialog;
    }
};

TEST_F(SkinnerTables, AKeyOnlyTheSecondSkinDefinesReadsZeroUnderTheFirst)
{
    auto first = Under<GUI::eHint>(0);
    auto second = Under<GUI::eHint>(1);
    EXPECT_EQ(first->GetStaticSkinValue(GUI::eHint::KeyOffset).value, 0);
    EXPECT_EQ(second->GetStaticSkinValue(GUI::eHint::KeyOffset).value, 7);
}

TEST_F(SkinnerTables, FrontEndTablesOverrideTheDialogKeyOnlyWhereTheSkinHasTheirs)
{
    const struct
    {
        const char* what;
        std::unique_ptr<eDialog> first, second;
        const char* secondStyle;
    } cases[] = {
        {"frame", Under<eFrameView>(0, 6), Under<eFrameView>(1, 6), "<s(14)c(f0d890)>"},
        {"menu box", Under<eMenuDialogBox>(0), Under<eMenuDialogBox>(1), "<s(16)>"},
        {"input box", Under<eMenuInputBox>(0), Under<eMenuInputBox>(1), "<s(16)>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.first->GetStaticSkinValue(2).text, "<s(10)>") << c.what << ": the dialog key as the fallback";
        EXPECT_EQ(c.first->GetStaticSkinValue(0).value, int32_t(0xff112233u)) << c.what << ": ARGB";
        EXPECT_EQ(c.second->GetStaticSkinValue(2).text, c.secondStyle) << c.what;
    }
    auto video = Under<eDialog>(1);
    EXPECT_EQ(FrontEnd::VideoDialogStaticSkinner()->GetValue(video.get(), 2).text, "<s(18)>");
    auto plain = Under<eDialog>(0);
    EXPECT_EQ(FrontEnd::VideoDialogStaticSkinner()->GetValue(plain.get(), 2).text, "<s(10)>");
}

TEST_F(SkinnerTables, SharingClassesReadOneTable)
{
    eTextbutton text;
    eButtonWithText<eButton> base;
    EXPECT_EQ(text.GetStaticSkinner(), base.GetStaticSkinner());
    eMenuCheckbox menuBox;
    eCheckbox box;
    EXPECT_EQ(menuBox.GetStaticSkinner(), box.GetStaticSkinner());
    eMenuInputBox input;
    eMenuDialogBox dialog;
    EXPECT_EQ(input.GetStaticSkinner(), dialog.GetStaticSkinner());
    EXPECT_NE(dialog.GetStaticSkinner(), eFrameView(6).GetStaticSkinner());
    auto second = Under<eTextbutton>(1);
    EXPECT_EQ(second->GetStaticSkinValue(eButton::KeyTextPressed).text, "<s(9)>");
}

TEST_F(SkinnerTables, EngineEvent999RebuildsOnTheNextRequest)
{
    auto frame = Under<eFrameView>(1, 6);
    EXPECT_EQ(frame->GetStaticSkinValue(2).text, "<s(14)c(f0d890)>");
    Set("second/frame/text_style", "<s(20)>");
    EXPECT_EQ(frame->GetStaticSkinValue(2).text, "<s(14)c(f0d890)>") << "read once until the tree is read again";
    RegistryRead();
    EXPECT_EQ(frame->GetStaticSkinValue(2).text, "<s(20)>");
}

// A table read before the tree was emptied, whose event of the new tree was
// lost with a dispatcher reset in between (as when one case leaves its tree
// behind and the next resets the dispatcher), is read anew from the new
// tree.
TEST_F(SkinnerTables, ATreeEmptiedSinceTheReadIsReadAnewThoughItsEventWasMissed)
{
    auto button = Under<eTextbutton>(1);
    ASSERT_EQ(button->GetStaticSkinValue(eButton::KeyTextPressed).text, "<s(9)>");
    eEventDispatcher::Instance().Reset();
    eRegistry::Reset();
    Set("first/dialog/text_style", "<s(10)>");
    Set("second/dialog/text_style", "<s(12)>");
    Set("second/button/text_style/pressed", "<s(11)>");
    RegistryRead();
    EXPECT_EQ(button->GetStaticSkinValue(eButton::KeyTextPressed).text, "<s(11)>");
}

TEST_F(SkinnerTables, MenuButtonTintsAndIndicesBeyondTheTable)
{
    for (int tint = 0; tint < GUI::eMenuButtonSkinner::kTints; ++tint) {
        const std::string name = GUI::eMenuButtonSkinner::TintName(tint);
        for (const char* state : {"normal", "focused_mouse", "focused_keyboard", "pressed", "disabled"})
            Set(std::string("first/button_") + name + "/text_style/" + state, name + "/" + state);
    }
    RegistryRead();
    // The tints are built under the first skin (current now).
    const struct
    {
        GUI::eMenuButtonSkinner& skinner;
        const char* name;
    } tints[] = {{GUI::eMenuButtonSkinner::Dark(), "dark"},     {GUI::eMenuButtonSkinner::Light(), "light"},
                 {GUI::eMenuButtonSkinner::Light2(), "light2"}, {GUI::eMenuButtonSkinner::Light3(), "light3"},
                 {GUI::eMenuButtonSkinner::Black(), "black"}};
    for (const auto& t : tints) {
        ASSERT_EQ(t.skinner.Skin(), 0);
        const struct
        {
            int key;
            const char* state;
        } keys[] = {{2, "normal"}, {4, "focused_mouse"}, {5, "focused_keyboard"}, {6, "pressed"}, {7, "disabled"}};
        for (const auto& k : keys)
            EXPECT_EQ(t.skinner.GetValue(nullptr, k.key).text, std::string(t.name) + "/" + k.state);
        EXPECT_EQ(t.skinner.GetValue(nullptr, 3).text, "") << "declared by no tint";
        EXPECT_EQ(t.skinner.GetValue(nullptr, 8).text, "") << "beyond the row";
        EXPECT_EQ(t.skinner.GetValue(nullptr, -1).text, "");
    }
    // A dialog whose skin is beyond the table's rows reads the empty cell.
    auto stray = Under<eFrameView>(9, 6);
    EXPECT_EQ(stray->GetStaticSkinValue(2).text, "");
    EXPECT_EQ(stray->GetStaticSkinValue(0).value, 0);
    EXPECT_EQ(stray->GetStaticSkinValue(1000).text, "");
}

} // namespace
