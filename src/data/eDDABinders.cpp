/*
 * Connects named variables to whatever the current reflection context wants: hand out a value,
 * accept one, or load or save text. A Property function picks the operations table for its type
 * and default attributes, and Bind lays the caller's attributes over them, asks Property for the
 * kind of work and runs the matching table entry. The CustomProperty functions go through
 * BindCustom instead and never write the variable; when they return true the caller fetches the
 * pending value with the matching Read function and applies it itself. Enumerations additionally
 * share a thread-local type descriptor that must be set before their table is used.
 */
#include "data/eDDABinders.h"

#include "core/eAnsiCase.h"
#include "core/eRGBAColor.h"
#include "core/eTag.h"
#include "core/eTextHelpers.h"
#include "data/eDDAAccessorRaw.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDACheck.h"
#include "data/eDDAContext.h"
#include "data/eDDAIdList.h"
#include "data/eDDASDLBridge.h"
#include "data/eDDAPack.h"
#include "data/eDDAPackTypes.h"
#include "data/eDDARequest.h"
#include "data/eDDAServer.h"
#include "data/eDDATypeRegistry.h"
#include "core/eVector.h"
#include "core/tPoint2.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eResourceName.h"

#include <cstring>

namespace DDA {

namespace {

// These give the typed Pack, Unpack and TypeOf functions one untyped signature, so that a single
// operations table layout serves all the types.
template <class T> TypeDescriptor StaticType(const void*) { return TypeOf<T>(); }
template <class T> void PackAs(const void* v, eValue& value) { Pack(*static_cast<const T*>(v), value); }
template <class T> void UnpackAs(void* v, const eValue& value) { Unpack(*static_cast<T*>(v), value); }

// int-sized enumerations: the bytes of an int under the enumeration's descriptor.
thread_local TypeDescriptor t_enumType = nullptr;
// The table functions have no parameter for the enumeration's type. Whoever uses EnumOps must
// therefore store the descriptor in t_enumType first, as PropertyEnumAttr, CustomPropertyEnum and
// ReadEnum do.
TypeDescriptor EnumType(const void*) { return t_enumType; }
// Takes exactly sizeof(int) bytes from the variable, so an enumeration with a smaller underlying
// type must not be bound this way.
void PackEnum(const void* v, eValue& value) { value.SetRaw(v, t_enumType, sizeof(int)); }
void UnpackEnum(void* v, const eValue& value) { UnpackRaw(v, value, t_enumType, sizeof(int)); }

// The entries stand in a fixed order: type, pack, unpack, read, write, display text. The casts
// check nothing, so the variable passed with a table must be of exactly that table's type.
const eBinderOps BoolOps = {
    StaticType<bool>, PackAs<bool>, UnpackAs<bool>,
    [](void* v, eSDLReader& r, const eAttributes& a) { ReadRawBool(*static_cast<bool*>(v), r, a); },
    [](const void* v, eSDLWriter& w, const eAttributes& a) { WriteBool(*static_cast<const bool*>(v), w, a); },
    [](const void* v, eString& t, const eAttributes&) { DisplayText(*static_cast<const bool*>(v), t); },
};

// The attributes matter here: in choice-index mode ReadRawInt and WriteInt exchange the name of
// the choice instead of the number.
const eBinderOps IntOps = {
    StaticType<int>, PackAs<int>, UnpackAs<int>,
    [](void* v, eSDLReader& r, const eAttributes& a) { ReadRawInt(*static_cast<int*>(v), r, a); },
    [](const void* v, eSDLWriter& w, const eAttributes& a) { WriteInt(*static_cast<const int*>(v), w, a); },
    [](const void* v, eString& t, const eAttributes& a) { EnumToText(*static_cast<const int*>(v), t, a); },
};

const eBinderOps FloatOps = {
    StaticType<float>, PackAs<float>, UnpackAs<float>,
    [](void* v, eSDLReader& r, const eAttributes& a) { ReadRawFloat(*static_cast<float*>(v), r, a); },
    [](const void* v, eSDLWriter& w, const eAttributes& a) { WriteFloat(*static_cast<const float*>(v), w, a); },
    [](const void* v, eString& t, const eAttributes&) { DisplayText(*static_cast<const float*>(v), t); },
};

// A vector is a plain run of floats in the text, with no names or brackets, so the components have
// to be read in the order they are written.
const eBinderOps Vec2Ops = {
    StaticType<Vector2>, PackAs<Vector2>, UnpackAs<Vector2>,
    [](void* v, eSDLReader& r, const eAttributes& a) {
        auto& vec = *static_cast<Vector2*>(v);
        ReadRawFloat(vec.x, r, a);
        ReadRawFloat(vec.y, r, a);
    },
    [](const void* v, eSDLWriter& w, const eAttributes& a) {
        const auto& vec = *static_cast<const Vector2*>(v);
        WriteFloat(vec.x, w, a);
        WriteFloat(vec.y, w, a);
    },
    [](const void* v, eString& t, const eAttributes&) { DisplayText(*static_cast<const Vector2*>(v), t); },
};

const eBinderOps Vec3Ops = {
    StaticType<Vector3>, PackAs<Vector3>, UnpackAs<Vector3>,
    [](void* v, eSDLReader& r, const eAttributes& a) {
        auto& vec = *static_cast<Vector3*>(v);
        ReadRawFloat(vec.x, r, a);
        ReadRawFloat(vec.y, r, a);
        ReadRawFloat(vec.z, r, a);
    },
    [](const void* v, eSDLWriter& w, const eAttributes& a) {
        const auto& vec = *static_cast<const Vector3*>(v);
        WriteFloat(vec.x, w, a);
        WriteFloat(vec.y, w, a);
        WriteFloat(vec.z, w, a);
    },
    [](const void* v, eString& t, const eAttributes&) { DisplayText(*static_cast<const Vector3*>(v), t); },
};

// A colour held as its 0xAARRGGBB word: read as an integer or as a text (a
// colour name, hexadecimal digits or decimal channels), written as "0x..." hex.
const eBinderOps ColorOps = {
    StaticType<eRGBAColor>,
    [](const void* v, eValue& value) { Pack(eRGBAColor::FromWord(*static_cast<const uint32_t*>(v)), value); },
    [](void* v, const eValue& value) {
        // Starts from the present colour and stores the word only when Unpack succeeds, so a
        // refused value leaves the variable unchanged.
        eRGBAColor colour = eRGBAColor::FromWord(*static_cast<uint32_t*>(v));
        if (Unpack(colour, value))
            *static_cast<uint32_t*>(v) = colour.AsWord();
    },
    [](void* v, eSDLReader& r, const eAttributes&) {
        uint32_t& word = *static_cast<uint32_t*>(v);
        // Only a quoted string takes the text path; anything else goes to ReadUnsigned, which
        // covers words above 0x7FFFFFFF such as an opaque colour.
        if (r.Peek(SDL::kString))
            word = ColorFromText(r.ReadString().c_str()).AsWord();
        else
            word = r.ReadUnsigned();
    },
    [](const void* v, eSDLWriter& w, const eAttributes&) {
        // The hex mode is applied before the number. The cast keeps the bits: 0xFF000000 is passed
        // on as -16777216 and has the same eight hex digits.
        w.Apply(eSDLWriter::Hex);
        w.WriteInteger(int32_t(*static_cast<const uint32_t*>(v)));
    },
    [](const void* v, eString& t, const eAttributes&) {
        DisplayText(eRGBAColor::FromWord(*static_cast<const uint32_t*>(v)), t);
    },
};

const eBinderOps StringOps = {
    StaticType<std::string>, PackAs<std::string>, UnpackAs<std::string>,
    [](void* v, eSDLReader& r, const eAttributes& a) { ReadRawText(*static_cast<std::string*>(v), r, a); },
    [](const void* v, eSDLWriter& w, const eAttributes& a) { WriteText(*static_cast<const std::string*>(v), w, a); },
    [](const void* v, eString& t, const eAttributes& a) {
        EnumCanonicalText(static_cast<const std::string*>(v)->c_str(), t, a);
    },
};

const eBinderOps TagOps = {
    StaticType<eTag>, PackAs<eTag>, UnpackAs<eTag>,
    [](void* v, eSDLReader& r, const eAttributes& a) { ReadRawTag(*static_cast<eTag*>(v), r, a); },
    [](const void* v, eSDLWriter& w, const eAttributes& a) { WriteTag(*static_cast<const eTag*>(v), w, a); },
    [](const void* v, eString& t, const eAttributes& a) { EnumCanonicalText(static_cast<const eTag*>(v)->CStr(), t, a); },
};

const eBinderOps ResourceNameOps = {
    StaticType<IO::eResourceName>, PackAs<IO::eResourceName>, UnpackAs<IO::eResourceName>,
    [](void* v, eSDLReader& r, const eAttributes& a) {
        // Read as ordinary text first and then assigned, so the name type does its own conversion.
        std::string text;
        ReadRawText(text, r, a);
        *static_cast<IO::eResourceName*>(v) = text;
    },
    [](const void* v, eSDLWriter& w, const eAttributes& a) { WriteText(static_cast<const IO::eResourceName*>(v)->Str(), w, a); },
    [](const void* v, eString& t, const eAttributes& a) {
        EnumCanonicalText(static_cast<const IO::eResourceName*>(v)->CStr(), t, a);
    },
};

// Identifier lists: the ints' bytes as one value, a run of integers as text.
using eIdList = eIdInString<int>;
const eBinderOps IdListOps = {
    StaticType<eIdList>,
    [](const void* v, eValue& value) {
        const auto& list = *static_cast<const eIdList*>(v);
        // The length is in bytes: three ids make a value of 12 bytes with a 4-byte int. An empty
        // list makes a value of length 0.
        value.SetRaw(list.ids.data(), TypeOf<eIdList>(), uint32_t(list.ids.size() * sizeof(int)));
    },
    [](void* v, const eValue& value) {
        if (!CheckType("Unpack", value.Type(), TypeOf<eIdList>()))
            return;
        auto& list = *static_cast<eIdList*>(v);
        // The division drops an incomplete id at the end: 10 bytes give two ids and 8 copied
        // bytes. The copy is skipped for an empty list, whose data pointer may be null.
        list.ids.resize(value.Length() / sizeof(int));
        if (!list.ids.empty())
            std::memcpy(list.ids.data(), value.Data(), list.ids.size() * sizeof(int));
    },
    [](void* v, eSDLReader& r, const eAttributes&) {
        auto& list = *static_cast<eIdList*>(v);
        list.ids.clear();
        // The list has no count or end mark in the text; it ends before the first token that is
        // not an integer, which stays unread. An entry with no integers leaves the list empty.
        while (TextIO::PeekKind(r) == TextIO::TokenInteger)
            list.ids.push_back(TextIO::ReadInteger(r));
    },
    [](const void* v, eSDLWriter& w, const eAttributes&) {
        for (int id : static_cast<const eIdList*>(v)->ids)
            TextIO::WriteInteger(w, id);
    },
    [](const void* v, eString& t, const eAttributes&) {
        std::string text;
        // The ids 4, 7 and 9 are shown as "4 7 9", with no blank before the first.
        for (int id : static_cast<const eIdList*>(v)->ids) {
            if (!text.empty())
                text += ' ';
            text += std::to_string(id);
        }
        t.Assign(text.c_str());
    },
};

using eTextList = std::vector<std::string>;
const eBinderOps TextListOps = {
    StaticType<eTextList>, PackAs<eTextList>, UnpackAs<eTextList>,
    [](void* v, eSDLReader& r, const eAttributes&) {
        auto& list = *static_cast<eTextList*>(v);
        list.clear();
        std::string text;
        // Only quoted strings belong to the list. An identifier ends it unread, so the name of a
        // following entry is not swallowed.
        while (TextIO::PeekKind(r) == TextIO::TokenString) {
            TextIO::ReadToken(r, &text);
            list.push_back(text);
        }
    },
    [](const void* v, eSDLWriter& w, const eAttributes&) {
        // Quotes even identifier-shaped texts, because the reader above would stop at a bare word.
        for (const std::string& text : *static_cast<const eTextList*>(v))
            TextIO::WriteQuoted(w, text.c_str());
    },
    [](const void* v, eString& t, const eAttributes&) { DisplayText(*static_cast<const eTextList*>(v), t); },
};

const eBinderOps PointOps = {
    StaticType<tPoint2<int>>, PackAs<tPoint2<int>>, UnpackAs<tPoint2<int>>,
    [](void* v, eSDLReader& r, const eAttributes& a) {
        auto& point = *static_cast<tPoint2<int>*>(v);
        // Both coordinates are needed: x first, then y, in the order the writer puts them.
        ReadRawInt(point.x, r, a);
        ReadRawInt(point.y, r, a);
    },
    [](const void* v, eSDLWriter& w, const eAttributes&) {
        const auto& point = *static_cast<const tPoint2<int>*>(v);
        TextIO::WriteInteger(w, point.x);
        TextIO::WriteInteger(w, point.y);
    },
    [](const void* v, eString& t, const eAttributes&) { DisplayText(*static_cast<const tPoint2<int>*>(v), t); },
};

// The lexer keeps an integer's digits, so a value wider than 32 bits is read
// from its text rather than from the wrapped token value. The text is decimal
// (the lexer gives a hexadecimal one as its decimal value), and a leading
// zero is no octal mark, as for every other integer of the file.
const eBinderOps Int64Ops = {
    StaticType<int64_t>, PackAs<int64_t>, UnpackAs<int64_t>,
    [](void* v, eSDLReader& r, const eAttributes&) {
        // The token's text is not wanted here, only its kind; CheckedInteger then works on the
        // token just read, so the two calls must stay together.
        if (TextIO::ReadToken(r, nullptr) != TextIO::TokenInteger)
            TextIO::Fail(r, __FILE__, __LINE__, "Integer expected!");
        *static_cast<int64_t*>(v) = TextIO::CheckedInteger(r, INT64_MIN, INT64_MAX);
    },
    [](const void* v, eSDLWriter& w, const eAttributes&) {
        TextIO::WriteWord(w, std::to_string(*static_cast<const int64_t*>(v)).c_str());
    },
    [](const void* v, eString& t, const eAttributes&) { t.Assign(std::to_string(*static_cast<const int64_t*>(v)).c_str()); },
};

// The table rides in the attributes' choice context.
const eEnumName* TableOf(const eAttributes& attributes)
{
    // Holds only while the choice context is the one PropertyEnumTable put there. The table is
    // borrowed and must outlive the attributes.
    return static_cast<const eEnumName*>(attributes.ChoiceContext());
}

// Lists the names in table order up to the entry whose name is null; a null table adds nothing.
void ListEnumTable(eBrowseItems& list, void* context, int)
{
    for (const eEnumName* entry = static_cast<const eEnumName*>(context); entry && entry->name; ++entry)
        list.AddString(entry->name);
}

// With two names for one value the first in the table wins, and so it is the one saved and
// displayed. Null means the value has no name.
const char* EnumTableName(const eEnumName* table, int value)
{
    for (const eEnumName* entry = table; entry && entry->name; ++entry)
        if (entry->value == value)
            return entry->name;
    return nullptr;
}

const eBinderOps EnumTableOps = {
    StaticType<int>, PackAs<int>, UnpackAs<int>,
    [](void* v, eSDLReader& r, const eAttributes& a) {
        int& variable = *static_cast<int*>(v);
        std::string text;
        const int kind = TextIO::ReadToken(r, &text);
        // A number is taken as the value itself, whether the table lists it or not. This is how a
        // value saved without a name comes back.
        if (kind == TextIO::TokenInteger) {
            variable = int(TextIO::CheckedInteger(r, INT32_MIN, INT32_MAX));
            return;
        }
        if (kind != TextIO::TokenIdentifier && kind != TextIO::TokenKeyword && kind != TextIO::TokenString)
            TextIO::Fail(r, __FILE__, __LINE__, "string/ident/integer expected");
        // A name the table does not hold leaves -1 and is no error. -1 is also what a table entry
        // may legitimately carry, so the two cannot be told apart afterwards.
        variable = -1;
        // Exact spelling is tried over the whole table before case is ignored. With "on" = 1 and
        // "ON" = 2, the text "ON" gives 2 and "On" falls through to the second loop and gives 1.
        for (const eEnumName* entry = TableOf(a); entry && entry->name; ++entry)
            if (text == entry->name) {
                variable = entry->value;
                return;
            }
        // Names are identifiers to the reader: another case is the same name.
        for (const eEnumName* entry = TableOf(a); entry && entry->name; ++entry)
            if (Core::AnsiEqualNoCase(text.c_str(), entry->name)) {
                variable = entry->value;
                return;
            }
    },
    [](const void* v, eSDLWriter& w, const eAttributes& a) {
        const int value = *static_cast<const int*>(v);
        // A value without a name is written as a number, which the reader accepts, so nothing is
        // lost on the round trip.
        const char* name = EnumTableName(TableOf(a), value);
        if (!name)
            TextIO::WriteInteger(w, value);
        else if (Core::IsIdentifier(name))
            TextIO::WriteWord(w, name);
        else
            TextIO::WriteQuoted(w, name);
    },
    [](const void* v, eString& t, const eAttributes& a) {
        const int value = *static_cast<const int*>(v);
        const char* name = EnumTableName(TableOf(a), value);
        t.Assign(name ? name : std::to_string(value).c_str());
    },
};

// A contained server travels as its address, typed as its own class.
const eBinderOps ServerOps = {
    [](const void* v) -> TypeDescriptor { return &typeid(*static_cast<const eServer*>(v)); },
    [](const void* v, eValue& value) {
        // The value's bytes are those of the pointer, not of the object, while typeid gives the
        // class of the object pointed to.
        const eServer* pointer = static_cast<const eServer*>(v);
        value.SetRaw(&pointer, &typeid(*pointer), sizeof(pointer));
    },
    nullptr, // the contained object is not replaced by a set
    [](void* v, eSDLReader& r, const eAttributes&) { ReadServer(static_cast<eServer*>(v), r); },
    [](const void* v, eSDLWriter& w, const eAttributes&) { WriteServer(const_cast<eServer*>(static_cast<const eServer*>(v)), w); },
    [](const void* v, eString& t, const eAttributes& a) { ServerText(static_cast<const eServer*>(v), t, a); },
};

// A set replaces the pointer itself, whereas a text load leaves the pointer alone and loads into
// the object it points at. With a null pointer the text functions do nothing.
const eBinderOps ServerPtrOps = {
    StaticType<eServer*>, PackAs<eServer*>, UnpackAs<eServer*>,
    [](void* v, eSDLReader& r, const eAttributes&) { ReadServer(*static_cast<eServer**>(v), r); },
    [](const void* v, eSDLWriter& w, const eAttributes&) { WriteServer(*static_cast<eServer* const*>(v), w); },
    [](const void* v, eString& t, const eAttributes& a) { ServerText(*static_cast<eServer* const*>(v), t, a); },
};

const eBinderOps EnumOps = {
    EnumType, PackEnum, UnpackEnum,
    [](void* v, eSDLReader& r, const eAttributes& a) { ReadRawInt(*static_cast<int*>(v), r, a); },
    [](const void* v, eSDLWriter& w, const eAttributes& a) { WriteInt(*static_cast<const int*>(v), w, a); },
    [](const void* v, eString& t, const eAttributes& a) { EnumToText(*static_cast<const int*>(v), t, a); },
};

// Value and text are answered independently, as either may be absent from the context. The display
// text is made only when the request asks for it, since it can mean building a list of choices.
void ServeGet(const void* variable, const eBinderOps& ops, eContext& context)
{
    if (context.value)
        ops.pack(variable, *context.value);
    eRequest* request = CurrentRequest();
    if (request && request->IsWithText() && context.text)
        ops.text(variable, *context.text, context.attributes);
}

// The set half: unpacks the pending value (inside a frame of its own, so a
// nested declaration cannot see this one's request), then reads back.
bool TakeSet(void* variable, const eBinderOps& ops, eContext& context)
{
    // A table without an unpack function, such as ServerOps, refuses every set here and leaves the
    // variable alone.
    if (!ops.unpack || !context.value)
        return false;
    {
        // The frame must end before CurrentRequest is called below, which has to find this entry's
        // request and not the nested state.
        eNestedFrame frame;
        ops.unpack(variable, *context.value);
    }
    eRequest* request = CurrentRequest();
    // Packs from the variable again, so the requester receives what is now stored and not merely
    // what it sent.
    if (request && request->IsReadBack())
        ops.pack(variable, *context.value);
    if (request && request->IsWithText() && context.text)
        ops.text(variable, *context.text, context.attributes);
    return true;
}

void ReadText(void* variable, const eBinderOps& ops, eContext& context)
{
    eSDLReader* reader = context.Reader();
    if (!reader)
        return;
    // The attributes are copied before the nested frame opens, so the read function works on a set
    // that declarations made meanwhile cannot alter. WriteText does the same.
    eAttributes attributes = context.attributes;
    eNestedFrame frame;
    ops.read(variable, *reader, attributes);
}

void WriteText(const void* variable, const eBinderOps& ops, eContext& context)
{
    eSDLWriter* writer = context.Writer();
    if (!writer)
        return;
    eAttributes attributes = context.attributes;
    eNestedFrame frame;
    ops.write(variable, *writer, attributes);
}

// The defaults come by value, so laying the caller's set over them touches neither side's
// original. A caller that specifies only an editor kind over a text default with Saved off changes
// the editor and keeps Saved off.
eBindResult Bind(const char* name, void* variable, const eBinderOps& ops, eAttributes defaults, const eAttributes* caller)
{
    defaults.Combine(caller);
    eBindResult result;
    // Property decides what happens to this entry; the context is dereferenced only after an
    // answer other than KindNone.
    int kind = Property(name, ops.type(variable), defaults);
    if (kind == eContext::KindNone)
        return result;
    eContext& context = *CurrentContext();
    switch (kind) {
    case eContext::KindGet:
        ServeGet(variable, ops, context);
        break;
    case eContext::KindSet:
        // Bit 0 tells the caller that a set was taken, for instance to update what depends on the
        // variable. A text load does not raise it.
        if (TakeSet(variable, ops, context))
            result.bits |= 1u;
        break;
    case eContext::KindTextLoad:
        ReadText(variable, ops, context);
        break;
    case eContext::KindTextSave:
        WriteText(variable, ops, context);
        break;
    default:
        break;
    }
    return result;
}

// Like Bind, but for variables that must not be written directly. A get is answered here; a result
// of true means a value is waiting, and the caller has to fetch it with the matching Read function
// and store it in its own way.
bool BindCustom(const char* name, const void* variable, const eBinderOps& ops, eAttributes defaults, const eAttributes* caller)
{
    defaults.Combine(caller);
    if (Property(name, ops.type(variable), defaults) == eContext::KindNone)
        return false;
    eContext& context = *CurrentContext();
    // Comes before any look at the kind or flags, so the tests below use the context as this call
    // leaves it.
    TakeResult(context);
    if (context.kind == eContext::KindGet) {
        if (context.flags & eContext::ForTextSave) {
            // A save asked through the get half: write the text after all.
            context.flags &= uint8_t(~eContext::ForTextSave);
            // Changing the kind makes the result false and keeps ServeBool and its like, which act
            // only under KindGet, from answering the entry again.
            context.kind = eContext::KindTextSave;
            WriteText(variable, ops, context);
        } else {
            ServeGet(variable, ops, context);
        }
    }
    return context.kind == eContext::KindSet;
}

// The pending value of a custom entry into a temporary.
void ReadPending(void* temporary, const eBinderOps& ops)
{
    // With no set pending the temporary keeps the value its caller gave it: false, 0, 0.0, an
    // empty text or -1.
    eContext* context = CurrentContext();
    if (!context || context->kind != eContext::KindSet)
        return;
    // The pending value may still be unread text. The flag is dropped before reading, so the text
    // is consumed only once and a later call takes the other path.
    if (context->flags & eContext::FromTextLoad) {
        context->flags &= uint8_t(~eContext::FromTextLoad);
        ReadText(temporary, ops, *context);
        return;
    }
    TakeSet(temporary, ops, *context);
}
} // namespace

// A false bool is marked as not saved. If the caller's attributes specify Saved as on, that wins
// in Combine, and WriteBool then writes an explicit 0.
eAttributes BoolAttributes(bool value)
{
    eAttributes attributes(eAttributes::Saved, value);
    attributes.SetEditorKind(eAttributes::EditorCheck);
    return attributes;
}

// Empty texts, tags and lists are left out of a save by default. Saved is specified either way, so
// a caller's set is merged into this one and never replaces it whole.
eAttributes TextAttributes(bool notEmpty)
{
    return eAttributes(eAttributes::Saved, notEmpty);
}

// -1 stands for no choice and is not saved; index 0 is an ordinary choice and is. The names
// function gets a null context.
eAttributes EnumAttributes(BrowseFunction names, int value)
{
    eAttributes attributes = BrowseAttrText(names, nullptr);
    attributes.Set(eAttributes::Saved, value != -1);
    return attributes;
}

// The defaults are computed from the variable's value at the time of the call, so whether it is
// saved is decided anew each time.
eBindResult PropertyBool(const char* name, bool& variable)
{
    return Bind(name, &variable, BoolOps, BoolAttributes(variable), nullptr);
}

eBindResult PropertyBoolAttr(const char* name, bool& variable, const eAttributes& attributes)
{
    return Bind(name, &variable, BoolOps, BoolAttributes(variable), &attributes);
}

eBindResult PropertyInt(const char* name, int& variable)
{
    return Bind(name, &variable, IntOps, eAttributes(), nullptr);
}

// The default set specifies nothing, so Combine replaces it with the caller's set entirely. The
// same goes for the float, vector and colour forms with attributes.
eBindResult PropertyIntAttr(const char* name, int& variable, const eAttributes& attributes)
{
    return Bind(name, &variable, IntOps, eAttributes(), &attributes);
}

eBindResult PropertyFloat(const char* name, float& variable)
{
    return Bind(name, &variable, FloatOps, eAttributes(), nullptr);
}

eBindResult PropertyFloatAttr(const char* name, float& variable, const eAttributes& attributes)
{
    return Bind(name, &variable, FloatOps, eAttributes(), &attributes);
}

eBindResult PropertyVec2(const char* name, Vector2& variable)
{
    return Bind(name, &variable, Vec2Ops, eAttributes(), nullptr);
}

eBindResult PropertyVec3(const char* name, Vector3& variable)
{
    return Bind(name, &variable, Vec3Ops, eAttributes(), nullptr);
}

eBindResult PropertyVec2Attr(const char* name, Vector2& variable, const eAttributes& attributes)
{
    return Bind(name, &variable, Vec2Ops, eAttributes(), &attributes);
}

eBindResult PropertyVec3Attr(const char* name, Vector3& variable, const eAttributes& attributes)
{
    return Bind(name, &variable, Vec3Ops, eAttributes(), &attributes);
}

// The variable stays a plain 32-bit word, while value exchange goes through eRGBAColor and reports
// that type.
eBindResult PropertyColorAttr(const char* name, uint32_t& argb, const eAttributes& attributes)
{
    return Bind(name, &argb, ColorOps, eAttributes(), &attributes);
}

// For types with a table of their own outside this group. The table must match the variable's
// type, as nothing checks the void pointer; the defaults already hold everything the caller wants.
eBindResult PropertyOps(const char* name, void* variable, const eBinderOps& ops, const eAttributes& defaults)
{
    return Bind(name, variable, ops, defaults, nullptr);
}

eBindResult PropertyString(const char* name, std::string& variable)
{
    return Bind(name, &variable, StringOps, TextAttributes(!variable.empty()), nullptr);
}

// An empty string stays unsaved unless the attributes specify Saved themselves; attributes about
// the editor or the choices alone do not change that.
eBindResult PropertyStringAttr(const char* name, std::string& variable, const eAttributes& attributes)
{
    return Bind(name, &variable, StringOps, TextAttributes(!variable.empty()), &attributes);
}

eBindResult PropertyTag(const char* name, eTag& variable)
{
    return Bind(name, &variable, TagOps, TextAttributes(!variable.IsEmpty()), nullptr);
}

eBindResult PropertyTagAttr(const char* name, eTag& variable, const eAttributes& attributes)
{
    return Bind(name, &variable, TagOps, TextAttributes(!variable.IsEmpty()), &attributes);
}

// The variable keeps its own list type, but in the text it is a bare run of integers, and an empty
// list is not saved by default.
eBindResult PropertyIdList(const char* name, eIdInString<int>& variable, const eAttributes& attributes)
{
    return Bind(name, &variable, IdListOps, TextAttributes(!variable.IsEmpty()), &attributes);
}

eBindResult PropertyResourceNameAttr(const char* name, IO::eResourceName& variable, const eAttributes& attributes)
{
    return Bind(name, &variable, ResourceNameOps, TextAttributes(!variable.IsEmpty()), &attributes);
}

// The attributes may be null here, and in the other functions that take them by pointer; Combine
// then keeps the defaults.
eBindResult PropertyTextList(const char* name, std::vector<std::string>& variable, const eAttributes* attributes)
{
    return Bind(name, &variable, TextListOps, TextAttributes(!variable.empty()), attributes);
}

eBindResult PropertyPoint(const char* name, tPoint2<int>& variable, const eAttributes* attributes)
{
    return Bind(name, &variable, PointOps, eAttributes(), attributes);
}

eBindResult PropertyInt64(const char* name, int64_t& variable, const eAttributes* attributes)
{
    return Bind(name, &variable, Int64Ops, eAttributes(), attributes);
}

eBindResult PropertyEnumTable(const char* name, int& variable, const eEnumName* table, const eAttributes* attributes)
{
    // The table itself is the choice context, read both by ListEnumTable and by the table's text
    // functions. Attributes from the caller must therefore not specify choices or a context unless
    // that context is again an eEnumName table.
    eAttributes defaults = BrowseAttr(&ListEnumTable, const_cast<eEnumName*>(table));
    // The int is the value itself, not a position in the choices.
    defaults.SetValueMode(eAttributes::ValuePlain);
    return Bind(name, &variable, EnumTableOps, defaults, attributes);
}

// The server is part of its owner, so it can be read out, loaded and saved but not exchanged: a
// set ends in TakeSet with false and bit 0 stays clear.
eBindResult PropertyServerAttr(const char* name, eServer& server, const eAttributes& attributes)
{
    return Bind(name, &server, ServerOps, Browser(nullptr), &attributes);
}

// Unlike the contained server above, the pointer can be set to another object. Ownership of the
// old one is not handled here.
eBindResult PropertyServerPtr(const char* name, eServer*& pointer, const eAttributes* attributes)
{
    return Bind(name, &pointer, ServerPtrOps, eAttributes(), attributes);
}

eBindResult PropertyEnumAttr(const char* name, void* variable, TypeDescriptor type, BrowseFunction names,
                             const eAttributes* attributes)
{
    // Must come before Bind, which asks EnumOps for the type straight away. The variable is read
    // as an int to decide whether it is saved.
    t_enumType = type;
    return Bind(name, variable, EnumOps, EnumAttributes(names, *static_cast<int*>(variable)), attributes);
}

// The reference is const because only the caller writes the variable, after a result of true and
// with the value from ReadBool.
bool CustomPropertyBool(const char* name, const bool& variable, const eAttributes* attributes)
{
    return BindCustom(name, &variable, BoolOps, BoolAttributes(variable), attributes);
}

bool CustomPropertyInt(const char* name, const int& variable, const eAttributes* attributes)
{
    return BindCustom(name, &variable, IntOps, eAttributes(), attributes);
}

bool CustomPropertyString(const char* name, const std::string& variable, const eAttributes* attributes)
{
    return BindCustom(name, &variable, StringOps, TextAttributes(!variable.empty()), attributes);
}

bool CustomPropertyFloat(const char* name, const float& variable, const eAttributes* attributes)
{
    return BindCustom(name, &variable, FloatOps, eAttributes(), attributes);
}

bool CustomPropertyEnum(const char* name, const void* variable, TypeDescriptor type, BrowseFunction names,
                        const eAttributes* attributes)
{
    // As in PropertyEnumAttr, the descriptor has to be in place before the table is used.
    t_enumType = type;
    return BindCustom(name, variable, EnumOps, EnumAttributes(names, *static_cast<const int*>(variable)), attributes);
}

// To be called after CustomPropertyBool returned true, while its context is still the current one.
// The Read functions below work alike, and each must match the type of the entry, since it picks
// the table that unpacks or parses the value.
bool ReadBool()
{
    bool value = false;
    ReadPending(&value, BoolOps);
    return value;
}

int ReadInt()
{
    int value = 0;
    ReadPending(&value, IntOps);
    return value;
}

float ReadFloat()
{
    float value = 0.0f;
    ReadPending(&value, FloatOps);
    return value;
}

std::string ReadString()
{
    std::string value;
    ReadPending(&value, StringOps);
    return value;
}

// Sets the descriptor again, because another enumeration may have been bound on this thread since
// the entry was declared. Without a pending value the result is -1, the index that means no
// choice.
int ReadEnum(TypeDescriptor type)
{
    int value = -1;
    t_enumType = type;
    ReadPending(&value, EnumOps);
    return value;
}

// Answers a get for an entry that is already open, without declaring one. Under any other kind, or
// with no context, it does nothing, so it can be called without a test.
void ServeBool(const bool& variable)
{
    eContext* context = CurrentContext();
    if (context && context->kind == eContext::KindGet)
        ServeGet(&variable, BoolOps, *context);
}

void ServeString(const std::string& variable)
{
    eContext* context = CurrentContext();
    if (context && context->kind == eContext::KindGet)
        ServeGet(&variable, StringOps, *context);
}

void ServeFloat(const float& variable)
{
    eContext* context = CurrentContext();
    if (context && context->kind == eContext::KindGet)
        ServeGet(&variable, FloatOps, *context);
}

// Writes the variable directly and returns true when a set is pending; otherwise returns false and
// leaves it unchanged. It takes packed values only and does not look at FromTextLoad as
// ReadPending does.
bool TakeBool(bool& variable)
{
    eContext* context = CurrentContext();
    return context && context->kind == eContext::KindSet && TakeSet(&variable, BoolOps, *context);
}

// Only a get is served, so a set or a text load leaves the variable untouched, and with Saved off
// the entry is marked to stay out of saved text.
void PropertyIntReadOnly(const char* name, const int& variable)
{
    eAttributes attributes(eAttributes::Saved, false);
    attributes.Set(eAttributes::ReadOnly, true);
    if (Property(name, TypeOf<int>(), attributes) == eContext::KindGet)
        ServeGet(&variable, IntOps, *CurrentContext());
}

} // namespace DDA
