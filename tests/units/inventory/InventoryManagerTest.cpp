// The inventory manager and the machinery of operations, driven by small
// test operations whose parameters say what they do (tag, blocking, claim,
// quants to wait, child, fail) and which write their Step and Finish calls
// into one log: ids and results, blocking heads, the run without an
// inventory, the finishing quant, cancels, children, the pass cap; then the
// manager's text form, its copy, its saved-game output and checksum bytes.
#include "InventoryTestSupport.h"

#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "units/inventory/eInventoryManager.h"
#include "units/extenders/eStuffExtender.h"

#include <gtest/gtest.h>

using namespace InventoryTest;
using Inventory::eLocation;
using Inventory::eManager;
using Inventory::eOperation;

namespace {

// One log shared by all test operations. The running operations are made by New from the
// prototypes, so a test has no chance to hand them a log of its own.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// The first Step runs in phase 1: it reads the parameters, starts the child if one is named and
// goes to phase 2. The later ones count the quants down and then end the operation. Tests read the
// order of calls from the log.
class eTestOp : public eOperation
{
public:
    eOperation* New() const override { return new eTestOp(); }
    const char* GetName() const override { return "TestOp"; }
    bool IsBlocking() const override { return GetParameter("blocking") != nullptr; }
    void Step() override
    {
        Log().push_back(Tag() + ":step");
        if (phase == 1) {
            // An operation gets its Finish call only once finishDue is set; without "claim" the
            // log shows steps alone.
            if (GetParameter("claim"))
                finishDue = true;
            const char* quants = GetParameter("quants");
            m_left = quants ? std::atoi(quants) : 0;
            if (const char* child = GetParameter("child"))
                StartChild(child, {}, {});
            // The change of phase brings another Step in the same quant. A new operation therefore
            // logs two steps in its first quant, the second of them already in phase 2.
            phase = 2;
            return;
        }
        // With quants=1 the second Step of the first quant finds 1 and waits; the Step of the next
        // quant finds 0 and ends the operation. With no quants given it ends in its first quant.
        if (m_left-- > 0)
            return;
        if (GetParameter("fail"))
            Fail();
        else
            Done();
    }
    void Finish() override { Log().push_back(Tag() + ":finish"); }
    std::string Tag() const { return GetParameter("tag") ? GetParameter("tag") : "op"; }

private:
    int m_left = 0;
};

// Claims, waits "childquants" quants, then ends.
class eTestChild : public eOperation
{
public:
    eOperation* New() const override { return new eTestChild(); }
    const char* GetName() const override { return "TestChild"; }
    void Step() override
    {
        Log().push_back("child:step");
        if (phase == 1) {
            finishDue = true;
            // The tests write this among the parent's parameters, which the child can read as
            // well.
            const char* quants = GetParameter("childquants");
            m_left = quants ? std::atoi(quants) : 0;
            phase = 2;
            return;
        }
        if (m_left-- > 0)
            return;
        Done();
    }
    void Finish() override { Log().push_back("child:finish"); }

private:
    // Counted like the quants of the parent operation: 0 lets the child end in the quant it was
    // started in.
    int m_left = 0;
};

// Never settles: every Step changes the phase.
class eTestLoop : public eOperation
{
public:
    eOperation* New() const override { return new eTestLoop(); }
    const char* GetName() const override { return "TestLoop"; }
    void Step() override
    {
        ++steps;
        // Switches between 1 and 2, so there is always a changed phase that calls for another
        // Step.
        phase = phase == 1 ? 2 : 1;
    }
    // Static because the steps are made by a copy that the manager owns and deletes. The fixture
    // sets it back to 0 before each test.
    static inline int steps = 0;
};

// Queues a "TestOp" tagged "late" on its own actor while the queue runs.
class eTestSpawner : public eOperation
{
public:
    eOperation* New() const override { return new eTestSpawner(); }
    const char* GetName() const override { return "TestSpawner"; }
    void Step() override
    {
        Log().push_back("spawner:step");
        eRefPtr<Inventory::eParams> late = eRefPtr<Inventory::eParams>::Adopt(new Inventory::eParams());
        eParameters::SetValue(late->Get(eTag("tag")), "late");
        int id = -1;
        // Adds to the queue that is being run at this moment, so the manager's pass must bear a
        // queue that grows under it. The new id is not needed and is dropped.
        eManager::OfEntity(actor)->Enqueue(id, Create("TestOp", actor, {}, {}, late.Get()));
        Done();
    }
};

// Claims, then takes its actor out of the world while it runs.
class eTestDestroyer : public eOperation
{
public:
    eOperation* New() const override { return new eTestDestroyer(); }
    const char* GetName() const override { return "TestDestroyer"; }
    void Step() override
    {
        // The Step that follows the change of phase has nothing left to do, and the actor must not
        // be destroyed twice.
        if (phase != 1)
            return;
        Log().push_back("destroyer:step");
        finishDue = true;
        // The manager empties its queue during this call, while this very operation is still in
        // its Step. The operation has to stay alive until the Step returns, because its phase is
        // written below.
        actor->Destroy(0);
        actor->Finalize();
        phase = 2;
    }
    void Finish() override { Log().push_back("destroyer:finish"); }
};

// Prototypes and records are static objects, so they outlive every fixture that registers them.
eTestOp g_testOp;
eTestChild g_testChild;
eTestLoop g_testLoop;
eTestSpawner g_testSpawner;
eTestDestroyer g_testDestroyer;
// One record for each prototype; the size has to grow along with the list in SetUp.
Inventory::eOperationRegistration g_records[5];

class InventoryManager : public eInventoryFixture
{
protected:
    void SetUp() override
    {
        eInventoryFixture::SetUp();
        // The real manager answers, not the fixture's stand-in.
        Inventory::RegisterManagerModule();
        Entity::RegisterStuffExtender();
        eOperation* prototypes[] = {&g_testOp, &g_testChild, &g_testLoop, &g_testSpawner, &g_testDestroyer};
        for (size_t i = 0; i < std::size(prototypes); ++i)
            Inventory::RegisterOperation(g_records[i], prototypes[i]->GetName(), prototypes[i]);
        // Log and counter are static and would carry over from the test before.
        Log().clear();
        eTestLoop::steps = 0;
        soldier = Soldier();
        manager = static_cast<eManager*>(soldier->GetOrCreateExtender(eTag("inventory")));
    }
    void TearDown() override
    {
        // The manager belongs to the soldier, so the plain pointer is cleared before he is let go.
        manager = nullptr;
        soldier.Reset();
        eInventoryFixture::TearDown();
    }

