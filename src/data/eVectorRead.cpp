/*
 * Reads vectors component by component; separate statements fix the order, which function
 * arguments would leave unspecified.
 */
#include "data/eSDLReader.h"
#include "core/eVector.h"

Vector2 Vector2::Read(eSDLReader& reader)
{
    Vector2 v;
    v.x = reader.ReadFloat();
    v.y = reader.ReadFloat();
    return v;
}

Vector3 Vector3::Read(eSDLReader& reader)
{
    Vector3 v;
    v.x = reader.ReadFloat();
    v.y = reader.ReadFloat();
    v.z = reader.ReadFloat();
    return v;
}
