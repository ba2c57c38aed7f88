// Skins: style values read from the skins under "interfaceskin", a dialog's
// skin fixed when it is made, tables read again after the registry is.
#include "GuiDrawFixture.h"

#include "gui/eStaticText.h"

namespace GuiTest {
namespace {

// A class with keys of its own: one on a plain dialog index, one on a new index.
class eSkinned : public eDialog
{
public:
    // The static local is built on the first call and shared by the objects of this class, so the
    // keys are registered once and not for each dialog.
    GUI::eStaticSkinner* GetStaticSkinner() override
    {
        static GUI::eStaticSkinner skinner(&eSkinned::InitSkinKeys);
        return &skinner;
    }
    static void InitSkinKeys(GUI::eStaticSkinner& skinner)
    {
        // The base keys go in first. The class's path for index 0 is then added over the plain
        // dialog's, which stays as the fallback.
        eDialog::InitSkinKeys(skinner);
        skinner.AddColorKey(0, "skinned/face_color");
        skinner.AddIntKey(5, "skinned/size");
    }
};

// Sets up two skins that differ on purpose: the second has no text style, and it alone has the
// "skinned" keys. A value read from the wrong skin therefore shows.
class Skins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eRegistry::Reset();
        SetRegistry("interfaceskin/default_skin/dialog/face_color", "red");
        SetRegistry("interfaceskin/default_skin/dialog/frame_color", "ff0000ff");
        SetRegistry("interfaceskin/default_skin/dialog/text_style", "<s(10)>");
        SetRegistry("interfaceskin/default_skin/dialog/frame_size", "0x10");
        SetRegistry("interfaceskin/main_menu_skin/dialog/face_color", "00ff00ff");
        SetRegistry("interfaceskin/main_menu_skin/dialog/frame_size", "10");
        SetRegistry("interfaceskin/main_menu_skin/skinned/face_color", "blue");
        SetRegistry("interfaceskin/main_menu_skin/skinned/size", "7");
        RegistryRead();
        // Follows the read, because applying a skin that is not found is fatal.
        GUI::ApplyDefaultSkin();
    }
    // The current skin is global state, so it goes back to 0 for the next test, after the dialogs
    // are deleted and the registry is emptied.
    void TearDown() override
    {
        for (eDialog* d : made)
            delete d;
        eRegistry::Reset();
        RegistryRead();
        GUI::SetCurrentSkin(0);
    }
    // The dialog takes the skin that is current during this call, so a test selects the skin
    // before it. The fixture owns the result and deletes it.
    template <class T = eDialog> T* New()
    {
        T* d = new T();
        d->OnCreate();
        made.push_back(d);
        return d;
    }
    std::vector<eDialog*> made;
};

TEST_F(Skins, ADialogKeepsTheSkinItWasMadeIn)
{
    int holder = -1;
    // SelectSkin stores the index of the skin it replaces in holder, which is why -1 turns into 0
    // and RestoreSkin can go back.
    GUI::SelectSkin(holder, "main_menu_skin");
    EXPECT_EQ(holder, 0);
    EXPECT_EQ(GUI::GetCurrentSkin(), 1);
    eDialog* menu = New();
    GUI::RestoreSkin(holder);
    eDialog* plain = New();
    // The registry's digits run red, green, blue, alpha while the value has alpha on top:
    // "00ff00ff" reads as 0xFF00FF00.
    EXPECT_EQ(uint32_t(menu->GetSkinColor(0)), 0xFF00FF00u) << "after the restore";
    EXPECT_EQ(uint32_t(plain->GetSkinColor(0)), 0xFFFF0000u);
    EXPECT_EQ(plain->GetSkinText(2), "<s(10)>");
    EXPECT_EQ(menu->GetSkinText(2), "") << "a text the skin lacks";
    EXPECT_EQ(GUI::GetCurrentSkinText("dialog/text_style"), "<s(10)>");
    EXPECT_EQ(GUI::GetCurrentSkinText("dialog/nothing"), "");
}

