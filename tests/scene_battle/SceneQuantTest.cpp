// The scene quant: the two passes over the active list, entities leaving
// and joining it during a pass, the sweep of dead entities, and the
// destruction of a scene that holds nothing.
#include "SceneFixture.h"

#include "animation/eBoneAnimationSystem.h"
#include "core/eQuantable.h"
#include "entity/eEntity.h"
#include "scene/battle/eSceneRegister.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneQuant.h"
#include "units/damage/eDamageEffects.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneKeywords.h"

#include <functional>

using namespace SceneTest;

namespace {

// Shared by the entity probes and the damage effects, so that one list shows how their calls
// interleave. It is global and must be cleared before each quant that is compared.
std::vector<std::string> g_calls;

// An entity that notes its calls: ":0" for Collide in the first pass and ":1" for Quant in the
// second. The note is written before the hook runs, so a call still shows when its hook takes the
// entity out of the list.
class eProbe : public eEntity
{
public:
    explicit eProbe(const char* name) : m_name(name) {}
    bool WantsQuant() override { return wants; }
    void Collide() override
    {
        g_calls.push_back(m_name + ":0");
        if (onCollide)
            onCollide();
    }
    void Quant() override
    {
        g_calls.push_back(m_name + ":1");
        if (onQuant)
            onQuant();
    }
    // Changing this does not move the entity by itself; the tests follow each change with
    // UpdateQuantState, which asks WantsQuant again.
    bool wants = true;
    std::function<void()> onCollide, onQuant;

private:
    std::string m_name;
};

class eQuantTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Start("");
        g_calls.clear();
    }
    // Adopt takes over the reference that new created, and that reference ends with this function.
    // The returned bare pointer therefore relies on the scene's hold from RegisterEntity, and must
    // not be used once the scene has let the probe go.
    eProbe* Add(const char* name, bool join = true)
    {
        eRefPtr<eProbe> probe = eRefPtr<eProbe>::Adopt(new eProbe(name));
        probe->wants = join;
        EXPECT_TRUE(Scene::RegisterEntity(*probe, true));
        probe->UpdateQuantState();
        return probe.Get();
    }
    // Runs one whole quant and returns a copy of its calls, so the expected lists never contain
    // calls of an earlier quant.
    static std::vector<std::string> Quant()
    {
        g_calls.clear();
        eQuantControl::Instance().RunQuant();
        return g_calls;
    }
    using Calls = std::vector<std::string>;
};

class eProbeItem : public eQuantable<eProbeItem>
{
public:
    void Quant() override { ++runs; }
    int runs = 0;
};

// Deriving from the animation systems' eQuantable puts this probe into their list without building
// a real animation system.
class eAnimationProbe : public eQuantable<Bone::eAnimationSystem>
{
public:
    void Quant() override { ++runs; }
    int runs = 0;
};

} // namespace

TEST_F(eQuantTest, AnEntityQueuedDuringPassZeroIsFirstCalledInPassOne)
{
    eProbe* late = Add("late", false);
    eProbe* first = Add("first");
    // The guard lets late join only once. In the first quant pass zero holds first alone, and
    // late, queued by its call, appears from pass one on; in the second quant both are called in
    // both passes.
    first->onCollide = [late] {
        if (!late->wants) {
            late->wants = true;
            late->UpdateQuantState();
        }
    };
    // Queued during first's call, late stands before first in the next list.
    EXPECT_EQ(Quant(), (Calls{"first:0", "late:1", "first:1"}));
    EXPECT_EQ(Quant(), (Calls{"late:0", "first:0", "late:1", "first:1"}));
    EXPECT_EQ(Scene().GetActiveList().size(), 2u);
}

