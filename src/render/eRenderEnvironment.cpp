/*
 * Keeps the light records that shading reads, along with the fake light, the active light list and
 * a few global shading values. The sun record is the source: the colour setters write it and call
 * DeriveEnvironmentSlots, which copies it over the other records and then applies the highlight
 * factors and the override pairs. Direction and specular are written straight into all records and
 * need no derivation. The entity preview's functions change the sun record alone, and the derived
 * records follow only at the next derivation. The environment is a function-local static, so it is
 * built with its defaults on first use.
 */
#include "render/eRenderEnvironment.h"

#include "core/eConsoleVar.h"
#include "core/eVector.h"
#include "render/eCamera.h"
#include "render/eFogOfWar.h"
#include "render/ePrimitive.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Render {

Core::eConsoleVarFloat r_highlightAmount("r_highlightAmount", 2.0f, "ambient factor of the highlighted light records");

namespace {

// The two halves are independent: a pair can replace the ambient and keep the sun's diffuse.
// Opaque white is the mark for keeping, so it cannot be given as an override colour.
struct eOverride
{
    uint32_t ambient = kKeepSunColour;
    uint32_t diffuse = kKeepSunColour;
};

struct eEnvironment
{
    Gfx::eLight slots[kEnvironmentSlots] = {};
    eOverride overrides[kEnvironmentOverrides];
    // SetDefaults works on the passed object and not through Environment(), which must not be
    // entered again while its static is being constructed.
    eEnvironment() { SetDefaults(*this); }
    static void SetDefaults(eEnvironment&);
};

eEnvironment& Environment()
{
    static eEnvironment environment;
    return environment;
}

Gfx::eColorValue FromARGB(uint32_t colour)
{
    const eColorFloats f = UnpackColor(colour);
    return {f.r, f.g, f.b, f.a};
}

uint32_t ToARGB(const Gfx::eColorValue& c)
{
    return PackColor(c.r, c.g, c.b, c.a);
}

Gfx::eColorValue Scaled(const Gfx::eColorValue& c, float r, float g, float b)
{
    return {c.r * r, c.g * g, c.b * b, c.a};
}

// Gives every record the same light, without highlight factors; those come with the first
// DeriveEnvironmentSlots. r_highlightAmount is not read here, so building the environment does not
// depend on that variable being constructed already.
void eEnvironment::SetDefaults(eEnvironment& e)
{
    Gfx::eLight& sun = e.slots[kEnvironmentSlots - 1];
    sun = Gfx::eLight{};
    sun.Type = Gfx::LIGHT_DIRECTIONAL;
    const float x = -0.780869f, z = -0.624695f;
    const float length = std::sqrt(x * x + z * z);
    sun.Direction = {x / length, 0.0f, z / length};
    sun.Diffuse = {1, 1, 1, 1};
    sun.Specular = {1, 1, 1, 1};
    // 148 / 255 is about 0.58, the same grey that SetDefaultEnvironment writes as the byte 0x94.
    const float grey = 148.0f * 0.003921569f;
    sun.Ambient = {grey, grey, grey, 1};
    for (int i = 0; i < kEnvironmentSlots - 1; ++i)
        e.slots[i] = sun;
}
} // namespace

const Gfx::eLight& GetEnvironmentSlot(int n)
{
    // An index outside 0 to 9 gets the sun. The reference is to the live record, so a caller that
    // keeps it sees later changes.
    if (n < 0 || n >= kEnvironmentSlots)
        n = kEnvironmentSlots - 1;
    return Environment().slots[n];
}

Gfx::eVector3 GetSunDirection()
{
    return Environment().slots[kEnvironmentSlots - 1].Direction;
}

uint32_t GetSunAmbientColour()
{
    return ToARGB(Environment().slots[kEnvironmentSlots - 1].Ambient);
}

uint32_t GetSunDiffuseColour()
{
    return ToARGB(Environment().slots[kEnvironmentSlots - 1].Diffuse);
}

void SetSunDirection(float x, float y, float z)
{
    // A direction too short to normalise points straight up rather than
    // staying zero: a zero sun would leave the light camera without an axis.
    Vector3 direction;
    Vector3::NormalizeFrom(direction, {x, y, z});
    x = direction.x;
    y = direction.y;
    z = direction.z;
    for (Gfx::eLight& slot : Environment().slots)
        slot.Direction = {x, y, z};
    // The shadow map camera looks along the sun.
    constexpr float kHalfPi = 1.5707963f;
    // Clamping keeps a z that rounding pushed just past 1 from turning acos into NaN. The default
    // sun, z about -0.6247, gives a pitch of about 0.675; a sun straight up, z = 1, gives about
    // -1.571.
    ShadowMapCamera.SetPitch(std::acos(std::clamp(z, -1.0f, 1.0f)) - kHalfPi);
    ShadowMapCamera.Update();
    ShadowMapCamera.SetYaw(-(std::atan2(y, x) + kHalfPi));
    ShadowMapCamera.Update();
}

void SetSunDiffuse(const Gfx::eColorValue& colour)
{
    // Alpha becomes 1 whatever the caller passes, while SetSunAmbient keeps the given alpha.
    for (Gfx::eLight& slot : Environment().slots)
        slot.Diffuse = {colour.r, colour.g, colour.b, 1.0f};
    DeriveEnvironmentSlots();
}

