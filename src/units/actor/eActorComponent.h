// Breakable components of an actor: a track, an engine, a turret.
//
// The description (eComponentGeneric) is shared by every actor of one
// definition; each actor holds one entry per component with its state
// (0 whole, 1 broken, 2 destroyed), its repair time left and two flag bits
// (0 the repair code's, 1 the view must be rebuilt). A state change raises
// "break" or "repair" on the actor (whole to destroyed passes through
// broken, so "break" comes twice) and marks the view; the actor's next step
// rebuilds it: the component's bones (those whose "id" parameter names it)
// take the mesh views of the same bones in the definition D (whole), D_x
// (broken) or D_xx (destroyed), and its volumes the counterparts' shapes. A
// missing sibling definition or bone keeps the current look (the latter
// with a warning). Main thread, inside quants.
#pragma once

#include "core/eReferenced.h"
#include "core/eTag.h"
#include "core/eTags.h"

#include <cstdint>
#include <string>

class eActor;
class eEntity;
class eSDLReader;
class eSDLWriter;
class eSprite;

class eSDLKeyword;

namespace Interaction {
class eInfo;
}

namespace Actor {

struct eComponent;

class eComponentGeneric : public eReferenced
{
public:
    enum eState : uint8_t { StateWork = 0, StateBroken = 1, StateDestroyed = 2 };

    explicit eComponentGeneric(const eTag& name);
    ~eComponentGeneric() override;

    const eTag& GetName() const { return names.IsEmpty() ? eTag::Empty() : names[0]; }

    // The hit information, when given, goes with the events raised.
    static void SetState(eComponent& entry, uint8_t state, const Interaction::eInfo* hit = nullptr);
    static void ApplyState(eComponent& entry, uint8_t state, const Interaction::eInfo* hit = nullptr);
    static void UpdateView(eComponent& entry);
    static void Load(eComponent& entry, eSDLReader& reader);
    static void Save(const eComponent& entry, eSDLWriter& writer, const eComponent* prototype);
    // The unit panel's picture: folder + name + ".mtl", looked up once.
    static eSprite* GetMaterialView(eComponent& entry, const eEntity* entity, const std::string& folder);
    // A damage report for the component while its unit is shown to the
    // local player and it is whole, or at once when broken is set; source
    // is the tag set of what caused it.
    static void ReportChange(const eTags& source, eComponent& entry, bool broken);

    // "work", "broken", "destroyed"; -1 for another word.
    static int StateFromName(const std::string& name);
    static const char* StateName(int state);

    eTags names;
    int32_t repairTime = 0;
    bool viewLookedUp = false;
    eSprite* materialView = nullptr;
};

struct eComponent
{
    enum eFlag : uint8_t { FlagRepair = 0x1, FlagViewDirty = 0x2 };

    eComponent(eComponentGeneric* description, eActor* owner);
    ~eComponent();
    eComponent(const eComponent&) = delete;
    eComponent& operator=(const eComponent&) = delete;

    const eTag& GetName() const { return description->GetName(); }

    eRefPtr<eComponentGeneric> description;
    eActor* owner;
    int32_t repairTimeLeft = 0;
    uint8_t state = 0;
    uint8_t flags = 0;
};

// The component keyword list (ids 42 to 45) and "dbg_componentView".
void RegisterComponentModule();
const eSDLKeyword* ComponentKeywords();
void ReleaseComponentModule();

} // namespace Actor
