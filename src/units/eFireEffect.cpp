/*
 * Keeps a fire going for the time in its description and moves it with the entity it follows.
 * Registration ties the creator to TypeFire. Save and LoadBlock carry the start time in a block
 * beside the base effect's state.
 */
#include "units/eFireEffect.h"

#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"

namespace Damage {

namespace {

enum eKeyword : int32_t { KW_Started = 183 };
eSDLKeyword g_startedNode;

eEffect* CreateFire(const eEffectDesc& desc)
{
    return new eEffectFire(static_cast<const eEffectDescFire&>(desc));
}

} // namespace

void eEffectFire::Start()
{
    m_startTime = GetGameTime();
}

// The last unit of time still counts: started at 5000 with timeMs 1000, it returns true at 6000
// and false at 6001.
bool eEffectFire::Update()
{
    // Without a followed entity the position keeps its last value.
    if (eGameEntity* followed = m_desc.follow.Get())
        position = followed->GetPosition();
    // In 64 bits: a start long ago and a time near the int range never wrap.
    return int64_t(GetGameTime()) - int64_t(m_startTime) <= int64_t(m_desc.timeMs);
}

void eEffectFire::Save(eSDLWriter& writer, int mode)
{
    eEffect::Save(writer, mode);
    writer.PushKeywords(EffectKeywords());
    writer.OpenBlock(KW_Started);
    writer.WriteInteger(m_startTime);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.PopKeywords();
}

void eEffectFire::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == 0) {
        reader.PushKeywords(EffectKeywords());
        // Only peeked at, so a block of another kind is left unread for the base.
        const bool started = reader.Peek(SDL::kKeyword, KW_Started);
        if (started)
            reader.ReadKeyword();
        reader.PopKeywords();
        if (started) {
            m_startTime = reader.ReadInteger();
            return;
        }
    }
    eEffect::LoadBlock(phase, reader);
}

void RegisterFireModule()
{
    RegisterEffectKeyword(g_startedNode, "Started", KW_Started);
    RegisterEffectCreator(TypeFire, &CreateFire);
}

} // namespace Damage
