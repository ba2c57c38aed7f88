// The unit preview and the entity information window over the running demo
// mission on the headless device: the camera by the unit's kind, a live
// soldier standing still in his kit, a definition turning, a breed in the
// human model, what an unknown id or name shows, the one target a preview
// holds, and the window's picture read back and changing as it turns.
#include "tests/velmorand/GuiFrameFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "ai/humans/eHumanBreeds.h"
#include "ai/orders/eAnimationOrders.h"
#include "animation/eBoneAnimationSystem.h"
#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eTags.h"
#include "data/eDDAFunction.h"
#include "data/eDDAPack.h"
#include "data/eDDAValue.h"
#include "entity/eEntity.h"
#include "entity/eSkeleton.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/dialogs/eInfoEntityDialog.h"
#include "game_ui/dialogs/eViewEntityDialog.h"
#include "game_ui/hud/eInventoryBoxView.h"
#include "gui/eDialogFactory.h"
#include "gui/eStaticText.h"
#include "scene/eSceneIds.h"
#include "entity/eVolume.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "render/eTarget.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using GameControl::eInfoEntityDialog;
using GameControl::eViewEntityDialog;

constexpr uint16_t kRifleman = 0x8000;

class EntityPreview : public GuiFrameTest::GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        GuiFrameTest::StartSceneData();
        GuiFrameTest::StartDemoView(view);
        if (HasFatalFailure())
            return;
        preview = static_cast<eViewEntityDialog*>(GUI::CreateTopDialog("entity_view"));
        ASSERT_NE(preview, nullptr);
        preview->SetSize(eViewEntityDialog::kSide, eViewEntityDialog::kSide);
    }
    void TearDown() override
    {
        if (preview)
            preview->Destroy();
        view.reset();
        GuiFrameTest::StopSceneData();
        GuiFrame::TearDown();
        eQuantControl::Instance().Reset();
    }
    Human::eBreed* Rifleman() { return const_cast<Human::eBreed*>(Human::FindBreed("rifleman")); }

    std::unique_ptr<eSceneView> view;
    eViewEntityDialog* preview = nullptr;
};

std::vector<std::string> Lines(const eDialog& dialog)
{
    std::vector<std::string> lines;
    for (eDialog* child : dialog.Children())
        if (dynamic_cast<eStaticText*>(child))
            lines.push_back(child->Text());
    return lines;
}

template <class T> int CountOf(const eDialog& dialog)
{
    int count = 0;
    for (eDialog* child : dialog.Children())
        count += dynamic_cast<T*>(child) != nullptr;
    return count;
}

} // namespace

// The camera stands four radii off.
TEST_F(EntityPreview, CameraStandsFourRadiiOff)
{
    const struct
    {
        const char* definition;
        float distance;
    } kCases[] = {{"soldier", 88.0f}, {"truck", 80.0f}, {"crate", 80.0f}};
    for (const auto& c : kCases) {
        ASSERT_NE(preview->ShowDefinition(c.definition), nullptr) << c.definition;
        ASSERT_TRUE(preview->RenderTarget()) << c.definition;
        EXPECT_FLOAT_EQ(preview->Camera().GetDistance(), c.distance) << c.definition;
        EXPECT_FLOAT_EQ(preview->Camera().GetTarget().z, c.distance / 8.0f) << c.definition;
    }
}

// The radius by kind: a soldier first, then the vehicles in their order.
TEST(EntityPreviewRadius, ByTags)
{
    const struct
    {
        const char* tags;
        float radius;
    } kCases[] = {{"tank", 95.0f},         {"car", 95.0f},  {"moto", 63.0f},  {"airborne", 220.0f},
                  {"marine", 95.0f},       {"moto tank", 95.0f}, {"human tank", 22.0f}, {"vehicle steel", 20.0f}};
    for (const auto& c : kCases) {
        eTags tags;
        tags.Parse(c.tags, ' ');
        EXPECT_FLOAT_EQ(eViewEntityDialog::RadiusFor(tags), c.radius) << c.tags;
    }
}

