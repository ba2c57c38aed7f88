// The HUD settings of "/set/interface.set": loaded at start-up, released at
// shutdown.
//
// The one settings object holds the tunable look of the in-game HUD; its
// fields, defaults and reflected text form belong to the HUD module, which
// fills them in here. Until then loading resets the object to its defaults
// (it has none yet) and reads nothing. Main thread only.
#pragma once

namespace GameControl {

class eSettings
{
public:
    static eSettings& Instance();

    // Every field back to its default.
    void Reset();

    bool IsLoaded() const { return m_loaded; }

private:
    friend void LoadInterfaceSettings();
    friend void ReleaseInterfaceSettings();
    eSettings() = default;

    bool m_loaded = false;
};

// The start-up step and its release.
void LoadInterfaceSettings();
void ReleaseInterfaceSettings();

} // namespace GameControl
