// The running program's own file: where it is and when it was written.
//
// The version record builds its build text from the program file's time
// stamp (its link time) and a checksum of its bytes. Both calls report
// failure to the caller and never raise. Callable from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

// The program file's path; empty when the system does not tell.
std::string GetProgramPath();
// Last modification time of a file in UTC seconds since 1970.
bool GetFileModifiedTime(const std::string& path, int64_t& utcSeconds);

} // namespace Platform
