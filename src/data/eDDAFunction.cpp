/*
 * Finds, calls and stores named functions by sending requests through a server's Describe.
 * Function recognises the wanted declaration, marks the request handled and, for a find or a call,
 * makes the nested argument request current, so the declarations that follow list or fill the
 * arguments. IsCallDone must come after them to restore the outer request. Function objects are
 * created from a linked registry and converted to and from text, the same text also serving as
 * their packed value.
 */
#include "data/eDDAFunction.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDACheck.h"
#include "data/eDDAContext.h"
#include "data/eDDAPackTypes.h"
#include "data/eDDARequest.h"
#include "data/eDDASDLBridge.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

namespace DDA {

namespace {
// The list links the callers' own entries and allocates nothing, so an entry must outlive its
// registration.
eFunctionEntry* g_firstEntry = nullptr;
eFunctionEntry* g_lastEntry = nullptr;

constexpr uint32_t ArgumentList = Code::List | Code::WithText;

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Folds only the letters A to Z. The last comparison is true only when both texts end together, so
// "Gear" does not equal "Gears".
bool EqualIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (Lower(*a) != Lower(*b))
            return false;
    }
    return *a == *b;
}

// Takes the results nobody asked for. One value serves the whole thread, so its content lasts only
// until the next such call.
eValue& ScratchValue()
{
    thread_local eValue value;
    return value;
}

bool IsArgumentRequest(const eRequest* request)
{
    if (!request)
        return false;
    // The mask drops the bits above the low 16, which add options to a request and do not change
    // what it is.
    uint32_t code = request->code & 0xffff;
    return code == Code::List || code == Code::SetFromList;
}
} // namespace

void eFunction::Describe()
{
    // An object without a descriptor declares no arguments.
    if (descriptor && descriptor->describe)
        descriptor->describe(*this);
}

void RegisterFunction(eFunctionEntry& entry)
{
    // An entry already listed stays where it is, with the entries behind it.
    for (const eFunctionEntry* at = g_firstEntry; at; at = at->next)
        if (at == &entry)
            return;
    entry.next = nullptr;
    if (g_lastEntry)
        g_lastEntry->next = &entry;
    else
        g_firstEntry = &entry;
    g_lastEntry = &entry;
}

const eFunctionEntry* FindFunctionEntry(const char* name)
{
    if (!name)
        return nullptr;
    for (const eFunctionEntry* entry = g_firstEntry; entry; entry = entry->next) {
        if (EqualIgnoringCase(entry->name, name))
            return entry;
    }
    return nullptr;
}

const eFunctionEntry* FirstFunctionEntry()
{
    return g_firstEntry;
}

void ResetFunctionRegistry()
{
    g_firstEntry = nullptr;
    g_lastEntry = nullptr;
}

int Function(const char* name, TypeDescriptor type)
{
    eContext* context = CurrentContext();
    eRequest* request = CurrentRequest();
    if (!context || !request)
        return FunctionNone;
    // Ends the entry declared before this one, which in a text save writes its block end, even
    // when this function turns out not to be wanted.
    context->Finish();
    // The first matching declaration wins; later ones with the same name are passed over.
    if (request->IsHandled())
        return FunctionNone;
    switch (request->code & 0xffff) {
    case Code::FindFunction: {
        auto& r = *static_cast<eCallRequest*>(request);
        if (!r.Matches(name))
            return FunctionNone;
        // A find uses slot the other way round from a call: the declared type is handed back
        // through it.
        r.slot = const_cast<std::type_info*>(type);
        // From here the argument request is the current one, which is why the outer request is
        // marked through r and not through CurrentRequest.
        GetContexts().Push(&r.arguments);
        r.SetHandled();
        return FunctionFind;
    }
    case Code::CallFunction: {
        auto& r = *static_cast<eCallRequest*>(request);
        if (!r.Matches(name))
            return FunctionNone;
        // A null slot means the caller requires no particular type.
        if (r.slot)
            CheckPropertyType("calling function", r.target.ToText().c_str(), type, static_cast<TypeDescriptor>(r.slot));
        GetContexts().Push(&r.arguments);
        r.SetHandled();
        return FunctionCall;
    }
    // No argument frame is entered: the object already carries its arguments, and the server
    // fetches it with InvokedObject.
    case Code::InvokeObject: {
        auto& r = *static_cast<eObjectCallRequest*>(request);
        if (!r.Matches(name))
            return FunctionNone;
        r.SetHandled();
        return FunctionInvoke;
    }
    default:
        return FunctionNone;
    }
}

// For functions declared as returning void. An invocation of a function object answers false here.
bool IsFunction(const char* name)
{
    int result = Function(name, TypeOf<void>());
    return result == FunctionFind || result == FunctionCall;
}

bool IsCallDone()
{
    // The argument frame has to go first, or the second CurrentRequest would return the argument
    // request and the call would never be seen. Without this step, later declarations would also
    // be taken for arguments.
    eRequest* arguments = CurrentRequest();
    if (IsArgumentRequest(arguments))
        GetContexts().Pop(arguments);
    eRequest* request = CurrentRequest();
    return request && request->IsHandledCall();
}

bool FindFunction(eServer& server, const ePropertyPath& path, std::vector<ePropertyRecord>& arguments)
{
    eCallRequest request;
    request.code = Code::FindFunction;
    request.target = path;
    request.slot = nullptr;
    request.arguments.code = ArgumentList;
    request.arguments.list = &arguments;
    // Describe does the work: it runs with this request current and fills the list as a side
    // effect. False means that no declaration matched the path.
    server.Describe();
    return request.IsHandled();
}

