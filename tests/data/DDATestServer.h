// The reflected test class shared by the reflection tests: a base class, a
// section, one entry of every value type, an enumeration, a custom entry and
// a nested server; with the least binder that keeps the declaration contract.
#pragma once

#include "core/eRGBAColor.h"
#include "core/eTag.h"
#include "data/eDDAAccessorRaw.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAPack.h"
#include "data/eDDAPackTypes.h"
#include "data/eDDARequest.h"
#include "data/eDDAServer.h"
#include "data/eDDATypeRegistry.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "core/eVector.h"
#include "core/tPoint2.h"
#include "io/eResourceName.h"

#include <string>
#include <vector>

namespace DDATest {

using namespace DDA;

// Text forms of the test binder, one overload per bound type.
inline void ReadVar(bool& v, eSDLReader& r, const eAttributes& a) { ReadRawBool(v, r, a); }
inline void ReadVar(int& v, eSDLReader& r, const eAttributes& a) { ReadRawInt(v, r, a); }
inline void ReadVar(float& v, eSDLReader& r, const eAttributes& a) { ReadRawFloat(v, r, a); }
inline void ReadVar(std::string& v, eSDLReader& r, const eAttributes& a) { ReadRawText(v, r, a); }
// Goes through a std::string because ReadRawText fills one. Assign gets a C string, so anything
// behind a zero byte would be dropped.
inline void ReadVar(eString& v, eSDLReader& r, const eAttributes& a)
{
    std::string text;
    ReadRawText(text, r, a);
    v.Assign(text.c_str());
}
inline void ReadVar(eTag& v, eSDLReader& r, const eAttributes& a) { ReadRawTag(v, r, a); }
// The components are consecutive values of one block, and their order must match WriteVar:
// {position 1.5 -2} gives x 1.5 and y -2.
inline void ReadVar(Vector2& v, eSDLReader& r, const eAttributes& a) { ReadRawFloat(v.x, r, a); ReadRawFloat(v.y, r, a); }
inline void ReadVar(Vector3& v, eSDLReader& r, const eAttributes& a)
{
    ReadRawFloat(v.x, r, a);
    ReadRawFloat(v.y, r, a);
    ReadRawFloat(v.z, r, a);
}

inline void ReadVar(tPoint2<int>& v, eSDLReader& r, const eAttributes& a) { ReadRawInt(v.x, r, a); ReadRawInt(v.y, r, a); }
// A colour travels as text, so 10203040 is eight characters here and not an integer.
inline void ReadVar(eRGBAColor& v, eSDLReader& r, const eAttributes& a)
{
    std::string text;
    ReadRawText(text, r, a);
    v = ColorFromText(text.c_str());
}
inline void ReadVar(IO::eResourceName& v, eSDLReader& r, const eAttributes& a)
{
    std::string text;
    ReadRawText(text, r, a);
    v = text;
}

inline void WriteVar(const bool& v, eSDLWriter& w, const eAttributes& a) { WriteBool(v, w, a); }
inline void WriteVar(const int& v, eSDLWriter& w, const eAttributes& a) { WriteInt(v, w, a); }
inline void WriteVar(const float& v, eSDLWriter& w, const eAttributes& a) { WriteFloat(v, w, a); }
inline void WriteVar(const std::string& v, eSDLWriter& w, const eAttributes& a) { WriteText(v, w, a); }
inline void WriteVar(const eString& v, eSDLWriter& w, const eAttributes& a) { WriteText(v.c_str(), w, a); }
inline void WriteVar(const eTag& v, eSDLWriter& w, const eAttributes& a) { WriteTag(v, w, a); }
inline void WriteVar(const Vector2& v, eSDLWriter& w, const eAttributes& a) { WriteFloat(v.x, w, a); WriteFloat(v.y, w, a); }
inline void WriteVar(const Vector3& v, eSDLWriter& w, const eAttributes& a)
{
    WriteFloat(v.x, w, a);
    WriteFloat(v.y, w, a);
    WriteFloat(v.z, w, a);
}

inline void WriteVar(const tPoint2<int>& v, eSDLWriter& w, const eAttributes& a) { WriteInt(v.x, w, a); WriteInt(v.y, w, a); }
inline void WriteVar(const eRGBAColor& v, eSDLWriter& w, const eAttributes& a) { WriteText(ColorToText(v), w, a); }
inline void WriteVar(const IO::eResourceName& v, eSDLWriter& w, const eAttributes& a) { WriteText(v.Str(), w, a); }

inline void TextOf(const bool& v, eString& t, const eAttributes&) { DisplayText(v, t); }
// The attributes decide the text: with g_modeNames attached 1 becomes high, without an enumeration
// it stays 1.
inline void TextOf(const int& v, eString& t, const eAttributes& a) { EnumToText(v, t, a); }
inline void TextOf(const float& v, eString& t, const eAttributes&) { DisplayText(v, t); }
inline void TextOf(const std::string& v, eString& t, const eAttributes& a) { EnumCanonicalText(v.c_str(), t, a); }
inline void TextOf(const eString& v, eString& t, const eAttributes& a) { EnumCanonicalText(v.c_str(), t, a); }
inline void TextOf(const eTag& v, eString& t, const eAttributes& a) { EnumCanonicalText(v.CStr(), t, a); }
inline void TextOf(const Vector2& v, eString& t, const eAttributes&) { DisplayText(v, t); }
inline void TextOf(const Vector3& v, eString& t, const eAttributes&) { DisplayText(v, t); }
inline void TextOf(const tPoint2<int>& v, eString& t, const eAttributes&) { DisplayText(v, t); }
inline void TextOf(const eRGBAColor& v, eString& t, const eAttributes&) { DisplayText(v, t); }
inline void TextOf(const IO::eResourceName& v, eString& t, const eAttributes& a) { EnumCanonicalText(v.CStr(), t, a); }

// Declares one variable and serves whatever the current request wants of it;
// returns true when the variable was assigned.
template <class T> bool Bind(const char* name, T& variable, eAttributes defaults, const eAttributes* caller = nullptr)
{
    // The caller's attributes go over the defaults and may be null. This is how a caller forces
    // Saved on: BindBool leaves a false flag unsaved, but eRaw in the text tests still gets {flag
    // 0} written.
    defaults.Combine(caller);
    int kind = Property(name, TypeOf<T>(), defaults);
    // KindNone means that the current request does not address this entry, and the variable must
    // stay untouched.
    if (kind == eContext::KindNone)
        return false;
    // Dereferencing is allowed only after Property returned a kind, since outside a request both
    // functions return null.
    eContext& c = *CurrentContext();
    eRequest& r = *CurrentRequest();
    switch (kind) {
    case eContext::KindGet:
        Pack(variable, *c.value);
        if (r.IsWithText() && c.text)
            TextOf(variable, *c.text, c.attributes);
        return false;
    case eContext::KindSet:
        {
            // The frame covers the unpacking alone and is closed before c is used again for the
            // read-back and the text.
            eNestedFrame frame;
            Unpack(variable, *c.value);
        }
        // Packs the variable and not the incoming value, so the requester sees what was really
        // stored. The text below is built from the variable for the same reason.
        if (r.IsReadBack())
            Pack(variable, *c.value);
        if (r.IsWithText() && c.text)
            TextOf(variable, *c.text, c.attributes);
        return true;
    case eContext::KindTextLoad: {
        // The reader and a copy of the attributes are taken out before the nested frame opens, so
        // that reading uses nothing from c while the frame is there. The save branch keeps the
        // same order.
        eSDLReader& reader = *c.Reader();
        eAttributes attributes = c.attributes;
        eNestedFrame frame;
        ReadVar(variable, reader, attributes);
        return true;
    }
    case eContext::KindTextSave: {
        eSDLWriter& writer = *c.Writer();
        eAttributes attributes = c.attributes;
        eNestedFrame frame;
        WriteVar(variable, writer, attributes);
        return false;
    }
    }
    return false;
}

// Chosen when the third argument is a pointer or left out. An eAttributes passed by value selects
// the version above, where it acts as the defaults.
template <class T> bool Bind(const char* name, T& variable, const eAttributes* caller = nullptr)
{
    return Bind(name, variable, eAttributes(), caller);
}

// A false flag is not saved by default. Loading leaves a variable alone when its block is missing,
// so false comes back only into an object whose flag is already false, unless the caller forces
// Saved.
inline bool BindBool(const char* name, bool& v, const eAttributes* caller = nullptr)
{
    eAttributes defaults(eAttributes::Saved, v);
    defaults.SetEditorKind(eAttributes::EditorCheck);
    return Bind(name, v, defaults, caller);
}

// An empty text is left out of a save in the same way; emptiness is judged anew at each call.
inline bool BindString(const char* name, std::string& v, const eAttributes* caller = nullptr)
{
    return Bind(name, v, eAttributes(eAttributes::Saved, !v.empty()), caller);
}

// The position is the stored number: 0 low, 1 high, 2 very high. The null entry ends the list, so
// new names go before it, and inserting one in the middle renumbers those behind it.
inline const char* const g_modeNames[] = {"low", "high", "very high", nullptr};

struct eTestBase : eServer
{
    int id = 0;
    const char* GetClassName() const override { return "eTestBase"; }
    void Describe() override { PropertyInt("id", id); }
};

// A new saved field needs a declaration in Describe, a value in Fill that differs from its default
// and a term in SameSaved. If one of them is missing, the round-trip tests cannot notice that the
// field gets lost.
struct eTestUnit : eTestBase
{
    bool active = false;
    int speed = 0;
    float weight = 0.0f;
    std::string name;
    eString note;
    eTag kind;
    Vector2 position;
    Vector3 aim;
    tPoint2<int> cell;
    eRGBAColor colour;
    IO::eResourceName model;
    int mode = 0;
    int power = 0;
    float heat = 0.0f;
    std::vector<int> route; // hand-serialised
    std::string secret;      // never saved
    // Goes up when Describe sees active assigned by a set or a load. It is neither declared nor
    // compared.
    int setCount = 0;

