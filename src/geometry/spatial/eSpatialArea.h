// A bounding object registered in a spatial storage, with what it is (type
// mask), what it wants to find or hear about (filter mask), notification flags
// and the list of areas it currently touches.
//
// Owners embed areas by value and copy them freely; the storage keeps a
// pointer to each registered area, so an area must not move while registered.
// A copy starts unregistered (no ID, node links or contacts), and assigning
// over a registered area removes it first. Removal (explicit, or by the
// destructor of a still-registered area) purges the area from every
// partner's contact list. Main thread only.
#pragma once

#include "core/eVector.h"

#include <cstdint>
#include <vector>

class eBoundingObject;
class eSpatialStorage;

// One endpoint of an area's extent in a sorted axis list.
struct eEndpointNode
{
    enum : uint32_t { kBeginBit = 0x80000000u, kIdMask = 0x7FFFFFFFu };

    float value = 0.0f;
    uint32_t tag = 0; // area ID, kBeginBit on the begin endpoint
    eEndpointNode* prev = nullptr;
    eEndpointNode* next = nullptr;
    // The area's extent on the other sorted axis, so a passing endpoint can
    // test the other-axis overlap without visiting the area.
    float otherBegin = 0.0f;
    float otherEnd = 0.0f;

    int32_t GetId() const { return int32_t(tag & kIdMask); }
    bool IsBegin() const { return (tag & kBeginBit) != 0; }
};

// An area's extent along one world axis and the nodes that carry it.
struct eProjection
{
    float begin = 0.0f;
    float end = 0.0f;
    eEndpointNode* beginNode = nullptr;
    eEndpointNode* endNode = nullptr;
};

struct eAxisExtent
{
    float begin = 0.0f;
    float end = 0.0f;
};

class eSpatialArea
{
public:
    enum : uint32_t {
        NotifyBegin = 0x1,
        NotifyContinue = 0x2,
        NotifyEnd = 0x4,
        NotifySpare = 0x8,
        Enabled = 0x10,
        KeepContacts = 0x20,
        NotifyMask = 0xF,
    };

    enum class Event { Begun, Continuing, Ended };

    struct Contact
    {
        int32_t reportedToPartner = 0;
        eSpatialArea* partner = nullptr;
    };

    eSpatialArea();
    eSpatialArea(eSpatialStorage* storage, eBoundingObject* object, uint32_t typeMask, uint32_t filterMask);
    eSpatialArea(const eSpatialArea& other);
    eSpatialArea& operator=(const eSpatialArea& other);
    ~eSpatialArea();

    void Init(eSpatialStorage* storage, eBoundingObject* object, uint32_t typeMask, uint32_t filterMask);
    void SetListener(void* owner, uint32_t bits);
    void CopySettings(const eSpatialArea& other);

    int32_t Insert(int32_t hintId = -1);
    void Update();
    void Remove();
    void QueryIntersecting(std::vector<eSpatialArea*>& out);
    void SetEnabled(bool on);
    void SetActive(bool on) { SetEnabled(on); }

    Vector3 GetCentre() const;
    void GetAxisExtents(eAxisExtent& x, eAxisExtent& y, eAxisExtent& z) const;

    // The contact steps of the storage's update.
    static int32_t Notify(int32_t reported, uint32_t transitionMask, eSpatialArea* area, eSpatialArea* partner);
    static void EndContact(eSpatialArea* a, eSpatialArea* b);
    void OnContact(int32_t reported, Event event, eSpatialArea* partner);
    // Drops every entry of partner from the contact list (also without KeepContacts).
    void ForgetPartner(const eSpatialArea* partner);

    bool IsEnabled() const { return (m_flags & Enabled) != 0; }
    bool IsRegistered() const { return m_id != -1; }

    eSpatialStorage* m_storage = nullptr;
    eBoundingObject* m_object = nullptr;
    void* m_owner = nullptr;
    uint32_t m_typeMask = 0;
    uint32_t m_filterMask = 0;
    uint32_t m_flags = 0;
    uint8_t m_level = 255;
    int32_t m_id = -1;
    eProjection m_projection[3];
    uint8_t m_changed = 1;
    std::vector<Contact> m_contacts;

private:
    // Registered in a storage that still exists, as this very object.
    bool IsHeld() const;
    // Every field but the registration: the storage knows only the original.
    void CopyUnregistered(const eSpatialArea& other);
};
