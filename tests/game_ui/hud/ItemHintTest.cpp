// The hint of an item lying in the world: its description, the filling in
// brackets when the kind takes fillings (the empty-filling text when there
// is none), and the amount when it is not 1.
#include "game_ui/hud/eEntityTexts.h"

#include "data/eText.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A kind with its description already looked up.
std::unique_ptr<eStuff> Kind(const char* description, const char* filling)
{
    auto stuff = std::make_unique<eStuff>();
    stuff->description = description;
    stuff->descriptionCached = 1;
    if (filling)
        stuff->filling.Add(filling);
    return stuff;
}

} // namespace

TEST(ItemHint, NamesTheItemItsFillingAndItsCount)
{
    Lang::Reset();
    const std::unique_ptr<eStuff> canteen = Kind("Canteen", "water");
    const std::unique_ptr<eStuff> water = Kind("Water", nullptr);
    const std::unique_ptr<eStuff> grenade = Kind("Grenade", nullptr);
    const struct
    {
        eStuff* stuff;
        int32_t amount;
        eStuff* filling;
        int32_t fillingAmount;
        const char* hint;
    } cases[] = {
        {grenade.get(), 1, nullptr, 0, "Grenade"},
        {grenade.get(), 4, nullptr, 0, "Grenade x 4"},
        {grenade.get(), 0, nullptr, 0, "Grenade x 0"},
        // A filling given to a kind that takes none is not shown.
        {grenade.get(), 1, water.get(), 5, "Grenade"},
        {canteen.get(), 1, water.get(), 75, "Canteen (75)"},
        {canteen.get(), 3, water.get(), 75, "Canteen (75) x 3"},
        // Empty: the language text, here missing, so its key.
        {canteen.get(), 1, nullptr, 0, "Canteen (desc/stuff/filling_empty)"},
        {canteen.get(), 1, water.get(), 0, "Canteen (desc/stuff/filling_empty)"},
        {canteen.get(), 2, nullptr, 10, "Canteen (desc/stuff/filling_empty) x 2"},
    };
    for (const auto& c : cases) {
        const Inventory::eItem item(eStuffObject(c.stuff, c.amount, c.filling, c.fillingAmount));
        EXPECT_EQ(GameControl::GetItemHint(item), c.hint);
    }
}
