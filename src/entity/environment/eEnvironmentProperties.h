// How the environment parameter sets declare their properties, with the
// preset file's save rule: false booleans and empty texts are left out (the
// binders' own rule), so are the zero-rule vectors within 0.00001 of zero and
// the floats marked "near default" within 0.00001 of their default; every
// other property is always written. A left-out property reads back as its
// default, since a preset is made with every default before it is read.
#pragma once

#include <cstdint>
#include <string>

struct Vector2;
struct Vector3;

namespace Scene {
namespace Environment {

void DescribeBool(const char* name, bool& value);
void DescribeFloat(const char* name, float& value);
void DescribeFloatNearDefault(const char* name, float& value, float defaultValue);
// A colour written always, or only when it differs from the default.
void DescribeColor(const char* name, uint32_t& argb);
void DescribeColorUnlessDefault(const char* name, uint32_t& argb, uint32_t defaultValue);
void DescribeText(const char* name, std::string& text);
void DescribeZeroRule(const char* name, Vector2& value);
void DescribeZeroRule(const char* name, Vector3& value);
void DescribeVector(const char* name, Vector3& value);

} // namespace Environment
} // namespace Scene
