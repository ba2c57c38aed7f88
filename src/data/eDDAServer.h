// Reflected objects and the declarations of the describe protocol.
//
// A server writes one Describe that first calls its base class's Describe and
// then declares its entries in a fixed order: properties bound to members,
// sections grouping entries under a name, hand-serialised entries and presence
// marks. The same Describe serves every request (get, set, text load and save,
// lists); the calling thread's current request decides which declaration acts.
// A server keeps no protocol state; Describe may run many times in any order.
// Declarations outside any request do nothing.
#pragma once

#include "data/eDDAAttributes.h"
#include "data/eDDAType.h"

namespace DDA {

class eString;

class eServer
{
public:
    virtual ~eServer() = default;
    // Named in not-found messages.
    virtual const char* GetClassName() const { return "DDA server"; }
    virtual void Describe() {}
    // A one-line display text of the object; the base leaves it unchanged.
    virtual void GetText(eString& text) const { (void)text; }
};

// Declares an entry; returns what the binding code must do now:
// 0 nothing, 1 get, 2 set, 4 text load, 8 text save (eContext::Kind).
int Property(const char* name, TypeDescriptor type, const eAttributes& attributes);
// True when the section's entries must be declared now; then match with EndSection.
bool Section(const char* name);
void EndSection();
// A hand-serialised entry: 4 when the caller must read its value from the
// request's reader, 8 when it must write it to the writer, else 0.
int Custom(const char* name, bool hasValue);
// The unnamed presence entry of the current section.
void MarkPresence(bool present);
// A text entry that only serves gets and lists.
void PropertyStringReadOnly(const char* name, const char* text, const eAttributes& attributes);

// Declaring sections in a scope: the section is ended when the scope is left.
class eSectionScope
{
public:
    explicit eSectionScope(const char* name) : m_entered(Section(name)) {}
    ~eSectionScope() { if (m_entered) EndSection(); }
    explicit operator bool() const { return m_entered; }
    eSectionScope(const eSectionScope&) = delete;
    eSectionScope& operator=(const eSectionScope&) = delete;

private:
    bool m_entered;
};

} // namespace DDA
