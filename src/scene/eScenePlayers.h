// The players of a battle and the diplomacy between them.
//
// Up to 18 players (sides) numbered 0 to 17; 255 is no player, and a number
// above 17 never indexes a table: it is neutral to everyone, named "player
// N" and coloured with the last colour. The state is held once for the
// process: the player count (8 after a reset), the current player (the side
// the local user plays), the user player the mission names, an alias per
// player and the 18 x 18 relation matrix (0 neutral, 1 enemy, 2 ally; a
// player is always its own ally). Scene creation and every "Players" block
// reset it. A change of the current player tells the loaded scene (the hook
// its owner installs) and then sends engine event 1007. Main thread.
#pragma once

#include <cstdint>
#include <string>

class eSDLReader;
class eSDLWriter;

namespace Scene {

constexpr int kMaxPlayers = 18;
constexpr uint8_t kNoPlayer = 255;
constexpr int kDefaultPlayerCount = 8;
enum eRelation : int32_t { RelationNeutral = 0, RelationEnemy = 1, RelationAlly = 2 };

// The relation of a to b is the cell at a + 18 b.
class eRelationMatrix
{
public:
    int32_t Get(int a, int b) const { return m_cells[a + kMaxPlayers * b]; }
    void Set(int a, int b, int32_t relation) { m_cells[a + kMaxPlayers * b] = relation; }
    void Fill(int32_t relation);
    bool operator==(const eRelationMatrix& other) const;

private:
    int32_t m_cells[kMaxPlayers * kMaxPlayers] = {};
};

int GetPlayerCount();
// Clamped to 0..18; the statistics hear of it.
void SetPlayerCount(int count);

uint8_t GetCurrentPlayer();
bool IsCurrentPlayer(int player);
void SetCurrentPlayer(int player);
uint8_t GetUserPlayer();
void SetUserPlayer(int player);

// The alias, else "player %d".
std::string GetPlayerName(int player);
// Empty for a number outside 0..17.
const std::string& GetPlayerAlias(int player);
void SetPlayerAlias(int player, const std::string& alias);

// Entry 15 for every index above 15 (and below 0).
uint32_t GetPlayerColor(int index);
uint32_t GetRelationColor(int relation);

int GetPlayerRelation(int a, int b);
// Nothing for a number outside 0..17.
void SetPlayerRelation(int a, int b, int relation);
const eRelationMatrix& GetRelationMatrix();
const eRelationMatrix& GetDefaultRelationMatrix();

void ResetPlayers();
// The "Players" block's sub-blocks (the caller read the keyword and reads
// the closing brace); an unknown key is the fatal "unexpected token".
void ReadPlayers(eSDLReader& reader);
// A player byte as a file holds it: a number that no byte holds (negative,
// above 255) is a warning naming the file and line and gives no player,
// instead of the player its low bits alias (256 is not player 0).
uint8_t ReadPlayerNumber(eSDLReader& reader);
void WritePlayers(eSDLWriter& writer);

// What the loaded scene does when the current player changes, before event
// 1007; and the statistics' rebuild on a new player count.
struct ePlayerHooks
{
    void (*currentPlayerChanged)() = nullptr;
    void (*playerCountChanged)(int count) = nullptr;
};
ePlayerHooks& PlayerHooks();

} // namespace Scene
