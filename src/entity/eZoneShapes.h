// The shapes of game-entity zones in the world: the body box of an entity
// and the two writes that keep a zone's world shape in step with its
// entity, a translation and a full placement, from the zone's local shape
// into a world shape of the same type.
//
// The body box is an axis-aligned box in entity-local coordinates whose type
// code is 0x50, so a placement turns it into the box around the turned box.
// A 2-D shape is placed as its points at z = 0, keeping x and y; a polygon
// turned by a mirroring placement is re-ordered to stay counter-clockwise.
// Plain functions; main thread.
#pragma once

#include "geometry/eBoundingVolumes.h"

struct Matrix34;

class eBoundingHandler : public eBoundingBox3
{
public:
    eBoundingHandler() = default;
    eBoundingHandler(const Vector3& mn, const Vector3& mx) : eBoundingBox3(mn, mx) {}

    std::unique_ptr<eBoundingObject> Clone() const override;
    int GetType() const override { return BoundingType::HandlerBox; }
};

// destination = source moved by offset. Types differ: the fatal "bounding
// objects type doesn't match"; a type without the rule: the fatal "move
// not supported for this bounding object".
void MoveBoundingObject(const eBoundingObject& source, const Vector3& offset, eBoundingObject& destination);
// destination = source placed by the matrix; the fatal errors as above with
// "rotate not supported for this bounding object".
void RotateBoundingObject(const eBoundingObject& source, const Matrix34& matrix, eBoundingObject& destination);
