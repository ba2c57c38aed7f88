/*
 * Sets, resolves, compares and stores the target of an order. Every setter and reader starts with
 * Clear, so nothing of an earlier kind stays behind. The getters resolve the soft link anew at
 * each call, as the entity may have gone in between. The binary and the text form share one field
 * order: the kind, the entity id and volume name for an entity anchor only, then both points.
 */
#include "entity/eAnchor.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntity.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eVolume.h"
#include "io/eIOStream.h"
#include "scene/eSceneIds.h"

#include <cstdio>

namespace {

// Written in place of an id when the link leads to no entity.
constexpr uint16_t kNoId = 0xFFFF;

uint16_t IdOf(const eEntity* entity)
{
    return entity ? uint16_t(entity->GetSlotId()) : kNoId;
}

void WritePoint(IO::eStream& stream, const Vector3& p)
{
    stream.WriteFloat(p.x);
    stream.WriteFloat(p.y);
    stream.WriteFloat(p.z);
}

uint64_t Left(const IO::eStream& stream)
{
    // The sizes are unsigned: a position past the end would wrap to a huge count, so it gives 0
    // instead.
    return stream.Size() > stream.Tell() ? stream.Size() - stream.Tell() : 0;
}

// The point and the second point, from a byte stream or a text reader alike.
template <class Source> void ReadPoints(Source& source, Vector3& point, Vector3& second)
{
    for (Vector3* p : {&point, &second}) {
        p->x = source.ReadFloat();
        p->y = source.ReadFloat();
        p->z = source.ReadFloat();
    }
}

[[noreturn]] void BadRecord(const char* source, const char* what)
{
    Core::RaiseFatalErrorFormat("eAnchor", __LINE__, Core::format("bad anchor record in %1%: %2%") % source % what);
}

} // namespace

void eAnchor::Clear()
{
    m_kind = KindNone;
    // The extra vectors go too, so setting a new target or reading a record also wipes what a user
    // kept there.
    m_point = m_second = extra[0] = extra[1] = Vector3(0.0f, 0.0f, 0.0f);
    m_entity = nullptr;
    m_volume = eTag();
}

void eAnchor::SetPoint(const Vector3& point)
{
    Clear();
    m_kind = KindPoint;
    m_point = m_second = point;
}

void eAnchor::SetEntity(eEntity* entity, const eTag& volume)
{
    // Stores the entity's position at this moment, the one GetPosition falls back to later. A null
    // entity still gives kind KindEntity, with the origin as its point.
    SetEntityPoint(entity ? entity->GetPosition() : Vector3(0.0f, 0.0f, 0.0f), entity, volume);
}

void eAnchor::SetEntityPoint(const Vector3& point, eEntity* entity, const eTag& volume)
{
    Clear();
    m_kind = KindEntity;
    m_point = m_second = point;
    m_entity = entity;
    m_volume = volume;
}

eEntity* eAnchor::GetEntity() const
{
    return m_entity.Get();
}

eEntity* eAnchor::GetActor() const
{
    eEntity* entity = m_entity.Get();
    // GetKind is a set of bits, so it is tested with a mask and not compared.
    return entity && (entity->GetKind() & eEntity::KindActor) ? entity : nullptr;
}

Entity::eVolume* eAnchor::GetVolume() const
{
    eEntity* entity = m_entity.Get();
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return nullptr;
    // The cast holds only because the KindGameEntity bit was tested above.
    return static_cast<eGameEntity*>(entity)->GetVolumes().FindByName(m_volume);
}

Vector3 eAnchor::GetPosition() const
{
    eEntity* entity = m_entity.Get();
    if (!entity)
        return m_point;
    // Tries the named volume, then the entity itself. A name that matches no volume therefore
    // still gives the entity's position.
    if (!m_volume.IsEmpty()) {
        if (Entity::eVolume* volume = GetVolume()) {
            volume->Refresh();
            return volume->GetWorldMatrix().T;
        }
    }
    return entity->GetPosition();
}

