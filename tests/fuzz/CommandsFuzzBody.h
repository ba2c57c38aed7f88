// What the command-stream fuzz target does with one input; the regular tests
// replay the inputs kept under tests/fixtures/commands_fuzz/ through the same
// function. The first byte is the length handed to the executor (0: to the
// end of the stream), the rest the stream. Every kind is read by its own
// class, with no scene, so every id reads as none and the handlers find no
// units. The stream either runs to exactly its end, or the executor (or a
// reader it calls) refuses it with its own fatal error and leaves the
// position inside the bytes. Returns false when that promise broke. The
// caller installs a fatal-error handler that throws.
#pragma once

#include "game_ui/control/eInterfaceCommands.h"
#include "io/eIOStreamMemory.h"
#include "scene/eScenePlayers.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace CommandsFuzz {

inline bool Run(const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;
    Scene::ResetPlayers();
    Scene::SetCurrentPlayer(0);
    Interface::RegisterInterfaceCommands();
    std::vector<uint8_t> bytes(data + 1, data + size);
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    const uint64_t length = data[0];
    const uint64_t end = length ? length : bytes.size();
    bool kept = true;
    try {
        Interface::ExecuteCommands(stream, length);
        kept = stream.Tell() == end;
    } catch (const std::exception& error) {
        const std::string text = error.what();
        const bool own = text.rfind("Interface command", 0) == 0 ||
                         text.rfind("Undefined Interface::Command handler", 0) == 0 ||
                         text.rfind("bad anchor record", 0) == 0;
        kept = own && stream.Tell() <= bytes.size();
    }
    Interface::ReleaseInterfaceCommands();
    Scene::ResetPlayers();
    return kept;
}

} // namespace CommandsFuzz
