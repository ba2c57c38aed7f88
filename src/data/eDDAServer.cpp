/*
 * Answers the declarations an object makes while it describes itself, measuring each against the
 * thread's current request. Section and EndSection keep the request's path in step with the
 * nesting; Property uses the request code and that path to decide whether an entry is wanted, then
 * starts a value or text operation on the context and returns its kind for the caller to act on.
 * Custom entries, presence marks and read-only texts are built on Property. Without a current
 * request they do nothing.
 */
#include "data/eDDAServer.h"

#include "data/eDDACheck.h"
#include "data/eDDAContext.h"
#include "data/eDDAPack.h"
#include "data/eDDARequest.h"
#include "data/eDDATypeRegistry.h"

#include <string>

namespace DDA {

namespace {
// Inside section a, the name b gives "a/b". An unnamed entry shares the section's own path unless
// PathStep is set, which adds an empty name to tell the two apart.
ePropertyPath EntryPath(const eRequest& request, const char* name, const eAttributes& attributes)
{
    ePropertyPath path = request.path;
    if ((name && *name) || attributes.Has(eAttributes::PathStep))
        path.Append(name ? name : "");
    path.SetTrailing(false);
    return path;
}

void CheckDeclaredType(const char* action, const eValueRequest& request, TypeDescriptor declared)
{
    // A request without a type accepts whatever type is declared.
    if (request.type)
        CheckPropertyType(action, request.target.ToText().c_str(), declared, request.type);
}
} // namespace

// On false the path has not grown, so EndSection belongs only after a true result; an extra call
// would remove an outer section's name.
bool Section(const char* name)
{
    eRequest* request = CurrentRequest();
    if (!request)
        return false;
    if (!name)
        name = "";
    if (request->code & Code::ByPath) {
        const ePropertyPath& target = static_cast<ePathRequest*>(request)->target;
        // Once the entry is found the remaining sections are skipped. The empty test also keeps
        // the subtraction below from wrapping around.
        if (request->IsHandled() || target.IsEmpty())
            return false;
        size_t depth = request->path.Size();
        // Both "a/b/c" and "a/b/" have two sections to enter: a at depth 0 and b at depth 1. At
        // depth 2 every further section is refused.
        size_t sections = target.Size() - (target.IsTrailing() ? 0 : 1);
        if (depth >= sections || target.names[depth].text != name)
            return false;
    }
    request->path.Append(name);
    return true;
}

void EndSection()
{
    eRequest* request = CurrentRequest();
    if (!request)
        return;
    request->path.RemoveLast();
    request->path.SetTrailing(true);
}

int Property(const char* name, TypeDescriptor type, const eAttributes& attributes)
{
    eContext* context = CurrentContext();
    eRequest* request = CurrentRequest();
    if (!context || !request)
        return 0;
    // Runs ahead of the handled test, so declarations that are then passed over reach it too.
    context->Finish();
    if (request->IsHandled() || !(request->code & Code::OfProperties))
        return 0;
    if (!name)
        name = "";

    // The mask drops the state bits, so a get with text, 0x40302, still matches GetByPath, 0x302.
    switch (request->code & 0xffff) {
    case Code::GetByPath:
    case Code::SetByPath: {
        auto& r = *static_cast<eValueRequest*>(request);
        if (!r.Matches(name))
            break;
        bool get = (request->code & 0xffff) == Code::GetByPath;
        CheckDeclaredType(get ? "get property" : "set property", r, type);
        context->BeginValue(get ? eContext::KindGet : eContext::KindSet, r.Value(), &r.text, attributes);
        r.SetHandled();
        break;
    }
    case Code::LoadByPath: {
        auto& r = *static_cast<ePathRequest*>(request);
        if (!r.Matches(name))
            break;
        context->BeginText(eContext::KindTextLoad, name, attributes);
        r.SetHandled();
        break;
    }
    case Code::SaveByPath: {
        auto& r = *static_cast<ePathRequest*>(request);
        // A target naming one property must match and ends the search. For a section target such
        // as "a/b/", properties at depth 2 or more are taken without a match and without marking
        // the request handled, so those that follow are saved too. Above that depth, a property
        // named b directly in a still matches and counts as handled.
        bool namesProperty = !r.target.IsEmpty() && !r.target.IsTrailing();
        if (namesProperty || r.path.Size() < r.target.Size()) {
            if (!r.Matches(name))
                break;
            r.SetHandled();
        }
        // A matched property without Saved writes nothing, though the request already counts as
        // handled.
        if (attributes.Has(eAttributes::Saved))
            context->BeginText(eContext::KindTextSave, name, attributes);
        break;
    }
    case Code::List: {
        auto& r = *static_cast<eListRequest*>(request);
        if (!r.list)
            break;
        r.list->emplace_back();
        ePropertyRecord& record = r.list->back();
        record.path = EntryPath(r, name, attributes);
        record.value.attributes = attributes;
        // These pointers hold only until the list next grows, since a growing vector may move its
        // records.
        context->BeginValue(eContext::KindGet, &record.value, &record.text, attributes);
        break;
    }
    case Code::SetFromList: {
        auto& r = *static_cast<eListRequest*>(request);
        if (!r.list)
            break;
        if (r.positional) {
            if (r.next < r.list->size())
                context->BeginValue(eContext::KindSet, &(*r.list)[r.next].value, &(*r.list)[r.next].text, attributes);
            // Counts every declaration, even past the end of the list; those beyond it get no
            // value.
            ++r.next;
            break;
        }
        ePropertyPath path = EntryPath(r, name, attributes);
        // The first record with the same names wins, and a property without a record keeps its
        // value.
        for (ePropertyRecord& record : *r.list) {
            if (record.path.SameNames(path)) {
                context->BeginValue(eContext::KindSet, &record.value, &record.text, attributes);
                break;
            }
        }
        break;
    }
    case Code::SaveAll:
        if (attributes.Has(eAttributes::Saved))
            context->BeginText(eContext::KindTextSave, name, attributes);
        break;
    default:
        break;
    }
    return context->kind;
}

int Custom(const char* name, bool hasValue)
{
    eRequest* request = CurrentRequest();
    if (!request)
        return 0;
    // Gets, sets and lists are turned away before Property is reached, so custom entries show up
    // only in text loads and saves.
    uint32_t kind = request->code & Code::KindMask;
    if (kind != Code::TextLoad && kind != Code::TextSave)
        return 0;
    eAttributes attributes;
    // Lets a save skip the entry when there is nothing to write; a load by path does not look at
    // this flag.
    attributes.Set(eAttributes::Saved, hasValue);
    attributes.SetEditorKind(eAttributes::EditorHidden);
    Property(name, TypeOf<void>(), attributes);
    return CurrentContext()->kind;
}

// Declares an unnamed, empty read-only text whose only message is its path: in a listing of
// section a, presence adds an empty name after a, while absence leaves the path at a alone.
void MarkPresence(bool present)
{
    eAttributes attributes;
    attributes.Set(eAttributes::Saved, false);
    attributes.Set(eAttributes::PathStep, present);
    attributes.SetEditorKind(eAttributes::EditorPlain);
    PropertyStringReadOnly("", "", attributes);
}

void PropertyStringReadOnly(const char* name, const char* text, const eAttributes& attributes)
{
    if (!text)
        text = "";
    eAttributes declared;
    // An empty text starts out as not worth saving; the caller's attributes are merged in
    // afterwards.
    declared.Set(eAttributes::Saved, *text != 0);
    declared.Set(eAttributes::ReadOnly, true);
    declared.Merge(attributes);
    // Only a get is answered. A set or a text load that selects this entry gets no further, so the
    // source text stays untouched.
    if (Property(name, TypeOf<std::string>(), declared) != eContext::KindGet)
        return;
    eContext* context = CurrentContext();
    if (context->value)
        context->value->SetText(text, TypeOf<std::string>());
    eRequest* request = CurrentRequest();
    // The display form is produced only when the request asks for it and a place to put it exists.
    if (context->text && request && request->IsWithText())
        EnumCanonicalText(text, *context->text, context->attributes);
}

} // namespace DDA
