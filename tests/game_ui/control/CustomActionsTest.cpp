// Custom actions read from their files: the target rule, the instruction
// lists and their errors, and the custom action order read back from a
// saved game, without a scene.
#include "app/velmorand/eStartupTable.h"
#include "core/eDebugStack.h"
#include "data/eSDLReader.h"
#include "game_ui/control/eActionKinds.h"
#include "game_ui/control/eCustomActionOrder.h"
#include "game_ui/control/eCustomInstructions.h"
#include "game_ui/control/ePlayerActions.h"
#include "io/eIOSystem.h"
#include "io/eIoStreamZip.h"
#include "io/ePackWriter.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "platform/system/eFileSystem.h"
#include "units/eOrder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace Interface::Action;

class CustomActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Velmorand::RunStartupRegistrations();
        IO::Repository::Reset();
        folder = TestSupport::ScratchFolder("custom_actions");
    }
    void TearDown() override
    {
        ReleaseActions();
        Velmorand::RunStartupReleases();
        IO::Repository::Reset();
    }
    void Put(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = folder / std::to_string(++count);
        std::ofstream(path, std::ios::binary) << text;
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
    }
    eCustom* Load(const std::string& body)
    {
        Put("/interface/action/trial.set", "{action " + body + "}");
        LoadActions();
        return FindCustomAction(eTag("trial"));
    }
    // "trial.set" opened once under the caller's kept folder handles, then
    // its folder moved away and a new one put at its path holding "now".
    void SwapTheActionFolder(const std::string& before, const std::string& now)
    {
        const std::filesystem::path dir = folder / "action";
        std::filesystem::remove_all(dir);
        std::filesystem::remove_all(folder / "old");
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "trial.set", std::ios::binary) << before;
        IO::Repository::RegisterFile((dir / "trial.set").string(), IO::RepositoryKey("/interface/action/trial.set"));
        {
            const Platform::FileHandle file = Platform::OpenFile((dir / "trial.set").string(), Platform::FILE_OPEN_READ);
            ASSERT_NE(file, Platform::INVALID_FILE);
            Platform::CloseFile(file);
        }
        std::filesystem::rename(dir, folder / "old");
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "trial.set", std::ios::binary) << now;
    }
    std::filesystem::path folder;
    int count = 0;
};

eTarget PointTarget()
{
    eTarget target;
    target.anchor.SetPoint(Vector3(10.0f, 20.0f, 0.0f));
    return target;
}

} // namespace

TEST_F(CustomActions, AnyOtherFileNameMakesACustomActionAfterTheBuiltIns)
{
    Put("/interface/action/sabotage.set", "{action {Cursor} {target ground}}");
    Put("/interface/action/drop.set", "{action {instructions {effect \"drop\"}}}");
    LoadActions();
    ASSERT_EQ(ActionCount(), kBuiltInActions + 1);
    eCustom* sabotage = FindCustomAction(eTag("sabotage"));
    ASSERT_NE(sabotage, nullptr);
    EXPECT_EQ(sabotage->GetIndex(), kBuiltInActions);
    EXPECT_EQ(sabotage->GetCursorName(), "sabotage") << "the framework's words stay available";
    // The built-in kinds that take the custom base read the same blocks.
    for (const char* name : {"drop", "pour_in", "pour_out", "care", "injection", "barricade", "barbwire", "hedgehog"})
        EXPECT_NE(FindCustomAction(eTag(name)), nullptr) << name;
    EXPECT_EQ(FindCustomAction(eTag("drop"))->GetInstructions().list.size(), 1u);
    EXPECT_EQ(FindCustomAction(eTag("move")), nullptr);
}

