// The keyword lists of the structured-text readers as data: per list its
// owner and its words as "id Name|id Name|..." in id order, grouped as the
// readers' subsystems are; and the words some lists keep beyond their table
// for saved games. Shared by the table test and the lookup benchmark.
#pragma once

namespace KeywordTables {

// One keyword list as two string literals. Holding only pointers lets the arrays below be
// constexpr, so they exist before any start-up code runs and can be compared with lists that are
// registered later. The same type serves the main tables and the saved-state additions, which is
// why one search function can look through either. The text is not split into ids and names here:
// the test's Parse does that, and its checks see to the rules that the compiler cannot enforce.
struct eKeywordTable
{
    // The key by which a table is found. It is compared as text with case counting, and must be
    // the same in the tables, in the additions and in the test's groups of built and waiting
    // lists. Some owners are spelled like class names and others are plain words, such as "squads"
    // or "page locations"; either way it is only a label. It has to be unique within kTables,
    // because a search returns the first match and the test compares the number of distinct owners
    // with the number of tables.
    const char* owner;
    // Each item is a decimal id, one blank and the name, with a bar between items. Long lists are
    // split into adjacent literals, which the compiler joins without adding anything, so each
    // piece except the last must end with its bar. If the bar after "41 Position" were lost before
    // "42 Orientation", the joined text would read "41 Position42 Orientation" and parse as the
    // single id 41 with the name "Position42 Orientation". Word 42 would be gone, and the total
    // that the test keeps would be one short.
    const char* keywords;
};

// Within a table ids rise strictly and names differ even when case is ignored. Gaps are kept and
// not closed up: the boarder list has no 283 and the unmasking rules no 247. Ids are unique only
// inside their list, so 109 is Grass, Heightmap and Place under three owners. Spelling counts, as
// writers reproduce it: "PrepareTime" and "throw_off" each stay as they are. A new table or word
// also changes the totals in the test, and a new owner needs a place in one of its two groups.
inline constexpr eKeywordTable kTables[] = {
    {"scene fader", "51 State|52 Start|53 Duration|54 Color"},
    {"eScene",
     "315 Environment|316 Azimuth|317 MapOrientation|318 Entity|319 Human|320 Clip|321 Clips|"
     "322 ClipForAll|323 Helpers|324 Land|325 Covers|326 Players|327 User|328 Link|329 LinkTrailer|"
     "330 Inventory|331 Slicer|332 Tags|333 Bullets|334 ParticleManager|335 Music|336 CurrentObjective|"
     "337 Timer|338 Quant|339 Brain|340 Sensor|341 GameProgress|342 Damages|343 Squads|344 Control|"
     "345 Submission|346 Threads|347 Camera|348 Fog|349 To|350 EntityManager|351 MessageHistory|"
     "352 Statistics|353 Fader|354 ObjectiveProgress"},
    {"generic game-entity volume",
     "32 Thickness|33 Hollow|34 Front|35 Rear|36 Left|37 Right|38 Top|39 Bottom|40 Bone|41 Position|"
     "42 Orientation|43 Matrix34|44 Cylinder|45 Box|46 Sphere|47 Polyhedron|48 Tags|49 Component|"
     "50 Density|51 Material"},
    {"collider profiles",
     "40 CanPush|41 CanPushBroken|42 ColliderId|43 CollideWith|44 UseRamVolume|45 NoContactWith|"
     "46 NoContactsAtAll|47 RejectColliderByVolume|48 PointCollider|49 NoCollideForStable|50 Blocking|"
     "51 Speed|52 Penetration"},
    {"eFXEntity", "90 Sound|91 Fire|92 FromFxEditor"},
    {"eGameEntity",
     "131 Body|132 Obstacle|133 Sensible|134 Area|135 AreaDisable|136 DisableObstacles|137 Proper|"
     "138 Permit|139 Tag|140 Tags|141 Particle|142 Static|143 Move|144 Rotate|145 Mass|146 Simulation|"
     "147 SimulatorId|148 Velocity|149 Able|150 DisableLinked|151 State|152 ObstacleId|153 Collider|"
     "154 Props|155 PillarFallen|156 Volume|157 Armor|158 Placer|159 Boarder|160 Extender|"
     "161 Interaction|162 Explosive|163 Impregnability|164 HearingBias|165 DefaultMaterial|"
     "166 Discovered|167 Examined"},
    {"eEntity",
     "159 Manager|160 Skeleton|161 SkeletonSrc|162 Bone|163 TexMod|164 SpriteView|165 LightView|"
     "166 ParticleView|167 DecalView|168 Constrain|169 none|170 ground|171 zero|172 water|173 surface|"
     "174 Position|175 Orientation|176 Turn|177 NoCastShadows|178 NoGetShadows|179 SpawnedInFog|"
     "180 UseDecal|181 DecalOrder|182 UseShadow|183 Opacity|184 StoreAble|185 Fogable|186 TexMods|"
     "187 xform|188 zl|189 zw|190 y|191 scale|192 ForceQuantable|193 NoGroupMesh|194 Color|"
     "195 ZClipVisibility|196 LODClass|197 Saturation|198 IgnoreSaturation"},
    {"Entity::eManager",
     "329 Group|330 Actor|331 GameEntity|332 Dead|333 Remove|334 Instant|335 Bury|336 Dissolve|"
     "337 Entity|338 Tag|339 Limit|340 Stuff|341 DeadVehicles|342 Enabled|343 CountScale"},
    {"eSkeleton", "359 BoneSave|360 WorkingViews|361 ViewVolume|362 Center|363 Extent|364 TexMods"},
    {"Entity::ePlacer",
     "109 Place|110 State|111 LinkBone|112 HandleBone|113 Group|114 Broken|115 TurnOff|116 Sensor|"
     "117 Shadow|118 Visible|119 Targetable|120 Entity|121 Unlinked|122 Attach|123 Obstacle|124 Auto|"
     "125 Enable|126 Disable|127 External|128 Visor|129 UseVision|130 Worker|131 Flexible|132 Crew|"
     "133 NoCollectWhenSpawn|134 NoCollect|135 Stealth|136 Remove|137 Pose|138 OpenForCrush"},
    {"Entity::eBoarder",
     "261 Link|262 Node|263 Place|264 Door|265 Attach|266 Anm|267 Forward|268 Reverse|269 Begin|"
     "270 Loop|271 End|272 Base|273 Speed|274 Queue|275 PutOn|276 PutOff|277 LinkEnd|278 LinkBegin|"
     "279 Chain|280 fix_orientation|281 rotate|282 auto_release_time|284 Walker|285 State|286 Actor|"
     "287 Selected|288 From|289 Next|290 To|291 Edge|292 OnExit|293 Animating|294 Alpha|295 ChainDoor"},
    {"interaction info", "132 Name|133 Position|134 Direction|135 Normal|136 Volume|137 Component|138 Stuff"},
    {"interaction data of a game entity", "313 Flags|314 Effects|315 Calls|316 Info|317 Datas"},
    {"Entity::eLandExtender", "54 On|55 UpdateEntities"},
    {"Entity::eSpeakerExtender", "71 On|72 Loop|73 CycleTime|74 RecoveryTime|75 SoundName|76 SignalDepend"},
    {"Entity::eLandGrassExtender", "109 Grass"},
    {"Entity::eLandHeightmapExtender", "109 Heightmap"},
    {"Entity::eStuffExtender", "133 Item|134 Activator|135 Preparation"},
    {"Entity::eMineExtender", "205 Time|206 Mined|207 Defused|208 Miner|209 Seeners"},
    {"Entity::eRailway", "325 ActivePath|326 LinkPoint|327 Path|328 Broken"},
    {"Entity::eLandPatchExtender", "494 RandomRotate|495 AlignEnabled|496 AlignStacked|497 AlignVolumes|498 TerrainType|499 NoNormals"},
    {"Entity::eBurning", "534 State|535 Item|536 Heater|537 Burned"},
    {"Actor::eVitalityExtender", "652 Dead|653 Dying|654 Energy|655 Health"},
    {"damage materials",
     "11 Ricochet|12 Chance|13 Angle|14 GravityScale|15 VelocityDumping|16 Physics|17 Friction|"
     "18 Restitution|19 Damage|20 Wound|21 Radius|22 Stage|23 Range|24 Scale|25 Calibre|26 Durability|"
     "27 Pierce|28 Blast|29 SteelEquivalent"},
    {"Stuff::eThrowable", "26 Range|27 StartAngle|28 ConstantSpeed|29 Spreading"},
    {"Inventory::eHolder", "43 Mask"},
    {"Damage::eEffect", "53 Attack|54 Position"},
    {"Inventory::eHolderArmor", "89 Bone|90 Volumes|91 PierceAbsorb|92 HeatDamping"},
    {"Stuff::eSpecial", "89 PrepareTime|90 PrepareCursor|91 Mode|92 Aim|93 Detonate"},
    {"eStuff",
     "153 Tag|154 Mass|155 Desc|156 Entity|157 Inventory|158 link_bone|159 handle_bone|160 NoView|"
     "161 Angles|162 Distance|163 Size|164 Weight|165 Block|166 Fsm|167 Filling|168 FillingVisible|"
     "169 Preloaded|170 Empty|171 Standart|172 Special|173 Throw|174 Damage|175 Add|"
     "176 PossibleDamageRadius"},
    {"Damage::eEffectFire", "199 LastFollowPosition|200 Timer"},
    {"Stuff::eSpecial_Weapon", "372 damage|373 accuracy|374 throw_off|375 throw_off_always"},
    {"game-entity armour",
     "391 Setting|392 Wounds|393 Disable_damage_acc|394 Whole_wound|395 Ray_cast_thickness|"
     "396 Thickness|397 Volumes|398 Threshold|399 Durability|400 Blast|401 Pierce|402 Value|403 Koef|"
     "404 Calibre"},
    {"Damage::eEffectBlastwave", "431 Hits|432 Volume"},
    {"Inventory::eBox", "706 item|707 size|708 weight|709 cell|710 user|711 clear"},
    {"Inventory::eOperation",
     "712 operation|713 phase|714 origin|715 destination|716 actor|717 claims|718 params|719 child|720 results|"
     "721 kept"},
    {"actor components", "42 RepairTimeLeft|43 State|44 RepairTime|45 Tags"},
    {"eActor",
     "86 PatherID|87 MID|88 Brain|89 Fsm|90 Sensor|91 Chassis|92 Player|93 MaskPlayer|94 Weaponry|"
     "95 Able|96 Component|97 CapturedByUser|98 AutoOperatable|99 ChassisManager|100 TargetClass|"
     "101 TargetSelector|102 Operatable"},
    {"Actor::eFsm",
     "145 state|146 priority|147 tag|148 transit|149 to|150 from|151 fromTagged|152 exit|153 start|"
     "154 request|155 interrupt|156 duration|157 subset|158 disable|159 enable|160 split|161 switch|"
     "162 link|163 condition"},
    {"squads",
     "277 Squad|278 Name|279 Id|280 UserId|281 Actors|282 Task|283 Move|284 MovePosition|285 Commander|"
     "286 Placer|287 Range|288 Min|289 Max|290 Radius|291 CommanderAhead|292 Auto|293 Waypoint|"
     "294 WaypointExecuted"},
    {"Actor::eChassis::eSwitchCondition", "75 Terrain|76 ExitFromWater"},
    {"Actor::eChassisFoot",
     "135 Run|136 Crawl|137 Swim|138 Slow|139 Normal|140 Fast|141 Walk|142 Sneak|143 Spot|144 Bow|"
     "145 Strafe|146 Forth|147 Back|148 Left|149 Right"},
    {"Actor::eChassis",
     "168 track|169 track_size|170 MovementMode|171 MovementModeLimit|172 MovementSpeed|173 Broken|"
     "174 Switch|175 DisableForward|176 DisableBackward|177 IgnorePatherBounds|178 Driver|"
     "179 DisableMoveWhileFiring"},
    {"Actor::eChassisHumanCarrier", "213 CarrierPlace|214 CarrierBone"},
    {"Actor::eChassisManager", "227 Chassis|228 ChassisManager|229 Current"},
    {"Actor::eTrack",
     "246 Bone|247 Step|248 View|249 Tracer|250 TextureAnimator|251 TextureScroller|252 Animation|"
     "253 Length"},
    {"Actor::eChassisWater", "345 WaterLine|346 CurWaterLine|347 SinkSpeed"},
    {"Actor::eChassisTorpedo", "627 MaxSpeed|628 Acceleration|629 Depth"},
    {"Actor::eChassisAirborne",
     "897 sideSlopeSpeed|898 maxSideSlope|899 maxElevationSpeed|900 elevationAcceleration|"
     "901 ignitionTime|902 onAirTurnRadius|903 AirborneMode|904 ZSpeed|905 Altitude|906 Slope|907 Turn"},
    {"Actor::eChassisRailway", "1078 Locomotive|1079 Links|1080 Gear|1081 Warmingup"},
    {"Actor::eChassisVehicle",
     "1215 Locomotion|1216 MaxSpeed|1217 MaxSpeedAtMaxTurn|1218 StartTime|1219 BrakeTime|1220 StopTime|"
     "1221 TurnRadius|1222 TurnTime|1223 TurnStart|1224 TurnStop|1225 Gears|1226 RearGears|"
     "1227 SteerOn|1228 SteerOff|1229 SplineRadius|1230 MaxSlope|1231 FallSlope|1232 FuelBag|1233 Fuel|"
     "1234 Rate|1235 Remain|1236 Volume|1237 Speed|1238 Slow|1239 Normal|1240 Fast|1241 CurrentSpeed|"
     "1242 CurrentGear|1243 CurrentGearDir|1244 CurrentTurnSpeed|1245 DontUseSlope|"
     "1246 GearSwitchDelay"},
    {"Actor::Weapon::eModifier",
     "24 SpreadRadius|25 SpreadXYRatio|26 SpreadYAdjust|27 SpreadPower|28 BurstAccuracy|"
     "29 BurstRecoveryTime|30 BurstSpreadDelta|31 BurstSpreadCount|32 BurstSpreadWidth|"
     "33 RadiusFunction|34 RadiusTable"},
    {"eStuffBullet", "43 DetonationThickness|44 Trace|45 Length|46 View|47 ApplyProjectile|48 Cumulative"},
    {"Actor::eWeaponry", "50 Place|51 State|52 Number|53 Current|54 ManualAccuracy|55 RestoreIKTime"},
    {"Actor::Weapon::ePlace",
     "78 Rotate|79 Foresight|80 Shooter|81 RestoreIKAfterAim|82 SequentialAim|83 Weapon|84 Ammo|"
     "85 LinkBone|86 LinkAnimation|87 Barrels|88 Gunner|89 Charger|90 Basic|91 Type|"
     "92 StationaryFiring|93 AccuracyByMotion|94 GunnerHold"},
    {"eStuffWeaponBullet",
     "124 Burst|125 Min|126 Noaiming|127 Short|128 Long|129 TraceFreq|130 Spreading|131 Speed|"
     "132 ProjectileDamage|133 ProjectileDamageClip|134 ProjectileDamageThreshold|"
     "135 ProjectileDamageTable|136 HealthDamage|137 HealthDamageClip|138 Curve|139 AimType|"
     "140 bullet_view|141 Calibre|142 DisableRicochet|143 RicochetDamageClip|144 RicochetEnergyDamping|"
     "145 ZeroingAccuracy|146 RangeKoef|147 OvermatchDamping|148 LockFireDistanceTime"},
    {"eStuffWeapon",
     "146 AimRange|147 MaxRange|148 Range|149 AimingTolerance|150 SpreadTolerance|151 Foresight|"
     "152 Automatic|153 States|154 Prepare|155 Reload|156 Unload|157 Fire|158 Aim|159 Can_Aim|"
     "160 Unprepare|161 FireSound|162 ReloadSound|163 RecoveryTime|164 RechargeTime|165 RelaxationTime|"
     "166 Gravity|167 Cursor|168 CursorReloading|169 AmmoLocked|170 Reactive|171 Parameters"},
    {"bullets in flight", "860 Owner|861 Position|862 Speed|863 Weapon|864 Params|865 Attacker|866 Distance"},
    {"Actor::eSensor",
     "118 visor|119 RememberTime|120 RecognizeTime|121 ThreatZone|122 AttackZone|123 InformRange|"
     "124 OperatableRequired|125 Subject|126 External|127 UnmaskProfile"},
    {"unmasking rules",
     "235 Profile|236 Rule|238 True|239 And|240 Or|241 Not|242 Skin|243 Item|244 Pose|245 Examine|"
     "246 Speed|248 Unmask|249 Instant|250 Range|251 Time"},
    {"scene cover base", "22 Sector|23 Name|24 Automatic|25 Off|26 Type|27 Position|28 Orientation|29 Priority"},
    {"path-planner profiles",
     "134 Profile|135 Network|136 LinearPath|137 Human|138 BattleCrusher|139 SkipImpregnable|"
     "140 Priority|141 Height|142 Terrain|143 Radius"},
    {"Actor::eCover", "341 cover|342 sector|343 wall|344 row|345 type|346 link"},
    {"unit talk", "56 phrase|57 language|58 freq|59 text|60 text_dbg|61 sound|62 voice"},
    {"Actor::eBrain",
     "100 Properties|101 Const|102 State|103 Control|104 Orders|105 Order|106 ReturnFire|107 HoldFire|"
     "108 HoldPosition|109 HoldZone|110 Walker|111 IdleMovement|112 SeenCorpse|113 MoveTask|"
     "114 MovePosition|115 ZonePosition|116 Guard|117 StayInCover|118 StayHere|119 LookAt"},
    {"talk conditions", "385 Immediate|386 Priority|387 Timeout|388 Condition"},
    {"Actor::eVehicleBrain", "668 LookAround"},
    {"eStuffSkin", "24 Skin"},
    {"melee blows",
     "57 Distance|58 Near|59 Medium|60 Far|61 Self|62 Animation|63 enable_items|64 disable_items|"
     "65 Fatigue|66 Opponent|67 Orientation|68 Front|69 Back|70 Movement|71 Stand|72 Squat|73 Lie|"
     "74 Damage|75 Health|76 knock_down_time|77 knock_down_chance|78 delay|79 tags"},
    {"eHuman",
     "96 Cover|97 FsmState|98 RunningSpeed|99 LastItem|100 LastThrowItem|101 Armor|102 Attack|"
     "103 Physics|104 NameId|105 Skin|106 Knockdown|107 LastDyingAnimation|108 StandFromLieBack"},
    {"human body simulator",
     "417 ThrowAnimation|418 ThrowAnimKoeff|419 Mode|420 StartQuant|421 StartPsi|422 AngularVelocity|"
     "423 Velocity|424 DieAfterThrow|425 DraggingSpeed"},
    {"Helper::ePointed", "67 position"},
    {"Helper::eZone", "82 Name"},
    {"Helper::eZoneCircle", "90 Radius"},
    {"waypoint iterator", "127 First|128 From|129 To|130 Next|131 Stopped|132 Suspended|133 Direction|134 Actor"},
    {"Helper::eZonePolygonal", "202 Point"},
    {"Helper::eWaypoint",
     "234 radius|235 offsetz|236 transition|237 filter|238 tag|239 mids|240 inverse|241 commands|"
     "242 weight"},
    {"Helper::eCondition", "216 term|217 terms|218 expression|219 type"},
    {"Interface::Action::eActionSquad", "101 apply_to_all|102 able_vehicle"},
    {"Interface::Action::eCustom", "145 target|146 instructions|147 instant"},
    {"Interface::Action::eGeneric",
     "332 Fx|333 Cursor|334 Button|335 Item|336 item_in_box|337 RequireSelect|338 NotifySelect|"
     "339 NotifyDoubleClick|340 ShowCount|341 AimEntities|342 AimCreatureOnly|343 AimRayTrace|"
     "344 AimStickToEnemy|345 DoubleClickAction|346 AbleDrag"},
    {"eGameControl active-entity state",
     "606 Group|607 Actors|608 Silhouettes|609 Selection|610 FollowBone|611 ManualLocked|616 Examination"},
    {"Interface::Action::eFortify", "1261 entity|1262 spacing|1263 able_enqueue"},
    {"minimap settings",
     "1076 View|1077 Props|1078 Tags|1079 Scale|1080 Neutral|1081 Enemy|1082 Ally|1083 Coop_ally|"
     "1084 Self|1085 Colors|1086 Color"},
    {"page locations", "252 Location"},
    {"eResource", "67 Extension"},
    {"Mod::eMod", "271 Name|272 Desc|273 Delete"},
    {"bounding objects",
     "10 CompoundArea|11 CompoundVolume|12 Box2|13 Circle2|14 Capsule2|15 Obb2|16 Polygon2|17 Sphere3|"
     "18 Capsule3|19 Lozenge3|21 Position|22 Center|24 Radius|25 Extent|26 Axis|27 Width|28 Length|"
     "29 Vertex|31 Orientation|32 Matrix|33 Angles|34 Psi|35 Theta|36 Eta|37 Scale|39 Origin|"
     "40 Destination"},
    {"saved bone state",
     "17 Value|18 Matrix34|19 Visible|20 Enabled|21 LastMeshAnimator|22 Orientation|23 Position|"
     "24 Animations"},
    {"bone animation system", "271 sequence|272 uv|273 texture|274 blend|275 smooth"},
    {"eBone",
     "603 Bone|604 View|605 SpriteView|606 VolumeView|607 ParticleView|608 Name|609 Matrix34|"
     "610 Position|611 Orientation|612 Visibility|613 Parameters|614 Terminator|615 Animation|"
     "616 DecalView|617 State|618 LODView|619 OFF|620 ControlBone|621 Color"},
    {"eParametricBone", "903 Speed|904 Speed2"},
    {"eSingleParameterIkBone", "923 Limits"},
    {"eSocketBone", "945 Limits"},
    {"eParticleView", "58 Generator|59 EntityGenerator|60 Mover|61 Visualizer|62 Offset"},
    {"eLightView",
     "74 Type|75 Animator|76 Offset|77 Radius|78 Attenuation0|79 Attenuation1|80 Attenuation2|"
     "81 Falloff|82 Phi|83 Theta|84 PulsePeriod|85 EffectOnGround|86 Priority"},
    {"eView",
     "90 Layer|91 Ground|92 Visible|93 Name|94 NotifyOwner|95 NoCastShadows|96 NoGetShadows|"
     "97 DecalTarget|98 DecalTargetDynamic|99 Fire|100 NoGroupMesh|101 Delay|102 NightOnly"},
    {"eSpriteView",
     "99 Sprite|100 Offset|101 AutoVisible|102 Orientation|103 Normal|104 NormalXY|105 NormalXZ|"
     "106 NormalYZ|107 Billboard|108 Trace|109 None|110 Shadow|111 Alpha|112 Light|113 UseDirection|"
     "114 Halo|115 ConstantSize"},
    {"eDecalView", "859 OwnerShadow|860 Dynamic"},
    {"sound folder settings",
     "237 Tag|238 Distance|239 Signal|240 Volume|241 SignalPeriod|242 MinDistance|243 MaxDistance|"
     "244 Loudness"},
    {"Render::eTwoTextureMorphMaterial", "264 Diffuse1"},
    {"Render::eTwoTextureMultiplyMaterial", "278 Diffuse1|279 Modulate2x"},
    {"Render::eTwoTextureBlendMaterial", "285 Diffuse1"},
    {"Render::eEnvmapMaterial", "408 Envmap|409 Mask|410 Amount"},
    {"Render::eWaterMaterial",
     "432 BumpVolume|433 Simple|434 Environment|435 EnvAmount|436 HeightScale|437 Heightmap|438 Color|"
     "439 Period|440 FakeReflection"},
    {"Render::eBumpSpecularMaterial", "477 Diffuse|478 Bump|479 Specular|480 Color"},
    {"Render::eMaterial", "714 Diffuse|715 Blend|716 Alpharef|717 ZBias|718 Tile"},
    {"eBitmap",
     "115 Axis|116 Frame|117 Filtering|118 Mipmap|119 Cursor|120 AlphaChannel|121 TextureAnimation|"
     "122 Blend|123 None|124 Shadow|125 Light|126 Alpha|127 Animation|128 Play|129 Reverse|130 Loop|"
     "131 PingPong|132 AsyncStart|133 NoCompression"},
    {"eFont", "339 name|340 size|341 height|342 style"},
    {"eFontMono", "365 binary_data"},
    {"eFontHQ", "387 binary_data"},
    {"ParticleSystem::eVisualizer",
     "28 Sprite|29 Freq|30 Stage|31 Initial|32 Collided|33 Dying|34 Flags|35 KillParticle|"
     "36 MatchSprites|37 RandomSprites|38 Ground|39 Trace"},
    {"ParticleSystem::eEntityGenerator", "29 Entity|30 Fx|31 Frequency"},
    {"ParticleSystem::eMover",
     "37 Damping|38 Gravity|39 Vector|40 Value|41 Collisions|42 Terrain|43 Objects|44 NoDependOnWind|"
     "45 Restitution|46 Reflection|47 Once"},
    {"ParticleSystem::eGenerator",
     "72 TotalParticles|73 TimeToLive|74 ParticlesInBlock|75 EmissionArea|76 Radius|77 Alpha0|"
     "78 Alpha1|79 Psi|80 Theta|81 ParticleInit|82 Speed|83 Lifetime|84 AutoTurn|85 AxisZ|"
     "86 OwnerSpeed|87 Color|88 DistributionLaw"},
    {"eParticleManager", "834 Group|835 FX|836 TimeLimit|837 CountLimit"},
    {"saved particles", "923 Particle|924 Owner|925 Position|926 Angle|927 Fogable|928 Invisible|929 Entity"},
};

// Words a list keeps beyond its table: the saved game stores the state they
// name, and saved games rely on them.
inline constexpr eKeywordTable kSavedStateAdditions[] = {
    {"eHuman", "109 FsmHandler|110 Pose|111 EmptyWeaponDrop|112 PendingBreed|113 DroppedWeapon|114 AimMode|115 BodyDirection"},
    {"eScene", "355 Active|356 Marks|357 CoverCache"},
    {"Entity::eManager", "344 Members|345 Removal|346 Sort"},
    {"eGameEntity",
     "168 Fading|169 Rest|170 Resting|171 Beats|172 Overlaps|"
     "173 Grounded|174 InWater|175 Supports|176 Counters|177 Placed|178 InnerPoints|179 ObstacleShape|180 SightPatch|"
     "181 Damping|182 Gravity|183 Measures"},
    {"eSkeleton", "365 CutBones"},
    {"interaction info", "139 Description"},
    {"interaction data of a game entity", "318 Sounds|319 Moving"},
    {"Entity::eLandGrassExtender", "110 Removed"},
    {"Damage::eEffectBlastwave", "433 Components|434 Front"},
    {"eActor", "103 RevealUpdate|104 FsmState|105 RevealUntil"},
    {"Actor::eChassis", "180 DirectControl"},
    {"Actor::eChassisFoot", "150 Posture|151 Facing|152 Request|153 PatherState|154 AppliedPace|155 Velocity|156 StrafeState"},
    {"Actor::eChassisTorpedo", "630 RunSpeed"},
    {"Actor::eBrain", "120 Delayed|121 StateWord|122 WeaponRange|123 Route|124 RootRun|668 LookAround|669 VehicleGunnery|670 HumanMind|671 HumanTree"},
    {"Actor::eSensor", "128 Pacing"},
    {"Actor::eWeaponry", "56 FiringTime|57 Trigger|58 Prepare|59 FirstAim|60 ManualFire"},
    {"Actor::Weapon::ePlace", "95 Firing"},
    {"bullets in flight", "867 Flight|868 LastEntity"},
    {"Entity::eSpeakerExtender", "77 RestartIn|82 SignalIn"},
    {"squads", "295 Target"},
    {"Entity::eBoarder", "296 Entry|297 User|298 Waiting|299 LastUse|300 ReleaseDeadline|301 Reserved|302 Operation"},
    {"eGameControl active-entity state", "617 ManualAim|618 AimPoint|619 CameraExact|620 SceneView"},
};

} // namespace KeywordTables
