// A truck with two doors, a cab, a driver's seat, a hidden commander's seat
// and a machine gun attached on its mount, the gun with its own door and
// gunner's seat, and soldiers to walk through them, in a running scene.
#pragma once

#include "SceneFixture.h"

#include "entity/physics/eBoarder.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"

#include <string>

namespace BoarderTest {

// Doors left and right 40 units out, the cab between them, the seat beyond.
inline const char kTruckBones[] = R"({Skeleton {Bone "b" {Bone "door_l" {Position 0 40 10}}
    {Bone "door_r" {Position 0 -40 10}} {Bone "cab" {Position 20 0 10}} {Bone "seat_d" {Position 30 10 10}}
    {Bone "mount" {Position -40 0 30}}}})";

inline std::string Truck(const std::string& boarder, const std::string& extra = std::string())
{
    return std::string("{actor ") + kTruckBones + R"( {Props "vehicle"}
  {Placer {Place "driver" {LinkBone "seat_d"}} {Place "commander"} {Place "gun" {LinkBone "mount"} {Entity "mg"}})" +
           extra + "}\n  {Boarder " + boarder + "}}";
}

inline const char kTruckGraph[] = R"({Door "door_l"} {Door "door_r"} {Node "cab"}
    {Link "door_l" "cab"} {Link "door_r" "cab"} {Link "cab" "driver"} {Link "cab" "commander"} {Link "cab" "gun"})";

inline const char kGun[] = R"({actor {Skeleton {Bone "g" {Bone "gdoor" {Position 10 0 0}} {Bone "gseat" {Position 0 0 10}}}}
  {Placer {Place "gunner" {LinkBone "gseat"}}}
  {Boarder {Door "gdoor"} {Link "gdoor" "gunner"}}})";

inline const char kMan[] = R"({entity human {Skeleton {Bone "h"}} {Props "human"} {Extender "vitality" {Health 100}}})";

class eBoarderFixture : public SceneTest::eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/entity/t/mg.def", kGun);
        Put("/entity/t/man.def", kMan);
    }
    // Defines the truck with that boarder block and starts the scene.
    void StartWith(const std::string& boarder, const std::string& extraPlaces = std::string())
    {
        Put("/entity/t/lorry.def", Truck(boarder, extraPlaces));
        Start("");
    }
    static eGameEntity* Make(const char* definition, const Vector3& at = Vector3(0, 0, 0))
    {
        return static_cast<eGameEntity*>(eEntitySpawn(definition).SetPosition(at).SpawnGameEntity());
    }
    static int Place(eGameEntity& carrier, const char* name)
    {
        return carrier.GetPlacer().FindPlaceIndex(eTag(name));
    }
    // The root vertex of a bone or place of the carrier.
    static int BoneVertex(eGameEntity& carrier, const char* bone)
    {
        return carrier.GetBoarder().FindBoneVertex(eTag(bone));
    }
    static int PlaceVertex(eGameEntity& carrier, const char* place)
    {
        return carrier.GetBoarder().FindPlaceVertex(Place(carrier, place));
    }
    static eGameEntity* Gun(eGameEntity& truck)
    {
        return truck.GetPlacer().GetPlaces()[size_t(Place(truck, "gun"))].occupant.Get();
    }
    static const void* Reservation(eGameEntity& carrier, const char* place)
    {
        return carrier.GetPlacer().GetPlaces()[size_t(Place(carrier, place))].reservation;
    }
};

} // namespace BoarderTest
