// The demo environment: the presets "day" (a clear sky and distance haze)
// and "night_rain" (night light, rain and thunder every 10 +- 5 s) under
// "/set/environment/", the weather sounds they name (a rolling thunder clap
// and a loop of rain hiss that closes without a seam), and the sky dome
// "/interface/scene/sky/sky.ply": a sphere of radius 1000 around its
// centre, seen from inside (both windings, so any cull mode shows it), on the
// "sky" material with a texture from deep blue overhead to pale at the horizon;
// "rain.fx" and "snow.fx" under "/interface/scene/weather/" with their stage
// sprites under "/texture/fx/".
#include "eAssetTool.h"

#include "platform/audio/eWaveFile.h"
#include "visuals/eMeshFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

namespace AssetTool {

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

const char kDay[] = R"({environment
	{light
		{direction -0.78 0.3 -0.62}
		{ambient 0xff949494}
		{diffuse 0xffffffff}
		{specular 0xffffffff}
	}
	{haze
		{enable 1}
		{color 0xffb4bed2}
		{start 2600}
		{end 5200}
	}
	{sky
		{enable 1}
	}
}
)";

const char kNightRain[] = R"({environment
	{light
		{direction -0.5 0.2 -0.84}
		{ambient 0xff20242c}
		{diffuse 0xff303848}
		{specular 0xff606060}
		{night 1}
	}
	{shadow
		{alpha 0.15}
		{color 0xff000000}
	}
	{wind
		{speed 3 1 0}
		{amplitude 3}
	}
	{haze
		{enable 1}
		{color 0xff202830}
		{start 1200}
		{end 3200}
	}
	{sky
		{enable 1}
	}
	{weather
		{enable 1}
		{density 1}
		{fx "rain"}
		{sound "world/weather/rain"}
	}
	{thunder
		{enable 1}
		{interval 10 5}
		{sound "world/weather/thunder"}
	}
}
)";

// A noise burst with a low rumble under a slow decay: 2.5 s.
std::string Thunder()
{
    const int frames = kRate * 5 / 2;
    std::vector<int16_t> pcm(static_cast<size_t>(frames));
    uint32_t seed = 0x2468ace1u;
    double low = 0.0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        seed = seed * 1664525u + 1013904223u;
        const double noise = double(int32_t(seed >> 8) - 0x800000) / double(0x800000);
        low += (noise - low) * 0.02; // rumble: the noise through a one-pole low-pass
        const double envelope = std::min(1.0, t * 40.0) * std::exp(-t * 1.6);
        const double v = (0.35 * noise + 2.5 * low + 0.3 * std::sin(2.0 * kPi * 45.0 * t)) * envelope;
        pcm[size_t(i)] = int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 24000.0));
    }
    return Platform::Audio::MakeWaveFile(1, kRate, 16, pcm.data(), pcm.size() * 2);
}

// Hiss for one second; the last frames fade into the first so the loop is seamless.
std::string Rain()
{
    const int frames = kRate;
    const int fade = kRate / 20;
    std::vector<double> noise(static_cast<size_t>(frames + fade));
    uint32_t seed = 0x13572468u;
    for (double& v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = double(int32_t(seed >> 8) - 0x800000) / double(0x800000);
    }
    std::vector<int16_t> pcm(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        double v = noise[size_t(i)];
        if (i < fade) {
            const double w = double(i) / fade;
            v = v * w + noise[size_t(frames + i)] * (1.0 - w);
        }
        pcm[size_t(i)] = int16_t(std::lround(v * 6000.0));
    }
    return Platform::Audio::MakeWaveFile(1, kRate, 16, pcm.data(), pcm.size() * 2);
}

const char kSkyMaterial[] = R"(; The sky dome: its texture unlit, glowing toward the sun.
{material sky
	{Diffuse "/interface/scene/sky/sky"}
	{Blend NONE}
}
)";

// The weather effects: rain streaks that splash on the ground and ring on
// water, snow flakes that settle. Airborne sprites carry no animation block,
// so a drop lives until it lands.
const char kRainFx[] = R"({weatherfx
	rain
	{stage air "/texture/fx/rain_drop.tga"}
	{stage ground "/texture/fx/rain_splash.tga" {timer {duration 0.25}}}
	{stage water "/texture/fx/rain_ripple.tga" {timer {duration 0.5}}}
}
)";

const char kSnowFx[] = R"({weatherfx
	snow
	{stage air "/texture/fx/snow_flake.tga"}
	{stage ground "/texture/fx/snow_flake.tga" {timer {duration 2}}}
}
)";

