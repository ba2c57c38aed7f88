// Emit destinations: where a human goes once a boarding walk has brought it
// out of a carrier's door. The boarder holds one per leaving walker (a
// counted reference), tells it when the walk starts, takes its point and
// mode for the choice of exit door, and calls SendOn once the human stands
// outside. The orders module derives the kinds and registers them by class
// name; a saved walker keeps the class name and the kind's own text.
// Main thread only.
#pragma once

#include "core/eReferenced.h"
#include "core/eVector.h"

#include <string>

class eGameEntity;
class eSDLReader;
class eSDLWriter;

namespace Order {

class eEmitTo : public eReferenced
{
public:
    // The exit-door choice of a destination that names none: the nearest door.
    static constexpr int kDefaultMode = 0x4;

    // The registered class name, written before the kind's own text.
    virtual const char* GetClassName() const = 0;
    // A walker starts to carry the human out.
    virtual void OnWalkerStarted(eGameEntity& human) { (void)human; }
    // The human left the carrier and stands at the door: send it on.
    virtual void SendOn(eGameEntity& human) = 0;
    virtual const Vector3& GetPoint() const { return point; }
    virtual int GetMode() const { return mode; }
    // The kind's own text, inside the walker's "OnExit" block after the name.
    virtual void Load(eSDLReader& reader);
    virtual void Save(eSDLWriter& writer) const;

    Vector3 point{0.0f, 0.0f, 0.0f};
    int mode = kDefaultMode;
};

// A kind by class name; the records are static and appended at start-up.
struct eEmitToRegistration
{
    const char* name = nullptr;
    eEmitTo* (*create)() = nullptr;
    eEmitToRegistration* next = nullptr;
};
void RegisterEmitTo(eEmitToRegistration& record, const char* name, eEmitTo* (*create)());
void ResetEmitToRegistry();
// A new destination of the class (names compare ignoring case), or null
// with the warning "Undefined EmitTo function '%s'".
eEmitTo* CreateEmitTo(const std::string& name);
// A destination in its text form: the quoted class name, then the kind's
// own text. A name no kind registered warns with the file and line and
// skips the rest of the block; null then. The caller holds the reference.
eEmitTo* LoadEmitTo(eSDLReader& reader);

} // namespace Order
