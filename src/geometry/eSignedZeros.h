#pragma once

#include "geometry/eMatrix.h"

#include <initializer_list>

// Equal turns give equal bytes: a product or a negated sine of zeros leaves
// -0 in an axis where another path to the same turn gives +0, and the
// checksum and the saves read the axes as they lie.
inline void ClearNegativeZeros(Matrix34& m)
{
    for (Vector3* row : {&m.X, &m.Y, &m.Z}) {
        row->x += 0.0f;
        row->y += 0.0f;
        row->z += 0.0f;
    }
}