    const char* GetClassName() const override { return "eTestUnit"; }

    // Runs for each request whatever its kind, so it should do nothing beyond declaring; setCount
    // is the exception. The order of the calls is the order of the blocks in a saved text, which
    // the text tests compare literally.
    void Describe() override
    {
        // Without this call a unit would have no id entry. Coming first, it puts id at the head of
        // the saved text.
        eTestBase::Describe();
        if (PropertyBool("active", active))
            ++setCount;
        PropertyInt("speed", speed);
        PropertyFloat("weight", weight);
        PropertyString("name", name);
        Bind("note", note, eAttributes(eAttributes::Saved, !note.IsEmpty()));
        PropertyTag("kind", kind);
        PropertyVec2("position", position);
        Bind("aim", aim);
        Bind("cell", cell);
        Bind("colour", colour);
        PropertyResourceNameAttr("model", model, eAttributes());
        PropertyIntAttr("mode", mode, EnumValue(g_modeNames));
        // EndSection belongs to an entered section only, so it stays inside the condition. The
        // entries here are reached as engine/power and engine/heat, not by their bare names.
        if (Section("engine")) {
            PropertyInt("power", power);
            PropertyFloat("heat", heat);
            EndSection();
        }
        DescribeRoute();
        PropertyStringAttr("secret", secret, eAttributes(eAttributes::Saved, false));
    }

