// The player actions: what a click means for the selected units. One
// long-lived, counted object per action, in one registry, found by name or
// by its one-byte index (commands carry the index).
//
// LoadActions (the interface start-up step) rebuilds the registry: the 38
// built-in kinds in their fixed order (indexes 0 to 37 never move), then
// every "/interface/action/*.set" file in the repository's order: a file
// named after a registered action configures it (cursor, button, flags);
// any other name makes a custom action (eCustom) of that name, taking the
// indexes from 38 on. An index past 255 cannot travel in a command: it
// is a fatal error naming the file. Holders of actions keep a counted
// reference (eActionRef) or find them again by name, so a rebuilt registry
// leaves nothing dangling. PickAction chooses the context action under the
// mouse; it always answers, "none" being its last answer. Kinds that other
// parts of the game fill keep the base behaviour here. Main thread.
#pragma once

#include "core/eReferenced.h"
#include "core/eTag.h"
#include "core/eTags.h"
#include "core/eVector.h"
#include "entity/eAnchor.h"
#include "io/resource/eResource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class eActor;
class eOrder;
class eSkeleton;
class eEntity;
class eSDLKeyword;
class eSprite;
class eSDLReader;
namespace Order {
class eCustomActionOrder;
}

namespace Interface::Action {

// What the mouse points at: the anchor and the mouse ray.
struct eTarget
{
    eAnchor anchor;
    Vector3 rayStart{0.0f, 0.0f, 0.0f};
    Vector3 rayEnd{0.0f, 0.0f, 0.0f};
};

// What a dragged action shows before it is given.
struct ePreview
{
    std::string definition;
    std::vector<Vector3> points;
    float angle = 0.0f;
    // The points drawn, 0 for all.
    int32_t count = 0;
    // The bone tree drawn at each point and the name it was made from.
    std::shared_ptr<eSkeleton> model;
    std::string modelName;
    void Clear() { *this = ePreview(); }
};

enum eFlag : uint8_t {
    FlagNeverInterrupt = 0x01,
    FlagSingleUnit = 0x02,
    FlagRequireSelect = 0x04,
    FlagItemInHand = 0x08,
    FlagNotifySelect = 0x10,
    FlagNotifyDoubleClick = 0x20,
    FlagShowCount = 0x40,
    FlagAimEntities = 0x80,
};
enum eAimFlag : uint8_t {
    AimCreatureOnly = 0x01,
    AimRayTrace = 0x02,
    AimStickToEnemy = 0x04,
    AimDoubleClickAction = 0x08,
    AimAbleDrag = 0x10,
};
enum eModifier : uint8_t { ModShift = 0x01, ModAlt = 0x02, ModDoubleClick = 0x04, ModLocal = 0x08 };

class eGeneric : public eResource
{
public:
    // Appends itself to the registry with the next index.
    eGeneric();
    ~eGeneric() override;

    void LoadBlock(int phase, eSDLReader& reader) override;

    virtual bool AcceptsTarget(const eTarget& target) const;
    virtual bool IsUsableBy(eActor* unit) const;
    virtual bool IsAvailableFor(eActor* unit) const;
    virtual bool CanPerform(uint8_t player, eActor* unit, const eTarget& target) const;
    virtual void Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay);
    virtual void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers);
    virtual void PerformInstant(const std::vector<eActor*>& units);
    virtual void PerformOnDoubleClick(const std::vector<eActor*>& units);
    virtual int32_t GetCount(const std::vector<eActor*>& units) const;
    virtual void FillPreview(ePreview& preview, const std::vector<eActor*>& units, const eTarget& target,
                             uint8_t modifiers) const;
    // The cursor picture; the second one for state 1 when one was given.
    virtual eSprite* GetCursor(int state = 0);

    const eTag& GetName() const { return m_name; }
    void SetName(const eTag& name) { m_name = name; }
    uint8_t GetIndex() const { return m_index; }
    uint8_t GetFlags() const { return m_flags; }
    void SetFlag(uint8_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    uint8_t GetAimFlags() const { return m_aimFlags; }
    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    bool HasAimFlag(uint8_t flag) const { return (m_aimFlags & flag) != 0; }
    const std::string& GetCursorName() const { return m_cursor; }
    const std::string& GetButton() const { return m_button; }
    const std::string& GetFx() const { return m_fx; }
    const eTags& GetItems() const { return m_items; }
    int32_t hotKey = 0;
    int32_t shownCount = 0;

    static constexpr uint8_t kInitialFlags = 0x08;

protected:
    std::string m_cursor;
    std::string m_secondCursor;
    eSprite* m_cursorSprite = nullptr;
    eSprite* m_secondCursorSprite = nullptr;
    std::string m_button;
    std::string m_fx;
    eTags m_items;
    uint8_t m_flags = kInitialFlags;
    uint8_t m_aimFlags = 0;
    eTag m_name;
    uint8_t m_index = 0;
};