// A live soldier stands at 90 degrees in his kit; a definition turns a degree a tick.
TEST_F(EntityPreview, ByIdStandsStillByDefinitionTurns)
{
    preview->ShowEntity(kRifleman);
    ASSERT_NE(preview->Skeleton(), nullptr);
    EXPECT_TRUE(preview->IsSoldier());
    EXPECT_FALSE(preview->IsTurning());
    // His rifle in the right hand: the armed idles.
    EXPECT_TRUE(preview->IsArmed());
    const std::string idle = preview->IdleName().Str();
    EXPECT_TRUE(idle == "stand_look_around_gun" || idle == "stand_look_around_gun_1") << idle;
    // It plays on the bone file's root, where the soldier's clips are.
    const Bone::eAnimationSystem* animations = Order::AnimationsOf(preview->Skeleton());
    ASSERT_NE(animations, nullptr);
    EXPECT_NE(animations->FindActive(eTag(idle)), nullptr) << idle;
    RunFor(200);
    ASSERT_TRUE(preview->RenderTarget());
    EXPECT_FLOAT_EQ(preview->RootAngle(), 90.0f);

    ASSERT_NE(preview->ShowDefinition("truck"), nullptr);
    EXPECT_FALSE(preview->IsSoldier());
    EXPECT_TRUE(preview->IsTurning());
    const int turns = preview->Turns();
    RunFor(200);
    // A tick re-arms itself 20 ms on, within the timer queue's 10 ms steps.
    EXPECT_GE(preview->Turns(), turns + 5);
    ASSERT_TRUE(preview->RenderTarget());
    EXPECT_FLOAT_EQ(preview->RootAngle(), float(preview->Turns()));
}

// A breed name shows "editor/human_model" as that breed's soldier; a skin
// no definition has is fatal and names both.
TEST_F(EntityPreview, BreedNameShowsTheHumanModel)
{
    Human::eBreed* breed = Rifleman();
    ASSERT_NE(breed, nullptr);
    breed->skin = "soldier_figure";
    eEntity* shown = preview->ShowDefinition("rifleman");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetDefinitionName(), "soldier");
    EXPECT_TRUE(preview->IsSoldier());
    EXPECT_TRUE(preview->IsTurning());
    // The rifle in hand: armed, so the rifle's idles.
    EXPECT_TRUE(preview->IsArmed());
    EXPECT_EQ(preview->IdleName().Str().rfind("stand_look_around_gun", 0), 0u) << preview->IdleName().Str();

    breed->skin = "no_such_skin";
    EXPECT_FATAL(preview->ShowDefinition("rifleman"), "Undefined skin \"no_such_skin\" for breed \"rifleman\"");
    breed->skin.clear();
}

// The breed's kit on the human model: the helmet at "head", the rifle in
// the right hand, the grenade at its kind's own bone; an entry that can
// never give an item and a pistol in hand change what is worn.
TEST_F(EntityPreview, BreedDressesTheHumanModel)
{
    Human::eBreed* breed = Rifleman();
    ASSERT_NE(breed, nullptr);
    const auto childrenAt = [&](const char* bone) -> size_t {
        eBone* found = preview->Skeleton() ? preview->Skeleton()->FindBone(eTag(bone)) : nullptr;
        return found ? found->GetChildren().size() : size_t(-1);
    };
    ASSERT_NE(preview->ShowDefinition("soldier"), nullptr);
    const size_t bareHand = childrenAt("right_hand");
    const size_t bareHead = childrenAt("head");
    ASSERT_NE(bareHand, size_t(-1)) << "the human model has a right hand";
    ASSERT_NE(bareHead, size_t(-1));

    ASSERT_NE(preview->ShowDefinition("rifleman"), nullptr);
    EXPECT_EQ(childrenAt("right_hand"), bareHand + 1) << "the rifle";
    EXPECT_EQ(childrenAt("head"), bareHead + 1) << "the helmet";
    EXPECT_TRUE(preview->IsArmed());

    // Nothing in hand, nothing worn: the bare model, the empty-hand idles.
    const std::string helmet = breed->armorName[Human::eBreed::ArmorHead];
    const float count = breed->inventory.at(0).count;
    breed->armorName[Human::eBreed::ArmorHead].clear();
    breed->inventory.at(0).count = 0.0f;
    ASSERT_NE(preview->ShowDefinition("rifleman"), nullptr);
    EXPECT_EQ(childrenAt("right_hand"), bareHand);
    EXPECT_EQ(childrenAt("head"), bareHead);
    EXPECT_FALSE(preview->IsArmed());
    EXPECT_EQ(preview->IdleName().Str().rfind("stand_idle_empty_", 0), 0u) << preview->IdleName().Str();
    breed->inventory.at(0).count = count;
    breed->armorName[Human::eBreed::ArmorHead] = helmet;
}

