#include "entity/environment/eEnvironmentHaze.h"

#include "core/eDebugStack.h"
#include "entity/environment/eEnvironmentProperties.h"
#include "render/eCamera.h"
#include "render/eHaze.h"
#include "scene/eSceneState.h"

namespace Scene {
namespace Environment {

void eHazeParameters::Describe()
{
    DescribeBool("enable", enable);
    DescribeColor("color", color);
    DescribeFloat("start", start);
    DescribeFloat("end", end);
}

void eHazeParameters::Apply()
{
    Render::eHaze& haze = Render::Haze();
    haze.SetEnabled(enable);
    haze.SetBaseNear(start);
    haze.SetBaseFar(end);
    haze.SetColour(color);
    // The camera's far plane follows the haze; a loading scene updates it when it starts.
    if (GetLifeState() == Loading)
        return;
    Core::eDebugFrame frame("eHazeParameters.Apply");
    if (Render::CurrentCamera)
        Render::CurrentCamera->Update();
}

} // namespace Environment
} // namespace Scene
