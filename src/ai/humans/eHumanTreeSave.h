// The soldier tree in a saved game: which states are active and current,
// each state's deadlines, marks and choices, and the token of the row that
// issued the brain order. One field list per state kind serves both ways
// (eHumanState::Archive). The tree is built while the brain block loads,
// without its first choices (they were made in the saved game), so the
// notices inside the loaded brain order find their states. Main thread.
#pragma once

#include "core/eVector.h"

#include <cstdint>
#include <initializer_list>

class eQuantTimer;
class eSDLReader;
class eSDLWriter;
class eTarget;
class eTag;

namespace Actor {
class eBrainState;
class eHumanBrain;
} // namespace Actor

namespace Human {

class eHumanState;

class eTreeArchive
{
public:
    eTreeArchive(eSDLWriter& writer, Actor::eBrainState& root) : m_writer(&writer), m_root(&root) {}
    eTreeArchive(eSDLReader& reader, Actor::eBrainState& root) : m_reader(&reader), m_root(&root) {}
    bool IsLoading() const { return m_reader != nullptr; }

    void Int(int32_t& value);
    void Flag(bool& value);
    void Real(float& value);
    void Point(Vector2& value);
    void Point(Vector3& value);
    void Timer(eQuantTimer& timer);
    // An actor the load has not met yet is kept as its id (and volume),
    // for Start to find.
    void Target(eTarget& target, uint16_t& missing, eTag& missingVolume);
    // A state of the tree by its place in it.
    void State(eHumanState*& state);

    eSDLReader* Reader() const { return m_reader; }

private:
    eSDLWriter* m_writer = nullptr;
    eSDLReader* m_reader = nullptr;
    Actor::eBrainState* m_root = nullptr;
};

// The tree's block of a saved game's brain (nothing without a tree).
void SaveTree(const Actor::eHumanBrain& brain, eSDLWriter& writer);
// Builds the root when it is not there yet, then reads the block into it;
// a block of another root's tree is a fatal data error.
void LoadTree(Actor::eHumanBrain& brain, eSDLReader& reader);
// At the brain's start, after its order was taken up: the issuing token and
// the actors a state aims at.
void FinishTreeLoad(Actor::eHumanBrain& brain);
// True while LoadTree builds a root: it makes its children and chooses none.
bool TreeLoading();
// While LoadTree builds a root whose saved line had children.
bool TreeLoadsChildren();

// The rows' issue-once tokens, in a fixed order, so a save can name the
// one that issued the brain order.
void AddIssueTokens(std::initializer_list<const void*> tokens);
void ClearIssueTokens();
int32_t IssueTokenIndex(const void* token);
const void* IssueTokenAt(int32_t index);

// Each file's own tokens into the list.
void AddStateTokens();
void AddLocationTokens();
void AddOpenStateTokens();
void AddCoverStateTokens();
void AddBattleTokens();

} // namespace Human
