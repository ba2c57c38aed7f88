#include "data/eDDAPackTypes.h"

#include "core/eTag.h"
#include "data/eDDAPack.h"
#include "core/eTextHelpers.h"
#include "geometry/eVector.h"

namespace DDA {

void Pack(const eTag& v, eValue& value) { value.SetText(v.CStr(), TypeOf<eTag>()); }
void Pack(const Vector2& v, eValue& value) { PackFixed(v, value); }
void Pack(const Vector3& v, eValue& value) { PackFixed(v, value); }

bool UnpackStr(eTag& v, const eValue& value)
{
    if (!CheckType("UnpackStr", value.Type(), TypeOf<eTag>())) {
        v = eTag::Empty();
        return false;
    }
    v = value.GetText(TypeOf<eTag>());
    return true;
}

bool Unpack(eTag& v, const eValue& value) { return UnpackStr(v, value); }
bool Unpack(Vector2& v, const eValue& value) { return UnpackFixed(v, value); }
bool Unpack(Vector3& v, const eValue& value) { return UnpackFixed(v, value); }

void DisplayText(const Vector2& value, eString& text)
{
    text.Assign(Core::Vector2ToText(value.x, value.y));
}

void DisplayText(const Vector3& value, eString& text)
{
    text.Assign(Core::Vector3ToText(value.x, value.y, value.z));
}

} // namespace DDA
