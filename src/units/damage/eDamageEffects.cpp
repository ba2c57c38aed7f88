/*
 * Converts damage energy between units, builds effect descriptions from text, fires the cumulative
 * shot, and keeps the live effects with their saved state. An effect made by a registered creator
 * gets its cause and position, is started and then joins one global list, which owns a reference
 * to it until its Update returns false or the list is cleared. Creators, service hooks, keywords
 * and the last cumulative shot are shared state, set up by RegisterDamageModule and dropped by
 * ReleaseDamageModule. Registration has to come before effects are saved or loaded, since both use
 * the keyword table.
 */
#include "units/damage/eDamageEffects.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eTextHelpers.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/interaction/eTableFunction.h"
#include "entity/eGameEntity.h"
#include "geometry/trace/eTraceVolume.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eStuffBullet.h"
#include "units/weapons/eStuffWeaponBullet.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Damage {

namespace {

// Each factor is the raw energy held by one unit, so conversions multiply on the way to raw and
// divide on the way out. With these defaults one blast unit is 5 raw, which is 5 / 0.025 = 200
// health units.
Core::eConsoleVarFloat g_energyperprojective("g_energyperprojective", 1.0f, "raw damage energy of one projectile unit");
Core::eConsoleVarFloat g_energyperhealth("g_energyperhealth", 0.025f, "raw damage energy of one health unit");
Core::eConsoleVarFloat g_energyperblastwave("g_energyperblastwave", 5.0f, "raw damage energy of one blast unit");

// Descriptions give distances in metres, while positions and ranges here are in world units;
// kNearestRange is therefore one metre.
constexpr float kUnitsPerMetre = 20.0f;
constexpr float kNearestRange = 20.0f;
constexpr float kCumulativeSpeed = 50.0f;

// Both values must stay nonzero, because eEffect::LoadBlock uses 0 for "no keyword of ours".
enum eKeyword : int32_t { KW_Attack = 53, KW_Position };
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_attackNode, g_positionNode;

// Indexed by effect type; an empty slot means that no live effect can be made for that type.
eEffectCreator g_creators[5] = {};
eCumulativeDebug g_cumulativeDebug;
eProjectileServices g_projectiles;

// A unit that is neither raw nor one of the three scaled ones yields 0, so an energy that was
// never set counts as none.
float RawOf(int32_t unit, float value)
{
    if (unit == eEnergy::UnitRaw)
        return value;
    return unit >= 0 && unit <= eEnergy::UnitBlast ? value * EnergyFactor(unit) : 0.0f;
}

eEffect* CreateRegisteredEffect(const eEffectDesc& desc)
{
    // The range is tested before the slot is read, so an unknown type gives null instead of an
    // access outside the array.
    const int32_t type = desc.Kind();
    if (type < 0 || type >= int32_t(std::size(g_creators)) || !g_creators[type])
        return nullptr;
    return g_creators[type](desc);
}

void StartAndAdd(eEffect* effect, const Vector3& point, const Scene::Stats::eCause& cause)
{
    // Cause and position go in before Start, which may already work from them: a blast wave
    // gathers its targets around its centre there. The list takes over the caller's reference, so
    // the caller must not release the effect afterwards.
    effect->cause = cause;
    effect->position = point;
    effect->Start();
    AddEffect(effect);
}

eNearestEffect NearestForView(const Vector3& point, int32_t type)
{
    // With no effect in range the result keeps its defaults. Otherwise visual points into the
    // effect itself and is good only while that effect lives.
    eNearestEffect nearest;
    if (eEffect* effect = GetEffectList().FindNearest(point, type)) {
        nearest.radius = effect->GetDesc()->GetRadius();
        nearest.visual = &effect->visual;
    }
    return nearest;
}

float DistanceSquared(const Vector3& a, const Vector3& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// Linear between neighbouring points, the end values beyond the ends.
struct ePoint
{
    float x, y;
};
// The x values must rise from point to point for the interpolation to work. A blast of 2 lies
// halfway between 1 and 3 and so gives 0.25; anything from 10000 up gives 0.9.
constexpr ePoint kBlastHealth[] = {{0.0f, 0.0f},  {0.2f, 0.08f},  {0.5f, 0.15f},  {1.0f, 0.2f},
                                   {3.0f, 0.3f},  {10.0f, 0.5f},  {100.0f, 0.7f}, {10000.0f, 0.9f}};

} // namespace

// ---- energy

float EnergyFactor(int32_t unit)
{
    switch (unit) {
    case eEnergy::UnitProjective:
        return g_energyperprojective.value;
    case eEnergy::UnitHealth:
        return g_energyperhealth.value;
    case eEnergy::UnitBlast:
        return g_energyperblastwave.value;
    default:
        return 0.0f;
    }
}

// Every conversion passes through raw energy, so no pair of units needs its own factor. With the
// default factors, 10 projective units are 10 raw and come out as 10 / 0.025 = 400 health units.
float eEnergy::Get(int32_t wanted) const
{
    const float raw = RawOf(unit, value);
    if (wanted == UnitRaw)
        return raw;
    if (wanted < 0 || wanted > UnitBlast)
        return 0.0f;
    const float factor = EnergyFactor(wanted);
    // A unit switched off holds nothing, rather than inf or NaN.
    return factor != 0.0f ? raw / factor : 0.0f;
}

void eEnergy::Set(int32_t given, float amount)
{
    // The first Set fixes the unit; later ones replace the amount but convert it to that unit. An
    // energy held in health units and then set to 2 projective units holds 80 by the default
    // factors.
    if (unit == UnitNone) {
        unit = given;
        value = amount;
        return;
    }
    value = eEnergy(given, amount).Get(unit);
}

float GetBlastHealthFraction(float blast)
{
    // Built once, on the first call, and shared by all later ones.
    static const eTableFunction table = [] {
        eTableFunction points;
        for (const ePoint& p : kBlastHealth)
            points.Add(p.x, p.y);
        return points;
    }();
    return table.GetLinear(blast);
}

// ---- descriptions

eEffectDesc* ReadEffectDesc(eSDLReader& reader)
{
    // The type's name picks the class, and the new object then reads the rest of its own block.
    // The caller owns the returned description.
    const std::string name = reader.ReadIdentifier(true);
    eEffectDesc* desc = nullptr;
    switch (TypeFromName(name.c_str())) {
    case TypeBlastwave:
        desc = new eEffectDescBlastwave();
        break;
    case TypeFire:
        desc = new eEffectDescFire();
        break;
    case TypeCumulative:
        desc = new eEffectDescCumulative();
        break;
    case TypeNone:
        reader.RaiseError("eDamageEffect", __LINE__,
                          (Core::format("Unknown damage effect type \"%1%\"") % name).str());
    default:
        reader.RaiseError("eDamageEffect", __LINE__, (Core::format("Unsupported damage effect \"%1%\"") % name).str());
    }
    // Held while loading so that an exception from Load frees the description; release then hands
    // it to the caller.
    std::unique_ptr<eEffectDesc> held(desc);
    held->Load(reader);
    return held.release();
}

void eEffectDescCumulative::Load(eSDLReader& reader)
{
    // Each setting is a block of its own, in any order, and one left out keeps its present value.
    // A distance of 1.5 is stored as 30 world units.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = reader.ReadIdentifier(true);
        if (word == "distance")
            distance = reader.ReadFloat() * kUnitsPerMetre;
        else if (word == "damage")
            damage = reader.ReadFloat();
        else
            reader.RaiseError("eDamageCumulative", __LINE__, "unexpected token");
        reader.ReadBlockEnd();
    }
}