void SetSunAmbient(const Gfx::eColorValue& colour)
{
    for (Gfx::eLight& slot : Environment().slots)
        slot.Ambient = colour;
    DeriveEnvironmentSlots();
}

void SetSunSpecular(const Gfx::eColorValue& colour)
{
    // Neither the highlights nor the override pairs touch specular, so nothing has to be derived
    // afterwards.
    for (Gfx::eLight& slot : Environment().slots)
        slot.Specular = colour;
}

void SetSunAmbientColour(uint32_t argb)
{
    SetSunAmbient(FromARGB(argb));
}

void SetSunDiffuseColour(uint32_t argb)
{
    SetSunDiffuse(FromARGB(argb));
}

void SetSunSpecularColour(uint32_t argb)
{
    SetSunSpecular(FromARGB(argb));
}

// Starts from full copies of the sun, so factors and overrides never pile up over repeated calls.
// A changed r_highlightAmount shows only once this runs again.
void DeriveEnvironmentSlots()
{
    Gfx::eLight* slots = Environment().slots;
    const Gfx::eLight& sun = slots[kEnvironmentSlots - 1];
    const float h = r_highlightAmount.value;
    for (int i = 0; i < kEnvironmentSlots - 1; ++i)
        slots[i] = sun;
    // With an amount of 2 and a sun ambient of 0.58 grey, record 0 gets 1.16 in each channel,
    // record 1 gets 1.16 red with 0.58 green and blue, and record 2 gets 1.74 red with 0.87 green
    // and blue. Nothing is clamped here.
    slots[0].Ambient = Scaled(sun.Ambient, h, h, h);
    slots[1].Ambient = Scaled(sun.Ambient, h, h * 0.5f, h * 0.5f);
    slots[2].Ambient = Scaled(sun.Ambient, h * 1.5f, h * 0.75f, h * 0.75f);
    for (int n = 0; n < kEnvironmentOverrides; ++n) {
        const eOverride& pair = Environment().overrides[n];
        // Pairs 0 to 5 land in records 3 to 8; a seventh pair would overwrite the sun in record 9.
        Gfx::eLight& slot = slots[3 + n];
        if (pair.ambient != kKeepSunColour)
            slot.Ambient = FromARGB(pair.ambient);
        if (pair.diffuse != kKeepSunColour)
            slot.Diffuse = FromARGB(pair.diffuse);
    }
}

void SetEnvironmentOverride(int n, uint32_t ambient, uint32_t diffuse)
{
    if (n < 0 || n >= kEnvironmentOverrides)
        return;
    Environment().overrides[n] = {ambient, diffuse};
    DeriveEnvironmentSlots();
}

void ResetEnvironmentOverrides()
{
    for (eOverride& pair : Environment().overrides)
        pair = eOverride();
    DeriveEnvironmentSlots();
}

// A second swap with the same record puts the sun back. In between, the colour setters write to
// the swapped-in record and derive from it.
void SwapSunRecord(Gfx::eLight& other)
{
    std::swap(Environment().slots[kEnvironmentSlots - 1], other);
}

void SetSunRecordAmbient(const Gfx::eColorValue& colour)
{
    Environment().slots[kEnvironmentSlots - 1].Ambient = colour;
}

void SetDefaultEnvironment()
{
    const float x = -0.780869f, z = -0.624695f;
    SetSunDirection(x, 0.0f, z);
    SetSunDiffuse(FromARGB(0xFFFFFFFFu));
    SetSunAmbient(FromARGB(0xFF949494u));
    SetSunSpecular(FromARGB(0xFFFFFFFFu));
}

const Gfx::eLight& GetFakeLight()
{
    static const Gfx::eLight fake = [] {
        Gfx::eLight light{};
        light.Type = Gfx::LIGHT_DIRECTIONAL;
        light.Direction = {0, 0, -1};
        return light;
    }();
    return fake;
}

eEnvironmentGlobals& EnvironmentGlobals()
{
    static eEnvironmentGlobals globals;
    return globals;
}

namespace {
int g_lightingCacheClears = 0;
}

// The clear counter restarts as well, so a count taken before this call cannot be compared with
// one taken after it.
void ResetEnvironmentGlobals()
{
    EnvironmentGlobals() = eEnvironmentGlobals();
    g_lightingCacheClears = 0;
}

void ClearLightingCache()
{
    ++g_lightingCacheClears;
    Fog::ClearVisorMeshes();
}

int LightingCacheClears()
{
    return g_lightingCacheClears;
}

// The list holds plain pointers and owns no light: an entry has to leave the list before its light
// is destroyed.
std::vector<const Gfx::eLight*>& ActiveLights()
{
    static std::vector<const Gfx::eLight*> lights;
    return lights;
}

int ActiveLightCount()
{
    return int(ActiveLights().size());
}

const Gfx::eLight* GetActiveLight(int index)
{
    const std::vector<const Gfx::eLight*>& lights = ActiveLights();
    return index >= 0 && size_t(index) < lights.size() ? lights[size_t(index)] : nullptr;
}

} // namespace Render
