// The skeleton, view and animation actions and the timed scale and texture
// morph, run through entity.set on a figure of probe views: load errors,
// views and bones (cut twice, cut then hidden, the root), animations with
// their end events, IK levels, skeleton swaps during animations, the scale
// and morph timings, saved chains resumed and entities destroyed inside
// their own callbacks.
#include "tests/entity/InteractionFixture.h"
#include "tests/animation/BoneFixture.h"

#include "animation/eBoneAnimationSystem.h"
#include "animation/eIkBone.h"
#include "core/XRnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace InteractionTest;

namespace {

// Commands the test animations heard: "name flags value listener".
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// Plays for a number of quanta, then ends.
class eTicking : public Bone::eAnimator
{
public:
    eTicking(Bone::eAnimation* definition, int quanta) : eAnimator(definition), m_quanta(quanta) {}
    bool Command(uint32_t flags, float value) override
    {
        Heard().push_back(m_definition->GetName().Str() + " " + std::to_string(flags) + " " +
                          std::to_string(value) + " " + std::to_string(m_listener));
        if (flags & Bone::ANM_STOP)
            m_left = 0;
        else if (flags & (Bone::ANM_START | Bone::ANM_RESUME))
            m_left = m_quanta;
        return m_left > 0;
    }
    int Step() override { return m_left > 0 && --m_left == 0 ? Bone::StepFinished : Bone::StepRunning; }
    bool IsPlaying() const override { return m_left > 0; }

private:
    int m_quanta;
    int m_left = 0;
};

class eTicks : public Bone::eAnimation
{
public:
    eTicks(const char* name, int quanta) : m_quanta(quanta) { m_name = eTag(name); }
    Bone::eAnimator* CreateAnimator(eBone*) override { return new eTicking(this, m_quanta); }

private:
    int m_quanta;
};

// A root bone, a body with a lamp, a turret (a lamp, and a gun with a
// flash below it), a wheel and an IK hinge; aliases for the morph names.
const char kFigure[] = R"({game_entity {Props "figure"}
  {Skeleton {Bone "body" {View "lamp"}
    {Bone "turret" {SpriteView "lamp"} {Bone "gun" {View "flash"}}}
    {Bone "wheel" {View "tyre"}}
    {Bone revolute "hinge"}}}
  {TexMods {"burnt" "charred"} {"long" "charred"} {"worn" "rust"} {"worn" "moss"}}})";
// The same figure opened: another skeleton of the same bone names.
const char kFigureOpen[] = R"({game_entity {Props "figure_open"}
  {Skeleton {Bone "body" {View "lamp"} {Bone "turret" {Position 0 0 20} {Bone "gun" {View "flash"}}} {Bone "lid"}}}})";

class SkeletonActions : public eFixture
{
protected:
    void SetUp() override
    {
        eFixture::SetUp();
        Bone::RegisterIkBones();
        Bone::Services().createView = &MakeProbeView;
        Heard().clear();
        eQuantControl::Instance().ResetGameTime();
    }
    void TearDown() override
    {
        Bone::ResetAnimationState();
        Heard().clear();
        eFixture::TearDown();
    }
    // The figure's prototype, its skeleton given the two test animations.
    eGameEntity* Prototype()
    {
        eGameEntity* prototype = dynamic_cast<eGameEntity*>(Entity::FindRawEntity("figure"));
        if (prototype)
            return prototype;
        prototype = Define("figure", kFigure);
        Define("figure_open", kFigureOpen);
        Bone::eAnimationSystem animations(nullptr);
        animations.AddDefinition(std::make_unique<eTicks>("open", 3));
        animations.AddDefinition(std::make_unique<eTicks>("close", 1));
        prototype->GetSkeleton()->SetAnimationSystem(animations);
        return prototype;
    }
    eRefPtr<eGameEntity> Figure() { return Make(*Prototype()); }
    static void Raise(eGameEntity& entity, const char* event) { Interaction::eInfo(&entity).RaiseMappedEvent(event); }
    static eBone* BoneOf(eGameEntity& entity, const char* name)
    {
        return entity.GetSkeleton()->FindBone(eTag(name));
    }
    static eView* ViewOf(eGameEntity& entity, const char* bone, size_t index = 0)
    {
        return BoneOf(entity, bone)->GetViews().at(index).view;
    }
    // One quant: game time, the animations, then the entity.
    static void Quant(eGameEntity& entity)
    {
        eQuantControl::Instance().AdvanceTime();
        Bone::eAnimationSystem::RunQuantPass();
        if (!entity.IsDead())
            entity.Quant();
    }
    static size_t PendingCalls(const eGameEntity& entity)
    {
        return entity.GetInteraction() ? entity.GetInteraction()->Calls().size() : 0;
    }
    // Milliseconds until the entity's first pending call; -1 without one.
    static int Wait(const eGameEntity& entity)
    {
        if (!PendingCalls(entity))
            return -1;
        return int(entity.GetInteraction()->Calls()[0].due - eQuantControl::Instance().GetGameTime());
    }
};

