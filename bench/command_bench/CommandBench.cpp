// "actor_state" (fire mode, movement speed and type, speed override and move
// radius) executed on the 1,000 units its selector lists, against the bound:
// a plain loop over the same units setting the same fields. What the command
// costs beyond the loop is the selector's pass over the scene's units and
// the per-unit checks of an actor command (alive, drop flags).
#include "bench/RatioReporter.h"

#include "core/eEventMessage.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "script/commands/eHelperCommand.h"
#include "script/commands/eHelperSelectionEngineStd.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisFoot.h"
#include "units/eBrain.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct eWorld
{
    eWorld()
    {
        Scene::ResetPlayers();
        Scene::RegisterSceneIds();
        Helper::RegisterMissionHelpers();
        eEventMessage(1008).Send();
        Helper::Selection::RegisterSelectionKinds();
        for (uint16_t id = 1; id <= 1000; ++id) {
            eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
            actor->SetBrain(new Actor::eBrain());
            actor->SetChassis(new Actor::eChassisFoot());
            actor->SetActorId(id);
            actor->SetPlayer(1);
            Scene::SetActorById(id, actor.Get());
            actors.push_back(actor);
        }
        for (int i = 0; i < 2; ++i) {
            commands[i].reset(Helper::CreateCommand("actor_state", 0));
            eSDLReader reader(eSDLSource{i ? "{selector {player 2}} {fire_mode hold} {move_radius \"20\"} "
                                             "{movement {speed fast} {speed_kph 12} {type squat}}"
                                           : "{selector {player 2}} {fire_mode open} {move_radius \"10\"} "
                                             "{movement {speed walk} {speed_kph 6} {type normal}}"});
            DDA::Load(*commands[i], reader);
        }
    }
    std::vector<eRefPtr<eActor>> actors;
    std::unique_ptr<Helper::eCommand> commands[2];
};

eWorld& World()
{
    static eWorld world;
    return world;
}

void Plain(int which)
{
    static constexpr float kKph = 20000.0f / 3600000.0f;
    for (const eRefPtr<eActor>& actor : World().actors) {
        Actor::eBrain& brain = *actor->GetBrain();
        brain.SetFireMode(which ? 1 : 0);
        brain.SetMoveRadius((which ? 20.0f : 10.0f) * 20.0f);
        brain.SetMode(Actor::eBrain::kModeBShift, which ? 2 : 3);
        brain.movementSpeed = 0.0f;
        actor->GetChassis().SetMovementMode(which ? 2 : 3);
        brain.movementSpeed = float(which ? 12 : 6) * kKph;
        brain.SetMode(Actor::eBrain::kModeAShift, which ? 2 : 0);
        actor->GetChassis().SetMovementType(which ? 2 : 0);
    }
}

void BM_ActorStateVsPlainLoop(benchmark::State& state)
{
    World();
    int which = 0;
    Helper::eScriptContext context;
    Bench::TimeInterleaved(
        state, 4,
        [&] {
            which ^= 1;
            World().commands[which]->Execute(context);
        },
        [&] {
            which ^= 1;
            Plain(which);
        });
}

BENCHMARK(BM_ActorStateVsPlainLoop);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(
        argc, argv, {}, {{"actor_state_1000_vs_plain_loop", "BM_ActorStateVsPlainLoop", "reference_over_ours"}});
    std::fflush(stdout);
    return result;
}
