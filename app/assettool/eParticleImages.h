// The small effect pictures of the common texture set (puffs of smoke and
// dust, flame frames, glows, flares and sparks) painted in code, and a
// 2048 x 2048 atlas of many of their variants as the texture manager packs
// it, for the benchmark that compresses such an atlas.
//
// Every picture is a function of its pixel, its size and a variant number,
// so the same call always paints the same pixels. Alpha pictures fade their
// alpha toward the edges; light pictures are opaque and fade to black (they
// are drawn additively). Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace AssetTool {

enum class eParticleKind { Smoke, Dust, Flame, Glow, Flare, Spark };

struct eParticlePicture
{
    std::string name; // file name without extension
    eParticleKind kind;
    int width;
    int height;
    int variant;
};

// ARGB of one pixel.
uint32_t PaintParticle(const eParticlePicture& picture, int x, int y);
std::vector<uint32_t> PaintParticlePixels(const eParticlePicture& picture);

// The pictures of the shipped set: the alpha group's and the light group's.
std::vector<eParticlePicture> AlphaGroupPictures();
std::vector<eParticlePicture> LightGroupPictures();

// Variants of every kind packed edge to edge into one 2048 x 2048 picture
// (ARGB, rows top first); the unused corners are transparent black.
std::vector<uint32_t> ParticleAtlas(int& width, int& height);

} // namespace AssetTool