TEST_F(SkeletonActions, LoadErrorsAreFatalAndNameTheFileAndLine)
{
    struct Row
    {
        const char* action;
        const char* message;
    };
    const Row rows[] = {
        {R"({view jump "lamp"})", "unexpected token"},
        {R"({view "lamp"})", "unexpected token"},
        {R"({bone snap "turret"})", "unexpected token"},
        {R"({ani_play "open" 2 bounce})", "unexpected token"},
        {R"({ani_wind "open"})", "unexpected token"},
        {R"({ani_wind "open" middle})", "unexpected token"},
        {R"({tear "/entity/piece.def" bone sideways})", "unexpected token"},
        {R"({tear "/entity/piece.def" colour "red"})", "unexpected token"},
        {R"({set_skeleton "_open" fast})", "invalid parameter"},
        {R"({tex_mod 3})", "Argument for texmod must be string or option 'reset'"},
        {R"({tex_mod clear})", "Argument for texmod must be string or option 'reset'"},
        {R"({tex_mod})", "Argument for texmod must be string or option 'reset'"},
        {R"({scale from 1 size 2})", "invalid parameter"},
        {R"({tex_morph})", "No texMods for morphing"},
    };
    Put(Interaction::kEffectsFile, kNoEffects);
    for (const Row& row : rows) {
        Put(Interaction::kEntityFile, std::string("{entities\n\n{\"figure\" {on \"go\"\n") + row.action + "}}\n}\n");
        try {
            Interaction::LoadInteractions();
            ADD_FAILURE() << "no error for " << row.action;
        } catch (const TestSupport::FatalError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(row.message), std::string::npos) << row.action << ": " << text;
            EXPECT_NE(text.find("/set/interaction_entity/entity.set"), std::string::npos) << text;
            EXPECT_NE(text.find("line 4"), std::string::npos) << row.action << ": " << text;
        }
    }
}

TEST_F(SkeletonActions, ViewOperationsReachEveryViewOfTheNameInTheSkeleton)
{
    Load(R"({"figure"
        {on "hide" {view hide "lamp"}} {on "show" {view show "lamp"}}
        {on "start" {view start "flash"}} {on "pause" {view pause "flash"}} {on "stop" {view stop "flash"}}})");
    eRefPtr<eGameEntity> figure = Figure();
    eView* body = ViewOf(*figure, "body");
    eView* turret = ViewOf(*figure, "turret");
    eView* flash = ViewOf(*figure, "gun");
    Raise(*figure, "hide");
    EXPECT_TRUE(body->HasFlag(eView::FlagHidden));
    EXPECT_TRUE(turret->HasFlag(eView::FlagHidden));
    EXPECT_FALSE(flash->HasFlag(eView::FlagHidden));
    Raise(*figure, "show");
    EXPECT_FALSE(body->HasFlag(eView::FlagHidden) || turret->HasFlag(eView::FlagHidden));

    const struct
    {
        const char* event;
        bool shown;
    } steps[] = {{"start", true}, {"pause", false}, {"start", true}, {"stop", false}};
    for (const auto& step : steps) {
        Raise(*figure, step.event);
        EXPECT_EQ(flash->HasFlag(eView::FlagShown), step.shown) << step.event;
        EXPECT_EQ(body->HasFlag(eView::FlagShown), false) << "a lamp is not the flash";
    }
}

TEST_F(SkeletonActions, BoneShowAndHideCoverTheWholeSubtree)
{
    Load(R"({"figure" {on "hide" {bone hide "turret"}} {on "show" {bone show "turret"}}
        {on "hit" {bone hide}} {on "none" {bone hide "missing"}}})");
    eRefPtr<eGameEntity> figure = Figure();
    eBone* body = BoneOf(*figure, "body");
    eBone* turret = BoneOf(*figure, "turret");
    eBone* gun = BoneOf(*figure, "gun");
    Raise(*figure, "hide");
    EXPECT_FALSE(turret->IsVisible());
    EXPECT_FALSE(turret->IsEnabled());
    EXPECT_FALSE(gun->IsEnabled());
    EXPECT_TRUE(body->IsShown());
    // A gun hidden on its own comes back with its turret.
    Raise(*figure, "show");
    EXPECT_TRUE(turret->IsShown());
    EXPECT_TRUE(gun->IsEnabled());

    // No name: the event's bone.
    Interaction::eInfo info(figure.Get());
    info.SetBone(BoneOf(*figure, "wheel"));
    info.RaiseMappedEvent("hit");
    EXPECT_FALSE(BoneOf(*figure, "wheel")->IsShown());
    EXPECT_TRUE(turret->IsShown());
    Raise(*figure, "hit"); // no bone at all
    Raise(*figure, "none");
    EXPECT_TRUE(body->IsShown());
}

