/*
 * Captures the floating-point environment in one shared slot or in a guard's own buffer, each with
 * a flag that stops a failed capture from being restored.
 */
#include "render/eFpuControl.h"

#include <cfenv>

namespace Render {

namespace {
std::fenv_t g_saved;
bool g_hasSaved = false;
} // namespace

void SaveFpuControlWord()
{
    // A later save that fails also disables restoring the earlier one.
    g_hasSaved = std::fegetenv(&g_saved) == 0;
}

void RestoreFpuControlWord()
{
    if (g_hasSaved)
        std::fesetenv(&g_saved);
}

static_assert(sizeof(std::fenv_t) <= 64, "the guard keeps a floating-point environment");

eFpuControlGuard::eFpuControlGuard()
{
    m_saved = std::fegetenv(reinterpret_cast<std::fenv_t*>(m_state)) == 0;
}

eFpuControlGuard::~eFpuControlGuard()
{
    if (m_saved)
        std::fesetenv(reinterpret_cast<std::fenv_t*>(m_state));
}

} // namespace Render
