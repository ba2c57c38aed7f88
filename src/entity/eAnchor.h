// The target of orders, player commands and mission commands: nothing, a
// world point, or an entity (optionally one named volume of it). It follows
// its entity through a soft link and falls back to its stored point once the
// entity is gone (the kind stays "entity"). Binary form for command records
// within one run (ids as they are), text form for saved orders (ids
// remapped on load). A binary record whose kind or name length does not fit
// the bytes left is a fatal data error naming its source; a text record of
// an unknown kind is the reader's error.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eVector.h"

#include <cstdint>

class eActor;
class eEntity;
class eSDLReader;
class eSDLWriter;
namespace IO {
class eStream;
}
namespace Entity {
class eVolume;
}

class eAnchor
{
public:
    enum eKind : int32_t { KindNone = 0, KindPoint = 1, KindEntity = 2 };

    eAnchor() { Clear(); }

    void Clear();
    void SetPoint(const Vector3& point);
    void SetEntity(eEntity* entity, const eTag& volume);
    void SetEntityPoint(const Vector3& point, eEntity* entity, const eTag& volume);

    int32_t GetKind() const { return m_kind; }
    const Vector3& GetPoint() const { return m_point; }
    const Vector3& GetSecondPoint() const { return m_second; }
    // Where a drag ended (the point while not dragged).
    void SetSecondPoint(const Vector3& point) { m_second = point; }
    eEntity* GetEntity() const;
    const eTag& GetVolumeName() const { return m_volume; }
    eEntity* GetActor() const;
    Entity::eVolume* GetVolume() const;
    Vector3 GetPosition() const;
    bool Equals(const eAnchor& other) const;

    void Write(IO::eStream& stream) const;
    // source names the stream in an error report.
    void Read(IO::eStream& stream, const char* source = "anchor stream");
    void Save(eSDLWriter& writer) const;
    void Load(eSDLReader& reader);

    // Left to the anchor's users; Clear zeroes them.
    Vector3 extra[2];

private:
    int32_t m_kind = KindNone;
    Vector3 m_point;
    Vector3 m_second;
    SoftLink<eEntity> m_entity;
    eTag m_volume;
};
