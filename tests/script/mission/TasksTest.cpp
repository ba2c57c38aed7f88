// The objectives: read from and written back to the tasks section (nothing
// written at the defaults), the current index kept in range, event 119 on
// every state change; and the text keys they hold, set through the editor.
#include "script/mission/eHelper.h"
#include "script/mission/eHelperTasks.h"
#include "script/commands/eTextKey.h"

#include "TestSupport.h"
#include "core/eEventMessage.h"
#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Helper;

namespace {

// Keeps what each kEventObjectiveChanged message carried while the object lives: the task pointer
// from a and the state number from b. The two vectors grow together, so one index names the same
// message in both.
class eChangeLog : public eEventable
{
public:
    eChangeLog() { Subscribe(kEventObjectiveChanged); }
    void OnEvent(eEventMessage& message) override
    {
        tasks.push_back(eEventMessage::ToPointer<eTask>(message.a));
        states.push_back(int(message.b));
    }
    std::vector<eTask*> tasks;
    std::vector<int> states;
};

// Runs each test on freshly registered mission helpers and passes section text in and out through
// memory, with no mission file.
class eTasksTest : public ::testing::Test
{
protected:
    // Helpers left over from earlier code are released before the new ones register. The clock
    // starts at 1000, so a time taken later at 4000 can't be confused with the starting one.
    void SetUp() override
    {
        ReleaseMissionHelpers();
        RegisterMissionHelpers();
        eQuantControl::Instance().SetGameTime(1000);
    }
    // The scene-destroyed event goes out while the helpers are still registered, then they are
    // released. The clock is a shared singleton, so it is put back to 0 for whatever runs next.
    void TearDown() override
    {
        eEventMessage(kEventSceneDestroyed).Send();
        ReleaseMissionHelpers();
        eQuantControl::Instance().SetGameTime(0);
    }
    static void Read(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        ReadSections(reader);
    }
    // The writer is closed and destroyed in its own scope before the stream's bytes are copied.
    // The length is passed along, so the text needs no terminator.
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
};

} // namespace

TEST_F(eTasksTest, TasksReadBackAndKeepTheirDefaultsUnwritten)
{
    // "hold" sets desc and primary, "patrol" a state, point and team, and "quiet" nothing, so it
    // stands for a task made of defaults.
    Read("{tasks {\"hold\" {desc \"mission/x/hold\"} {primary 1}} {\"patrol\" {state \"hidden\"} {point \"patrol\"} "
         "{team \"blue\"}} {\"quiet\"}}");
    ASSERT_EQ(Tasks().Size(), 3u);
    const eTask* hold = Tasks().Find(eTag("hold"));
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(hold->desc, "mission/x/hold") << "mission files bypass the text-key rewrites";
    EXPECT_TRUE(hold->primary);
    EXPECT_EQ(Tasks().Find(eTag("patrol"))->state, eTask::Hidden);
    const std::string text = Written();
    EXPECT_NE(text.find("\"hold\""), std::string::npos) << text;
    EXPECT_NE(text.find("hidden"), std::string::npos) << text;
    // The active task with no activation time holds nothing but its name.
    const size_t quiet = text.find("\"quiet\"");
    ASSERT_NE(quiet, std::string::npos) << text;
    // Cut at the first closing brace after the name. With nothing written that brace closes the
    // task itself; a first written field would still fall inside the cut and be found.
    const std::string tail = text.substr(quiet, text.find('}', quiet) - quiet);
    EXPECT_EQ(tail.find("state"), std::string::npos) << tail;
    EXPECT_EQ(tail.find("status"), std::string::npos) << tail;
    // Read back, the same tasks.
    eEventMessage(kEventSceneDestroyed).Send();
    // The list must be empty here, or the count of 3 below could come from the old tasks and not
    // from the written text.
    EXPECT_EQ(Tasks().Size(), 0u);
    Read(text.substr(text.find("{tasks")));
    EXPECT_EQ(Tasks().Size(), 3u);
    EXPECT_EQ(Tasks().Find(eTag("patrol"))->team, "blue");
}

