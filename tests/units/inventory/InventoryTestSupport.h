// Inventories over the game-entity fixture: the item-kind and inventory
// modules registered, a few kinds and item entities defined in a scratch
// tree, and a stand-in inventory manager per entity (a box and its holders)
// installed through the inventory services, with an operation queue that
// records what was submitted. Spawned entities are kept as the scene would.
#pragma once

#include "tests/entity/GameEntityFixture.h"
#include "ai/humans/eHuman.h"
#include "core/XRnd.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace InventoryTest {

struct eFakeManager
{
    // The owner lives as long as its manager, as an extender's owner does.
    eRefPtr<eGameEntity> owner;
    eRefPtr<Inventory::eBox> box;
    std::vector<Inventory::eHolder*> holders;
    // The items let go of their holders before the holders go.
    ~eFakeManager()
    {
        box.Reset();
        for (Inventory::eHolder* holder : holders)
            holder->Release();
        holders.clear();
    }
};

struct eSubmitted
{
    std::string name;
    eGameEntity* actor;
    std::string parameters;
};

inline std::map<const eGameEntity*, std::unique_ptr<eFakeManager>>& Managers()
{
    static std::map<const eGameEntity*, std::unique_ptr<eFakeManager>> managers;
    return managers;
}
inline std::vector<eSubmitted>& Submitted()
{
    static std::vector<eSubmitted> submitted;
    return submitted;
}
inline std::vector<eRefPtr<eEntity>>& Spawned()
{
    static std::vector<eRefPtr<eEntity>> spawned;
    return spawned;
}

// Operation names the stand-in queue accepts.
inline const std::set<std::string> kOperations = {"FreeHands", "TakeToRight", "SwapHands", "Xchange"};

