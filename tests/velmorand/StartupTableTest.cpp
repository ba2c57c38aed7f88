// The start-up table as a whole: the guard opens first and closes last, each
// release runs once, the memory groups stand as the main loop expects them,
// a normal run frees the guard's lock only after its last release, and a
// fatal error ends the process with no release at all. Also the shared parts
// that new objects start with, the interned names' sharing and the variables
// that join the console with their first use.
#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "app/velmorand/eStartupTable.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eProfilerMemory.h"
#include "core/eTag.h"
#include "entity/eGameEntity.h"
#include "entity/extenders/eExtender.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "platform/system/eInstanceGuard.h"
#include "render/eBloom.h"
#include "render/eOcclusionQuery.h"
#include "units/actor/eActor.h"
#include "units/weapons/eWeaponry.h"
#include "units/actor/eFsm.h"
#include "units/eActorParts.h"
#include "ChildProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Tests the start-up table through its observer: a callback that receives each entry's name and
// phase, which the tests turn into lists or file lines to compare. The fixture's tests run the
// table inside the test process, and its teardown releases whatever a test left registered. The
// two process tests run it in a child instead, because they need an exit code and a lock that ends
// with its owner. Those children report through a text file, which the parent reads after waiting
// for them.
std::vector<std::string> g_registered;
std::vector<std::string> g_released;

// Appends in call order, so the position in a list is the order in which the table ran its
// entries.
void Record(const char* entry, bool release)
{
    (release ? g_released : g_registered).push_back(entry);
}

struct StartupOrder : ::testing::Test
{
    void SetUp() override
    {
        g_registered.clear();
        g_released.clear();
        // The call hands back the observer it replaces, which teardown puts in place again.
        m_previous = Velmorand::SetStartupObserver(&Record);
    }
    void TearDown() override
    {
        // An ASSERT that fails returns from the test early, so the table may still be registered
        // here. After a test that already released everything, this run does nothing.
        Velmorand::RunStartupReleases();
        Velmorand::SetStartupObserver(m_previous);
        // Groups a test left open would otherwise still be on the stack when the next test checks
        // its count.
        Memory::Stack::Reset();
    }
    Velmorand::StartupObserver m_previous = nullptr;
};

// Whether another process finds the guard's lock taken, asked from a fresh process.
bool LockTakenSeenFromOutside()
{
    const pid_t probe = fork();
    if (probe == 0) {
        Platform::SingleInstanceGuard guard(Platform::SingleInstanceGuard::DefaultPath());
        // The answer travels as the exit code, 1 for taken. _exit skips the exit handlers and
        // buffered output inherited from the parent, so the probe can't write the parent's pending
        // text a second time.
        _exit(guard.IsAlreadyRunning() ? 1 : 0);
    }
    int status = 0;
    waitpid(probe, &status, 0);
    // WEXITSTATUS means something only after a regular exit, so a probe killed by a signal counts
    // as not taken.
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// The observer's arguments carry no path, so it finds its file here. Set before the child starts.
std::string g_probeFile;

// After each release: the entry's name and whether the lock is still taken.
void RecordReleaseAndLock(const char* entry, bool release)
{
    if (!release)
        return;
    // The temporary stream closes at the end of the statement, so each line is in the file before
    // the next release and isn't lost when the child leaves through _exit.
    std::ofstream(g_probeFile, std::ios::app) << entry << (LockTakenSeenFromOutside() ? " taken" : " free") << "\n";
}

// Comes back to its caller, so the exit code the fatal test sees is not this handler's doing.
void ReturningFatalHandler(const char*, const char*) {}

// A file that was never created gives an empty list, the same as an empty file.
std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST_F(StartupOrder, TheGuardOpensFirstAndClosesLastAndEachReleaseRunsOnce)
{
    Velmorand::RunStartupRegistrations();
    ASSERT_EQ(g_registered.size(), Velmorand::StartupEntryCount());
    EXPECT_EQ(g_registered.front(), "single-instance guard");
    EXPECT_EQ(g_registered[1], "memory groups");
    ASSERT_NE(Velmorand::InstanceGuard(), nullptr);
    // A second run builds nothing twice.
    Velmorand::RunStartupRegistrations();
    EXPECT_EQ(g_registered.size(), Velmorand::StartupEntryCount());

    Velmorand::RunStartupReleases();
    EXPECT_EQ(Velmorand::InstanceGuard(), nullptr);
    // Copied from the registrations, so the expected order follows the table when entries are
    // added.
    const std::vector<std::string> reversed(g_registered.rbegin(), g_registered.rend());
    EXPECT_EQ(g_released, reversed);
    EXPECT_EQ(g_released.back(), "single-instance guard");
    Velmorand::RunStartupReleases();
    // The count stays the same: a second run of releases reports no entry again.
    EXPECT_EQ(g_released.size(), reversed.size());
}

TEST_F(StartupOrder, AfterStartUpOnlyGlobalIsOpenAndTheSixGroupsAreListed)
{
    Velmorand::RunStartupRegistrations();
    EXPECT_EQ(Memory::Stack::Count(), 1);
    EXPECT_EQ(Memory::Stack::Top(), &Memory::global);
    std::vector<std::string> names;
    for (const Memory::Group* group : Memory::Groups())
        names.push_back(group->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"global", "core", "mainloop", "render", "quant", "scene_reload"}));
    Velmorand::RunStartupReleases();
    EXPECT_EQ(Memory::Stack::Count(), 0);
    EXPECT_TRUE(Memory::Groups().empty());
}