    void DescribeRoute()
    {
        // The second argument tells whether there is anything to save, so an empty route writes no
        // block. Kinds other than the two text ones leave the route alone.
        switch (Custom("route", !route.empty())) {
        case eContext::KindTextLoad: {
            eSDLReader& reader = *CurrentContext()->Reader();
            // Cleared first so that loaded points replace the old ones. The loop then takes
            // integers until another token comes up, which for {route 4 5 6} is the closing brace
            // after three points.
            route.clear();
            while (reader.Peek(SDL::kInteger))
                route.push_back(reader.ReadInteger());
            break;
        }
        case eContext::KindTextSave: {
            eSDLWriter& writer = *CurrentContext()->Writer();
            for (int point : route)
                writer.WriteInteger(point);
            break;
        }
        default:
            break;
        }
    }

    // Leaves out secret and setCount, which a save does not carry. Floats are compared exactly,
    // which works after a round trip because Fill uses values such as 2.5 and 0.125 that are exact
    // in binary and short in decimal.
    bool SameSaved(const eTestUnit& o) const
    {
        // One side of the note comparison is turned into a std::string so that characters are
        // compared and not pointers.
        return id == o.id && active == o.active && speed == o.speed && weight == o.weight && name == o.name &&
               std::string(note.c_str()) == o.note.c_str() && kind == o.kind && position == o.position &&
               aim == o.aim && cell == o.cell && colour == o.colour && model == o.model && mode == o.mode && power == o.power && heat == o.heat && route == o.route;
    }

