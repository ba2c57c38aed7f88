/*
 * Gives the status boxes their shared text style and their tinted plate. Another dialog's request
 * for style key 2 is answered with the style this dialog loads under its own key 4.
 */
#include "game_ui/dialogs/eTalkPlate.h"

#include "gui/eSkinner.h"
#include "render/sprites/eSprite.h"

namespace GameControl {

namespace {
constexpr int kTalkStyle = 4;
} // namespace

GUI::eStaticSkinner* eTalkPlate::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eTalkPlate::InitSkinKeys);
    return &skinner;
}

void eTalkPlate::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(kTalkStyle, "talk/text_style");
}

const GUI::eStyleValue& eTalkPlate::GetValue(const eDialog* dialog, int key)
{
    // Only key 2 is redirected; that dialog's other keys still come from its own skin.
    if (dialog && dialog != this && key == 2)
        return GetStaticSkinValue(kTalkStyle);
    if (!dialog || dialog == this)
        return GetStaticSkinValue(key);
    return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
}

void eTalkPlate::LayPlate()
{
    SetViewerFlag(ViewerStretch, true);
    SetColour(kPlate);
    eSprite* plate = CreateSolidSprite();
    AddAnimation(0, plate);
    SetAnimation(0);
    plate->Release();
}

} // namespace GameControl
