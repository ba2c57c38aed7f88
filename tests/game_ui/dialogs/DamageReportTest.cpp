// Damage reports over the shipped demo's units: entries merged within a
// second, labels grouped by unit and expiry, texts shown once per group,
// the hidden and the dead left out, a script's message kept against later
// reports, the fade and the distance scale, and the rules file's choice
// (first match, the target subset, the default, none) with its errors.
#include "tests/scene_battle/SceneFixture.h"

#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "core/eEventMessage.h"
#include "game_ui/dialogs/eDamageReport.h"
#include "gui/eDialogFactory.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr uint16_t kTruck = 0x8007;
constexpr uint16_t kConvoyTruck = 0x8080;

class DamageReports : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        SceneTest::eShippedFixture::SetUp();
        StartDemo();
        truck = Scene::FindEntityById(kTruck);
        convoy = Scene::FindEntityById(kConvoyTruck);
        ASSERT_TRUE(truck && convoy);
        truck->SetFogStateBit(true);
        convoy->SetFogStateBit(true);
        DamageReport::Clear();
    }
    void TearDown() override
    {
        DamageReport::Clear();
        eSDLReader::ResetFileSource();
        DamageReport::ReadRules();
        Core::eConsoleVar::ResetValues();
        SceneTest::eShippedFixture::TearDown();
    }
    static void Wait(int32_t ms)
    {
        eQuantControl& quant = eQuantControl::Instance();
        quant.SetGameTime(quant.GetGameTime() + ms);
    }
    static void Rules(const std::string& text)
    {
        eSDLReader::SetFileSource([text](const std::string& path, std::string& out) {
            if (path != DamageReport::kRulesFile)
                return false;
            out = text;
            return true;
        });
        DamageReport::ReadRules();
        eSDLReader::ResetFileSource();
    }
    static std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const DamageReport::eLabel& label : DamageReport::BuildLabels(nullptr))
            texts.push_back(label.text);
        return texts;
    }
    static eTags Bullet() { eTags tags; tags.Parse("bullet", ' '); return tags; }

    eGameEntity* truck = nullptr;
    eGameEntity* convoy = nullptr;
};

const char kRules[] = R"({damage_reports
  {source "bullet"
    {target "truck"}
    {component "engine" {injured "engine hit"} {broken "engine broken"}}
    {default {injured "%1% hit"} {broken "%1% broken"}}
  }
  {source "bullet"
    {component "gun" {injured "gun hit"} {broken "gun broken"}}
  }
  {source ""
    {target "convoy_truck vehicle_nothing"}
    {default {injured "never"} {broken "never"}}
  }
  {source ""
    {component "engine" "motor" {injured "any engine"} {broken "any engine out"}}
  }
})";

TEST_F(DamageReports, TheFirstMatchingRuleChoosesTheText)
{
    Rules(kRules);
    ASSERT_EQ(DamageReport::Rules().size(), 4u);
    struct Row
    {
        const char* source;
        const char* unitTags;
        const char* component;
        bool broken;
        const char* key; // null: no text
    };
    const Row rows[] = {
        {"bullet", "truck vehicle", "engine", false, "engine hit"},
        {"bullet heavy", "truck", "engine", true, "engine broken"},
        {"bullet", "truck", "wheel", true, "%1% broken"},      // the first rule's default
        {"bullet", "truck", "gun", false, "%1% hit"},          // the default comes first, later rules not tried
        {"bullet", "convoy_truck", "gun", false, "gun hit"},   // the target set decides
        {"bullet", "convoy_truck", "wheel", false, nullptr},   // the matching rule covers no wheel
        {"", "convoy_truck", "motor", false, "any engine"},    // a target set held only in part fails
        {"shell", "truck", "engine", true, "any engine out"},  // the empty source matches any cause
        {"", "truck", "wheel", false, nullptr},
    };
    for (const Row& row : rows) {
        eTags source, unit;
        source.Parse(row.source, ' ');
        unit.Parse(row.unitTags, ' ');
        const std::string* key = DamageReport::ChooseKey(source, unit, eTag(row.component), row.broken);
        const std::string what = std::string(row.source) + "/" + row.unitTags + "/" + row.component;
        if (!row.key) {
            EXPECT_EQ(key, nullptr) << what;
        } else {
            ASSERT_NE(key, nullptr) << what;
            EXPECT_EQ(*key, row.key) << what;
        }
    }
    // No rules at all: nothing.
    Rules("{damage_reports}");
    EXPECT_EQ(DamageReport::ChooseKey(Bullet(), eTags(), eTag("engine"), true), nullptr);
}

