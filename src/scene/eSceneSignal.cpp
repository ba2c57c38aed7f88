/*
 * Passes emitted signals to a single receiver and keeps a separate list of listeners that collect
 * signals as bits. Nothing here joins the two: listeners notice a signal only when
 * OfferToListeners is called with its record.
 */
#include "scene/eSceneSignal.h"

#include "core/eAnsiCase.h"
#include "core/eEventMessage.h"
#include "data/eSDLReader.h"
#include "geometry/eBoundingObject.h"
#include "scene/eSceneState.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace Scene {

namespace {

constexpr float kUnitsPerMetre = 20.0f;

// Position plus one is the signal number, and so the listeners' bit number; reordering would
// change what a mask means. Number 0 stays free for no signal.
const char* const kNames[] = {"movement", "shot", "hit", "injure", "explosion", "mandie", "sound", "ally_info"};

SignalReceiver g_receiver = nullptr;
bool g_shutter = false;

std::vector<eSignalListener*>& Listeners()
{
    static std::vector<eSignalListener*> listeners;
    return listeners;
}

} // namespace

int SignalByName(const std::string& name)
{
    for (int i = 0; i < int(std::size(kNames)); ++i)
        if (Core::AnsiEqualNoCase(kNames[i], name.c_str()))
            return i + 1;
    return 0;
}

const char* SignalName(int kind)
{
    return kind >= 1 && kind <= int(std::size(kNames)) ? kNames[kind - 1] : "";
}

void eSignal::Read(eSDLReader& reader)
{
    const int found = SignalByName(reader.ReadIdentifier(true));
    if (found == 0)
        reader.RaiseError("eSceneSignal", 0, "Unknown signal");
    kind = found;
    // A strength of 5 metres is stored as 100.
    strength = reader.ReadFloat() * kUnitsPerMetre;
}

void eSignal::Emit(SoftLinkable* source, const Vector3& position, SoftLinkable* origin) const
{
    // Dropped, not queued: a signal emitted too early is not delivered later.
    if (!IsStarted() || !g_receiver)
        return;
    eSignalRecord record;
    record.kind = kind;
    record.strength = strength;
    record.position = position;
    record.source = source;
    record.origin = origin;
    // The record is a local, so a receiver that needs it after the call must copy it.
    g_receiver(record);
}

void SetSignalReceiver(SignalReceiver receiver)
{
    g_receiver = receiver;
}

void AddSignalListener(eSignalListener& listener)
{
    // Held once however often it is added.
    if (std::find(Listeners().begin(), Listeners().end(), &listener) == Listeners().end())
        Listeners().push_back(&listener);
}

void RemoveSignalListener(eSignalListener& listener)
{
    Listeners().erase(std::remove(Listeners().begin(), Listeners().end(), &listener), Listeners().end());
}

void OfferToListeners(const eSignalRecord& record)
{
    // Shifting a 32-bit value by a negative amount or by 32 and more is undefined, hence the range
    // test.
    if (record.kind < 0 || record.kind > 31)
        return;
    // An explosion, kind 5, gives 0x20.
    const uint32_t bit = 1u << record.kind;
    for (eSignalListener* listener : Listeners())
        if ((listener->mask & bit) && listener->area && listener->area->ContainsPoint(record.position))
            listener->received |= bit;
}

bool IsShutterOn()
{
    return g_shutter;
}

void SetShutter(bool on)
{
    // Set before the event goes out, so a handler asking IsShutterOn gets the new value.
    g_shutter = on;
    eEventMessage(kEventShutter, on ? 1 : 0, 0).Send();
}

} // namespace Scene
