// Actors over the game-entity fixture: the actor module registered, parts
// that write down each call with the debug frame it ran in, a brain that
// records its resets, a game control with a selection list, and the
// interaction events actors raise.
#pragma once

#include "../entity/GameEntityFixture.h"
#include "core/eDebugStack.h"
#include "entity/interaction/eInteractionInfo.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eFsm.h"
#include "units/actor/eGameControlServices.h"
#include "SelectionListFake.h"
#include "units/eOrderComplex.h"
#include "units/eOrderSingle.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace ActorTest {

// One list for the whole program, shared by every part, order and control here, so its order is
// the order of calls across all of them. It outlives a test, which is why the fixture clears it.
inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// The innermost debug frame.
inline std::string TopFrame()
{
    const Core::eDebugStack* stack = Core::eDebugStack::Get();
    std::istringstream lines(stack->Dump());
    std::string line, last;
    // Reads as many lines of the dump as there are frames and keeps the last one; an empty stack
    // leaves an empty string.
    for (size_t i = 0; i < stack->Depth() && std::getline(lines, line); ++i)
        last = line;
    // Drops everything up to the first space: "2 brain" gives "brain". Without a space, find gives
    // npos, npos + 1 wraps to 0 and the whole line stays.
    return last.substr(last.find(' ') + 1);
}

inline void Note(const std::string& call)
{
    Calls().push_back(call);
}

// "event <name>", then what the info carries: the component's name, "=<data>", "'<name>'".
inline std::string EventText(const char* event, const Interaction::eInfo& info)
{
    // The info's flags decide which fields are read. An event "use" with component "door" and data
    // 2.0 gives "event use door =2", since %g drops trailing zeros.
    std::string text = std::string("event ") + event;
    if (info.flags & Interaction::eInfo::BitComponent)
        text += " " + info.componentName.Str();
    if (info.flags & Interaction::eInfo::BitData) {
        char number[32];
        std::snprintf(number, sizeof number, " =%g", double(info.data));
        text += number;
    }
    if (info.flags & Interaction::eInfo::BitName)
        text += " '" + info.name.Str() + "'";
    return text;
}

// None of the overrides calls eChassis: the chassis only notes its calls, keeps the last terrain
// kind and answers with places.
class eRecChassis : public Actor::eChassis
{
public:
    void Quant() override { Note("chs@" + TopFrame()); }
    void OnOwnerDestroyed() override { Note("chassis.detach"); }
    void OnIdentityChanged() override { Note("chassis.reset"); }
    void OnSimulationChanged(bool on) override { Note(std::string("chassis.simulated ") + (on ? "1" : "0")); }
    void OnMessage(int type, intptr_t a, intptr_t b) override
    {
        Note("chassis.notice " + std::to_string(type) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    void OnTerrainChanged(int kind) override
    {
        terrain = kind;
        Note("chassis.terrain " + std::to_string(kind));
    }
    // Leaves out unwritten even when it answers true, so the caller gets back the matrix it passed
    // in. Setting places to false plays a fit that fails.
    bool FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction) override
    {
        (void)out, (void)direction;
        Note("chassis.place" + std::string(position ? " at" : ""));
        return places;
    }
    void OnAreasChanged() override { Note("chassis.areas"); }
    bool places = true;
    int terrain = 0;
};

class eRecSensor : public Actor::eSensor
{
public:
    bool Quant() override
    {
        Note("sen@" + TopFrame());
        // Stays set until the test clears it, so every further Quant reports a change again.
        return changed;
    }
    void ClearSubjects() override { Note("sensor.clear"); }
    void RebindVisors() override { Note("sensor.rebind"); }
    bool changed = false;
};

class eRecWeaponry : public Actor::Weapon::eWeaponry
{
public:
    // Gives each weaponry one place from the start, "hand" on the bone "right_hand".
    eRecWeaponry() { AddPlace(eTag("hand")).linkBone = eTag("right_hand"); }
    void Quant() override { Note("wpn@" + TopFrame()); }
    void ResetPlaces() override { Note("weaponry.reset"); }
    void StopFiring() override { Note("weaponry.stop"); }
    bool RecheckPlaces() override
    {
        Note("weaponry.recheck");
        return false;
    }
};

// Quant, Reset and SetOperatable note the call and then run eBrain's own code, so orders really
// execute and their entries follow the brain's. Update and SetSimulated only note.
class eRecBrain : public Actor::eBrain
{
public:
    void Quant() override
    {
        Note("buq@" + TopFrame());
        eBrain::Quant();
    }
    void Update() override { Note("bup@" + TopFrame()); }
    void Reset(uint32_t mask) override
    {
        Note("brain.reset " + std::to_string(mask));
        eBrain::Reset(mask);
    }
    void SetSimulated(bool on) override { Note(std::string("brain.simulated ") + (on ? "1" : "0")); }
    void SetOperatable(bool on) override
    {
        Note(std::string("brain.operatable ") + (on ? "1" : "0"));
        eBrain::SetOperatable(on);
    }
    // Message 9 stores the zone point (non-virtual): nothing to note.
};

class eRecCover : public Actor::eCover
{
public:
    void Release() override { Note("cover.release"); }
};

// An order that counts its steps and says when it goes.
class eCountOrder : public eSingleOrder
{
public:
    // The default of 1000 steps makes an order that keeps running through an ordinary test.
    explicit eCountOrder(const char* name = "count", int steps = 1000) : m_name(name), m_steps(steps) {}
    ~eCountOrder() override { Note(std::string("order.delete ") + m_name); }
    const char* GetName() const override { return m_name; }
    // Its finish (phase 2) is noted as its release.
    int Process(int phase) override
    {
        if (phase == 2) {
            Note(std::string("order.release ") + m_name);
            return Done;
        }
        // Set from the first step on, so an order that is interrupted before it is done still gets
        // its phase 2 and notes its release.
        SetFlag(FlagNeedsFinish, true);
        Note(std::string("order.step ") + m_name + " " + std::to_string(phase));
        // With 2 steps the first call leaves 1 and answers Running, the second leaves 0 and
        // answers Done. The count isn't set back when an interrupted order starts over: it goes on
        // with the steps left.
        return --m_steps > 0 ? Running : Done;
    }

private:
    // Only the pointer is kept and the destructor still reads it, so the text must outlive the
    // order, as a string literal does.
    const char* m_name;
    int m_steps;
};

class eTestControl : public GameControl::eControl
{
public:
    eEntity* GetActiveEntity() const override { return active; }
    // Compares with examined and not with the selection list, which SelectEntity and InSelection
    // use: a test that needs both must set both.
    bool IsSelected(const eActor* actor) const override { return actor == examined; }
    SceneEditor::eSelectionAbstract& GetSelection() override { return selection; }
    bool SelectEntity(eEntity* entity, bool on) override { return selection.Set(entity, on); }
    bool InSelection(const eEntity* entity) const override { return selection.Contains(entity); }
    void DropManualControl(eActor& actor) override { Note("drop " + eEntity::GetDebugName(&actor)); }
    bool IsHighlightOn() const override { return highlight; }

