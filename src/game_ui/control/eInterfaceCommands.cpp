#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/ePlayerActions.h"

#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eInventoryCommand.h"
#include "game_ui/control/eManualCommand.h"
#include "game_ui/control/eSelectCommands.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneInterface.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"

#include <memory>
#include <type_traits>

namespace Interface {

namespace {

constexpr uint32_t kPendingCapacity = 1024;
constexpr uint32_t kExecutionCapacity = 256;

// Kept for the console and old scripts that set it; it delays nothing:
// every record runs at the next quant on every machine.
Core::eConsoleVarInt g_interfaceLag("dbg_interfaceLag", 0, "no effect: records always run at the next quant");

struct eStreams
{
    std::unique_ptr<IO::eMemoryStream> pending;
    std::unique_ptr<IO::eMemoryStream> execution;
};

eStreams& Streams()
{
    static eStreams streams;
    return streams;
}

IO::eMemoryStream& Pending()
{
    eStreams& streams = Streams();
    if (!streams.pending)
        streams.pending = std::make_unique<IO::eMemoryStream>(kPendingCapacity);
    return *streams.pending;
}

void Empty(IO::eStream& stream)
{
    stream.Seek(0, IO::SEEK_FROM_START);
    stream.SetEnd();
}

// The Interface hooks of the scene.
void WriteUnlockSelection()
{
    WriteCommand(eSelect(eSelect::Unlock, nullptr, nullptr));
}

} // namespace

// ---- the base

void eCommand::Write(IO::eStream& stream) const
{
    stream.WriteU8(code);
    stream.WriteU16(GetMask());
}

void eCommand::Read(IO::eStream& stream)
{
    code = stream.ReadU8();
    SetMask(stream.ReadU16());
}

// ---- ids on the wire

void WriteActorId(IO::eStream& stream, const SoftLink<eActor>& actor)
{
    stream.WriteU16(actor ? actor->GetActorId() : uint16_t(0));
}

void ReadActorId(IO::eStream& stream, SoftLink<eActor>& actor)
{
    const uint16_t id = stream.ReadU16();
    actor = id ? Scene::FindActorById(id) : nullptr;
}

void WriteActorList(IO::eStream& stream, const std::vector<SoftLink<eActor>>& list)
{
    // A list ends at the first 0, so an actor without an id cannot stand in it.
    size_t count = 0;
    for (const SoftLink<eActor>& actor : list)
        if (actor && actor->GetActorId() != 0)
            ++count;
    // One reservation for the whole list, not a call per id.
    uint8_t* out = stream.WriteInPlace(2 * (count + 1));
    for (const SoftLink<eActor>& actor : list)
        if (actor && actor->GetActorId() != 0) {
            const uint16_t id = actor->GetActorId();
            out[0] = uint8_t(id);
            out[1] = uint8_t(id >> 8);
            out += 2;
        }
    out[0] = out[1] = 0;
}

void ReadActorList(IO::eStream& stream, std::vector<SoftLink<eActor>>& list)
{
    static thread_local std::vector<uint16_t> ids;
    ReadIdList(stream, ids);
    // The links are made once, in place, in a list sized for them all (a link
    // moved by the vector's growth would leave and enter its target's list
    // again); the tail gone units leave is empty and cut.
    list.clear();
    list.resize(ids.size());
    size_t live = 0;
    for (const uint16_t id : ids)
        if (eActor* actor = Scene::FindActorById(id))
            list[live++] = actor;
    list.resize(live);
}

void WriteIdList(IO::eStream& stream, const std::vector<uint16_t>& ids)
{
    uint8_t* out = stream.WriteInPlace(2 * (ids.size() + 1));
    for (const uint16_t id : ids) {
        out[0] = uint8_t(id);
        out[1] = uint8_t(id >> 8);
        out += 2;
    }
    out[0] = out[1] = 0;
}

void ReadIdList(IO::eStream& stream, std::vector<uint16_t>& ids)
{
    ids.clear();
    // The whole list in the window: counted and copied in the buffer, one
    // read for all of it.
    const uint64_t left = stream.Remaining();
    if (left >= 2 && left <= stream.GetCapacity()) {
        const uint8_t* bytes = stream.Peek(size_t(left));
        const size_t pairs = size_t(left / 2);
        size_t count = 0;
        while (count < pairs && (bytes[2 * count] | bytes[2 * count + 1]) != 0)
            ++count;
        if (count < pairs) {
            ids.resize(count);
            for (size_t i = 0; i < count; ++i)
                ids[i] = uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            stream.ReadInPlace(2 * (count + 1));
            return;
        }
    }
    // No end in the window: id by id. A cut list reads zeros and ends; the
    // executor sees the stream's mark.
    for (uint16_t id = stream.ReadU16(); id != 0 && !stream.HasError(); id = stream.ReadU16())
        ids.push_back(id);
}

std::vector<eActor*> LiveActors(const std::vector<uint16_t>& ids)
{
    std::vector<eActor*> actors;
    actors.reserve(ids.size());
    for (const uint16_t id : ids)
        if (eActor* actor = Scene::FindActorById(id))
            actors.push_back(actor);
    return actors;
}

std::vector<eActor*> LiveActors(const std::vector<SoftLink<eActor>>& list)
{
    std::vector<eActor*> actors;
    actors.reserve(list.size());
    for (const SoftLink<eActor>& actor : list)
        if (actor)
            actors.push_back(actor.Get());
    return actors;
}

// ---- the streams

void WriteCommand(const eCommand& command)
{
    if (!command.IsValid())
        return;
    IO::eMemoryStream& pending = Pending();
    pending.Seek(0, IO::SEEK_FROM_END);
    uint8_t* head = pending.WriteInPlace(2);
    head[0] = Scene::GetCurrentPlayer();
    head[1] = uint8_t(command.GetKind());
    command.Write(pending);
}

namespace {

[[noreturn]] void ShortRecord(uint64_t at, uint64_t end)
{
    Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
                                Core::format("Interface command record at byte %1% runs past the end of its "
                                             "stream (byte %2%)") %
                                    at % end);
}

} // namespace

