// The shipped demo mission's actors: stepped by the scene each quant, saved
// against their prototypes and read back, and the checksum of a run from
// one start repeated quant by quant.
#include "SceneFixture.h"

#include "app/velmorand/eStartupTable.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityRaw.h"
#include "io/eIOInit.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/resource/eMountRoot.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneDraw.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eFsm.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class ShippedActors : public SceneTest::eShippedFixture
{
protected:
    void StartDemo()
    {
        Scene::eManager* manager = Scene::CreateManager("default", true);
        ASSERT_NE(manager, nullptr);
        manager->SetDifficulty(eTag("normal"));
        manager->Start("single/demo/demo", "demo", "", true);
        ASSERT_NE(Scene::GetScene(), nullptr);
    }
    // The checksum after each of the quants; change runs before the quant it names.
    std::vector<uint32_t> Run(int quants, int changeAt = -1, const std::function<void()>& change = {})
    {
        // One start: the clock and the generators as a new game has them.
        eQuantControl::Instance().ResetGameTime();
        XRnd::ResetAll();
        StartDemo();
        std::vector<uint32_t> sums;
        for (int q = 0; q < quants; ++q) {
            if (q == changeAt)
                change();
            eQuantControl::Instance().RunQuant();
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        Scene::Manager()->Unload();
        return sums;
    }
    static std::string Text(eEntity& entity)
    {
        IO::eMemoryStream stream;
        {
            eSDLWriter writer(stream);
            entity.Save(writer, 0);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
};

} // namespace

TEST_F(ShippedActors, TheDemoUnitsAreActorsSteppedEachQuant)
{
    StartDemo();
    eActor* soldier = eActor::Cast(Scene::FindEntityById(0x8000));
    eActor* officer = eActor::Cast(Scene::FindEntityById(0x8006));
    eActor* truck = eActor::Cast(Scene::FindEntityById(0x8007));
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(officer, nullptr);
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(soldier->GetBrain(), nullptr);
    ASSERT_TRUE(soldier->HasFsm());
    EXPECT_TRUE(soldier->IsOperatable());
    EXPECT_TRUE(officer->HasFlag(Actor::AblePersonage));
    EXPECT_EQ(officer->GetPlayer(), 1);
    EXPECT_EQ(truck->GetPlayer(), 0);
    // The truck's "vehicle" brain lets its passengers out on enemies.
    ASSERT_NE(truck->GetBrain(), nullptr);
    EXPECT_EQ(truck->GetBrain()->stateName, "vehicle");
    ASSERT_EQ(truck->Components().size(), 2u);
    EXPECT_EQ(truck->Components()[0]->GetName(), eTag("engine"));
    EXPECT_EQ(truck->Components()[1]->description->repairTime, 12000);
    // Standing with the rifle at rest: its loading at the mission start
    // asks for it, the taking clip plays first and the loading's 2.5 s next.
    for (int q = 0; q < 250 && soldier->GetFsm().GetStateName(soldier->GetFsm().GetCurrentIndex()).Str() != "idle"; ++q)
        eQuantControl::Instance().RunQuant();
    EXPECT_EQ(soldier->GetFsm().GetStateName(soldier->GetFsm().GetCurrentIndex()).Str(), "idle")
        << "the machine walked from the start state";
    EXPECT_TRUE(soldier->GetFsm().CurrentStateHas(eTag("hold-rifle")));
    EXPECT_NE(Scene::GetScene()->GetQuantChecksum(), 0u);

    // The draw pass fades actors by what the current player sees of them:
    // its own fully, an enemy nobody has seen not at all.
    EXPECT_EQ(soldier->GetStoredOpacityMode(), 2);
    for (int q = 0; q < 20; ++q)
        eQuantControl::Instance().RunQuant();
    ASSERT_NE(Scene::DrawServices().revealLevel, nullptr);
    EXPECT_EQ(Scene::DrawServices().revealLevel(*soldier), 1.0f);
    EXPECT_EQ(Scene::DrawServices().revealLevel(*officer), 0.0f);
    officer->Reveal().RevealFor(0, 5000);
    eQuantControl::Instance().RunQuant();
    EXPECT_GT(Scene::DrawServices().revealLevel(*officer), 0.0f) << "fading in";
}

TEST_F(ShippedActors, AnActorSavedAgainstItsPrototypeReadsBackEqual)
{
    StartDemo();
    eActor* truck = eActor::Cast(Scene::FindEntityById(0x8007));
    ASSERT_NE(truck, nullptr);
    // A state the scene file sets, and one a game gives it.
    eSDLReader block(eSDLSource{R"({MaskPlayer 2} {Able "-select" "fight"} {CapturedByUser}
                                   {Component "engine" {State broken} {RepairTimeLeft 1500}})"});
    truck->Load(block);
    const std::string saved = Text(*truck);
    EXPECT_NE(saved.find("{Component \"wheel\"}"), std::string::npos) << "an unchanged component: no keywords\n"
                                                                      << saved;

    const eActor* prototype = eActor::Cast(Entity::FindRawEntity("truck"));
    ASSERT_NE(prototype, nullptr);
    eRefPtr<eEntity> copy = eRefPtr<eEntity>::Adopt(prototype->CreateInstance());
    copy->CopyFrom(*prototype, eResource::AcquireCopy);
    eSDLReader reader(eSDLSource{saved});
    copy->Load(reader);
    eActor* read = eActor::Cast(copy.Get());
    EXPECT_EQ(read->GetPlayer(), truck->GetPlayer());
    EXPECT_EQ(read->GetMaskPlayer(), 2);
    EXPECT_EQ(read->GetActorId(), truck->GetActorId());
    EXPECT_TRUE(read->Abilities() == truck->Abilities());
    EXPECT_TRUE(read->HasActorFlag(eActor::FlagCapturedByUser));
    ASSERT_EQ(read->Components().size(), 2u);
    EXPECT_EQ(read->Components()[0]->state, 1);
    EXPECT_EQ(read->Components()[0]->repairTimeLeft, 1500);
    EXPECT_EQ(Text(*copy), saved);
}

TEST_F(ShippedActors, TwoRunsFromOneStartKeepEveryQuantsChecksumAndOneChangeShowsFromItsQuant)
{
    const std::vector<uint32_t> first = Run(500);
    const std::vector<uint32_t> second = Run(500);
    ASSERT_EQ(first.size(), 500u);
    EXPECT_EQ(first, second);
    const std::vector<uint32_t> changed = Run(500, 200, [] {
        eActor::Cast(Scene::FindEntityById(0x8001))->SetSelected(true);
    });
    for (int q = 0; q < 500; ++q) {
        if (q < 200)
            ASSERT_EQ(changed[size_t(q)], first[size_t(q)]) << "quant " << q;
        else
            ASSERT_NE(changed[size_t(q)], first[size_t(q)]) << "quant " << q;
    }
}