TEST_F(SkeletonActions, ACutBoneLeavesWithItsSubtreeAndIsReleasedOnce)
{
    Load(R"({"figure"
        {on "cut" {bone cut "turret"} {bone cut "turret"} {bone hide "turret"} {probe "after"}}
        {on "hit" {bone cut} {bone cut} {bone show} {probe "hit"}}})");
    eRefPtr<eGameEntity> figure = Figure();
    // Held here, so a second release would show as a count of 0.
    eRefPtr<eBone> turret(BoneOf(*figure, "turret"));
    ASSERT_EQ(turret->GetRefCount(), 2);
    Raise(*figure, "cut");
    EXPECT_EQ(Joined(), "after");
    EXPECT_EQ(BoneOf(*figure, "turret"), nullptr);
    EXPECT_EQ(BoneOf(*figure, "gun"), nullptr);
    EXPECT_NE(BoneOf(*figure, "wheel"), nullptr);
    EXPECT_EQ(turret->GetParent(), nullptr);
    EXPECT_EQ(turret->GetRefCount(), 1) << "only the parent's reference went";
    EXPECT_TRUE(turret->IsShown()) << "a bone no longer found is not hidden";

    // The event's bone, twice: the second finds none; the root is never cut.
    Interaction::eInfo info(figure.Get());
    info.SetBone(BoneOf(*figure, "wheel"));
    info.RaiseMappedEvent("hit");
    EXPECT_EQ(BoneOf(*figure, "wheel"), nullptr);
    Interaction::eInfo root(figure.Get());
    root.SetBone(figure->GetSkeleton());
    root.RaiseMappedEvent("hit");
    EXPECT_NE(BoneOf(*figure, "body"), nullptr);
    EXPECT_EQ(Joined(), "after,hit,hit");
}

TEST_F(SkeletonActions, ACutBoneStaysCutInASavedGame)
{
    Load(R"({"figure" {on "cut" {bone cut "turret"} {bone cut "hinge"} {bone hide "wheel"}}})");
    eRefPtr<eGameEntity> figure = Figure();
    Raise(*figure, "cut");
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        figure->GetSkeleton()->SaveState(writer, Prototype()->GetSkeleton());
        ASSERT_TRUE(writer.Close());
    }
    const std::string saved(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_NE(saved.find("\"body turret\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\"body turret gun\""), std::string::npos) << "the top of what went only: " << saved;

    eRefPtr<eGameEntity> restored = Figure();
    eRefPtr<eBone> turret(BoneOf(*restored, "turret"));
    Put("/save/skeleton.scn", saved);
    eSDLReader reader(std::string("/save/skeleton.scn"));
    restored->GetSkeleton()->Load(reader);
    restored->GetSkeleton()->RestoreSavedState(false);
    EXPECT_EQ(BoneOf(*restored, "turret"), nullptr);
    EXPECT_EQ(BoneOf(*restored, "gun"), nullptr);
    EXPECT_EQ(BoneOf(*restored, "hinge"), nullptr);
    ASSERT_NE(BoneOf(*restored, "wheel"), nullptr);
    EXPECT_FALSE(BoneOf(*restored, "wheel")->IsVisible());
    EXPECT_EQ(turret->GetParent(), nullptr);
    EXPECT_EQ(turret->GetRefCount(), 1) << "released once, as the cut released it";
}

TEST_F(SkeletonActions, AniPlayPassesItsFlagsAndItsCallbackRaisesAnimationEnd)
{
    Load(R"({"figure"
        {on "go" {ani_play "open" 2 resume callback}}
        {on "quiet" {ani_play "open" loop fake}}
        {on "wind" {ani_wind "close" begin} {ani_wind "close" end} {ani_stop "close"}}
        {on animation_end "open" {probe "opened"}}})");
    eRefPtr<eGameEntity> figure = Figure();
    Raise(*figure, "go");
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0], "open 3 2.000000 2");
    for (int i = 0; i < 2; ++i)
        Quant(*figure);
    EXPECT_EQ(Joined(), "");
    Quant(*figure);
    EXPECT_EQ(Joined(), "opened");
    for (int i = 0; i < 5; ++i)
        Quant(*figure);
    EXPECT_EQ(Joined(), "opened");

    Heard().clear();
    Raise(*figure, "quiet");
    for (int i = 0; i < 5; ++i)
        Quant(*figure);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"open 2305 1.000000 0"}));
    EXPECT_EQ(Joined(), "opened") << "no callback, no event";

    Heard().clear();
    Raise(*figure, "wind");
    EXPECT_EQ(Heard(), (std::vector<std::string>{"close 516 1.000000 0", "close 1028 1.000000 0", "close 8 1.000000 0"}));
}