    // Moves the declared entries away from their defaults, so that one lost on the way shows.
    // Members are written directly and setCount stays 0. The capitals in Tank and /Entity/Tank.MDL
    // are there although the saved text has both in lower case.
    void Fill()
    {
        id = 7;
        active = true;
        speed = -3;
        weight = 2.5f;
        name = "Sir Galahad";
        note = "n1";
        kind = "Tank";
        position = {1.5f, -2.0f};
        aim = {0.25f, 0.5f, 4.0f};
        cell = {68, -60};
        colour = eRGBAColor(0x10, 0x20, 0x30, 0x40);
        model = "/Entity/Tank.MDL";
        mode = 2;
        power = 300;
        heat = 0.125f;
        route = {4, 5, 6};
        secret = "kept";
    }
};

// A server holding another one, written as the nested server's own blocks.
struct eTestSquad : eServer
{
    eTestUnit leader;
    int size = 0;

    void Describe() override
    {
        PropertyInt("size", size);
        PropertyServerAttr("leader", leader, eAttributes());
    }
};

} // namespace DDATest

#include "data/eDDABrowseItems.h"
#include "data/eDDACheck.h"
#include "data/eDDAService.h"
#include "io/eIOStreamMemory.h"

#include <gtest/gtest.h>

namespace DDATest {

// Every reflection test starts from the start-up registrations.
class Fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry is emptied before the types are registered; the other way round the reset
        // would remove them again.
        ResetTypeRegistry();
        RegisterDataTypes();
        ResetChoiceProviders();
        SetTypeChecks(true);
    }
    // A test that turned the checks off, as the type mismatch test does, must not leave them off
    // for whatever runs next in the process.
    void TearDown() override { SetTypeChecks(true); }
};

inline std::string SaveText(eServer& server)
{
    IO::eMemoryStream stream(256);
    {
        // The writer is closed and destroyed before the bytes are copied out, so nothing can still
        // be held back in it.
        eSDLWriter writer(stream);
        SaveAll(server, writer);
        writer.Close();
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

// eSDLSource marks the string as the text itself, whereas a plain string given to eSDLReader names
// a file. Loading goes over the server's present values and leaves those without a block as they
// are.
inline void LoadText(eServer& server, const std::string& text)
{
    eSDLReader reader(eSDLSource{text});
    Load(server, reader);
}

// One list request over the server: a List code fills the records, a
// SetFromList code applies them.
inline void RunListRequest(eServer& server, uint32_t code, std::vector<ePropertyRecord>& records)
{
    // Constructing the request puts it on this thread's stack, and it leaves when the function
    // returns. Its code and list must be set before Describe runs, because the declarations act on
    // them at once.
    eListRequest request;
    request.code = code;
    request.list = &records;
    server.Describe();
}

} // namespace DDATest
