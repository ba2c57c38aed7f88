/*
 * Runs the lightning, the full-screen colour overlays and the stored choice of overlay video. On
 * each quant event the thunder checks its timer, and when a strike is due it plays the sound,
 * starts a flash and schedules the next one. A flash borrows the renderer's sun colours: it saves
 * them, flickers between lit and saved, and must be ended before anyone else writes those colours.
 * The overlays are separate from it, drawn once a frame and fed through BlindScreen.
 */
#include "entity/environment/eEnvironmentThunder.h"

#include "core/XRnd.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/environment/eEnvironmentProperties.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/eRenderEnvironment.h"
#include "render/ePipeline.h"
#include "render/sprites/eSprite.h"

#include <algorithm>
#include <cstdint>

namespace Scene {
namespace Environment {

namespace {
constexpr int32_t kEventQuant = 1023;
constexpr int kScaleX = 8, kScaleY = 9;

std::unique_ptr<eEclipse> g_eclipse;
std::unique_ptr<eBlind> g_blind;
std::unique_ptr<eThunder> g_thunder;
// True from the start of a flash to its end, including the moments when the flicker has the light
// off; GetVisionRangeFactor depends on it.
bool g_lightning = false;
std::string g_overlayFile;
uint32_t g_overlayColor = 0xFFFFFFFFu;

// Untagged draws of whichever generator is current.
uint32_t Draw24()
{
    return XRnd::Current().Step();
}

float Uniform()
{
    // Divides by 2^24, so a 24-bit draw lands from 0 to just under 1: 8388608 gives 0.5.
    return float(Draw24()) * (1.0f / 16777216.0f);
}

float Centred()
{
    // The added half keeps 24-bit draws symmetric: 0 and 16777215 give values equally far from
    // zero, just inside -1 and 1, and no draw gives exactly 0.
    return (float(int32_t(Draw24()) - 8388608) + 0.5f) * (1.0f / 8388608.0f);
}

uint8_t ScaledChannel(uint32_t argb, int shift, float factor)
{
    const float v = float((argb >> shift) & 0xFFu) * factor;
    // Clamped before the conversion, because converting a float outside the byte's range is
    // undefined. A negative factor gives 0.
    return uint8_t(std::clamp(v, 0.0f, 255.0f));
}
} // namespace

// ---- parameters

void eThunderParameters::Describe()
{
    DescribeBool("enable", enable);
    DescribeZeroRule("interval", interval);
    DescribeColorUnlessDefault("color", color, 0xFF686C73u);
    DescribeText("sound", sound);
}

void eThunderParameters::Apply()
{
    if (g_thunder)
        g_thunder->ApplyParameters(*this);
}

void eVideoOverlayParameters::Describe()
{
    DescribeBool("on", on);
    DescribeText("file", file);
    DescribeColor("color", color);
}

void eVideoOverlayParameters::Apply()
{
    // Switched off is stored as an empty file name, so readers need no separate flag. The colour
    // is stored either way.
    g_overlayFile = on ? file : std::string();
    g_overlayColor = color;
}

const std::string& GetOverlayVideo()
{
    return g_overlayFile;
}

uint32_t GetOverlayColor()
{
    return g_overlayColor;
}

// ---- overlays

eFullScreenSprite::eFullScreenSprite()
    : m_sprite(CreateSolidSprite())
{
}

eFullScreenSprite::~eFullScreenSprite()
{
    if (m_sprite)
        m_sprite->Release();
}

void eFullScreenSprite::DrawColored(Render::ePipeline* pipeline, uint32_t argb)
{
    if (!pipeline)
        return;
    const Render::ePipeline::eViewportRect& view = pipeline->GetViewport();
    m_sprite->RebuildVertices();
    // The size is read from the viewport at every draw, so the sprite still covers it after a
    // resize.
    m_sprite->SetBlockParam(kScaleX, float(view.right - view.left));
    m_sprite->SetBlockParam(kScaleY, float(view.bottom - view.top));
    m_sprite->SetColor(argb);
    m_sprite->DrawAt(pipeline, Render::LayerInfo, {0, 0});
}

eEclipse::eEclipse()
{
    m_sprite->GetMaterial()->SetBlendMode(Render::eMaterial::BlendModeFromFlags(0x30000));
}

void eEclipse::Draw(Render::ePipeline* pipeline)
{
    if (enabled)
        DrawColored(pipeline, 0xFF000000u);
}

eBlind::eBlind()
{
    m_sprite->GetMaterial()->SetBlendMode(Render::eMaterial::BlendModeFromFlags(0x10000));
}

uint32_t eBlind::GetColor() const
{
    // The factor falls from 1 to 0 over the 500 ms that Flash sets: with 250 ms left, t is 0.25, k
    // is 0.5 and a channel of 200 shows as 100. Past the end it turns negative and the channels
    // clamp to 0.
    const float t = m_end != 0 ? float(m_end - GetGameTime()) * 0.001f : 0.0f;
    const float k = 2.0f * t;
    return uint32_t(ScaledChannel(m_color, 24, k)) << 24 | uint32_t(ScaledChannel(m_color, 16, k)) << 16 |
           uint32_t(ScaledChannel(m_color, 8, k)) << 8 | ScaledChannel(m_color, 0, k);
}

void eBlind::Flash(uint32_t argb)
{
    // Taken before m_color and m_end change, since both feed GetColor. The brighter of the faded
    // and the new value wins in each channel: a red of 200 faded to 100 beats a new 80, and the
    // fade restarts from 100. Alpha stays that of m_color; the alpha of argb is ignored.
    const uint32_t now = GetColor();
    uint32_t mixed = m_color & 0xFF000000u;
    for (int shift : {16, 8, 0})
        mixed |= std::max((now >> shift) & 0xFFu, (argb >> shift) & 0xFFu) << shift;
    m_color = mixed;
    m_end = GetGameTime() + 500;
}

void eBlind::Draw(Render::ePipeline* pipeline)
{
    // An m_end of 0 means that no flash is running.
    if (m_end == 0)
        return;
    if (GetGameTime() >= m_end) {
        m_end = 0;
        return;
    }
    DrawColored(pipeline, GetColor());
}

void CreateScreenOverlays()
{
    g_eclipse = std::make_unique<eEclipse>();
    g_blind = std::make_unique<eBlind>();
}

void DestroyScreenOverlays()
{
    g_eclipse.reset();
    g_blind.reset();
}

void DrawScreenOverlays(Render::ePipeline* pipeline)
{
    // The blind goes first and the black eclipse after it.
    if (g_blind)
        g_blind->Draw(pipeline);
    if (g_eclipse)
        g_eclipse->Draw(pipeline);
}

void BlindScreen(uint32_t argb)
{
    if (g_blind)
        g_blind->Flash(argb);
}

eBlind* GetBlind()
{
    return g_blind.get();
}

eEclipse* GetEclipse()
{
    return g_eclipse.get();
}

// ---- the flash

eThunderFlash::eThunderFlash(uint32_t color)
    : m_savedAmbient(Render::GetSunAmbientColour()), m_savedDiffuse(Render::GetSunDiffuseColour()), m_color(color)
{
    // Lasts 0.9 s to just under 1.4 s; a draw of 0.5 gives 1.15 s. The initialisers above have
    // already saved the sun colours, which LightOn below overwrites.
    m_end = GetGameTime() + SecondsToMs(0.9f + 0.5f * Uniform());
    g_lightning = true;
    LightOn();
}

void eThunderFlash::LightOn()
{
    Render::SetSunAmbientColour(m_color);
    Render::SetSunDiffuseColour(0xFFFFFFFFu);
    m_lit = true;
}

void eThunderFlash::LightOff()
{
    Render::SetSunAmbientColour(m_savedAmbient);
    Render::SetSunDiffuseColour(m_savedDiffuse);
    m_lit = false;
}

bool eThunderFlash::Update()
{
    // About three calls in ten switch the light, which makes the flicker. The result turns false
    // once time is up, and the caller must then call End.
    if (Uniform() > 0.7f) {
        if (m_lit)
            LightOff();
        else
            LightOn();
    }
    return GetGameTime() < m_end;
}

void eThunderFlash::End()
{
    g_lightning = false;
    // When the flicker has left the light off, the saved colours are already back.
    if (m_lit)
        LightOff();
}

// ---- thunder

eThunder::eThunder()
{
    Subscribe(kEventQuant);
}

eThunder::~eThunder()
{
    // Puts the sun colours back if the thunder is destroyed in the middle of a flash.
    EndFlash();
}

void eThunder::OnEvent(eEventMessage& message)
{
    if (message.id == kEventQuant)
        Quant();
    eEventable::OnEvent(message);
}

void eThunder::EndFlash()
{
    if (m_flash) {
        m_flash->End();
        m_flash.reset();
    }
}

void eThunder::Quant()
{
    // Strikes when no time is set or the set time has come. Without a sound there is no strike and
    // no flash, which is also how a disabled set keeps the thunder quiet.
    if (!m_sound.empty() && !(m_next != 0 && GetGameTime() < m_next)) {
        m_next = 0;
        Device::Sound::Play2D(m_sound);
        // The old flash must end before the new one is built, or the new one would save the lit
        // colours as the ones to restore.
        EndFlash();
        m_flash = std::make_unique<eThunderFlash>(m_color);
        ScheduleNext();
    }
    if (m_flash && !m_flash->Update())
        EndFlash();
}

void eThunder::ScheduleNext()
{
    // A mean of 10 with a spread of 4 gives delays between 6 and 14. A zero spread takes no random
    // draw, so the generator does not advance.
    const float delay = m_spread == 0.0f ? m_mean : m_mean + m_spread * Centred();
    m_next = GameTimeAfter(delay);
}

void eThunder::ApplyParameters(const eThunderParameters& parameters)
{
    // Ended first, and everything cleared, so a disabled set leaves neither a flash nor a pending
    // strike behind.
    EndFlash();
    m_next = 0;
    m_sound.clear();
    m_mean = m_spread = 0.0f;
    m_color = 0;
    if (!parameters.enable)
        return;
    m_mean = parameters.interval.x;
    m_spread = parameters.interval.y;
    m_color = parameters.color;
    m_sound = parameters.sound;
    // Sets the first strike a full delay ahead; with m_next left at 0 the next quant would strike
    // at once.
    ScheduleNext();
}

void CreateThunder()
{
    g_thunder = std::make_unique<eThunder>();
}

void DestroyThunder()
{
    g_thunder.reset();
    g_lightning = false;
}

eThunder* GetThunder()
{
    return g_thunder.get();
}

bool IsLightningFlash()
{
    return g_lightning;
}

void EndLightningFlash()
{
    // Ends only the flash; the time of the next strike stays as scheduled.
    if (g_thunder)
        g_thunder->EndFlash();
}

} // namespace Environment
} // namespace Scene
