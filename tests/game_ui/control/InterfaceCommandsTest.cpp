// The interface command stream: records of every kind written for the next
// quant and read back into their classes field for field, with a field left
// at its default costing no bytes; records run in order with their player's
// local mark; commands written while records run wait for the next quant;
// codes without a handler, kind bytes outside 1..5 and cut records are
// fatal errors that name what is wrong.
#include "core/eConsoleVar.h"
#include "core/eEventable.h"
#include "core/eEventMessage.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eInventoryCommand.h"
#include "game_ui/control/eManualCommand.h"
#include "game_ui/control/eSelectCommands.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "TestSupport.h"
#include "tests/fuzz/CommandsFuzzBody.h"
#include "tests/units/ActorTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

// Event 117 is what operation codes 1 and 2 send: the runs are counted by it,
// and the first answers with a command of its own, for the next quant.
class eCutSceneListener : public eEventable
{
public:
    eCutSceneListener() { Subscribe(117); }
    // Show arrives here with b at 0 and Hide with b at 1, so runs records which of the two ran and
    // in what order. Only a 0 is answered, and the answer is a Hide that comes back as 1, so an
    // answer never causes another and the queue can empty.
    void OnEvent(eEventMessage& message) override
    {
        runs.push_back(int(message.b));
        if (answer && message.b == 0)
            Interface::WriteCommand(Interface::eOperation(Interface::eOperation::HideCutSceneControls));
    }
    std::vector<int> runs;
    bool answer = false;
};

// An empty string stands for a run that threw nothing. Only exceptions derived from std::exception
// become text; anything else thrown passes through and fails the test.
std::string Error(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// Gives the command's body alone: WriteCommand puts a player byte and a kind byte in front of it,
// so a default operation is 3 bytes here but 5 in the pending stream. The 16 passed to the stream
// is no upper limit, as the 500-unit case writes 1006 bytes through it.
std::vector<uint8_t> Bytes(const Interface::eCommand& command)
{
    IO::eMemoryStream stream(16);
    command.Write(stream);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetLength());
}

// Reads a body as made by Bytes, with no player or kind byte in front, into a default-built T. The
// caller must name the class that wrote the bytes, since nothing in the body tells its kind. The
// stream works on a copy, so the caller can still compare its own bytes afterwards.
template <class T> std::unique_ptr<T> ReadBack(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> copy = bytes;
    IO::eBufferStream stream(copy.data(), uint32_t(copy.size()), int64_t(copy.size()));
    auto command = std::make_unique<T>();
    command->Read(stream);
    EXPECT_FALSE(stream.HasError());
    // Reading too little would not set the stream's error, yet in a run of records it would make
    // the next one start at the wrong byte.
    EXPECT_EQ(stream.Tell(), copy.size()) << "the reader takes exactly what the writer wrote";
    return command;
}

class eCommandsTest : public ActorTest::eActorFixture
{
protected:
    // The base fixture comes first and the command registration last. TearDown goes through the
    // same steps backwards, so a step added here needs its counterpart at the mirrored place
    // there.
    void SetUp() override
    {
        eActorFixture::SetUp();
        Scene::RegisterSceneIds();
        eEventMessage(1008).Send();
        Interface::RegisterInterfaceCommands();
    }
    void TearDown() override
    {
        Interface::ReleaseInterfaceCommands();
        // The fixture's references to the units are dropped while the scene ids are still
        // registered, before ReleaseSceneIds and the base TearDown.
        actors.clear();
        eEventMessage(1010).Send();
        Scene::ReleaseSceneIds();
        eActorFixture::TearDown();
    }
    // Makes a unit that records can name: the id is set on the actor and also entered in the
    // scene's table, where a reader looks it up. Use a different id for each unit in a test and
    // never 0, because a 0 closes a unit list. The reference kept in actors lets tests hold the
    // plain pointer until TearDown.
    eActor* Unit(uint16_t id)
    {
        eRefPtr<eActor> actor = MakeActor();
        actor->SetActorId(id);
        Scene::SetActorById(id, actor.Get());
        actors.push_back(actor);
        return actor.Get();
    }
    std::vector<eRefPtr<eActor>> actors;
};

} // namespace

