// The convex collision kit: GJK queries over shapes given by support mappings.
//
// A shape is a DT_Convex that answers the furthest local point along a
// direction; a DT_Transform places it in the world with a column-vector basis
// and an origin. Intersect answers overlap; CommonPoint also gives witness
// points: moving the first shape by (pb - pa) brings the two to touching.
// The tolerances are process-wide: callers write them before each query, so
// queries run on one thread at a time (the main thread).
#pragma once

namespace ConvexKit {

struct KitVector
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

} // namespace ConvexKit

// The kit's shape interface. Type 1 is a convex shape; nothing else exists here.
class DT_Shape
{
public:
    virtual ~DT_Shape() = default;
    virtual int GetShapeType() const = 0;
};

class DT_Convex : public DT_Shape
{
public:
    enum { kConvexType = 1 };
    int GetShapeType() const override { return kConvexType; }

    // Furthest point of the shape along v, in the shape's own coordinates.
    virtual ConvexKit::KitVector Support(const ConvexKit::KitVector& v) const = 0;
    // v dotted with its support point.
    float SupportValue(const ConvexKit::KitVector& v) const;
};

namespace ConvexKit {

// World point = basis * local + origin (basis row by row; column-vector form).
struct KitTransform
{
    float basis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float origin[3] = {0, 0, 0};
    int type = 7; // rotation, scaling and translation present
};

struct Tolerances
{
    float absolute = 0.0001f; // boundary tolerance of the iteration
    float relative = 1.02f;   // kept for callers; the libccd back end has no relative bound
    float distance = 0.00001f;
};

void SetTolerances(const Tolerances& tolerances);
const Tolerances& GetTolerances();
// Back to the defaults above (tests).
void ResetTolerances();

} // namespace ConvexKit

// A kit shape with its placement; lives on the caller's stack for one query.
struct DT_Transform
{
    const DT_Convex* shape = nullptr;
    ConvexKit::KitTransform transform;
};

namespace ConvexKit {

// True when the placed shapes overlap. v is a starting search direction
// (zero: the kit picks one); it is left as given.
bool Intersect(const DT_Transform& a, const DT_Transform& b, KitVector& v);

// False when apart. On overlap, pa on a and pb on b are the deepest points of
// each inside the other, in world coordinates; v receives pb - pa.
bool CommonPoint(const DT_Transform& a, const DT_Transform& b, KitVector& v, KitVector& pa, KitVector& pb);

} // namespace ConvexKit