namespace {
bool Call(eServer& server, const ePropertyPath& path, eValue* result, std::vector<ePropertyRecord>& arguments,
          TypeDescriptor required, bool positional)
{
    eCallRequest request;
    request.code = Code::CallFunction;
    request.target = path;
    request.slot = const_cast<std::type_info*>(required);
    request.arguments.code = Code::SetFromList;
    request.arguments.list = &arguments;
    request.arguments.positional = positional;
    // A null result is replaced, so the server can store its return value without a test.
    request.result = result ? result : &ScratchValue();
    server.Describe();
    return request.IsHandled();
}
} // namespace

bool CallFunction(eServer& server, const ePropertyPath& path, eValue* result, std::vector<ePropertyRecord>& arguments,
                  TypeDescriptor required)
{
    return Call(server, path, result, arguments, required, false);
}

bool CallWithValues(eServer& server, const ePropertyPath& path, eValue* result, const std::vector<eValue>* values,
                    TypeDescriptor required)
{
    std::vector<ePropertyRecord> arguments;
    if (values) {
        // The find supplies a record for each declared argument, and the values are then laid over
        // them. With three arguments and two values, two records remain and the third argument is
        // left alone. If the function is unknown or declares no arguments, the values are dropped.
        FindFunction(server, path, arguments);
        if (!arguments.empty()) {
            arguments.resize(values->size());
            for (size_t i = 0; i < values->size(); ++i)
                arguments[i].value = (*values)[i];
        }
    }
    // By position: a value given after a mode goes to the argument that mode
    // brings in, not to the one the default mode declares there.
    return Call(server, path, result, arguments, required, values != nullptr);
}

bool InvokeFunctionObject(eServer& server, eFunction& object)
{
    eObjectCallRequest request;
    request.code = Code::InvokeObject;
    // The registered name is parsed as a path, so "chassis/Gear" reaches the function Gear
    // declared inside the section chassis.
    request.target.Parse(object.descriptor ? object.descriptor->name : "");
    request.slot = nullptr;
    request.object = &object;
    server.Describe();
    return request.IsHandled();
}

eFunction* InvokedObject()
{
    eRequest* request = CurrentRequest();
    // The code must be tested before the cast, since only this kind of request has an object.
    if (!request || (request->code & 0xffff) != Code::InvokeObject)
        return nullptr;
    return static_cast<eObjectCallRequest*>(request)->object;
}

void LoadFunctionObject(eSDLReader& reader, eFunction*& slot)
{
    // Without a leading string nothing is read and the slot keeps its object, as it does for an
    // unknown name.
    if (TextIO::PeekKind(reader) != TextIO::TokenString)
        return;
    std::string name;
    TextIO::ReadToken(reader, &name);
    const eFunctionEntry* entry = FindFunctionEntry(name.c_str());
    if (!entry) {
        Core::LogWarning(__FILE__, __LINE__, Core::format("Unknown dda function : \"%1%\"") % name);
        // Skipping the rest of the block discards the unknown function's arguments, so reading can
        // go on behind it.
        TextIO::SkipToBlockEnd(reader);
        return;
    }
    eFunction* object = entry->create();
    // The slot owns its object: the one it held goes.
    if (slot != object)
        delete slot;
    slot = object;
    Load(*object, reader);
}

void SaveFunctionObject(eSDLWriter& writer, const eFunction* object)
{
    if (!object)
        return;
    // The name comes first because a load needs it to create the object before it can read any
    // arguments.
    TextIO::WriteQuoted(writer, object->descriptor ? object->descriptor->name : "");
    TextIO::SetLineBreak(writer);
    SaveAll(const_cast<eFunction&>(*object), writer);
}

void FunctionObjectToValue(const eFunction* object, eValue& value)
{
    IO::eMemoryStream stream(256);
    {
        // The inner block closes and destroys the writer before the stream is packed. A null
        // object writes nothing, and its value holds an empty text.
        eSDLWriter writer(stream);
        SaveFunctionObject(writer, object);
        writer.Close();
    }
    PackStream(value, stream, TypeOf<eFunction*>());
}

void FunctionObjectFromValue(eFunction*& slot, const eValue& value)
{
    // Unlike a load from text, this gives up the old object first, so an unfit value, an empty
    // text or an unknown name leaves the slot null.
    delete slot;
    slot = nullptr;
    IO::eBufferStream stream;
    if (!UnpackStream(value, stream, TypeOf<eFunction*>()))
        return;
    eSDLReader reader(stream);
    LoadFunctionObject(reader, slot);
}

void FunctionSignatureText(const eFunction* object, std::string& text)
{
    text.clear();
    if (!object)
        return;
    std::vector<ePropertyRecord> arguments;
    {
        // The braces end the request, and its frame with it, as soon as the arguments are listed.
        eListRequest request;
        request.code = ArgumentList;
        request.list = &arguments;
        const_cast<eFunction*>(object)->Describe();
    }
    text = object->descriptor ? object->descriptor->name : "";
    if (arguments.empty())
        return;
    text += '(';
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i)
            text += ", ";
        text += arguments[i].text.c_str();
    }
    text += ')';
}

} // namespace DDA
