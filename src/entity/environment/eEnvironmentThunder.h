// Thunder, the screen overlays and the video overlay of the environment.
// Thunder plays its sound at random intervals (mean and spread of the
// preset's "thunder" set) and lights the scene with a flickering flash that
// puts back the sun colours it saved when it ends. The blind is a short
// colour flash over the screen that fades in half a second (light views
// trigger it); the eclipse is an opaque black cover, off unless switched on.
// The video overlay is a file and a tint that the scene view plays over the
// scene. The objects live from the game-data load to its unload. The thunder
// draws from the current generator without call-site tags. Main thread.
#pragma once

#include "core/eEventable.h"
#include "core/eVector.h"
#include "entity/environment/eEnvironmentPresets.h"

#include <cstdint>
#include <memory>
#include <string>

class eSprite;
namespace Render {
class ePipeline;
}

namespace Scene {
namespace Environment {

class eThunderParameters : public eNamedParameters
{
public:
    const char* GetClassName() const override { return "eThunderParameters"; }
    void Describe() override;
    void Apply() override;

    bool enable = false;
    Vector2 interval{0.0f, 0.0f};
    uint32_t color = 0xFF686C73u;
    std::string sound;
};

class eVideoOverlayParameters : public eNamedParameters
{
public:
    const char* GetClassName() const override { return "eVideoOverlayParameters"; }
    void Describe() override;
    void Apply() override;

    bool on = false;
    std::string file;
    uint32_t color = 0xFFFFFFFFu;
};

// ---- screen overlays

class eFullScreenSprite
{
public:
    eFullScreenSprite();
    virtual ~eFullScreenSprite();
    virtual void Draw(Render::ePipeline* pipeline) = 0;

protected:
    void DrawColored(Render::ePipeline* pipeline, uint32_t argb);
    eSprite* m_sprite = nullptr;
};

class eEclipse : public eFullScreenSprite
{
public:
    eEclipse();
    void Draw(Render::ePipeline* pipeline) override;
    bool enabled = false;
};

class eBlind : public eFullScreenSprite
{
public:
    eBlind();
    void Draw(Render::ePipeline* pipeline) override;
    // The stored colour scaled by twice the remaining seconds (clamped).
    uint32_t GetColor() const;
    // Keeps the brighter of the current and the new channels; 500 ms more.
    void Flash(uint32_t argb);
    bool IsActive() const { return m_end != 0; }

private:
    int32_t m_end = 0;
    uint32_t m_color = 0xFF000000u;
};

void CreateScreenOverlays();
void DestroyScreenOverlays();
// Blind, then eclipse.
void DrawScreenOverlays(Render::ePipeline* pipeline);
void BlindScreen(uint32_t argb);
eBlind* GetBlind();
eEclipse* GetEclipse();

// ---- thunder

class eThunderFlash
{
public:
    // Saves the sun's ambient and diffuse, lasts 0.9 to 1.4 s, lights at once.
    explicit eThunderFlash(uint32_t color);
    // Flickers (30% a quant); false once the end time is reached.
    bool Update();
    // Lightning flag off, the saved colours back.
    void End();
    bool IsLit() const { return m_lit; }
    int32_t EndTime() const { return m_end; }

private:
    void LightOn();
    void LightOff();
    uint32_t m_savedAmbient;
    uint32_t m_savedDiffuse;
    uint32_t m_color;
    int32_t m_end = 0;
    bool m_lit = false;
};

class eThunder : public eEventable
{
public:
    eThunder();
    ~eThunder() override;
    void OnEvent(eEventMessage& message) override;

    void Quant();
    void ApplyParameters(const eThunderParameters& parameters);
    void ScheduleNext();
    void EndFlash();

    int32_t NextStrike() const { return m_next; }
    const eThunderFlash* Flash() const { return m_flash.get(); }

private:
    float m_mean = 0.0f;
    float m_spread = 0.0f;
    std::string m_sound;
    int32_t m_next = 0;
    uint32_t m_color = 0;
    std::unique_ptr<eThunderFlash> m_flash;
};

void CreateThunder();
void DestroyThunder();
eThunder* GetThunder();
bool IsLightningFlash();
// Ends a lit flash (its saved colours back); nothing without one.
void EndLightningFlash();

// ---- video overlay: the file (empty when off) and its tint.
const std::string& GetOverlayVideo();
uint32_t GetOverlayColor();

} // namespace Environment
} // namespace Scene
