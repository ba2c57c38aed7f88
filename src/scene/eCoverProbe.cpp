/*
 * Wraps an obstacle query behind replaceable function pointers: the constructor makes it,
 * HitsSegment asks it and the destructor destroys it.
 */
#include "scene/eCoverProbe.h"

namespace Cover {

eProbeServices& ProbeServices()
{
    static eProbeServices services;
    return services;
}

eProbe::eProbe(uint32_t flags, const eBoundingObject& area, eGameEntity* excluded)
{
    if (ProbeServices().make)
        m_query = ProbeServices().make(flags, area, excluded);
}

eProbe::~eProbe()
{
    if (m_query && ProbeServices().destroy)
        ProbeServices().destroy(m_query);
}

bool eProbe::HitsSegment(const Vector3& from, const Vector3& to) const
{
    // A missing query or hits function counts as no hit, so IsLineFree then returns true.
    return m_query && ProbeServices().hits && ProbeServices().hits(m_query, from, to);
}

bool eProbe::IsLineFree(const Vector2& from, const Vector2& to, float height) const
{
    const float ground = ProbeServices().groundHeight ? ProbeServices().groundHeight(from) : 0.0f;
    // Ground 50 and height 10 put both ends at 60.
    const float z = ground + height;
    return !HitsSegment(Vector3(from.x, from.y, z), Vector3(to.x, to.y, z));
}

} // namespace Cover