namespace {

[[noreturn]] void UnknownKind(uint64_t at, int kind)
{
    Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
                                Core::format("Interface command record at byte %1%: kind %2% is none of 1 to 5") %
                                    at % kind);
}

void Execute(eCommand& command)
{
    switch (command.GetKind()) {
    case KindControl:
        FindCommandHandler(ControlHandlers(), command.code)(command);
        break;
    case KindManual:
        if (static_cast<eManual&>(command).unit && ManualHandlers())
            FindCommandHandler(ManualHandlers(), command.code)(command);
        break;
    case KindInventory:
        FindCommandHandler(InventoryHandlers(), command.code)(command);
        break;
    case KindOperation:
        static_cast<eOperation&>(command).Execute();
        break;
    case KindSelect:
        static_cast<eSelect&>(command).Execute();
        break;
    default:
        break;
    }
}

// One record of the kind, on the stack: read, checked, marked and run.
template <class T> void RunRecord(IO::eStream& stream, uint64_t at, uint64_t end, uint8_t player)
{
    T command;
    command.Read(stream);
    // Checked before it runs: a cut record never acts on the zeros it read.
    if (stream.HasError() || stream.Tell() > end)
        ShortRecord(at, end);
    if constexpr (std::is_same_v<T, eInventory>)
        if (command.malformed)
            Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
                                        Core::format("Interface command record at byte %1%: an item location "
                                                     "that is cut short or malformed") %
                                            at);
    command.local = player == Scene::GetCurrentPlayer();
    Execute(command);
}

} // namespace

void ExecuteCommands(IO::eStream& stream, uint64_t length)
{
    const uint64_t start = stream.Tell();
    const uint64_t available = stream.Size() > start ? stream.Size() - start : 0;
    if (length > available)
        Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
                                    Core::format("Interface command stream: %1% bytes asked for at byte %2%, "
                                                 "only %3% there") %
                                        length % start % available);
    const uint64_t end = length ? start + length : start + available;
    // A read short of data gives zeros and marks the stream: the mark tells a
    // cut record from a whole one, so a mark left from before is set aside.
    const bool marked = stream.HasError();
    stream.SetFlag(IO::STREAM_ERROR, false);
    while (stream.Tell() < end) {
        const uint64_t at = stream.Tell();
        if (end - at < 2)
            ShortRecord(at, end);
        const uint8_t* head = stream.ReadInPlace(2);
        const uint8_t player = head[0];
        const int kind = head[1];
        switch (kind) {
        case KindControl:
            RunRecord<eControl>(stream, at, end, player);
            break;
        case KindManual:
            RunRecord<eManual>(stream, at, end, player);
            break;
        case KindInventory:
            RunRecord<eInventory>(stream, at, end, player);
            break;
        case KindOperation:
            RunRecord<eOperation>(stream, at, end, player);
            break;
        case KindSelect:
            RunRecord<eSelect>(stream, at, end, player);
            break;
        default:
            UnknownKind(at, kind);
        }
    }
    if (marked)
        stream.SetFlag(IO::STREAM_ERROR, true);
}

void FlushCommands()
{
    IO::eMemoryStream& pending = Pending();
    if (pending.Size() == 0)
        return;
    eStreams& streams = Streams();
    if (!streams.execution)
        streams.execution = std::make_unique<IO::eMemoryStream>(kExecutionCapacity);
    IO::eMemoryStream& execution = *streams.execution;
    Empty(execution);
    pending.Seek(0, IO::SEEK_FROM_START);
    pending.CopyTo(execution);
    // Emptied before execution starts: what the handlers write runs next quant.
    Empty(pending);
    execution.Seek(0, IO::SEEK_FROM_START);
    ExecuteCommands(execution, 0);
    Empty(execution);
}

void ResetCommands()
{
    Empty(Pending());
}

uint64_t PendingBytes()
{
    return Pending().Size();
}

const uint8_t* PendingData()
{
    return Pending().GetData();
}

void (*FindCommandHandler(const eCommandHandler* table, uint8_t code))(eCommand&)
{
    for (const eCommandHandler* row = table; row && row->handler; ++row)
        if (row->code == code)
            return row->handler;
    Core::RaiseFatalErrorFormat("eIC", 45, Core::format("Undefined Interface::Command handler (%d)!") % int(code));
}

void RegisterInterfaceCommands()
{
    Pending();
    g_interfaceLag.Register();
    eQuantControl::Instance().SetCommandHook(&FlushCommands);
    Scene::InterfaceHooks().clearPending = &ResetCommands;
    Scene::InterfaceHooks().writeUnlockSelection = &WriteUnlockSelection;
    Action::RegisterActionKeywords();
}

void ReleaseInterfaceCommands()
{
    Scene::InterfaceHooks() = Scene::eInterfaceHooks();
    eQuantControl::Instance().SetCommandHook(nullptr);
    eStreams& streams = Streams();
    streams.pending.reset();
    streams.execution.reset();
    SetManualHandlers(nullptr);
    SetRunsAtOnce(nullptr);
    Action::ReleaseActionKeywords();
}

} // namespace Interface