// Each kind's record read back into a fresh command gives the same fields
// and the same bytes; the fixed part is all a default command costs.
TEST_F(eCommandsTest, EveryKindRoundTripsAndADefaultFieldCostsNoBytes)
{
    eActor* first = Unit(7);
    eActor* second = Unit(9);
    // Ids 100 to 599 give 500 units and stay clear of 7 and 9, which are already taken.
    std::vector<eActor*> many;
    for (uint16_t id = 100; id < 600; ++id)
        many.push_back(Unit(id));

    // A case holds a builder, not a command, so each command is made just before it is written.
    // The bytes are those of the body, without the player and kind bytes.
    struct eCase
    {
        const char* name;
        std::function<std::unique_ptr<Interface::eCommand>()> build;
        size_t bytes;
    };
    using Interface::eControl;
    auto control = [&](std::function<void(eControl&)> fill) {
        // The inner lambda is stored in the table and called after the outer one has returned, so
        // it copies fill; a reference to that parameter would dangle by then.
        return [fill, first]() -> std::unique_ptr<Interface::eCommand> {
            auto command = std::make_unique<eControl>(eControl::Movement, first);
            fill(*command);
            return command;
        };
    };
    eAnchor point;
    point.SetPoint(Vector3(10.0f, 20.0f, 3.0f));
    // Sizes are spelled as the fixed part plus what each changed field adds. The 3 is one code
    // byte and two mask bytes. A control's 8 adds one issuer byte, a two-byte id and the two-byte
    // 0. The ray's 24 is two points of three four-byte floats.
    const eCase cases[] = {
        // code, mask, issuer, one id and the closing 0
        {"control, defaults", control([](eControl&) {}), 3 + 1 + 4},
        {"control, A", control([](eControl& c) { c.SetA(2); }), 8 + 1},
        {"control, B", control([](eControl& c) { c.SetB(1); }), 8 + 1},
        {"control, value", control([](eControl& c) { c.SetValue(3); }), 8 + 1},
        {"control, index", control([](eControl& c) { c.SetIndex(4); }), 8 + 2},
        {"control, modifiers", control([](eControl& c) { c.SetModifiers(eControl::ModShift); }), 8 + 1},
        {"control, action", control([](eControl& c) { c.SetAction(5); }), 8 + 1},
        {"control, point target", control([&](eControl& c) { c.SetTarget(point); }), 8 + 1 + 24},
        {"control, ray", control([](eControl& c) { c.SetRay(Vector3(1, 2, 3), Vector3(4, 5, 6)); }), 8 + 24},
        {"control, A and B left at -1", control([](eControl& c) { c.SetA(-1), c.SetB(-1), c.SetValue(0); }), 8},
        {"control, 500 units",
         [&]() -> std::unique_ptr<Interface::eCommand> {
             // SetUnits replaces the unit given to the constructor: the expected size counts 500
             // ids, not 501. So many units also show that the list is not limited to what a
             // one-byte count could hold.
             auto command = std::make_unique<eControl>(eControl::FireMode, first);
             command->SetUnits(many);
             return command;
         },
         3 + 1 + 500 * 2 + 2},
        {"manual, defaults",
         [&]() -> std::unique_ptr<Interface::eCommand> { return std::make_unique<Interface::eManual>(3, first); }, 5},
        {"manual, every field",
         [&]() -> std::unique_ptr<Interface::eCommand> {
             // The unit's id is part of the fixed 5 bytes, as the defaults case shows. The three
             // setters add 12 bytes for the point and 4 for each of the two floats, 25 in all.
             auto command = std::make_unique<Interface::eManual>(3, first);
             command->SetPoint(Vector3(1, 2, 3));
             command->SetValue(0.5f);
             command->SetAngle(1.5f);
             return command;
         },
         5 + 12 + 4 + 4},
        {"operation, defaults",
         []() -> std::unique_ptr<Interface::eCommand> { return std::make_unique<Interface::eOperation>(10); }, 3},
        {"operation, point",
         []() -> std::unique_ptr<Interface::eCommand> {
             auto command = std::make_unique<Interface::eOperation>(10);
             command->SetPoint(Vector3(5, 6, 7));
             return command;
         },
         3 + 12},
        {"operation, player, value and number",
         []() -> std::unique_ptr<Interface::eCommand> {
             // 70000 does not fit in 16 bits and -2 needs its sign kept, so a narrower or unsigned
             // field would fail the comparison after reading.
             auto command = std::make_unique<Interface::eOperation>(11);
             command->SetPlayer(3);
             command->SetValue(-2);
             command->SetNumber(70000);
             return command;
         },
         3 + 1 + 4 + 4},
        {"operation, player 255 is the default",
         []() -> std::unique_ptr<Interface::eCommand> {
             // Setting a field to its default value is the same as not setting it: the size stays
             // at 3, and a reader cannot tell the two apart.
             auto command = std::make_unique<Interface::eOperation>(11);
             command->SetPlayer(255);
             return command;
         },
         3},
        {"select, lock",
         [&]() -> std::unique_ptr<Interface::eCommand> {
             return std::make_unique<Interface::eSelect>(Interface::eSelect::Lock, second, true, nullptr);
         },
         3 + 2},
        {"select, add to squad",
         [&]() -> std::unique_ptr<Interface::eCommand> {
             // This list is gone once the lambda returns, while the command is written later, so
             // the command must take over the contents and not keep the address. The record then
             // holds the single entity's id (2 bytes) and the list: two ids and the closing 0 (6
             // bytes).
             const std::vector<eActor*> list{first, second};
             return std::make_unique<Interface::eSelect>(Interface::eSelect::AddToSquad, &list, second);
         },
         3 + 2 + 3 * 2},
        {"select, move between squads",
         [&]() -> std::unique_ptr<Interface::eCommand> {
             // Both units are single fields here, not a list, so they cost two bytes each and no
             // closing 0 follows.
             return std::make_unique<Interface::eSelect>(Interface::eSelect::MoveToSquad, first, false, second);
         },
         3 + 4},
        {"inventory, no locations",
         []() -> std::unique_ptr<Interface::eCommand> { return std::make_unique<Interface::eInventory>(3); }, 3},
    };
    for (const eCase& test : cases) {
        const std::unique_ptr<Interface::eCommand> command = test.build();
        const std::vector<uint8_t> bytes = Bytes(*command);
        EXPECT_EQ(bytes.size(), test.bytes) << test.name;
        std::vector<uint8_t> again;
        // The kind decides the class for the static_cast and for ReadBack. Neither is checked, so
        // a case must pair a kind with exactly the class that returns it.
        switch (command->GetKind()) {
        case Interface::KindControl: {
            const auto& sent = static_cast<const eControl&>(*command);
            auto read = ReadBack<eControl>(bytes);
            EXPECT_EQ(read->Units(), sent.Units()) << test.name;
            EXPECT_EQ(read->a, sent.a) << test.name;
            EXPECT_EQ(read->b, sent.b) << test.name;
            EXPECT_EQ(read->value, sent.value) << test.name;
            EXPECT_EQ(read->index, sent.index) << test.name;
            EXPECT_EQ(read->action, sent.action) << test.name;
            EXPECT_EQ(read->modifiers, sent.modifiers) << test.name;
            EXPECT_TRUE(read->target.Equals(sent.target)) << test.name;
            // One component stands for the whole ray here. The others, ray[0] included, are
            // covered by the byte comparison after the switch.
            EXPECT_EQ(read->ray[1].z, sent.ray[1].z) << test.name;
            again = Bytes(*read);
            break;
        }
        case Interface::KindManual: {
            const auto& sent = static_cast<const Interface::eManual&>(*command);
            auto read = ReadBack<Interface::eManual>(bytes);
            EXPECT_EQ(read->unit.Get(), sent.unit.Get()) << test.name;
            EXPECT_EQ(read->point.y, sent.point.y) << test.name;
            EXPECT_EQ(read->value, sent.value) << test.name;
            EXPECT_EQ(read->angle, sent.angle) << test.name;
            again = Bytes(*read);
            break;
        }
        case Interface::KindOperation: {
            const auto& sent = static_cast<const Interface::eOperation&>(*command);
            auto read = ReadBack<Interface::eOperation>(bytes);
            EXPECT_EQ(read->point.z, sent.point.z) << test.name;
            EXPECT_EQ(read->player, sent.player) << test.name;
            EXPECT_EQ(read->value, sent.value) << test.name;
            EXPECT_EQ(read->number, sent.number) << test.name;
            again = Bytes(*read);
            break;
        }
        case Interface::KindSelect: {
            const auto& sent = static_cast<const Interface::eSelect&>(*command);
            auto read = ReadBack<Interface::eSelect>(bytes);
            EXPECT_EQ(Interface::LiveActors(read->list), Interface::LiveActors(sent.list)) << test.name;
            EXPECT_EQ(read->entity.Get(), sent.entity.Get()) << test.name;
            EXPECT_EQ(read->squadEntity.Get(), sent.squadEntity.Get()) << test.name;
            EXPECT_EQ(read->flags, sent.flags) << test.name;
            again = Bytes(*read);
            break;
        }
        default:
            // Inventory commands are checked by their bytes only. Any kind without a case of its
            // own would also land here and be read as an inventory command, so a new kind in the
            // table needs its own case.
            again = Bytes(*ReadBack<Interface::eInventory>(bytes));
            break;
        }
        // Writing the read command again must give the same record. This catches a field that was
        // lost or changed in reading but is not compared by name above.
        EXPECT_EQ(again, bytes) << test.name;
    }
}

