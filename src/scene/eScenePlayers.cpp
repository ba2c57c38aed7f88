/*
 * Keeps the players, their aliases and two relation matrices in one static state shared by the
 * accessors, the block reader and the block writer. Reading starts with a reset and writing leaves
 * out what equals the defaults, so an omitted key reads back as its default. Changes of the count
 * and of the current player are reported through hooks. The current player is not part of the
 * block.
 */
#include "scene/eScenePlayers.h"

#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

#include <algorithm>
#include <cstring>

namespace Scene {

namespace {

constexpr int32_t kEventCurrentPlayerChanged = 1007;

struct ePlayers
{
    int count = kDefaultPlayerCount;
    uint8_t current = kNoPlayer;
    uint8_t user = kNoPlayer;
    std::string aliases[kMaxPlayers];
    // The relations in play; the defaults beside them serve to decide whether diplomacy needs
    // saving.
    eRelationMatrix relations;
    eRelationMatrix defaults;
    ePlayers()
    {
        // The diagonal becomes enemy too, but GetPlayerRelation answers ally for equal players
        // before it looks at a cell.
        relations.Fill(RelationEnemy);
        defaults.Fill(RelationEnemy);
    }
};

ePlayers& State()
{
    static ePlayers players;
    return players;
}

bool IsPlayer(int player)
{
    // Has to pass before a number indexes the aliases or a matrix; kNoPlayer, 255, fails it.
    return player >= 0 && player < kMaxPlayers;
}

const uint32_t kPlayerColors[16] = {0xff7f7f7f, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff,
                                    0xff00ffff, 0xffffffff, 0xff000000, 0xff8c0000, 0xff0a4119, 0xffa6a600,
                                    0xff00007f, 0xff82007d, 0xff1e9632, 0xffff9900};

// A value of the file that cannot be used: reported with the place it came from.
void WarnAt(eSDLReader& reader, const std::string& what)
{
    Core::LogWarningString("eScenePlayers", __LINE__, what + " (" + reader.CurrentLexer().Location() + ")");
}

void OpenKey(eSDLWriter& writer, const char* key)
{
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord(key);
}

} // namespace

void eRelationMatrix::Fill(int32_t relation)
{
    std::fill(std::begin(m_cells), std::end(m_cells), relation);
}

bool eRelationMatrix::operator==(const eRelationMatrix& other) const
{
    // Compares all 324 cells, so a relation set for a player beyond the current count also makes
    // two matrices differ.
    return std::equal(std::begin(m_cells), std::end(m_cells), std::begin(other.m_cells));
}

int GetPlayerCount()
{
    return State().count;
}

void SetPlayerCount(int count)
{
    State().count = std::clamp(count, 0, kMaxPlayers);
    // The hook gets the clamped count, 18 for a request of 30, and is called even when the count
    // stays the same.
    if (PlayerHooks().playerCountChanged)
        PlayerHooks().playerCountChanged(State().count);
}

uint8_t GetCurrentPlayer()
{
    return State().current;
}

bool IsCurrentPlayer(int player)
{
    // Compared as int, so 256 does not match player 0, while 255 matches when there is no current
    // player.
    return player == State().current;
}

void SetCurrentPlayer(int player)
{
    // Narrowed before the comparison: -1 becomes 255, no player.
    const uint8_t value = uint8_t(player);
    if (value == State().current)
        return;
    // Stored before the hook and the event, so both find the new player when they ask for it.
    State().current = value;
    if (PlayerHooks().currentPlayerChanged)
        PlayerHooks().currentPlayerChanged();
    eEventMessage(kEventCurrentPlayerChanged, 0, 0).Send();
}

uint8_t GetUserPlayer()
{
    return State().user;
}

void SetUserPlayer(int player)
{
    State().user = uint8_t(player);
}

std::string GetPlayerName(int player)
{
    if (IsPlayer(player) && !State().aliases[player].empty())
        return State().aliases[player];
    // Reached without an alias and for numbers outside the table alike: 255 gives "player 255".
    return Core::format("player %d") % player;
}

const std::string& GetPlayerAlias(int player)
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::string none;
    return IsPlayer(player) ? State().aliases[player] : none;
}

void SetPlayerAlias(int player, const std::string& alias)
{
    if (IsPlayer(player))
        State().aliases[player] = alias;
}

uint32_t GetPlayerColor(int index)
{
    // There are 16 colours for 18 players, so players 15, 16 and 17 share the last one.
    return kPlayerColors[index >= 0 && index < 16 ? index : 15];
}

uint32_t GetRelationColor(int relation)
{
    switch (relation) {
    case RelationNeutral:
        return 0xffffff00;
    case RelationEnemy:
        return 0xffff0000;
    case RelationAlly:
        return 0xff00ff00;
    default:
        return 0xffffffff;
    }
}

