/*
 * Keeps a fire as absolute game times: Ignite and the flame adders turn a duration into an end
 * time through EndAfter, and IsBurning compares the stored end with the clock, so nothing here
 * counts down. Flames carry end times of their own, apart from the entity's. Save and LoadBlock
 * must agree on the keywords and on the order of values in a block, since the values carry no
 * names.
 */
#include "entity/eBurning.h"

#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"

#include <algorithm>
#include <string>

namespace Entity {

namespace {

const eTag& BurningName()
{
    static const eTag name("burning");
    return name;
}

Core::eConsoleVarInt g_burnCount("g_burnCount", 15, "flames one burning entity keeps at most");

eExtenderRegistration g_burning;

// Now plus the milliseconds (none when negative); far beyond a battle's
// length the latest time there is, never a wrapped one.
int32_t EndAfter(int32_t milliseconds)
{
    // Added in 64 bits, then capped: at time 2147483000 a duration of 1000 gives 2147484000,
    // stored as 2147483647.
    const int64_t end = int64_t(GetGameTime()) + std::max<int64_t>(milliseconds, 0);
    return int32_t(std::min<int64_t>(end, INT32_MAX));
}

eExtender* CreateBurning()
{
    return new eBurning();
}

} // namespace

eResource* eBurning::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    // A source of another type hands over just what the base class copies.
    if (const eBurning* from = dynamic_cast<const eBurning*>(&source)) {
        m_flames = from->m_flames;
        m_endTime = from->m_endTime;
        m_lit = from->m_lit;
        m_flag = from->m_flag;
        cause = from->cause;
    }
    return this;
}

int BurnCount()
{
    return g_burnCount.value;
}

eBurning* eBurning::OfEntity(eGameEntity* entity, bool create)
{
    if (!entity)
        return nullptr;
    if (!create)
        return dynamic_cast<eBurning*>(entity->FindExtender(BurningName()));
    return dynamic_cast<eBurning*>(entity->GetOrCreateExtender(BurningName()));
}

bool eBurning::IsBurning() const
{
    // The lit switch stays on after the end time passes, so both tests are needed.
    return m_lit && GetGameTime() < m_endTime;
}

void eBurning::Ignite(float seconds)
{
    // Taken before the end time is overwritten. With 4000 ms left, a call for 2.5 seconds keeps
    // the 4000, one for 10 seconds extends the burn.
    const int32_t left = IsBurning() ? m_endTime - GetGameTime() : 0;
    m_endTime = EndAfter(std::max(left, SecondsToMs(seconds)));
    m_lit = true;
    m_flag = 1;
    // With no current cause the earlier one stays, so a cause set beforehand survives the
    // lighting.
    if (Scene::Stats::CurrentCause().kind != Scene::Stats::DamageNone)
        cause = Scene::Stats::CurrentCause();
    // Sent last, so a receiver finds the new end time, flag and cause in place. Relighting a
    // burning entity sends it again.
    if (eGameEntity* owner = GetOwner())
        owner->SendMessage(kMsgBurning, kBurningStarted);
}

void eBurning::Extinguish(bool retry)
{
    m_lit = false;
    m_endTime = 0;
    m_flames.clear();
    m_flag = retry ? 0 : 1;
}

void eBurning::AddFlame(eFlame flame, int32_t milliseconds)
{
    // Compared as signed ints: a limit of zero or below refuses every flame.
    if (int(m_flames.size()) >= g_burnCount.value)
        return;
    flame.endTime = EndAfter(milliseconds);
    m_flames.push_back(std::move(flame));
}

void eBurning::AddVolumeFlame(const eTag& volume, const eTag& effect, int32_t milliseconds, bool evenLaw)
{
    eFlame flame;
    flame.volume = volume;
    flame.effect = effect;
    flame.evenLaw = evenLaw;
    AddFlame(std::move(flame), milliseconds);
}

void eBurning::AddPointFlame(const Vector3& position, const Vector3& normal, const eTag& effect, int32_t milliseconds)
{
    eFlame flame;
    flame.position = position;
    flame.normal = normal;
    flame.effect = effect;
    AddFlame(std::move(flame), milliseconds);
}

void eBurning::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0)
        return;
    const std::string keyword = reader.ReadIdentifier();
    if (keyword == "state") {
        m_lit = reader.ReadInteger() != 0;
        m_endTime = reader.ReadInteger();
        m_flag = uint8_t(reader.ReadInteger() != 0 ? 1 : 0);
    } else if (keyword == "cause") {
        cause.Read(reader);
    } else if (keyword == "flame") {
        // Read to the end even when the limit will drop the flame, or the leftover values would be
        // taken for what follows. The end time is already absolute, so AddFlame, which would add
        // the current time again, is bypassed.
        eFlame flame;
        flame.volume = eTag(reader.ReadString());
        flame.effect = eTag(reader.ReadString());
        for (float* f : {&flame.position.x, &flame.position.y, &flame.position.z, &flame.normal.x, &flame.normal.y,
                         &flame.normal.z})
            *f = reader.ReadFloat();
        flame.endTime = reader.ReadInteger();
        flame.evenLaw = reader.ReadInteger() != 0;
        if (int(m_flames.size()) < g_burnCount.value)
            m_flames.push_back(std::move(flame));
    } else {
        reader.RaiseError("eBurning", __LINE__, "Unknown burning block " + keyword);
    }
}

void eBurning::Save(eSDLWriter& writer, const eExtender*)
{
    // An entity put out with retry writes nothing, while one put out without it still has its flag
    // 1 to save.
    if (!m_lit && m_flag == 0 && m_flames.empty())
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("state");
    writer.WriteInteger(m_lit ? 1 : 0);
    writer.WriteInteger(m_endTime);
    writer.WriteInteger(m_flag);
    writer.Apply(eSDLWriter::BlockEnd);
    if (cause.kind != Scene::Stats::DamageNone) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("cause");
        cause.Write(writer);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    for (const eFlame& flame : m_flames) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("flame");
        writer.WriteString(flame.volume.Str());
        writer.WriteString(flame.effect.Str());
        for (float f : {flame.position.x, flame.position.y, flame.position.z, flame.normal.x, flame.normal.y,
                        flame.normal.z})
            writer.WriteFloat(f);
        writer.WriteInteger(flame.endTime);
        writer.WriteInteger(flame.evenLaw ? 1 : 0);
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

void RegisterBurning()
{
    g_burnCount.Register();
    // Must be the word BurningName holds, by which OfEntity looks the extender up.
    RegisterExtender(g_burning, "burning", &CreateBurning);
}

} // namespace Entity
