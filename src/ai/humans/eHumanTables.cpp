/*
 * Builds lookup tables from constant texts and answers questions from them: animation names by
 * text, the class of a held item and the small item by tags, and the subset tag for a hold. All of
 * it lives in one static object whose registered flag each query checks first, so a query before
 * RegisterHumanTables or after ReleaseHumanTables is fatal. HeldItemClass and SmallItemIndex
 * produce the two numbers that SubsetFor takes. Those numbers are row positions in the text
 * arrays, so the order of the rows is part of the contract.
 */
#include "ai/humans/eHumanTables.h"

#include "ai/humans/eHumanAbilities.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eTags.h"

#include <array>
#include <unordered_map>

namespace Human {

namespace {

// Every name each operation of the handler plays, operation by operation;
// several operations play the same animation.
constexpr const char* kAnimationTexts[] = {
    // Standing idle (numbered variants of one idle).
    "stand_idle_empty_1", "stand_idle_strap_1", "stand_idle_empty_2", "stand_idle_empty_3",
    "stand_idle_empty_4", "stand_idle_strap_2", "stand_idle_strap_3", "stand_idle_strap_4",
    "stand_idle_1hand", "stand_smoke_1", "stand_smoke_2", "stand_smoke_3", "stand_look_around_gun",
    "stand_look_around_gun_1",
    // Repairing while squatting.
    "squat_repair_1", "squat_repair_2",
    // Bazooka while standing.
    "pose_stand_bazooka", "stand_take_bazooka", "stand_fire_bazooka", "stand_reload_bazooka",
    // Hits, falls and deaths.
    "corpse_drop", "pose_corpse", "pose_die_water", "stand_after_straight_hit",
    "stand_after_body-hit", "stand_after_hit", "stand_after_hit_1", "stand_die_drowin", "lie_kick",
    "lie_die_drowin", "lie_die",
    // Deaths in a trench and on the spot.
    "stand_die_trench_1", "stand_die_trench_2", "stand_die_trench_3", "stand_die_spot",
    "stand_die_spot_1",
    // Picking up and dropping.
    "stand_pick_2hand_begin", "stand_pick_2hand_end", "stand_pick_small_begin",
    "stand_pick_small_end", "lie_take_item_begin", "lie_take_item_end", "stand_drop_corpse",
    // Lying: moving, turning, taking, reloading and throwing.
    "lie_holdback_gun", "lie_holdback_pistol", "lie_from_stand", "lie_from_stand_1", "crawl_gun",
    "crawl", "lie_rotate_l45_gun", "lie_rotate_l45", "lie_rotate_r45_gun", "lie_rotate_r45",
    "lie_put_small", "lie_take_gun", "lie_take_mgun", "lie_take_pistol", "lie_take_small",
    "lie_reload_gun", "lie_reload_mgun", "lie_reload_bazooka", "lie_reload_pistol",
    "lie_reload_piat", "lie_throw_grenade_begin", "lie_throw_grenade_end",
    "lie_throw_grenade_1_begin", "lie_throw_grenade_1_end",
    // Looking out from a corner.
    "rlook_pistol", "llook_pistol", "rlook_stealth_pistol", "llook_stealth_pistol", "rlook_item",
    "llook_item", "rlook_stealth_item", "llook_stealth_item", "rlook_gun", "llook_gun",
    "rlook_stealth_gun", "llook_stealth_gun",
    // Throwing and peeping from a corner.
    "rlook_throw_item_begin", "rlook_throw_item_end", "llook_throw_item_begin",
    "llook_throw_item_end", "rlook_stealth_throw_item_begin", "rlook_stealth_throw_item_end",
    "llook_stealth_throw_item_begin", "llook_stealth_throw_item_end", "rlook_peep",
    "llook_peep_gun",
    // Standing and sniping poses.
    "pose_stand_strap_1", "pose_stand_empty_1", "pose_stand_bazooka", "pose_stand_1hand",
    "pose_stand_2hand", "pose_stand_corpse", "pose_stand_flag", "pose_stand_down",
    "pose_watch_binocular", "pose_stand_look_around_gun", "pose_stand_look_around_gun_1",
    "pose_stand_gun_aside", "pose_stand_gun_aside_1", "pose_stand_gun_aside_2", "pose_snipe_pistol",
    "pose_stand_gun_down", "pose_snipe_gun", "pose_stand_pistol_up", "pose_stand_fire_gun_up_old",
    "pose_stand_fire_mgun_up_old",
    // Firing while standing, a pose and a shot for each aim (up, down) and weapon group, with numbered variants.
    "pose_stand_fire_gun_up", "pose_stand_fire_gun_down", "stand_fire_gun_up",
    "stand_fire_gun_down", "pose_stand_fire_gun_up_1", "pose_stand_fire_gun_down_1",
    "stand_fire_gun_up_1", "stand_fire_gun_down_1", "pose_stand_assault-fire_gun_up",
    "pose_stand_assault-fire_gun_down", "stand_assault-fire_gun_up", "stand_assault-fire_gun_down",
    "pose_stand_assault-fire_gun_up_1", "pose_stand_assault-fire_gun_down_1",
    "stand_assault-fire_gun_up_1", "stand_assault-fire_gun_down_1", "pose_stand_fire_mgun_down",
    "pose_stand_fire_mgun_up", "stand_fire_mgun_down", "stand_fire_mgun_up",
    "pose_stand_fire_mgun_down_1", "pose_stand_fire_mgun_up_1", "stand_fire_mgun_down_1",
    "stand_fire_mgun_up_1", "pose_stand_assault-fire_rifle_down",
    "pose_stand_assault-fire_rifle_up", "stand_assault-fire_rifle_up",
    "stand_assault-fire_rifle_down", "pose_stand_fire_rifle_up", "pose_stand_fire_rifle_down",
    "stand_fire_rifle_up", "stand_fire_rifle_down", "pose_stand_fire_pistol_up",
    "pose_stand_fire_pistol_down", "stand_fire_pistol_up", "stand_fire_pistol_down",
    "pose_stand_fire_pistol_down_1", "pose_stand_fire_pistol_up_1", "stand_fire_pistol_down_1",
    "stand_fire_pistol_up_1", "pose_stand_fire_pistol_down_2", "pose_stand_fire_pistol_up_2",
    "stand_fire_pistol_down_2", "stand_fire_pistol_up_2",
    // Squatting poses and fire.
    "pose_squat_empty", "pose_squat_bazooka", "pose_squat_fire_gun", "pose_squat_watch_binocular",
    "squat_fire_gun", "squat_fire_bazooka", "pose_squat_assault-fire_gun", "squat_assault-fire_gun",
    "pose_squat_fire_rifle", "squat_fire_rifle", "pose_squat_assault-fire_rifle",
    "squat_assault-fire_rifle", "pose_squat_fire_pistol", "squat_fire_pistol",
    "pose_squat_fire_pistol_1", "squat_fire_pistol_1",
    // Lying poses and fire.
    "pose_lie_empty", "pose_lie_pistol", "pose_lie_gun", "pose_lie_mgun", "pose_lie_bazooka",
    "pose_lie_watch_binocular", "lie_fire_gun", "lie_fire_mgun", "lie_fire_pistol",
    "lie_fire_bazooka",
    // Holding back and taking cover.
    "stand_holdback_mgun_up", "stand_holdback_gun_up", "stand_holdback_pistol_up",
    "cover_from_stand_empty", "cover_from_snipe_gun",
    // Standing: holding back, taking, putting away, reloading and firing.
    "stand_holdback_mgun_up", "stand_holdback_gun_up", "stand_holdback_pistol_up",
    "stand_put_small", "stand_take_gun_up", "stand_take_mgun_up", "stand_take_small",
    "stand_take_pistol_up_begin", "stand_take_pistol_up_end", "stand_reload_gun",
    "stand_reload_mgun", "stand_reload_pistol", "stand_reload_piat", "stand_fire_pistol",
    "stand_fire_gun_up_old", "stand_fire_mgun_up_old",
    // Squatting: holding back, reloading, taking, throwing, changing pose, hiding and self-treatment.
    "squat_holdback_gun", "squat_holdback_pistol", "squat_reload_pistol", "squat_reload_gun",
    "squat_reload_bazooka", "squat_reload_piat", "squat_take_bazooka", "squat_take_gun",
    "squat_take_pistol", "squat_take_small", "squat_put_small", "squat_throw_small_begin",
    "squat_throw_grenade_begin", "squat_throw_grenade_1_begin", "squat_throw_knife_begin",
    "squat_throw_small_end", "squat_throw_grenade_end", "squat_throw_grenade_1_end",
    "squat_throw_knife_end", "squat_from_stand_gun", "squat_from_stand_empty",
    "squat_from_stand_bazooka", "lie_from_squat_gun", "lie_from_squat_pistol",
    "lie_from_squat_mgun", "lie_from_squat_empty", "squat_hide", "squat_self-treatment_hand",
    "squat_self-treatment_hand_begin", "squat_self-treatment_hand_end", "squat_self-treatment_head",
    "squat_self-treatment_head_begin", "squat_self-treatment_head_end", "squat_self-treatment_leg",
    "squat_self-treatment_leg_begin", "squat_self-treatment_leg_end",
    // Throwing while standing (begin and end).
    "stand_throw_small_begin", "stand_throw_grenade_1_begin", "stand_throw-side_grenade_begin",
    "stand_throw_grenade_2_begin", "stand_throw_grenade_begin", "stand_throw_1hand_begin",
    "stand_front_throw_knife_1_begin", "stand_back_throw_knife_begin", "stand_throw_small_end",
    "stand_throw_grenade_1_end", "stand_throw-side_grenade_end", "stand_throw_grenade_2_end",
    "stand_throw_grenade_end", "stand_throw_1hand_end", "stand_front_throw_knife_1_end",
    "stand_back_throw_knife_end",
    // Taking and holding back with the weapon down, walking and running down, grenade alerts.
    "stand_take_mgun_down", "stand_take_gun_down", "stand_pick_2hand_end", "stand_pick_small_end",
    "stand_pick_2hand_begin", "stand_pick_small_begin", "stand_holdback_mgun_down",
    "stand_holdback_gun_down", "stand_holdback_pistol_down", "walk_down", "run_down",
    "walk_gun_down", "lie_grenade_alert", "cover_grenade_alert_left",
    "cover_grenade_alert_left_gun", "cover_grenade_alert_right_gun",
    // Stepping aside.
    "stand_step_aside_right", "stand_step_aside_left", "stand_step_aside_right_gun",
    "stand_step_aside_left_gun", "pose_step_aside_right", "pose_step_aside_left",
    "pose_step_aside_right_gun", "pose_step_aside_left_gun",
    // Swimming and changes of pose.
    "swim_from_stand_empty", "swim_from_stand_gun", "swim_on_the_spot_empty", "swim_gun",
    "swim_fast_empty", "swim_empty", "squat_from_stand_empty", "lie_from_squat_gun",
    "lie_from_squat_mgun", "lie_from_squat_empty", "lie_from_squat_pistol",
    // Running and walking.
    "pose_stand_bazooka", "run_fast_down", "run_fast_empty_up", "run_fast_strap_up",
    "run_fast_gun_rhand_up", "run_fast_gun_up", "run_slow_empty_up", "run_slow_down",
    "run_slow_strap_up", "run_slow_down_1", "run_slow_gun_up", "run_bow_gun_tocover_up",
    "run_bow_gun_tocover_down", "run_bow_gun_up", "run_bow_gun_down", "run_bow_tocover_up",
    "run_bow_tocover_down", "run_empty_up", "run_down", "run_strap_up", "run_gun_up", "walk_1hand",
    "walk_2hand", "walk_corpse", "walk_strap_up", "walk_empty_up", "walk_down", "walk_gun_up",
    "run_flag_up", "run_flag_down", "walk_spot_gun_down", "walk_spot_gun_up", "walk_spot_gun_up_1",
    "walk_spot_gun_down_1", "walk_spot_gun_up_2", "walk_spot_gun_down_2", "walk_spot_gun_belt_down",
    "walk_spot_gun_belt_up", "walk_spot_gun_half-mast_down", "walk_spot_gun_half-mast_up",
    "walk_spot_mgun_down", "walk_spot_mgun_up", "walk_spot_pistol_down", "walk_spot_pistol_up",
};

// One class of held item as plain text; tags are made from it only at registration.
struct eHeldRow
{
    const char* first;
    // Null when the first tag alone decides; the registration turns that into an empty tag.
    const char* second;
};

// The row position is the class number, and SubsetFor has the numbers written into its conditions,
// so inserting or moving a row means changing that function too. Rows are tried from the top: an
// item with "weapon", "mgun" and "rifle" gets class 2, not 4.
constexpr eHeldRow kHeldRows[kHeldItemClasses] = {
    {"nothing", nullptr},       {"rocketlauncher", "weapon"}, {"mgun", "weapon"},
    {"smg", "weapon"},          {"rifle", "weapon"},          {"pistol", "weapon"},
    {"flame_thrower", "weapon"}, {"smallitemin1hand", nullptr}, {"itemin1hand", nullptr},
    {"itemin2hands", nullptr},  {"human", nullptr},           {"flag", nullptr},
};

// The position is the small-item index. Entry 0 must stay "nothing", because SmallItemIndex also
// answers 0 when no tag matches and SubsetFor reads 0 as no small item.
constexpr const char* kSmallTexts[kSmallItems] = {"nothing", "grenade", "knife", "chicken", "axe", "binocular"};

struct eTables
{
    std::vector<eTag> animations;
    // Maps a text to a position in animations, not to a pointer, so the vector may reallocate
    // while the registration fills it.
    std::unordered_map<std::string, size_t> byText;
    // Column 0 is the tag an item must carry, column 1 the second one, or an empty tag when the
    // row asks for no more.
    std::array<std::array<eTag, 2>, kHeldItemClasses> held;
    std::array<eTag, kSmallItems> small;
    eTag subsetDefault, subsetWeapon, subsetBazooka, subsetItem;
    // Raised at the start of the registration and lowered at the end of the release;
    // CheckRegistered looks at nothing else.
    bool registered = false;
};
// The tags in here are given up by ReleaseHumanTables, so they need not wait for static
// destruction, whose order across source files is not defined.
eTables g_tables;

// Declared noreturn, so the fatal error must not come back; returning from here would be undefined
// behaviour.
[[noreturn]] void NotRegistered()
{
    Core::RaiseFatalError("eHumanTables", __LINE__, "The human tables are not registered");
}

// Makes a wrong start-up or shutdown order visible. Without it an animation lookup on empty tables
// would simply find nothing and look like an unknown name.
void CheckRegistered()
{
    if (!g_tables.registered)
        NotRegistered();
}

} // namespace

// Hands out the table itself, not a copy. The release clears it, so neither the reference nor one
// to an element may be used after ReleaseHumanTables.
const std::vector<eTag>& AnimationNames()
{
    CheckRegistered();
    return g_tables.animations;
}

const eTag& AnimationName(const char* text)
{
    CheckRegistered();
    // Null is searched as an empty text, since building the std::string key from a null pointer is
    // undefined.
    const auto found = g_tables.byText.find(text ? text : "");
    // The map yields the position and the vector the tag, which is why the registration has to
    // grow both together.
    return found == g_tables.byText.end() ? eTag::Empty() : g_tables.animations[found->second];
}

// Tries the rows from the top and returns the first that fits. An item tagged "weapon" and "rifle"
// passes rows 0 to 3 and gives 4; with "rifle" alone row 4 fails on its second tag, no other row
// fits and the answer is 0.
int HeldItemClass(const eTags& tags)
{
    CheckRegistered();
    for (int row = 0; row < kHeldItemClasses; ++row) {
        const auto& pair = g_tables.held[size_t(row)];
        // The test for an empty second tag comes first, so Contains is asked about column 1 only
        // when the row really has a second condition.
        if (tags.Contains(pair[0]) && (pair[1].IsEmpty() || tags.Contains(pair[1])))
            return row;
    }
    // The same number as a match on row 0, so the caller cannot tell an unmatched item from one
    // tagged "nothing".
    return 0;
}

// Scans in table order, not in the order of the item's tags: with both "knife" and "axe" present
// the answer is 2, the lower index.
int SmallItemIndex(const eTags& tags)
{
    CheckRegistered();
    for (int index = 0; index < kSmallItems; ++index)
        if (tags.Contains(g_tables.small[size_t(index)]))
            return index;
    return 0;
}

// Reduces the class to one of four tags; the small item matters for classes 0 and 7 only. Class 7
// with index 0 gives "default", class 7 with index 1 "with_weapon", and class 9 "with_item"
// whatever the index.
const eTag& SubsetFor(int heldClass, int smallItem)
{
    CheckRegistered();
    // Class 0 is "nothing" and class 7 "smallitemin1hand". Any index other than 0 selects the
    // weapon subset, so a binocular (5) does as well as a grenade (1).
    if (heldClass == 0 || heldClass == 7)
        return smallItem == 0 ? g_tables.subsetDefault : g_tables.subsetWeapon;
    // Class 1, "rocketlauncher", has a subset of its own although its row asks for the "weapon"
    // tag like the rows after it.
    if (heldClass == 1)
        return g_tables.subsetBazooka;
    // The rows from "mgun" to "flame_thrower".
    if (heldClass >= 2 && heldClass <= 6)
        return g_tables.subsetWeapon;
    // Classes 8 to 11, which include "human" and "flag". The upper bound follows kHeldItemClasses,
    // so a row appended to the table lands here without further change.
    if (heldClass >= 8 && heldClass < kHeldItemClasses)
        return g_tables.subsetItem;
    // Reached for a negative class or for 12 and above. No return follows, so the function depends
    // on this call not coming back.
    Core::RaiseFatalErrorFormat("eHumanTables", __LINE__, Core::format("Held-item class %1% is out of range") % heldClass);
}

// Column 1 may legitimately come back empty: class 7 has no second text, so its column 1 is an
// empty tag.
const eTag& HeldItemTag(int heldClass, int column)
{
    CheckRegistered();
    // Tested before the access, because the subscript of std::array checks nothing itself.
    if (heldClass < 0 || heldClass >= kHeldItemClasses || column < 0 || column > 1)
        Core::RaiseFatalErrorFormat("eHumanTables", __LINE__, Core::format("Held-item class %1% is out of range") % heldClass);
    return g_tables.held[size_t(heldClass)][size_t(column)];
}

// The way back from SmallItemIndex: index 5 gives the "binocular" tag.
const eTag& SmallItemTag(int index)
{
    CheckRegistered();
    if (index < 0 || index >= kSmallItems)
        Core::RaiseFatalErrorFormat("eHumanTables", __LINE__, Core::format("Small item %1% is out of range") % index);
    return g_tables.small[size_t(index)];
}

// Does its work once: a second call leaves at the flag, so the names are not added again and the
// ability kinds are not registered twice. After a release it builds everything anew.
void RegisterHumanTables()
{
    if (g_tables.registered)
        return;
    // Raised before the tables are filled, so queries made while RegisterAbilityKinds runs below
    // already pass the check.
    g_tables.registered = true;
    for (const char* text : kAnimationTexts) {
        // The text list repeats itself, for instance "pose_stand_bazooka" stands in it three
        // times. Only the first occurrence gets a slot, which keeps the names distinct and in
        // order of first mention.
        if (g_tables.byText.count(text))
            continue;
        // The size before the push is the position the new tag is about to take, so this line must
        // stay ahead of emplace_back. The first text maps to 0, the second to 1.
        g_tables.byText.emplace(text, g_tables.animations.size());
        g_tables.animations.emplace_back(text);
    }
    for (int row = 0; row < kHeldItemClasses; ++row) {
        g_tables.held[size_t(row)][0] = eTag(kHeldRows[row].first);
        // A row without a second text gets a default tag, which HeldItemClass reads as no second
        // condition; the null pointer never reaches the text constructor.
        g_tables.held[size_t(row)][1] = kHeldRows[row].second ? eTag(kHeldRows[row].second) : eTag();
    }
    for (int index = 0; index < kSmallItems; ++index)
        g_tables.small[size_t(index)] = eTag(kSmallTexts[index]);
    // These four tags are the only answers SubsetFor can give.
    g_tables.subsetDefault = eTag("default");
    g_tables.subsetWeapon = eTag("with_weapon");
    g_tables.subsetBazooka = eTag("with_bazooka");
    g_tables.subsetItem = eTag("with_item");
    // Comes last, when the tables above are complete and can already be queried.
    RegisterAbilityKinds();
}

// Undoes the registration, after which RegisterHumanTables may be called again. References
// obtained from the queries must be out of use by now, since the vectors are cleared and the tags
// overwritten.
void ReleaseHumanTables()
{
    // Last built, first released.
    ReleaseAbilityKinds();
    // The static object lives on after this call, so its tags are overwritten with empty ones
    // instead of being destroyed.
    g_tables.subsetItem = g_tables.subsetBazooka = g_tables.subsetWeapon = g_tables.subsetDefault = eTag();
    for (eTag& tag : g_tables.small)
        tag = eTag();
    for (auto& row : g_tables.held)
        row[0] = row[1] = eTag();
    // The positions go before the vector they point into.
    g_tables.byText.clear();
    g_tables.animations.clear();
    // From here on a query is fatal again and the next registration is no longer skipped.
    g_tables.registered = false;
}

} // namespace Human
