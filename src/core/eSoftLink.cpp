#include "core/eSoftLink.h"

SoftLinkable::~SoftLinkable()
{
    while (SoftLinkBase* link = m_links) {
        m_links = link->m_next;
        link->m_target = nullptr;
        link->m_next = nullptr;
    }
}

void SoftLinkBase::Unlink()
{
    SoftLinkBase*& head = m_target->m_links;
    if (head == this) {
        head = m_next;
    } else {
        for (SoftLinkBase* link = head; link; link = link->m_next) {
            if (link->m_next == this) {
                link->m_next = m_next;
                break;
            }
        }
    }
    m_target = nullptr;
    m_next = nullptr;
}