// The breed's soldier in the information window: his kit in the grid.
TEST_F(EntityPreview, InformationWindowFillsTheBreedsKit)
{
    auto* info = static_cast<eInfoEntityDialog*>(GUI::CreateTopDialog("entity_info"));
    ASSERT_NE(info, nullptr);
    info->SetSize(700, 500);
    const auto kit = [&](const char* rid, std::vector<std::string>& kinds) {
        info->Setup(rid);
        int bullets = 0;
        for (eDialog* child : info->Children())
            if (auto* grid = dynamic_cast<GameControl::eInventoryBoxView*>(child))
                for (int i = 0; const Inventory::eItem* item = grid->GetBox()->GetItem(i); ++i) {
                    kinds.push_back(item->GetStuff()->GetName());
                    if (item->GetStuff()->nameTags.Contains(eTag("bullet9")))
                        bullets += item->GetAmount();
                }
        return bullets;
    };
    std::vector<std::string> model, kinds;
    const int base = kit("soldier", model);
    const int bullets = kit("rifleman", kinds);
    EXPECT_GE(kinds.size(), model.size() + 4u) << "rifle, bullets, bandage, grenade";
    for (const char* kind : {"rifle", "bandage", "grenade"})
        EXPECT_TRUE(std::any_of(kinds.begin(), kinds.end(),
                                [&](const std::string& name) { return name.find(kind) != std::string::npos; }))
            << kind;
    EXPECT_EQ(bullets - base, 90) << "the base count, no spread";
    info->Destroy();
}

// An item kind whose model no definition has is fatal and names the model.
TEST_F(EntityPreview, ItemWithoutItsModelIsFatal)
{
    eStuff* rifle = Inventory::GetRightHandStuff(Scene::FindEntityById(kRifleman));
    ASSERT_NE(rifle, nullptr);
    const std::string model = rifle->entityName;
    rifle->entityName = "no_such_model";
    EXPECT_FATAL(preview->ShowEntity(kRifleman), "Unknown entity in linked view (\"no_such_model\")");
    rifle->entityName = model;
    preview->ShowEntity(kRifleman);
    EXPECT_NE(preview->Skeleton(), nullptr);
}

// What no entity has shows nothing and reads nothing.
TEST_F(EntityPreview, UnknownIdOrNameShowsNothing)
{
    ASSERT_NE(preview->ShowDefinition("truck"), nullptr);
    preview->ShowEntity(0x7777);
    EXPECT_EQ(preview->Skeleton(), nullptr);
    EXPECT_FALSE(preview->RenderTarget());
    EXPECT_EQ(preview->ShowDefinition("no_such_unit"), nullptr);
    EXPECT_EQ(preview->Skeleton(), nullptr);
    RunFor(100);
    EXPECT_EQ(preview->Turns(), 0) << "no timer runs for nothing";
}

// The idle is chosen from the local generator even inside a quant, where
// the synchronised one is current: two runs never split over a preview.
TEST_F(EntityPreview, IdleChoiceLeavesTheSynchronisedGeneratorAlone)
{
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    const uint32_t seed = XRnd::synced.Seed();
    const int ring = XRndTagRing::Position();
    preview->ShowEntity(kRifleman);
    EXPECT_EQ(XRnd::synced.Seed(), seed);
    EXPECT_EQ(XRndTagRing::Position(), ring);
    EXPECT_TRUE(XRnd::IsSyncedCurrent());
    XRnd::SetCurrent(previous);
}

