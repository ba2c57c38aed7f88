#include "game_ui/frontend/eMenuWidgets.h"

#include "gui/eButton.h"
#include "gui/eCombobox.h"
#include "gui/eInputLine.h"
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
    button->SetSize(-1, -1);
    button->SetPosition(position);
    return button;
}

} // namespace GUI

namespace FrontEnd {

eListbox* NewMenuListbox(eDialog* parent, const Point2i& position, const GUI::eMenuStyle* style)
{
    constexpr int32_t kRowHeight = 27;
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

eCombobox* NewMenuCombobox(eDialog* parent, const Point2i& size, const Point2i& position,
                           const GUI::eMenuStyle* style)
{
    const int32_t height = style && (style->flags & GUI::eMenuStyle::FlagRowHeight) ? style->rowHeight : size.y;
    eCombobox* combo = GUI::NewCombobox(parent, {size.x, height}, position);
    combo->SetBufferAlpha(true);
    combo->SetFillBackground(false);
    return combo;
}

eInputLine* NewMenuInputLine(eDialog* parent, int width, const Point2i& position, const GUI::eMenuStyle* style)
{
    eInputLine* line = GUI::NewInputLine(parent, width, position);
    line->SetBufferAlpha(true);
    line->SetFillBackground(false);
    if (style && (style->flags & GUI::eMenuStyle::FlagRowHeight))
        line->SetSize(width, style->rowHeight);
    return line;
}

} // namespace FrontEnd
