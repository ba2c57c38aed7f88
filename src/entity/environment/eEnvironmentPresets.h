// The environment presets: named sets of parameters (light, shadow, wind,
// haze, sky, clouds on water, weather, thunder, video overlay), one file a
// preset under "/set/environment/" (block word "environment"). Every preset
// holds every kind of set, each starting at its defaults, so applying one
// replaces the whole environment at once; a name the list lacks applies the
// defaults. Engine event 1064 follows every apply. The list lives from the
// game-data load (Scene::StartEnvironment) to its unload (StopEnvironment),
// together with the sky, overlays, weather and thunder objects. Main thread.
#pragma once

#include "core/eTag.h"
#include "data/eDDAVector.h"
#include "data/eDDAVectorFolder.h"

#include <cstdint>
#include <memory>
#include <vector>

class eSDLWriter;
namespace Render {
class ePipeline;
}

namespace Scene {

// The environment objects and the preset list, made and read at the
// game-data load; destroyed and emptied at its unload (also the test reset).
void StartEnvironment();
void StopEnvironment();
// Once a frame from the scene's draw pass: the sky, the screen overlays, the weather.
void DrawEnvironment(Render::ePipeline* context);

namespace Environment {

// Engine event 1064: an environment preset was applied (the lamps, the overlay video and the rest look again).
constexpr int32_t kEventEnvironmentApplied = 1064;

// Base of the parameter sets and of the preset: a name (a set's kind) and
// what it pushes into the engine.
class eNamedParameters : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "eNamedParameters"; }
    void Describe() override {}
    virtual void Apply() {}

    eTag name;
};

// A new set of the registered kind (compared ignoring case), named after the
// kind; an unknown kind is fatal.
std::unique_ptr<eNamedParameters> CreateParameters(const char* kind);

class ePreset : public eNamedParameters
{
public:
    ePreset();
    ~ePreset() override;
    const char* GetClassName() const override { return "ePreset"; }
    // One section per set, named by its kind, in list order.
    void Describe() override;
    void Apply() override;

    // The set of that kind, or null.
    eNamedParameters* Find(const char* kind) const;
    template <class T> T* Get(const char* kind) const { return static_cast<T*>(Find(kind)); }

    std::vector<std::unique_ptr<eNamedParameters>> parameters;
    // True for a preset made in the program, false once read from its file.
    bool Modified = true;
};

class ePresets : public DDA::eNamedVector<ePreset>
{
public:
    ePresets();
    ~ePresets() override;
    const char* GetClassName() const override { return "ePresets"; }
    void SetItemModified(DDA::eServer* item, bool on) override { static_cast<ePreset*>(item)->Modified = on; }
    bool IsItemModified(DDA::eServer* item) const override { return static_cast<ePreset*>(item)->Modified; }

    // Applies the named preset, or the defaults (with a warning unless the
    // name is empty); sends event 1064 either way. True when found.
    bool ApplyPreset(const eTag& presetName);
    ePreset* FindPreset(const eTag& presetName) const;

    DDA::eVectorFolderSerializer serializer;
    // The preset applied last; empty while the defaults are in force.
    eTag current;
};

// The process-wide preset list.
ePresets& Presets();

// The scene file's "Environment" block with the current preset name; nothing
// while the defaults are in force. For the scene and saved-game writers.
void WriteEnvironmentBlock(eSDLWriter& writer);

} // namespace Environment
} // namespace Scene
