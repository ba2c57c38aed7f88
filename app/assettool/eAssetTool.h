// The project's asset tool: writes the demo tree's generated files (textures,
// models, animations, maps, sounds, videos, fonts) in the engine's own formats.
//
// Each asset kind is one generator in a file of its own, listed once in
// eAssetTool.cpp. A generator writes below the game folder it is given
// ("<game>/resource/...") and returns false, after printing why on stderr,
// when it cannot. Generated files are build products: each generator's
// outputs are listed in the repository's .gitignore.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace AssetTool {

struct eGenerator
{
    const char* name;                             // shown in progress lines and chosen by "-only"
    bool (*write)(const std::string& gameFolder); // gameFolder ends with '/'
};

// Every generator, in the order they run.
const std::vector<eGenerator>& Generators();

// Writes bytes to "<gameFolder><relative>", creating folders; only when the
// bytes differ from what is there, so a rebuild leaves unchanged files alone.
// Every path is recorded for the generator running (see RunGenerators).
bool WriteFile(const std::string& gameFolder, const std::string& relative, const std::string& bytes);

// Runs the generators (all, or the one named only) on gameFolder. What each
// wrote is kept in "<gameFolder>.assettool-written"; a file a generator
// wrote on an earlier run and writes no more is removed once it has run
// through, so a game folder never holds a stale definition beside its
// replacement. Returns main's exit code.
int RunGenerators(const std::string& gameFolder, const char* only);

// The frame views' pictures of every kind.
bool WriteFramePictures(const std::string& gameFolder);

// A 32-bit Targa image, top row first, each pixel's ARGB from the function.
std::string PaintTarga(int width, int height, const std::function<uint32_t(int x, int y)>& colour);

// PaintTarga's picture as "<gameFolder>resource<path>.tga" (path from "/").
bool WritePicture(const std::string& gameFolder, const std::string& path, int width, int height,
                  const std::function<uint32_t(int x, int y)>& colour);

// The demo mission's text with the squad's units and its "Squads" block.
std::string WithDemoSquad(const std::string& mission);

// The demo mission's text with the field props (a medkit, a fuel can, a
// soldier to recruit, barricade pieces and mines in two riflemen's boxes).
std::string WithFieldProps(const std::string& mission);
// The demo mission's text with the red squad and its "Squads" block.
std::string WithRedSquad(const std::string& mission);

// The demo mission's text with the two crates that look round them.
std::string WithWeatherCrates(const std::string& mission);

// The demo truck's boarding bones, its gun place and its "Boarder" block.
std::string TruckBoardingBones();
std::string TruckBoardingPlaces();
// extraLinks: more {Link ...} entries of one truck's own places.
std::string TruckBoarder(const std::string& extraLinks = std::string());

// The demo truck's "Placer" block (eCrewAssets.cpp).
std::string TruckPlacer();
// The demo truck's two passenger seats on its bed (no crew request holds them).
std::string TruckPassengerPlaces();

// The definition's text with the soldiers' full vitality extender in place
// of its short one, or added last.
std::string WithVitality(const std::string& definition);

// A ".anm" of one bone keyed every keyStep frames: each key's position and
// the x, y, z of its unit rotation quaternion (w rebuilt non-negative).
std::string OneBoneAnimation(const std::string& bone, int keys, int keyStep,
                             const std::function<std::array<float, 6>(int key)>& pose);

// One static sub-mesh of boxes {min x, y, z, max x, y, z} in one texture.
std::string BoxesMesh(const std::vector<std::array<float, 6>>& boxes, const char* texture);

} // namespace AssetTool