// A unit gone by the time the record is read drops out of the list; a
// single field reads as none.
TEST_F(eCommandsTest, UnitsGoneBeforeTheRecordIsReadAreSkipped)
{
    eActor* first = Unit(7);
    eActor* second = Unit(9);
    Interface::eControl command(Interface::eControl::FireMode, first);
    command.SetUnits({first, second});
    const std::vector<uint8_t> bytes = Bytes(command);
    // Only the table entry for id 7 goes; the actor itself lives on in the fixture. The control
    // record was written before this and still holds both ids, so it is the lookup during reading
    // that drops the first unit.
    Scene::SetActorById(7, nullptr);
    EXPECT_EQ(ReadBack<Interface::eControl>(bytes)->Units(), std::vector<eActor*>{second});
    // Unlike the control record, this one is written after the id was cleared, and it still reads
    // as no unit.
    EXPECT_EQ(ReadBack<Interface::eManual>(Bytes(Interface::eManual(2, first)))->unit.Get(), nullptr);
}

// The first quant runs Show (0), whose answer is written while Hide (1) is still to come. The
// answer does not join that quant: it is the third run, in the second flush. Running it at once
// would let commands that answer each other keep one quant going without end.
TEST_F(eCommandsTest, ACommandWrittenWhileCommandsRunWaitsForTheNextQuant)
{
    eCutSceneListener listener;
    listener.answer = true;
    Interface::WriteCommand(Interface::eOperation(Interface::eOperation::ShowCutSceneControls));
    Interface::WriteCommand(Interface::eOperation(Interface::eOperation::HideCutSceneControls));
    // Each operation takes a player byte, a kind byte, a code byte and two mask bytes.
    EXPECT_EQ(Interface::PendingBytes(), 2u * 5u);
    EXPECT_TRUE(listener.runs.empty()) << "nothing runs before the quant";
    Interface::FlushCommands();
    EXPECT_EQ(listener.runs, (std::vector<int>{0, 1}));
    EXPECT_EQ(Interface::PendingBytes(), 5u) << "the answer waits";
    Interface::FlushCommands();
    EXPECT_EQ(listener.runs, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(Interface::PendingBytes(), 0u);
}

// The lag variable is known to the console but delays nothing.
TEST_F(eCommandsTest, TheInterfaceLagVariableChangesNothing)
{
    // Find gives the address of the variable itself, so writing through it changes the value for
    // the whole program. It is put back to 0 at the end, as the check that it starts at 0 relies
    // on that when tests share a process.
    int* lag = Core::eConsoleVar::Find<int>("dbg_interfaceLag");
    ASSERT_NE(lag, nullptr);
    EXPECT_EQ(*lag, 0);
    *lag = 5;
    eCutSceneListener listener;
    Interface::WriteCommand(Interface::eOperation(Interface::eOperation::HideCutSceneControls));
    Interface::FlushCommands();
    EXPECT_EQ(listener.runs, (std::vector<int>{1})) << "ran at the first quant";
    EXPECT_EQ(Interface::PendingBytes(), 0u);
    *lag = 0;
}

TEST_F(eCommandsTest, ARecordCarriesItsWritersPlayerAndRunsOnTheNamedUnits)
{
    eActor* unit = Unit(7);
    Scene::SetCurrentPlayer(3);
    Interface::WriteCommand(Interface::eControl(Interface::eControl::FireMode, unit));
    // The player is changed back before anything is read, so the 3 found below can only have come
    // from the record and not from the current player.
    Scene::SetCurrentPlayer(0);
    EXPECT_EQ(Interface::PendingData()[0], 3) << "the writer's player leads the record";
    Interface::eControl read;
    // The first two bytes, player and kind, are stepped over, because Read expects the body alone.
    // The issuer is stored a second time inside that body.
    std::vector<uint8_t> bytes(Interface::PendingData() + 2, Interface::PendingData() + Interface::PendingBytes());
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    read.Read(stream);
    EXPECT_EQ(read.issuer, 3);
    // The record already waiting carries the default value 0 and this one carries 2. Both run in
    // the same flush, so ending at 2 shows that they ran in the order they were written.
    Interface::eControl hold(Interface::eControl::FireMode, unit);
    hold.SetValue(2);
    Interface::WriteCommand(hold);
    Interface::FlushCommands();
    EXPECT_EQ(unit->GetBrain()->FireMode(), 2) << "the last record wins, on the named unit";
}

TEST_F(eCommandsTest, ControlCodesWithoutAHandlerAreFatal)
{
    for (const int code : {0, 15}) {
        // Player, kind 1, the code, two mask bytes, the issuer and the two-byte closing 0. The
        // record is complete, so the error can only be about its code and not about a cut.
        const uint8_t record[] = {0, 1, uint8_t(code), 0, 0, 0, 0, 0};
        std::vector<uint8_t> bytes(std::begin(record), std::end(record));
        IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
        const std::string error = Error([&] { Interface::ExecuteCommands(stream, 0); });
        EXPECT_NE(error.find("Undefined Interface::Command handler (" + std::to_string(code) + ")!"),
                  std::string::npos)
            << error;
    }
}

// A kind byte outside 1..5 has no length to step over: the stream cannot
// be read on, so it is refused like a cut record, naming its byte.
TEST_F(eCommandsTest, AKindOutsideOneToFiveIsFatalAndNamesItsByte)
{
    eCutSceneListener listener;
    // 0 and 6 lie right beside the allowed range, and 255 is the highest value a byte can hold.
    for (const int kind : {0, 6, 255}) {
        listener.runs.clear();
        // A whole operation fills bytes 0 to 4, and the bad record starts at byte 5 with its
        // player. The kind is at byte 6, but the message names byte 5, where the record begins.
        const uint8_t records[] = {0, 4, 1, 0, 0, 0, uint8_t(kind), 4, 1, 0, 0};
        std::vector<uint8_t> bytes(std::begin(records), std::end(records));
        IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
        const std::string error = Error([&] { Interface::ExecuteCommands(stream, 0); });
        EXPECT_NE(error.find("record at byte 5: kind " + std::to_string(kind) + " is none of 1 to 5"),
                  std::string::npos)
            << error;
        EXPECT_EQ(listener.runs.size(), 1u) << "the record before it ran, nothing after";
    }
}

// A record the stream's end (or the given length) cuts is refused before it
// runs, with the records before it run; so is a length past the stream.
TEST_F(eCommandsTest, ACutRecordIsAFatalErrorAndNeverRuns)
{
    // A length of 0 means up to the end of the stream. A null error means the run must succeed.
    // The runs are the operations that still ran before the refusal.
    struct eCase
    {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t length;
        size_t runs;
        const char* error;
    };
    // Two rows traced: in the cut point, mask bit 1 announces 12 bytes of point but only 2 follow,
    // so the operation never runs. In the whole record followed by a cut one, bytes 0 to 4 run,
    // then the record at byte 5 ends at byte 7 after its player and kind. A length past the stream
    // is refused before the first record, even though that record is whole.
    const eCase cases[] = {
        {"a lone header byte", {0}, 0, 0, "record at byte 0 runs past the end of its stream (byte 1)"},
        {"operation cut in its mask", {0, 4, 1, 0}, 0, 0, "record at byte 0 runs past"},
        {"operation cut in its point", {0, 4, 1, 1, 0, 0, 0}, 0, 0, "record at byte 0 runs past"},
        {"select lock cut before its id", {0, 5, 6, 0, 0}, 0, 0, "record at byte 0 runs past"},
        {"a whole record, then a cut one", {0, 4, 1, 0, 0, 0, 4}, 0, 1,
         "record at byte 5 runs past the end of its stream (byte 7)"},
        {"a unit list without its closing 0", {0, 5, 3, 0, 0, 5, 0}, 0, 0, "record at byte 0 runs past"},
        {"a control list without its closing 0", {0, 1, 4, 0, 0, 0, 5, 0}, 0, 0, "record at byte 0 runs past"},
        {"an inventory location cut short", {0, 3, 4, 1, 0, 1, 1}, 0, 0,
         "record at byte 0: an item location that is cut short or malformed"},
        {"a length ending inside a record", {0, 4, 1, 0, 0, 0, 4, 1, 0, 0}, 3, 0,
         "record at byte 0 runs past the end of its stream (byte 3)"},
        {"a length past the stream", {0, 4, 1, 0, 0}, 10, 0, "10 bytes asked for at byte 0, only 5 there"},
        {"a whole range of a longer stream", {0, 4, 1, 0, 0, 0, 4, 1, 0, 0}, 5, 1, nullptr},
    };
    eCutSceneListener listener;
    for (const eCase& test : cases) {
        listener.runs.clear();
        std::vector<uint8_t> bytes = test.bytes;
        IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
        const std::string error = Error([&] { Interface::ExecuteCommands(stream, test.length); });
        EXPECT_EQ(listener.runs.size(), test.runs) << test.name;
        // A refused record must not leave the position beyond the buffer, whichever field was cut.
        EXPECT_LE(stream.Tell(), bytes.size()) << test.name;
        if (test.error) {
            EXPECT_NE(error.find(test.error), std::string::npos) << test.name << ": " << error;
        } else {
            EXPECT_EQ(error, "") << test.name;
            // With a length given, reading stops exactly there: the last case ends at byte 5 of
            // 10, leaving the second record unread for the caller.
            EXPECT_EQ(stream.Tell(), test.length ? test.length : bytes.size()) << test.name;
        }
    }
}

// Runs without the fixture, so CommandsFuzz::Run gets no scene ids or registered commands from
// this test. Each file is tried at its full size and then one byte shorter each time, down to a
// single byte.
TEST(CommandsFuzzReplay, KeptFuzzInputsAndTheirCutsRunToTheirEndOrAreRefused)
{
    int replayed = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TARRINE_FIXTURES_DIR) / "commands_fuzz")) {
        // Binary mode keeps the bytes as they are; text mode may translate line endings on some
        // platforms and so change the records.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Whole, and cut after every byte.
        for (size_t size = bytes.size(); size > 0; --size)
            if (!CommandsFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), size)) {
                ADD_FAILURE() << entry.path() << " cut to " << size << " bytes";
                // One failing cut is enough for a file: its shorter cuts are skipped and the next
                // file is still tried.
                break;
            }
        ++replayed;
    }
    // Without a minimum, an empty directory would pass with nothing tested.
    EXPECT_GE(replayed, 16);
}

