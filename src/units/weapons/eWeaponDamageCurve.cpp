/*
 * Keeps one process-wide set of ballistic tables, the named damage curves and the damping table,
 * and fills it from a block-structured data file. A load empties the set, puts the unnamed default
 * curve in first and then lets each block replace or append points. Lookups scan the list in order
 * and hand out pointers into it, which stay good until the next Clear, and a load begins with one.
 */
#include "units/weapons/eWeaponDamageCurve.h"

#include "data/eSDLReader.h"

namespace {

struct eState
{
    // A deque: appending never moves the curves parameter sets point at.
    std::deque<eWeaponDamageCurve> curves;
    eTableFunction damping;
    bool loaded = false;
};

eState& State()
{
    static eState state;
    return state;
}

eWeaponDamageCurve* FindOwn(const eTag& name)
{
    for (eWeaponDamageCurve& curve : State().curves)
        if (curve.name == name)
            return &curve;
    return nullptr;
}

void FillDefault(eWeaponDamageCurve& curve)
{
    // Read linearly, these points give 0.8 at three quarters of the range, halfway between 0.9 and
    // 0.7.
    curve.points.Add(0.0f, 1.2f);
    curve.points.Add(0.5f, 0.9f);
    curve.points.Add(1.0f, 0.7f);
    curve.points.Add(2.0f, 0.0f);
    curve.points.Sort();
}

void AddDefaultCurve()
{
    FillDefault(State().curves.emplace_back());
}

} // namespace

void eWeaponDamageCurve::LoadData()
{
    eWeaponDamageCurves::Load();
}

void eWeaponDamageCurve::ReleaseData()
{
    eWeaponDamageCurves::Clear();
}

bool eWeaponDamageCurve::IsDataLoaded()
{
    return State().loaded;
}

void eWeaponDamageCurves::Load()
{
    eSDLReader reader(eWeaponDamageCurve::kDataFile, "ballistics");
    LoadFrom(reader);
}

void eWeaponDamageCurves::LoadFrom(eSDLReader& reader)
{
    Clear();
    AddDefaultCurve();
    eState& state = State();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = reader.ReadIdentifier(true);
        if (word == "curve") {
            const eTag name(reader.ReadString());
            eWeaponDamageCurve* curve = FindOwn(name);
            if (!curve) {
                curve = &state.curves.emplace_back();
                curve->name = name;
            }
            // A repeated block replaces the whole point list; nothing of the earlier points is
            // merged in.
            curve->points.Clear();
            curve->points.ReadPoints(reader);
            curve->points.Sort();
        } else if (word == "damping") {
            state.damping.Clear();
            state.damping.ReadPoints(reader);
            state.damping.Sort();
        } else {
            reader.RaiseError("eWeaponDamageCurve", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    // Set last: Clear has lowered it, so IsDataLoaded stays false while blocks are being read.
    state.loaded = true;
}

void eWeaponDamageCurves::Clear()
{
    eState& state = State();
    state.curves.clear();
    state.damping.Clear();
    state.loaded = false;
}

const eWeaponDamageCurve* eWeaponDamageCurves::Find(const eTag& name)
{
    return FindOwn(name);
}

const eWeaponDamageCurve& eWeaponDamageCurves::Default()
{
    if (const eWeaponDamageCurve* loaded = FindOwn(eTag()))
        return *loaded;
    // Built once and kept outside the shared state, so a reference to it survives every Clear.
    static const eWeaponDamageCurve builtIn = [] {
        eWeaponDamageCurve curve;
        FillDefault(curve);
        return curve;
    }();
    return builtIn;
}

const eTableFunction& eWeaponDamageCurves::Damping()
{
    return State().damping;
}

size_t eWeaponDamageCurves::Count()
{
    return State().curves.size();
}