// Loads in a row over a changing tree: each gives exactly the actions whose
// files stand now, after the built-ins in file order, each read from its
// file as it is now; one removed from the tree is gone, however many the
// load before it held.
TEST_F(CustomActions, EachLoadGivesExactlyTheFilesNowInTheTree)
{
    struct eStep
    {
        std::vector<std::string> names;
        const char* target; // every file's target rule
        int entity;
    };
    const eStep steps[] = {
        {{"a_rather_long_custom_action_name", "b", "c"}, "ground", 0},
        {{"b"}, "entity", 1},
        {{}, "ground", 0},
        {{"aa", "b", "d", "e"}, "ground", 0},
        {{"aa", "e"}, "entity", 1},
    };
    for (const eStep& step : steps) {
        SCOPED_TRACE(testing::Message() << step.names.size() << " files, target " << step.target);
        IO::Repository::Reset();
        for (const std::string& name : step.names)
            Put("/interface/action/" + name + ".set", std::string("{action {target ") + step.target + "}}");
        LoadActions();
        std::vector<std::string> loaded;
        for (size_t i = kBuiltInActions; i < ActionCount(); ++i) {
            eGeneric* action = ActionAt(i);
            EXPECT_EQ(action->GetIndex(), i);
            loaded.push_back(action->GetName().Str());
            const eCustom* custom = FindCustomAction(action->GetName());
            ASSERT_NE(custom, nullptr) << loaded.back();
            EXPECT_EQ(custom->GetTargetRule().entity, step.entity) << loaded.back();
        }
        EXPECT_EQ(loaded, step.names);
        for (const char* gone : {"a_rather_long_custom_action_name", "c", "d"})
            if (std::find(step.names.begin(), step.names.end(), gone) == step.names.end())
                EXPECT_EQ(FindCustomAction(eTag(gone)), nullptr) << gone;
    }
}

// A reader further up the stack keeps the action folder's handle from
// before the folder was swapped: the load must still give the files that
// stand at their paths now.
TEST_F(CustomActions, AFolderSwappedUnderTheLoadIsReadAgainByItsPaths)
{
    Platform::eFolderReads outer;
    SwapTheActionFolder("{action {target ground}}", "{action {target entity}}");
    ASSERT_FALSE(HasFatalFailure());
    LoadActions();
    eCustom* action = FindCustomAction(eTag("trial"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetTargetRule().ground, 0) << "the old folder's file was kept";
    EXPECT_EQ(action->GetTargetRule().entity, 1);
    EXPECT_EQ(ActionCount(), kBuiltInActions + 1) << "the second pass starts from an empty registry";
}

// The old folder's bad file, still reached through the kept handle, is not
// the load's error when the file now at its path is good; a bad file at
// its path still is.
TEST_F(CustomActions, OnlyTheFileNowAtItsPathCanFailTheLoad)
{
    const struct
    {
        const char* now;
        const char* error;
    } cases[] = {
        {"{action {target entity}}", nullptr},
        {"{action {target sky}}", "unexpected token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        Platform::eFolderReads outer;
        SwapTheActionFolder("{action {target volume \"door\" touch}}", c.now);
        ASSERT_FALSE(HasFatalFailure());
        if (c.error) {
            EXPECT_FATAL(LoadActions(), c.error);
            ReleaseActions();
            continue;
        }
        LoadActions();
        eCustom* action = FindCustomAction(eTag("trial"));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->GetTargetRule().entity, 1);
        EXPECT_EQ(ActionCount(), kBuiltInActions + 1);
    }
}

// A bad file between good ones ends the load with its own name and line,
// not a neighbour's: the file frame in the report is its alone, and no
// folder or frame of the pass is left behind.
TEST_F(CustomActions, ABadFileAmongGoodOnesNamesItselfAndLeavesNothingOpen)
{
    const struct
    {
        const char* body;
        const char* error;
    } cases[] = {
        {"{action\n{target sky}}", "b_middle.set\", line 2"},
        {"{action {target ground}}\n\n7", "End of SDL file expected\nfile \"/interface/action/b_middle.set\", line 3"},
        {"{actions {target ground}}", "File signature mismatch (read 'actions' instead of 'action')"},
        {"{action {target ground}", "b_middle.set\", line 1"},
        {"\n{action (include \"lost.set\")}", "File not found - /interface/action/lost.set"},
        // Listed, but gone from the disk: its bytes cannot be read.
        {nullptr, "File cannot be read - /interface/action/b_middle.set"},
    };
    const size_t depth = Core::eDebugStack::Get()->Depth();
    const std::string current = IO::CurrentFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body ? c.body : "gone");
        IO::Repository::Reset();
        Put("/interface/action/a_first.set", "{action\n\n\n\n{target ground}}");
        Put("/interface/action/b_middle.set", c.body ? c.body : "{action}");
        if (!c.body)
            std::filesystem::remove(folder / std::to_string(count));
        Put("/interface/action/c_last.set", "{action {target entity}}");
        try {
            LoadActions();
            ADD_FAILURE() << "no fatal error";
        } catch (const TestSupport::FatalError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("b_middle.set"), std::string::npos) << e.what();
            for (const char* other : {"a_first", "c_last"}) {
                EXPECT_EQ(std::string(e.what()).find(other), std::string::npos) << e.what();
                EXPECT_EQ(e.report.find(other), std::string::npos) << e.report;
            }
        }
        EXPECT_EQ(Core::eDebugStack::Get()->Depth(), depth);
        EXPECT_EQ(IO::CurrentFolder(), current);
        ReleaseActions();
    }
}