TEST_F(SkeletonActions, AniPlayOfAMissingAnimationWarnsAndEndsAtOnceWithoutEndlessRecursion)
{
    Load(R"({"figure"
        {on "go" {ani_play "ghost" callback}}
        {on animation_end "ghost" {probe "ended"} {ani_play "ghost" callback}}})");
    eRefPtr<eGameEntity> figure = Figure();
    TestSupport::LogCapture log;
    Raise(*figure, "go");
    EXPECT_TRUE(log.Contains("ani_play: no animation \"ghost\"")) << "the warning names the animation";
    EXPECT_TRUE(log.Contains("(figure)")) << "and the definition";
    EXPECT_TRUE(log.Contains("ends at once inside its own end"));
    const size_t ends = Ran().size();
    EXPECT_GE(ends, 1u);
    EXPECT_LE(ends, 9u);
}

// {throw}: a reaction that fails with an exception.
class eThrow : public Interaction::eAction
{
public:
    void Execute(Interaction::eInfo&) override { throw std::runtime_error("reaction failed"); }
};
Interaction::ActionRegistration g_throw{"throw", &Interaction::MakeAction<eThrow>};

TEST_F(SkeletonActions, AReactionThatThrowsInsideAnAnimationEndLeavesLaterCallbacksWorking)
{
    Interaction::RegisterAction(g_throw);
    Load(R"({"figure"
        {on "fail" {ani_play "ghost" callback}}
        {on animation_end "ghost" {throw}}
        {on "go" {ani_play "close" callback}}
        {on animation_end "close" {probe "closed"}}})");
    eRefPtr<eGameEntity> figure = Figure();
    // More failures than the nesting allows: none of them may count later.
    for (int i = 0; i < 12; ++i)
        EXPECT_THROW(Raise(*figure, "fail"), std::runtime_error) << i;
    TestSupport::LogCapture log;
    Raise(*figure, "go");
    Quant(*figure);
    EXPECT_EQ(Joined(), "closed");
    EXPECT_FALSE(log.Contains("ends at once inside its own end"));
}

TEST_F(SkeletonActions, IKEnableSetsTheLevelOfIKBonesOnly)
{
    Load(R"({"figure" {on "off" {ik_enable "hinge" 0}} {on "on" {ik_enable "hinge"}}
        {on "plain" {ik_enable "body" 1}} {on "missing" {ik_enable "nothing"}}})");
    eRefPtr<eGameEntity> figure = Figure();
    eBone* hinge = BoneOf(*figure, "hinge");
    ASSERT_TRUE(hinge->IsIkBone());
    const struct
    {
        const char* event;
        int level;
    } steps[] = {{"off", 3}, {"on", 0}, {"off", 3}, {"missing", 3}};
    for (const auto& step : steps) {
        Raise(*figure, step.event);
        EXPECT_EQ(hinge->GetIkLevel(), step.level) << step.event;
    }
    Raise(*figure, "plain");
    EXPECT_EQ(BoneOf(*figure, "body")->GetIkLevel(), 3);
    EXPECT_FALSE(BoneOf(*figure, "body")->IsIkBone());
}

TEST_F(SkeletonActions, SetSkeletonTakesTheDefinitionWithTheSuffixAndWithSyncKeepsThePose)
{
    Load(R"({"figure" {on "sync" {set_skeleton "_open" sync}} {on "plain" {set_skeleton "_open"}}
        {on "bad" {set_skeleton "_broken"}} {on "play" {ani_play "open" callback}}
        {on animation_end "open" {probe "old skeleton's end"}}})");
    Matrix34 moved;
    moved.T = Vector3(5, 6, 7);
    for (const char* event : {"sync", "plain"}) {
        SCOPED_TRACE(event);
        eRefPtr<eGameEntity> figure = Figure();
        BoneOf(*figure, "turret")->SetLocalMatrix(moved);
        const Vector3 before = BoneOf(*figure, "turret")->GetWorldPosition();
        // An animation playing on the old skeleton goes with it.
        Raise(*figure, "play");
        Raise(*figure, event);
        ASSERT_NE(BoneOf(*figure, "lid"), nullptr) << "the skeleton of figure_open";
        const Vector3 after = BoneOf(*figure, "turret")->GetWorldPosition();
        if (std::string(event) == "sync")
            EXPECT_EQ(after, before);
        else
            EXPECT_EQ(after, Vector3(0, 0, 20));
        for (int i = 0; i < 5; ++i)
            Quant(*figure);
        EXPECT_EQ(Joined(), "");
        TestSupport::LogCapture log;
        eSkeleton* kept = figure->GetSkeleton();
        Raise(*figure, "bad");
        EXPECT_TRUE(log.Contains("SetSkeleton() failed: entity 'figure_broken'"));
        EXPECT_EQ(figure->GetSkeleton(), kept);
    }
}