TEST_F(Skins, ColourNamesAndDigitsReadAlike)
{
    eDialog* d = New();
    EXPECT_EQ(d->GetSkinColor(0), d->GetSkinColor(1)) << "red and ff0000ff";
    // A leading 0x makes the number hexadecimal, so "0x10" is 16, while the plain "10" of the
    // other skin is 10.
    EXPECT_EQ(d->GetSkinColor(3), 16) << "0x10";
    int holder = 0;
    GUI::SelectSkin(holder, "main_menu_skin");
    eDialog* menu = New();
    GUI::RestoreSkin(holder);
    EXPECT_EQ(menu->GetSkinColor(3), 10);
}

TEST_F(Skins, AClassKeyOnAPlainIndexFallsBackAndANewKeyMissingReadsZero)
{
    eSkinned* plain = New<eSkinned>();
    // The default skin has no "skinned/face_color", so index 0 falls back to "dialog/face_color",
    // which is red.
    EXPECT_EQ(uint32_t(plain->GetSkinColor(0)), 0xFFFF0000u) << "the plain dialog's face colour of this skin";
    EXPECT_EQ(plain->GetSkinColor(5), 0) << "only the second skin has it";
    int holder = 0;
    GUI::SelectSkin(holder, "main_menu_skin");
    eSkinned* menu = New<eSkinned>();
    GUI::RestoreSkin(holder);
    // The name "blue" stands for a blue of F0, not FF.
    EXPECT_EQ(uint32_t(menu->GetSkinColor(0)), 0xFF0000F0u) << "the class's own path wins where the skin has it";
    EXPECT_EQ(menu->GetSkinColor(5), 7);
    EXPECT_EQ(menu->GetSkinValue(40).value, 0) << "a key outside the table is neutral";
}

TEST_F(Skins, ReadingTheRegistryAgainReachesTheNextLookup)
{
    eDialog* d = New();
    EXPECT_EQ(uint32_t(d->GetSkinColor(0)), 0xFFFF0000u);
    SetRegistry("interfaceskin/default_skin/dialog/face_color", "yellow");
    EXPECT_EQ(uint32_t(d->GetSkinColor(0)), 0xFFFF0000u) << "until event 999 the table stays";
    RegistryRead();
    EXPECT_EQ(uint32_t(d->GetSkinColor(0)), 0xFFFFFF00u);
    // A key removed from a skin keeps its old value: rows only grow.
    eRegistryNode::Root().FindChild("interfaceskin/default_skin/dialog")->Clear();
    RegistryRead();
    EXPECT_EQ(uint32_t(d->GetSkinColor(0)), 0xFFFFFF00u);
}

TEST_F(Skins, ASkinThatIsNotInstalledIsFatalAndNamed)
{
    EXPECT_FATAL(GUI::ApplySkin("night_skin"), "Can't apply desired skin \"night_skin\"");
    // Names compare exactly.
    EXPECT_FATAL(GUI::ApplySkin("DEFAULT_SKIN"), "Can't apply desired skin");
    // With the registry emptied not even the default skin can be found, and the message names it.
    eRegistry::Reset();
    EXPECT_FATAL(GUI::ApplyDefaultSkin(), "Can't apply desired skin \"default_skin\"");
}

TEST_F(Skins, AStaticTextAnswersTheDisabledColourAsItsKeyFour)
{
    SetRegistry("interfaceskin/default_skin/static_text/disabled_text_color", "808080ff");
    RegistryRead();
    auto* label = New<eStaticText>();
    label->SetText("Fire");
    EXPECT_EQ(label->PaintedText(), "Fire");
    label->SetEnabled(false);
    // The disabled colour is put in front of the text as a colour tag, with its digits in the
    // registry's order. The enabled label above is painted without a tag.
    EXPECT_EQ(label->PaintedText(), "<c(808080ff)>Fire");
    EXPECT_TRUE(label->HasFlag(eDialog::FlagBuffered));
    EXPECT_FALSE(label->HasInputFlag(eDialog::InputHitTest));
}

} // namespace
} // namespace GuiTest