// Action files in a pack load as the same files in a folder do, each read
// from its entry; an entry cut short under the mounted pack is a fatal
// error naming the entry and the pack.
TEST_F(CustomActions, FilesInAPackLoadAsInAFolderAndACutEntryNamesItself)
{
    const std::string ground = "{action {target ground}}", entity = "{action {target entity}}";
    const std::string pack = (folder / "actions.pak").string();
    IO::ePackWriter writer;
    ASSERT_TRUE(writer.Open(pack));
    writer.Add("interface/action/packed.set", ground);
    writer.Add("interface/action/stored.set", entity, 0);
    ASSERT_TRUE(writer.Close());
    Put("/interface/action/loose.set", entity);
    IO::MountPack(pack, IO::RepositoryKey("/"));
    LoadActions();
    ASSERT_EQ(ActionCount(), kBuiltInActions + 3);
    const struct
    {
        const char* name;
        int ground, entity;
    } cases[] = {{"packed", 1, 0}, {"stored", 0, 1}, {"loose", 0, 1}};
    for (const auto& c : cases) {
        const eCustom* action = FindCustomAction(eTag(c.name));
        ASSERT_NE(action, nullptr) << c.name;
        EXPECT_EQ(action->GetTargetRule().ground, c.ground) << c.name;
        EXPECT_EQ(action->GetTargetRule().entity, c.entity) << c.name;
    }

    // The stored entry's text is the pack's last data before its directory.
    const std::string cut = "{action {target ground} \"" + std::string(5000, 'x') + "\"}";
    IO::ePackWriter second;
    ASSERT_TRUE(second.Open(pack));
    second.Add("interface/action/cut.set", cut, 0);
    ASSERT_TRUE(second.Close());
    IO::Repository::Reset();
    IO::MountPack(pack, IO::RepositoryKey("/"));
    std::ifstream in(pack, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find(cut);
    ASSERT_NE(at, std::string::npos);
    std::filesystem::resize_file(pack, at + 100);
    EXPECT_FATAL(LoadActions(), "Damaged pack entry \"interface/action/cut.set\" in \"" + pack + "\"");
    ReleaseActions();
}

TEST_F(CustomActions, TheTargetRuleAsRead)
{
    struct eCase
    {
        const char* body;
        uint8_t present, ground, entity;
        uint16_t abilities;
        const char* volume;
    };
    const eCase cases[] = {
        {"", 0, 0, 1, 0, ""},
        {"{target ground}", 1, 1, 0, 0, ""},
        {"{target ground entity}", 1, 1, 1, 0, ""},
        {"{target entity \"tree stone\"}", 1, 0, 1, 0, ""},
        {"{target volume \"door\" able touch select}", 1, 0, 1, (1u << 10) | (1u << 7), "door"},
    };
    for (const eCase& c : cases) {
        eCustom* action = Load(c.body);
        ASSERT_NE(action, nullptr) << c.body;
        const eCustom::eTargetRule& rule = action->GetTargetRule();
        EXPECT_EQ(rule.present, c.present) << c.body;
        EXPECT_EQ(rule.ground, c.ground) << c.body;
        EXPECT_EQ(rule.entity, c.entity) << c.body;
        EXPECT_EQ(rule.abilities, c.abilities) << c.body;
        EXPECT_EQ(rule.volume, eTag(c.volume)) << c.body;
        // A ground point is taken only by a rule that names the ground.
        EXPECT_EQ(action->AcceptsTarget(PointTarget()), c.ground == 1) << c.body;
        EXPECT_FALSE(action->AcceptsTarget(eTarget())) << "no target at all: " << c.body;
    }
    EXPECT_EQ(Load("{target entity \"tree stone\"}")->GetTargetRule().tags.Size(), 2u);
}

// A block's first word passes through the custom kind's list, the squad
// kind's and the generic one's in turn, in any case, and whatever follows
// is read by the kind that knows it.
TEST_F(CustomActions, EachBlockReachesTheKindThatKnowsItsWord)
{
    eCustom* action = Load("{TARGET ground} {Button \"use\"} {APPLY_TO_ALL} {requireselect} {AimRayTrace}"
                           "{able_vehicle} {fx \"dust\"}");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetTargetRule().ground, 1);
    EXPECT_EQ(action->GetButton(), "use");
    EXPECT_EQ(action->applyToAll, 1);
    EXPECT_EQ(action->ableVehicle, 1);
    EXPECT_TRUE(action->HasFlag(FlagRequireSelect));
    EXPECT_EQ(action->GetAimFlags() & AimRayTrace, AimRayTrace);
    EXPECT_EQ(action->GetFx(), "dust");
}

