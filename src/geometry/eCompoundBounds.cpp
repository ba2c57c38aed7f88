/*
 * Groups owned parts under one enclosing bound, a circle and box for areas or a sphere for
 * volumes. Add merges each part's bound into the kept one, and translation shifts parts, bounds
 * and position together, so the bounds need no rebuild. Clones are rebuilt by adding copied parts
 * in the same order.
 */
#include "geometry/eCompoundBounds.h"

#include "core/XRnd.h"

void eCompoundArea::Add(std::unique_ptr<eBoundingArea> part)
{
    eBoundingCircle2 circle;
    eBoundingBox2 box;
    // Bounds are read while part is still owned here; it must not be null.
    part->GetCircle(circle);
    part->GetBox2(box);
    if (m_parts.empty()) {
        m_circle = circle;
        m_box = box;
    } else {
        m_circle.Merge(circle);
        Box2::Union(m_box, box);
    }
    m_parts.push_back(std::move(part));
}

std::unique_ptr<eBoundingObject> eCompoundArea::Clone() const
{
    auto copy = std::make_unique<eCompoundArea>();
    // Set while the copy has no parts, so none can be shifted by it.
    copy->SetCenter2(m_position);
    for (const auto& part : m_parts)
        copy->Add(part->CloneArea());
    return copy;
}

bool eCompoundArea::ContainsPoint2(const Vector2& p) const
{
    // A cheap rejection first; it holds only while the circle encloses the parts, which is why Add
    // and Translate2 keep it current.
    if (!m_circle.ContainsPoint2(p))
        return false;
    for (const auto& part : m_parts)
        if (part->ContainsPoint2(p))
            return true;
    return false;
}

void eCompoundArea::RandomInnerPoint(Vector2& out) const
{
    // Without parts there is no index to draw, so the fallback is skipped.
    if (TryRandomInnerPoint(out) || m_parts.empty())
        return;
    // The kept circle's centre may lie between the parts: a point of one of them.
    const uint32_t part = XRnd::Below(uint32_t(m_parts.size()), "rnd:ca2.rip");
    m_parts[part]->RandomInnerPoint(out);
}

void eCompoundArea::Translate2(const Vector2& offset)
{
    for (auto& part : m_parts)
        part->Translate2(offset);
    m_circle.Translate2(offset);
    m_box.Translate2(offset);
    m_position += offset;
}

void eCompoundVolume::Add(std::unique_ptr<eBoundingVolume> part)
{
    eBoundingSphere3 sphere;
    part->GetSphere(sphere);
    // The first part replaces the sphere, since merging would also enclose its default centre.
    if (m_parts.empty())
        m_sphere = sphere;
    else
        m_sphere.Merge(sphere);
    m_parts.push_back(std::move(part));
}

std::unique_ptr<eBoundingObject> eCompoundVolume::Clone() const
{
    auto copy = std::make_unique<eCompoundVolume>();
    copy->SetPosition(m_position);
    for (const auto& part : m_parts)
        copy->Add(part->CloneVolume());
    return copy;
}

bool eCompoundVolume::ContainsPoint(const Vector3& p) const
{
    for (const auto& part : m_parts)
        if (part->ContainsPoint(p))
            return true;
    return false;
}

void eCompoundVolume::Translate(const Vector3& offset)
{
    for (auto& part : m_parts)
        part->Translate(offset);
    m_sphere.Translate(offset);
    m_position += offset;
}