TEST_F(StartupOrder, AGroupLeftOpenAtExitIsFatalAndTheGuardIsStillReleased)
{
    Velmorand::RunStartupRegistrations();
    Memory::Stack::Push(Memory::scene_reload);
    // The error interrupts the releases: global is being closed while scene_reload still lies on
    // top of it.
    EXPECT_FATAL(Velmorand::RunStartupReleases(), "Memory::Stack - wrong closing group (global)");
    // The guard's release is still to come, and comes once.
    EXPECT_NE(Velmorand::InstanceGuard(), nullptr);
    // With the stack emptied, the next call can carry on with the entries still unreleased.
    Memory::Stack::Reset();
    Velmorand::RunStartupReleases();
    EXPECT_EQ(Velmorand::InstanceGuard(), nullptr);
    EXPECT_EQ(g_released.back(), "single-instance guard");
}

TEST(StartupProcess, ANormalRunFreesTheLockOnlyAfterItsLastRelease)
{
    g_probeFile = TestSupport::ScratchFolder("startup-normal").string() + "/releases.txt";
    TestSupport::ChildProcess child;
    ASSERT_TRUE(child.Start([] {
        Velmorand::SetStartupObserver(&RecordReleaseAndLock);
        Velmorand::RunStartupRegistrations();
        // Code 3 tells a lock that was never taken apart from a failure during the releases.
        if (!LockTakenSeenFromOutside())
            _exit(3);
        Velmorand::RunStartupReleases();
        _exit(0);
    }));
    EXPECT_EQ(child.Wait(std::chrono::seconds(120)), 0);
    const std::vector<std::string> lines = Lines(g_probeFile);
    ASSERT_EQ(lines.size(), Velmorand::StartupEntryCount());
    // Every line but the last; that one is the guard's own, checked below.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_NE(lines[i].find(" taken"), std::string::npos) << lines[i];
    EXPECT_EQ(lines.back(), "single-instance guard free");
}

TEST(StartupProcess, AFatalErrorEndsWithCodeTwoWithoutAnyRelease)
{
    g_probeFile = TestSupport::ScratchFolder("startup-fatal").string() + "/releases.txt";
    TestSupport::ChildProcess child;
    ASSERT_TRUE(child.Start([] {
        Velmorand::SetStartupObserver(&RecordReleaseAndLock);
        Velmorand::RunStartupRegistrations();
        Core::SetFatalErrorHandler(&ReturningFatalHandler);
        Core::RaiseFatalError("StartupTableTest", 1, "stopped on purpose");
    }));
    EXPECT_EQ(child.Wait(std::chrono::seconds(120)), 2);
    // The observer writes only on releases, so no lines means none ran.
    EXPECT_TRUE(Lines(g_probeFile).empty());
    // The lock went with the process.
    EXPECT_FALSE(LockTakenSeenFromOutside());
}

