// The "camera" condition term: how much of a zone the player is looking at.
//
// Each measurement projects the four screen corners onto the scene (the
// current camera's inverse view-projection, then a trace from the near to
// the far plane, the nearest hit or the far point), and samples random
// points inside the smaller of the footprint and the zone, counting those
// the other holds. The fraction gives "invisible" (below the lower bound),
// "visible" (above the upper) or "partial". The term is true when the
// measured appearance is the one asked and has lasted "time" seconds. A
// footprint or zone of no area (the camera facing the sky) samples nothing
// and reads as invisible. The sample count grows with the time since the
// previous measurement and the sampled area, within 7 to 21 points times
// the precision factor. Main thread only.
#pragma once

#include "core/eTag.h"
#include "script/commands/eConditionTerms.h"

#include <cstdint>
#include <string>

class eBoundingArea;
class eBoundingPolygon2;

namespace Helper {

class eZone;

class eTerm_camera : public eTerm
{
public:
    enum eAppearance : int { None = 0, Invisible = 1, Partial = 2, Visible = 3 };
    enum ePrecision : int { Default = 0, Low = 1, Medium = 2, High = 3 };

    const char* GetName() const override { return "camera"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void OnStart() override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    // One measurement with the factor; updates the measured appearance.
    void Measure(float factor);
    // The camera's ground footprint; false when it has no area.
    static bool Footprint(eBoundingPolygon2& out);

    eTag zoneName;
    int appearance = None;
    float time = 0.0f;
    float lowerBound = 0.1f;
    float upperBound = 0.75f;
    int precision = Default;

    // Measurement state, never saved.
    eZone* zone = nullptr;
    float zoneArea = 0.0f;
    int measured = None;
    int32_t changedAt = 0;
    int32_t measuredAt = 0;
    // The last measurement's fraction and sample count (debugging, tests).
    float lastFraction = 0.0f;
    int lastSamples = 0;
};

// "dbg_cameraTerm".
void RegisterCameraTermSwitches();

} // namespace Helper
