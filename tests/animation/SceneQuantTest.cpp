// Animations step through the game's own quant: the quant-advanced event runs
// the scene's per-quant update, which steps the animation systems' list.
#include "AnimationFixture.h"

#include "core/eDebugStack.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eSceneQuant.h"

#include <cstring>
#include <malloc.h>

using namespace Bone;

namespace {

// Sits in the animation systems' quant list and notes the debug stack it
// runs under.
class StackProbe final : public eQuantable<eAnimationSystem>
{
public:
    void Quant() override
    {
        ++runs;
        dump = Core::eDebugStack::Get()->Dump();
    }
    int runs = 0;
    std::string dump;
};

class SceneQuantTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        Scene::RegisterQuant();
    }
    void TearDown() override
    {
        Scene::ReleaseQuant();
        AnimationTest::TearDown();
    }
    static void Quants(int count)
    {
        for (int i = 0; i < count; ++i)
            eQuantControl::Instance().AdvanceQuant();
    }
    static std::vector<uint8_t> Bytes(const Matrix34& m)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(m.Data());
        return std::vector<uint8_t>(bytes, bytes + sizeof(float) * 12);
    }
};

} // namespace

TEST_F(SceneQuantTest, APlayingAnimationAdvancesThePoseEachQuantAndAStopLeavesTheList)
{
    // Bone "arm" turns about z through four key frames.
    AnmBuilder file;
    file.Header(4, {"arm"});
    for (int f = 0; f < 4; ++f)
        file.Frame2(uint16_t(f), TurnRecords(1, 30.0f * float(f)));
    AddFile("/test/wave.anm", file.bytes);
    eRefPtr<eBone> figure =
        Instance(R"({bone "root" {Animation {sequence "wave" {file "wave.anm"} {speed 0.5}}} {Bone "arm"}})");
    eAnimationSystem* system = figure->GetAnimationSystem();
    eBone* arm = figure->FindBone(eTag("arm"));
    ASSERT_NE(arm, nullptr);
    system->Play(eTag("wave"), ANM_START | ANM_LOOP, 1.0f, 0);
    Quants(1);
    std::vector<uint8_t> before = Bytes(arm->GetWorldMatrix());
    for (int quant = 0; quant < 3; ++quant) {
        const int32_t time = eQuantControl::Instance().GetGameTime();
        Quants(1);
        EXPECT_EQ(eQuantControl::Instance().GetGameTime(), time + 20);
        const std::vector<uint8_t> after = Bytes(arm->GetWorldMatrix());
        EXPECT_NE(after, before) << "quant " << quant;
        before = after;
    }
    EXPECT_TRUE(system->IsQuantRegistered());
    system->Stop(eTag("wave"));
    Quants(1);
    EXPECT_FALSE(system->IsQuantRegistered());
    EXPECT_EQ(eQuantable<eAnimationSystem>::LiveCount(), 0);
    // Out of the list, the pose no longer moves.
    before = Bytes(arm->GetWorldMatrix());
    Quants(2);
    EXPECT_EQ(Bytes(arm->GetWorldMatrix()), before);
}

TEST_F(SceneQuantTest, TheAnimationPassRunsOncePerQuantUnderItsOwnFrame)
{
    StackProbe probe;
    probe.SetQuantRegistered(true);
    const size_t depth = Core::eDebugStack::Get()->Depth();
    Quants(3);
    EXPECT_EQ(probe.runs, 3);
    EXPECT_NE(probe.dump.find("scene:quant.anim"), std::string::npos) << probe.dump;
    // The contact update comes after the animation pass, not around it.
    EXPECT_EQ(probe.dump.find("scene:quant.collide"), std::string::npos) << probe.dump;
    EXPECT_EQ(Core::eDebugStack::Get()->Depth(), depth);
    probe.SetQuantRegistered(false);
}

