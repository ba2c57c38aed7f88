// The entity module's extender kinds on small definitions: lamps by day and
// night, bullets, switching and a missing glass bone; the bone rotator's
// spin and its radius watcher; detail patterns from one generator state;
// windows as properties; number groups and the digits on the plates.
#include "tests/entity/InteractionFixture.h"

#include "animation/eIkBone.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eEventMessage.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAFunction.h"
#include "data/eDDAValue.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "data/eSDLReader.h"
#include "entity/extenders/eBoneRotatorExtender.h"
#include "entity/extenders/eEntityExtenders.h"
#include "entity/extenders/eExtenderFunctions.h"
#include "entity/extenders/eEnumeratorExtender.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/interaction/eInteractionInfo.h"
#include "scene/eSceneState.h"
#include "entity/extenders/eLightExtender.h"
#include "entity/extenders/eLookExtenders.h"

#include <cmath>
#include <memory>

namespace {

class EntityExtenders : public InteractionTest::eFixture
{
protected:
    void SetUp() override
    {
        InteractionTest::eFixture::SetUp();
        Bone::RegisterIkBones();
        Entity::RegisterEntityExtenders();
        Entity::RegisterExtenderFunctions();
    }
    void TearDown() override
    {
        Entity::ReleaseEntityExtenders();
        DDA::ResetFunctionRegistry();
        Scene::Environment::ResetLight();
        Bone::ReleaseIkBones();
        InteractionTest::eFixture::TearDown();
    }
    template <class T> static T& Extender(eGameEntity& entity, const char* name)
    {
        T* extender = dynamic_cast<T*>(entity.FindExtender(eTag(name)));
        EXPECT_NE(extender, nullptr) << name;
        return *extender;
    }
    static bool Visible(eGameEntity& entity, const char* bone)
    {
        eBone* found = entity.GetSkeleton()->FindBone(eTag(bone));
        EXPECT_NE(found, nullptr) << bone;
        return found && found->IsVisible();
    }
    static void SetBool(eGameEntity& entity, const char* where, bool on)
    {
        DDA::ePropertyPath path(where);
        path.SetTrailing(false);
        DDA::eValue value;
        DDA::Pack(on, value);
        EXPECT_TRUE(DDA::SetProperty(entity, path, value, nullptr)) << where;
    }
};

const char kLampPost[] = R"({game_entity
  {Skeleton {Bone "post" {Bone "lamp_glass1"} {Bone "lamp_light_point1"} {Bone "lamp_light_spot1"}
                         {Bone "lamp_glass2"} {Bone "lamp_light_point2"}}}
  {Props "lamp"}
  {Volume "lamp1" {Bone "lamp_glass1"} {Box 2 2 2}}
  {Volume "lamp2" {Bone "lamp_glass2"} {Box 2 2 2}}
  {Extender "light" {lamp "1"} {lamp "2" off} {lightfx "L"}}
})";

const char kLampEvents[] = R"({"lamp" {on bullet_hit {probe "hit"}} {on "light_break" {probe "break"}}
  {on "light_on" {probe "on"}} {on "light_off" {probe "off"}}})";

TEST_F(EntityExtenders, LampsShineAtNightAndFollowBulletsAndSwitches)
{
    Load(kLampEvents);
    eRefPtr<eGameEntity> post = Spawn(*Define("lamp_post", kLampPost), {0, 0, 0});
    auto& light = Extender<Entity::eLightExtender>(*post, "light");
    ASSERT_EQ(light.Lamps().size(), 2u);
    Entity::eVolume* volume1 = post->GetVolumes().FindByName(eTag("lamp1"));
    ASSERT_NE(volume1, nullptr);
    EXPECT_EQ(volume1->GetFlags(), 1u << Entity::eVolume::AbleBullet);

    struct Step
    {
        const char* what;
        bool lit1, lit2, glass1, bullet1;
    };
    const Step steps[] = {
        {"day", false, false, true, true},
        {"night", true, false, true, true},   // lamp 2 is off
        {"light_off", false, false, true, true},
        {"light_on", true, true, true, true},
        {"bullet lamp1", false, true, false, false},
        {"bullet lamp1", false, true, false, false}, // a second hit finds no able volume and nothing to break
        {"light_off", false, false, false, false},
        {"light_on", false, true, false, false},      // only intact lamps light again
        {"light_break", false, false, false, false},
    };
    for (const Step& step : steps) {
        const std::string what = step.what;
        if (what == "night") {
            Scene::Environment::SetNight(true);
            EXPECT_FALSE(Visible(*post, "lamp_light_point1")) << "before the preset's event";
            eEventMessage(Scene::Environment::kEventEnvironmentApplied).Send();
        } else if (what == "bullet lamp1") {
            Interaction::eInfo info(post.Get());
            info.SetVolume(volume1);
            info.RaiseFixedEvent(Interaction::FixedBulletHit);
        } else if (what != "day") {
            Interaction::eInfo(post.Get()).RaiseMappedEvent(what.c_str());
        }
        EXPECT_EQ(Visible(*post, "lamp_light_point1"), step.lit1) << what;
        EXPECT_EQ(Visible(*post, "lamp_light_spot1"), step.lit1) << what;
        EXPECT_EQ(Visible(*post, "lamp_light_point2"), step.lit2) << what;
        EXPECT_EQ(Visible(*post, "lamp_glass1"), step.glass1) << what;
        EXPECT_EQ(volume1->HasFlag(Entity::eVolume::AbleBullet), step.bullet1) << what;
    }
    // Switching on reaches broken lamps too; they stay dark.
    EXPECT_TRUE(light.Lamps()[0].broken);
    EXPECT_TRUE(light.Lamps()[0].on);
}

