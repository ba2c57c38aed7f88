// Named functions of reflected objects.
//
// A server declares a function inside its Describe with Function; the
// function's arguments are properties declared with the ordinary binders
// while the nested argument request is current, so a find lists them and a
// call fills them; IsCallDone then leaves the argument frame and says whether
// to perform. Functions that scripts store are eFunction objects: small
// servers created by their registered name whose properties are the
// arguments, written to text as the quoted name followed by the arguments.
// The registry is filled by the modules' registration functions before the
// main loop (in registration order) and only read afterwards.
#pragma once

#include "data/eDDAServer.h"
#include "data/eDDAType.h"

#include <string>
#include <vector>

class eSDLReader;
class eSDLWriter;

namespace DDA {

class eFunction;
class eValue;
class ePropertyPath;
struct ePropertyRecord;

struct eFunctionEntry
{
    const char* name;                        // may hold sections: "chassis/Gear"
    eFunction* (*create)();                  // a new object with its descriptor set
    void (*describe)(eFunction& function);   // declares the object's arguments
    eFunctionEntry* next = nullptr;
};

class eFunction : public eServer
{
public:
    void Describe() override;

    const eFunctionEntry* descriptor = nullptr;
};

// Appends the entry at the end of the registry (its name must stay valid).
void RegisterFunction(eFunctionEntry& entry);
// The first entry whose name equals the text ignoring case, or null.
const eFunctionEntry* FindFunctionEntry(const char* name);
const eFunctionEntry* FirstFunctionEntry();
// Forgets every entry (tests).
void ResetFunctionRegistry();

// Makes a registry entry's object of class T (T derives from eFunction).
template <class T> eFunction* CreateFunctionObject(const eFunctionEntry& entry)
{
    T* object = new T;
    object->descriptor = &entry;
    return object;
}

enum FunctionResult : int { FunctionNone = 0, FunctionFind = 1, FunctionCall = 2, FunctionInvoke = 3 };

// What the current request wants of the function: see FunctionResult.
int Function(const char* name, TypeDescriptor type);
bool IsFunction(const char* name);
// Leaves the argument frame; true when the request is a handled call.
bool IsCallDone();

bool FindFunction(eServer& server, const ePropertyPath& path, std::vector<ePropertyRecord>& arguments);
bool CallFunction(eServer& server, const ePropertyPath& path, eValue* result, std::vector<ePropertyRecord>& arguments,
                  TypeDescriptor required);
// Values matched to the declared arguments by position (fewer values: the
// remaining arguments are left alone).
bool CallWithValues(eServer& server, const ePropertyPath& path, eValue* result, const std::vector<eValue>* values,
                    TypeDescriptor required);
bool InvokeFunctionObject(eServer& server, eFunction& object);
// The function object the current invocation carries (null outside one).
eFunction* InvokedObject();

// The slot owns its object; a load that makes a new object deletes the old one.
void LoadFunctionObject(eSDLReader& reader, eFunction*& slot);
void SaveFunctionObject(eSDLWriter& writer, const eFunction* object);
void FunctionObjectToValue(const eFunction* object, eValue& value);
void FunctionObjectFromValue(eFunction*& slot, const eValue& value);
// "Name(argument text, ...)", or the name alone without arguments.
void FunctionSignatureText(const eFunction* object, std::string& text);

} // namespace DDA
