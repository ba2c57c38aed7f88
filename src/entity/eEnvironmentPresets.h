// The environment presets: a reflected list kept one file a preset under
// "/set/environment/" (block word "environment"), loaded at engine start-up
// by LoadGameData and emptied by ReleaseGameData. A preset's own entries
// (light, fog, sky) are declared by the environment code that fills
// ePreset; the list owns its items. Main thread only.
#pragma once

#include "core/eTag.h"
#include "data/eDDAVector.h"
#include "data/eDDAVectorFolder.h"

namespace Scene {
namespace Environment {

class ePreset : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "ePreset"; }

    eTag name;
};

class ePresets : public DDA::eNamedVector<ePreset>
{
public:
    ePresets();
    ~ePresets() override;
    const char* GetClassName() const override { return "ePresets"; }

    DDA::eVectorFolderSerializer serializer;
};

// The process-wide preset list.
ePresets& Presets();
void LoadGameData();
// Also the reset for tests.
void ReleaseGameData();

} // namespace Environment
} // namespace Scene