TEST_F(eQuantTest, AnEntityThatStopsWantingCallsLeavesAtOnceAndMayComeBack)
{
    eProbe* probe = Add("p");
    // The probe leaves during its own pass zero call, so "p:0" is noted and "p:1" never follows in
    // that quant.
    probe->onCollide = [probe] {
        probe->wants = false;
        probe->UpdateQuantState();
    };
    EXPECT_EQ(Quant(), (Calls{"p:0"}));
    EXPECT_FALSE(probe->HasFlag(eEntity::FlagInActiveList));
    EXPECT_TRUE(Scene().GetActiveList().empty());
    // The hook has to go before the probe rejoins, or the next pass zero would take it out again
    // and "p:1" would not appear.
    probe->onCollide = nullptr;
    probe->wants = true;
    probe->UpdateQuantState();
    EXPECT_TRUE(probe->HasFlag(eEntity::FlagInActiveList));
    EXPECT_EQ(Quant(), (Calls{"p:0", "p:1"}));
}

TEST_F(eQuantTest, AFinalizedEntityGetsItsCallForThePassAndThenLeaves)
{
    eProbe* probe = Add("p");
    // wants stays true and the hook does not call UpdateQuantState, so it is Finalize itself that
    // ends the probe's calls before pass one.
    probe->onCollide = [probe] { probe->Finalize(); };
    EXPECT_EQ(Quant(), (Calls{"p:0"}));
    EXPECT_FALSE(probe->HasFlag(eEntity::FlagInActiveList));
}

TEST_F(eQuantTest, AnEntityUnregisteredByAnothersCallIsPassedOver)
{
    eProbe* first = Add("first");
    eProbe* second = Add("second");
    // The hook runs in pass zero before second's turn, so second is not called even once. Its bare
    // pointer is not used again after this, since the scene may have held the last reference.
    first->onCollide = [second] { Scene::RegisterEntity(*second, false); };
    EXPECT_EQ(Quant(), (Calls{"first:0", "first:1"}));
    EXPECT_EQ(Scene().GetActiveList().size(), 1u);
}

TEST_F(eQuantTest, DeadEntitiesAreSweptByTheNextQuantInOrder)
{
    eProbe* a = Add("a", false);
    eProbe* b = Add("b", false);
    eProbe* c = Add("c", false);
    // The id is read while b is still registered, for the check on its pool at the end.
    const uint16_t id = uint16_t(b->GetSlotId());
    const size_t before = Scene().GetEntities().size();
    b->Destroy(0);
    EXPECT_EQ(Scene().GetEntities().size(), before) << "the sweep waits for the quant";
    Quant();
    ASSERT_EQ(Scene().GetEntities().size(), before - 1);
    // The probes were the last three entries, a, b and c at before - 3, before - 2 and before - 1.
    // With b swept, a keeps its index and c moves down by one.
    EXPECT_EQ(Scene().GetEntities()[before - 3].Get(), a);
    EXPECT_EQ(Scene().GetEntities()[before - 2].Get(), c);
    // The id was given back with its hold: other free ids are preferred.
    EXPECT_EQ(Scene::EntityRegistrator()->PoolOf(id)->IsUsed(id - 32768), false);
}

TEST_F(eQuantTest, AnimationsRunAtTheirPlaceInTheScenesQuant)
{
    EXPECT_TRUE(Scene::SceneRunsQuant());
    eAnimationProbe item;
    item.SetQuantRegistered(true);
    Quant();
    EXPECT_EQ(item.runs, 1) << "once a quant, not twice";
    // Taken off the list while the item still exists, as it is a local of this test.
    item.SetQuantRegistered(false);
}

TEST(QuantableItems, AnItemToggledTwiceBeforeAFlushEndsUnregisteredAndNeverRuns)
{
    eProbeItem item;
    // The first toggle asks for registration and the second takes the request back before any pass
    // has acted on it. The list belongs to eProbeItem alone, so its live count of 0 is not
    // disturbed by other quantables.
    item.Toggle();
    item.Toggle();
    EXPECT_FALSE(item.IsQuantRegistered());
    eQuantable<eProbeItem>::RunPass();
    EXPECT_EQ(item.runs, 0);
    EXPECT_EQ(eQuantable<eProbeItem>::LiveCount(), 0);
}

