// Which of the things a soldier carries he should hold against one
// subject: every candidate is scored by the ammunition rules, the highest
// priority wins (ties keep the earlier one), after a skill test from the
// breed's perks and range or reach tests. The chooser only chooses; the
// brain and the attack order issue what takes the item into the hands.
// A plain record on the caller's stack. Main thread, inside quants.
#pragma once

#include <cstdint>
#include <vector>

class eHuman;
class eGameEntity;
class eStuff;

namespace Actor {
class eHumanBrain;
struct eSensorSubject;
}
namespace Inventory {
class eBox;
class eItem;
}

namespace Human {

// 0 for an empty "AmmoLocked" weapon; 0.5 without a breed or a perk that
// matches the item with a level (or below level 2); else level / count.
float GetItemSkill(const eGameEntity& entity, const Inventory::eItem& item);

class eWeaponChoice
{
public:
    void Init(eHuman& human, const Actor::eSensorSubject& subject);
    void Consider(Inventory::eItem* item);
    void ConsiderBox();
    void ChooseForBrain();
    void ChooseForOrder();

    int32_t bestPriority = -1;
    uint8_t fallback = 0;
    Inventory::eItem* best = nullptr;
    uint8_t rangeCheck = 1;
    uint8_t aimCheck = 1;
    uint8_t boxPass = 1;
    uint8_t noThrowables = 0;
    eHuman* human = nullptr;
    Inventory::eBox* box = nullptr;
    Inventory::eItem* held = nullptr;
    // Null unless the human's brain is a human brain.
    Actor::eHumanBrain* brain = nullptr;
    const Actor::eSensorSubject* subject = nullptr;
    std::vector<const eStuff*> tried;

private:
    void ConsiderWeapon(Inventory::eItem& item, const eStuff& stuff);
    void ConsiderThrowable(Inventory::eItem& item, const eStuff& stuff);
};

} // namespace Human
