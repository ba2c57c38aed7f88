/*
 * Keeps a table of named flags and a list of delayed changes to them. Read fills both from text,
 * Raise sets a flag at once or arms a delayed record, and on the quant event ApplyDue moves due
 * records into the table. Raise and ApplyDue look names up without inserting, so a flag comes into
 * being only through Read. Write and WriteSyncState walk the same two containers.
 */
#include "script/mission/eHelperEvent.h"

#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "scene/eSceneState.h"

#include <cmath>

namespace Helper {

eEvents::eEvents()
{
    Subscribe(kEventSceneCreated);
    Subscribe(kEventSceneDestroyed);
    Subscribe(kEventQuant);
}

void eEvents::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    case kEventSceneCreated:
        // The names stay declared; only their flags go back to 0.
        for (auto& [name, state] : m_table)
            state = 0;
        // Needed again for a later scene, since the destroyed event drops this subscription.
        Subscribe(kEventQuant);
        break;
    case kEventSceneDestroyed:
        m_table.clear();
        m_delayed.clear();
        Subscribe(kEventQuant, false);
        break;
    case kEventQuant:
        ApplyDue();
        break;
    default:
        break;
    }
}

// A declared event that is off gives an optional holding false, which itself tests true, so
// callers must look at the value inside.
std::optional<bool> eEvents::GetState(const eEventId& name) const
{
    auto it = m_table.find(name);
    if (it == m_table.end())
        return std::nullopt;
    return it->second != 0;
}

// The reference points into the vector and holds only until the list next grows or shrinks. A new
// record's timer is not started here: the caller must arm it before the next ApplyDue, which
// erases unarmed records.
eEvents::eDelayed& eEvents::DelayedOf(const eEventId& name)
{
    for (eDelayed& record : m_delayed)
        if (record.name == name)
            return record;
    m_delayed.push_back({name, 0, eQuantTimer()});
    return m_delayed.back();
}

void eEvents::Raise(const eEventId& name, bool value, float delaySeconds)
{
    // A delay of 0.000005 s takes this path, while 0.5 s becomes a record due in 500 ms. A change
    // already waiting for the name stays in the list.
    if (std::fabs(delaySeconds) < 0.00001f) {
        auto it = m_table.find(name);
        if (it != m_table.end())
            it->second = value ? 1 : 0;
        return;
    }
    eDelayed& record = DelayedOf(name);
    record.value = value ? 1 : 0;
    // The old deadline is dropped first, so a repeated raise counts its delay from now.
    record.due.SetDeadline(0);
    record.due.Start(SecondsToMs(delaySeconds));
}

void eEvents::ApplyDue()
{
    if (m_delayed.empty())
        return;
    for (eDelayed& record : m_delayed) {
        if (record.due.IsArmed() && record.due.IsReached()) {
            // Looked up when due, not when raised, so an event declared in between still gets its
            // value.
            auto it = m_table.find(record.name);
            if (it != m_table.end())
                it->second = record.value;
        }
    }
    std::erase_if(m_delayed, [](const eDelayed& record) { return !record.due.IsArmed(); });
}

namespace {

void AddName(eSyncer& syncer, const eEventId& name)
{
    const uint32_t length = uint32_t(name.Str().size());
    // The length goes first so that neighbouring names cannot run together: "ab", "c" and "a",
    // "bc" would otherwise add the same bytes.
    syncer.Add(&length, sizeof length);
    syncer.Add(name.CStr(), length);
}

} // namespace

void eEvents::WriteSyncState(eSyncer& syncer) const
{
    // Counts go in as uint32_t, since size_t differs in width between 32-bit and 64-bit builds.
    const uint32_t events = uint32_t(m_table.size());
    syncer.Add(&events, sizeof events);
    for (const auto& [name, state] : m_table) {
        AddName(syncer, name);
        syncer.Add(&state, sizeof state);
    }
    const uint32_t pending = uint32_t(m_delayed.size());
    syncer.Add(&pending, sizeof pending);
    for (const eDelayed& record : m_delayed) {
        AddName(syncer, record.name);
        const int32_t due = record.due.GetDeadline();
        syncer.Add(&record.value, sizeof record.value);
        syncer.Add(&due, sizeof due);
    }
    if (eSyncer::IsTracing()) {
        eSyncer::Trace("eHelperEvent", __LINE__, "Table().size()", events);
        eSyncer::Trace("eHelperEvent", __LINE__, "Delayed().size()", pending);
    }
}

void eEvents::Read(eSDLReader& reader)
{
    if (reader.Peek(SDL::kIdentifier)) {
        // The order after this word must match what Write puts out: name, value, timer.
        if (reader.ReadIdentifier(true) != "delayed")
            reader.RaiseError("eHelperEvent", __LINE__, "unexpected token");
        eEventId name;
        ReadName(name, reader);
        eDelayed& record = DelayedOf(name);
        record.value = reader.ReadFloat() != 0.0f ? 1 : 0;
        record.due.Read(reader);
        return;
    }
    eEventId name;
    ReadName(name, reader);
    bool on = false;
    // The number is optional because Write leaves it out before the mission starts; without it the
    // event is declared off.
    if (reader.Peek(SDL::kInteger))
        on = reader.ReadInteger() != 0;
    // Indexing inserts the name, which is what declares the event; a repeated section replaces the
    // flag.
    m_table[name] = on ? 1 : 0;
}

void eEvents::Write(eSDLWriter& writer)
{
    const bool started = Scene::IsStarted();
    for (const auto& [name, state] : m_table) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("event");
        WriteName(name, writer);
        if (started)
            writer.WriteInteger(state ? 1 : 0);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (!started)
        return;
    for (const eDelayed& record : m_delayed) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("event");
        writer.WriteWord("delayed");
        WriteName(record.name, writer);
        writer.WriteInteger(record.value ? 1 : 0);
        record.due.Write(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

} // namespace Helper
