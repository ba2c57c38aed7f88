// The front end's widget constructors that the GUI and the pages use.
//
// A text button made here draws into a buffer with alpha, so its face and
// caption blend with what lies below. Main thread.
#pragma once

#include "core/tPoint2.h"

#include <string>

class eDialog;
class eTextbutton;

namespace GUI {

// Buffer alpha on, created, parented, the caption, its natural size at the position.
eTextbutton* NewTextButton(eDialog* parent, const std::string& caption, const Point2i& position);

} // namespace GUI