// Pale blue-white with the alpha falling off from the centre line or point.
uint32_t Pale(double alpha)
{
    const uint32_t a = uint32_t(std::clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
    return a << 24 | 0x00D8E4F4u;
}

// A streak along x: the fall direction runs along the sprite's width.
std::string RainDrop()
{
    return PaintTarga(32, 4, [](int x, int y) {
        const double across = 1.0 - std::fabs(double(y) - 1.5) / 2.0;
        const double along = std::min(1.0, double(x) / 8.0);
        return Pale(across * along);
    });
}

std::string Disc(int size, bool ring)
{
    return PaintTarga(size, size, [size, ring](int x, int y) {
        const double c = (size - 1) * 0.5;
        const double r = std::hypot(x - c, y - c) / c;
        const double alpha = ring ? 1.0 - std::fabs(r - 0.8) * 5.0 : 1.0 - r;
        return Pale(alpha);
    });
}

std::string SkyTexture()
{
    return PaintTarga(64, 64, [](int, int y) {
        const double t = double(y) / 63.0; // 0 overhead, 1 at the horizon
        const int r = int(40 + 150 * t), g = int(80 + 130 * t), b = int(170 + 60 * t);
        return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    });
}

std::string SkyDome()
{
    constexpr int kAround = 32, kUp = 8;
    constexpr float kRadius = 1000.0f;
    constexpr uint32_t kStaticFormat = 0x152; // position, normal, colour, one texture set
    constexpr uint16_t kStride = 36;
    constexpr uint32_t kStoredWhite = 0xFF808080u;
    std::string vertices;
    auto floats = [&vertices](std::initializer_list<float> values) {
        for (float v : values)
            vertices.append(reinterpret_cast<const char*>(&v), 4);
    };
    // A whole sphere: the lower half, mirrored in the texture, closes the view
    // under the horizon; the dome's box is then twice its radius high.
    for (int j = -kUp; j <= kUp; ++j) {
        const double elevation = 0.5 * kPi * double(j) / kUp;
        for (int i = 0; i <= kAround; ++i) {
            const double azimuth = 2.0 * kPi * double(i) / kAround;
            const float x = float(std::cos(elevation) * std::cos(azimuth));
            const float y = float(std::cos(elevation) * std::sin(azimuth));
            const float z = float(std::sin(elevation));
            floats({x * kRadius, y * kRadius, z * kRadius, -x, -y, -z});
            vertices.append(reinterpret_cast<const char*>(&kStoredWhite), 4);
            floats({float(i) / kAround, 1.0f - float(std::abs(j)) / kUp});
        }
    }
    std::vector<uint16_t> indices;
    const int row = kAround + 1;
    for (int j = 0; j < 2 * kUp; ++j)
        for (int i = 0; i < kAround; ++i) {
            const uint16_t a = uint16_t(j * row + i), b = uint16_t(a + 1), c = uint16_t(a + row), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, b, d, a, d, c, a, d, b, a, c, d});
        }
    const int vertexCount = row * (2 * kUp + 1);
    MeshFile::eWriter file;
    file.Id(MeshFile::kTagPoly);
    const float lo[3] = {-kRadius, -kRadius, -kRadius}, hi[3] = {kRadius, kRadius, kRadius};
    file.Bounds(lo, hi);
    MeshFile::eSubMeshRecord record;
    record.format = kStaticFormat;
    record.firstTriangle = 0;
    record.triangleCount = uint32_t(indices.size() / 3);
    record.flags = MeshFile::SubMeshNoOption1 | MeshFile::SubMeshMaterialName;
    record.names = {"/interface/scene/sky/sky.mtl"};
    file.SubMesh(record);
    file.Vertices(uint32_t(vertexCount), kStride, 0, vertices.data());
    file.Indices(indices);
    return file.bytes;
}

} // namespace

bool WriteEnvironment(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/set/environment/day.set", kDay) &&
           WriteFile(gameFolder, "resource/set/environment/night_rain.set", kNightRain) &&
           WriteFile(gameFolder, "resource/sound/world/weather/thunder.wav", Thunder()) &&
           WriteFile(gameFolder, "resource/sound/world/weather/rain.wav", Rain()) &&
           WriteFile(gameFolder, "resource/interface/scene/sky/sky.mtl", kSkyMaterial) &&
           WriteFile(gameFolder, "resource/interface/scene/sky/sky.tga", SkyTexture()) &&
           WriteFile(gameFolder, "resource/interface/scene/sky/sky.ply", SkyDome()) &&
           WriteFile(gameFolder, "resource/interface/scene/weather/rain.fx", kRainFx) &&
           WriteFile(gameFolder, "resource/interface/scene/weather/snow.fx", kSnowFx) &&
           WriteFile(gameFolder, "resource/texture/fx/rain_drop.tga", RainDrop()) &&
           WriteFile(gameFolder, "resource/texture/fx/rain_splash.tga", Disc(8, false)) &&
           WriteFile(gameFolder, "resource/texture/fx/rain_ripple.tga", Disc(16, true)) &&
           WriteFile(gameFolder, "resource/texture/fx/snow_flake.tga", Disc(8, false));
}

} // namespace AssetTool
