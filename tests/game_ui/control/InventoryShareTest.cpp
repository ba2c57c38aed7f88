// Sharing a stack out among squad mates: each portion goes to the mate who
// scores best for it at that moment (the first listed on ties), what a mate
// was given lowers his score for the next portion, and a mate given a hand
// weapon takes no second one.
#include "game_ui/control/eInventoryCommand.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eStuffWeapon.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Interface::eShareRow;

std::unique_ptr<eStuff> Kind(const char* tags)
{
    auto stuff = std::make_unique<eStuff>();
    stuff->allTags.Parse(tags, ' ');
    return stuff;
}

std::unique_ptr<eStuffWeapon> Weapon(const char* tags, const char* filling)
{
    auto stuff = std::make_unique<eStuffWeapon>();
    stuff->allTags.Parse(tags, ' ');
    stuff->filling.Parse(filling, ' ');
    return stuff;
}

// The receivers in table order, their names standing for their entities.
struct eSquadBoxes
{
    std::vector<std::string> names;
    std::vector<eShareRow> rows;
    void Add(const char* name, std::vector<eShareRow::eHeld> items)
    {
        names.push_back(name);
        eShareRow row;
        row.receiver = reinterpret_cast<eGameEntity*>(uintptr_t(names.size()));
        row.items = std::move(items);
        rows.push_back(std::move(row));
    }
    std::string NameOf(const eShareRow& row) const { return names[size_t(uintptr_t(row.receiver)) - 1]; }
    // The give step as the exchange runs it: the best row takes the portion.
    std::string Give(eStuff& portion, int32_t amount)
    {
        std::vector<eShareRow*> ranked = Interface::RankForPortion(rows, portion);
        if (ranked.empty())
            return "nobody";
        ranked.front()->items.push_back({&portion, amount});
        if (Interface::ClassifyForSharing(portion) == Interface::ShareHandWeapon)
            ranked.front()->gotWeapon = true;
        return NameOf(*ranked.front());
    }
};

} // namespace

TEST(InventoryShare, ItemKindsFallInTheirClassesByTheirTags)
{
    const struct
    {
        const char* tags;
        Interface::eShareClass kind;
    } cases[] = {
        {"bandage", Interface::ShareBandage},
        {"missile grenade", Interface::ShareMissile},
        {"ammo bullet", Interface::ShareGunAmmo},
        {"ammo rocketlauncher", Interface::ShareGunAmmo},
        {"ammo", Interface::ShareNone},
        {"mine at", Interface::ShareMine},
        {"weapon to_hand rifle", Interface::ShareHandWeapon},
        {"weapon", Interface::ShareNone},
        {"fortification", Interface::ShareFortification},
        {"food", Interface::ShareNone},
    };
    for (const auto& test : cases)
        EXPECT_EQ(Interface::ClassifyForSharing(*Kind(test.tags)), test.kind) << test.tags;
}

// 60 cartridges in portions of 20 dropped on a rifleman of a four-man
// squad: the riflemen without cartridges score 10 (a weapon takes them),
// the one with cartridges 9, the gunner whose weapon does not take them 0.
TEST(InventoryShare, PortionsGoToTheBestMateAtThatMomentAndTiesToTheFirstListed)
{
    auto rifle = Weapon("weapon to_hand rifle", "rifle_ammo");
    auto smg = Weapon("weapon to_hand smg", "smg_ammo");
    auto cartridges = Kind("ammo bullet rifle_ammo");
    eSquadBoxes squad;
    squad.Add("target", {{rifle.get(), 1}});
    squad.Add("loaded", {{rifle.get(), 1}, {cartridges.get(), 20}});
    squad.Add("gunner", {{smg.get(), 1}});
    squad.Add("rifleman", {{rifle.get(), 1}});

    EXPECT_EQ(squad.Give(*cartridges, 20), "target") << "ties with the rifleman: the target is listed first";
    EXPECT_EQ(squad.Give(*cartridges, 20), "rifleman") << "the target's share lowered his score";
    EXPECT_EQ(squad.Give(*cartridges, 20), "target") << "three at 9: the first listed";
    EXPECT_EQ(squad.rows[2].score, 0) << "the gunner's weapon takes no such cartridges";
}

// A rifle goes to the one mate without a rifle-class hand weapon; the
// second rifle of the same command finds nobody.
TEST(InventoryShare, AHandWeaponGoesToAMateWithoutOneOfItsKindAndOnlyOnce)
{
    auto rifle = Weapon("weapon to_hand rifle", "rifle_ammo");
    auto smg = Weapon("weapon to_hand smg", "smg_ammo");
    auto pistolless = Kind("bandage");
    eSquadBoxes squad;
    squad.Add("target", {{rifle.get(), 1}});
    squad.Add("gunner", {{smg.get(), 1}});
    squad.Add("medic", {{pistolless.get(), 3}});
    EXPECT_EQ(squad.Give(*rifle, 1), "gunner") << "his hand weapon is no rifle; the medic is listed after him";
    EXPECT_EQ(squad.Give(*rifle, 1), "medic") << "the gunner got his one weapon";
    EXPECT_EQ(squad.Give(*rifle, 1), "nobody");
}

TEST(InventoryShare, BandagesMinesAndMissilesGoWhereFewestAre)
{
    auto bandage = Kind("bandage");
    auto mineAt = Kind("mine at");
    auto mineAp = Kind("mine ap");
    auto grenade = Kind("missile fg grenade");
    auto smoke = Kind("missile smoke");
    eSquadBoxes squad;
    squad.Add("target", {{bandage.get(), 4}, {mineAp.get(), 3}, {grenade.get(), 2}});
    squad.Add("mate", {{bandage.get(), 2}, {mineAt.get(), 5}, {smoke.get(), 6}});
    EXPECT_EQ(squad.Give(*bandage, 1), "mate");
    EXPECT_EQ(squad.Give(*mineAt, 1), "target") << "only anti-tank mines count against an anti-tank mine";
    EXPECT_EQ(squad.Give(*mineAp, 1), "mate");
    EXPECT_EQ(squad.Give(*grenade, 1), "mate") << "only missiles with its own fg tag count";
}

// A block below 1 would split forever: it counts as the whole stack.
TEST(InventoryShare, AStackSplitsIntoBlocksTheLastTakingTheRest)
{
    const struct
    {
        int32_t total, block;
        std::vector<int32_t> portions;
    } cases[] = {
        {60, 20, {20, 20, 20}},
        {50, 20, {20, 20, 10}},
        {5, 20, {5}},
        {30, 1, std::vector<int32_t>(30, 1)},
        {30, 0, {30}},
        {30, -4, {30}},
        {0, 20, {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(Interface::SplitIntoPortions(test.total, test.block), test.portions)
            << test.total << " by " << test.block;
}
