/*
 * Builds the information page of one unit type. Setup lets the preview create an entity from the
 * definition name, picks a human, vehicle or plain information object for it, and runs Init and
 * then Fill on that object. Init reads everything needed from the entity, including clones of its
 * items, and Fill turns it into text lines stacked by a running y. The weapon pointers stay
 * borrowed from the entity, so Fill has to run while the preview still holds it.
 */
#include "game_ui/dialogs/eInfoEntityDialog.h"

#include "ai/humans/eHumanBreeds.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDABinders.h"
#include "data/eDDAFunction.h"
#include "data/eText.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eVolume.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/dialogs/eViewEntityDialog.h"
#include "game_ui/hud/eEntityTexts.h"
#include "game_ui/hud/eInventoryBoxView.h"
#include "gui/eDialogFactory.h"
#include "gui/eMenuSkinScope.h"
#include "gui/eStaticText.h"
#include "io/eResourceName.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <memory>

namespace GameControl {

namespace {

constexpr const char* kSource = "ui_viewentity";

eDialog* MakeDialog()
{
    auto* dialog = new eInfoEntityDialog();
    dialog->SetName("entity_info");
    return dialog;
}
GUI::eDialogRecord g_record{"entity_info", &MakeDialog};

// The definition's own tags, or the entity's (a tag it carries).
bool Has(const eGameEntity& entity, const char* tag)
{
    return eViewEntityDialog::DescriptorTags(entity).Contains(eTag(tag));
}

bool Carries(const eGameEntity& entity, const char* tag)
{
    return Has(entity, tag) || entity.GetTags().Contains(eTag(tag));
}

std::string Text(const char* key)
{
    return Lang::GetText(key);
}

// Any missing link (no such place, no weapon on it, no item behind the weapon) gives null, which
// Fill takes as "no such weapon". The result is borrowed from the actor.
eStuff* PlaceStuff(eActor& actor, const char* place)
{
    Actor::Weapon::ePlace* found = actor.GetWeaponry().FindWeaponPlace(eTag(place));
    auto* weapon = found ? found->GetWeapon() : nullptr;
    Inventory::eItem* item = weapon ? weapon->GetItem() : nullptr;
    return item ? item->GetStuff() : nullptr;
}

std::string KindText(eStuff* stuff)
{
    // A std::string must not be built from a null pointer, so a missing stuff or description
    // becomes an empty text.
    const char* text = stuff ? stuff->GetDescription() : nullptr;
    return text ? text : "";
}

// Copies of the items the filter picks, each at the first place it fits;
// false (with the warning) when one fits nowhere.
bool CopyItems(const Inventory::eBox& from, Inventory::eBox& into, bool shells)
{
    // The first null item ends the walk, so true means that each item picked by the filter found
    // its place.
    for (int i = 0;; ++i) {
        const Inventory::eItem* item = from.GetItem(i);
        if (!item)
            return true;
        eStuff* stuff = item->GetStuff();
        // Items with the "shell" tag pass when shells is true, the others when it is false. Two
        // calls with both values therefore take each item once; an item without stuff is skipped
        // in both.
        if (!stuff || stuff->allTags.Contains(eTag("shell")) != shells)
            continue;
        Inventory::eItem* copy = item->Clone(false);
        Inventory::eCell cell{};
        // A stack is placed whole or not at all: if 30 are needed and only 20 fit, the clone is
        // deleted and copying stops. Items placed earlier stay in the box.
        if (into.FindPlace(*copy, &cell, false) < copy->GetAmount()) {
            delete copy;
            Core::LogWarning(kSource, 104, "Can't construct valid eBox for entity preview");
            return false;
        }
        // Merged into a stack already there, the emptied copy comes back.
        delete into.PutAt(copy, cell, copy->GetAmount());
    }
}

} // namespace

// ---- information objects

const Entity::eVolumeGeneric* eInfoVehicle::ArmourVolume(const Entity::eVolumes& volumes, const eTag& tag)
{
    // A volume found by name but without a description does not end the search; the tags of all
    // volumes are tried next.
    if (const Entity::eVolume* named = volumes.FindByName(tag))
        if (named->GetDescription())
            return named->GetDescription();
    for (const auto& volume : volumes.Items()) {
        const Entity::eVolumeGeneric* generic = volume ? volume->GetDescription() : nullptr;
        if (!generic || !generic->tags.Contains(tag))
            continue;
        // A volume of a breakable part is that part's armour, not the hull's.
        if (!generic->component.IsEmpty() && generic->component != tag)
            continue;
        return generic;
    }
    return nullptr;
}

eInfoActor::eInfoActor()
{
    // The object holds one counted reference, given back in the destructor. A grid with its own
    // reference can therefore outlive this object.
    m_box = new Inventory::eBox();
    m_box->AddRef();
    m_box->SetSize(int8_t(kBoxWidth), int8_t(kBoxHeight));
    m_box->SetStackWeight(kBoxCapacity);
}

eInfoActor::~eInfoActor()
{
    m_box->Release();
}

void eInfoActor::Init(eGameEntity& entity, const std::string& name)
{
    (void)name;
    // An entity without an inventory leaves the copy empty, and the grid is still made from it.
    if (const Inventory::eBox* box = Inventory::GetBox(&entity))
        CopyBox(*box);
}

void eInfoActor::CopyBox(const Inventory::eBox& box)
{
    // When a shell finds no place the second pass is skipped, so at most one warning is logged for
    // a box.
    if (CopyItems(box, *m_box, true))
        CopyItems(box, *m_box, false);
}

void eInfoActor::Line(eDialog& dialog, const std::string& text)
{
    eStaticText* line = GUI::NewStaticText(&dialog, text, {x, y});
    dialog.SetBufferAlpha(true);
    line->SetSkinner(dialog.Skinner());
    line->SetSize(dialog.Width() - x, -1);
    y = line->Y() + line->Height() - 3;
}

void eInfoActor::Fill(eDialog& dialog)
{
    GUI::eMenuSkinScope skin(true);
    Line(dialog, description);
    Line(dialog, "");
}

void eInfoHuman::Init(eGameEntity& entity, const std::string& name)
{
    // The entity's own items go in first, and the breed's kit must fit into the cells left over.
    eInfoActor::Init(entity, name);
    // The breed's kit at its written counts (no spread: no generator draws).
    if (const Human::eBreed* breed = Human::FindBreed(name))
        if (breed->FillInventory(*Box(), true) > 0)
            Core::LogWarning(kSource, 104, "Can't construct valid eBox for entity preview");
    description = (Core::format(Text("entity_info/desc/soldier")) % GetBreedTypeName(&entity, name)).str();
}

void eInfoVehicle::Init(eGameEntity& entity, const std::string& name)
{
    eInfoActor::Init(entity, name);
    const std::string typeName = GetEntityTypeName(entity);
    // The first matching row wins, so the order matters: a definition tagged both "car" and
    // "armored_car" gets the car text. The row without a tag is the armoured car, which also
    // accepts the tag on the entity itself and not just on its definition.
    static const struct
    {
        const char* key;
        const char* tag;
    } kKinds[] = {{"entity_info/desc/moto", "moto"},         {"entity_info/desc/car", "car"},
                  {"entity_info/desc/armored_car", nullptr}, {"entity_info/desc/cannon", "cannon"},
                  {"entity_info/desc/tank", "tank"},         {"entity_info/desc/airborne", "airborne"},
                  {"entity_info/desc/marine", "marine"}};
    std::string kindText;
    for (const auto& entry : kKinds)
        if (entry.tag ? Has(entity, entry.tag) : Carries(entity, "armored_car")) {
            kindText = Text(entry.key);
            break;
        }
    // The texts are patterns that take the type name; with no matching row the bare type name is
    // used.
    description = kindText.empty() ? typeName : (Core::format(kindText) % typeName).str();

    // The cast is unchecked. Setup comes here only for an entity of KindActor whose definition has
    // the "vehicle" tag.
    auto& actor = static_cast<eActor&>(entity);
    gun = PlaceStuff(actor, "gun");
    mgun = PlaceStuff(actor, "mgun");

    // The body goes before the turret because Fill takes armour.front() for an armoured car. A
    // part without an armour volume adds no record.
    for (const char* tag : {"body", "turret"})
        if (const Entity::eVolumeGeneric* volume = ArmourVolume(entity.GetVolumes(), eTag(tag))) {
            eArmour record;
            record.name = Text((std::string("entity_info/vehicle/") + tag).c_str());
            for (int i = 0; i < 6; ++i)
                record.values[size_t(i)] = volume->thickness[i];
            armour.push_back(record);
        }

    // A chassis speed of 0.25 units a millisecond shows as 0.25 * 180 = 45.
    speed = actor.GetChassis().GetMaxSpeed() * kSpeedFactor;
    // At most one bit is set, and it selects the armour layout in Fill. With neither bit no armour
    // is listed, even if records exist.
    if (Has(entity, "armored_car"))
        kind = KindArmoredCar;
    else if (Has(entity, "tank"))
        kind = KindTank;

    const Entity::ePlacer& placer = entity.GetPlacer();
    const auto& places = placer.GetPlaces();
    for (size_t i = 0; i < places.size(); ++i) {
        const uint16_t flags = uint16_t(places[i].flags);
        // Places with either of these bits count neither as crew nor as extra. Of six places with
        // one so flagged, three taken and two free, crew is 3 and extra is 2.
        if (flags & (0x400 | 0x10))
            continue;
        if (placer.IsPlaceTaken(int(i)))
            ++crew;
        else
            ++extra;
    }
}

void eInfoVehicle::Fill(eDialog& dialog)
{
    eInfoActor::Fill(dialog);
    // The base's skin scope ended with its Fill, so the lines added here need their own.
    GUI::eMenuSkinScope skin(true);
    if (gun && mgun)
        Line(dialog, (Core::format(Text("entity_info/vehicle/weapon_2")) % KindText(gun) % KindText(mgun)).str());
    else if (gun || mgun)
        Line(dialog, (Core::format(Text("entity_info/vehicle/weapon_1")) % KindText(gun ? gun : mgun)).str());
    Line(dialog, (Core::format(Text("entity_info/vehicle/speed")) % speed).str());
    // Two numbers are shown only if both are above 0; a single one uses the plain text whichever
    // it is, and with none the line is left out.
    if (crew && extra)
        Line(dialog, (Core::format(Text("entity_info/vehicle/crew_plus")) % crew % extra).str());
    else if (crew || extra)
        Line(dialog, (Core::format(Text("entity_info/vehicle/crew")) % (crew ? crew : extra)).str());
    if (armour.empty())
        return;
    if (kind & KindTank) {
        Line(dialog, Text("entity_info/vehicle/armor_tank_desc"));
        // One line for each part, in the order the text expects: values 0, 2, 4, 1 and 5. The
        // value at index 3 is not shown.
        for (const eArmour& record : armour)
            Line(dialog, (Core::format(Text("entity_info/vehicle/armor_tank")) % record.name % record.values[0] %
                          record.values[2] % record.values[4] % record.values[1] % record.values[5])
                             .str());
    } else if (kind & KindArmoredCar) {
        Line(dialog, (Core::format(Text("entity_info/vehicle/armor_vehicle")) % armour.front().values[0]).str());
    }
}

// ---- the dialog

void eInfoEntityDialog::Describe()
{
    eDialog::Describe();
    switch (DDA::Function("Setup", DDA::TypeOf<void>())) {
    // Finding and calling share one block, so the parameter is declared and read by the same line;
    // Setup runs only once IsCallDone reports a real call.
    case DDA::FunctionFind:
    case DDA::FunctionCall: {
        std::string rid;
        DDA::PropertyString("rid", rid);
        if (DDA::IsCallDone())
            Setup(rid);
        break;
    }
    default: break;
    }
}

void eInfoEntityDialog::OnCreate()
{
    eDialog::OnCreate();
    m_preview = new eViewEntityDialog();
    m_preview->SetParent(this);
    m_preview->OnCreate();
    m_preview->SetSize(eViewEntityDialog::kSide, eViewEntityDialog::kSide);
}

void eInfoEntityDialog::Setup(const std::string& rid)
{
    std::string name = rid;
    IO::NormalizePath(name);
    if (!m_preview)
        return;
    // DestroyChildren would take the preview with the old grid and lines, so it is detached first
    // and put back afterwards.
    m_preview->SetParent(nullptr);
    DestroyChildren();
    m_preview->SetParent(this);
    m_preview->Clear();

    eEntity* raw = m_preview->ShowDefinition(name);
    // Guards the cast below. On this path the old grid and lines are already gone and just the
    // preview remains.
    if (!raw || !(raw->GetKind() & eEntity::KindActor))
        return;
    auto& entity = static_cast<eGameEntity&>(*raw);
    // Detached again so that the children are added in the order grid, preview, text lines.
    m_preview->SetParent(nullptr);
    std::unique_ptr<eInfoActor> info;
    if (raw->GetKind() & eEntity::KindHuman)
        info = std::make_unique<eInfoHuman>();
    else if (Has(entity, "vehicle"))
        info = std::make_unique<eInfoVehicle>();
    else
        info = std::make_unique<eInfoActor>();
    // Init must come before the grid and Fill, since it fills the box and the fields that they
    // show.
    info->Init(entity, name);
    NewInventoryBoxView(this, info->Box(), {0, 0});
    m_preview->SetParent(this);
    info->Fill(*this);
}

void RegisterInfoEntityDialog()
{
    GUI::RegisterDialog(g_record);
}

void ReleaseInfoEntityDialog()
{
    GUI::UnregisterDialog(g_record);
}

} // namespace GameControl