    // "a=1 b=2": the parameters of a test operation.
    static eRefPtr<Inventory::eParams> Params(const std::string& text)
    {
        eRefPtr<Inventory::eParams> made = eRefPtr<Inventory::eParams>::Adopt(new Inventory::eParams());
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find(' ', at);
            // The last pair has no space after it and runs to the end of the text. For "tag=a
            // claim" the pairs are "tag=a" and "claim"; an empty text gives an empty set.
            if (end == std::string::npos)
                end = text.size();
            const std::string pair = text.substr(at, end - at);
            const size_t eq = pair.find('=');
            // A word without "=" is stored under its whole name with the value "1". This is enough
            // for switches such as blocking, claim and fail, which are only tested for being
            // there.
            eParameters::SetValue(made->Get(eTag(pair.substr(0, eq))),
                                  eq == std::string::npos ? "1" : pair.substr(eq + 1).c_str());
            at = end + 1;
        }
        return made;
    }
    // Queues an operation for the soldier and returns its id, or -1 when no operation has that
    // name.
    int Queue(const std::string& parameters, const char* name = "TestOp")
    {
        int id = -1;
        manager->Enqueue(id, eOperation::Create(name, soldier.Get(), {}, {}, Params(parameters).Get()));
        return id;
    }
    // Stands for one quant of the game: the manager gets the same event that the running scene
    // would send.
    void Quant() { soldier->NotifyExtenders(eGameEntity::EventQuant); }