TEST_F(DamageReports, AWrongWordInTheRulesIsFatalNamingFileAndLine)
{
    for (const char* text : {"{damage_reports\n {target \"truck\"}}",
                             "{damage_reports\n {source \"bullet\"\n  {injured \"x\"}}}",
                             "{damage_reports\n {source \"bullet\"\n  {default\n   {target \"x\"}}}}"}) {
        try {
            Rules(text);
            ADD_FAILURE() << text;
        } catch (const TestSupport::FatalError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("unexpected token"), std::string::npos) << message;
            EXPECT_NE(message.find("damage_report.set"), std::string::npos) << message;
        }
    }
    // A tree without the file fails the scene's read as a missing file does,
    // rather than running the mission with no messages.
    eSDLReader::SetFileSource([](const std::string&, std::string&) { return false; });
    EXPECT_THROW(DamageReport::ReadRules(), TestSupport::FatalError);
    eSDLReader::ResetFileSource();
}

TEST_F(DamageReports, RepeatsWithinASecondShareAnEntryAndSameTextsShowOnce)
{
    Rules(kRules);
    const auto& entries = DamageReport::Entries();
    const int32_t start = eQuantControl::Instance().GetGameTime();
    DamageReport::ReportUnit(Bullet(), *truck, eTag("engine"), false);
    Wait(1000);
    DamageReport::ReportUnit(Bullet(), *truck, eTag("engine"), false);
    ASSERT_EQ(entries.size(), 1u) << "at most a second apart: one entry";
    EXPECT_EQ(entries[0].created, start) << "the rise keeps its start";
    EXPECT_EQ(entries[0].expiry, start + 6000) << "the expiry moves on";
    Wait(1);
    DamageReport::ReportUnit(Bullet(), *truck, eTag("engine"), false);
    ASSERT_EQ(entries.size(), 2u) << "over a second: a second entry";
    // Both in one group (expiries 1 ms apart): the text once.
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], std::string(Lang::GetText("component/format")) + "engine hit\n");
    // A component no rule covers is kept but shows nothing.
    DamageReport::ReportUnit(Bullet(), *convoy, eTag("wheel"), false);
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(Texts().size(), 1u);
}

TEST_F(DamageReports, LabelsGroupByUnitAndExpiry)
{
    Rules(kRules);
    DamageReport::ReportUnit(Bullet(), *truck, eTag("engine"), false);
    DamageReport::ReportUnit(Bullet(), *truck, eTag("wheel"), true);
    DamageReport::ReportUnit(Bullet(), *convoy, eTag("gun"), false);
    Wait(1500);
    DamageReport::ReportUnit(Bullet(), *truck, eTag("gun"), true);
    const std::vector<DamageReport::eLabel> labels = DamageReport::BuildLabels(nullptr);
    ASSERT_EQ(labels.size(), 3u);
    const std::string head = Lang::GetText("component/format");
    std::vector<std::string> onTruck;
    for (const DamageReport::eLabel& label : labels) {
        if (label.unit == convoy)
            EXPECT_EQ(label.text, head + "gun hit\n");
        else if (label.unit == truck)
            onTruck.push_back(label.text);
    }
    // One label for the two at once, each named; 1.5 s later a label of its own.
    const std::vector<std::string> expected = {head + "engine hit\nwheel broken\n", head + "gun broken\n"};
    EXPECT_EQ(onTruck, expected);
}

TEST_F(DamageReports, TheHiddenAndTheGoneShowNothing)
{
    Rules(kRules);
    DamageReport::ReportUnit(Bullet(), *truck, eTag("engine"), false);
    DamageReport::ReportUnit(Bullet(), *convoy, eTag("gun"), false);
    convoy->SetFogStateBit(false);
    auto shown = [](const eGameEntity& unit) { return unit.HasFlag(eEntity::FlagFogState); };
    std::vector<DamageReport::eLabel> labels = DamageReport::BuildLabels(+shown);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].unit, truck);
    EXPECT_EQ(DamageReport::Entries().size(), 2u) << "a hidden unit keeps its entries";
    // A unit that goes: its entries are gone at the next paint.
    {
        eRefPtr<eActor> gone = eRefPtr<eActor>::Adopt(new eActor());
        gone->SetFogStateBit(true);
        DamageReport::ReportMessage(*gone, eTag("engine"), "gone soon");
        ASSERT_EQ(DamageReport::BuildLabels(+shown).size(), 2u);
    }
    EXPECT_EQ(DamageReport::Entries().size(), 3u);
    labels = DamageReport::BuildLabels(+shown);
    EXPECT_EQ(labels.size(), 1u);
    EXPECT_EQ(DamageReport::Entries().size(), 2u);
}

