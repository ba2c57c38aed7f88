#include "game_ui/eMenuWidgets.h"

#include "gui/eButton.h"

namespace GUI {

eTextbutton* NewTextButton(eDialog* parent, const std::string& caption, const Point2i& position)
{
    auto* button = new eTextbutton();
    button->SetBufferAlpha(true);
    button->OnCreate();
    button->SetParent(parent);
    button->SetText(caption);
    button->SetSize(-1, -1);
    button->SetPosition(position);
    return button;
}

} // namespace GUI
