// Selections on the running demo mission: by tag, player, zone and an
// advanced group with a filter, each against a plain pass over the scene.
#include "../../scene_battle/SceneFixture.h"

#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "script/commands/eHelperSelectionEngineStd.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperZones.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace Helper;

namespace {

class eDemoSelection : public SceneTest::eShippedFixture
{
protected:
    // Runs one selection written as text and returns its result in the selector's own order.
    static std::vector<eGameEntity*> Select(const std::string& text, bool actors)
    {
        eSelector selector;
        // The standard source is set before the text is loaded, so a text such as "{source
        // advanced}" can still name another.
        selector.Init(actors ? eSelector::KindActors : eSelector::KindEntities, SourceStandart);
        eSDLReader reader(eSDLSource{text});
        DDA::Load(selector, reader);
        const eEntityList& list = actors ? selector.SelectActors(nullptr) : selector.SelectEntities(nullptr);
        // The list is a reference obtained from the local selector, so its pointers are copied out
        // before the selector goes.
        return std::vector<eGameEntity*>(list.begin(), list.end());
    }
    // Orders by address, which means nothing in itself but is the same for both sides, so two
    // lists compare equal whatever order they were gathered in. Duplicates still count.
    static std::vector<eGameEntity*> Sorted(std::vector<eGameEntity*> list)
    {
        std::sort(list.begin(), list.end());
        return list;
    }
    // Every game entity of the scene that passes the test, scene order.
    template <class Test> static std::vector<eGameEntity*> Scan(Test test)
    {
        std::vector<eGameEntity*> found;
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities()) {
            // Empty references are skipped, and the kind is tested before the downcast below
            // relies on it.
            if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
                continue;
            eGameEntity* game = static_cast<eGameEntity*>(entity.Get());
            if (test(game))
                found.push_back(game);
        }
        return found;
    }
    // The actors in id order that pass the test.
    template <class Test> static std::vector<eGameEntity*> ScanActors(Test test)
    {
        std::vector<eGameEntity*> found;
        for (const auto& [id, actor] : Scene::ActorsById())
            if (actor && test(actor))
                found.push_back(actor);
        return found;
    }
};

} // namespace

TEST_F(eDemoSelection, SelectionsEqualAPlainPassOverTheScene)
{
    // The scans and zones read the running scene, so the demo has to start first.
    StartDemo();
    const eTag patrol("patrol");
    const eTag blue("blue");

    const auto tagged = Scan([&](eGameEntity* e) { return e->GetTags().Contains(patrol); });
    // A fixed count keeps two empty lists from passing as equal.
    ASSERT_EQ(tagged.size(), 2u) << "the Red platoon's riflemen (the officer stays behind)";
    EXPECT_EQ(Sorted(Select("{tag patrol}", false)), Sorted(tagged));

    // Player 1 is written as 2.
    EXPECT_EQ(Select("{player 2}", true), ScanActors([](eActor* a) {
                  // Inactive and finalized actors are left out. Neither side is sorted, so the
                  // selection must also come in id order.
                  return a->GetPlayer() == 1 && !(a->GetFlags() & eEntity::FlagInactive) && !a->IsFinalized();
              }));

    for (const auto& [name, zone] : Zones().Map()) {
        const auto inside = Scan([&](eGameEntity* e) { return zone->ContainsEntity(*e); });
        // The name is quoted in the selection text. A zone with nobody inside must give an empty
        // selection.
        EXPECT_EQ(Sorted(Select("{zone \"" + name.Str() + "\"}", false)), Sorted(inside)) << name.Str();
    }

    const auto blues = ScanActors([&](eActor* a) {
        // Looser than the player test above: an inactive actor is dropped only if it is also
        // linked, so an inactive, unlinked one still counts.
        return a->GetTags().Contains(blue) && !((a->GetFlags() & eEntity::FlagInactive) && a->IsLinked());
    });
    ASSERT_EQ(blues.size(), 4u) << "the Blue company's soldiers";
    EXPECT_EQ(Select("{source advanced} {group {include {tag {tag blue}}}}", true), blues);
}
