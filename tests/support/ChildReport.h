// A test's body run in a child process, for what must not outlast it (a
// file-size limit, a mount, a fatal error that ends the process): the body
// returns a report, empty when all went well, that the test asserts in its
// own process. Helpers meant for use inside such a body sit beside it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace TestSupport {

// The body's report; an exception or the child's death is reported instead,
// and a child still running at the deadline is ended and reported.
std::string RunInChild(const std::function<std::string()>& body,
                       std::chrono::milliseconds deadline = std::chrono::seconds(120));

// In a child: from now on no file grows past bytes, as on a disk as good as
// full: a write that crosses the limit comes back short, the next one fails
// (EFBIG, where a full disk gives ENOSPC). No signal ends the process.
void LimitFileSize(uint64_t bytes);
// Lifts the limit again (room made on the disk).
void LiftFileSizeLimit();

} // namespace TestSupport
