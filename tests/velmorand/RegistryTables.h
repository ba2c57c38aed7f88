// The named class registries as data: per registry its owner, the
// subsystem that owns it and its names in list order. Shared by the table
// test and the lookup benchmark.
#pragma once

namespace RegistryTables {

// Holds the expected contents of the class registries as constant rows, so that a check can
// compare a running program with plain text. Nothing here registers a class or runs code. A reader
// picks a row by its owner text, splits the packed names at each bar and looks those names up in
// the live registry. RegistriesTableTest.cpp does this with TableOf, Split and OwnNames, the last
// of which drops names that another module registers. The owner text is the only link between a
// row and the code that walks or searches its registry, so both sides must spell it alike.
struct eRegistryTable
{
    // The key of the row, compared as whole text with case and spaces counting. TableOf returns
    // the first row that matches, so a second row with the same owner would never be reached; with
    // no match it records a test failure and hands back row 0. The test also expects each owner in
    // exactly one of kWalked, kSearched and kWaiting, so a renamed owner must change there too,
    // and in kNamesOfOtherOwners if it has entries there.
    const char* owner;
    // Not a key, since several rows may share a number: the three interaction registries all carry
    // 11. The rows stand in ascending order of it, which keeps the registries of one subsystem
    // together. RegistriesTableTest.cpp never reads this field, so a wrong number here does not
    // make that test fail.
    int subsystem;
    // One string with a bar between names, which must not be null because Split builds a stream
    // from it. "health_level|seen|enemy_ratio|broken|in_action" splits into five names. Nothing is
    // trimmed, so a space beside a bar becomes part of the name, and two bars in a row give an
    // empty name that is counted and looked up like the others. A bar at the very end adds
    // nothing, and an empty string gives no names. Case must match the registered spelling where a
    // walked list is compared, even if the owner's own lookup ignores case.
    const char* names;
};

// Long lists are adjacent string literals that the compiler joins with nothing between them, so
// each continuation line starts with a bar. Without the one before "update_visibility_patch" the
// row would hold the single name "hideupdate_visibility_patch", and the total would drop by one.
// The test pins 34 rows and 650 names, so adding a row or a name means changing those numbers as
// well. Names must be distinct within a row but may recur across rows, as "airborne" does in the
// simulators, chassis and brains. Being inline, the array is one object shared by all sources that
// include the header.
inline constexpr eRegistryTable kRegistries[] = {
    {"DDA type names", 2,
     "string|eActorId|ePlayerId|eEventId|eMids|eTags|eStrings"},
    {"DDA functions", 2,
     "AniPlay|AniStop|Clone|bone_rotator/Watch|speaker/Switch|chassis/Gear|chassis/LinkState"},
    {"entity classes", 8,
     "entity|game_entity|actor|human|fx"},
    {"simulators", 9,
     "generic|grenade|pillar|airborne|water|human"},
    {"environment parameter sets", 10,
     "haze|light|shadow|sky|cloudsonwater|thunder|video_overlay|weather|wind"},
    {"interaction actions", 11,
     "volume|inactive|volumes|impulse|gravity|blastwave|fire|bullet_detonate|explosive|area|hide"
     "|update_visibility_patch|pillar_fall|pillar_up|fall_down|set_heater|burn|tags"
     "|constrain_velocity|change_obstacle|stat_notify|for_each_link|for_each_volume|land"
     "|kick_entity_manager|signal|remove_grass|explode_inventory|physics_work|with_linked_entity"
     "|link_grenade_to_nearest_human|break_window_in_hole|if|component|components|damage_report"
     "|take_off|stuff_detonate|spawn_human|die|health_damage_pierce|health_damage_blast"
     "|health_damage_count|health_damage_blow|health_damage_crush|chassis_work|weapon_work"
     "|crew_enable|kill_crew|clear_inventory|talk|attack_save|attack_load|able|throw_off"
     "|crew_throw_off|throw_on_ground|knockdown|reset_manual_control|kill_flags|drop_orders"
     "|movement_limit|movement_type|animate_place|auto_operatable|smoke|get_off|crew_emit|player"
     "|unlink_trailer|log|set|rtfunc|delay|delay_ex|delay_effect|kill_delay|call|inherited|con"
     "|spawn|delete|link_sound|start_sound|play_sound|stop_sound|with_effector|tear|view|bone"
     "|add_view|ani_stop|ani_play|ani_wind|ik_enable|set_skeleton|depend_on_wind|update_shadow"
     "|tex_mod|tex_morph|use_blend_tex|use_local_light|scale|rail_switch|rail_break"},
    {"interaction conditions", 11,
     "able|tagged|volume|material|volume_bone_level|volume_armored|component|bone|stuff|rand"
     "|move_forward|move_backward|turn_left|turn_right|min_energy|min_mass|min_speed|burned"
     "|effector|mine_effector|can_crush|name|terrain_pp|terrain_fx|sunlight|rain|velocity"
     "|effector_velocity|contact_velocity|altitude|air|under_water|water_level|dead|kill_flags"
     "|senseless|personage|operatable|inactive|linked|boarding|stuff_filled|stuff_activated"
     "|swimming|lying|work|broken|destroyed|hit_side|mined|fallen|user_control|user_squad"
     "|chassis|fogged|tex_mod|flora_regenerate|simulating|impregnable|place|crew_in_place"
     "|difficulty|true|false|explosive_amount"},
    {"interaction data kinds", 11,
     "volumes_queue|tex_morph"},
    {"entity extenders", 12,
     "bone_rotator|detail|light|map_point|spawn_point|mine|preview|railway|slicer|speaker|stuff"
     "|window|burning|grass|land|land_patch|land_patch_height|structure_bone|structure"
     "|enumerator|inventory|chassis_manager|shield|talk|vitality|cannon"},
    {"automatic extenders", 12,
     "detail|window"},
    {"inventory holders", 13,
     "armor|hand_left|hand_right|weapon"},
    {"item kind classes", 13,
     "item|weapon_throwing|weapon_bullet|weapon_bombing|weapon_flame|bullet|skin"},
    {"state-machine handlers", 14,
     "human|animal"},
    {"chassis", 15,
     "airborne|foot|human_carrier|railway|track|water|torpedo|wheel"},
    {"shooters", 16,
     "weapon_bombing|weapon_bullet|weapon_flame|weapon_throwing"},
    {"orders", 19,
     "eEmit|eLeave|eCustomActionOrder|eWait|eExamine|eCollect|eMoveToCover|eHideout|eBrainUpdate"
     "|eAttach|eFollowAnimation|eAdvance|ePlayAnimation|ePlayAnimations|eFsmRequest|eWeaponFire"
     "|eWeaponAimTarget|eWeaponWaitReady|eWeaponAimTrajectory|eWeaponPrepare|eAttackBySelector"
     "|eSuppressionFire|eCoverMove|eWeaponTake|eWeaponAiming|eLookAt|eAirAttack|eBindForBoard|eBindBone|eBindTight|eBindVolume"
     "|eBindPosition|eBindHand|eBoard|eMoveToPlace|eFight|eFortifySequence|eTakeItem"
     "|eWeaponPreload|eAimedShot|eAttackProximityCharge|eAttackBasic|eWeaponShot|eAttack|ePutOn"
     "|eMine|eMineSingle|eMineSequence|eDefuseSequence|eChargeMiner|eMineZone|eRotate|eMoveTask|eMove|eMoveSmooth"
     "|eMovementChange|eRepair|eHeal|eKitExchange|eSmartRepair|eAvoidGrenade|eComplexOrder"
     "|eAnimationCompleted|eCannonState|eResetWaypointOnly|eOrderTake|eOrderDrop|eNotifyState"},
    {"emit destinations", 19,
     "eEmitToPoint|eEmitOnSink|eEmitOnAttack|eEmitAndBurn|eEmitAndRepair|eEmitToWaypoint"},
    {"brains", 20,
     "actor|human|airborne|vehicle"},
    {"talk conditions", 20,
     "health_level|seen|enemy_ratio|broken|in_action"},
    {"behaviour roots and locations", 21,
     "soldier.cover_horizontal|soldier.cover_vertical|soldier.outdoors|civilian.outdoors_idle"
     "|soldier|civilian|animal|airborne|vehicle"},
    {"script-thread statements", 23,
     "if|while|switch|loop|delay|select"},
    {"special variables", 23,
     "players:count"},
    {"mission commands", 24,
     "actor_state|ables|air_state|emit|actor_to_cover|wait|actor_to_waypoint|player|actor_fire"
     "|actor_recon|air_attack|actor_component|animation|talk|action|mine|throw_off"
     "|follow_animation|manual_lock|delete|unlink|rt_function|effect|animate|entity_state|linker"
     "|board|placement|mine_state|inventory|music|sound|autoassign|extraspawn|mp_event|scenario"
     "|camera_follow_bone|timer|objective_progress|gameover|gamestatus|store_units|load_units"
     "|task|fog_mode|fog_in_zone|game_speed|reinforcement|event|trigger|set_i|spawn|environment"
     "|fade|set_clip|con|call|thread|waypoint|autosave|achievement|entity_manager"
     "|squad_to_waypoint|squad_state|squad_create|squad_dismiss|squad"},
    {"condition terms", 24,
     "camera|entities|near|crew|linked|see_enemy|see_actors|arrival|inventory|event|trigger|rand"
     "|signal|task|difficulty|cmp_i|mined|waypoint_canmove|side|mod"},
    {"material types", 27,
     "simple|vertex_color|blend|bump|envmap|morph|multiply|water|sky|gui.progress|gui.sepia"
     "|gui.grayscale|gui.minimap"},
    {"image readers", 28,
     ".bmp|.dds|.jpg|.png|.tga"},
    // "test": the developer's page that "ui_testPage" shows in place of "start".
    {"dialogs", 30,
     "dialog|gc_cp_front|gc_cp_main|gc_cp_minimap|gc_cp_unit|gc_cp_3|tip_dialog|console|desktop"
     "|hint|server_box|gameip_browser|zoneip_browser|key_browser|gc_unit_bar|gc_group_bar"
     "|gc_ammo_bar|gc_control1|gc_control2|gc_main_bar|gc_hint_view|gc_hint_scene|gc_human_bar"
     "|minimap|largemap|gc_minimap_bar|reinforcement_bar|gc_squad_mark|gc_vehicle_bar"
     "|inventory_exchange|inventory_stuffing|panel_crew|panel_human|panel_squad|panel_squads"
     "|panel_vehicle|damage_report|find_entity|map|message_history|map_control|objective_hint"
     "|objective_progress|objectives|paint_threats|game_speed_dialog|scenario|pause_hint"
     "|outofsync_hint|waiting_hint|slowdown_hint|slow_hint|notification_hint|scene_timer"
     "|shutter_dialog|talks|entity_view|entity_info|singleplayer|campaigns_list|create_user"
     "|credits|intro_video|scene_editor_io_progress_box|scene_load_game|main|game_menu|mainMulti"
     "|mainSingle|mission_loading|missions_list|options|options_audio|options_game|options_keys"
     "|options_mods|options_mp|options_video|load_game|save_game|start|dp_background|menu_page"
     "|fps_changer|text_scroller|mp_gs_cdkey|mp_gs_cdkey_box|mp_unit_info|test"},
    {"dialog-box states", 30,
     "dialog_box|select_box"},
    {"value editors", 30,
     "dda_value_editor|dda_value_editor_check|dda_value_editor_combo|dda_value_editor_set"
     "|dda_value_editor_input|dda_value_editor_slider"},
    {"item handlers", 30,
     "gih_player|gih_relation"},
    {"scene control objects", 31,
     "game_manager"},
    {"player actions", 31,
     "none|select|disable|move|rotate|cover|accelerate|cancel|drop|pour_in|pour_out|board|emit"
     "|enter|repair|collect|examine|care|injection|attach|detach|reinforce|throw_ap_grenade"
     "|throw_at_grenade|throw_sk_grenade|aimed_shot|bazooka_shot|suppression_fire|advance|attack"
     "|attack_ground|attack_melee|heal|call_ally|mine|barricade|barbwire|hedgehog"},
    {"custom action instructions", 31,
     "reserve_hands|unreserve_hands|take_item|free_hands|disable_action_restart|bind"
     "|place_on_bone|fsm_request|animation|animations|pour_animation|effect|effect_object"
     "|rail_check_free|check_jump_location|talk|pour_over|matchbox_fire|injection|undermine"
     "|plant|install|if"},
    {"command-panel controls", 32,
     "gc_cp_command_use|gc_cp_command_cancel|gc_cp_state_pose|gc_cp_state_fire|gc_cp_state_move"
     "|gc_cp_state_speed|gc_cp_state_cannon|gc_cp_squad_control|gc_cp_state_weapon"
     "|gc_cp_state_reload|gc_cp_state_attach|gc_cp_state_manual_control|gc_cp_state_inventory"
     "|gc_cp_state_objectives|gc_cp_state_message_history|gc_cp_state_map"
     "|gc_cp_state_map_control|gc_cp_leave_unit|gc_cp_game_menu|gc_cp_state_highlight_stuff"
     "|gc_cp_state_highlight_corpses|gc_cp_state_highlight_silhouettes|gc_cp_browse_attack"
     "|gc_cp_browse_useitem|gc_cp_browse_back|gc_cp_dummy"},
};

} // namespace RegistryTables
