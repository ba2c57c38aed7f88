// Scene signals: noises and events that listening units can react to.
//
// A signal is a kind by name ("movement" 1, "shot" 2, "hit" 3, "injure" 4,
// "explosion" 5, "mandie" 6, "sound" 7, "ally_info" 8) and a strength, the
// radius it carries in world units. Emitting one does nothing before the
// scene has begun play; then the record goes to the scene's receiver, which
// hands it to the listening entities in range and the mission's signal
// listeners. Until the scene installs its receiver an emitted signal reaches
// nobody. Entities are passed as soft-linkable objects, so a holder of a
// record can keep a soft link.
//
// The mission's signal listeners register here: each has a mask of kinds
// (bit number = kind) and an area, and records the bit of every signal of
// its kinds whose position lies in the area. The shutter is the flag that
// says a scenario message is being shown; every SetShutter sends engine
// event 116 with the flag. Main thread.
#pragma once

#include "core/eVector.h"

#include <cstdint>
#include <string>

class eBoundingObject;
class eSDLReader;
class SoftLinkable;

namespace Scene {

// The signal number of a name (compared without case), 0 for none.
int SignalByName(const std::string& name);
// The name of a number, empty for none.
const char* SignalName(int kind);

// The emitted record, as every receiver gets it.
struct eSignalRecord
{
    int kind = 0;
    float strength = 0.0f;
    Vector3 position;
    SoftLinkable* source = nullptr; // the emitting entity, or none
    SoftLinkable* origin = nullptr; // a second entity the emitter names, or none
};

class eSignal
{
public:
    // An identifier naming a kind ("Unknown signal" fatal otherwise) and a
    // strength in metres, stored in world units (x 20).
    void Read(eSDLReader& reader);
    void Emit(SoftLinkable* source, const Vector3& position, SoftLinkable* origin) const;

    bool IsSet() const { return kind != 0; }

    int kind = 0;
    float strength = 0.0f;
};

// Where emitted signals go once play has begun; null drops them.
using SignalReceiver = void (*)(const eSignalRecord& record);
void SetSignalReceiver(SignalReceiver receiver);

struct eSignalListener
{
    uint32_t mask = 0;
    const eBoundingObject* area = nullptr; // not owned
    uint32_t received = 0;
};
// The listener stays where it is while registered.
void AddSignalListener(eSignalListener& listener);
void RemoveSignalListener(eSignalListener& listener);
// Each listener of the kind whose area holds the position records it.
void OfferToListeners(const eSignalRecord& record);

bool IsShutterOn();
void SetShutter(bool on);
constexpr int32_t kEventShutter = 116;

} // namespace Scene