TEST_F(eTasksTest, ClampCurrentKeepsTheIndexInTheList)
{
    struct Case
    {
        int tasks;
        int current;
        int clamped;
    };
    // An empty list gives -1 whatever the index was. With three tasks 7 drops to the last index 2,
    // 1 stays, and -5 rises to -1, which stands for no current task.
    for (const Case& c : {Case{0, -1, -1}, Case{0, 2, -1}, Case{3, 7, 2}, Case{3, 1, 1}, Case{3, -5, -1}}) {
        Tasks().Clear();
        for (int i = 0; i < c.tasks; ++i)
            Tasks().Append(Tasks().CreateItem(("t" + std::to_string(i)).c_str()));
        // Assigned directly after the tasks are appended, so the out-of-range value reaches
        // ClampCurrent as it is.
        Tasks().current = c.current;
        Tasks().ClampCurrent();
        EXPECT_EQ(Tasks().current, c.clamped) << c.tasks << " tasks, current " << c.current;
    }
}

TEST_F(eTasksTest, EachStateChangeSendsEvent119AndAnActiveTaskTakesTheTime)
{
    Read("{tasks {\"hold\"} {\"patrol\" {state \"hidden\"}}}");
    // Subscribed after the read, so the log holds just the messages of the two calls below.
    eChangeLog log;
    eTask* patrol = Tasks().Find(eTag("patrol"));
    eQuantControl::Instance().SetGameTime(4000);
    // Assigning state is a plain write. The caller has to follow it with OnStateChanged, which
    // sends the event and, for Active, copies the game time to status.
    patrol->state = eTask::Active;
    patrol->OnStateChanged();
    EXPECT_EQ(patrol->status, 4000);
    patrol->state = eTask::Completed;
    patrol->OnStateChanged();
    EXPECT_EQ(patrol->status, 4000) << "only activation moves the time";
    // Active is sent as 0 and Completed as 2, in the order of the calls.
    ASSERT_EQ(log.states, (std::vector<int>{0, 2}));
    EXPECT_EQ(log.tasks, (std::vector<eTask*>{patrol, patrol}));
    // 5 lies beyond the two tasks; the end of the scene resets the index along with the list.
    Tasks().current = 5;
    eEventMessage(kEventSceneDestroyed).Send();
    EXPECT_EQ(Tasks().current, -1);
}

// Set through the editor, "$/" is the mission's prefix and a key without a
// text warns and stays.
TEST_F(eTasksTest, TextKeysTakeTheShortPrefixAndWarnWithoutAText)
{
    Read("{tasks {\"hold\"}}");
    eTask* hold = Tasks().Find(eTag("hold"));
    DDA::ePropertyPath path("desc");
    path.SetTrailing(false);
    const std::string prefix = MissionTextPrefix();
    {
        TestSupport::LogCapture log;
        DDA::eValue packed;
        DDA::Pack(std::string("$/intro"), packed);
        ASSERT_TRUE(DDA::SetProperty(*hold, path, packed, nullptr));
        // The short form is expanded before it is stored, so desc holds the full key.
        EXPECT_EQ(hold->desc, prefix + "intro");
        EXPECT_TRUE(log.Contains("Local string not found - \"" + prefix + "intro\""));
    }
    DDA::eValue shown;
    // Reading the property goes the other way: the stored prefix is shown as "$/" again.
    ASSERT_TRUE(DDA::GetProperty(*hold, path, shown, nullptr));
    std::string text;
    DDA::Unpack(text, shown);
    EXPECT_EQ(text, "$/intro");
    {
        // A second capture in its own scope, so the warning from the first block can't be found
        // here.
        TestSupport::LogCapture log;
        DDA::eValue empty;
        DDA::Pack(std::string(), empty);
        // An empty key clears desc and is not looked up as a text, hence no warning.
        ASSERT_TRUE(DDA::SetProperty(*hold, path, empty, nullptr));
        EXPECT_EQ(hold->desc, "");
        EXPECT_FALSE(log.Contains("Local string not found"));
    }
}