// An action the framework runs at once never enters the stream and acts
// now; any other control command is written and waits for the quant.
TEST_F(eCommandsTest, IssuingRunsTheImmediateActionsAtOnceAndWritesTheRest)
{
    eActor* unit = Unit(7);
    // The rule is shared state that outlasts this test, so it is set back to nullptr at the end;
    // otherwise later tests would run action 5 at once too.
    Interface::SetRunsAtOnce([](int action) { return action == 5; });
    const struct
    {
        int action;
        bool atOnce;
    } cases[] = {{5, true}, {6, false}, {Interface::eControl::kNoAction, false}};
    for (const auto& test : cases) {
        // The mode starts at 0 in every case, so a 2 seen later comes from this case's command and
        // not from the one before.
        unit->GetBrain()->SetFireMode(0);
        Interface::eControl command(Interface::eControl::FireMode, unit);
        command.SetValue(2);
        if (test.action != Interface::eControl::kNoAction)
            command.SetAction(test.action);
        Interface::IssueControl(command);
        // Action 5 leaves the stream empty with the mode already at 2. Action 6, and a command
        // with no action set, leave bytes pending and the mode still at 0.
        EXPECT_EQ(Interface::PendingBytes() == 0, test.atOnce) << test.action;
        EXPECT_EQ(unit->GetBrain()->FireMode() == 2, test.atOnce) << test.action;
        // Runs what was written and also empties the stream, which the next case's check for
        // pending bytes depends on. For action 5 there is nothing to run and the mode simply stays
        // at 2.
        Interface::FlushCommands();
        EXPECT_EQ(unit->GetBrain()->FireMode(), 2) << test.action;
    }
    Interface::SetRunsAtOnce(nullptr);
}
