// Mission events: named boolean flags of the mission script.
//
// A mission declares its events; raising one sets its flag at once, or
// after a delay through a pending change (one per name, the later raise
// replacing the earlier). Pending changes come due in the quant event, in
// the order they were made, before the scene's own quant runs the triggers.
// Only declared events have flags: a raise or a due change for another
// name changes nothing. A saved game keeps the flags and the pending
// changes with their remaining time. Main thread only.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eTag.h"
#include "script/mission/eHelper.h"

#include <map>
#include <optional>
#include <vector>

class eSyncer;

namespace Helper {

// An event's name; a type of its own for the reflection layer ("eEventId").
class eEventId : public eTag
{
public:
    using eTag::eTag;
    eEventId() = default;
    eEventId(const eTag& tag) : eTag(tag) {}
};

namespace Event {
using eState = uint8_t;
}

class eEvents : public eHelpers
{
public:
    struct eDelayed
    {
        eEventId name;
        Event::eState value = 0;
        eQuantTimer due;
    };

    eEvents();

    const char* SectionName() const override { return "event"; }
    void OnEvent(eEventMessage& message) override;

    // The flag, or none for an event the mission did not declare.
    std::optional<bool> GetState(const eEventId& name) const;
    // A delay below 0.00001 s sets the flag at once.
    void Raise(const eEventId& name, bool value, float delaySeconds);
    // One "event" section's content, after its keyword.
    void Read(eSDLReader& reader);
    // Every event's section in name order, then (in a started game) every
    // pending change's.
    void Write(eSDLWriter& writer);
    // The due pending changes applied in list order.
    void ApplyDue();
    // The flags in name order, then the pending changes, into the quant checksum.
    void WriteSyncState(eSyncer& syncer) const;

    const std::map<eEventId, Event::eState>& Table() const { return m_table; }
    const std::vector<eDelayed>& Delayed() const { return m_delayed; }

private:
    eDelayed& DelayedOf(const eEventId& name);

    std::map<eEventId, Event::eState> m_table;
    std::vector<eDelayed> m_delayed;
};

} // namespace Helper
