#include "core/eSoftLink.h"

SoftLinkable::~SoftLinkable()
{
    while (SoftLinkBase* link = m_links) {
        m_links = link->m_next;
        link->m_target = nullptr;
        link->m_next = nullptr;
        link->m_prev = nullptr;
    }
}

void SoftLinkBase::Unlink()
{
    // Doubly linked: a target with many links (a list's rows all mapping to
    // it) loses each one at once, not after a walk.
    if (m_prev)
        m_prev->m_next = m_next;
    else
        m_target->m_links = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    m_target = nullptr;
    m_next = nullptr;
    m_prev = nullptr;
}
