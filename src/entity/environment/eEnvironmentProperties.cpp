/*
 * Wraps the property binders so that each call also decides, from the current value, whether the
 * property is marked to be saved.
 */
#include "entity/environment/eEnvironmentProperties.h"

#include "core/eVector.h"
#include "data/eDDABinders.h"

#include <cmath>

namespace Scene {
namespace Environment {

namespace {
constexpr float kEpsilon = 0.00001f;

DDA::eAttributes Saved(bool on)
{
    DDA::eAttributes attributes;
    attributes.Set(DDA::eAttributes::Saved, on);
    return attributes;
}

bool NearZero(float v)
{
    // The bound is strict, and NaN does not count as near zero, so a NaN value is still saved.
    return std::fabs(v) < kEpsilon;
}
} // namespace

void DescribeBool(const char* name, bool& value)
{
    DDA::PropertyBool(name, value);
}

void DescribeFloat(const char* name, float& value)
{
    DDA::PropertyFloatAttr(name, value, Saved(true));
}

void DescribeFloatNearDefault(const char* name, float& value, float defaultValue)
{
    // With a default of 0.2, a value of 0.200005 is left out and 0.21 is written.
    DDA::PropertyFloatAttr(name, value, Saved(!NearZero(value - defaultValue)));
}

void DescribeColor(const char* name, uint32_t& argb)
{
    DDA::PropertyColorAttr(name, argb, Saved(true));
}

void DescribeColorUnlessDefault(const char* name, uint32_t& argb, uint32_t defaultValue)
{
    // Compares all 32 bits, so a difference in alpha alone is enough to save the colour.
    DDA::PropertyColorAttr(name, argb, Saved(argb != defaultValue));
}

void DescribeText(const char* name, std::string& text)
{
    DDA::PropertyString(name, text);
}

void DescribeZeroRule(const char* name, Vector2& value)
{
    DDA::PropertyVec2Attr(name, value, Saved(!(NearZero(value.x) && NearZero(value.y))));
}

void DescribeZeroRule(const char* name, Vector3& value)
{
    // One component away from zero saves the whole vector: (0, 0, 0.5) is written with its zeros.
    DDA::PropertyVec3Attr(name, value, Saved(!(NearZero(value.x) && NearZero(value.y) && NearZero(value.z))));
}

void DescribeVector(const char* name, Vector3& value)
{
    DDA::PropertyVec3Attr(name, value, Saved(true));
}

} // namespace Environment
} // namespace Scene