void eEffectDescCumulative::Apply(const Vector3& point, const Vector3& direction, const Scene::Stats::eCause& cause)
{
    // The shot borrows a launcher and a charge looked up by name. If either is absent or of
    // another class, a warning is logged and neither a shot nor a debug line results.
    auto* launcher = dynamic_cast<eStuffWeaponBullet*>(Stuff::FindStuff(std::string("cumulative_launcher")));
    auto* charge = dynamic_cast<eStuffBullet*>(Stuff::FindStuff(std::string("cumulative_charge")));
    if (!launcher || !charge) {
        Core::LogWarning("eDamageCumulative", __LINE__,
                         "no shot: \"cumulative_launcher\" must be a bullet weapon and \"cumulative_charge\" a bullet");
        return;
    }
    eStuffWeaponBullet::eStuffWeaponBulletParams* params = launcher->GetBulletParams(eTags::Empty());
    // The description's values are written into the launcher's parameters before the launch, which
    // receives them through shot.params. Damage counts as projective units, so the health figure
    // follows the console factors: 10 becomes 400 by default.
    params->aimRange = distance;
    params->projectileDamage = damage;
    params->healthDamage = eEnergy(eEnergy::UnitProjective, damage).Get(eEnergy::UnitHealth);

    eCumulativeShot shot;
    shot.shooter = cause.party.unit.Get();
    shot.charge = charge;
    shot.launcher = launcher;
    // The shot holds the address of the caller's cause, not a copy, so that object has to outlive
    // every use of the pointer.
    shot.cause = &cause;
    shot.params = params;
    shot.maxRange = distance;
    shot.start = point;
    shot.velocity = Vector3(direction.x * kCumulativeSpeed, direction.y * kCumulativeSpeed,
                            direction.z * kCumulativeSpeed);
    // While no launch hook is installed nothing is fired, yet the debug line below is still
    // recorded.
    if (g_projectiles.launch)
        g_projectiles.launch(shot);

    g_cumulativeDebug.start = point;
    // The end lies at the full distance only if direction has unit length; the velocity above
    // depends on that too.
    g_cumulativeDebug.end =
        Vector3(point.x + distance * direction.x, point.y + distance * direction.y, point.z + distance * direction.z);
    g_cumulativeDebug.fired = true;
}