// A component reports while its unit is shown: a hit while whole, a break
// always; a hidden unit's break leaves no entry for the fog to lift onto.
TEST_F(DamageReports, AComponentReportsOnlyWhileItsUnitIsShown)
{
    Rules(kRules);
    auto* actor = dynamic_cast<eActor*>(truck);
    ASSERT_NE(actor, nullptr);
    Actor::eComponent* engine = actor->FindComponent(eTag("engine"));
    ASSERT_NE(engine, nullptr);
    engine->state = Actor::eComponentGeneric::StateWork;
    truck->SetFogStateBit(false);
    Actor::eComponentGeneric::ReportChange(Bullet(), *engine, true);
    Actor::eComponentGeneric::ReportChange(Bullet(), *engine, false);
    EXPECT_TRUE(DamageReport::Entries().empty()) << "hidden: nothing";
    truck->SetFogStateBit(true);
    engine->state = Actor::eComponentGeneric::StateBroken;
    Actor::eComponentGeneric::ReportChange(Bullet(), *engine, false);
    EXPECT_TRUE(DamageReport::Entries().empty()) << "a hit on a broken engine is no news";
    Actor::eComponentGeneric::ReportChange(Bullet(), *engine, true);
    ASSERT_EQ(DamageReport::Entries().size(), 1u);
    EXPECT_EQ(*DamageReport::Entries()[0].text, "engine broken");
    engine->state = Actor::eComponentGeneric::StateWork;
}

TEST_F(DamageReports, AScriptMessageSurvivesAComponentReport)
{
    Rules(kRules);
    DamageReport::ReportMessage(*truck, eTag("engine"), "the driver: engine's gone");
    const int32_t expiry = DamageReport::Entries()[0].expiry;
    Wait(500);
    DamageReport::ReportUnit(Bullet(), *truck, eTag("engine"), true);
    ASSERT_EQ(DamageReport::Entries().size(), 1u);
    EXPECT_EQ(*DamageReport::Entries()[0].text, "the driver: engine's gone");
    EXPECT_EQ(DamageReport::Entries()[0].expiry, expiry) << "nor its expiry moved";
}

TEST_F(DamageReports, TheListStaysBoundedWhileNothingPaints)
{
    Rules(kRules);
    for (int i = 0; i < 100; ++i) {
        DamageReport::ReportUnit(Bullet(), *truck, eTag("engine"), false);
        Wait(1001);
    }
    EXPECT_LE(DamageReport::Entries().size(), 6u) << "expired entries go with each report";
}

TEST_F(DamageReports, OpaqueUntilTheLastQuarterAndScaledByDistance)
{
    const int32_t expiry = 5000;
    EXPECT_FLOAT_EQ(DamageReport::LabelAlpha(expiry, 0), 1.0f);
    EXPECT_FLOAT_EQ(DamageReport::LabelAlpha(expiry, 3750), 1.0f);
    EXPECT_NEAR(DamageReport::LabelAlpha(expiry, 4375), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(DamageReport::LabelAlpha(expiry, 5000), 0.0f);
    const float scales[][2] = {{0, 1.8f}, {200, 1.8f}, {1100, 1.3f}, {2000, 0.8f}, {5000, 0.8f}};
    for (const auto& row : scales)
        EXPECT_NEAR(DamageReport::LabelScale(row[0]), row[1], 1e-5f) << row[0];
}

} // namespace

namespace {

// The scene's late destruction event and the dialog's end empty the list.
TEST_F(DamageReports, TheSceneGoingEmptiesTheList)
{
    Rules(kRules);
    eDialog* dialog = GUI::CreateDialog("damage_report");
    ASSERT_NE(dynamic_cast<GameControl::eDamageReportDialog*>(dialog), nullptr);
    EXPECT_EQ(dialog->Name(), "damage_report");
    DamageReport::ReportUnit(Bullet(), *truck, eTag("engine"), false);
    ASSERT_FALSE(DamageReport::Entries().empty());
    eEventMessage(GameControl::eDamageReportDialog::kEventSceneGone).Send();
    EXPECT_TRUE(DamageReport::Entries().empty());
    // And so does the dialog's own end.
    DamageReport::ReportUnit(Bullet(), *truck, eTag("engine"), false);
    ASSERT_FALSE(DamageReport::Entries().empty());
    delete dialog;
    EXPECT_TRUE(DamageReport::Entries().empty());
}

} // namespace

namespace {

// The words read whatever their case; a name given twice is kept once.
TEST_F(DamageReports, WordsInAnyCaseAndANameTwiceKeptOnce)
{
    Rules("{damage_reports\n {SOURCE \"bullet\"\n  {Component \"engine\" \"engine\" {INJURED \"a\"} {Broken \"b\"}}}}");
    ASSERT_EQ(DamageReport::Rules().size(), 1u);
    ASSERT_EQ(DamageReport::Rules()[0].components.size(), 1u);
    EXPECT_EQ(DamageReport::Rules()[0].components[0].names.Size(), 1u);
    EXPECT_EQ(DamageReport::Rules()[0].components[0].injured, "a");
    EXPECT_EQ(DamageReport::Rules()[0].components[0].broken, "b");
}

} // namespace