// The numbers of "light_off" and "light_on" move when the interaction data
// is read again with more events ahead of them; the lamp follows the new
// numbers (and no longer the old ones), and a lamp set up before any data
// was read binds at its next refresh.
TEST_F(EntityExtenders, LampsFollowTheirEventsAcrossAReloadOfTheInteractionData)
{
    Load(kLampEvents);
    eRefPtr<eGameEntity> post = Spawn(*Define("lamp_post", kLampPost), {0, 0, 0});
    auto& light = Extender<Entity::eLightExtender>(*post, "light");
    Scene::Environment::SetNight(true);
    eEventMessage(Scene::Environment::kEventEnvironmentApplied).Send();
    ASSERT_TRUE(Visible(*post, "lamp_light_point1"));
    const uint8_t oldOff = light.EventId(Entity::eLightExtender::SlotOff);

    Put(Interaction::kEntityFile, std::string("{entities\n") +
                                      R"({"lamp" {on "a" {probe "a"}} {on "b" {probe "b"}} {on "c" {probe "c"}}})" +
                                      kLampEvents + "\n}\n");
    Interaction::ReloadInteractions();
    ASSERT_NE(light.EventId(Entity::eLightExtender::SlotOff), oldOff) << "the numbers moved";
    // The old number of "light_off" now names another event: raising it leaves the lamp alone.
    Interaction::eInfo(post.Get()).RaiseEvent(oldOff);
    EXPECT_TRUE(Visible(*post, "lamp_light_point1")) << "an old binding fired";
    Interaction::eInfo(post.Get()).RaiseMappedEvent("light_off");
    EXPECT_FALSE(Visible(*post, "lamp_light_point1")) << "the new number is not bound";
    Interaction::eInfo(post.Get()).RaiseMappedEvent("light_on");
    EXPECT_TRUE(Visible(*post, "lamp_light_point1"));
    size_t bindings = 0;
    for (const auto& binding : post->GetInteraction()->Bindings())
        bindings += binding.event == light.EventId(Entity::eLightExtender::SlotOff);
    EXPECT_EQ(bindings, 1u) << "bound once, not once per reload";

    // A refresh binds again without doubling.
    post->NotifyExtenders(eGameEntity::EventRefresh);
    bindings = 0;
    for (const auto& binding : post->GetInteraction()->Bindings())
        bindings += binding.event == light.EventId(Entity::eLightExtender::SlotOff);
    EXPECT_EQ(bindings, 1u);
}

TEST_F(EntityExtenders, ALampWithoutItsGlassBoneIsRefusedAtSetupNamingTheDefinition)
{
    Load(kLampEvents);
    eGameEntity* prototype = Define("lamp_bad", R"({game_entity {Skeleton {Bone "post" {Bone "lamp_glass1"}}}
      {Props "lamp"} {Extender "light" {lamp "1"} {lamp "3"}}})");
    EXPECT_FATAL(Spawn(*prototype, {0, 0, 0}), "Light extender : lamp_glass3 bone not found in entity : lamp_bad");
}

TEST_F(EntityExtenders, ALampBlockRefusesAnUnknownWord)
{
    EXPECT_FATAL(Define("lamp_word", R"({game_entity {Skeleton {Bone "p"}} {Extender "light" {lamp "1" dim}}})"),
                 "unexpected token");
}

const char kRadar[] = R"({game_entity
  {Skeleton {Bone "base" {Bone revolute "dish"} {Bone "plain"}}}
  {Extender "bone_rotator" {watchBone "dish"} {dish {on 1} {speed 90}} {plain {on 1}}}
})";