TEST_F(eSceneFixture, DestroyingASceneThatHoldsNothingRunsEveryPhase)
{
    eEventLog events({1008, 1013, 1010});
    // Built by hand, without a manager or files. Destroy runs the phases, sending 1013 before 1010
    // as the manager's shutdown does, and Release then gives back the reference that new created.
    Scene::eScene* scene = new Scene::eScene();
    scene->Init();
    EXPECT_EQ(Scene::GetLifeState(), Scene::Loading);
    EXPECT_TRUE(scene->GetEntities().empty());
    scene->Destroy();
    scene->Release();
    EXPECT_EQ(events.events, (std::vector<int32_t>{1008, 1013, 1010}));
    EXPECT_EQ(Scene::GetLifeState(), Scene::NoScene);
    EXPECT_FALSE(Scene::SceneRunsQuant());
}

namespace {

// A damage effect that notes its updates among the entities' calls.
class eProbeEffect : public Damage::eEffect
{
public:
    // The cast holds only because the fixture registers this effect for TypeBlastwave alone. The
    // description is copied, so the effect does not depend on the one it was read from.
    explicit eProbeEffect(const Damage::eEffectDesc& from)
        : desc(static_cast<const Damage::eEffectDescBlastwave&>(from))
    {
    }
    const Damage::eEffectDesc* GetDesc() const override { return &desc; }
    bool Update() override
    {
        g_calls.push_back("dmg");
        // Returning false ends the effect: the first update counts 1 and goes on, the second
        // counts 2 and finishes.
        return ++updates < 2;
    }
    Damage::eEffectDescBlastwave desc;
    int updates = 0;
};

class eDamageQuantTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        // The creator must be in place before a test calls Start, since the Damages block is
        // turned into effects while the mission is read.
        Damage::RegisterEffectCreator(Damage::TypeBlastwave, [](const Damage::eEffectDesc& desc) -> Damage::eEffect* {
            return new eProbeEffect(desc);
        });
    }
};

} // namespace

TEST_F(eDamageQuantTest, SavedDamageEffectsAreReadAndStepBetweenTheEntityPasses)
{
    Start("", "{Damages {blastwave {energy 3} {area 1 2}} {data {Position 1 2 3}}}");
    Damage::eEffectList& list = Damage::GetEffectList();
    ASSERT_EQ(list.Effects().size(), 1u);
    EXPECT_FLOAT_EQ(list.Effects()[0]->position.y, 2.0f);
    // The energy comes from the blastwave block and the position from the data block after it, so
    // both halves of the saved effect are checked.
    EXPECT_FLOAT_EQ(static_cast<eProbeEffect*>(list.Effects()[0])->desc.energy, 3.0f);
    eRefPtr<eProbe> probe = eRefPtr<eProbe>::Adopt(new eProbe("e"));
    ASSERT_TRUE(Scene::RegisterEntity(*probe, true));
    probe->UpdateQuantState();
    g_calls.clear();
    eQuantControl::Instance().RunQuant();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"e:0", "dmg", "e:1"}));
    g_calls.clear();
    eQuantControl::Instance().RunQuant();
    EXPECT_TRUE(list.Effects().empty()) << "ended in its second quant";
}

TEST_F(eDamageQuantTest, TheDamagesBlockIsWrittenOnlyWithEffects)
{
    Start("", "{Damages {blastwave {energy 3} {area 1 2}} {data {Position 1 2 3}}}");
    // Writes the block into memory and returns the text as a copy, because the stream is local.
    // The writer is closed before the bytes are read, so that all it wrote has reached the stream.
    const auto written = [] {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        writer.PushKeywords(Scene::SceneFileKeywords());
        Scene::WriteDamagesBlock(writer);
        writer.Close();
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    const std::string text = written();
    EXPECT_NE(text.find("Damages"), std::string::npos) << text;
    EXPECT_NE(text.find("blastwave"), std::string::npos) << text;
    EXPECT_NE(text.find("data"), std::string::npos) << text;
    // The same writing code now runs with an empty list, so the difference in the text comes from
    // the effects alone.
    Damage::GetEffectList().Clear();
    EXPECT_EQ(written().find("Damages"), std::string::npos) << "an empty list drops the block";
}
