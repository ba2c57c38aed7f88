/*
 * Keeps one mode per thread, which a scope object swaps in its constructor and puts back in its
 * destructor.
 */
#include "core/eLineErrors.h"

namespace Core {

namespace {
thread_local eLineErrorScope::eMode t_mode = eLineErrorScope::Fatal;
} // namespace

eLineErrorScope::eLineErrorScope(eMode mode) : m_previous(t_mode)
{
    t_mode = mode;
}

eLineErrorScope::~eLineErrorScope()
{
    t_mode = m_previous;
}

bool LineErrorsThrown()
{
    return t_mode == eLineErrorScope::LineError;
}

} // namespace Core
