// Control records through the command stream: written with WriteCommand,
// flushed (copied, read back into commands, each unit's brain setting
// changed) as the quant does, against msgpack-cxx packing the same fields
// (code, mask, issuer, the unit ids, the value) into a buffer, unpacking
// them and applying the same setting to the same brains. Batches of 10,
// 100 and 1,000 records of one unit each, and one record of 500 units.
#include "bench/RatioReporter.h"

#include "core/eEventMessage.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"

#include <msgpack.hpp>

#include <cstdio>
#include <vector>

namespace {

struct eWorld
{
    eWorld()
    {
        Scene::ResetPlayers();
        Scene::SetCurrentPlayer(0);
        Scene::RegisterSceneIds();
        eEventMessage(1008).Send();
        Interface::RegisterInterfaceCommands();
        for (uint16_t id = 1; id <= 1000; ++id) {
            eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
            actor->SetBrain(new Actor::eBrain());
            actor->SetActorId(id);
            Scene::SetActorById(id, actor.Get());
            actors.push_back(actor);
        }
    }
    std::vector<eRefPtr<eActor>> actors;
};

eWorld& World()
{
    static eWorld world;
    return world;
}

// The fields of one control record as msgpack carries them.
struct eRecord
{
    uint8_t code = 0;
    uint16_t mask = 0;
    uint8_t issuer = 0;
    std::vector<uint16_t> units;
    uint8_t value = 0;
    MSGPACK_DEFINE(code, mask, issuer, units, value);
};

void Stream(int records, int unitsEach, uint8_t value)
{
    eWorld& world = World();
    for (int r = 0; r < records; ++r) {
        Interface::eControl command(Interface::eControl::FireMode, nullptr);
        std::vector<eActor*> units;
        for (int u = 0; u < unitsEach; ++u)
            units.push_back(world.actors[size_t((r + u) % 1000)].Get());
        command.SetUnits(units);
        command.SetValue(value);
        Interface::WriteCommand(command);
    }
    Interface::FlushCommands();
}

void Msgpack(msgpack::sbuffer& buffer, int records, int unitsEach, uint8_t value)
{
    eWorld& world = World();
    buffer.clear();
    for (int r = 0; r < records; ++r) {
        eRecord record;
        record.code = Interface::eControl::FireMode;
        record.mask = Interface::eControl::HasValue;
        for (int u = 0; u < unitsEach; ++u)
            record.units.push_back(world.actors[size_t((r + u) % 1000)]->GetActorId());
        record.value = value;
        msgpack::pack(buffer, record);
    }
    std::size_t offset = 0;
    while (offset < buffer.size()) {
        msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size(), offset);
        const eRecord record = handle.get().as<eRecord>();
        for (uint16_t id : record.units)
            if (eActor* actor = Scene::FindActorById(id))
                if (Actor::eBrain* brain = actor->GetBrain())
                    brain->SetFireMode(record.value);
    }
}

void BM_ControlRecordsVsMsgpack(benchmark::State& state)
{
    const int records = int(state.range(0));
    const int unitsEach = int(state.range(1));
    World();
    msgpack::sbuffer buffer;
    uint8_t value = 0;
    Bench::TimeInterleaved(
        state, 4,
        [&] {
            value = uint8_t((value + 1) & 3);
            Stream(records, unitsEach, value);
        },
        [&] {
            value = uint8_t((value + 1) & 3);
            Msgpack(buffer, records, unitsEach, value);
        });
}

BENCHMARK(BM_ControlRecordsVsMsgpack)->Args({10, 1})->Args({100, 1})->Args({1000, 1})->Args({1, 500});

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(
        argc, argv, {},
        {{"commands_10_vs_msgpack", "BM_ControlRecordsVsMsgpack/10/1", "reference_over_ours"},
         {"commands_100_vs_msgpack", "BM_ControlRecordsVsMsgpack/100/1", "reference_over_ours"},
         {"commands_1000_vs_msgpack", "BM_ControlRecordsVsMsgpack/1000/1", "reference_over_ours"},
         {"commands_500_units_vs_msgpack", "BM_ControlRecordsVsMsgpack/1/500", "reference_over_ours"}});
    std::fflush(stdout);
    return result;
}