TEST_F(StartupOrder, NewActorsEntitiesAndBonesStartOnTheSharedEmptyParts)
{
    Velmorand::RunStartupRegistrations();
    eActor first, second;
    for (const eActor* actor : {&first, &second}) {
        // Parts are compared by address: an equal but separate object would fail.
        EXPECT_EQ(&actor->GetFsm(), &Actor::eFsm::Empty());
        EXPECT_EQ(&actor->GetCover(), &Actor::eCover::Inert());
        EXPECT_EQ(&actor->GetSensor(), &Actor::eSensor::Inert());
        EXPECT_EQ(&actor->GetWeaponry(), &Actor::Weapon::eWeaponry::Inert());
        EXPECT_EQ(&actor->GetChassis(), &Actor::eChassis::Inert());
    }
    eGameEntity entity;
    EXPECT_EQ(&entity.GetPlaceLink(), &Entity::ePlaceLink::Shared());
    EXPECT_EQ(&entity.GetPlacer(), &Entity::ePlacer::Shared());
    EXPECT_EQ(&entity.GetBoarder(), &Entity::eBoarder::Shared());
    EXPECT_EQ(&entity.GetExtenders(), &Entity::eExtenderList::SharedEmpty());
    EXPECT_EQ(&first.GetPlacer(), &entity.GetPlacer());
    eBone bone;
    EXPECT_EQ(bone.GetAnimationSystem(), &Bone::eAnimationSystem::Empty());
}

TEST_F(StartupOrder, InternedNamesShareOneEntryWhateverTheirSpelling)
{
    Velmorand::RunStartupRegistrations();
    const int32_t before = eTagTable::Instance().CountOf("stand");
    {
        const eTag constants[] = {eTag("stand"), eTag("Stand"), eTag("STAND"), eTag(std::string("stand")),
                                  eTag("stanD")};
        for (const eTag& tag : constants)
            EXPECT_EQ(tag, constants[0]);
        EXPECT_GE(eTagTable::Instance().CountOf("stand"), 5);
        // Five live tags add exactly five to the earlier count, with a negative count taken as
        // zero: -1 gives 5, 2 gives 7.
        EXPECT_EQ(eTagTable::Instance().CountOf("stand"), std::max(before, 0) + 5);
    }
    // Released, the entry stays with a count of at least zero.
    EXPECT_GE(eTagTable::Instance().CountOf("stand"), 0);

    // Mixed-case constants equal the lower-case names data files bring.
    const std::string fromData = "onthrow";
    EXPECT_EQ(eTag("onThrow"), eTag(fromData));
    EXPECT_EQ(eTag("crashDrive"), eTag(std::string("crashdrive")));
    EXPECT_EQ(eTag("##scaleBone##"), eTag(std::string("##scalebone##")));

    const eTag emptyCopy(eTag::Empty());
    EXPECT_EQ(emptyCopy, eTag(static_cast<const char*>(nullptr)));
    EXPECT_EQ(emptyCopy, eTag(""));
    EXPECT_TRUE(emptyCopy.IsEmpty());
}

TEST_F(StartupOrder, FirstUseVariablesJoinTheConsoleWithTheirCodesFirstRun)
{
    Velmorand::RunStartupRegistrations();
    // Must come before the two calls below, which make these names findable.
    EXPECT_EQ(Core::eConsoleVar::FindAny("r_bloomSecondBlur"), nullptr);
    EXPECT_EQ(Core::eConsoleVar::FindAny("dbg_occlusionWaitResult"), nullptr);
    Render::BloomSecondBlurVariable();
    Render::Occlusion::ResolveQueries();
    ASSERT_NE(Core::eConsoleVar::FindAny("r_bloomSecondBlur"), nullptr);
    // Looked up in capitals to show that the console ignores case.
    EXPECT_EQ(*Core::eConsoleVar::Find<int>("R_BLOOMSECONDBLUR"), 1);
    ASSERT_NE(Core::eConsoleVar::FindAny("dbg_occlusionWaitResult"), nullptr);
    EXPECT_TRUE(*Core::eConsoleVar::Find<bool>("dbg_occlusionWaitResult"));
}