// The choice itself: most draws pick nothing; a pistol's empty hand idles.
TEST(EntityPreviewIdle, DrawsPickTheNamedIdles)
{
    static std::vector<float> draws;
    static size_t next = 0;
    const auto draw = [] { return draws[next++]; };
    const struct
    {
        bool armed;
        std::vector<float> draws;
        const char* idle;
    } kCases[] = {
        {true, {0.5f, 0.05f, 0.2f}, "stand_look_around_gun"},
        {true, {0.09f, 0.5f}, "stand_look_around_gun_1"},
        {false, {0.9f, 0.1f, 0.49f}, "stand_idle_empty_1"},
        {false, {0.6f, 0.6f}, "stand_idle_empty_2"},
        {false, {0.6f, 0.69f}, "stand_idle_empty_3"},
        {false, {0.6f, 0.695f}, "stand_idle_empty_4"},
    };
    for (const auto& c : kCases) {
        draws = c.draws;
        next = 0;
        EXPECT_EQ(eViewEntityDialog::PickIdle(c.armed, draw).Str(), c.idle);
        EXPECT_EQ(next, c.draws.size()) << c.idle;
    }
}

// However often it is set up, a preview holds one target, and gives it back.
TEST_F(EntityPreview, OneTargetGivenBack)
{
    const size_t before = Render::TargetManager().AtlasEntries().size();
    for (const char* name : {"truck", "soldier", "truck"}) {
        ASSERT_NE(preview->ShowDefinition(name), nullptr);
        ASSERT_TRUE(preview->RenderTarget());
    }
    preview->ShowEntity(kRifleman);
    ASSERT_TRUE(preview->RenderTarget());
    EXPECT_EQ(Render::TargetManager().AtlasEntries().size(), before + 1);
    preview->Destroy();
    preview = nullptr;
    RunFor(20);
    EXPECT_EQ(Render::TargetManager().AtlasEntries().size(), before);
}

// The information window by definition: what each kind of unit shows.
TEST_F(EntityPreview, InformationWindowByKind)
{
    auto* info = static_cast<eInfoEntityDialog*>(GUI::CreateTopDialog("entity_info"));
    ASSERT_NE(info, nullptr);
    info->SetSize(700, 500);

    info->Setup("crate");
    EXPECT_EQ(info->Children().size(), 1u) << "a plain entity: the preview alone";
    EXPECT_NE(info->Preview()->Skeleton(), nullptr);

    info->Setup("soldier");
    EXPECT_EQ(CountOf<GameControl::eInventoryBoxView>(*info), 1);
    std::vector<std::string> lines = Lines(*info);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Soldier: Soldier");
    // The preview draws above the grid.
    const auto& children = info->Children();
    const auto at = [&](auto match) { return std::find_if(children.begin(), children.end(), match) - children.begin(); };
    EXPECT_GT(at([&](eDialog* d) { return d == info->Preview(); }),
              at([](eDialog* d) { return dynamic_cast<GameControl::eInventoryBoxView*>(d) != nullptr; }));

    info->Setup("truck");
    lines = Lines(*info);
    ASSERT_GE(lines.size(), 3u);
    // No kind tag: the name alone; no gun places; the truck's chassis gives
    // no speed; its driver's and gunner's places taken, the box's free.
    EXPECT_EQ(lines, (std::vector<std::string>{"Truck", "", "Top speed 0 km/h", "Crew: 2 + 3"}));
    EXPECT_EQ(CountOf<GameControl::eInventoryBoxView>(*info), 1) << "the soldier's grid went with his Setup";

    info->Setup("crate");
    EXPECT_EQ(info->Children().size(), 1u);
    info->Destroy();
}