int GetPlayerRelation(int a, int b)
{
    // Tested before the range, so even 255 against 255 is an ally.
    if (a == b)
        return RelationAlly;
    if (!IsPlayer(a) || !IsPlayer(b))
        return RelationNeutral;
    // Each direction has its own cell: 1 to 2 is cell 1 + 18 * 2 = 37, and 2 to 1 is cell 20.
    return State().relations.Get(a, b);
}

void SetPlayerRelation(int a, int b, int relation)
{
    // Sets a to b alone; a mutual relation takes a second call with the players swapped.
    if (IsPlayer(a) && IsPlayer(b))
        State().relations.Set(a, b, relation);
}

const eRelationMatrix& GetRelationMatrix()
{
    return State().relations;
}

const eRelationMatrix& GetDefaultRelationMatrix()
{
    return State().defaults;
}

void ResetPlayers()
{
    ePlayers& players = State();
    // Written directly, so a reset triggers neither the current player hook nor event 1007.
    players.current = kNoPlayer;
    players.user = kNoPlayer;
    // Goes through the setter so that the count hook hears of the reset.
    SetPlayerCount(kDefaultPlayerCount);
    players.defaults.Fill(RelationEnemy);
    players.relations = players.defaults;
    for (std::string& alias : players.aliases)
        alias.clear();
}

uint8_t ReadPlayerNumber(eSDLReader& reader)
{
    const int32_t value = reader.ReadInteger();
    // Only the byte range is checked: 18 to 254 pass unchanged, though they index no table.
    if (value >= 0 && value <= 255)
        return uint8_t(value);
    WarnAt(reader, Core::format("Player %1% is no player, taken as none") % value);
    return kNoPlayer;
}

void ReadPlayers(eSDLReader& reader)
{
    ResetPlayers();
    ePlayers& players = State();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string key = reader.ReadIdentifier(true);
        if (key == "user") {
            // A byte would turn 256 into player 0: a number that is no
            // player leaves the mission without a user player.
            const int32_t user = reader.ReadInteger();
            if (IsPlayer(user))
                players.user = uint8_t(user);
            else
                WarnAt(reader, Core::format("Players: no player %1% for the user") % user);
        } else if (key == "count") {
            SetPlayerCount(reader.ReadInteger());
        } else if (key == "alias") {
            const int32_t player = reader.ReadInteger();
            const std::string alias = reader.ReadString();
            if (IsPlayer(player))
                players.aliases[player] = alias;
            else
                WarnAt(reader, Core::format("Players: no player %1% for alias \"%2%\"") % player % alias);
        } else if (key == "diplomacy") {
            // The matrix is as large as the count known at this point, so a count key must come
            // before diplomacy. With the default of 8 players, 64 numbers follow, row by row:
            // first the relations of player 0 to each j.
            for (int i = 0; i < players.count; ++i)
                for (int j = 0; j < players.count; ++j) {
                    // Consumed even when refused, so the numbers after it stay aligned; the
                    // refused cell keeps its earlier value.
                    const int32_t relation = reader.ReadInteger();
                    if (relation < RelationNeutral || relation > RelationAlly)
                        WarnAt(reader, Core::format("Players: relation %1% of player %2% to %3% is not 0, 1 or 2") %
                                           relation % i % j);
                    else
                        players.relations.Set(i, j, relation);
                }
        } else {
            reader.RaiseError("eScenePlayers", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void WritePlayers(eSDLWriter& writer)
{
    const ePlayers& players = State();
    // 255 fails this test, so a state without a user player writes no key.
    if (players.user < kMaxPlayers) {
        OpenKey(writer, "user");
        writer.WriteInteger(players.user);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // Written ahead of diplomacy because the reader sizes the matrix by it.
    if (players.count != kDefaultPlayerCount) {
        OpenKey(writer, "count");
        writer.WriteInteger(players.count);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    for (int player = 0; player < players.count; ++player) {
        if (players.aliases[player].empty())
            continue;
        OpenKey(writer, "alias");
        writer.WriteInteger(player);
        writer.WriteString(players.aliases[player]);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (!(players.relations == players.defaults)) {
        OpenKey(writer, "diplomacy");
        for (int i = 0; i < players.count; ++i) {
            writer.Apply(eSDLWriter::EndLine);
            for (int j = 0; j < players.count; ++j)
                writer.WriteInteger(players.relations.Get(i, j));
        }
        writer.Apply(eSDLWriter::EndLine);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

ePlayerHooks& PlayerHooks()
{
    static ePlayerHooks hooks;
    return hooks;
}

} // namespace Scene