TEST_F(EntityExtenders, ARotatedBoneTurnsByItsSpeedEachQuant)
{
    eRefPtr<eGameEntity> radar = Spawn(*Define("radar", kRadar), {0, 0, 0});
    auto& rotator = Extender<Entity::eBoneRotatorExtender>(*radar, "bone_rotator");
    ASSERT_EQ(rotator.Items().Size(), 2u);
    auto* dish = dynamic_cast<eRevoluteBone*>(radar->GetSkeleton()->FindBone(eTag("dish")));
    ASSERT_NE(dish, nullptr);
    EXPECT_EQ(rotator.Items().Item(1)->bone, nullptr); // not a revolute bone: idle
    rotator.OnEvent({uint32_t(eGameEntity::EventQuant), 0});
    EXPECT_NEAR(dish->GetValue(), 0.0314159f, 1e-5f);
    rotator.OnEvent({uint32_t(eGameEntity::EventQuant), 0});
    EXPECT_NEAR(dish->GetValue(), 0.0628318f, 1e-5f);
}

// A root that, on the chosen hearing, cuts the chosen bone out of its tree
// and lets it go: nothing else holds that bone or the bones below it.
class LettingGoRoot : public eBone
{
public:
    LettingGoRoot() { SetFlag(FlagNotifyRoot, true); }
    void OnTreeChanged() override
    {
        SetNotifyFlag(false);
        if (++heard != dropAt || !drop)
            return;
        eBone* gone = drop;
        drop = nullptr;
        gone->Detach();
        gone->Release();
    }
    int heard = 0;
    int dropAt = 1;
    eBone* drop = nullptr;
};

// The turn of the first dish runs the root's handler, which lets go of that
// dish, of the base with both dishes, or of the second dish the watcher aims:
// no turn or aim reaches a bone let go, each such bone is forgotten, and the
// ones still there keep turning.
TEST_F(EntityExtenders, ARotatedBoneLetGoMidTurnIsForgotten)
{
    const char kTwoDishes[] = R"({game_entity
  {Skeleton {Bone "base" {Bone revolute "dish"} {Bone revolute "dish2"}}}
  {Extender "bone_rotator" {watchBone "dish2"} {dish {on 1} {speed 90}} {dish2 {on 1} {speed 90}}}
})";
    eGameEntity* kind = Define("two_dishes", kTwoDishes);
    for (int drop = 0; drop < 3; ++drop) {
        const char* what[] = {"the first dish", "the base", "the second dish"};
        eRefPtr<eGameEntity> radar = Spawn(*kind, {0, 0, 0});
        auto& rotator = Extender<Entity::eBoneRotatorExtender>(*radar, "bone_rotator");
        ASSERT_EQ(rotator.Items().Size(), 2u);
        eBone* base = radar->GetSkeleton()->FindBone(eTag("base"));
        auto* dish = dynamic_cast<eRevoluteBone*>(radar->GetSkeleton()->FindBone(eTag("dish")));
        auto* dish2 = dynamic_cast<eRevoluteBone*>(radar->GetSkeleton()->FindBone(eTag("dish2")));
        ASSERT_TRUE(base && dish && dish2);
        ASSERT_EQ(rotator.Items().Item(0)->bone, dish);
        ASSERT_EQ(rotator.Items().Item(1)->bone, dish2);
        // The watcher aims the second dish; the dishes then hang under a root that lets go.
        rotator.Watcher().StartRadius(40.0f);
        ASSERT_EQ(rotator.Watcher().bone, dish2);
        eRefPtr<LettingGoRoot> root = eRefPtr<LettingGoRoot>::Adopt(new LettingGoRoot());
        base->Detach(); // the skeleton's reference is ours now
        base->SetParent(root.Get());
        dish->GetWorldMatrix();
        dish2->GetWorldMatrix();
        root->heard = 0;
        root->drop = drop == 0 ? static_cast<eBone*>(dish) : drop == 1 ? base : dish2;
        rotator.OnEvent({uint32_t(eGameEntity::EventQuant), 0});
        EXPECT_EQ(root->drop, nullptr) << what[drop] << ": never let go";
        const bool firstGone = drop != 2, secondGone = drop != 0;
        EXPECT_EQ(rotator.Items().Item(0)->bone == nullptr, firstGone) << what[drop];
        EXPECT_EQ(rotator.Items().Item(1)->bone == nullptr, secondGone) << what[drop];
        EXPECT_EQ(rotator.Watcher().bone == nullptr, secondGone) << what[drop];
        // The first dish, when still there, turned by one quant's step and
        // turns on (the second one the watcher aims too).
        if (!firstGone) {
            EXPECT_NEAR(dish->GetValue(), 0.0314159f, 1e-5f) << what[drop];
            rotator.OnEvent({uint32_t(eGameEntity::EventQuant), 0});
            EXPECT_NEAR(dish->GetValue(), 0.0628318f, 1e-5f) << what[drop];
        } else {
            rotator.OnEvent({uint32_t(eGameEntity::EventQuant), 0});
            EXPECT_EQ(root->GetChildren().size(), drop == 1 ? 0u : 1u) << what[drop];
        }
    }
}