    eRefPtr<eGameEntity> soldier;
    eManager* manager = nullptr;
};

} // namespace

TEST_F(InventoryManager, IdsGrowByOneAndARemovedIdIsNeverGivenAgain)
{
    EXPECT_EQ(Queue("tag=a quants=9"), 0);
    EXPECT_EQ(Queue("tag=b quants=9"), 1);
    EXPECT_TRUE(soldier->HasFlag(eEntity::FlagQuantWanted));
    // Only ids 0 and 1 have been given by now. The next one is 2 and not the freed 0, so whoever
    // still holds 0 cannot mistake a new operation for the old one.
    manager->RemoveOperation(0);
    EXPECT_EQ(Queue("tag=c quants=9"), 2);
    EXPECT_TRUE(Inventory::IsOperationDone(soldier.Get(), 0));
    EXPECT_FALSE(Inventory::IsOperationDone(soldier.Get(), 1));
    // A removed operation counts as done but failed. An id that was never given, such as 7 or -1,
    // is unknown instead.
    EXPECT_EQ(Inventory::GetOperationResult(soldier.Get(), 0), Inventory::ResultFailed);
    EXPECT_EQ(Inventory::GetOperationResult(soldier.Get(), 1), Inventory::ResultRunning);
    EXPECT_EQ(Inventory::GetOperationResult(soldier.Get(), 7), Inventory::ResultUnknown);
    EXPECT_EQ(Inventory::GetOperationResult(soldier.Get(), -1), Inventory::ResultUnknown);
    // An unknown name gives no operation and the id -1.
    EXPECT_EQ(Queue("tag=d", "AddItem"), -1);
}

TEST_F(InventoryManager, AResultTellsAFailureFromASuccessOnceDone)
{
    const int good = Queue("tag=a");
    const int bad = Queue("tag=b fail");
    // Neither operation waits, so one quant is enough for both.
    Quant();
    EXPECT_TRUE(Inventory::IsOperationDone(soldier.Get(), good));
    EXPECT_TRUE(Inventory::IsOperationDone(soldier.Get(), bad));
    EXPECT_EQ(Inventory::GetOperationResult(soldier.Get(), good), Inventory::ResultOk);
    EXPECT_EQ(Inventory::GetOperationResult(soldier.Get(), bad), Inventory::ResultFailed);
    // The queue is empty: the quant event is off again.
    EXPECT_FALSE(manager->HasFlag(Entity::eExtender::FlagQuant));
}

TEST_F(InventoryManager, ABlockingHeadHoldsBackWhatIsBehindItButNotWhatIsBeforeIt)
{
    // Takes two quants: two steps in the first and the closing one in the second.
    const int head = Queue("tag=a blocking quants=1");
    Queue("tag=b");
    Quant();
    EXPECT_EQ(Log(), (std::vector<std::string>{"a:step", "a:step"}));
    EXPECT_FALSE(Inventory::IsOperationDone(soldier.Get(), head));
    Quant();
    EXPECT_TRUE(Inventory::IsOperationDone(soldier.Get(), head));
    // The head ended in this quant, yet b was not started in it; its turn comes with the next
    // quant.
    EXPECT_EQ(Log().back(), "a:step");
    Quant();
    EXPECT_EQ(Log().back(), "b:step");

    Log().clear();
    // The order is turned round: c stands before the blocking d, so both are stepped in one quant.
    Queue("tag=c quants=1");
    Queue("tag=d blocking quants=1");
    Quant();
    EXPECT_EQ(Log(), (std::vector<std::string>{"c:step", "c:step", "d:step", "d:step"}));
}

