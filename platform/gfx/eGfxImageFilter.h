// The resampling filters of the surface copy, over 0xAARRGGBB pixels.
//
// Box: each destination pixel is the mean of the source pixels its footprint
// covers (an exact halving is the mean of a 2 x 2 block, each channel
// rounded half up: (a + b + c + d + 2) / 4). Triangle: a tent as wide as
// the scale (at least one source pixel) each way. Linear: bilinear taps at
// the destination pixel's centre. Point: the nearest source pixel. Rows are
// addressed by their stride in pixels; sizes are positive. Pure functions,
// any thread.
#pragma once

#include <cstdint>

namespace Gfx {

// Source w x h into destination w / 2 x h / 2 (an odd last row or column is dropped).
void BoxHalve(const uint32_t* source, int width, int height, int sourceStride, uint32_t* destination,
              int destinationStride);

// The filter codes of eGfxSurfaceCopy.h: 2 point, 3 linear, 4 triangle, 5 box.
void Resample(uint32_t filter, const uint32_t* source, int sourceWidth, int sourceHeight, int sourceStride,
              uint32_t* destination, int destinationWidth, int destinationHeight, int destinationStride);

} // namespace Gfx
