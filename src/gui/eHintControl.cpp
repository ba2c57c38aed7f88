/*
 * Supplies the three hint calls with bodies that do nothing.
 */
#include "gui/eHintControl.h"

namespace GUI {

void RestartHint()
{
}

void CancelHint()
{
}

void RefreshHint(eDialog*)
{
}

} // namespace GUI
