/*
 * Turns damage descriptions from data into live effects and back into text. Load and Save convert
 * between the file's metres and seconds and the units and milliseconds kept in memory. Apply asks
 * the concrete description for an effect, which comes from the shared table of service callbacks,
 * and then starts it through the same table. That table has to be filled first; while a callback
 * is missing, the calls that need it do nothing or give an empty result.
 */
#include "entity/interaction/eDamageEffectDesc.h"

#include "core/eAnsiCase.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneIds.h"

#include <cstdint>
#include <cstring>

namespace Damage {

namespace {

// The two factors must stay reciprocal, or values would drift with each load and save: 2 metres
// load as 40 units, and 40 * 0.05 writes 2 again.
constexpr float kUnitsPerMetre = 20.0f;
constexpr float kMetresPerUnit = 0.05f;

// The position is the type code, so the order matters: code 2 is "blastwave".
const char* const kTypeNames[] = {"projective", "health", "blastwave", "fire", "cumulative"};

eEffectServices g_services;

// Each '{' word values '}' block while one follows: the lower-cased word to read.
template <class Read> void ForEachBlock(eSDLReader& reader, Read&& read)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // The callback must read exactly the values of its word, because the closing brace is
        // expected right after it.
        read(reader.ReadIdentifier(true));
        reader.ReadBlockEnd();
    }
}

void WriteValueBlock(eSDLWriter& writer, const char* word, float value)
{
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord(word);
    writer.WriteFloat(value);
    writer.Apply(eSDLWriter::BlockEnd);
}

eEffect* CreateRegistered(const eEffectDesc& desc)
{
    return g_services.createEffect ? g_services.createEffect(desc) : nullptr;
}

} // namespace

const char* TypeName(int32_t code)
{
    // Codes outside the table, such as -1 or 5, give null, which GetText turns into an empty name.
    return code >= 0 && code < int32_t(std::size(kTypeNames)) ? kTypeNames[code] : nullptr;
}

// Case does not matter: "Fire" gives 3. Null and unknown names both give TypeNone.
int32_t TypeFromName(const char* name)
{
    if (!name)
        return TypeNone;
    std::string lower(name);
    Core::AnsiLowerInPlace(lower);
    for (int32_t i = 0; i < int32_t(std::size(kTypeNames)); ++i)
        if (lower == kTypeNames[i])
            return i;
    return TypeNone;
}

eEffectServices& EffectServices()
{
    return g_services;
}

eNearestEffect FindNearestEffect(const Vector3& point, int32_t type)
{
    return g_services.findNearest ? g_services.findNearest(point, type) : eNearestEffect();
}

void ResetEffectServices()
{
    g_services = eEffectServices();
}

void eEffectDesc::Apply(const Vector3& point, const Vector3& direction, const Scene::Stats::eCause& cause)
{
    (void)direction;
    eEffect* effect = CreateEffect();
    // A type whose live effect is not registered yet leaves nothing behind.
    if (!effect || !g_services.startEffect)
        return;
    g_services.startEffect(effect, point, cause);
}

std::string eEffectDesc::GetText() const
{
    const char* name = TypeName(Kind());
    return std::string(name ? name : "") + " [" + Describe() + "]";
}

// ---- blast wave

eEffect* eEffectDescBlastwave::CreateEffect() const
{
    return CreateRegistered(*this);
}

// The radii are shown in units, not metres: an area of 2 and 5 in the data reads r0 = 40, r1 =
// 100.
std::string eEffectDescBlastwave::Describe() const
{
    return Core::format("c4 = %1%, r0 = %2%, r1 = %3%") % energy % r0 % r1;
}

void eEffectDescBlastwave::Load(eSDLReader& reader)
{
    ForEachBlock(reader, [&](const std::string& word) {
        if (word == "energy") {
            energy = reader.ReadFloat();
        } else if (word == "area") {
            // Both radii are read before either member is set, as the test needs the pair. Equal
            // radii pass.
            const float inner = reader.ReadFloat() * kUnitsPerMetre;
            const float outer = reader.ReadFloat() * kUnitsPerMetre;
            if (outer < inner)
                reader.RaiseError("eBlaswaveDamage", __LINE__, "[eBlaswaveDamage::Load] r1 must be >= r0");
            r0 = inner;
            r1 = outer;
        } else {
            reader.RaiseError("edamageblastwave", __LINE__, "unexpected token");
        }
    });
}

void eEffectDescBlastwave::Save(eSDLWriter& writer) const
{
    WriteValueBlock(writer, "energy", energy);
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("area");
    writer.WriteFloat(r0 * kMetresPerUnit);
    writer.WriteFloat(r1 * kMetresPerUnit);
    writer.Apply(eSDLWriter::BlockEnd);
}

// ---- fire

eEffect* eEffectDescFire::CreateEffect() const
{
    return CreateRegistered(*this);
}

std::string eEffectDescFire::Describe() const
{
    return Core::format("r = %1%") % radius;
}

void eEffectDescFire::Load(eSDLReader& reader)
{
    ForEachBlock(reader, [&](const std::string& word) {
        if (word == "radius") {
            radius = reader.ReadFloat() * kUnitsPerMetre;
        } else if (word == "heating") {
            heating = reader.ReadFloat();
        } else if (word == "time") {
            // Seconds in the data, whole milliseconds in memory: 1.5 is kept as 1500, and Save
            // divides by 1000 to write 1.5 again.
            timeMs = SecondsToMs(reader.ReadFloat());
        } else if (word == "follow") {
            uint16_t id = Scene::ReadStoredId(reader, 0, "follow");
            // The id in the file is the one from saving time, so it is remapped before the lookup;
            // unmapped, it could name a different entity.
            Scene::RemapEntityId(id);
            follow = Scene::FindEntityById(id);
        } else {
            reader.RaiseError("edamagefire", __LINE__, "unexpected token");
        }
    });
}

void eEffectDescFire::Save(eSDLWriter& writer) const
{
    WriteValueBlock(writer, "radius", radius * kMetresPerUnit);
    WriteValueBlock(writer, "heating", heating);
    WriteValueBlock(writer, "time", float(timeMs) / 1000.0f);
    // An entity that is gone by now leaves no "follow" block. The cast through uint16_t keeps the
    // written id between 0 and 65535, never negative.
    if (eGameEntity* entity = follow.Get()) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("follow");
        writer.WriteInteger(int32_t(uint16_t(entity->GetSlotId())));
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

} // namespace Damage