// An "Extension" block is the resource base's: its file's blocks come back
// through the kinds as the action file's own do, before and after it, and
// a bad word there names that file and its line.
TEST_F(CustomActions, AnExtensionsBlocksReachTheKindsAndItsErrorsNameIt)
{
    Put("/interface/more/extra.set", "{TARGET ground}\n{apply_to_all} {Cursor \"c\"}");
    eCustom* action = Load("{Button \"use\"} {Extension \"/interface/more/extra.set\"} {requireselect}");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetTargetRule().ground, 1);
    EXPECT_EQ(action->applyToAll, 1);
    EXPECT_EQ(action->GetCursorName(), "c");
    EXPECT_EQ(action->GetButton(), "use");
    EXPECT_TRUE(action->HasFlag(FlagRequireSelect));
    ReleaseActions();

    Put("/interface/more/bad.set", "{apply_to_all}\n{bogus}");
    EXPECT_FATAL(Load("{Extension \"/interface/more/bad.set\"} {requireselect}"), "bad.set\", line 2");
}

// A file that fails part-way (a block word read and not yet taken, a token
// pushed back, an included file open, the text ending inside a block)
// leaves nothing to the next load on the thread: its actions read as on a
// first load, and the failure names the file and the line.
TEST_F(CustomActions, AFileThatFailsPartWayLeavesNothingToTheNextLoad)
{
    const std::string good = "{Button \"use\"}\n{target ground entity}\n{Cursor \"c1\"}\n{apply_to_all}\n"
                             "{instructions {talk \"a\"} {effect \"b\"}}\n{Item \"rifle\"} {fx \"dust\"}";
    const auto Read = [&] {
        eCustom* action = Load(good);
        if (!action)
            return std::string("none");
        std::ostringstream out;
        out << action->GetButton() << '|' << action->GetCursorName() << '|' << int(action->GetTargetRule().ground)
            << int(action->GetTargetRule().entity) << '|' << int(action->applyToAll) << '|'
            << action->GetInstructions().list.size() << '|' << action->GetItems().Size() << '|' << action->GetFx()
            << '|' << int(action->GetFlags()) << '|' << ActionCount();
        ReleaseActions();
        return out.str();
    };
    const std::string first = Read();
    EXPECT_EQ(first, "use|c1|11|1|2|1|dust|" + std::to_string(int(eGeneric::kInitialFlags)) + "|" + std::to_string(kBuiltInActions + 1));
    Put("/interface/more/bad.set", "{apply_to_all}\n{bogus}");
    const struct
    {
        const char* body;
        const char* error;
    } cases[] = {
        {"{apply_to_all}\n{Cursor 12}", "trial.set\", line 2"},
        {"{target ground}\n{instructions {talk \"a\"}\n{dance}}", "trial.set\", line 3"},
        {"{Button \"x\"}\n{Extension \"/interface/more/bad.set\"}", "bad.set\", line 2"},
        {"{\"target\" ground}", "trial.set\", line 1"},
        {"{Button\n\n", "trial.set\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_FATAL(Load(c.body), c.error);
        ReleaseActions();
        EXPECT_EQ(Read(), first);
    }
}

// Loads in a row while files come and go, built-in kinds' files among
// them: every kind is made by the same module on each load, and each file
// reaches the action named after it and no other.
TEST_F(CustomActions, EveryLoadMakesTheSameKindsAndGivesEachFileItsAction)
{
    const std::vector<std::vector<std::string>> steps = {
        {"cover", "zeta", "barricade"},
        {},
        {"drop", "alpha", "move", "zeta", "cover"},
        {"alpha", "hedgehog"},
    };
    // The kind each module makes for its names, asked directly; the others
    // are the first load's.
    std::vector<std::string> kinds(kBuiltInActions);
    for (size_t i = 0; i < kBuiltInActions; ++i)
        for (eGeneric* (*make)(const char*) :
             {CreateFightAction, CreateCoverAction, CreateVehicleAction, CreateItemAction, CreateMineAction})
            if (eGeneric* made = make(BuiltInActionNames()[i])) {
                kinds[i] = typeid(*made).name();
                break;
            }
    ReleaseActions();
    for (size_t step = 0; step < steps.size(); ++step) {
        SCOPED_TRACE(step);
        IO::Repository::Reset();
        for (const std::string& name : steps[step])
            Put("/interface/action/" + name + ".set",
                "{action {Button \"b_" + name + "_" + std::to_string(step) + "\"}}");
        LoadActions();
        for (size_t i = 0; i < kBuiltInActions; ++i) {
            const std::string kind = typeid(*ActionAt(i)).name();
            if (kinds[i].empty())
                kinds[i] = kind;
            EXPECT_EQ(kind, kinds[i]) << BuiltInActionNames()[i];
        }
        ASSERT_EQ(ActionCount(), kBuiltInActions + std::count_if(steps[step].begin(), steps[step].end(),
                                                                  [](const std::string& name) {
                                                                      return name == "zeta" || name == "alpha";
                                                                  }));
        for (size_t i = 0; i < ActionCount(); ++i) {
            const eGeneric* action = ActionAt(i);
            const std::string name = action->GetName().Str();
            const bool listed = std::find(steps[step].begin(), steps[step].end(), name) != steps[step].end();
            EXPECT_EQ(action->GetButton(), listed ? "b_" + name + "_" + std::to_string(step) : std::string())
                << name;
        }
    }
}

TEST_F(CustomActions, BadWordsAreFatalWhileTheFileIsRead)
{
    struct eCase
    {
        const char* body;
        const char* error;
    };
    const eCase cases[] = {
        {"{target volume \"door\" able touch ground}", "invalid volume able"},
        {"{target volume \"door\" touch}", "may be \"able\" only"},
        {"{target sky}", "unexpected token"},
        // A block that opens with no word of any kind's list reaches the resource's.
        {"{\"target\" ground}", "unexpected token"},
        {"{12}", "unexpected token"},
        {"{bogus 1}", "unexpected token"},
        {"{instructions {dance}}", "Unknown instruction"},
        {"{instructions {if prop \"human\" {talk \"hi\"}}}", "Unknown condition"},
        {"{instructions {if props \"human\" {dance}}}", "Unknown instruction"},
        {"{instructions {animations \"a b\" sideways}}", "unexpected token"},
        {"{instructions {bind elbow}}", "unexpected token"},
        {"{instructions {plant \"bush\" nearby}}", "unexpected token"},
        // An order-bound kind cannot run from the instant list.
        {"{instant {animation \"wave\"}}", "needs an order"},
        {"{instant {if props \"human\" {reserve_hands}}}", "needs an order"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_FATAL(Load(c.body), c.error);
        ReleaseActions();
    }
}

TEST_F(CustomActions, InstructionBlocksKeepFileOrderAndTheirArguments)
{
    eCustom* action = Load("{instructions {animation nocheck \"kneel\" fsm loop sideways} {talk \"go\"}}"
                           "{instructions {bind hand range 2 tries 3} {effect \"\"}}"
                           "{instant {effect \"flash\"} {talk \"now\"}}");
    ASSERT_NE(action, nullptr);
    const auto& list = action->GetInstructions().list;
    ASSERT_EQ(list.size(), 4u) << "a second block appends";
    EXPECT_EQ(list[0]->noCheck, 1);
    EXPECT_EQ(list[1]->noCheck, 0);
    const auto* named = dynamic_cast<const eNamedInstruction*>(list[0]);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->name, eTag("kneel")) << "the string after nocheck is the kind's";
    EXPECT_TRUE(list[0]->IsValid());
    EXPECT_FALSE(list[3]->IsValid()) << "an empty name never runs";
    EXPECT_EQ(action->GetInstant().list.size(), 2u);
}

TEST_F(CustomActions, TheRegistryHoldsTheKindsInOrder)
{
    const std::vector<std::string>& names = InstructionNames();
    ASSERT_EQ(names.size(), 23u);
    EXPECT_EQ(names.front(), "reserve_hands");
    EXPECT_EQ(names.back(), "if");
    for (const std::string& name : names) {
        std::unique_ptr<eCustom::eInstruction> made(FindInstruction(name));
        EXPECT_NE(made, nullptr) << name;
    }
    std::unique_ptr<eCustom::eInstruction> upper(FindInstruction("TALK"));
    EXPECT_NE(upper, nullptr) << "names compare case-insensitively";
    EXPECT_EQ(FindInstruction("dance"), nullptr);
    EXPECT_NE(eOrder::FindRegistration("eCustomActionOrder"), nullptr);
}

// A saved order read back: the end-of-list index reads as the end, a gone
// action drops the order with a warning, an index far past the end is fatal.
TEST_F(CustomActions, ASavedOrderReadsBack)
{
    Put("/interface/action/trial.set", "{action {target ground} {instructions {talk \"a\"} {talk \"b\"}}}");
    LoadActions();
    struct eCase
    {
        const char* text;
        int32_t index;
        const char* warning;
    };
    const eCase cases[] = {
        {"1 1 2 3 1 2 3 \"trial\" 1", 1, nullptr},
        {"1 1 2 3 1 2 3 \"trial\" 2", 2, nullptr},
        {"1 1 2 3 1 2 3 \"trial\" 3", 2, nullptr},
        {"1 1 2 3 1 2 3 \"trial\" 0 {eNoSuchOrder 1 2 {3}}", 0, "Cannot load order \"eNoSuchOrder\""},
        {"1 1 2 3 1 2 3 \"vanished\" 0", 0, "Cannot load order \"vanished\""},
    };
    int file = 0;
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string name = "/saves/order" + std::to_string(++file) + ".set";
        Put(name, std::string("{order ") + c.text + "}");
        TestSupport::LogCapture log;
        eSDLReader reader(name, "order");
        Order::eCustomActionOrder order;
        order.Load(reader);
        EXPECT_EQ(order.index, c.index);
        EXPECT_EQ(order.player, 255);
        EXPECT_EQ(order.handsReserved, 0);
        if (c.warning) {
            EXPECT_TRUE(log.Contains(c.warning));
        }
    }
    Put("/saves/bad.set", "{order 1 1 2 3 1 2 3 \"trial\" 4}");
    EXPECT_FATAL(
        {
            eSDLReader reader("/saves/bad.set", "order");
            Order::eCustomActionOrder order;
            order.Load(reader);
        },
        "Wrong instruction number");
}