// A bone cut out of the skeleton and let go while nothing turns (the dish
// itself, or the base with the dish below it) is forgotten before the next
// quant or draw reaches it; the items holding it stay idle.
TEST_F(EntityExtenders, ABoneLetGoBetweenQuantsIsForgotten)
{
    eGameEntity* kind = Define("radar", kRadar);
    for (const char* cut : {"dish", "base"}) {
        eRefPtr<eGameEntity> radar = Spawn(*kind, {0, 0, 0});
        auto& rotator = Extender<Entity::eBoneRotatorExtender>(*radar, "bone_rotator");
        rotator.Watcher().StartRadius(40.0f);
        ASSERT_TRUE(rotator.Watcher().active) << cut;
        ASSERT_NE(rotator.Items().Item(0)->bone, nullptr) << cut;
        eBone* gone = radar->GetSkeleton()->FindBone(eTag(cut));
        ASSERT_NE(gone, nullptr) << cut;
        gone->Detach(); // the skeleton's reference is ours now
        gone->Release();
        Entity::v_watcher.value = true;
        rotator.OnEvent({uint32_t(eGameEntity::EventRender), 0});
        Entity::v_watcher.value = false;
        rotator.OnEvent({uint32_t(eGameEntity::EventQuant), 0});
        EXPECT_EQ(rotator.Items().Item(0)->bone, nullptr) << cut;
        EXPECT_EQ(rotator.Watcher().bone, nullptr) << cut;
        rotator.OnEvent({uint32_t(eGameEntity::EventQuant), 0});
        EXPECT_EQ(radar->GetSkeleton()->FindBone(eTag("dish")), nullptr) << cut;
    }
}

TEST_F(EntityExtenders, TheRadiusWatcherWalksTheCircleInThirtyTwoTargets)
{
    eRefPtr<eGameEntity> radar = Spawn(*Define("radar", kRadar), {100, 50, 0});
    auto& watcher = Extender<Entity::eBoneRotatorExtender>(*radar, "bone_rotator").Watcher();
    watcher.StartRadius(0.0f);
    EXPECT_FALSE(watcher.active);
    watcher.StartRadius(40.0f);
    ASSERT_TRUE(watcher.active);
    EXPECT_EQ(watcher.counter, 0);
    EXPECT_NEAR(watcher.target.x, 140.0f, 1e-3f);
    EXPECT_NEAR(watcher.target.y, 50.0f, 1e-3f);
    ASSERT_TRUE(watcher.NextTarget());
    EXPECT_NEAR(watcher.target.x, 100.0f + 40.0f * std::cos(3.14159265f / 16.0f), 1e-3f);
    for (int k = 2; k <= 32; ++k)
        ASSERT_TRUE(watcher.NextTarget());
    EXPECT_EQ(watcher.counter, 0);
    EXPECT_NEAR(watcher.target.x, 140.0f, 1e-3f);
    // No waypoint exists, so waypoint watching stays off.
    watcher.StartWaypoint(eTag("wp1"));
    EXPECT_FALSE(watcher.active);
}

std::vector<bool> Pattern(eGameEntity& entity)
{
    std::vector<eBone*> bones;
    Entity::CollectBonesByPrefix(entity.GetSkeleton(), "detail", bones);
    std::vector<bool> pattern;
    for (eBone* bone : bones)
        pattern.push_back(bone->IsVisible());
    return pattern;
}

