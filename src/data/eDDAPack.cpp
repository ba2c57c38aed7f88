/*
 * Copies packed values back into variables after checking type and length. Fixed-size values go
 * through a byte copy that leaves the variable alone on failure, while the text forms assign an
 * empty text instead.
 */
#include "data/eDDAPack.h"

#include "data/eDDACheck.h"

namespace DDA {

bool UnpackRaw(void* destination, const eValue& value, TypeDescriptor required, uint32_t length)
{
    // A longer value is accepted and only its first length bytes are used; a shorter one fails
    // without a message.
    if (!CheckType("Unpack", value.Type(), required) || value.Length() < length)
        return false;
    std::memcpy(destination, value.Data(), length);
    return true;
}

bool Unpack(bool& v, const eValue& value)
{
    // Goes through a byte because a bool may only hold 0 or 1; any non-zero byte, such as 2,
    // becomes true.
    uint8_t byte = 0;
    if (!UnpackRaw(&byte, value, TypeOf<bool>(), 1))
        return false;
    v = byte != 0;
    return true;
}

bool UnpackInt(int& v, const eValue& value) { return UnpackFixed(v, value); }
bool UnpackFloat(float& v, const eValue& value) { return UnpackFixed(v, value); }
bool Unpack(eServer*& v, const eValue& value) { return UnpackFixed(v, value); }

// The pointer leads into the value's own bytes and is valid only while the value is unchanged.
const char* UnpackedText(const eValue& value, TypeDescriptor required, bool& ok)
{
    ok = CheckType("UnpackStr", value.Type(), required);
    if (!ok)
        return "";
    // Texts are stored with their zero; a value built by hand may lack it.
    if (value.Length() == 0 || value.Data()[value.Length() - 1] != 0) {
        ok = false;
        return "";
    }
    return reinterpret_cast<const char*>(value.Data());
}

bool UnpackStr(std::string& v, const eValue& value)
{
    bool ok;
    v = UnpackedText(value, TypeOf<std::string>(), ok);
    return ok;
}

bool UnpackStr(eString& v, const eValue& value)
{
    bool ok;
    v.Assign(UnpackedText(value, TypeOf<eString>(), ok));
    return ok;
}

} // namespace DDA
