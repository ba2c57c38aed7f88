// The message history: every message shown to the player during a mission
// (the lines units speak, the scenario messages' texts), oldest first, for
// the in-game history dialog. One scene-wide object for the whole run; the
// manager's unload empties it and a saved game's "MessageHistory" block
// refills it. It only grows: there is no upper limit. Every append sends
// engine event 1081. Main thread.
#pragma once

#include "data/eDDAServer.h"

#include <cstdint>
#include <string>
#include <vector>

class eEntity;

namespace Scene {

struct eMessageInfo
{
    std::string text;
    // The speaker's name already wrapped in colour markup, or empty.
    std::string author;
    std::string portrait;
};

class eMessageHistory : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "eMessageHistory"; }
    // Sections "message_N" of author, portrait and text; in a load, the
    // section numbered by the current count appends a new message.
    void Describe() override;

    // A human author gets its portrait and its name coloured by the local
    // player's relation to it; anyone else leaves both empty.
    void AddMessage(const eEntity* author, const std::string& text);
    void Append(const eMessageInfo& message);
    void Clear() { m_messages.clear(); }
    const std::vector<eMessageInfo>& Messages() const { return m_messages; }

private:
    std::vector<eMessageInfo> m_messages;
};

eMessageHistory& MessageHistory();

constexpr int32_t kEventMessageHistoryChanged = 1081;

} // namespace Scene