// Carried out by one chosen member of the selection (all with "apply_to_all").
class eActionSquad : public eGeneric
{
public:
    void LoadBlock(int phase, eSDLReader& reader) override;
    bool IsAvailableFor(eActor* unit) const override;
    bool CanPerform(uint8_t player, eActor* unit, const eTarget& target) const override;
    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers) override;
    int32_t GetCount(const std::vector<eActor*>& units) const override;

    virtual bool IsUnitAble(eActor* unit) const;
    virtual bool IsFallbackUnit(eActor* unit) const;
    virtual int32_t CountItems(eActor* unit) const;
    eActor* SoleAbleUnit(const std::vector<eActor*>& units) const;
    eActor* NearestAbleUnit(const std::vector<eActor*>& units, const Vector3& point, const eEntity* excluded) const;

    uint8_t applyToAll = 0;
    uint8_t ableVehicle = 0;

protected:
    bool IsAble(eActor* unit) const;
};

// An action whose targets and steps come from its file: "target" says what
// it accepts, "instructions" what a unit does (run by eCustomActionOrder),
// "instant" what runs at once on the sole able unit. Built-in kinds derive
// from it to add their end-of-list work.
class eCustom : public eActionSquad
{
public:
    class eInstruction
    {
    public:
        virtual ~eInstruction() = default;
        virtual void Load(eSDLReader& reader) { (void)reader; }
        virtual bool IsValid() const { return true; }
        // The order is null for the instant list.
        virtual bool Execute(eCustom& action, Order::eCustomActionOrder* order, eActor* unit, const eTarget& target)
        {
            (void)action, (void)order, (void)unit, (void)target;
            return true;
        }
        // Kinds that act on their order cannot run from the instant list.
        virtual bool NeedsOrder() const { return false; }
        uint8_t noCheck = 0;
    };
    class eInstructions
    {
    public:
        eInstructions() = default;
        eInstructions(const eInstructions&) = delete;
        eInstructions& operator=(const eInstructions&) = delete;
        virtual ~eInstructions() { Clear(); }
        // Instruction blocks while a brace follows; "nocheck" only when
        // asked (nested lists do not know it).
        virtual void Load(eSDLReader& reader, bool withNoCheck = true);
        void Clear();
        std::vector<eInstruction*> list;
        // Refuses order-bound kinds while reading.
        bool instant = false;
    };
    struct eTargetRule
    {
        uint8_t ground = 0;
        uint8_t entity = 1;
        uint8_t present = 0;
        eTags tags;
        eTag volume;
        uint16_t abilities = 0;
    };

    void LoadBlock(int phase, eSDLReader& reader) override;
    bool AcceptsTarget(const eTarget& target) const override;
    bool CanPerform(uint8_t player, eActor* unit, const eTarget& target) const override;
    void Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay) override;
    void PerformInstant(const std::vector<eActor*>& units) override;
    virtual void OnInstructionsDone(Order::eCustomActionOrder& order, eActor* unit, const eTarget& target)
    {
        (void)order, (void)unit, (void)target;
    }

    const eInstructions& GetInstructions() const { return m_instructions; }
    const eInstructions& GetInstant() const { return m_instant; }
    const eTargetRule& GetTargetRule() const { return m_target; }

protected:
    eInstructions m_instructions;
    eTargetRule m_target;
    eInstructions m_instant;
};

// A new instruction of the named kind (case-insensitive), or null.
eCustom::eInstruction* FindInstruction(const std::string& name);
// The kind names in registration order.
const std::vector<std::string>& InstructionNames();
// The mission command "action" finds a custom action by name here.
eCustom* FindCustomAction(const eTag& name);

// Bumped by every load and release of the registry: a holder that looked
// actions up in an older one finds them again by name.
uint32_t RegistryGeneration();

