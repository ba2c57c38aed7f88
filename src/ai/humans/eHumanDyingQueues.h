// The dying animations of standing and squatting soldiers: two shared
// queues of names, each tagged with the side the hit came from, how hard it
// was and its variant. A queue hands its matching names out in turn, so
// soldiers killed one after another fall differently; one position per
// direction and force keeps ordinary and forceful deaths apart. A name whose
// move the surroundings block is passed over, the soldier then dies on the
// spot; soldiers in a trench take the trench deaths in turn. The positions
// go back to the start when a scene is destroyed (event 1010); a saved game
// keeps them, so the next soldier killed after a load falls as he would
// have in the game as it ran. Main thread.
#pragma once

#include "core/eEventable.h"
#include "core/eTag.h"

#include <cstdint>
#include <string>
#include <vector>

class eHuman;
class eSDLReader;
class eSDLWriter;

namespace Human {

class eAnimationQueue : public eEventable
{
public:
    struct eEntry
    {
        eTag name;
        uint32_t mask = 0;
    };
    static constexpr int32_t kSceneDestroyedEvent = 1010;

    eAnimationQueue();
    ~eAnimationQueue() override;

    void OnEvent(eEventMessage& message) override;
    void Add(const char* name, uint32_t mask);
    // The next matching name after the request's position, the empty name
    // when none matches.
    eTag Next(uint32_t mask);
    // The trench cycle, the two directions tested for room, then the spot.
    eTag Choose(eHuman& human, uint32_t mask, float* phase);
    // Whether the human has room for the animation (tests replace it).
    using eRoomTest = bool (*)(eHuman& human, const eTag& name, float* phase);
    static void SetRoomTest(eRoomTest test);

    const std::vector<eEntry>& Entries() const { return m_entries; }
    void ResetPositions();
    int Position(int slot) const { return m_positions[slot]; }
    static constexpr int kSlots = 4;

private:
    friend bool ReadDyingQueuesBlock(const std::string& name, eSDLReader& reader);
    int m_positions[kSlots] = {0, 0, 0, 0};
    std::vector<eEntry> m_entries;
};

eAnimationQueue& StandingQueue();
eAnimationQueue& SquattingQueue();
// The trench deaths' counter shared by all soldiers (tests reset it).
void ResetTrenchCounter();

// The "dyingqueues" block of a saved game's quant state: both queues'
// positions and the trench counter, written only once a death moved one.
void WriteDyingQueues(eSDLWriter& writer);
// Reads that block (false for any other name); a position outside its
// queue is refused naming the file.
bool ReadDyingQueuesBlock(const std::string& name, eSDLReader& reader);

// "g_dyingAnimation" and "v_dyingAnimation".
void RegisterDyingVariables();

} // namespace Human