TEST_F(EntityExtenders, DetailsFollowTheGeneratorStateAndOnlyBonesThatBeginWithDetail)
{
    std::string bones;
    for (int i = 0; i < 12; ++i)
        bones += "{Bone \"detail" + std::to_string(i) + "\"}";
    eGameEntity* truck = Define("truck", "{game_entity {Skeleton {Bone \"body\" " + bones +
                                             "{Bone \"DETAILcap\"} {Bone \"x_detail\"}}} {Props \"vehicle\"}}");
    eGameEntity* crate = Define("crate", "{game_entity {Skeleton {Bone \"body\" {Bone \"detail0\"}}}}");
    EXPECT_EQ(Make(*crate)->FindExtender(eTag("detail")), nullptr); // not a vehicle

    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    XRnd::synced.Restore(12345, 0);
    eRefPtr<eGameEntity> a = Spawn(*truck, {0, 0, 0});
    XRnd::synced.Restore(12345, 0);
    eRefPtr<eGameEntity> b = Spawn(*truck, {50, 0, 0});
    XRnd::SetCurrent(previous);
    ASSERT_EQ(Pattern(*a).size(), 13u); // DETAILcap counts, x_detail does not
    EXPECT_EQ(Pattern(*a), Pattern(*b));
    EXPECT_TRUE(Visible(*a, "x_detail"));

    // Random off: the visibilities stay and become properties.
    auto& detail = Extender<Entity::eDetailExtender>(*a, "detail");
    const std::vector<bool> before = Pattern(*a);
    SetBool(*a, "detail/random", false);
    EXPECT_FALSE(detail.IsRandom());
    EXPECT_EQ(Pattern(*a), before);
    SetBool(*a, "detail/detail3", !before[3]);
    EXPECT_EQ(Pattern(*a)[3], !before[3]);
}

TEST_F(EntityExtenders, AWindowIsAPropertyThatSwapsItsTwinAndItsVolumeFlags)
{
    const char house[] = R"({game_entity {Skeleton {Bone "house" {Bone "window1"} {Bone "window1_x" {Visibility 0}}}}
      %PROPS% {Volume "window1" {Bone "window1"} {Box 1 4 4}}})";
    std::string windowed = house, plain = house;
    windowed.replace(windowed.find("%PROPS%"), 7, "{Props \"windowed\"}");
    plain.replace(plain.find("%PROPS%"), 7, "{Props \"wood\"}");
    EXPECT_EQ(Make(*Define("shed", plain))->FindExtender(eTag("window")), nullptr);

    eGameEntity* prototype = Define("house", windowed);
    eRefPtr<eGameEntity> entity = Spawn(*prototype, {0, 0, 0});
    ASSERT_NE(entity->FindExtender(eTag("window")), nullptr);
    const uint16_t defined = prototype->GetVolumes().FindByName(eTag("window1"))->GetFlags();
    Entity::eVolume* volume = entity->GetVolumes().FindByName(eTag("window1"));
    ASSERT_NE(volume, nullptr);

    std::vector<eBone*> windows;
    Entity::CollectWindowBones(entity->GetSkeleton(), windows);
    ASSERT_EQ(windows.size(), 1u); // the twin is no window of its own
    SetBool(*entity, "window/window1", false);
    EXPECT_FALSE(Visible(*entity, "window1"));
    EXPECT_TRUE(Visible(*entity, "window1_x"));
    EXPECT_EQ(volume->GetFlags(), 0u);
    SetBool(*entity, "window/window1", true);
    EXPECT_TRUE(Visible(*entity, "window1"));
    EXPECT_FALSE(Visible(*entity, "window1_x"));
    EXPECT_EQ(volume->GetFlags(), defined);
}

