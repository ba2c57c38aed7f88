// The front end's widget constructors that the GUI and the pages use.
//
// A text button made here draws into a buffer with alpha, so its face and
// caption blend with what lies below. Main thread.
#pragma once

#include "core/tPoint2.h"

#include <string>

class eDialog;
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

} // namespace FrontEnd
