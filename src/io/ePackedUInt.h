// The packed unsigned integer codec of the synchronised state streams.
//
// 1 to 5 bytes: the high bits of the first byte say how many low-first bytes
// follow (none, 0x80: 1, 0xC0: 2, 0xE0: 3, 0xF0: 4). Reads go through the
// stream's own checks: a truncated value sets its error flag.
#pragma once

#include <cstdint>

namespace IO { class eStream; }

void WritePackedUInt(IO::eStream& stream, uint32_t value);
uint32_t ReadPackedUInt(IO::eStream& stream);