// A vehicle's lines from what its Init found: weapons, crew and armour.
TEST_F(EntityPreview, VehicleLinesByWhatTheUnitHas)
{
    using GameControl::eInfoVehicle;
    eStuff gun, mgun;
    gun.description = "Cannon";
    mgun.description = "MG";
    const eInfoVehicle::eArmour body{"Body", {30, 20, 15, 10, 25, 5}};
    const struct
    {
        const char* what;
        eStuff* gun;
        eStuff* mgun;
        int crew, extra;
        uint8_t kind;
        bool armour;
        std::vector<std::string> lines;
    } kCases[] = {
        {"a lone machine gun", nullptr, &mgun, 0, 0, 0, false, {"T", "", "Weapon: MG", "Top speed 36 km/h"}},
        {"both guns, main first", &gun, &mgun, 0, 0, 0, false,
         {"T", "", "Weapons: Cannon and MG", "Top speed 36 km/h"}},
        {"crew places only", nullptr, nullptr, 3, 0, 0, false, {"T", "", "Top speed 36 km/h", "Crew: 3"}},
        {"extra places only", nullptr, nullptr, 0, 2, 0, false, {"T", "", "Top speed 36 km/h", "Crew: 2"}},
        {"a tank's armour, front side rear top bottom", nullptr, nullptr, 0, 0, eInfoVehicle::KindTank, true,
         {"T", "", "Top speed 36 km/h", "Armour, mm: front, side, rear, top, bottom", "Body: 30, 15, 25, 20, 5"}},
        {"an armoured car's front", nullptr, nullptr, 0, 0, eInfoVehicle::KindArmoredCar, true,
         {"T", "", "Top speed 36 km/h", "Armour: 30 mm"}},
        {"an armoured car without body or turret", nullptr, nullptr, 0, 0, eInfoVehicle::KindArmoredCar, false,
         {"T", "", "Top speed 36 km/h"}},
    };
    for (const auto& c : kCases) {
        eDialog window;
        window.SetSize(400, 400);
        eInfoVehicle info;
        info.description = "T";
        info.gun = c.gun;
        info.mgun = c.mgun;
        info.speed = 36.0f;
        info.crew = c.crew;
        info.extra = c.extra;
        info.kind = c.kind;
        if (c.armour)
            info.armour.push_back(body);
        info.Fill(window);
        EXPECT_EQ(Lines(window), c.lines) << c.what;
        // Each line starts where the one above ended, 3 pixels up.
        for (size_t i = 1; i < window.Children().size(); ++i) {
            const eDialog* above = window.Children()[i - 1];
            EXPECT_EQ(window.Children()[i]->Y(), above->Y() + above->Height() - 3) << c.what;
            EXPECT_EQ(window.Children()[i]->X(), 7);
            EXPECT_EQ(window.Children()[i]->Width(), 400 - 7);
        }
    }
}

// The window on the screen: the soldier's preview drawn where it stands,
// and drawn anew as he turns.
TEST_F(EntityPreview, InformationWindowOnTheScreen)
{
    preview->Destroy();
    preview = nullptr;
    auto* info = static_cast<eInfoEntityDialog*>(GUI::CreateTopDialog("entity_info"));
    ASSERT_NE(info, nullptr);
    info->SetSize(700, 500);
    info->SetPosition(100, 50);
    const std::vector<uint32_t> empty = Frame();
    info->Setup("soldier");
    RunFor(20);
    const std::vector<uint32_t> first = Frame();
    RunFor(600);
    const std::vector<uint32_t> later = Frame();
    // The preview's square at (100, 50); its middle holds the soldier.
    int shown = 0, moved = 0, outside = 0;
    for (int y = 50; y < 50 + eViewEntityDialog::kSide; y += 3)
        for (int x = 100; x < 100 + eViewEntityDialog::kSide; x += 3) {
            shown += At(first, x, y) != At(empty, x, y);
            moved += At(later, x, y) != At(first, x, y);
        }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < width; x += 7)
            outside += At(first, x, y) != At(empty, x, y);
    EXPECT_GT(shown, 1000) << "the preview's square is drawn";
    EXPECT_GT(moved, 20) << "turning, the soldier is drawn anew";
    EXPECT_EQ(outside, 0) << "nothing drawn above the window";
    info->Destroy();
}