    eEntity* active = nullptr;
    const eActor* examined = nullptr;
    ActorTest::eSelectionList selection;
    bool highlight = true;
};

// Registers the actor modules over the entity fixture and routes raised events into Calls(). It
// installs no control: a test that needs one sets its own, and TearDown clears the pointer.
class eActorFixture : public GameEntityTest::eFixture
{
protected:
    void SetUp() override
    {
        eFixture::SetUp();
        Actor::RegisterFsmModule();
        Actor::RegisterActorModule();
        // Cleared after the modules are registered, so a test starts without entries from earlier
        // tests or from the setup itself.
        Calls().clear();
        Actor::ActorServices().interactionRaised = [](eActor&, const char* event, uint8_t,
                                                      const Interaction::eInfo& info) { Note(EventText(event, info)); };
        Scene::ResetPlayers();
        Scene::SetPlayerCount(3);
        // A relation is set for one direction at a time, hence the pair: players 0 and 1 are
        // enemies both ways, while player 2 keeps what the reset gave.
        Scene::SetPlayerRelation(0, 1, Scene::RelationEnemy);
        Scene::SetPlayerRelation(1, 0, Scene::RelationEnemy);
        Scene::SetCurrentPlayer(0);
    }
    void TearDown() override
    {
        Actor::ControlServices().control = nullptr;
        // Assigning fresh services drops the hook set in SetUp, so later tests don't note events
        // through it.
        Actor::ActorServices() = Actor::eActorServices();
        Actor::ReleaseActorModule();
        Actor::ReleaseFsmModule();
        Scene::ResetPlayers();
        eFixture::TearDown();
    }

    // A plain actor with recording parts (the brain optional).
    eRefPtr<eActor> MakeActor(bool brain = true)
    {
        eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
        // Each call overwrites the fixture's part pointers, so a test with two actors must save
        // the first one's parts before making the second.
        actor->SetChassis(chassis = new eRecChassis());
        actor->SetSensor(sensor = new eRecSensor());
        actor->SetWeaponry(weaponry = new eRecWeaponry());
        actor->SetCover(cover = new eRecCover());
        // The parameter hides the member, hence this->. Without a brain the member keeps its old
        // value, null or an earlier actor's brain, and says nothing about this actor.
        if (brain)
            actor->SetBrain(this->brain = new eRecBrain());
        return actor;
    }

    // Borrowed pointers to the parts of the actor made last; they keep nothing alive and dangle
    // once a part is replaced or its actor freed.
    eRecChassis* chassis = nullptr;
    eRecSensor* sensor = nullptr;
    eRecWeaponry* weaponry = nullptr;
    eRecCover* cover = nullptr;
    eRecBrain* brain = nullptr;
};

} // namespace ActorTest
