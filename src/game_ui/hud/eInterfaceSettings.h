// The HUD settings of "/set/interface.set": the aim marks of direct
// control, the selection markers' scales and colours, the inventory grid's
// cell, the structure view's component colours and the manual-targeting
// indicators.
//
// One object, read once at start-up (a missing file leaves the defaults)
// and never written back; drawing code reads the public fields directly,
// the property tree reaches the same fields by path. The four aim-mark
// sprites are owned (one reference each) and released by Reset. The same
// start-up step builds the registry of player actions, and its release
// empties it. Main thread only.
#pragma once

#include "core/eVector.h"
#include "core/tPoint2.h"
#include "data/eDDAServer.h"

#include <cstdint>
#include <string>

class eSprite;

namespace GameControl {

// The four indicators of manual targeting, copied as one.
struct eManualTargeting
{
    struct eRange
    {
        bool show = false;
        Point2i offset{0, 0};
        Point2i size{0, 0};
        uint32_t invalid = 0, satisfy = 0, optimal = 0;
        bool background = false;
        uint32_t bkgInvalid = 0, bkgSatisfy = 0, bkgOptimal = 0;
    };
    struct ePiercing : eRange
    {
        uint32_t bkgDisabled = 0;
        uint32_t disabled = 0xFF7F7F7Fu;
    };
    struct eZeroing
    {
        bool show = false;
        // Indexed by zeroing level: x for 0, y for 1, z for 2.
        Vector3 size{100.0f, 100.0f, 100.0f};
        Vector3 offset{0.0f, 0.0f, 0.0f};
        Vector3 opacity{1.0f, 1.0f, 1.0f};
    };
    struct eCircle
    {
        uint32_t invalid = 0xFFFFFFFFu, satisfy = 0xFFFFFFFFu, optimal = 0xFFFFFFFFu;
    };
    eRange range;
    ePiercing piercing;
    eZeroing zeroing;
    eCircle radiusColorByPierce;
};

class eSettings : public DDA::eServer
{
public:
    enum eAimSpot : int { AimBusy = 0, AimGround = 1, AimNormal = 2, AimTarget = 3, kAimSpots = 4 };

    static eSettings& Instance();
    ~eSettings() override;
    eSettings& operator=(const eSettings& other) = default;

    const char* GetClassName() const override { return "GameControl::eSettings"; }
    void Describe() override;

    // Every field back to its default; the aim marks are released.
    void Reset();
    // The slot's sprite made anew from the picture path, its pivot centred.
    void SetAimSpot(int slot, const std::string& path);
    bool IsLoaded() const { return m_loaded; }

    eSprite* aimSpot[kAimSpots] = {nullptr, nullptr, nullptr, nullptr};
    float scaleNormal = 1.0f;
    float scaleSquadMember = 0.5f;
    uint32_t colorExamining = 0xFF00FFFFu;
    uint32_t colorManual = 0xFFFF00FFu;
    uint32_t colorActive = 0xFFFFFF00u;
    uint32_t colorSelected = 0xFF00FF00u;
    uint32_t colorSelectable = 0xFFFFFFFFu;
    uint32_t colorSenseless = 0xFFFF0000u;
    // The inventory grid's cell in pixels.
    Point2i cellSize{68, 60};
    uint32_t structureWork = 0xFFFFFFFFu;
    uint32_t structureRepairing = 0xFF00FF00u;
    uint32_t structureBroken = 0xFFFF0000u;
    uint32_t structureDestroyed = 0xFF000000u;
    eManualTargeting manual;

private:
    friend void LoadInterfaceSettings();
    friend void ReleaseInterfaceSettings();
    eSettings() = default;
    eSettings(const eSettings&) = default;

    bool m_loaded = false;
};

// The inventory grid's cell in pixels (drag pictures and item previews).
Point2i InventoryCellSize();

// The start-up step ("/set/interface.set", then the player actions) and
// its release.
void LoadInterfaceSettings();
void ReleaseInterfaceSettings();
// At every scene creation: the aim marks', cursors' and item previews'
// animations start again.
void RestartInterfaceAnimations();

} // namespace GameControl
