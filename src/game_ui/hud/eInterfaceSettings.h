// The HUD settings of "/set/interface.set": loaded at start-up, released at
// shutdown.
//
// The one settings object holds the tunable look of the in-game HUD; its
// fields, defaults and reflected text form belong to the HUD module, which
// fills them in here. Until then loading resets the object to its defaults
// and reads nothing yet. Main thread only.
#pragma once

#include "core/tPoint2.h"

namespace GameControl {

class eSettings
{
public:
    static eSettings& Instance();

    // Every field back to its default.
    void Reset();

    bool IsLoaded() const { return m_loaded; }

    // The inventory grid's cell in pixels; the HUD's text will set it, until
    // then every grid (and item picture) uses this default.
    Point2i inventoryCellSize{32, 32};

private:
    friend void LoadInterfaceSettings();
    friend void ReleaseInterfaceSettings();
    eSettings() = default;

    bool m_loaded = false;
};

// The inventory grid's cell in pixels (drag pictures and item previews).
Point2i InventoryCellSize();

// The start-up step and its release; they also build and empty the
// registry of player actions.
void LoadInterfaceSettings();
void ReleaseInterfaceSettings();

} // namespace GameControl
