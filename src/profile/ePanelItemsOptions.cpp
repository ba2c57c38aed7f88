/*
 * Describes one panel item's options for the file, with the condition read and written by its own
 * text code.
 */
#include "profile/ePanelItemsOptions.h"

#include "data/eDDABinders.h"
#include "data/eDDAContext.h"

namespace GameControl::PanelControl {

void eItemOptions::Describe()
{
    // Worked out anew from the current values at each call: an item without a cell leaves its
    // position out, as priority 0 is left out below.
    const DDA::eAttributes positionSaved(DDA::eAttributes::Saved, position != NoCell);
    DDA::PropertyPoint("position", position, &positionSaved);
    switch (DDA::Custom("condition", true)) {
    case DDA::eContext::KindTextLoad:
        condition.Read(*DDA::CurrentContext()->Reader());
        break;
    case DDA::eContext::KindTextSave:
        condition.Write(*DDA::CurrentContext()->Writer());
        break;
    default:
        break;
    }
    DDA::PropertyIntAttr("priority", priority, DDA::eAttributes(DDA::eAttributes::Saved, priority != 0));
    DDA::PropertyTagAttr("browse", browse, DDA::eAttributes(DDA::eAttributes::Saved, true));
}

} // namespace GameControl::PanelControl
