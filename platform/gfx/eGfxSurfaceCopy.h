// Copying pixels between surfaces of any pool, with format conversion.
//
// LoadSurfaceFromSurface copies the source rectangle into the destination
// rectangle (null: whole surfaces). With IMAGEFILTER_NONE sizes are kept and
// only the overlap is copied; the other filters scale (eGfxImageFilter.h:
// box means, triangle, bilinear, nearest texel).
// Compressed sources are decoded; a compressed destination of the same
// format takes a whole-block copy, other pixels are encoded (DXT1, DXT5)
// into its blocks from a block-aligned corner. Surfaces that refuse locks (render
// targets) are read and written through their device. Main thread.
#pragma once

#include "platform/gfx/eGfxDevice.h"

namespace Gfx {

enum eImageFilter : uint32_t {
    IMAGEFILTER_NONE = 1,
    IMAGEFILTER_POINT = 2,
    IMAGEFILTER_LINEAR = 3,
    IMAGEFILTER_TRIANGLE = 4,
    IMAGEFILTER_BOX = 5,
};

eResult LoadSurfaceFromSurface(eSurface* destination, const eRect* destinationRect, eSurface* source,
                               const eRect* sourceRect, uint32_t filter);

} // namespace Gfx