TEST_F(SkeletonActions, ASkeletonSwappedOrAnEntityDeletedInsideItsOwnAnimationEndIsSafe)
{
    Load(R"({"figure" {on "swap" {ani_play "open" callback}} {on "drop" {ani_play "close" callback}}
        {on animation_end "open" {set_skeleton "_open"} {probe "swapped"}}
        {on animation_end "close" {probe "deleting"} {delete} {probe "never"}}})");
    eRefPtr<eGameEntity> swapped = Figure();
    eRefPtr<eGameEntity> dropped = Figure();
    Raise(*swapped, "swap");
    Raise(*dropped, "drop");
    for (int i = 0; i < 4; ++i) {
        eQuantControl::Instance().AdvanceTime();
        Bone::eAnimationSystem::RunQuantPass();
    }
    EXPECT_NE(BoneOf(*swapped, "lid"), nullptr);
    EXPECT_TRUE(dropped->IsDead());
    EXPECT_EQ(Ran(), (std::vector<std::string>{"deleting", "swapped"}));
}

// The scale after each step of a chain, with the wait queued after it.
struct eStep
{
    float scale;
    int wait;
};
std::vector<eStep> ScaleSteps(eGameEntity& entity, int quanta)
{
    std::vector<eStep> steps;
    float last = entity.GetScale();
    for (int i = 0; i < quanta && entity.GetInteraction()->Calls().size(); ++i) {
        eQuantControl::Instance().AdvanceTime();
        entity.Quant();
        if (entity.GetScale() != last) {
            last = entity.GetScale();
            const auto& calls = entity.GetInteraction()->Calls();
            steps.push_back({last, calls.empty() ? -1
                                                 : int(calls[0].due - eQuantControl::Instance().GetGameTime())});
        }
    }
    return steps;
}

TEST_F(SkeletonActions, ScaleStepsByItsDurationAndEndsExactlyOnTheTarget)
{
    Load(R"({"figure" {on "t2" {scale from 1 to 3 time 2}} {on "t4" {scale from 1 to 3 time 4}}
        {on "t5" {scale from 1 to 3 time 5}} {on "t0" {scale from 1 to 3 time 0}}})");
    const struct
    {
        const char* event;
        size_t steps;
        int wait; // ms, after every step but the last
    } rows[] = {{"t2", 40, 50}, {"t4", 40, 100}, {"t5", 50, 100}, {"t0", 40, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        eRefPtr<eGameEntity> figure = Figure();
        eQuantControl::Instance().SetGameTime(1000);
        Raise(*figure, row.event);
        EXPECT_FLOAT_EQ(figure->GetScale(), 1.0f);
        EXPECT_EQ(Wait(*figure), 0);
        const std::vector<eStep> steps = ScaleSteps(*figure, 2000);
        ASSERT_EQ(steps.size(), row.steps);
        for (size_t i = 0; i + 1 < steps.size(); ++i) {
            EXPECT_EQ(steps[i].wait, row.wait) << i;
            EXPECT_NEAR(steps[i].scale, 1.0f + 2.0f * float(i + 1) / float(row.steps), 1e-4f) << i;
        }
        EXPECT_EQ(steps.back().scale, 3.0f);
        EXPECT_EQ(steps.back().wait, -1);
        EXPECT_EQ(PendingCalls(*figure), 0u);
    }
}

TEST_F(SkeletonActions, ScaleEndsOutOfRangeWithoutAScaleBoneAndWhenAlreadyThere)
{
    Load(R"({"figure" {on "huge" {scale from 1 to 40 time 0}} {on "same" {scale from 1 to 1 time 0}}
        {on "drop" {scale from 1 to 2 time 1} {delay 0.5 {delete}}}}
        {"bare" {on "grow" {scale from 0.5 to 2 time 0}}})");
    eRefPtr<eGameEntity> figure = Figure();
    Raise(*figure, "huge");
    ScaleSteps(*figure, 500);
    EXPECT_EQ(PendingCalls(*figure), 0u) << "the chain ends where the scale stops at its limit";
    EXPECT_FLOAT_EQ(figure->GetScale(), 10.0f);

    Raise(*figure, "same");
    Quant(*figure);
    EXPECT_EQ(PendingCalls(*figure), 0u);
    EXPECT_FLOAT_EQ(figure->GetScale(), 1.0f);

    // No skeleton to scale: the scale stays 1.
    eRefPtr<eGameEntity> bare = Make(*Define("bare", R"({game_entity {Props "bare"}})"));
    Raise(*bare, "grow");
    for (int i = 0; i < 5; ++i)
        Quant(*bare);
    EXPECT_EQ(PendingCalls(*bare), 0u);

    // Deleted half way: the chain stops with its entity.
    Raise(*figure, "drop");
    for (int i = 0; i < 100; ++i)
        Quant(*figure);
    EXPECT_TRUE(figure->IsDead());
    EXPECT_LT(figure->GetScale(), 2.0f);
}

