// Compound areas and volumes: unions of simple shapes, each kept with a
// circle (and box) or a sphere that encloses every part once the first is
// added; these only grow. A compound owns its parts and destroys them with
// itself. Parts are only added, never removed one by one. Main thread.
#pragma once

#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingVolumes.h"

#include <memory>
#include <vector>

class eCompoundArea : public eBoundingArea
{
public:
    eCompoundArea() = default;
    eCompoundArea(const eCompoundArea&) = delete;
    eCompoundArea& operator=(const eCompoundArea&) = delete;

    void Add(std::unique_ptr<eBoundingArea> part);

    std::unique_ptr<eBoundingObject> Clone() const override;
    int GetType() const override { return BoundingType::CompoundArea; }
    void GetBox2(eBoundingBox2& out) const override { out = m_box; }
    void GetCircle(eBoundingCircle2& out) const override { out = m_circle; }
    bool ContainsPoint2(const Vector2& p) const override;
    void SetCenter2(const Vector2& p) override { Translate2(p - m_position); }
    void Translate2(const Vector2& offset) override;
    void RandomInnerPoint(Vector2& out) const override;

    const std::vector<std::unique_ptr<eBoundingArea>>& Parts() const { return m_parts; }
    const eBoundingCircle2& Circle() const { return m_circle; }
    const Vector2& Position() const { return m_position; }
    // Stored as read; does not move the parts.
    void SetPosition(const Vector2& p) { m_position = p; }
    const eBoundingBox2& Box() const { return m_box; }
    // The enclosing circle, box and position of parts moved in place.
    void SetBound(const eBoundingCircle2& circle, const eBoundingBox2& box, const Vector2& position)
    {
        m_circle = circle;
        m_box = box;
        m_position = position;
    }

private:
    std::vector<std::unique_ptr<eBoundingArea>> m_parts;
    eBoundingCircle2 m_circle;
    eBoundingBox2 m_box;
    Vector2 m_position;
};

class eCompoundVolume : public eBoundingVolume
{
public:
    eCompoundVolume() = default;
    eCompoundVolume(const eCompoundVolume&) = delete;
    eCompoundVolume& operator=(const eCompoundVolume&) = delete;

    void Add(std::unique_ptr<eBoundingVolume> part);

    void GetBox3(eBoundingBox3& out) const override { m_sphere.GetBox3(out); }
    std::unique_ptr<eBoundingObject> Clone() const override;
    void Translate(const Vector3& offset) override;
    void SetCenter(const Vector3& p) override { Translate(p - m_position); }
    bool ContainsPoint(const Vector3& p) const override;
    int GetType() const override { return BoundingType::CompoundVolume; }
    void GetSphere(eBoundingSphere3& out) const override { out = m_sphere; }

    const std::vector<std::unique_ptr<eBoundingVolume>>& Parts() const { return m_parts; }
    const Vector3& Position() const { return m_position; }
    void SetPosition(const Vector3& p) { m_position = p; }
    const eBoundingSphere3& Sphere() const { return m_sphere; }
    // The enclosing sphere and position of parts moved in place.
    void SetBound(const eBoundingSphere3& sphere, const Vector3& position)
    {
        m_sphere = sphere;
        m_position = position;
    }

private:
    std::vector<std::unique_ptr<eBoundingVolume>> m_parts;
    eBoundingSphere3 m_sphere;
    Vector3 m_position;
};
