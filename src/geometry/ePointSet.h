// Bounding shapes fitted to a list of points: the box, the radius in the map
// plane, and the flat footprint (a circle or an oriented 2-D box) that
// entities derive from their mesh or volume points. 2-D fits use x and y.
// Plain value; any thread.
#pragma once

#include "geometry/eMatrix.h"

#include <vector>

class eBoundingBox3;
class eBoundingCircle2;
class eBoundingObb2;

class PointSet
{
public:
    std::vector<Vector3> points;

    // Re-expresses every point in the matrix's own frame.
    void ToLocal(const Matrix34& m);
    // The list must not be empty.
    void GetBox(eBoundingBox3& out) const;
    // Largest sqrt(x^2 + y^2); 0 for an empty list.
    float MaxRadius2() const;
    // Centre at the mean, radius to the farthest point; returns its area.
    float FitCircle2(eBoundingCircle2& out) const;
    // The smallest-area box over `steps` directions in a quarter turn; returns
    // its area (1e38 and the box untouched when steps is 0).
    float FitObb2(eBoundingObb2& out, int steps) const;
    void ProjectRanges2(const Vector2& axis, float along[2], float across[2]) const;
};