TEST_F(EntityExtenders, NumberGroupsHandOutCheckAndTakeBackTheirNumbers)
{
    Put("/set/enumerator.set", R"({enumerator_groups {"single" {range 5 5}} {"cut" {range 1.9 3.7}}})");
    Entity::LoadEnumeratorGroups();
    Entity::eEnumeratorGroups& groups = Entity::EnumeratorGroups();
    ASSERT_EQ(groups.Size(), 3u);
    Entity::eEnumeratorGroup* fallback = groups.Find(eTag());
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->first, 1);
    EXPECT_EQ(fallback->last, 999);
    Entity::eEnumeratorGroup& cut = *groups.Find(eTag("cut"));
    EXPECT_EQ(cut.first, 1);
    EXPECT_EQ(cut.last, 3);

    Entity::eEnumeratorGroup& single = *groups.Find(eTag("single"));
    EXPECT_EQ(single.Allocate(), 5);
    {
        TestSupport::LogCapture log;
        EXPECT_EQ(single.Allocate(), -1);
        EXPECT_TRUE(log.Contains("Can't allocate number in entity enumerator"));
    }
    struct Case
    {
        int32_t released;
        size_t freeAfter;
    };
    // Out of range and already-free numbers are ignored, so no number goes to two units.
    const Case releases[] = {{5, 1}, {5, 1}, {6, 1}, {-1, 1}};
    for (const Case& c : releases) {
        single.Release(c.released);
        EXPECT_EQ(single.freeNumbers.size(), c.freeAfter) << c.released;
    }
    EXPECT_TRUE(single.Claim(5));
    EXPECT_FALSE(single.Claim(5));
    // A new scene refills every group.
    eEventMessage(Entity::eEnumeratorGroups::kEventSceneCreated).Send();
    EXPECT_EQ(single.freeNumbers.size(), 1u);
    EXPECT_EQ(cut.freeNumbers, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(EntityExtenders, DigitTexturesAndFolders)
{
    struct Case
    {
        const char* folder;
        char digit;
        const char* path;
    };
    const Case cases[] = {
        {"", '7', "/texture/common/model/enumerator/7"},
        {"white", '0', "/texture/common/model/enumerator/white/0"},
        {"white/", '3', "/texture/common/model/enumerator/white/3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Entity::eEnumeratorExtender::DigitTexture(c.folder, c.digit), c.path) << c.folder;
}

TEST_F(EntityExtenders, AnEnumeratorTakesItsNumberAtRefreshAndACopyDrawsItsOwn)
{
    Put("/set/enumerator.set", R"({enumerator_groups {"pair" {range 1 2}}})");
    Entity::LoadEnumeratorGroups();
    eGameEntity* prototype = Define("gun", R"({game_entity {Skeleton {Bone "gun"}}
      {Extender "enumerator" {group "pair"} {digit_folder "white"}}})");
    TestSupport::LogCapture log;
    eRefPtr<eGameEntity> a = Spawn(*prototype, {0, 0, 0});
    eRefPtr<eGameEntity> b = Spawn(*prototype, {30, 0, 0});
    auto& first = Extender<Entity::eEnumeratorExtender>(*a, "enumerator");
    auto& second = Extender<Entity::eEnumeratorExtender>(*b, "enumerator");
    EXPECT_EQ(second.GetGroupName(), "pair");
    EXPECT_EQ(second.GetDigitFolder(), "white");
    EXPECT_NE(first.GetNumber(), -1);
    EXPECT_NE(second.GetNumber(), -1);
    EXPECT_NE(first.GetNumber(), second.GetNumber());
    EXPECT_TRUE(log.Contains("Enumerator : can't find \"enumerator\" bones for"));

    eGameEntity* lost = Define("lost", R"({game_entity {Skeleton {Bone "gun"}} {Extender "enumerator" {group "none"}}})");
    eRefPtr<eGameEntity> c = Spawn(*lost, {60, 0, 0});
    EXPECT_TRUE(log.Contains("Enumerator : group \"none\" not found for"));
    EXPECT_EQ(Extender<Entity::eEnumeratorExtender>(*c, "enumerator").GetGroupName(), "");
}

} // namespace

namespace {

TEST_F(EntityExtenders, ScriptsStartAndStopTheWatcherThroughWatch)
{
    eRefPtr<eGameEntity> radar = Spawn(*Define("radar", kRadar), {0, 0, 0});
    auto& watcher = Extender<Entity::eBoneRotatorExtender>(*radar, "bone_rotator").Watcher();
    // The stored form scripts keep and run: the object declares its mode and that mode's argument.
    const DDA::eFunctionEntry* entry = DDA::FindFunctionEntry("bone_rotator/Watch");
    ASSERT_NE(entry, nullptr);
    std::unique_ptr<DDA::eFunction> object(entry->create());
    auto& watch = static_cast<Entity::eFunctionWatch&>(*object);
    EXPECT_EQ(watch.mode, Entity::eFunctionWatch::ModeWaypoint);
    watch.mode = Entity::eFunctionWatch::ModeRadius;
    watch.radius = 2.0f; // metres
    std::string text;
    DDA::FunctionSignatureText(object.get(), text);
    EXPECT_NE(text.find("radius"), std::string::npos) << text;
    EXPECT_EQ(text.find("waypoint"), std::string::npos) << text;
    EXPECT_TRUE(DDA::InvokeFunctionObject(*radar, *object));
    EXPECT_TRUE(watcher.active);
    EXPECT_FLOAT_EQ(watcher.radius, 40.0f);

    // A direct call with the mode alone stops it.
    std::vector<DDA::eValue> values(1);
    DDA::Pack(int(Entity::eFunctionWatch::ModeStop), values[0]);
    EXPECT_TRUE(DDA::CallWithValues(*radar, DDA::ePropertyPath("bone_rotator/Watch"), nullptr, &values, nullptr));
    EXPECT_FALSE(watcher.active);
    EXPECT_FLOAT_EQ(watcher.radius, 0.0f);

    // By position in one call: the radius after the mode that brings it in.
    values.resize(2);
    DDA::Pack(int(Entity::eFunctionWatch::ModeRadius), values[0]);
    DDA::Pack(3.0f, values[1]);
    EXPECT_TRUE(DDA::CallWithValues(*radar, DDA::ePropertyPath("bone_rotator/Watch"), nullptr, &values, nullptr));
    EXPECT_TRUE(watcher.active);
    EXPECT_FLOAT_EQ(watcher.radius, 60.0f);
}

TEST_F(EntityExtenders, ASavedLampPostWritesOnlyWhatDiffersFromItsDefinition)
{
    Load(kLampEvents);
    eGameEntity* prototype = Define("lamp_post", kLampPost);
    eRefPtr<eGameEntity> post = Spawn(*prototype, {0, 0, 0});
    auto& light = Extender<Entity::eLightExtender>(*post, "light");
    const Entity::eExtender* reference = prototype->FindExtender(eTag("light"));
    auto write = [&] {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        light.Save(writer, reference);
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    std::string written = write();
    EXPECT_NE(written.find("{lamp \"1\"}"), std::string::npos) << written;
    EXPECT_NE(written.find("{lamp \"2\"}"), std::string::npos) << written;
    EXPECT_EQ(written.find("lightfx"), std::string::npos) << written;
    EXPECT_EQ(written.find("on"), std::string::npos) << written;
    light.BreakLamp(light.Lamps()[0]);
    written = write();
    EXPECT_NE(written.find("{lamp \"1\" off broken}"), std::string::npos) << written;
}

} // namespace

namespace {

TEST_F(EntityExtenders, WritingTheNumberOrGroupGivesTheOldNumberBackAndClaimsOrDrawsAnew)
{
    Put("/set/enumerator.set", R"({enumerator_groups {"trio" {range 1 3}} {"other" {range 10 12}}})");
    Entity::LoadEnumeratorGroups();
    eGameEntity* prototype = Define("gun", R"({game_entity {Skeleton {Bone "gun"}} {Extender "enumerator" {group "trio"}}})");
    eRefPtr<eGameEntity> a = Spawn(*prototype, {0, 0, 0});
    eRefPtr<eGameEntity> b = Spawn(*prototype, {30, 0, 0});
    auto& first = Extender<Entity::eEnumeratorExtender>(*a, "enumerator");
    auto& second = Extender<Entity::eEnumeratorExtender>(*b, "enumerator");
    Entity::eEnumeratorGroup& trio = *Entity::EnumeratorGroups().Find(eTag("trio"));
    ASSERT_EQ(trio.freeNumbers.size(), 1u);
    const int spare = trio.freeNumbers[0];
    auto write = [](eGameEntity& entity, const char* where, const DDA::eValue& value) {
        DDA::ePropertyPath path(where);
        path.SetTrailing(false);
        DDA::eValue copy = value;
        EXPECT_TRUE(DDA::SetProperty(entity, path, copy, nullptr)) << where;
    };
    DDA::eValue value;
    // The free number is claimed, the old one goes back.
    const int old = first.GetNumber();
    DDA::Pack(spare, value);
    write(*a, "enumerator/number", value);
    EXPECT_EQ(first.GetNumber(), spare);
    EXPECT_EQ(trio.freeNumbers, (std::vector<int32_t>{old}));
    // A taken number is refused with the warning and a free one drawn instead.
    {
        TestSupport::LogCapture log;
        DDA::Pack(second.GetNumber(), value);
        write(*a, "enumerator/number", value);
        EXPECT_TRUE(log.Contains("Enumerator : invalid number"));
    }
    EXPECT_TRUE(first.GetNumber() == old || first.GetNumber() == spare) << first.GetNumber();
    EXPECT_EQ(trio.freeNumbers.size(), 1u);
    // Another group: the number leaves the first and one of the other's is drawn.
    DDA::Pack(std::string("other"), value);
    write(*a, "enumerator/group", value);
    EXPECT_EQ(first.GetGroupName(), "other");
    EXPECT_GE(first.GetNumber(), 10);
    EXPECT_LE(first.GetNumber(), 12);
    EXPECT_EQ(trio.freeNumbers.size(), 2u);
}

} // namespace

namespace {

TEST_F(EntityExtenders, TheWatcherTurnsItsBoneAfterTheTargetsRoundTheCircle)
{
    // A dish that turns 90 degrees a second watches a circle of 2 m.
    eRefPtr<eGameEntity> radar = Spawn(*Define("scanner", R"({game_entity
      {Skeleton {Bone "base" {Bone revolute "dish" {Speed2 90}}}}
      {Extender "bone_rotator" {watchBone "dish"}}})"),
                                       {0, 0, 0});
    auto& rotator = Extender<Entity::eBoneRotatorExtender>(*radar, "bone_rotator");
    auto* dish = dynamic_cast<eRevoluteBone*>(radar->GetSkeleton()->FindBone(eTag("dish")));
    ASSERT_NE(dish, nullptr);
    rotator.Watcher().StartRadius(40.0f);
    ASSERT_TRUE(rotator.Watcher().active);
    // The first target lies along the dish's own axis; each reached target
    // moves the next one a sixteenth of pi round, so the dish follows at its speed.
    int last = rotator.Watcher().counter;
    int moves = 0;
    for (int q = 0; q < 60; ++q) {
        rotator.OnEvent({uint32_t(eGameEntity::EventQuant), 0});
        moves += rotator.Watcher().counter != last;
        last = rotator.Watcher().counter;
    }
    EXPECT_TRUE(rotator.Watcher().active);
    EXPECT_GT(moves, 8);
    // 1.2 s at 90 degrees a second, a step each quant (two when a target is
    // reached and the next aimed at): the dish trails its target by less than a sixteenth of pi.
    const float target = float(rotator.Watcher().counter) * 3.14159265f / 16.0f;
    EXPECT_GE(dish->GetValue(), 60 * 0.0314159f - 1e-3f);
    EXPECT_LE(dish->GetValue(), target + 1e-3f);
    EXPECT_GT(dish->GetValue(), target - 3.14159265f / 16.0f);
}

} // namespace

namespace {

// A watch a script started goes on after a saved game is loaded, from the
// target it had reached; a definition's text never holds one, and a saved
// game without a watch writes what it wrote before.
TEST_F(EntityExtenders, AWatchGoesOnFromWhereItWasAfterASavedGameIsLoaded)
{
    eGameEntity* prototype = Define("scanner", R"({game_entity
      {Skeleton {Bone "base" {Bone revolute "dish" {Speed2 90}}}}
      {Extender "bone_rotator" {watchBone "dish"}}})");
    const Entity::eExtender* reference = prototype->FindExtender(eTag("bone_rotator"));
    eRefPtr<eGameEntity> radar = Spawn(*prototype, {0, 0, 0});
    auto& rotator = Extender<Entity::eBoneRotatorExtender>(*radar, "bone_rotator");
    const auto written = [&](bool gameState) {
        Scene::SetSaveContentMask(gameState ? uint32_t(Scene::SaveGameState) : 0u);
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        rotator.Save(writer, reference);
        EXPECT_TRUE(writer.Close());
        Scene::SetSaveContentMask(0);
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    const std::string still = written(true);
    EXPECT_EQ(still.find("watch"), still.find("watchBone")) << still;
    EXPECT_EQ(still, written(false));
    rotator.Watcher().StartRadius(40.0f);
    for (int q = 0; q < 20; ++q)
        rotator.OnEvent({uint32_t(eGameEntity::EventQuant), 0});
    ASSERT_TRUE(rotator.Watcher().active);
    ASSERT_GT(rotator.Watcher().counter, 0);
    EXPECT_EQ(written(false).find("watching"), std::string::npos) << "a definition holds no watch";
    const std::string saved = written(true);
    EXPECT_NE(saved.find("watching"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("watchWaypoint"), std::string::npos) << "radius watches have none\n" << saved;

    eRefPtr<eGameEntity> restored = Spawn(*prototype, {0, 0, 0});
    auto& back = Extender<Entity::eBoneRotatorExtender>(*restored, "bone_rotator");
    Put("/save/rotator.scn", saved);
    {
        eSDLReader reader(std::string("/save/rotator.scn"));
        back.Load(reader);
    }
    back.OnEvent({uint32_t(eGameEntity::EventRefresh), 0});
    auto* dish = dynamic_cast<eRevoluteBone*>(radar->GetSkeleton()->FindBone(eTag("dish")));
    auto* dishBack = dynamic_cast<eRevoluteBone*>(restored->GetSkeleton()->FindBone(eTag("dish")));
    ASSERT_NE(dishBack, nullptr);
    dishBack->SetValue(dish->GetValue()); // as the skeleton's saved state gives it
    ASSERT_TRUE(back.Watcher().active);
    EXPECT_EQ(back.Watcher().bone, dishBack);
    EXPECT_EQ(back.Watcher().counter, rotator.Watcher().counter);
    EXPECT_EQ(back.Watcher().radius, rotator.Watcher().radius);
    for (int q = 0; q < 20; ++q) {
        rotator.OnEvent({uint32_t(eGameEntity::EventQuant), 0});
        back.OnEvent({uint32_t(eGameEntity::EventQuant), 0});
    }
    EXPECT_TRUE(back.Watcher().active);
    EXPECT_EQ(back.Watcher().counter, rotator.Watcher().counter);
    EXPECT_NEAR(dishBack->GetValue(), dish->GetValue(), 1e-4f);
}

} // namespace
