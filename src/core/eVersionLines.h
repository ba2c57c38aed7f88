// The version lines that end every fatal error and crash report: product
// name, " - v", version, " - ", edition, a line feed, the build text, a line
// feed. Read from the version record at each call, so a report made before
// start-up has set the build shows version 1.75.0 and the build "unknown".
#pragma once

#include <string>

namespace Core {

std::string VersionLines();

} // namespace Core
