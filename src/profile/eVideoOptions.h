// The video section of the player's options ("video/...").
//
// The display mode and every graphics quality choice. The choice lists are
// built live from what the screen, the render options and the texture
// manager report, so a page only offers what the machine supports. Quality
// choices set on the live record go to the render options at once; mode and
// texture-detail changes only raise User::VideoModeChanged and
// User::TextureDetailChanged for the option pages; vertical sync and
// antialiasing wait for the screen's next mode set, which reads them through
// ReadScreenVideoSettings (eScreenVideoSettings.h). Enumerations are stored by name; "video/shadow"
// holds the shadow mode itself, so it reads back the same after every apply
// whatever the list offers. Validate repairs what the screen, the presets or
// the ranges refuse, with a warning naming the file; a list the machine
// cannot tell yet (no screen device, no presets) is not held against a value.
// Main thread only.
#pragma once

#include "profile/eOptionsServer.h"

#include <string>
#include <vector>

namespace User {

class eVideo : public eOptionsServer
{
public:
    static constexpr const char* kDesktop = "desktop";
    static constexpr const char* kFallbackRefresh = "60";
    static constexpr const char* kDefaultDetail = "detail_low";
    enum eShadow { ShadowNone, ShadowSprite, ShadowGround, ShadowCross, ShadowCrossFilter };
    struct eRange
    {
        float low, high;
    };
    static constexpr eRange BloomRange{0.0f, 0.5f};
    static constexpr eRange ClipDistanceRange{0.5f, 1.0f};
    static constexpr eRange GammaRange{1.0f, 2.0f};
    static constexpr eRange BrightnessRange{1.0f, 3.0f};
    static constexpr eRange ContrastRange{0.6f, 1.4f};

    eVideo();

    const char* GetClassName() const override { return "User::eVideo"; }
    void Describe() override;
    void Validate() override;
    // Each acts only while the record is live.
    virtual void OnResolutionChanged();
    virtual void OnRefreshChanged();
    virtual void OnDepthChanged();
    virtual void OnFullScreenChanged();
    virtual void OnDetailChanged();

    // The index of the screen's display mode these options describe (-1 without a screen device).
    int GetScreenMode() const;
    // The choice lists as the pages see them.
    std::vector<std::string> ResolutionChoices() const;
    std::vector<std::string> RefreshChoices() const;
    std::vector<std::string> AntialiasingChoices() const;
    std::vector<std::string> AntialiasingQualityChoices() const;
    static std::vector<std::string> FilteringChoices();
    std::vector<std::string> ShadowChoices() const;

    std::string adapter;
    std::string currentMode;
    std::string mode = kDesktop;
    std::string refresh = kFallbackRefresh;
    int depth = 16;
    int antialiasing = 0;
    int antialiasingQuality = 0;
    bool fullScreen = false;
    bool verticalSync = false;
    std::string detail = kDefaultDetail;
    int shadow = ShadowNone;
    int filtering = 0;
    int modelQuality = 1;
    // No built-in value was given: "high", as the render options take it without options.
    int fxQuality = 1;
    bool bump = false;
    bool specular = false;
    bool environment = false;
    bool waterBump = false;
    int waterReflection = 1;
    bool grass = false;
    float bloom = 0.0f;
    float clipDistance = 1.0f;
    float gamma = 1.0f;
    float brightness = 1.0f;
    float contrast = 1.0f;

private:
    void ModeChanged(bool sizeOrDepth);
    void RepairRefresh();
    void ClampShadow();
    int QualityLevels(int type) const;
};

// The live record's video section: its screen mode and "full_screen".
int GetLiveScreenMode();
bool IsLiveFullScreen();

} // namespace User
