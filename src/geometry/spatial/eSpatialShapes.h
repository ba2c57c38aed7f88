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
// (max - min) summed over the axes is a finite number.
bool IsFiniteSize(const Box3& box);
std::unique_ptr<eBoundingObject> MakeSphere(const Vector3& centre, float radius);

} // namespace SpatialShapes
