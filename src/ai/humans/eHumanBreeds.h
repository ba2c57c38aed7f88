// The soldiers' breeds: named templates of behaviour, voice, nationality,
// skin, armour, kit and perks, one file a breed under "/set/breed/" (block
// word "breed"). The list is loaded at engine start-up by LoadGameData after
// the abilities (perks point into their registry) and emptied by
// ReleaseGameData; humans keep a breed by name and resolve it again when the
// generation changes, so a reload leaves no human holding a freed breed.
// Main thread only.
#pragma once

#include "ai/humans/eHumanAbilities.h"
#include "core/eTag.h"
#include "core/eTags.h"
#include "data/eDDAVector.h"
#include "data/eDDAVectorFolder.h"

#include <cstdint>
#include <string>
#include <vector>

class eStuff;
class eSDLReader;
class eSDLWriter;

namespace Inventory {
class eBox;
}

namespace Human {

class eBreed : public DDA::eServer
{
public:
    enum eArmorSlot : int { ArmorBody = 0, ArmorHead, ArmorSlots };
    static const char* ArmorSlotName(int slot);

    struct eInventoryEntry
    {
        eTags filling;
        int32_t fillingAmount = -1;
        eTags item;
        float count = 1.0f;
        float countSpread = 0.0f;
    };

    const char* GetClassName() const override { return "eBreed"; }
    void Describe() override;

    std::string GetPortraitPath() const;
    std::string GetIconPath() const;
    std::string GetSkin() const;
    // Makes the kit's items in the box; exact takes every count as written,
    // else a spread draws from the current generator (no tag). A box of no
    // entity is filled too. The count of entries that did not wholly fit
    // (their rest is destroyed).
    int FillInventory(Inventory::eBox& box, bool exact) const;

    void ReadInventory(eSDLReader& reader);
    void WriteInventory(eSDLWriter& writer) const;

    eTag name;
    eTag behaviour;
    eTag voice;
    eTags tags;
    std::string armorName[ArmorSlots];
    // The slot's kind looked up by its name; null for an empty name.
    eStuff* ArmorStuff(int slot) const;
    eTag nationality;
    std::vector<eInventoryEntry> inventory;
    int32_t inHands = -1;
    eAbilities perks;
    bool hero = false;
    uint8_t stored = 0;
    int32_t iconPriority = 0;
    std::string skin;
    std::string portrait;
    std::string icon;
};

class eBreeds : public DDA::eNamedVector<eBreed>
{
public:
    eBreeds();
    ~eBreeds() override;
    const char* GetClassName() const override { return "eBreeds"; }
    void SetItemModified(DDA::eServer* item, bool on) override { static_cast<eBreed*>(item)->stored = on ? 1 : 0; }
    bool IsItemModified(DDA::eServer* item) const override { return static_cast<eBreed*>(item)->stored != 0; }

    // The index of the breed of exactly that name, or -1.
    int Find(const std::string& name) const;

    DDA::eVectorFolderSerializer serializer;
};

// The process-wide breed list.
eBreeds& Breeds();
// The breed of that name, or null.
const eBreed* FindBreed(const std::string& name);
// Changes with every load and release of the list.
uint32_t BreedGeneration();
// After breeds were added or removed by hand (editors, tests).
void NoteBreedsChanged();
// Abilities, breeds, then blows; the release drops them the other way round.
// The release is also the reset for tests.
void LoadGameData();
void ReleaseGameData();
// Breeds alone (abilities must be loaded).
void LoadBreeds();
void ReleaseBreeds();

} // namespace Human
