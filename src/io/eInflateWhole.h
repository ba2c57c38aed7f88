// A raw deflate stream inflated in one go into a buffer of its known size.
//
// Small pack entries are inflated whole, from bytes already in memory, into
// exactly the size the directory gives: zlib's inflate spends much of such a
// call building tables through its general, resumable machinery. This
// decoder does only that one case and only for streams it finds sound by
// rules at least as strict as zlib's (it also refuses incomplete Huffman
// codes zlib takes), so whenever it says yes, zlib gives the same bytes from
// the same input; when it says no, the caller inflates with zlib, whose
// result and errors are the entry's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace IO {

// Bytes the decoder may write past the size (longer copies in 8-byte steps).
constexpr size_t INFLATE_WHOLE_SLACK = 8;

// True when the n bytes at in hold a complete deflate stream whose blocks
// give exactly size bytes, written to out, and which ends inside the n bytes.
// readable bytes (at least n) may be read at in; the bytes past n decide
// nothing. out must have room for size + INFLATE_WHOLE_SLACK bytes; on false
// what it holds is undefined.
bool InflateWhole(const uint8_t* in, size_t n, size_t readable, uint8_t* out, size_t size);

} // namespace IO