class eInventoryFixture : public GameEntityTest::eFixture
{
protected:
    void SetUp() override
    {
        eFixture::SetUp();
        Actor::RegisterFsmModule();
        Actor::RegisterActorModule();
        Human::RegisterHumanModule();
        Stuff::RegisterStuffModule();
        Inventory::RegisterInventoryModule();
        XRnd::ResetAll();
        Inventory::eInventoryServices& services = Inventory::InventoryServices();
        services.box = [](const eGameEntity& entity) -> Inventory::eBox* {
            auto it = Managers().find(&entity);
            return it == Managers().end() ? nullptr : it->second->box.Get();
        };
        services.holders = [](const eGameEntity& entity) -> const std::vector<Inventory::eHolder*>* {
            auto it = Managers().find(&entity);
            return it == Managers().end() ? nullptr : &it->second->holders;
        };
        services.submit = [](const char* name, eGameEntity& actor, const Inventory::eLocation&,
                             const Inventory::eLocation&, Inventory::eParams* parameters) {
            if (!kOperations.count(name))
                return -1;
            std::string text;
            if (parameters)
                if (const char* const* value = parameters->Find(eTag("put_by_fsm")))
                    text = std::string("put_by_fsm=") + (*value ? *value : "");
            Submitted().push_back({name, &actor, text});
            return int(Submitted().size());
        };
        services.isQueued = [](const eGameEntity&, int id) { return id > 0 && id <= int(Submitted().size()); };
        Entity::EntityServices().registerEntity = [](eEntity& entity) {
            Spawned().emplace_back(&entity);
            return true;
        };
        Put("/mesh/t/item.bone", "{bone \"handle\"}");
        Put("/mesh/t/soldier.bone", R"({bone "root"
  {Bone "pelvis" {Position 0 0 18}
    {Bone "right_hand" {Position 4 -5 12}}
    {Bone "left_hand" {Position 4 5 12}}
    {Bone "chest" {Position 0 0 10}}}})");
        for (const char* name : {"canteen", "bolt", "nail", "plate"})
            Define(name, "{game_entity {Skeleton \"/mesh/t/item.bone\"}}");
        PutStuff("brick", "{item {Inventory {Size 2 2} {Weight 1}}}");
        PutStuff("shell.ammo", "{item {Tag \"stackable\"} {Inventory {Size 1 1} {Weight 1}}}");
        PutStuff("water", "{item {Tag \"stackable\"}}");
        PutStuff("oil", "{item {Tag \"stackable\"}}");
        PutStuff("flask", "{item {Filling \"water\" 10} {Inventory {Size 1 2} {Weight 1}}}");
        PutStuff("rifle.weapon", "{item {Entity \"bolt\"} {Inventory {Size 4 1} {Weight 4}}}");
        PutStuff("canteen", "{item {Entity \"canteen\"} {Inventory {Size 1 1} {Weight 1}}}");
        PutStuff("keeper", "{item {Tag \"keepentity\"} {Entity \"canteen\"} {Inventory {Size 1 1} {Weight 1}}}");
        PutStuff("bolt", "{item {Entity \"bolt\"} {Inventory {Size 1 1} {Weight 1}}}");
        PutStuff("nail", "{item {Tag \"stackable\"} {Entity \"nail\"} {Inventory {Size 1 1} {Weight 1}}}");
        PutStuff("plate.armor", "{item {Entity \"plate\"} {Inventory {Size 2 2} {Weight 1}}}");
        PutStuff("sheet", "{item {Entity \"plate\"} {Inventory {Size 2 2} {Weight 1}}}");
        PutStuff("grenade", "{item {Inventory {Size 1 1} {Weight 1}}}");
        Stuff::LoadAll();
    }
    void TearDown() override
    {
        // One manager at a time, out of the map first: an item that goes
        // with its box tells its holder's owner, whose mass asks the map for
        // its box (a clear frees the nodes such a lookup walks).
        while (!Managers().empty())
            Managers().extract(Managers().begin());
        Spawned().clear();
        Submitted().clear();
        Stuff::UnloadAll();
        Inventory::ResetInventoryServices();
        Inventory::ReleaseInventoryModule();
        Stuff::ReleaseStuffModule();
        Stuff::ResetFsmStates();
        Human::ReleaseHumanModule();
        Actor::ReleaseActorModule();
        Actor::ReleaseFsmModule();
        eFixture::TearDown();
    }

    void PutStuff(const std::string& name, const std::string& text) { Put("/set/stuff/" + name, text); }
    static eStuff* Kind(const char* words) { return Stuff::FindStuff(std::string(words)); }
    static Inventory::eItem* Item(const char* kind, int amount)
    {
        return new Inventory::eItem(eStuffObject(Kind(kind), amount));
    }
    // A stand-in manager for the entity: a box of the size and stack weight, and holders.
    static eFakeManager& Manage(eGameEntity& entity, int width, int height, float weight)
    {
        auto& slot = Managers()[&entity];
        slot = std::make_unique<eFakeManager>();
        slot->owner = &entity;
        slot->box = eRefPtr<Inventory::eBox>::Adopt(new Inventory::eBox());
        slot->box->SetSize(int8_t(width), int8_t(height));
        slot->box->SetStackWeight(weight);
        slot->box->SetOwner(&entity);
        return *slot;
    }
    static Inventory::eHolder& AddHolder(eGameEntity& entity, const char* type, const char* name = nullptr)
    {
        Inventory::eHolder* holder = Inventory::CreateHolder(type);
        holder->name = eTag(name ? name : type);
        holder->SetOwner(&entity);
        Managers()[&entity]->holders.push_back(holder);
        return *holder;
    }
    eRefPtr<eGameEntity> Soldier(const char* props = "human")
    {
        const std::string name = std::string("soldier_") + props;
        eGameEntity* prototype = dynamic_cast<eGameEntity*>(Entity::FindRawEntity(name));
        if (!prototype)
            prototype = Define(name, std::string("{actor {Skeleton \"/mesh/t/soldier.bone\"} {Props \"") + props +
                                         "\"}}");
        return Spawn(*prototype, Vector3(100, 50, 0));
    }
    // The box's layout: "<kind words> x<amount> @x,y" per item, in list order.
    static std::string Layout(const Inventory::eBox& box)
    {
        std::string text;
        for (const Inventory::eItem* item : box.Items()) {
            if (!text.empty())
                text += "; ";
            text += (item->GetStuff() ? item->GetStuff()->GetName() : std::string("?")) + " x" +
                    std::to_string(item->GetAmount()) + " @" + std::to_string(item->GetCell().x) + "," +
                    std::to_string(item->GetCell().y);
        }
        return text;
    }
    // Every unit the box holds, of one kind or of all; a holder only uses
    // what lies in its box, so held items count here too.
    static int Units(const Inventory::eBox& box, const char* kind = nullptr)
    {
        int units = 0;
        for (const Inventory::eItem* item : box.Items())
            if (item->GetStuff() && (!kind || item->GetStuff() == Kind(kind)))
                units += item->GetAmount();
        return units;
    }
    static void Destroy(eGameEntity& entity)
    {
        entity.Destroy(0);
        entity.Finalize();
    }
};

} // namespace InventoryTest
