#include "render/eRenderEnvironment.h"

#include "core/eConsoleVar.h"

#include <cmath>

namespace Render {

Core::eConsoleVarFloat r_highlightAmount("r_highlightAmount", 2.0f, "ambient factor of the highlighted light records");

namespace {

struct eEnvironment
{
    Gfx::eLight slots[kEnvironmentSlots] = {};
    eEnvironment() { SetDefaults(*this); }
    static void SetDefaults(eEnvironment&);
};

eEnvironment& Environment()
{
    static eEnvironment environment;
    return environment;
}

Gfx::eColorValue Scaled(const Gfx::eColorValue& c, float r, float g, float b)
{
    return {c.r * r, c.g * g, c.b * b, c.a};
}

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
    const float grey = 148.0f * 0.003921569f;
    sun.Ambient = {grey, grey, grey, 1};
    for (int i = 0; i < kEnvironmentSlots - 1; ++i)
        e.slots[i] = sun;
}
} // namespace

const Gfx::eLight& GetEnvironmentSlot(int n)
{
    if (n < 0 || n >= kEnvironmentSlots)
        n = kEnvironmentSlots - 1;
    return Environment().slots[n];
}

void SetSunDirection(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length > 0.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
    for (Gfx::eLight& slot : Environment().slots)
        slot.Direction = {x, y, z};
}

void SetSunDiffuse(const Gfx::eColorValue& colour)
{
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
    for (Gfx::eLight& slot : Environment().slots)
        slot.Specular = colour;
}

void DeriveEnvironmentSlots()
{
    Gfx::eLight* slots = Environment().slots;
    const Gfx::eLight& sun = slots[kEnvironmentSlots - 1];
    const float h = r_highlightAmount.value;
    for (int i = 0; i < kEnvironmentSlots - 1; ++i)
        slots[i] = sun;
    slots[0].Ambient = Scaled(sun.Ambient, h, h, h);
    slots[1].Ambient = Scaled(sun.Ambient, h, h * 0.5f, h * 0.5f);
    slots[2].Ambient = Scaled(sun.Ambient, h * 1.5f, h * 0.75f, h * 0.75f);
}

void SetDefaultEnvironment()
{
    eEnvironment::SetDefaults(Environment());
    DeriveEnvironmentSlots();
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

std::vector<const Gfx::eLight*>& ActiveLights()
{
    static std::vector<const Gfx::eLight*> lights;
    return lights;
}

const Gfx::eLight* GetActiveLight(int index)
{
    const std::vector<const Gfx::eLight*>& lights = ActiveLights();
    return index >= 0 && size_t(index) < lights.size() ? lights[size_t(index)] : nullptr;
}

} // namespace Render