TEST_F(InventoryManager, AnEntityWithoutInventoryRunsTheOperationOnceAndGivesBackItsClaims)
{
    eRefPtr<eGameEntity> crate = Spawn(*Define("crate", "{game_entity}"), Vector3(0, 0, 0));
    Inventory::eOperationRequest request("TestOp");
    request.actor = crate.Get();
    // Asks for five quants, but without a queue there is nobody to give them. The operation gets
    // its two steps of the first quant and is then ended, with Finish called because it had
    // claimed.
    request.parameters = Params("tag=a claim quants=5");
    int id = 7;
    request.Submit(id);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"a:step", "a:step", "a:finish"}));
}

TEST_F(InventoryManager, IsOperationDoneTurnsInTheQuantTheOperationFinishes)
{
    // The count is 2 at first and falls by one in each of the first two quants; the third finds 0
    // and finishes.
    const int id = Queue("tag=a quants=2");
    Quant();
    EXPECT_FALSE(Inventory::IsOperationDone(soldier.Get(), id));
    Quant();
    EXPECT_FALSE(Inventory::IsOperationDone(soldier.Get(), id));
    Quant();
    EXPECT_TRUE(Inventory::IsOperationDone(soldier.Get(), id));
}

TEST_F(InventoryManager, AWaitingStepRunsOncePerQuant)
{
    Queue("tag=a quants=5");
    Quant();
    // The first quant has two steps because of the change of phase. After that the phase stays the
    // same, so each quant adds a single line.
    ASSERT_EQ(Log().size(), 2u);
    for (size_t quant = 1; quant <= 3; ++quant) {
        Quant();
        EXPECT_EQ(Log().size(), 2 + quant);
    }
}

TEST_F(InventoryManager, AChildRunsInItsParentsQuantAndFinishesBeforeIt)
{
    const int id = Queue("tag=a child=TestChild claim");
    Quant();
    // The parent's second step comes only after the child's finish: while a child runs, its parent
    // is not stepped.
    EXPECT_EQ(Log(), (std::vector<std::string>{"a:step", "child:step", "child:step", "child:finish", "a:step",
                                               "a:finish"}));
    EXPECT_TRUE(Inventory::IsOperationDone(soldier.Get(), id));
}

TEST_F(InventoryManager, CancelFinishesTheChildThenTheParentOnce)
{
    // The child's wait of 5 quants makes sure that both are still running when the cancel comes.
    const int id = Queue("tag=a child=TestChild childquants=5 claim");
    Quant();
    Log().clear();
    manager->RemoveOperation(id);
    EXPECT_EQ(Log(), (std::vector<std::string>{"child:finish", "a:finish"}));
    // The id is gone by now, so a second removal must not call Finish again.
    manager->RemoveOperation(id);
    EXPECT_EQ(Log().size(), 2u);
}

TEST_F(InventoryManager, LeavingTheWorldFinishesEachQueuedOperationOnce)
{
    Queue("tag=a claim quants=9");
    Queue("tag=b claim quants=9 blocking");
    // Stands behind the blocking b and never gets a step, so it has claimed nothing and no finish
    // is expected for it.
    Queue("tag=c claim");
    Quant();
    Log().clear();
    soldier->Destroy(0);
    soldier->Finalize();
    EXPECT_EQ(Log(), (std::vector<std::string>{"a:finish", "b:finish"}));
    EXPECT_EQ(manager->QueueSize(), 0u);
}

TEST_F(InventoryManager, AnOperationThatTakesItsActorOutOfTheWorldIsFinishedOnceWhenItsRunEnds)
{
    Queue("", "TestDestroyer");
    // Waits behind the destroyer. It must be dropped without a single step, as its actor has left
    // the world before its turn.
    Queue("tag=b claim quants=9");
    Quant();
    EXPECT_EQ(Log(), (std::vector<std::string>{"destroyer:step", "destroyer:finish"}));
    EXPECT_EQ(manager->QueueSize(), 0u);
}