// ---- effects

eEffect::eEffect() = default;
eEffect::~eEffect() = default;

void eEffect::Save(eSDLWriter& writer, int mode)
{
    // The base state comes first, then this class's blocks under its own keyword table.
    // PushKeywords and PopKeywords must stay paired, or the writer would go on using this table
    // for whatever follows.
    eResource::Save(writer, mode);
    writer.PushKeywords(g_keywords);
    // An effect without a cause writes no Attack block, and loading then leaves the cause as it
    // was constructed.
    if (cause.kind != 0) {
        writer.OpenBlock(KW_Attack);
        cause.Write(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.OpenBlock(KW_Position);
    // Exact: a loaded effect stands where the saved one stood, to the bit.
    writer.WriteFloatExact(position.x);
    writer.WriteFloatExact(position.y);
    writer.WriteFloatExact(position.z);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.PopKeywords();
}

void eEffect::LoadBlock(int phase, eSDLReader& reader)
{
    // Only phase 0 holds the blocks written by eEffect::Save; other phases belong to the base
    // class.
    if (phase != 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    reader.PushKeywords(g_keywords);
    // Peeking first leaves a foreign word unread, so the base class can still recognise it in the
    // default case. The table is popped before the switch, so cause.Read does not run with these
    // keywords on top.
    const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
    reader.PopKeywords();
    switch (keyword) {
    case KW_Attack:
        cause.Read(reader);
        break;
    case KW_Position:
        position.x = reader.ReadFloat();
        position.y = reader.ReadFloat();
        position.z = reader.ReadFloat();
        break;
    default:
        eResource::LoadBlock(phase, reader);
    }
}

// ---- the list

eEffectList& GetEffectList()
{
    static eEffectList list;
    return list;
}

void AddEffect(eEffect* effect)
{
    GetEffectList().Add(effect);
}

void eEffectList::Add(eEffect* effect)
{
    // Null is dropped here, which lets Clear skip the check for pending effects. During an update
    // new effects wait in m_pending, so the vector being walked never grows and a newcomer gets
    // its first Update in the next pass.
    if (!effect)
        return;
    (m_updating ? m_pending : m_effects).push_back(effect);
}

void eEffectList::EnterLoaded()
{
    for (eEffect* effect : m_effects)
        if (effect)
            effect->EnterLoaded();
}

void eEffectList::Update()
{
    // Survivors are packed towards the front while the walk goes on; kept never passes i, so no
    // unvisited slot is overwritten. If the second of three effects ends, the third moves to slot
    // 1 and the list shrinks to two.
    m_updating = true;
    size_t kept = 0;
    for (size_t i = 0; i < m_effects.size(); ++i) {
        eEffect* effect = m_effects[i];
        // The update may clear the list (the scene going away): the effect
        // lives until its call returns, and the walk ends with the list.
        effect->AddRef();
        const bool alive = effect->Update();
        // A shorter vector or another pointer in the slot means the list was cleared during the
        // call. Clear has already given up the list's reference, so only the one taken above is
        // released.
        if (i >= m_effects.size() || m_effects[i] != effect) {
            effect->Release();
            break;
        }
        effect->Release();
        // A slot left behind is emptied at once: what the later updates
        // walk (FindNearest, a Clear) meets neither an ended effect nor a
        // moved one twice.
        m_effects[i] = nullptr;
        if (alive)
            m_effects[kept++] = effect;
        else
            effect->Release();
    }
    // After a Clear during the walk, kept can exceed the size; the minimum keeps resize from
    // refilling the list with null slots.
    m_effects.resize(std::min(kept, m_effects.size()));
    // Pending effects join only after the packing, behind the survivors and in the order they were
    // added.
    m_effects.insert(m_effects.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
    m_updating = false;
}

void eEffectList::Clear()
{
    std::vector<eEffect*> effects, pending;
    // Both vectors are emptied before anything is released, so code run by a destructor finds an
    // empty list and not half-released entries. It also lets Update notice the clearing.
    effects.swap(m_effects);
    pending.swap(m_pending);
    for (eEffect* effect : effects) {
        // Slots are null when the clearing happens in the middle of an update.
        if (!effect)
            continue;
        // Marked before the release, since another holder, such as Update's own reference, may
        // keep the effect alive for a while.
        effect->MarkWithdrawn();
        effect->Release();
    }
    for (eEffect* effect : pending) {
        effect->MarkWithdrawn();
        effect->Release();
    }
}

void eEffectList::Reserve()
{
    m_effects.reserve(kReserved);
}

eEffect* eEffectList::FindNearest(const Vector3& point, int32_t type) const
{
    eEffect* best = nullptr;
    // Squared distances spare the root. The bound starts at 20 * 20 = 400 and the test is strict,
    // so an effect exactly 20 units away is not found, and of two equally near the earlier one
    // wins. Pending effects are not searched.
    float bestDistance = kNearestRange * kNearestRange;
    for (eEffect* effect : m_effects) {
        // While the list updates, the slots of ended effects are empty.
        const eEffectDesc* desc = effect ? effect->GetDesc() : nullptr;
        if (!desc || desc->Kind() != type)
            continue;
        const float distance = DistanceSquared(effect->position, point);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = effect;
        }
    }
    return best;
}

void eEffectList::Write(eSDLWriter& writer) const
{
    // Each effect becomes two blocks, its type name with the description and then "data" with the
    // live state. Read relies on this order. Effects whose type has no name are left out.
    for (eEffect* effect : m_effects) {
        const eEffectDesc* desc = effect ? effect->GetDesc() : nullptr;
        const char* name = desc ? TypeName(desc->Kind()) : nullptr;
        if (!name)
            continue;
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord(name);
        desc->Save(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("data");
        effect->Save(writer, 0);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

void eEffectList::Read(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        std::unique_ptr<eEffectDesc> desc(ReadEffectDesc(reader));
        // Adopt takes the reference that CreateEffect returns without adding one, and Detach below
        // passes it on to the list. The description is freed at the end of each turn, so an effect
        // needs its own copy, as eEffectBlastwave has in m_desc.
        eRefPtr<eEffect> effect = eRefPtr<eEffect>::Adopt(desc->CreateEffect());
        reader.ReadBlockEnd();
        reader.ReadBlockStart();
        if (reader.ReadIdentifier(true) != "data")
            reader.RaiseError("edamage", __LINE__, "unexpected token");
        if (!effect) {
            // No live class for the type here: the saved state has nowhere to go.
            reader.RaiseError("edamage", __LINE__,
                              (Core::format("Unsupported damage effect \"%1%\"") % desc->GetText()).str());
        }
        // Start is not called on a loaded effect; its state comes from the data block instead.
        effect->Load(reader);
        reader.ReadBlockEnd();
        Add(effect.Detach());
    }
}

void eEffectList::DebugDraw(TraceVolume::eLineSink& lines) const
{
    for (eEffect* effect : m_effects)
        if (effect)
            effect->DebugDraw(lines);
    // The last cumulative shot is kept after it was fired, so it is drawn on every call until the
    // record is reset.
    if (!g_cumulativeDebug.fired)
        return;
    constexpr uint32_t kColour = 0xffff0000u;
    lines.AddLine(g_cumulativeDebug.start, g_cumulativeDebug.end, kColour);
    constexpr int kSegments = 16;
    constexpr float kRadius = 2.0f;
    const Vector3& c = g_cumulativeDebug.start;
    // A flat circle around the shot's start, in steps of 22.5 degrees; the last segment ends at
    // the full turn and closes it.
    for (int i = 0; i < kSegments; ++i) {
        const float a = 6.2831853f * float(i) / kSegments, b = 6.2831853f * float(i + 1) / kSegments;
        lines.AddLine(Vector3(c.x + kRadius * std::cos(a), c.y + kRadius * std::sin(a), c.z),
                      Vector3(c.x + kRadius * std::cos(b), c.y + kRadius * std::sin(b), c.z), kColour);
    }
}

void RegisterEffectCreator(int32_t type, eEffectCreator creator)
{
    // A type outside the table is ignored without a report; registering a type again replaces its
    // creator.
    if (type >= 0 && type < int32_t(std::size(g_creators)))
        g_creators[type] = creator;
}

const eSDLKeyword* EffectKeywords()
{
    // Null until RegisterDamageModule has filled the table.
    return g_keywords;
}

eCumulativeDebug& CumulativeDebug()
{
    return g_cumulativeDebug;
}

eProjectileServices& ProjectileServices()
{
    return g_projectiles;
}

void RegisterDamageModule()
{
    eSDLKeyword::Register(g_attackNode, g_keywords, "Attack", KW_Attack);
    eSDLKeyword::Register(g_positionNode, g_keywords, "Position", KW_Position);
    g_energyperprojective.Register();
    g_energyperhealth.Register();
    g_energyperblastwave.Register();
    // These hooks let other code create, start and find effects without calling this namespace's
    // private functions. Creation still returns null for a type until its creator is registered.
    EffectServices().createEffect = &CreateRegisteredEffect;
    EffectServices().startEffect = &StartAndAdd;
    EffectServices().findNearest = &NearestForView;
}

void ReleaseDamageModule()
{
    // The effects go first, while the services and keywords they may use as they end are still in
    // place.
    GetEffectList().Clear();
    ResetEffectServices();
    for (eEffectCreator& creator : g_creators)
        creator = nullptr;
    g_cumulativeDebug = eCumulativeDebug();
    g_projectiles = eProjectileServices();
    eSDLKeyword::Release(g_keywords);
}

} // namespace Damage
