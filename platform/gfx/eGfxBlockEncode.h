// The S3TC block encoder: 4 x 4 blocks of A8R8G8B8 pixels into DXT1 or DXT5,
// as texture uploads compress them when the surface's compress step asks.
//
// Colours are fitted along the block's principal axis, refined by least
// squares over the chosen indices, and the better of the two fits is kept;
// a block of one colour takes the endpoints that reproduce it best. DXT1
// blocks with a pixel whose alpha is below 128 use the three-colour mode
// with the transparent index, so cut-outs survive; DXT5 colour blocks are
// always in four-colour mode. The result decodes with DecodeBlock (and any
// S3TC decoder). Pure functions, any thread.
#pragma once

#include "platform/gfx/eGfxEnums.h"

#include <cstdint>

namespace Gfx {

// One block, row by row, into 8 bytes (DXT1) or 16 (DXT5); false for any
// other format.
bool EncodeBlock(eFormat format, const uint32_t argb[16], uint8_t* block);

// A whole image of width x height pixels (rows of `pitch` pixels, top row
// first) into rows of blocks `blockPitch` bytes apart; the blocks over the
// right and bottom edges repeat the edge pixels. False for another format.
bool EncodeImage(eFormat format, const uint32_t* argb, uint32_t width, uint32_t height, uint32_t pitch,
                 uint8_t* blocks, uint32_t blockPitch);

} // namespace Gfx
