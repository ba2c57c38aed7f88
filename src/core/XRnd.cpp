/*
 * Holds the generators' shared state and the scope that lends out the local one.
 */
#include "core/XRnd.h"

#include <algorithm>

constinit XRnd XRnd::synced;
constinit XRnd XRnd::local;
// Constant initialisation makes the pointer valid before static constructors run, so they can
// already draw.
constinit XRnd* XRnd::s_current = &XRnd::local;

constinit const char* XRndTagRing::s_entries[XRndTagRing::Size] = {};
constinit int XRndTagRing::s_position = 0;

XRnd* XRnd::SetCurrent(XRnd* instance)
{
    XRnd* previous = s_current;
    s_current = instance;
    return previous;
}

void XRnd::ResetAll()
{
    synced = XRnd();
    local = XRnd();
    s_current = &local;
    XRndTagRing::Reset();
}

void XRndTagRing::Reset()
{
    std::fill(s_entries, s_entries + Size, nullptr);
    s_position = 0;
}

XRndScope::XRndScope()
    : m_previous(&XRnd::Current())
    , m_seed(m_previous->Seed())
    , m_count(m_previous->Count())
{
    XRnd::SetCurrent(&XRnd::local);
}

XRndScope::XRndScope(uint32_t seed)
    : m_previous(&XRnd::Current())
    , m_seed(m_previous->Seed())
    , m_count(m_previous->Count())
{
    XRnd::SetCurrent(&XRnd::local);
    XRnd::local.SetSeed(seed);
}

// Scopes must end in reverse order of creation. If the local generator was already current, its
// draws inside the scope are rewound too.
XRndScope::~XRndScope()
{
    XRnd::SetCurrent(m_previous);
    m_previous->Restore(m_seed, m_count);
}
