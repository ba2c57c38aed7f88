// The front end's widget constructors that the GUI and the pages use.
//
// A text button, combo box or input line made here draws into a buffer with
// alpha, so its face and caption blend with what lies below. Main thread.
#pragma once

#include "core/tPoint2.h"

#include <string>

class eCombobox;
class eDialog;
class eInputLine;
class eListbox;
class eTextbutton;

namespace GUI {
struct eMenuStyle;
}

namespace GUI {

// Buffer alpha on, created, parented, the caption, its natural size at the position.
eTextbutton* NewTextButton(eDialog* parent, const std::string& caption, const Point2i& position);

} // namespace GUI

namespace FrontEnd {

// The menu-styled list box the GUI asks for (GUI::NewMenuListbox): rows of 27
// pixels, or the record's row height with its flag 0x20; buffered with alpha,
// no background fill, the scroll bar only while needed. A null record is
// the plain style (the input line's completion list).
eListbox* NewMenuListbox(eDialog* parent, const Point2i& position, const GUI::eMenuStyle* style);
// Appends a row with the text.
void AddMenuListText(eListbox* list, const std::string& text);
// The combo box and input line of the menu pages: buffered with alpha and
// without a background fill, so they blend with the page below; a record
// with its flag 0x20 gives the combo's row height. Callers select the skin
// "main_menu_skin" around them.
eCombobox* NewMenuCombobox(eDialog* parent, const Point2i& size, const Point2i& position,
                           const GUI::eMenuStyle* style);
eInputLine* NewMenuInputLine(eDialog* parent, int width, const Point2i& position, const GUI::eMenuStyle* style);

} // namespace FrontEnd