// The morph level after each change, with the wait queued after it.
std::vector<std::pair<int, int>> MorphLevels(eGameEntity& entity, int quanta)
{
    std::vector<std::pair<int, int>> levels;
    int last = entity.GetSkeleton()->morphStep;
    levels.push_back({last, int(entity.GetInteraction()->Calls().at(0).due - eQuantControl::Instance().GetGameTime())});
    for (int i = 0; i < quanta && !entity.IsDead() && entity.GetInteraction()->Calls().size(); ++i) {
        eQuantControl::Instance().AdvanceTime();
        entity.Quant();
        if (entity.IsDead())
            break;
        const int level = entity.GetSkeleton()->morphStep;
        if (level != last) {
            last = level;
            const auto& calls = entity.GetInteraction()->Calls();
            levels.push_back(
                {level, calls.empty() ? -1 : int(calls[0].due - eQuantControl::Instance().GetGameTime())});
        }
    }
    return levels;
}

TEST_F(SkeletonActions, TexMorphBlendsEachEntryInItsStepsAndSettlesIt)
{
    Load(R"({"figure" {on "one" {tex_morph "burnt" 1}} {on "three" {tex_morph "burnt" 3}}
        {on "unknown" {tex_morph "nothing" 1}} {on "long" {tex_morph "long" 30}}})");
    {
        eRefPtr<eGameEntity> figure = Figure();
        eQuantControl::Instance().SetGameTime(1000);
        Raise(*figure, "one");
        std::vector<std::pair<int, int>> expected{{1, 0}};
        for (int level = 17; level <= 241; level += 16)
            expected.push_back({level, 62});
        expected.push_back({0, -1});
        EXPECT_EQ(MorphLevels(*figure, 200), expected);
        EXPECT_TRUE(figure->GetInteraction()->GetItems().empty());
        EXPECT_TRUE(figure->GetSkeleton()->HasFlagBits(eSkeleton::FlagShadowUpdate));
    }
    {
        eRefPtr<eGameEntity> figure = Figure();
        Raise(*figure, "three");
        std::vector<std::pair<int, int>> expected{{1, 0}};
        for (int level = 9; level <= 249; level += 8)
            expected.push_back({level, 100});
        expected.push_back({0, -1});
        EXPECT_EQ(MorphLevels(*figure, 400), expected);
    }
    {
        // A name neither aliased nor a variant of any texture: an empty morph, gone at once.
        eRefPtr<eGameEntity> figure = Figure();
        Raise(*figure, "unknown");
        EXPECT_EQ(figure->GetSkeleton()->morphStep, 0);
        EXPECT_TRUE(figure->GetInteraction()->GetItems().empty());
    }
    {
        // Longer than 25.6 s: steps of 1 every 0.1 s still complete it.
        eRefPtr<eGameEntity> figure = Figure();
        Raise(*figure, "long");
        const std::vector<std::pair<int, int>> levels = MorphLevels(*figure, 2000);
        ASSERT_EQ(levels.size(), 256u);
        EXPECT_EQ(levels[1], std::make_pair(2, 100));
        EXPECT_EQ(levels.back(), std::make_pair(0, -1));
    }
}

TEST_F(SkeletonActions, ASecondTexMorphWhileOneRunsIsIgnoredAndDrawsNothing)
{
    Load(R"({"figure" {on "go" {tex_morph "worn" 1 "burnt" 1}}})");
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    eRefPtr<eGameEntity> figure = Figure();
    const uint32_t before = XRnd::synced.Count();
    Raise(*figure, "go");
    EXPECT_EQ(XRnd::synced.Count(), before + 1) << "\"worn\" has two aliases: one draw";
    Quant(*figure);
    Quant(*figure);
    const int level = figure->GetSkeleton()->morphStep;
    ASSERT_GT(level, 1);
    const uint32_t running = XRnd::synced.Count();
    Raise(*figure, "go");
    EXPECT_EQ(XRnd::synced.Count(), running);
    EXPECT_EQ(figure->GetSkeleton()->morphStep, level);
    XRnd::SetCurrent(previous);
}

