// The mission script running: statement blocks read from text, script
// threads stepped by the quants and kept in saved threads blocks, triggers
// checked from the scene quant, script functions and the script-flow
// commands.
#include "script/commands/eConditionTerms.h"
#include "script/commands/eHelperCommand.h"
#include "script/commands/eHelperCommandScene.h"
#include "script/commands/eHelperCondition.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperThreadExec.h"
#include "script/mission/eHelperThreadStatement.h"
#include "script/mission/eHelperTrigger.h"
#include "script/mission/eHelperVar.h"

#include "TestSupport.h"
#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "core/eTag.h"
#include "data/eDDABinders.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Helper;

namespace {

// A term whose answer the test sets by its key; it counts its tests.
class eProbeTerm : public eTerm
{
public:
    const char* GetName() const override { return "probe"; }
    void Describe() override
    {
        eTerm::Describe();
        DDA::PropertyString("key", key);
    }
    bool Evaluate(eScriptContext&) override
    {
        ++Tests()[key];
        return Answers()[key];
    }
    void OnReset() override { ++Resets()[key]; }
    static std::map<std::string, bool>& Answers()
    {
        static std::map<std::string, bool> answers;
        return answers;
    }
    static std::map<std::string, int>& Tests()
    {
        static std::map<std::string, int> tests;
        return tests;
    }
    static std::map<std::string, int>& Resets()
    {
        static std::map<std::string, int> resets;
        return resets;
    }
    std::string key;
};

eTermEntry g_probe{"probe", []() -> eTerm* { return new eProbeTerm(); }};

class eScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseMissionHelpers();
        RegisterMissionHelpers();
        RegisterTerm(g_probe);
        eProbeTerm::Answers().clear();
        eProbeTerm::Tests().clear();
        eProbeTerm::Resets().clear();
        eQuantControl::Instance().SetGameTime(1000);
        Scene::SetStarted(true);
        Scene::MissionResult() = Scene::eMissionResult();
    }
    void TearDown() override
    {
        Scene::SetStarted(false);
        Scene::MissionResult() = Scene::eMissionResult();
        eEventMessage(kEventSceneEnding).Send();
        eEventMessage(kEventSceneDestroyed).Send();
        ReleaseMissionHelpers();
        eQuantControl::Instance().SetGameTime(0);
    }
    static void Read(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        ReadSections(reader);
    }
    static std::string Written()
    {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            WriteSections(writer, MissionPart);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    static std::string SavedThreads()
    {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            Threads().Save(writer);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    static void LoadThreads(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        Threads().Load(reader);
    }
    // One quant of the given length: the threads' pass, then the triggers.
    static void Quant(int32_t ms = 100)
    {
        eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + ms);
        eEventMessage(kEventQuant).Send();
        Triggers().Update();
    }
    static int Var(const char* name)
    {
        const eVarInt* var = Vars().FindByName(name);
        return var ? var->value : -999;
    }
    static std::string Flag(const char* name)
    {
        const std::optional<bool> state = Events().GetState(eTag(name));
        return state ? (*state ? "on" : "off") : "none";
    }
    static eTrigger& Trigger(const char* name)
    {
        eTrigger* trigger = Triggers().Find(eTag(name));
        EXPECT_NE(trigger, nullptr) << name;
        return *trigger;
    }
};

TEST_F(eScriptTest, Scratch)
{
    Read("{vars {\"wave\"}} {event \"go\"} "
         "{functions {\"count_waves\" {loop 3 {delay {time 10}} {set_i {var \"wave$\"} {op \"+\"} {value \"1\"}}}}} "
         "{triggers {\"start\" {actions {set_i {var \"wave$\"} {value \"0\"}} {event {event \"go\"} {delay 3}} "
         "{call {function \"count_waves\"}}}}}");
    std::printf("%s\n", Written().c_str());
    Read("{triggers {\"x\" {on}} {\"y\" {on 1}} {\"z\" {autoreset} {on true}}}");
    std::printf("x %d y %d z %d\n", Trigger("x").IsOn(), Trigger("y").IsOn(), Trigger("z").IsOn());
    Quant();
    std::printf("threads %zu\n%s\n", Threads().Executers().size(), SavedThreads().c_str());
}

} // namespace
