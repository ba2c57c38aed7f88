// The load tip's dialog: made by its name, shaped on creation, its text
// split into a green bold title and a body at the first '#', and its text
// style answered by the tip's own key.
#include "core/eEventMessage.h"
#include "core/eRegistry.h"
#include "gui/eDialogFactory.h"
#include "gui/eSkinner.h"
#include "scene/dialogs/eTipDialog.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keeps the tip dialog registered for one scope. Declare it before the dialog it makes, so that
// the dialog is destroyed first and the registration released after it.
struct eRegistered
{
    eRegistered() { Scene::RegisterTipDialog(); }
    ~eRegistered() { Scene::ReleaseTipDialog(); }
};

} // namespace

TEST(TipDialog, TheFactoryMakesItShapedAsTheLoadingPagesShowIt)
{
    eRegistered registered;
    std::unique_ptr<eDialog> made(GUI::CreateDialog("TIP_DIALOG"));
    Scene::eTipDialog* tip = dynamic_cast<Scene::eTipDialog*>(made.get());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->Name(), "tip_dialog");
    EXPECT_EQ(tip->Width(), 675);
    EXPECT_EQ(tip->Height(), 10);
    EXPECT_TRUE(tip->HasFlag(eDialog::FlagOwnSkinner));
    EXPECT_FALSE(tip->HasInputFlag(eDialog::InputHitTest)) << "the bit every dialog has from construction";
    EXPECT_EQ(tip->BackdropColour(), 0x3c000000u);
    const ePictureDialog* picture = tip;
    EXPECT_EQ(picture->Colour(), 0x3c000000u) << "its effects viewer's colour";
}

TEST(TipDialog, AHashSplitsTheTextIntoTitleAndBody)
{
    Scene::eTipDialog tip;
    const struct
    {
        const char* text;
        const char* title;
        const char* body;
    } cases[] = {
        {"Take cover#Walls stop bullets.", "<b+c(green)>Take cover", "Walls stop bullets."},
        {"Walls stop bullets.", "", "Walls stop bullets."},
        {"A#b#c", "<b+c(green)>A", "b#c"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // A different text goes in first, so that each case must replace what the last one left.
        // For the empty text, the body is "x" beforehand and has to become empty.
        tip.SetText(std::string("x") + c.text);
        tip.SetText(c.text);
        EXPECT_EQ(tip.Title(), c.title) << c.text;
        EXPECT_EQ(tip.Body(), c.body) << c.text;
    }
}

TEST(TipDialog, TheTextStyleKeyIsAnsweredByTheTipsOwnKey)
{
    eRegistry::Reset();
    eRegistryNode::Root().CreatePath("interfaceskin/default_skin/dialog/text_style", false)->SetValue("<s(10)>");
    eRegistryNode::Root().CreatePath("interfaceskin/default_skin/talk/text_style", false)->SetValue("<s(14)>");
    // The skin takes its values from the registry on this event, so it is sent after both styles
    // are written and before a dialog asks for them.
    eEventMessage(GUI::eStaticSkinner::kEventRegistryRead).Send();
    GUI::SetCurrentSkin(0);
    {
        Scene::eTipDialog tip;
        tip.OnCreate();
        // The tip answers both keys with the talk style, whereas the plain dialog below gets the
        // dialog style for key 2.
        EXPECT_EQ(tip.GetSkinValue(2).text, "<s(14)>");
        EXPECT_EQ(tip.GetSkinValue(4).text, "<s(14)>");
        eDialog plain;
        plain.OnCreate();
        EXPECT_EQ(plain.GetSkinValue(2).text, "<s(10)>");
    }
    eRegistry::Reset();
    // Sent again over the emptied registry, so that the styles of this case do not stay in the
    // skin for later ones.
    eEventMessage(GUI::eStaticSkinner::kEventRegistryRead).Send();
}