// The copy's 8 x 4 grid: what fits nowhere warns and ends the copy; a
// second stack of a kind joins the first.
TEST_F(EntityPreview, InventoryCopyFitsTheGrid)
{
    eStuff* rifle = Stuff::FindStuff(std::string("rifle"));
    eStuff* grenade = Stuff::FindStuff(std::string("grenade"));
    ASSERT_NE(rifle, nullptr);
    ASSERT_NE(grenade, nullptr);
    const auto source = [](std::initializer_list<Inventory::eItem*> items) {
        auto box = eRefPtr<Inventory::eBox>::Adopt(new Inventory::eBox());
        box->AddRef();
        box->SetSize(20, 4);
        box->SetStackWeight(GameControl::eInfoActor::kBoxCapacity);
        int8_t x = 0;
        for (Inventory::eItem* item : items) {
            box->Append(item, {x, 0});
            x = int8_t(x + 5);
        }
        return box;
    };
    const auto amounts = [](const Inventory::eBox& box) {
        std::vector<int> counts;
        for (const Inventory::eItem* item : box.Items())
            counts.push_back(item->GetAmount());
        return counts;
    };
    // The copy stacks without limit: only what is wider than the grid fits
    // nowhere. It warns, and what comes after it is not tried.
    eStuff wide;
    wide.inventory.width = 9;
    wide.inventory.height = 1;
    {
        auto box = source({new Inventory::eItem(eStuffObject(rifle, 1)), new Inventory::eItem(eStuffObject(&wide, 1)),
                           new Inventory::eItem(eStuffObject(grenade, 3))});
        GameControl::eInfoActor info;
        TestSupport::LogCapture log;
        info.CopyBox(*box);
        EXPECT_TRUE(log.Contains("Can't construct valid eBox for entity preview"));
        EXPECT_EQ(amounts(*info.Box()), (std::vector<int>{1}));
    }
    {
        auto box = source({new Inventory::eItem(eStuffObject(grenade, 3)), new Inventory::eItem(eStuffObject(grenade, 4)),
                           new Inventory::eItem(eStuffObject(rifle, 1)), new Inventory::eItem(eStuffObject(rifle, 1))});
        GameControl::eInfoActor info;
        TestSupport::LogCapture log;
        info.CopyBox(*box);
        EXPECT_FALSE(log.Contains("Can't construct valid eBox for entity preview"));
        EXPECT_EQ(amounts(*info.Box()), (std::vector<int>{7, 2})) << "one stack a kind";
    }
}

// The armour volume: by name, else by its tags, but never a breakable
// part's volume for another name.
TEST(EntityInfoArmour, VolumeByNameThenTags)
{
    const auto make = [](Entity::eVolumes& volumes, const char* tags, const char* component) {
        auto volume = std::make_unique<Entity::eVolume>(eTag("v"));
        volume->GetDescription()->tags.Parse(tags, ' ');
        volume->GetDescription()->component = eTag(component);
        Entity::eVolumeGeneric* generic = volume->GetDescription();
        volumes.Append(std::move(volume));
        return generic;
    };
    using GameControl::eInfoVehicle;
    Entity::eVolumes volumes;
    const Entity::eVolumeGeneric* engine = make(volumes, "engine_block body", "engine");
    const Entity::eVolumeGeneric* hull = make(volumes, "hull body turret", "");
    const Entity::eVolumeGeneric* turret = make(volumes, "turret", "");
    const Entity::eVolumeGeneric* ring = make(volumes, "ring turret", "turret");
    EXPECT_EQ(eInfoVehicle::ArmourVolume(volumes, eTag("body")), hull) << "the engine's volume is the engine's";
    EXPECT_EQ(eInfoVehicle::ArmourVolume(volumes, eTag("turret")), turret) << "by name first";
    EXPECT_EQ(eInfoVehicle::ArmourVolume(volumes, eTag("ring")), ring);
    EXPECT_EQ(eInfoVehicle::ArmourVolume(volumes, eTag("engine_block")), engine);
    EXPECT_EQ(eInfoVehicle::ArmourVolume(volumes, eTag("track")), nullptr);
}

// A page script reaches both windows through their reflected "Setup".
TEST_F(EntityPreview, SetupThroughReflection)
{
    DDA::ePropertyPath path("Setup");
    path.SetTrailing(false);
    std::vector<DDA::eValue> values(1);
    DDA::Pack(int(kRifleman), values[0]);
    ASSERT_TRUE(DDA::CallWithValues(*preview, path, nullptr, &values, nullptr));
    EXPECT_TRUE(preview->IsSoldier());
    EXPECT_FALSE(preview->IsTurning());

    auto* info = static_cast<eInfoEntityDialog*>(GUI::CreateTopDialog("entity_info"));
    ASSERT_NE(info, nullptr);
    info->SetSize(700, 500);
    DDA::Pack(std::string("truck"), values[0]);
    ASSERT_TRUE(DDA::CallWithValues(*info, path, nullptr, &values, nullptr));
    EXPECT_EQ(Lines(*info).front(), "Truck");
    EXPECT_NE(info->Preview()->Skeleton(), nullptr);
    info->Destroy();
}
