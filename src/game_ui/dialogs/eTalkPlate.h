// The look the mission's small status boxes share (the objective progress
// box, the scene timer): a line in the talk text style on a dark, slightly
// transparent plate. Main thread.
#pragma once

#include "gui/eFXDialog.h"

#include <cstdint>

namespace GameControl {

class eTalkPlate : public ePictureDialog
{
public:
    static constexpr uint32_t kPlate = 0x3C000000u;
    static constexpr int kMargin = 7;

    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);
    // The boxes' own text line asks for its text style: the talk style.
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;

protected:
    // The plate is a plain sprite stretched over the dialog and tinted, so
    // it blends over the scene (a filled rectangle would replace the pixels
    // with an opaque black).
    void LayPlate();
};

} // namespace GameControl
