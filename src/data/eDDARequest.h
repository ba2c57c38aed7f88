// Reflection requests: what an operation on a reflected object wants.
//
// A caller builds a request on its own stack; construction enters a context
// frame for it on the calling thread, making it the current request; the
// caller sets the code and fields, runs the object's Describe, reads the
// outcome and lets the request go out of scope, which leaves the frame (and,
// for a text save, closes every section block still open on the writer).
// Requests nest on one thread's context stack; they are never shared between
// threads.
#pragma once

#include "data/eDDAPropertyPath.h"
#include "data/eDDAString.h"
#include "data/eDDAType.h"
#include "data/eDDAValue.h"

#include <cstdint>
#include <vector>

namespace DDA {

// Request code: low byte the kind, then addressing bits, then state bits.
namespace Code {
constexpr uint32_t KindMask = 0xff;
constexpr uint32_t Get = 2;
constexpr uint32_t Set = 3;
constexpr uint32_t TextLoad = 4;
constexpr uint32_t TextSave = 5;
constexpr uint32_t Find = 6;
constexpr uint32_t Call = 7;

constexpr uint32_t ByPath = 0x100;
constexpr uint32_t OfProperties = 0x200;
constexpr uint32_t AllEntries = 0x400;
constexpr uint32_t OfFunctions = 0x800;
constexpr uint32_t WithObject = 0x1000;
constexpr uint32_t OfVector = 0x2000;
constexpr uint32_t Handled = 0x10000;
constexpr uint32_t ReadBack = 0x20000;
constexpr uint32_t WithText = 0x40000;

constexpr uint32_t GetByPath = 0x302;
constexpr uint32_t SetByPath = 0x303;
constexpr uint32_t LoadByPath = 0x304;
constexpr uint32_t SaveByPath = 0x305;
constexpr uint32_t List = 0x602;
constexpr uint32_t SetFromList = 0x603;
constexpr uint32_t SaveAll = 0x605;
constexpr uint32_t FindFunction = 0x906;
constexpr uint32_t CallFunction = 0x907;
constexpr uint32_t InvokeObject = 0x1107;
constexpr uint32_t ClearModified = 0x200f;
} // namespace Code

class eRequest
{
public:
    // With enter, the request pushes its frame and becomes the current one.
    explicit eRequest(bool enter = true);
    ~eRequest();
    eRequest(const eRequest&) = delete;
    eRequest& operator=(const eRequest&) = delete;

    // Names of the sections entered so far, outermost first.
    ePropertyPath path;
    uint32_t code = 0;

    bool IsHandled() const { return code & Code::Handled; }
    bool IsReadBack() const { return code & Code::ReadBack; }
    bool IsWithText() const { return code & Code::WithText; }
    void SetHandled() { code |= Code::Handled; }
    void SetReadBack() { code |= Code::ReadBack; }
    void SetWithText() { code |= Code::WithText; }
    bool IsHandledCall() const { return code == (Code::CallFunction | Code::Handled); }

    // Leaves this request's frame when it is on top (idempotent).
    void Leave();
};

// Text load or save of one entry, save of everything. Every request whose
// code has ByPath is one of these (sections read its target).
class ePathRequest : public eRequest
{
public:
    explicit ePathRequest(bool enter = true) : eRequest(enter) {}
    // Leaves first: closing the open blocks needs the writer in the slot.
    ~ePathRequest() { Leave(); }

    // The addressed entry; trailing flag set: its last name is a section.
    ePropertyPath target;
    // The eValue of a get or set, the eSDLReader of a load, the eSDLWriter of
    // a save; a find receives the return type here, a call holds the required one.
    void* slot = nullptr;

    // Unnamed: the current path has the target's depth. Named: the current
    // path is one name short of the target and the target's last name is it.
    bool Matches(const char* name) const;
};

class eValueRequest : public ePathRequest
{
public:
    explicit eValueRequest(bool enter = true) : ePathRequest(enter) {}

    eValue* Value() const { return static_cast<eValue*>(slot); }

    // The value's display text when the code has WithText.
    eString text;
    // The caller's type: a get or set first checks the declared type against it.
    TypeDescriptor type = nullptr;
};

struct ePropertyRecord
{
    ePropertyPath path; // full path, trailing flag clear
    eValue value;       // its attributes are the property's declared ones
    eString text;
};

class eListRequest : public eRequest
{
public:
    explicit eListRequest(bool enter = true) : eRequest(enter) {}

    std::vector<ePropertyRecord>* list = nullptr;
    // Set from the list by declaration order rather than by name: arguments
    // given by position, whose names can change as an earlier one (a mode)
    // restructures the rest.
    bool positional = false;
    size_t next = 0;
};

class eFunction;

// Find (arguments listed into the nested request) or call (arguments taken
// from it) of a function by path. The nested request is entered by the
// function declaration itself, not at construction.
class eCallRequest : public ePathRequest
{
public:
    explicit eCallRequest(bool enter = true) : ePathRequest(enter), arguments(false) {}

    eListRequest arguments;
    eValue* result = nullptr;
};

// Invocation of a function by path with a function object as its arguments.
class eObjectCallRequest : public ePathRequest
{
public:
    explicit eObjectCallRequest(bool enter = true) : ePathRequest(enter) {}

    eFunction* object = nullptr;
};

} // namespace DDA
