/*
 * Hands out one function-local static table whose key callback registers the plain dialog's keys
 * first, then adds the subtitle style as key 2.
 */
#include "game_ui/frontend/eFrontEndStyles.h"

#include "gui/eDialog.h"
#include "gui/eSkinner.h"

namespace FrontEnd {

namespace {
void InitVideoDialogKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(2, "video_dialog/subtitle_text_style");
}
} // namespace

GUI::eStaticSkinner* VideoDialogStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&InitVideoDialogKeys);
    return &skinner;
}

} // namespace FrontEnd