TEST_F(SkeletonActions, TexMorphNamesMapThroughTheAliasesWithOneDrawPerSeveralAliases)
{
    // "worn" has two aliases (a draw each time), "burnt" one (no draw);
    // "nothing" is neither an alias nor any texture's variant: dropped.
    const struct
    {
        const char* names;
        uint32_t draws;
        const char* saved; // the morph's entries as saved, "" for none kept
    } rows[] = {
        {R"("burnt" 1)", 0, R"("charred" 1)"},
        {R"("nothing" 1)", 0, ""},
        {R"("worn" 1 "worn" 2)", 2, nullptr},
        {R"("nothing" 1 "worn" 1 "burnt" 2)", 1, nullptr},
    };
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.names);
        Load(std::string(R"({"figure" {on "go" {tex_morph )") + row.names + "}}}");
        eRefPtr<eGameEntity> figure = Figure();
        const uint32_t before = XRnd::synced.Count();
        Raise(*figure, "go");
        EXPECT_EQ(XRnd::synced.Count(), before + row.draws);
        const std::string saved = Saved(*figure->GetInteraction());
        if (row.saved && !*row.saved) {
            EXPECT_EQ(saved.find("tex_morph"), std::string::npos) << saved;
            continue;
        }
        const size_t at = saved.find("\"tex_morph\"");
        ASSERT_NE(at, std::string::npos) << saved;
        if (row.saved) {
            EXPECT_NE(saved.find(std::string("\"tex_morph\" ") + row.saved, at), std::string::npos) << saved;
            continue;
        }
        // Every kept name is an alias: never "worn", "burnt" or "nothing".
        for (const char* raw : {"\"worn\"", "\"burnt\"", "\"nothing\""})
            EXPECT_EQ(saved.find(raw, at), std::string::npos) << saved;
        size_t aliases = 0;
        for (const char* alias : {"\"rust\"", "\"moss\"", "\"charred\""})
            for (size_t p = saved.find(alias, at); p != std::string::npos; p = saved.find(alias, p + 1))
                ++aliases;
        EXPECT_EQ(aliases, 2u) << saved;
    }
    XRnd::SetCurrent(previous);
}

TEST_F(SkeletonActions, SavedMorphsAndScalesResumeAfterLoading)
{
    Load(R"({"figure" {on "morph" {tex_morph "burnt" 1 "long" 1}} {on "grow" {scale from 1 to 2 time 4}}})");
    eRefPtr<eGameEntity> figure = Figure();
    Raise(*figure, "morph");
    Raise(*figure, "grow");
    for (int i = 0; i < 30; ++i)
        Quant(*figure);
    ASSERT_GT(figure->GetSkeleton()->morphStep, 0);
    const std::string saved = Saved(*figure->GetInteraction());
    EXPECT_NE(saved.find("\"tex_morph\" \"charred\" 1 \"charred\" 1"), std::string::npos) << saved;
    const float scale = figure->GetScale();

    eRefPtr<eGameEntity> restored = Figure();
    restored->SetScale(scale);
    LoadSaved(restored->CreateInteractionHandler(), saved);
    ASSERT_EQ(PendingCalls(*restored), 2u);
    // The loaded morph goes on from the step it was saved at, settling each
    // entry in the quant the unsaved one does (a restart from the first
    // entry settled later, and the entity's reaction to it came later).
    std::vector<int> settled, unsaved;
    for (int i = 0; i < 400 && (PendingCalls(*restored) || PendingCalls(*figure)); ++i) {
        const int level = restored->GetSkeleton()->morphStep;
        const int unsavedLevel = figure->GetSkeleton()->morphStep;
        Quant(*restored);
        Quant(*figure);
        if (restored->GetSkeleton()->morphStep < level)
            settled.push_back(i);
        if (figure->GetSkeleton()->morphStep < unsavedLevel)
            unsaved.push_back(i);
    }
    EXPECT_EQ(settled.size(), 2u);
    EXPECT_EQ(settled, unsaved);
    EXPECT_EQ(restored->GetScale(), 2.0f);
    EXPECT_TRUE(restored->GetInteraction()->GetItems().empty());
}

TEST_F(SkeletonActions, AMorphCallWhoseDataIsLostWarnsAndEnds)
{
    Load(R"({"figure" {on "morph" {tex_morph "burnt" 1}}})");
    eRefPtr<eGameEntity> figure = Figure();
    Raise(*figure, "morph");
    figure->GetInteraction()->Clear();
    figure->GetInteraction()->AddCall(Interaction::ActionByIndex(0), nullptr, 0.0f, eTag::Empty());
    TestSupport::LogCapture log;
    Quant(*figure);
    EXPECT_TRUE(log.Contains("Texmorph data lost"));
    EXPECT_EQ(PendingCalls(*figure), 0u);
}

TEST_F(SkeletonActions, AnEntityDeletedWhenItsMorphSettlesStopsTheChain)
{
    Load(R"({"figure" {on "morph" {tex_morph "burnt" 0.1 "long" 0.1}}
        {on "texmod_changed" {probe "settled"} {delete}}})");
    eRefPtr<eGameEntity> figure = Figure();
    Raise(*figure, "morph");
    for (int i = 0; i < 100; ++i)
        Quant(*figure);
    EXPECT_TRUE(figure->IsDead());
    EXPECT_EQ(Joined(), "settled");
}

} // namespace

