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
// This module owns the base command, the select command (kind 5) and the
// streams. The other kinds (1 control, 2 manual, 3 inventory, 4 operation)
// and the game control's side of the select codes 1-5 belong to the game
// control, which registers them with SetCommandKind and SelectServices;
// until it does, a record of such a kind is read as an unknown kind (its two
// header bytes) and a select code without its service does nothing. Unit
// ids are actor ids; an id that names no live actor when a record is read
// is skipped in a list and reads as none in a single field. Main thread.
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

// Squad and lock changes the selection implies.
class eSelect final : public eCommand
{
public:
    enum eCode : uint8_t {
        MakeCommander = 1,
        DismissSquad = 2,
        FormSquad = 3,
        AddToSquad = 4,
        MoveToSquad = 5,
        Lock = 6,
        Unlock = 7,
    };
    static constexpr uint16_t kOnFlag = 0x1;

    eSelect() = default;
    eSelect(uint8_t code, eActor* entity, bool on, eActor* squadEntity);
    // Codes 3, 4 and 7 copy the list, or without one take every actor of the
    // game control's selection; other codes keep an empty list.
    eSelect(uint8_t code, const std::vector<eActor*>* list, eActor* squadEntity);

    int GetKind() const override { return KindSelect; }
    void Write(IO::eStream& stream) const override;
    void Read(IO::eStream& stream) override;
    uint16_t GetMask() const override { return flags; }
    void SetMask(uint16_t value) override { flags = value; }
    void Execute();

    uint16_t flags = 0;
    std::vector<SoftLink<eActor>> list;
    SoftLink<eActor> entity;
    SoftLink<eActor> squadEntity;
};

// Appends the record of a valid command to the pending stream.
void WriteCommand(const eCommand& command);
// The quant control's hook: the pending records executed, in order.
void FlushCommands();
// Records from the stream's position; a length of 0 means to its end. A
// length past the stream's end, or a record cut by the end, is a fatal error
// (raised before the cut record runs; the records before it have run).
void ExecuteCommands(IO::eStream& stream, uint64_t length);
// Empties the pending stream (a scene's initialisation and destruction).
void ResetCommands();
// Bytes waiting for the next flush.
uint64_t PendingBytes();
const uint8_t* PendingData();

// A kind the game control adds: a fresh command of the kind, and its
// execution once the record is read and marked.
struct eCommandKind
{
    eCommand* (*create)() = nullptr;
    void (*execute)(eCommand& command) = nullptr;
};
void SetCommandKind(int kind, const eCommandKind& entry);

// A handler table row {handler, code}, closed by a row with a null handler.
struct eCommandHandler
{
    void (*handler)(eCommand& command);
    uint8_t code;
};
// The first row of the code; a code without a row is the fatal
// "Undefined Interface::Command handler (%d)!".
void (*FindCommandHandler(const eCommandHandler* table, uint8_t code))(eCommand&);

// The game control's side of the select command; an entry not installed
// makes its code do nothing (the selection: empty).
struct eSelectServices
{
    void (*selection)(std::vector<eActor*>& out) = nullptr;
    void (*makeCommander)(eActor& entity) = nullptr;
    void (*dismissSquad)(eActor& entity) = nullptr;
    void (*formSquad)(const std::vector<eActor*>& list) = nullptr;
    void (*addToSquad)(eActor& squadEntity, const std::vector<eActor*>& list) = nullptr;
    void (*moveToSquad)(eActor& entity, eActor& squadEntity) = nullptr;
};
eSelectServices& SelectServices();

// The streams and the hooks: the quant control's flush and the scene's
// clearing and unlock command. The release takes them out again and frees
// the streams.
void RegisterInterfaceCommands();
void ReleaseInterfaceCommands();

} // namespace Interface
