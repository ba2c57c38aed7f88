/*
 * Picks the animation a dying soldier plays, cycling through lists so that deaths vary. A request
 * is a bit mask; Choose splits it by direction, asks Next for the following entry that serves it,
 * and accepts the entry if the room test finds space. The standing and squatting queues and the
 * trench counter are shared by all soldiers. Their positions go back to zero when a scene is
 * destroyed, and they are written to and read from one block so that a loaded game continues the
 * same cycle.
 */
#include "ai/humans/eHumanDyingQueues.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanFsmHandler.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eEventMessage.h"
#include "core/eLogStream.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityFunctions.h"
#include "scene/eSceneIds.h"

#include <initializer_list>

namespace Human {

namespace {

Core::eConsoleVarString g_dyingAnimation("g_dyingAnimation", std::string(), "the dying animation of every soldier");
Core::eConsoleVarInt v_dyingAnimation("v_dyingAnimation", 0, "log every dying animation chosen");

uint32_t g_trenchCounter = 0;

bool DefaultRoomTest(eHuman& human, const eTag& name, float* phase)
{
    if (phase)
        *phase = 0.0f;
    return human.CanMoveByAnimation(name, nullptr);
}

// Never null: SetRoomTest puts the default back when given null, so Choose calls it without a
// check.
eAnimationQueue::eRoomTest g_roomTest = &DefaultRoomTest;

// The position of a request: by its force bit and its backwards bit.
int Slot(uint32_t mask)
{
    // A request of 0x60 has both bits and uses slot 2, while 0x90 has neither and uses slot 1.
    // Positions are saved by slot index, so renumbering would give old blocks a different meaning.
    const bool force = (mask & 0x20) != 0, back = (mask & 0x40) != 0;
    if (!force)
        return back ? 0 : 1;
    return back ? 2 : 3;
}

// Entry and request must share a direction bit (0xC0) and a bit of 0x3F. The 0x300 bits must be
// absent from both or shared: entry 0x150 does not serve request 0x50, but entry 0x3D0 serves
// 0x290. That is why some animations are listed twice, with and without these bits.
bool Serves(uint32_t entry, uint32_t request)
{
    if (!(entry & request & 0xC0) || !(entry & request & 0x3F))
        return false;
    const uint32_t a = entry & 0x300, b = request & 0x300;
    return (!a && !b) || (a & b);
}

} // namespace

eAnimationQueue::eAnimationQueue()
{
    Subscribe(kSceneDestroyedEvent);
}

eAnimationQueue::~eAnimationQueue() = default;

void eAnimationQueue::OnEvent(eEventMessage& message)
{
    if (message.id == kSceneDestroyedEvent)
        ResetPositions();
}

// The trench counter is not touched here; it has its own reset.
void eAnimationQueue::ResetPositions()
{
    for (int& position : m_positions)
        position = 0;
}

void eAnimationQueue::Add(const char* name, uint32_t mask)
{
    m_entries.push_back({eTag(name), mask});
}

// The search starts one past the last position and ends on that position itself, so a sole match
// can repeat. From position 0, request 0x50 on the standing queue gives entry 1, then 2, then 4,
// because entry 3 (0x150) does not serve it.
eTag eAnimationQueue::Next(uint32_t mask)
{
    const int count = int(m_entries.size());
    if (count == 0)
        return eTag();
    int& position = m_positions[Slot(mask)];
    const int start = position < count ? position : 0;
    for (int step = 1; step <= count; ++step) {
        const int index = (start + step) % count;
        if (Serves(m_entries[size_t(index)].mask, mask)) {
            // The position moves before the caller tests for room, so an animation refused for
            // lack of space is passed over next time too.
            position = index;
            return m_entries[size_t(index)].name;
        }
    }
    position = start;
    return eTag();
}

void eAnimationQueue::SetRoomTest(eRoomTest test)
{
    g_roomTest = test ? test : &DefaultRoomTest;
}

// A man in a trench place gets one of the trench deaths in turn, with no room test and with phase
// left unwritten. Otherwise the preferred direction is tried, then the opposite one, then a death
// on the spot.
eTag eAnimationQueue::Choose(eHuman& human, uint32_t mask, float* phase)
{
    const eHuman::eCoverSnapshot& cover = human.GetCoverSnapshot();
    if (cover.type == 4 && cover.canFire && cover.provider != 0xFFFF) {
        static const eTag kTrench("trench");
        const eGameEntity* provider = Scene::FindEntityById(cover.provider);
        if (Entity::HasKindTag(provider, kTrench)) {
            static const eTag kTrenchDeaths[] = {eTag("stand_die_trench_1"), eTag("stand_die_trench_2"),
                                                 eTag("stand_die_trench_3")};
            const uint32_t n = g_trenchCounter++;
            return kTrenchDeaths[n % 3];
        }
    }
    uint32_t first = 0x40, second = 0x80;
    const uint32_t direction = mask & 0xC0;
    if (direction == 0x80) {
        first = 0x80;
        second = 0x40;
    } else if (direction == 0xC0) {
        // Only a request with both direction bits draws for the order. With no direction bit, 0x40
        // goes first.
        if (XRnd::Symmetric("rnd:h.aq._a.fb") < 0.0f) {
            first = 0x80;
            second = 0x40;
        }
    }
    // Both direction bits are removed so that each attempt asks for exactly one. Request 0x90
    // becomes 0x90 first and then 0x50, and each uses its own slot.
    const uint32_t rest = mask & ~uint32_t(0xC0);
    eTag candidate = Next(rest | first);
    if (candidate.IsEmpty() || !g_roomTest(human, candidate, phase)) {
        candidate = Next(rest | second);
        if (candidate.IsEmpty() || !g_roomTest(human, candidate, phase)) {
            static const eTag kSpot("stand_die_spot"), kSpot1("stand_die_spot_1");
            candidate = XRnd::Symmetric("rnd:h.aq._a") < 0.0f ? kSpot : kSpot1;
            // Called only for the phase it writes. The result is ignored because nothing is left
            // to try, so Choose returns a name even where there is no room.
            g_roomTest(human, candidate, phase);
        }
    }
    return candidate;
}

// The static flag makes the rows go in once, on the first call. Row order sets the cycle and saved
// positions are row indices, so inserting or moving a row changes what an older block points to.
eAnimationQueue& StandingQueue()
{
    static eAnimationQueue queue;
    static const bool filled = [] {
        static const struct
        {
            const char* name;
            uint32_t mask;
        } kRows[] = {
            {"stand_die_back_1", 0x50},           {"stand_die_back_2", 0x50},
            {"stand_die_back_3", 0x50},           {"stand_die_back_3", 0x150},
            {"stand_die_back_4", 0x50},           {"stand_die_back_5", 0x50},
            {"stand_die_back_4_blast", 0x60},     {"stand_die_back_5_blast", 0x60},
            {"stand_die-force_back_1", 0x60},     {"stand_die-force_back_2_far", 0x60},
            {"stand_die-force_back_3_far", 0x60}, {"stand_die_front_2", 0x90},
            {"stand_die_front_2", 0x3D0},         {"stand_die_front_3", 0x90},
            {"stand_die_front_3", 0x3D0},         {"stand_die_front_4", 0x90},
            {"stand_die_front_4", 0x3D0},         {"stand_die_front_1_blast", 0xA0},
            {"stand_die-force_front_1", 0xA0},    {"stand_die-force_front_2", 0xA0},
            {"stand_die-force_front_3_far", 0xA0}, {"stand_die-force_front_4_far", 0xA0},
            {"stand_scenic-die_front_1", 0xD0},   {"stand_scenic-die_front_1", 0x1D0},
            {"stand_scenic-die_front_2", 0xD0},   {"stand_scenic-die_front_2", 0x1D0},
            {"stand_scenic-die_back_1", 0x50},    {"stand_scenic-die_back_1", 0x150},
            {"stand_scenic-die_back_2", 0x50},    {"stand_scenic-die_back_2", 0x150},
        };
        for (const auto& row : kRows)
            queue.Add(row.name, row.mask);
        return true;
    }();
    (void)filled;
    return queue;
}

eAnimationQueue& SquattingQueue()
{
    static eAnimationQueue queue;
    static const bool filled = [] {
        queue.Add("squat_die", 0xD0);
        queue.Add("squat_die_front", 0x90);
        queue.Add("squat_die_back_1", 0x50);
        queue.Add("squat_die_back_2", 0x50);
        // Carries both 0x10 and 0x20, so it answers ordinary and forceful requests. Request 0xA0
        // finds no entry in its own direction and reaches this one on the second attempt, as 0x60.
        queue.Add("squat_die_force-back", 0x70);
        return true;
    }();
    (void)filled;
    return queue;
}

void ResetTrenchCounter()
{
    g_trenchCounter = 0;
}

// Writes nothing while all positions and the counter are zero. The order is standing slots,
// squatting slots, then the counter, and ReadDyingQueuesBlock must read it the same way.
void WriteDyingQueues(eSDLWriter& writer)
{
    bool moved = g_trenchCounter != 0;
    for (const eAnimationQueue* queue : {&StandingQueue(), &SquattingQueue()})
        for (int slot = 0; slot < eAnimationQueue::kSlots; ++slot)
            moved = moved || queue->Position(slot) != 0;
    if (!moved)
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("dyingqueues");
    for (const eAnimationQueue* queue : {&StandingQueue(), &SquattingQueue()})
        for (int slot = 0; slot < eAnimationQueue::kSlots; ++slot)
            writer.WriteInteger(queue->Position(slot));
    // The counter's bits, as it wraps.
    writer.WriteInteger(int32_t(g_trenchCounter));
    writer.Apply(eSDLWriter::BlockEndLine);
}

// Returns false for another block's name without reading anything from it. Each position must be
// an index into its own queue, so a block from longer lists raises an error.
bool ReadDyingQueuesBlock(const std::string& name, eSDLReader& reader)
{
    if (name != "dyingqueues")
        return false;
    int positions[2][eAnimationQueue::kSlots] = {};
    eAnimationQueue* queues[2] = {&StandingQueue(), &SquattingQueue()};
    for (int q = 0; q < 2; ++q)
        for (int slot = 0; slot < eAnimationQueue::kSlots; ++slot) {
            const int64_t position = reader.ReadInteger();
            if (position < 0 || position >= int64_t(queues[q]->Entries().size()))
                reader.RaiseError("eHumanDyingQueues", __LINE__,
                                  "Dying animation position " + std::to_string(position) + " outside its queue of " +
                                      std::to_string(queues[q]->Entries().size()));
            positions[q][slot] = int(position);
        }
    // Undoes the signed form used for writing: a counter of 4294967295 is stored as -1 and becomes
    // 4294967295 again here.
    const uint32_t trench = uint32_t(reader.ReadInteger());
    // Only a whole block is taken.
    for (int q = 0; q < 2; ++q)
        for (int slot = 0; slot < eAnimationQueue::kSlots; ++slot)
            queues[q]->m_positions[slot] = positions[q][slot];
    g_trenchCounter = trench;
    return true;
}

// The queue chooses even when the console variable overrides the name, so positions and random
// draws advance as usual. The phase still comes from the queue's choice, not from the override.
eTag eFsmHandler::ChooseDyingAnimation(eAnimationQueue& queue, eHuman& human, uint32_t mask, float* phase)
{
    eTag name = queue.Choose(human, mask, phase);
    if (!g_dyingAnimation.value.empty())
        name = eTag(g_dyingAnimation.value);
    if (v_dyingAnimation.value != 0)
        Core::eLogStream(1) << "dying animation: " << name.Str();
    return name;
}

void RegisterDyingVariables()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{&g_dyingAnimation, &v_dyingAnimation})
        variable->Register();
    // Both queues exist before the main loop: their scene-end subscription with them.
    StandingQueue();
    SquattingQueue();
}

} // namespace Human
