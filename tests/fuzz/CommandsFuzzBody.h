// What the command-stream fuzz target does with one input; the regular tests
// replay the inputs kept under tests/fixtures/commands_fuzz/ through the same
// function. The first byte is the length handed to the executor (0: to the
// end of the stream), the rest the stream. A probe kind 1 reads the base
// fields (code and mask) and counts its runs; kind 5 is the select command,
// with no scene, so every id reads as none. The stream either runs to
// exactly its end, or the executor refuses it with its own fatal error and
// leaves the position inside the bytes. Returns false when that promise
// broke. The caller installs a fatal-error handler that throws.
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

class eProbe : public Interface::eCommand
{
public:
    int GetKind() const override { return Interface::KindControl; }
    uint16_t GetMask() const override { return mask; }
    void SetMask(uint16_t value) override { mask = value; }
    uint16_t mask = 0;
};

inline int& Runs()
{
    static int runs = 0;
    return runs;
}

inline bool Run(const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;
    Scene::ResetPlayers();
    Scene::SetCurrentPlayer(0);
    Interface::RegisterInterfaceCommands();
    Interface::SetCommandKind(Interface::KindControl,
                              {[]() -> Interface::eCommand* { return new eProbe(); },
                               [](Interface::eCommand&) { ++Runs(); }});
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
        kept = text.rfind("Interface command", 0) == 0 && stream.Tell() <= bytes.size();
    }
    Interface::ReleaseInterfaceCommands();
    Scene::ResetPlayers();
    return kept;
}

} // namespace CommandsFuzz