TEST_F(SceneQuantTest, TheRunHoldsTwoStoragesOfKindsZeroAndOne)
{
    ASSERT_NE(Scene::GetSpatialStorage(0), nullptr);
    ASSERT_NE(Scene::GetSpatialStorage(1), nullptr);
    EXPECT_EQ(Scene::GetSpatialStorage(0)->GetKind(), 0);
    EXPECT_EQ(Scene::GetSpatialStorage(1)->GetKind(), 1);
    EXPECT_EQ(Scene::GetSpatialStorage(2), nullptr);
    Scene::ReleaseQuant();
    EXPECT_EQ(Scene::GetSpatialStorage(0), nullptr);
    // Released, a quant steps nothing and stays harmless.
    StackProbe probe;
    probe.SetQuantRegistered(true);
    Quants(1);
    EXPECT_EQ(probe.runs, 0);
    probe.SetQuantRegistered(false);
}

TEST_F(SceneQuantTest, EachQuantNotifiesContactsInTheFirstStorageOnly)
{
    // Two overlapping boxes in each storage, both keeping contact lists.
    struct Body
    {
        eBoundingBox3 box;
        eSpatialArea area;
    };
    std::vector<std::unique_ptr<Body>> bodies;
    for (int kind = 0; kind < 2; ++kind) {
        eSpatialStorage* storage = Scene::GetSpatialStorage(kind);
        storage->Init(Box3({0.0f, 0.0f, 0.0f}, {64.0f, 64.0f, 0.0f}), 2000);
        for (float x : {10.0f, 14.0f}) {
            auto body = std::make_unique<Body>();
            body->box = eBoundingBox3(Vector3(x, 10.0f, 0.0f), Vector3(x + 8.0f, 18.0f, 10.0f));
            body->area.Init(storage, &body->box, 1, 1);
            body->area.SetListener(nullptr, eSpatialArea::NotifyBegin | eSpatialArea::NotifyEnd);
            body->area.m_flags |= eSpatialArea::KeepContacts;
            body->area.Insert();
            bodies.push_back(std::move(body));
        }
    }
    for (const auto& body : bodies)
        ASSERT_TRUE(body->area.m_contacts.empty());
    Quants(1);
    for (size_t i = 0; i < bodies.size(); ++i) {
        const std::vector<eSpatialArea::Contact>& contacts = bodies[i]->area.m_contacts;
        if (i < 2) {
            ASSERT_EQ(contacts.size(), 1u) << i;
            EXPECT_EQ(contacts[0].partner, &bodies[i ^ 1]->area);
        } else {
            EXPECT_TRUE(contacts.empty()) << i;
        }
    }
    for (const auto& body : bodies)
        body->area.Remove();
}

// A finish listener (an action deleting the unit) removes the skeleton from
// inside its own step; the step must touch nothing of it afterwards. Freed
// memory is scribbled over so such a touch fails at once.
TEST_F(SceneQuantTest, ASkeletonDeletedByItsFinishListenerEndsItsStep)
{
    AnmBuilder file;
    file.Header(2, {"arm"});
    for (int f = 0; f < 2; ++f)
        file.Frame2(uint16_t(f), TurnRecords(1, 30.0f * float(f)));
    AddFile("/test/once.anm", file.bytes);
    AddFile("/test/loop.anm", file.bytes);
    static eRefPtr<eBone> figure;
    figure = Instance(
        R"({bone "root" {Animation {sequence "once" {file "once.anm"}} {sequence "loop" {file "loop.anm"}}} {Bone "arm"}})");
    eAnimationSystem* system = figure->GetAnimationSystem();
    // The finishing animator comes first, so another one follows it in the step.
    system->Play(eTag("once"), ANM_START, 1.0f, 7);
    system->Play(eTag("loop"), ANM_START | ANM_LOOP, 1.0f, 0);
    static int heard = 0;
    heard = 0;
    Bone::AnimationServices().sendFinished = [](eBone&, uint32_t listener, const eTag&) {
        heard += int(listener);
        figure = nullptr;
    };
    mallopt(M_PERTURB, 0xA5);
    for (int quant = 0; figure && quant < 50; ++quant)
        Quants(1);
    Quants(2);
    mallopt(M_PERTURB, 0);
    EXPECT_FALSE(figure);
    EXPECT_EQ(heard, 7);
    EXPECT_EQ(eQuantable<eAnimationSystem>::LiveCount(), 0);
}
