#include "render/eFpuControl.h"

#include <cfenv>

namespace Render {

namespace {
std::fenv_t g_saved;
bool g_hasSaved = false;
} // namespace

void SaveFpuControlWord()
{
    g_hasSaved = std::fegetenv(&g_saved) == 0;
}

void RestoreFpuControlWord()
{
    if (g_hasSaved)
        std::fesetenv(&g_saved);
}

} // namespace Render
