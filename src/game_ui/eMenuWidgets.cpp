/*
 * Builds text buttons and menu list boxes with their settings already applied, so callers only
 * place and fill them.
 */
#include "game_ui/eMenuWidgets.h"

#include "gui/eButton.h"
#include "gui/eFrontEndServices.h"
#include "gui/eListbox.h"

namespace GUI {

eTextbutton* NewTextButton(eDialog* parent, const std::string& caption, const Point2i& position)
{
    auto* button = new eTextbutton();
    button->SetBufferAlpha(true);
    button->OnCreate();
    button->SetParent(parent);
    button->SetText(caption);
    // -1 asks for the natural size, so the caption has to be set before this.
    button->SetSize(-1, -1);
    button->SetPosition(position);
    return button;
}

} // namespace GUI

namespace FrontEnd {

eListbox* NewMenuListbox(eDialog* parent, const Point2i& position, const GUI::eMenuStyle* style)
{
    constexpr int32_t kRowHeight = 27;
    // Without FlagRowHeight the style's rowHeight is ignored: 40 gives rows of 40 with the flag,
    // 27 without.
    const int32_t rowHeight =
        style && (style->flags & GUI::eMenuStyle::FlagRowHeight) ? style->rowHeight : kRowHeight;
    eListbox* list = GUI::NewListbox(parent, Point2i(0, 0), rowHeight, position);
    list->SetBufferAlpha(true);
    list->SetFillBackground(false);
    list->SetAutoScrollBar(true);
    return list;
}

void AddMenuListText(eListbox* list, const std::string& text)
{
    list->AddItem(text, -1);
}

} // namespace FrontEnd
