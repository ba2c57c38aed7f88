// Effect entities in a running scene: start delays counted down by the quant
// period, the sound, self-removal, editor effects, fog after the source,
// orientation kept when moved, the shockwave's guards.
#include "SceneFixture.h"

#include "core/eQuantControl.h"
#include "entity/eEntity.h"
#include "entity/eEntitySpawn.h"
#include "entity/eFXEntity.h"
#include "entity/eSkeleton.h"
#include "scene/eSceneIds.h"

using namespace SceneTest;

namespace {

const char kPuff[] = R"({fx {Skeleton {Bone "b"}} {SpriteView {Name "a"} {Delay 0.06}} {Sound "/sound/none"}})";
const char kFlash[] = R"({fx {Skeleton {Bone "b"}}})";
const char kEditor[] = R"({fx {Skeleton {Bone "b"}} {FromFxEditor}})";
// No sprite animation, so the end time is the spawn's; the particles run on.
const char kSmoke[] = R"({fx {Skeleton {Bone "b"}} {ParticleView {Name "p"} {Generator {TimeToLive 2 0}}}})";
const char kEndless[] = R"({fx {Skeleton {Bone "b"}} {ParticleView {Name "p"} {Generator}}})";

class eFXTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/entity/t/puff.def", kPuff);
        Put("/entity/t/flash.def", kFlash);
        Put("/entity/t/editor.def", kEditor);
        Put("/entity/t/smoke.def", kSmoke);
        Put("/entity/t/endless.def", kEndless);
        Start("");
    }
    static eFXEntity* Spawn(const char* name, eEntity* source = nullptr)
    {
        eEntity* entity = eEntitySpawn(name).SetPosition(Vector3(10, 10, 0)).SetSource(source, false).Spawn();
        return dynamic_cast<eFXEntity*>(entity);
    }
    static eView* View(eEntity& entity)
    {
        eView* found = nullptr;
        entity.GetSkeleton()->ForEachView(-1, [&found](eView& view) { found = &view; });
        return found;
    }
};

TEST_F(eFXTest, AViewStartsAfterItsDelayInQuantPeriods)
{
    eQuantControl::Instance().SetQuantPeriod(20);
    eFXEntity* fx = Spawn("puff");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->GetSound(), "/sound/none");
    eView* view = View(*fx);
    ASSERT_NE(view, nullptr);
    // Hidden here, so that only the delay pass can show it.
    view->SetShown(eView::RequestHide);
    // The refresh ran the first pass: 60 became 40.
    EXPECT_EQ(view->GetDelay(), 40);
    EXPECT_TRUE(fx->AreViewsWaiting());
    fx->Quant();
    EXPECT_EQ(view->GetDelay(), 20);
    fx->Quant();
    EXPECT_EQ(view->GetDelay(), 0);
    EXPECT_FALSE(view->HasFlag(eView::FlagShown));
    fx->Quant();
    // Due at the fourth pass: started, the delay negative.
    EXPECT_EQ(view->GetDelay(), -20);
    EXPECT_TRUE(view->HasFlag(eView::FlagShown));
    EXPECT_FALSE(fx->AreViewsWaiting());
}

TEST_F(eFXTest, AnEffectWithNothingToPlayGoesAtItsFirstQuant)
{
    eFXEntity* fx = Spawn("flash");
    ASSERT_NE(fx, nullptr);
    EXPECT_FALSE(fx->IsDead());
    fx->Quant();
    EXPECT_TRUE(fx->IsDead());
    eFXEntity* editor = Spawn("editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsEditorEffect());
    editor->Quant();
    EXPECT_FALSE(editor->IsDead());
}

TEST_F(eFXTest, FogFollowsTheSource)
{
    eFXEntity* alone = Spawn("flash");
    ASSERT_NE(alone, nullptr);
    EXPECT_TRUE(alone->FogFollowsSource());
    alone->LatchFogMark();
    EXPECT_TRUE(alone->HasFlag(eEntity::FlagFogMarkLatch));
    eEntity* crate = eEntitySpawn("crate").SetPosition2(0, 0).Spawn();
    ASSERT_NE(crate, nullptr);
    crate->SetFogable(eEntity::FogNever);
    eFXEntity* sourced = Spawn("flash", crate);
    ASSERT_NE(sourced, nullptr);
    EXPECT_EQ(sourced->GetSource(), static_cast<void*>(crate));
    EXPECT_FALSE(sourced->FogFollowsSource());
    sourced->LatchFogMark();
    EXPECT_FALSE(sourced->HasFlag(eEntity::FlagFogMarkLatch));
}

TEST_F(eFXTest, MovingKeepsTheOrientation)
{
    eFXEntity* fx = Spawn("flash");
    ASSERT_NE(fx, nullptr);
    const Vector3 x = fx->GetPlacement().X;
    const Vector3 to(50, 60, 0), facing(0, 1, 0);
    fx->SetTransform(&to, &facing);
    EXPECT_EQ(fx->GetPlacement().X, x);
    EXPECT_EQ(fx->GetPosition().x, 50.0f);
}

TEST_F(eFXTest, AShockwaveBindsNothingWithoutItsViewOrWithoutSpeed)
{
    eFXEntity* fx = Spawn("puff");
    ASSERT_NE(fx, nullptr);
    EXPECT_FALSE(fx->BindShockwave(100.0f));
    Entity::g_damageSpeed.value = 0.0f;
    EXPECT_FALSE(fx->BindShockwave(100.0f));
    Entity::g_damageSpeed.value = 15.0f;
}

} // namespace

// A save leaves effects out and keeps their ids until they would have gone.
// One past its end time whose particle view still runs goes with that view,
// not at the save; one whose view has no time to live has no known end.
TEST_F(eFXTest, AnEffectOutlastingItsEndTimeKeepsItsIdUntilItsParticlesAreDone)
{
    eQuantControl::Instance().SetQuantPeriod(20);
    struct Case
    {
        const char* name;
        bool endless;
    };
    for (const Case c : {Case{"smoke", false}, Case{"endless", true}}) {
        SCOPED_TRACE(c.name);
        eFXEntity* fx = Spawn(c.name);
        ASSERT_NE(fx, nullptr);
        for (int i = 0; i < 5; ++i)
            eQuantControl::Instance().RunQuant();
        const int32_t now = eQuantControl::Instance().GetGameTime();
        ASSERT_LE(fx->GetEndTime(), now);
        ASSERT_FALSE(fx->IsDead()) << "its particle view still runs";
        int32_t releaseAt = -2;
        for (const auto& kept : Scene().UnsavedIds().entities)
            if (kept.id == uint16_t(fx->GetSlotId()))
                releaseAt = kept.releaseAt;
        if (c.endless) {
            EXPECT_EQ(releaseAt, -1);
        } else {
            // Two seconds from the spawn, five quants ago.
            EXPECT_GE(releaseAt, now + 2000 - 5 * 20 - 20);
            EXPECT_LE(releaseAt, now + 2000);
        }
        fx->Destroy(0);
    }
}