namespace {

// A skeleton whose change handler runs an action once, and that counts the
// looks it is told of changing, in a count that outlives it.
class eActingSkeleton : public eSkeleton
{
public:
    explicit eActingSkeleton(int& looked) : m_looked(looked) {}
    void OnTreeChanged() override
    {
        eSkeleton::OnTreeChanged();
        if (action) {
            std::function<void()> once = std::move(action);
            action = nullptr;
            once();
        }
    }
    void OnLookChanged() override
    {
        ++m_looked;
        eSkeleton::OnLookChanged();
    }
    std::function<void()> action;

private:
    int& m_looked;
};

// The entity's skeleton replaced by an acting copy of it, which the entity
// alone holds, marked unchanged.
eActingSkeleton* ActingCopy(eGameEntity& figure, int& looked)
{
    eRefPtr<eActingSkeleton> acting = eRefPtr<eActingSkeleton>::Adopt(new eActingSkeleton(looked));
    acting->CopyFrom(*figure.GetSkeleton(), eResource::AcquireCopy);
    figure.ReplaceSkeleton(acting.Get(), "");
    acting->SetChanged(false);
    return acting.Get();
}

// An action that swaps a fresh copy of the figure's definition in, letting
// the entity's skeleton go.
std::function<void()> SwapSkeleton(eRefPtr<eGameEntity>& figure)
{
    return [&figure] {
        eSkeleton* fresh = new eSkeleton();
        fresh->CopyFrom(*Entity::FindRawEntity("figure")->GetSkeleton(), eResource::AcquireCopy);
        figure->ReplaceSkeleton(fresh, "");
        fresh->Release(); // the entity holds it
    };
}

} // namespace

// A bone or a view shown or hidden tells the skeleton of the change, then of
// the look; the change handler may swap the entity's skeleton, letting the
// old one go. It lives to the end of the action, which hears nothing more of
// the look and walks the rest of the old tree's views soundly (the bone's
// action told the one let go, and the views' walk read the freed tree on,
// before); a skeleton that stays is told.
TEST_F(SkeletonActions, AnActionWhoseChangeHandlerSwapsTheSkeletonTellsTheOneLetGoNothing)
{
    Load(R"({"figure" {on "bone" {bone hide "turret"}} {on "view" {view hide "lamp"}}})");
    for (const char* event : {"bone", "view"})
        for (bool swap : {false, true}) {
            SCOPED_TRACE(std::string(event) + (swap ? " swapped" : ""));
            const bool views = event == std::string("view");
            eRefPtr<eGameEntity> figure = Figure();
            int looked = 0;
            eActingSkeleton* skeleton = ActingCopy(*figure, looked);
            ASSERT_EQ(figure->GetSkeleton(), skeleton);
            ASSERT_NE(skeleton->FindBone(eTag("turret")), nullptr);
            if (swap)
                skeleton->action = SwapSkeleton(figure);
            Raise(*figure, event);
            // Each of the two lamps tells of its look.
            EXPECT_EQ(looked, swap ? 0 : views ? 2 : 1);
            ASSERT_NE(figure->GetSkeleton(), nullptr);
            EXPECT_EQ(figure->GetSkeleton() == skeleton, !swap);
            // The skeleton swapped in has none of it.
            EXPECT_EQ(BoneOf(*figure, "turret")->IsVisible(), swap || views);
            EXPECT_EQ(ViewOf(*figure, "turret")->HasFlag(eView::FlagHidden), !swap && views);
        }
}

// A colour change refreshes the pooled look of each bone's decals, which
// tells the skeleton of a change; its handler may swap the entity's
// skeleton, letting the old one go. The walk of the old tree ends soundly,
// each bone held to the end of its views and children (it read the freed
// tree on before).
TEST_F(SkeletonActions, AColourChangeWhoseDecalRefreshLetsTheSkeletonGoEndsSoundly)
{
    struct eServicesScope
    {
        eServicesScope()
        {
            Bone::Services().isSceneRunning = [] { return true; };
            Bone::Services().invalidateDecal = [](eView& view) { view.MarkLookChanged(); };
        }
        ~eServicesScope()
        {
            Bone::Services().isSceneRunning = nullptr;
            Bone::Services().invalidateDecal = nullptr;
        }
    } services;
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        eRefPtr<eGameEntity> figure = Figure();
        int looked = 0;
        eActingSkeleton* skeleton = ActingCopy(*figure, looked);
        if (swap)
            skeleton->action = SwapSkeleton(figure);
        figure->SetColor(0xFF808080u);
        // The turret's lamp is the one sprite view.
        EXPECT_EQ(looked, swap ? 0 : 1);
        EXPECT_EQ(figure->GetSkeleton() == skeleton, !swap);
        if (!swap) {
            EXPECT_EQ(BoneOf(*figure, "gun")->GetTintColor(), 0xFF808080u);
        }
    }
}
