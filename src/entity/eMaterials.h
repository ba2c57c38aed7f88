// Surface materials: the named records of "/set/material.set" (signature
// "materials"), one block per material opening with its name, in one global
// table, plus a built-in default that is never in the table.
//
// This holds what the entities need of the table: the names, lookup, the
// default and the "Physics" block's "Friction" and "Restitution" that the
// contact solve reads; the other blocks (ricochet, damage marks, wounds,
// durability) are read by the damage module when it comes and are skipped
// here. The table is emptied and read again whenever the game's
// data sets load, so nothing keeps a pointer into it across a load: holders
// keep an eMaterialRef, which finds its material again after every reload
// (a name gone from the new table falls back to the default). Main thread.
#pragma once

#include "core/eTag.h"

#include <cstdint>
#include <memory>
#include <vector>

class eSDLReader;

namespace Entity {

class eMaterial
{
public:
    eTag name;
    // The "Physics" block: contact parameters (none given: a frictionless,
    // dead contact).
    float friction = 0.0f;
    float restitution = 0.0f;
};

class eMaterials
{
public:
    // One material per block, also for a repeated name.
    static void Load(eSDLReader& reader);
    // The first material of the name, or null.
    static const eMaterial* Find(const eTag& name);
    static const eMaterial* FindOrDefault(const eTag& name);
    static const eMaterial* GetDefault();
    // Deletes every material; the default stays.
    static void Clear();
    static const std::vector<std::unique_ptr<eMaterial>>& All();
    // Moves on with every load and clear: references re-resolve when it differs.
    static uint32_t Generation();
};

// Empties the table and reads "/set/material.set" into it; empties it.
void LoadMaterials();
void ClearMaterials();

// A reference to a material that survives reloads of the table: none, the
// built-in default, or a named material (looked up again after a reload).
class eMaterialRef
{
public:
    eMaterialRef() = default;
    static eMaterialRef Default();
    // Null: none. The default makes a default reference.
    static eMaterialRef To(const eMaterial* material);

    bool IsSet() const { return m_kind != KindNone; }
    bool IsDefault() const { return m_kind == KindDefault; }
    const eTag& GetName() const { return m_name; }
    // Null when none.
    const eMaterial* Get() const;
    bool operator==(const eMaterialRef& other) const { return m_kind == other.m_kind && m_name == other.m_name; }

private:
    enum eKind : uint8_t { KindNone, KindDefault, KindNamed };
    eKind m_kind = KindNone;
    eTag m_name;
    mutable const eMaterial* m_cached = nullptr;
    mutable uint32_t m_generation = 0;
};

} // namespace Entity
