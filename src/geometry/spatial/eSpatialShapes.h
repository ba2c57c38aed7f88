// What the spatial storage and the pyramids ask of a bounding object, in one
// place: its type code, its axis-aligned box, whether it contains a box, and
// the pairwise intersection by type codes.
#pragma once

#include <cstdint>
#include <memory>

class eBoundingObject;
struct Box3;
struct Vector3;

namespace SpatialShapes {

int GetType(const eBoundingObject* object);
void GetBox(const eBoundingObject* object, Box3& out);
bool ContainsBox(const eBoundingObject* object, const Box3& box);
bool Intersect(const eBoundingObject* a, const eBoundingObject* b);
// Whether a zone a query listed truly meets the query's shape. A box that
// meets every shape (an entity's body box) is listed by how far its cell's
// neighbours spread, so here it is taken as the box it is: flat against an
// area, exactly against a sphere or box, by the other's box otherwise.
bool Meet(const eBoundingObject* zone, const eBoundingObject* shape);
// (max - min) summed over the axes is a finite number.
bool IsFiniteSize(const Box3& box);
std::unique_ptr<eBoundingObject> MakeSphere(const Vector3& centre, float radius);

} // namespace SpatialShapes
