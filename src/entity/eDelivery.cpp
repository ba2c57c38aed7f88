/*
 * Keeps a list of receivers with event masks and calls the matching ones from the newest to the
 * oldest. While a walk runs, removal only blanks an entry, so positions stay valid; the outermost
 * walk then drops the blanks.
 */
#include "entity/eDelivery.h"

#include <algorithm>

namespace Entity::Delivery {

void eSender::Add(uint32_t mask, eReceiver* receiver)
{
    m_entries.push_back({mask, receiver});
}

void eSender::Remove(eReceiver* receiver)
{
    // Finds the oldest entry, so a receiver added twice needs two removals.
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [receiver](const eEntry& e) { return e.receiver == receiver; });
    if (found == m_entries.end())
        return;
    if (m_depth > 0) {
        found->receiver = nullptr;
        m_compact = true;
    } else {
        m_entries.erase(found);
    }
}

void eSender::Deliver(uint32_t mask)
{
    // A delivery from inside a receiver walks as well; the list is compacted
    // only when the outermost walk is over.
    ++m_depth;
    for (size_t i = m_entries.size(); i-- > 0;) {
        // Copied, since a receiver that calls Add may make the vector reallocate under a
        // reference.
        const eEntry entry = m_entries[i];
        if (entry.receiver && (entry.mask & mask))
            entry.receiver->OnDelivery({mask, this});
    }
    if (--m_depth == 0 && m_compact) {
        m_compact = false;
        Compact();
    }
}

size_t eSender::ReceiverCount() const
{
    return size_t(std::count_if(m_entries.begin(), m_entries.end(), [](const eEntry& e) { return e.receiver; }));
}

void eSender::Compact()
{
    std::erase_if(m_entries, [](const eEntry& e) { return !e.receiver; });
}

} // namespace Entity::Delivery
