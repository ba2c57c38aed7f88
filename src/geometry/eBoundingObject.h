// The bounding-object family: every collision shape, trigger area, zone and
// spatial-storage entry is an eBoundingObject, either a 2-D area on the
// ground plane or a 3-D volume. GetType answers a one-byte code whose high
// nibble is the family (1 area, 2 volume; 5 is the entity handler box that
// meets everything); pair tests dispatch on the codes, not on virtuals.
// Shapes are plain heap objects owned by their creator (not counted);
// Clone and the readers hand new objects to the caller. Main thread only.
#pragma once

#include "geometry/eBox.h"
#include "core/eVector.h"

#include <memory>

class eSDLReader;
class eSDLKeyword;
class eBoundingBox2;
class eBoundingBox3;
class eBoundingCircle2;
class eBoundingSphere3;

namespace BoundingType {
constexpr int Box2 = 0x10;
constexpr int Circle2 = 0x11;
constexpr int Capsule2 = 0x12;
constexpr int Obb2 = 0x13;
constexpr int Polygon2 = 0x14;
constexpr int CompoundArea = 0x15;
constexpr int Sphere3 = 0x20;
constexpr int Box3 = 0x21;
constexpr int Capsule3 = 0x22;
constexpr int Lozenge3 = 0x23;
constexpr int CompoundVolume = 0x24;
constexpr int HandlerBox = 0x50;

constexpr int Family(int code) { return code >> 4; }
constexpr int AreaFamily = 1;
constexpr int VolumeFamily = 2;
constexpr int AnyFamily = 5;
} // namespace BoundingType

class eBoundingObject
{
public:
    virtual ~eBoundingObject() = default;
    // Areas span z from -1e38 to 1e38.
    virtual void GetBox3(eBoundingBox3& out) const = 0;
    virtual std::unique_ptr<eBoundingObject> Clone() const = 0;
    virtual void Translate(const Vector3& offset) = 0;
    // Moves the shape so that its reference point lies at p.
    virtual void SetCenter(const Vector3& p) = 0;
    // Only kinds that override this can contain a box.
    virtual bool ContainsBox(const Box3&) const { return false; }
    virtual bool ContainsPoint(const Vector3& p) const = 0;
    virtual int GetType() const = 0;

    // Reads any shape; the reader's current token names the type.
    static std::unique_ptr<eBoundingObject> Read(eSDLReader& reader);
    // Case-insensitive; 0 for any other text.
    static int TypeFromName(const char* name);
    // Whether two shapes meet, by their codes (each object's GetType).
    static bool Intersect(int code1, const eBoundingObject& o1, int code2, const eBoundingObject& o2);

protected:
    eBoundingObject() = default;
    eBoundingObject(const eBoundingObject&) = default;
    eBoundingObject& operator=(const eBoundingObject&) = default;
};

class eBoundingArea : public eBoundingObject
{
public:
    void GetBox3(eBoundingBox3& out) const override;
    void Translate(const Vector3& offset) final { Translate2(offset.XY()); }
    void SetCenter(const Vector3& p) final { SetCenter2(p.XY()); }
    bool ContainsPoint(const Vector3& p) const final { return ContainsPoint2(p.XY()); }

    virtual void GetBox2(eBoundingBox2& out) const = 0;
    virtual void GetCircle(eBoundingCircle2& out) const = 0;
    virtual bool ContainsPoint2(const Vector2& p) const = 0;
    virtual void SetCenter2(const Vector2& p) = 0;
    virtual void Translate2(const Vector2& offset) = 0;
    // A point inside, drawn from the current generator: up to 10 tries in
    // the area's circle, else a point known to be inside (the circle's
    // centre for the kinds whose centre is inside them).
    virtual void RandomInnerPoint(Vector2& out) const;
    virtual float Area() const { return 0.0f; }

    std::unique_ptr<eBoundingArea> CloneArea() const;
    static std::unique_ptr<eBoundingArea> Read(eSDLReader& reader);
    static bool Intersect(int code1, const eBoundingArea& a1, int code2, const eBoundingArea& a2);
    // Signed distance, negative when the areas overlap.
    static float Distance(const eBoundingArea& a1, const eBoundingArea& a2);

protected:
    // The ten tries of the shared rule; false after ten misses, with out at
    // the circle's centre.
    bool TryRandomInnerPoint(Vector2& out) const;
};

// The bounding-object keyword list of the text form; run by the start-up table.
void RegisterBoundingObjectKeywords();
void ReleaseBoundingObjectKeywords();
// The list the shapes are read with.
const eSDLKeyword* BoundingObjectKeywords();

class eBoundingVolume : public eBoundingObject
{
public:
    virtual void GetSphere(eBoundingSphere3& out) const = 0;

    std::unique_ptr<eBoundingVolume> CloneVolume() const;
    static std::unique_ptr<eBoundingVolume> Read(eSDLReader& reader);
    static bool IntersectVolumes(int code1, const eBoundingVolume& v1, int code2, const eBoundingVolume& v2);
};