bool eAnchor::Equals(const eAnchor& other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case KindPoint:
        return m_point == other.m_point && m_second == other.m_second;
    case KindEntity:
        // The second point is left out for entity anchors. Two anchors whose entities are both
        // gone are equal when volume name and stored point agree.
        return m_entity.Get() == other.m_entity.Get() && m_volume == other.m_volume && m_point == other.m_point;
    default:
        return true;
    }
}

void eAnchor::Write(IO::eStream& stream) const
{
    stream.WriteU8(uint8_t(m_kind));
    if (m_kind == KindEntity) {
        stream.WriteU16(IdOf(m_entity.Get()));
        stream.WriteString(m_volume.CStr());
    }
    WritePoint(stream, m_point);
    WritePoint(stream, m_second);
}

// Checks the bytes left before each field is read, so a short record ends in an error naming its
// source. A point anchor takes 1 + 24 = 25 bytes; an entity anchor with a four-letter volume name
// takes 1 + 2 + 1 + 4 + 24 = 32.
void eAnchor::Read(IO::eStream& stream, const char* source)
{
    Clear();
    if (Left(stream) < 1)
        BadRecord(source, "no kind");
    const uint8_t kind = stream.ReadU8();
    if (kind > KindEntity)
        BadRecord(source, "unknown kind");
    m_kind = kind;
    if (kind == KindEntity) {
        // Two bytes of id and the first length byte.
        if (Left(stream) < 3)
            BadRecord(source, "entity id cut short");
        m_entity = Entity::FindEntityById(stream.ReadU16());
        uint32_t length = stream.ReadU8();
        // 255 marks a long name whose length follows in three bytes: 300 is stored as 255, then
        // 300.
        if (length == 255) {
            if (Left(stream) < 3)
                BadRecord(source, "volume name length cut short");
            length = stream.ReadU24();
        }
        // Tested before the string is made, so a damaged length cannot ask for up to 16 MB.
        if (Left(stream) < length)
            BadRecord(source, "volume name longer than the record");
        std::string name(length, '\0');
        if (length)
            stream.Read(name.data(), length);
        m_volume = eTag(name.c_str());
    }
    // Two points of three four-byte floats.
    if (Left(stream) < 24)
        BadRecord(source, "points cut short");
    ReadPoints(stream, m_point, m_second);
}

void eAnchor::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(m_kind);
    if (m_kind == KindEntity) {
        // The longest id, "0xffff", takes seven characters with its terminator.
        char id[8];
        std::snprintf(id, sizeof id, "0x%x", unsigned(IdOf(m_entity.Get())));
        writer.WriteWord(id);
        writer.WriteString(m_volume.CStr());
    }
    for (float v : {m_point.x, m_point.y, m_point.z, m_second.x, m_second.y, m_second.z})
        writer.WriteFloat(v);
}

void eAnchor::Load(eSDLReader& reader)
{
    Clear();
    // As in the binary form: a kind out of range is an error, never an anchor
    // that breaks its own invariants.
    const int32_t kind = reader.ReadInteger();
    if (kind < KindNone || kind > KindEntity)
        reader.RaiseError("eAnchor", __LINE__, "bad anchor record: unknown kind");
    m_kind = kind;
    if (m_kind == KindEntity) {
        // An id no entity can hold is as bad as a bad kind: its low bits
        // would name some other live entity.
        int64_t written = 0;
        if (!reader.ReadIntegerIn(0, 0xFFFF, written))
            reader.RaiseError("eAnchor", __LINE__, "bad anchor record: entity id out of range");
        // The range check above makes this narrowing exact; 65537 would otherwise turn into id 1.
        uint16_t id = uint16_t(written);
        // Must come before the lookup, which needs the id the entity has in this run.
        Scene::RemapEntityId(id);
        m_entity = Entity::FindEntityById(id);
        m_volume = eTag(reader.ReadString().c_str());
    }
    ReadPoints(reader, m_point, m_second);
}
