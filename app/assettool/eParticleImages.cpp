/*
 * Paints particle pictures procedurally, texel by texel, with no source images. PaintParticle
 * turns a kind, size and variant into one colour, using hashed lattice noise for texture.
 * PaintParticlePixels runs it over a whole picture, the two group functions supply fixed lists of
 * pictures, and ParticleAtlas packs many variants into one sheet. Nothing keeps state between
 * calls, so the same description gives the same pixels.
 */
#include "eParticleImages.h"

#include "core/eRectPacker.h"

#include <algorithm>
#include <cmath>

namespace AssetTool {

namespace {

// Shifts and odd multipliers are each reversible, so distinct inputs keep distinct results. Zero
// maps to zero.
uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Smooth value noise in 0..1 over a lattice of the given cell size.
float Noise(float x, float y, uint32_t seed)
{
    // Floor, not a plain cast, keeps cells even below zero, where a cast would round toward zero
    // and leave fx negative.
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = x - float(ix), fy = y - float(iy);
    auto corner = [seed](int cx, int cy) {
        return float(Hash(uint32_t(cx) * 73856093u ^ uint32_t(cy) * 19349663u ^ seed) & 0xFFFF) / 65535.0f;
    };
    // The eased weights have zero slope at 0 and 1, so neighbouring cells, which share corner
    // values, meet without a visible crease.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = corner(ix, iy) + (corner(ix + 1, iy) - corner(ix, iy)) * sx;
    const float bottom = corner(ix, iy + 1) + (corner(ix + 1, iy + 1) - corner(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Two octaves of noise.
float Cloud(float x, float y, uint32_t seed)
{
    return 0.65f * Noise(x, y, seed) + 0.35f * Noise(x * 2.1f, y * 2.1f, seed + 17);
}

uint32_t Channel(float v)
{
    return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

uint32_t Argb(float a, float r, float g, float b)
{
    return Channel(a) << 24 | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

} // namespace

uint32_t PaintParticle(const eParticlePicture& p, int px, int py)
{
    // Centred coordinates, -1 .. 1 across the picture's texel centres.
    const float u = (float(px) + 0.5f) / float(p.width) * 2.0f - 1.0f;
    const float v = (float(py) + 0.5f) / float(p.height) * 2.0f - 1.0f;
    const float r = std::sqrt(u * u + v * v);
    const uint32_t seed = uint32_t(p.variant) * 2654435761u + uint32_t(p.kind);
    // Gives 4, 5 or 6; as u + 1 spans 0 to 2, the picture is 8, 10 or 12 noise cells across.
    const float cells = 4.0f + float(p.variant % 3);
    const float noise = Cloud((u + 1.0f) * cells, (v + 1.0f) * cells, seed);
    switch (p.kind) {
    case eParticleKind::Smoke: {
        // Noise makes the outline ragged: alpha reaches zero at r = 1.25 where noise is 0, but
        // already at about 0.83 where it is 1.
        const float edge = std::clamp(1.0f - r * (0.8f + 0.4f * noise), 0.0f, 1.0f);
        const float grey = 0.45f + 0.35f * noise;
        return Argb(edge * edge, grey, grey, grey * 1.02f);
    }
    case eParticleKind::Dust: {
        const float edge = std::clamp(1.1f - r * (0.7f + 0.6f * noise), 0.0f, 1.0f);
        return Argb(edge, 0.55f + 0.2f * noise, 0.42f + 0.15f * noise, 0.28f + 0.1f * noise);
    }
    case eParticleKind::Flame: {
        // A tongue rising from the bottom, its tip moving with the frame.
        const float phase = float(p.variant % 4) * 1.5708f;
        // Runs from nearly 1 in the first row to nearly 0 in the last, the flame's base.
        const float lift = (1.0f - v) * 0.5f;
        const float sway = u - 0.25f * lift * std::sin(phase + lift * 3.0f);
        // The tongue narrows as it rises: body ends 0.625 from the centre line at the base, but
        // about 0.13 at the tip.
        const float body = std::clamp(1.0f - std::fabs(sway) * (1.6f + 1.4f * lift) - lift * lift * 0.6f, 0.0f, 1.0f);
        const float heat = body * (0.7f + 0.3f * noise);
        return Argb(body, 1.0f, 0.25f + 0.7f * heat, 0.05f + 0.5f * heat * heat);
    }
    // Glow, flare and spark keep alpha at 1 and carry their shape in the colour, which fades
    // toward black.
    case eParticleKind::Glow: {
        const float fall = std::exp(-r * r * 3.5f);
        const float tint = float(p.variant % 5) / 4.0f;
        return Argb(1.0f, fall, fall * (0.7f + 0.3f * tint), fall * (0.4f + 0.6f * (1.0f - tint)));
    }
    case eParticleKind::Flare: {
        // The product u * v is near zero along both axes, which draws a four-armed cross that dims
        // with distance.
        const float rays = std::exp(-std::fabs(u * v) * 60.0f) * std::exp(-r * 2.0f);
        const float core = std::exp(-r * r * 18.0f);
        const float light = std::min(1.0f, rays + core);
        return Argb(1.0f, light, light, light * 0.9f);
    }
    case eParticleKind::Spark:
    default: {
        const float light = std::clamp(1.0f - r * 1.3f, 0.0f, 1.0f);
        return Argb(1.0f, light, light * 0.85f, light * light * 0.5f);
    }
    }
}

std::vector<uint32_t> PaintParticlePixels(const eParticlePicture& picture)
{
    std::vector<uint32_t> pixels(size_t(picture.width) * size_t(picture.height));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            pixels[size_t(y) * size_t(picture.width) + size_t(x)] = PaintParticle(picture, x, y);
    return pixels;
}

std::vector<eParticlePicture> AlphaGroupPictures()
{
    // Flame variants 0 to 3 set the sway a quarter turn apart, so the four frames form a cycle;
    // the variant also reseeds the noise.
    return {{"smoke", eParticleKind::Smoke, 64, 64, 0},
            {"dust", eParticleKind::Dust, 32, 32, 1},
            {"flame01", eParticleKind::Flame, 32, 64, 0},
            {"flame02", eParticleKind::Flame, 32, 64, 1},
            {"flame03", eParticleKind::Flame, 32, 64, 2},
            {"flame04", eParticleKind::Flame, 32, 64, 3}};
}

std::vector<eParticlePicture> LightGroupPictures()
{
    return {{"glow", eParticleKind::Glow, 64, 64, 0},
            {"flare", eParticleKind::Flare, 64, 64, 0},
            {"spark", eParticleKind::Spark, 16, 16, 0}};
}

std::vector<uint32_t> ParticleAtlas(int& width, int& height)
{
    width = height = 2048;
    std::vector<uint32_t> atlas(size_t(width) * size_t(height), 0);
    // Largest first, as the texture manager's packer takes them.
    struct eSize
    {
        int w, h, count;
    };
    // These sizes ask for 4,380,672 texels against the sheet's 4,194,304, so some pictures cannot
    // be placed.
    const eSize sizes[] = {{256, 256, 12}, {128, 128, 90}, {64, 128, 60}, {64, 64, 200}, {32, 64, 120},
                           {32, 32, 400}, {16, 16, 600}};
    eRectPacker packer;
    packer.AddFree({0, 0, width, height});
    int variant = 0;
    for (const eSize& size : sizes)
        for (int i = 0; i < size.count; ++i, ++variant) {
            eIntRect place{0, 0, size.w, size.h};
            // A picture without room is skipped, yet variant still advances, so later pictures
            // look the same whichever ones fitted.
            if (!packer.Insert(place))
                continue;
            const eParticlePicture picture{"", eParticleKind(variant % 6), size.w, size.h, variant};
            for (int y = 0; y < size.h; ++y)
                for (int x = 0; x < size.w; ++x)
                    atlas[size_t(place.top + y) * size_t(width) + size_t(place.left + x)] =
                        PaintParticle(picture, x, y);
        }
    return atlas;
}

} // namespace AssetTool
