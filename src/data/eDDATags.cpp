#include "data/eDDATags.h"

#include "core/eTags.h"
#include "data/eDDAAttributes.h"
#include "data/eDDAPack.h"
#include "data/eDDAString.h"
#include "data/eDDAType.h"
#include "data/eSDLWriter.h"

#include <string>

namespace DDA {

namespace {

const eBinderOps TagsOps = {
    [](const void*) { return TypeOf<std::string>(); },
    [](const void* v, eValue& value) { Pack(static_cast<const eTags*>(v)->Join(' '), value); },
    [](void* v, const eValue& value) {
        std::string text;
        if (Unpack(text, value))
            static_cast<eTags*>(v)->Parse(text, ' ');
    },
    [](void* v, eSDLReader& reader, const eAttributes&) { static_cast<eTags*>(v)->Read(reader); },
    // Names read without "clear" join the set already there (a placed copy
    // holds its definition's): a written set says it is the whole set.
    [](const void* v, eSDLWriter& writer, const eAttributes&) {
        writer.WriteWord("clear");
        static_cast<const eTags*>(v)->Write(writer);
    },
    [](const void* v, eString& text, const eAttributes&) { text.Assign(static_cast<const eTags*>(v)->Join(' ').c_str()); },
};

} // namespace

eBindResult PropertyTags(const char* name, eTags& variable)
{
    return PropertyOps(name, &variable, TagsOps, TextAttributes(!variable.IsEmpty()));
}

} // namespace DDA