TEST_F(InventoryManager, AnOperationQueuedDuringThePassIsReachedInTheSamePass)
{
    Queue("", "TestSpawner");
    Quant();
    // The late operation has no quants to wait, so both of its steps fit into the same quant and
    // the queue ends up empty.
    EXPECT_EQ(Log(), (std::vector<std::string>{"spawner:step", "late:step", "late:step"}));
    EXPECT_EQ(manager->QueueSize(), 0u);
}

TEST_F(InventoryManager, PhasesThatNeverSettleAreCutPerQuantWithAWarningNamingTheOperation)
{
    TestSupport::LogCapture log;
    const int id = Queue("", "TestLoop");
    Quant();
    EXPECT_EQ(eTestLoop::steps, eOperation::kMaxPasses);
    EXPECT_TRUE(log.Contains("Operation TestLoop changed its phase 32 times in one quant"));
    // The cap ends only the passes of this quant. The operation stays in the queue and gets a full
    // set of passes again in the next one.
    EXPECT_FALSE(Inventory::IsOperationDone(soldier.Get(), id));
    Quant();
    EXPECT_EQ(eTestLoop::steps, 2 * eOperation::kMaxPasses);
    // It would never end by itself, so the test removes it.
    manager->RemoveOperation(id);
}

TEST_F(InventoryManager, PrototypesAreFoundInAnyCaseAndCreateTakesTheActorFromTheLocations)
{
    EXPECT_NE(Inventory::FindOperationPrototype("useitem"), nullptr);
    EXPECT_EQ(Inventory::FindOperationPrototype("XChange"), Inventory::FindOperationPrototype("Xchange"));
    EXPECT_EQ(Inventory::FindOperationPrototype("AddItem"), nullptr);
    // The actor is left out and the first location names no entity, so the soldier comes from the
    // second one.
    std::unique_ptr<eOperation> made(
        eOperation::Create("TestOp", nullptr, eLocation(), eLocation::AtEntity(soldier.Get()), nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetActor(), soldier.Get());
    EXPECT_EQ(made->GetParameter("tag"), nullptr);
}

// ---- text, copy, save, checksum

namespace {

// Loads the text into the manager of the entity and creates that manager first if there is none.
// The result belongs to the entity.
eManager* ReadManager(eGameEntity& entity, const std::string& text)
{
    eManager* made = static_cast<eManager*>(entity.GetOrCreateExtender(eTag("inventory")));
    eSDLReader reader(eSDLSource{text});
    made->Load(reader);
    return made;
}

// Returns what the manager writes when compared with the given prototype. The writer is closed
// before the stream is read, so that nothing is missing from the text.
std::string Written(eManager& manager, const eManager* prototype)
{
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        manager.Write(writer, prototype);
        writer.Close();
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

} // namespace

TEST_F(InventoryManager, HoldersAndBoxAreReadAndAHolderNamedAgainIsReused)
{
    eRefPtr<eGameEntity> other = Soldier("human");
    eManager* read = ReadManager(*other, R"({hand_right} {hand_left} {armor "head"} {box {size 6 4} {weight 10}}
{armor "head" {Volumes "head"}})");
    EXPECT_TRUE(read->HasContent());
    // The text lists four holders, but "head" comes twice: the second block goes to the holder
    // already made.
    ASSERT_EQ(read->Holders().size(), 3u);
    EXPECT_EQ(read->FindHolder(eTag("head"))->GetTypeName(), std::string("armor"));
    EXPECT_EQ(read->FindHolder(eTag("hand_right"))->GetOwner(), other.Get());
    ASSERT_NE(read->GetBox(), nullptr);
    EXPECT_EQ(read->GetBox()->GetWidth(), 6);
    EXPECT_EQ(Inventory::GetBox(other.Get()), read->GetBox());
    EXPECT_EQ(Inventory::GetRightHandHolder(other.Get()), read->FindHolder(eTag("hand_right")));
}

TEST_F(InventoryManager, AnUnknownHolderTypeIsFatalNamingTheFile)
{
    Put("/entity/broken.def", "{actor {Extender \"inventory\" {pocket}}}");
    Entity::RegisterDefinition("/entity/broken.def");
    EXPECT_FATAL(Entity::FindRawEntity("broken"), "unknown holder type");
    // The definition is asked for a second time to get at the message. The failed first attempt
    // must not have left a half-read entity that would now be found.
    try {
        Entity::FindRawEntity("broken");
        ADD_FAILURE() << "loaded";
    } catch (const TestSupport::FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("broken.def"), std::string::npos) << e.what();
    }
}

TEST_F(InventoryManager, ACopyHasItsOwnHoldersAndBoxAndTheSavedGameWritesTheDifference)
{
    eGameEntity* prototype = Define("kit_soldier", R"({actor {Props "human"} {Skeleton "/mesh/t/soldier.bone"}
  {Extender "inventory" {hand_right} {hand_left} {box {size 6 4} {weight 10}}}})");
    eRefPtr<eGameEntity> one = Spawn(*prototype, Vector3(0, 0, 0));
    eRefPtr<eGameEntity> two = Spawn(*prototype, Vector3(50, 0, 0));
    eManager* first = eManager::OfEntity(one.Get());
    eManager* second = eManager::OfEntity(two.Get());
    // An entity without a manager of its own would give the shared empty one, and the comparisons
    // below would then prove nothing.
    ASSERT_NE(first, &eManager::SharedEmpty());
    EXPECT_NE(first->GetBox(), second->GetBox());
    EXPECT_NE(first->FindHolder(eTag("hand_right")), second->FindHolder(eTag("hand_right")));
    EXPECT_EQ(first->FindHolder(eTag("hand_right"))->GetOwner(), one.Get());
    // The definition read its block; a copy has read none of its own (a map
    // soldier without one takes his breed's kit).
    EXPECT_TRUE(eManager::OfEntity(prototype)->HasContent());
    EXPECT_FALSE(first->HasContent());

    // The one difference from the definition, which therefore has to turn up in the written text.
    first->GetBox()->PutAt(Item("canteen", 1), {0, 0}, 1);
    const std::string text = Written(*first, eManager::OfEntity(prototype));
    EXPECT_NE(text.find("box"), std::string::npos) << text;
    EXPECT_NE(text.find("canteen"), std::string::npos) << text;
    EXPECT_NE(text.find("hand_right"), std::string::npos) << text;
    // Read back into the other: the holders are reused, the box takes the item.
    eSDLReader reader(eSDLSource{text});
    // The second soldier already has both hands and a box from the definition. Loading must fill
    // these, so the count stays at 2 holders and does not go to 4.
    second->Load(reader);
    EXPECT_TRUE(second->HasContent());
    EXPECT_EQ(second->Holders().size(), 2u);
    ASSERT_EQ(second->GetBox()->Items().size(), 1u);
    EXPECT_EQ(second->GetBox()->Items()[0]->GetStuff(), Kind("canteen"));
}

TEST_F(InventoryManager, BoxItemsEnterTheChecksumExceptAtSyncLevelOne)
{
    eManager* read = ReadManager(*soldier, "{box {size 6 4} {weight 10}}");
    read->GetBox()->PutAt(Item("shell ammo", 3), {2, 1}, 3);
    // The level is a console variable shared by all tests, so its value is kept here and put back
    // at the end.
    const int level = Entity::mp_syncLevel.value;
    // Sets the level and returns the checksum of a fresh syncer, so that no call builds on the
    // bytes of an earlier one.
    auto bytes = [&](int at) {
        Entity::mp_syncLevel.value = at;
        eSyncer syncer;
        read->WriteState(syncer);
        return syncer.GetCrc();
    };
    // The checksum of a syncer that was given nothing. Being equal to it means that the manager
    // wrote no bytes at all.
    const uint32_t none = eSyncer().GetCrc();
    EXPECT_EQ(bytes(1), none);
    EXPECT_EQ(bytes(-1), none);
    EXPECT_NE(bytes(2), none);
    EXPECT_EQ(bytes(2), bytes(0));
    Entity::mp_syncLevel.value = level;
}