// A counted hold on an action.
class eActionRef
{
public:
    eActionRef() = default;
    eActionRef(eGeneric* action) { Reset(action); }
    eActionRef(const eActionRef& other) { Reset(other.m_action); }
    eActionRef& operator=(const eActionRef& other)
    {
        Reset(other.m_action);
        return *this;
    }
    eActionRef& operator=(eGeneric* action)
    {
        Reset(action);
        return *this;
    }
    ~eActionRef() { Reset(nullptr); }
    void Reset(eGeneric* action);
    eGeneric* Get() const { return m_action; }
    eGeneric* operator->() const { return m_action; }
    explicit operator bool() const { return m_action != nullptr; }
    bool operator==(const eGeneric* action) const { return m_action == action; }

private:
    eGeneric* m_action = nullptr;
};

// A counted hold that follows a rebuilt registry: read after the registry's
// generation moved, it holds the new registry's action of the same name, or
// nothing when the new one has none (the old action is let go either way).
class eFollowingRef
{
public:
    eFollowingRef() = default;
    eFollowingRef(eGeneric* action) { *this = action; }
    eFollowingRef& operator=(eGeneric* action)
    {
        m_ref = action;
        m_generation = RegistryGeneration();
        return *this;
    }
    eGeneric* Get() const;
    eGeneric* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const eGeneric* action) const { return Get() == action; }

private:
    mutable eActionRef m_ref;
    mutable uint32_t m_generation = 0;
};

// ---- the registry
void LoadActions();
void ReleaseActions();
// The registered words of an action's description (those of the squad-aware
// actions apart); made on first use, registered with the interface commands.
const eSDLKeyword* GenericKeywords();
const eSDLKeyword* ActionSquadKeywords();
const eSDLKeyword* CustomKeywords();
void RegisterActionKeywords();
void ReleaseActionKeywords();
// A block's first word is read once for all the kinds the block passes
// through (each kind looks it up in its own words, the most derived
// first): the first kind to ask reads it; a kind that knows it takes it;
// when none does, the word goes back unread for the resource base. The
// kinds' words are told apart by their numbers, so the word is looked up
// once, in the custom, squad and generic words together.
struct eBlockWord
{
    bool identifier = false;
    std::string_view text;
    int32_t id = 0; // its number among those words, 0 for none
};
eBlockWord BlockWord(eSDLReader& reader);
void TakeBlockWord();
void ReturnBlockWord(eSDLReader& reader);
eGeneric* FindAction(const eTag& name);
eGeneric* FindAction(const char* name);
eGeneric* FindActionByIndex(uint8_t index);
eGeneric* FindUseAction();
size_t ActionCount();
eGeneric* ActionAt(size_t index);
// The built-in kinds in their creation order.
const char* const* BuiltInActionNames();
constexpr size_t kBuiltInActions = 38;
constexpr size_t kMaximumActions = 256;

void CollectActions(std::vector<eGeneric*>& list, eActor* unit);
eGeneric* PickAction(const eTarget& target, const std::vector<eGeneric*>& candidates, bool noTargetActions);
std::vector<eActor*> ExpandToSquad(const std::vector<eActor*>& units);
// The movement order of a click: a straight move for a double click, else
// an advance (the unit may fight on the way). Shared by move, cover and attack.
eOrder* MoveOrAdvance(uint8_t modifiers, const Vector3& point);
// The unit's own chassis takes the pace: a double click stands him up and
// runs; a chassis not bound to the unit keeps its pace.
void SetMovePace(eActor& unit, uint8_t modifiers);
// A soldier's running bazooka reload, or his self-treatment, ends at its next step.
void EndReloading(eActor& unit);
void EndSelfTreatment(eActor& unit);

// The controller's view the picker and the kinds need: the active entity
// and the selection's units (installed by the player controller).
struct eControllerView
{
    eActor* (*activeEntity)() = nullptr;
    std::vector<eEntity*> (*selection)() = nullptr;
};
eControllerView& ControllerView();

// The "select", "disable" and "reinforce" actions run at once, locally.
bool RunsAtOnce(int index);
// The control command's action code: value 1 the on-select notification,
// 2 the double-click one, else the effect and Perform with the acting
// player set to the issuer meanwhile.
void RunControlAction(int index, const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers,
                      uint8_t value, bool local, uint8_t issuer, uint8_t& actingPlayer);

} // namespace Interface::Action
