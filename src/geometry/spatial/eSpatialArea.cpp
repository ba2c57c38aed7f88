/*
 * Represents one object's entry in a spatial storage: its masks, flags, extents and current
 * contacts. Registration work is passed on to the storage, and contact changes come back through
 * Notify, which filters them and calls OnContact. An ID of -1 means unregistered, and IsHeld
 * guards the places where a registration would otherwise be lost, such as assignment, Init and
 * destruction. Insert, Update, Remove and QueryIntersecting use the storage pointer unchecked, so
 * it must be set before they are called.
 */
#include "geometry/spatial/eSpatialArea.h"

#include "geometry/eBox.h"
#include "geometry/spatial/eSpatialShapes.h"
#include "geometry/spatial/eSpatialStorage.h"

#include <algorithm>

eSpatialArea::eSpatialArea() { Init(nullptr, nullptr, 0, 0); }

eSpatialArea::eSpatialArea(eSpatialStorage* storage, eBoundingObject* object, uint32_t typeMask, uint32_t filterMask)
{
    Init(storage, object, typeMask, filterMask);
}

eSpatialArea::eSpatialArea(const eSpatialArea& other) { CopyUnregistered(other); }

eSpatialArea& eSpatialArea::operator=(const eSpatialArea& other)
{
    if (this == &other)
        return *this;
    // Taking another ID over this one would strand this area's entries.
    if (IsHeld())
        Remove();
    CopyUnregistered(other);
    return *this;
}

eSpatialArea::~eSpatialArea()
{
    // A registered area that dies would leave its pointer in the storage and
    // in its partners' contact lists.
    if (IsHeld())
        m_storage->Remove(this);
}

bool eSpatialArea::IsHeld() const
{
    // The static IsLive test comes before the pointer is followed, so a storage that fails it is
    // never touched.
    return m_id != -1 && eSpatialStorage::IsLive(m_storage) && m_storage->Holds(this);
}

void eSpatialArea::CopyUnregistered(const eSpatialArea& other)
{
    m_storage = other.m_storage;
    m_object = other.m_object;
    m_owner = other.m_owner;
    m_typeMask = other.m_typeMask;
    m_filterMask = other.m_filterMask;
    m_flags = other.m_flags;
    m_level = other.m_level;
    m_id = -1;
    // Only the values are copied. The list nodes belong to the other area's registration, and two
    // records naming the same nodes would both try to remove them.
    for (int axis = 0; axis < 3; ++axis)
        m_projection[axis] = {other.m_projection[axis].begin, other.m_projection[axis].end, nullptr, nullptr};
    m_changed = other.m_changed;
    // Contacts belong to the registration: no partner would end them here.
    m_contacts.clear();
}

void eSpatialArea::Init(eSpatialStorage* storage, eBoundingObject* object, uint32_t typeMask, uint32_t filterMask)
{
    // Forgetting the ID of a registered area would strand its entries in the storage.
    if (IsHeld())
        Remove();
    m_storage = storage;
    m_object = object;
    m_typeMask = typeMask;
    m_filterMask = filterMask;
    m_owner = nullptr;
    m_flags = (m_flags & ~0x3Fu) | Enabled;
    m_id = -1;
}

void eSpatialArea::SetListener(void* owner, uint32_t bits)
{
    m_owner = owner;
    // Bits outside NotifyMask are dropped, so a caller cannot switch Enabled or KeepContacts here.
    m_flags = (m_flags & ~NotifyMask) | (bits & NotifyMask);
}

// Object, owner, ID, extents and contacts keep their values; the notify bits therefore arrive
// without the other area's owner.
void eSpatialArea::CopySettings(const eSpatialArea& other)
{
    m_storage = other.m_storage;
    m_typeMask = other.m_typeMask;
    m_filterMask = other.m_filterMask;
    const uint32_t copied = Enabled | KeepContacts | NotifyMask;
    m_flags = (m_flags & ~copied) | (other.m_flags & copied);
    m_level = other.m_level;
}

int32_t eSpatialArea::Insert(int32_t hintId) { return m_storage->Insert(this, hintId); }

void eSpatialArea::Update() { m_storage->Update(this); }

void eSpatialArea::Remove()
{
    m_storage->Remove(this);
    // Cleared last, so a contact recorded while the storage removes the area does not survive.
    m_contacts.clear();
}

void eSpatialArea::QueryIntersecting(std::vector<eSpatialArea*>& out) { m_storage->QueryIntersecting(out, this); }

void eSpatialArea::SetEnabled(bool on)
{
    if (on == IsEnabled())
        return;
    // Set before the refresh, because the pyramid's leaf entry keeps its own copy of the enabled
    // flag.
    m_flags = on ? (m_flags | Enabled) : (m_flags & ~uint32_t(Enabled));
    if (IsHeld())
        m_storage->RefreshPyramidEntry(this);
}

// Works on the stored extents, so it can lag behind an object that has moved, whereas
// GetAxisExtents asks the object for its present box.
Vector3 eSpatialArea::GetCentre() const
{
    return {(m_projection[0].begin + m_projection[0].end) * 0.5f, (m_projection[1].begin + m_projection[1].end) * 0.5f,
            (m_projection[2].begin + m_projection[2].end) * 0.5f};
}

void eSpatialArea::GetAxisExtents(eAxisExtent& x, eAxisExtent& y, eAxisExtent& z) const
{
    Box3 box;
    SpatialShapes::GetBox(m_object, box);
    x = {box.min.x, box.max.x};
    y = {box.min.y, box.max.y};
    z = {box.min.z, box.max.z};
}

int32_t eSpatialArea::Notify(int32_t reported, uint32_t transitionMask, eSpatialArea* area, eSpatialArea* partner)
{
    // The test runs one way: a filter of 2 accepts a partner of type 6 but not 4, and the partner
    // may decide differently about this area. The result is 1 once the filter matches, even if no
    // notify bit leads to a call.
    if ((area->m_filterMask & partner->m_typeMask) == 0)
        return 0;
    const uint32_t m = transitionMask & area->m_flags & NotifyMask;
    if (m & NotifyBegin)
        area->OnContact(reported, Event::Begun, partner);
    else if (m & NotifyContinue)
        area->OnContact(reported, Event::Continuing, partner);
    else if (m & NotifyEnd)
        area->OnContact(reported, Event::Ended, partner);
    return 1;
}

void eSpatialArea::EndContact(eSpatialArea* a, eSpatialArea* b)
{
    if (a->m_id != -1)
        Notify(0, NotifyEnd, a, b);
    // The ID is read after the first callback, so if that call has set it to -1, the second area
    // is not told.
    if (b->m_id != -1)
        Notify(1, NotifyEnd, b, a);
}

void eSpatialArea::OnContact(int32_t reported, Event event, eSpatialArea* partner)
{
    if (!(m_flags & KeepContacts))
        return;
    if (event == Event::Begun) {
        // Dropping an older entry first keeps one entry per partner when Begun arrives twice.
        ForgetPartner(partner);
        m_contacts.push_back({reported, partner});
        if (m_storage && m_id != -1)
            m_storage->NoteContact(m_id, partner);
    } else if (event == Event::Ended) {
        ForgetPartner(partner);
    }
}

void eSpatialArea::ForgetPartner(const eSpatialArea* partner)
{
    // Compares pointers without following them and keeps the order of the rest; an unknown partner
    // changes nothing.
    m_contacts.erase(std::remove_if(m_contacts.begin(), m_contacts.end(),
                                    [&](const Contact& c) { return c.partner == partner; }),
                     m_contacts.end());
}
