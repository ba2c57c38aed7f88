// The interface command stream: every player input that changes the
// simulation travels as a small record through one byte stream.
//
// The issuer builds a command on the stack and writes it with WriteCommand:
// a record [player byte][kind byte][code byte][16-bit mask][the kind's
// fields] appended to the pending stream (nothing for a command whose
// validity test fails). At the start of the next quant the quant control's
// command hook runs FlushCommands: the pending stream is copied into the
// execution stream and emptied, then every record is read back into a fresh
// command of its kind, marked local when its player byte is the current
// player, executed and destroyed. A handler that issues commands writes them
// into the emptied pending stream, so they run at the next quant.
//
// The five kinds (1 control, 2 manual, 3 inventory, 4 operation, 5 select)
// have their classes in eControlCommand.h, eManualCommand.h,
// eInventoryCommand.h and eSelectCommands.h. A kind byte outside 1 to 5
// cannot be stepped over (its record's length is unknown), so it is a fatal
// error naming its byte, like a record cut by the stream's end. Unit ids are
// actor ids; an id that names no live actor when a record is read is skipped
// in a list and reads as none in a single field. Main thread.
#pragma once

#include "core/eSoftLink.h"

#include <cstdint>
#include <vector>

class eActor;
namespace IO {
class eStream;
}

namespace Interface {

enum eKind : int { KindControl = 1, KindManual = 2, KindInventory = 3, KindOperation = 4, KindSelect = 5 };

class eCommand
{
public:
    explicit eCommand(uint8_t code = 0) : code(code) {}
    virtual int GetKind() const = 0;
    virtual ~eCommand() = default;
    // The code byte and the 16-bit mask word.
    virtual void Write(IO::eStream& stream) const;
    virtual void Read(IO::eStream& stream);
    virtual uint16_t GetMask() const = 0;
    virtual void SetMask(uint16_t value) = 0;
    virtual bool IsValid() const { return true; }

    uint8_t code = 0;
    // Built here; at execution, the record's player is the current one.
    bool local = true;
};

// Appends the record of a valid command to the pending stream.
void WriteCommand(const eCommand& command);
// The quant control's hook: the pending records executed, in order.
void FlushCommands();
// Records from the stream's position; a length of 0 means to its end. A
// length past the stream's end, a record cut by the end or a kind byte
// outside 1 to 5 is a fatal error (raised before that record runs; the
// records before it have run).
void ExecuteCommands(IO::eStream& stream, uint64_t length);
// Empties the pending stream (a scene's initialisation and destruction).
void ResetCommands();
// Bytes waiting for the next flush.
uint64_t PendingBytes();
const uint8_t* PendingData();

// A handler table row {handler, code}, closed by a row with a null handler.
struct eCommandHandler
{
    void (*handler)(eCommand& command);
    uint8_t code;
};
// The first row of the code; a code without a row is the fatal
// "Undefined Interface::Command handler (%d)!".
void (*FindCommandHandler(const eCommandHandler* table, uint8_t code))(eCommand&);

// Actor ids on the wire: one id (0 for none), a list closed by a 0.
void WriteActorId(IO::eStream& stream, const SoftLink<eActor>& actor);
void ReadActorId(IO::eStream& stream, SoftLink<eActor>& actor);
void WriteActorList(IO::eStream& stream, const std::vector<SoftLink<eActor>>& list);
void ReadActorList(IO::eStream& stream, std::vector<SoftLink<eActor>>& list);
// The same list held as ids (none of them 0).
void WriteIdList(IO::eStream& stream, const std::vector<uint16_t>& ids);
void ReadIdList(IO::eStream& stream, std::vector<uint16_t>& ids);
// The live actors of a list, in order.
std::vector<eActor*> LiveActors(const std::vector<SoftLink<eActor>>& list);
std::vector<eActor*> LiveActors(const std::vector<uint16_t>& ids);

// The streams and the hooks: the quant control's flush and the scene's
// clearing and unlock command. The release takes them out again and frees
// the streams.
void RegisterInterfaceCommands();
void ReleaseInterfaceCommands();

} // namespace Interface
