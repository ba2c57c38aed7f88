// "entity_info": a unit type shown by its definition name ("Setup", rid):
// its 3-D preview, its items in an inventory grid and text lines (kind,
// weapons, speed, crew, armour) from the "entity_info/" texts. Each Setup
// removes the grid and lines of the one before; a name that is no actor
// shows the preview alone. The information objects live for one Setup;
// the grid keeps its own reference to their inventory copy. Main thread.
#pragma once

#include "core/eTag.h"
#include "gui/eDialog.h"

#include <array>
#include <string>
#include <vector>

class eEntity;
class eGameEntity;
class eStuff;
namespace Entity {
class eVolumeGeneric;
class eVolumes;
} // namespace Entity
namespace Inventory {
class eBox;
}

namespace GameControl {

class eViewEntityDialog;

class eInfoActor
{
public:
    // The inventory copy: 8 x 4 cells holding anything.
    static constexpr int kBoxWidth = 8;
    static constexpr int kBoxHeight = 4;
    static constexpr float kBoxCapacity = 10000000.0f;

    eInfoActor();
    virtual ~eInfoActor();
    eInfoActor(const eInfoActor&) = delete;
    eInfoActor& operator=(const eInfoActor&) = delete;

    virtual void Fill(eDialog& dialog);
    virtual void Init(eGameEntity& entity, const std::string& name);
    virtual const char* KindName() const { return nullptr; }

    // The box's items into the copy: shells first, then the rest, each at
    // the first place it fits; one that fits nowhere warns and stops.
    void CopyBox(const Inventory::eBox& box);
    Inventory::eBox* Box() const { return m_box; }
    const std::string& Description() const { return description; }

    std::string description;
    int x = 0, y = 0;

protected:
    void Line(eDialog& dialog, const std::string& text);

    Inventory::eBox* m_box = nullptr;
};

class eInfoHuman : public eInfoActor
{
public:
    eInfoHuman() { x = 120; }
    void Init(eGameEntity& entity, const std::string& name) override;
    const char* KindName() const override { return "human"; }
};

class eInfoVehicle : public eInfoActor
{
public:
    struct eArmour
    {
        std::string name;
        std::array<float, 6> values{};
    };
    enum eKind : uint8_t { KindTank = 0x1, KindArmoredCar = 0x2 };
    // km/h per world unit a millisecond.
    static constexpr float kSpeedFactor = 180.0f;

    eInfoVehicle()
    {
        x = 7;
        y = 100;
    }
    void Init(eGameEntity& entity, const std::string& name) override;
    void Fill(eDialog& dialog) override;
    const char* KindName() const override { return "car"; }
    // The armour volume of the tag: the one of that name, else the first
    // whose tags hold it and whose linked part (if any) has that name too.
    static const Entity::eVolumeGeneric* ArmourVolume(const Entity::eVolumes& volumes, const eTag& tag);

    eStuff* gun = nullptr;
    eStuff* mgun = nullptr;
    float speed = 0.0f;
    int crew = 0;
    int extra = 0;
    std::vector<eArmour> armour;
    uint8_t kind = 0;
};

class eInfoEntityDialog : public eDialog
{
public:
    eInfoEntityDialog() = default;
    ~eInfoEntityDialog() override = default;
    const char* GetClassName() const override { return "eInfoEntityDialog"; }
    void Describe() override;
    void OnCreate() override;

    void Setup(const std::string& name);
    eViewEntityDialog* Preview() const { return m_preview; }

private:
    eViewEntityDialog* m_preview = nullptr;
};

void RegisterInfoEntityDialog();
void ReleaseInfoEntityDialog();

} // namespace GameControl
