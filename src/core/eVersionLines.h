// The version lines that end every fatal error and crash report: product
// name, " - v", version, " - ", edition, a line feed, the build text, a line
// feed. Filled from the version record; empty until it is set.
#pragma once

#include <string>

namespace Core {

std::string VersionLines();

} // namespace Core
