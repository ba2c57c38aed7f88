#pragma once

#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eInventoryCommand.h"
#include "game_ui/control/eManualCommand.h"
#include "game_ui/control/eSelectCommands.h"
#include "io/eIOStreamMemory.h"

#include <memory>
#include <vector>

namespace TestSupport {

// The pending records of a kind and code, told apart by their first two
// bytes and stepped over byte by byte.
inline int PendingOf(uint8_t kind, uint8_t code)
{
    const uint8_t* data = Interface::PendingData();
    const uint64_t size = Interface::PendingBytes();
    int n = 0;
    for (uint64_t i = 0; i + 2 < size; ++i)
        n += data[i + 1] == kind && data[i + 2] == code;
    return n;
}

// The records pending in the interface's queue, each read back through its
// own class in queue order. A kind no class here reads stops the walk (its
// length is unknown): `unknownKind` gets it, else stays 0.
inline std::vector<std::unique_ptr<Interface::eCommand>> PendingRecords(int* unknownKind = nullptr)
{
    std::vector<std::unique_ptr<Interface::eCommand>> found;
    if (unknownKind)
        *unknownKind = 0;
    const uint64_t size = Interface::PendingBytes();
    IO::eBufferStream in(const_cast<uint8_t*>(Interface::PendingData()), uint32_t(size), int64_t(size));
    while (uint64_t(in.Tell()) + 2 < size) {
        uint8_t header[2] = {};
        in.Read(header, 2);
        std::unique_ptr<Interface::eCommand> command;
        switch (header[1]) {
        case Interface::KindControl: command = std::make_unique<Interface::eControl>(); break;
        case Interface::KindInventory: command = std::make_unique<Interface::eInventory>(); break;
        case Interface::KindOperation: command = std::make_unique<Interface::eOperation>(); break;
        case Interface::KindSelect: command = std::make_unique<Interface::eSelect>(); break;
        case Interface::KindManual: command = std::make_unique<Interface::eManual>(); break;
        default:
            if (unknownKind)
                *unknownKind = header[1];
            return found;
        }
        command->Read(in);
        found.push_back(std::move(command));
    }
    return found;
}

} // namespace TestSupport
