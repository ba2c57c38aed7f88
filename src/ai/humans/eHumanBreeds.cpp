/*
 * Keeps the list of soldier breeds: reads and writes their descriptions, turns them into items in
 * a box, and loads and frees the list together with the abilities and blows. Describe serves both
 * loading and saving, with the inventory block handled by its own reader and writer, which must
 * stay in step. Breeds name their items and armour by text, and the kinds are looked up when
 * needed. Each load or release raises a shared generation number, by which holders of a breed
 * pointer can tell that it is out of date.
 */
#include "ai/humans/eHumanBreeds.h"

#include "ai/humans/eHumanFight.h"
#include "core/XRnd.h"
#include "core/eAnsiCase.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAServer.h"
#include "data/eDDATags.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eResourceName.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"

namespace Human {

namespace {
// Compared only for equality with a stored copy, so what counts is that it changes, not its value.
uint32_t g_generation = 1;

std::string Normalised(std::string text)
{
    IO::NormalizePath(text);
    return text;
}

eTags SplitNames(const std::string& text)
{
    eTags names;
    names.Parse(text, ' ');
    return names;
}
} // namespace

// The same names serve as property keys in Describe and as holder tags when armour is put on, so
// changing one here affects both the data and the wearing.
const char* eBreed::ArmorSlotName(int slot)
{
    return slot == ArmorHead ? "head" : "body";
}

void eBreed::Describe()
{
    DDA::PropertyTag("behaviour", behaviour);
    DDA::PropertyBool("hero", hero);
    DDA::PropertyString("skin", skin);
    DDA::PropertyString("portrait", portrait);
    DDA::PropertyString("icon", icon);
    DDA::PropertyInt("icon_priority", iconPriority);
    DDA::PropertyTags("tags", tags);
    DDA::PropertyTag("nationality", nationality);
    DDA::PropertyTag("voice", voice);
    if (DDA::eSectionScope armors{"armors"}) {
        for (int slot = 0; slot < ArmorSlots; ++slot)
            DDA::PropertyString(ArmorSlotName(slot), armorName[slot]);
    }
    DDA::eAttributes listed;
    // The perks are marked for saving only when there are some, so a breed without any writes no
    // empty entry.
    listed.Set(DDA::eAttributes::Saved, perks.Size() != 0);
    DDA::PropertyServerAttr("perks", perks, listed);
    switch (DDA::Custom("inventory", !inventory.empty())) {
    case DDA::eContext::KindTextLoad:
        ReadInventory(*DDA::CurrentContext()->Reader());
        break;
    case DDA::eContext::KindTextSave:
        WriteInventory(*DDA::CurrentContext()->Writer());
        break;
    default:
        break;
    }
}

// Reads blocks until none follows. An item block holds the names, then optionally a count, a
// spread and either "filled" or "filling" with names and an amount. The old list and hand index
// are dropped first, so loading again doesn't add to them.
void eBreed::ReadInventory(eSDLReader& reader)
{
    inventory.clear();
    inHands = -1;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = reader.Peek(SDL::kIdentifier) ? reader.ReadIdentifier(true) : std::string();
        if (word == "item") {
            eInventoryEntry entry;
            entry.item = SplitNames(reader.ReadString());
            if (reader.Peek(SDL::kNumber)) {
                entry.count = reader.ReadFloat();
                if (reader.Peek(SDL::kNumber))
                    entry.countSpread = reader.ReadFloat();
            }
            if (reader.Peek(SDL::kIdentifier)) {
                const std::string how = reader.ReadIdentifier(true);
                if (how == "filled") {
                    // The kind's own default filling, whatever its amount.
                    if (const eStuff* stuff = Stuff::FindStuff(entry.item)) {
                        entry.filling = stuff->filling;
                        entry.fillingAmount = stuff->fillingAmount;
                    }
                } else if (how == "filling") {
                    entry.filling = SplitNames(reader.ReadString());
                    entry.fillingAmount = reader.ReadInteger();
                } else {
                    reader.RaiseError("eHumanBreed", 173, "unexpected token");
                }
            }
            inventory.push_back(std::move(entry));
        } else if (word == "in_hands") {
            // Counts item blocks from 0 in the order they are read, so reordering the items
            // changes what this points to.
            inHands = reader.ReadInteger();
        } else {
            reader.RaiseError("eHumanBreed", 181, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

// Mirrors ReadInventory: whatever is left out here must be what a fresh entry already holds when
// it is read back.
void eBreed::WriteInventory(eSDLWriter& writer) const
{
    for (const eInventoryEntry& entry : inventory) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("item");
        writer.WriteString(entry.item.Join(' '));
        // The spread can only be read as the second number, so a spread forces the count out too.
        // Count 1 with spread 2 is written as both numbers, count 3 with no spread as one, and
        // count 1 with no spread as none.
        if (entry.count != 1.0f || entry.countSpread != 0.0f) {
            writer.WriteFloat(entry.count);
            if (entry.countSpread != 0.0f)
                writer.WriteFloat(entry.countSpread);
        }
        if (entry.fillingAmount > 0) {
            const eStuff* stuff = Stuff::FindStuff(entry.item);
            // The short word is used only while both amount and names equal the kind's default. An
            // entry saved that way takes up the kind's default as it stands at the next load.
            if (stuff && stuff->fillingAmount == entry.fillingAmount && stuff->filling == entry.filling) {
                writer.WriteWord("filled");
            } else {
                writer.WriteWord("filling");
                writer.WriteString(entry.filling.Join(' '));
                writer.WriteInteger(entry.fillingAmount);
            }
        }
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (inHands >= 0) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("in_hands");
        writer.WriteInteger(inHands);
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

// Null for a slot out of range, a slot without armour or a name that FindStuff doesn't know.
eStuff* eBreed::ArmorStuff(int slot) const
{
    if (slot < 0 || slot >= ArmorSlots || armorName[slot].empty())
        return nullptr;
    return Stuff::FindStuff(armorName[slot]);
}

std::string eBreed::GetPortraitPath() const
{
    // An empty name gives an empty path and not the bare folder, which lets the caller see that
    // there is no portrait.
    return portrait.empty() ? std::string() : Normalised("/interface/scene/portrait/" + portrait);
}

std::string eBreed::GetIconPath() const
{
    return icon.empty() ? std::string() : Normalised("/interface/scene/unit_icon/" + icon);
}

std::string eBreed::GetSkin() const
{
    return Normalised(skin.empty() ? std::string("skeleton") : skin);
}

namespace {
// A box of no entity (a preview's copy): a location there takes nothing,
// so the item goes straight into free cells; what is left comes back.
Inventory::eItem* PlaceInLooseBox(Inventory::eBox& box, Inventory::eItem* item)
{
    while (item && item->GetAmount() > 0) {
        Inventory::eCell cell{};
        // The number that fits may be less than the stack, so a large stack is spread over several
        // cells, one round of the loop each.
        const int32_t fitting = box.FindPlace(*item, &cell, false);
        if (fitting <= 0)
            break;
        const int32_t before = item->GetAmount();
        item = box.PutAt(item, cell, fitting);
        // A stack that took nothing of what it was offered would be offered it again.
        if (item && item->GetAmount() >= before)
            break;
    }
    if (item && item->GetAmount() <= 0) {
        delete item;
        item = nullptr;
    }
    return item;
}
} // namespace

// Adds the breed's items to the box without emptying it first. Returns the number of entries that
// did not fit whole, not the number of items left over. With exact set the spread is ignored and
// no random number is drawn.
int eBreed::FillInventory(Inventory::eBox& box, bool exact) const
{
    int left = 0;
    for (const eInventoryEntry& entry : inventory) {
        float value = entry.count;
        if (!exact && entry.countSpread != 0.0f) {
            const uint32_t u = XRnd::Current().Step();
            // Maps a 24-bit random number to a factor between -1 and 1. With count 10 and spread
            // 4, u = 0 gives about 6, u = 8388608 about 10 and u = 12582912 a factor of about 0.5,
            // so 12.
            value = entry.count + entry.countSpread * ((float(u) - 8388608.0f + 0.5f) / 8388608.0f);
        }
        eStuff* stuff = Stuff::FindStuff(entry.item);
        // Rounds to the nearest whole number: 6.5 becomes 7, while 0.4 becomes 0 and the entry is
        // then skipped. A spread larger than the count can therefore leave an item out altogether.
        const int32_t number = int32_t(value + 0.5f);
        eStuff* filling = nullptr;
        int32_t amount = 0;
        if (entry.fillingAmount > 0) {
            filling = Stuff::FindStuff(entry.filling);
            amount = entry.fillingAmount;
        }
        if (!stuff || number <= 0)
            continue;
        auto* item = new Inventory::eItem(eStuffObject(stuff, number, filling, amount));
        Inventory::eItem* rest = nullptr;
        // Only a box with an owner can be filled through a location; a loose one is filled cell by
        // cell.
        if (box.GetOwner()) {
            Inventory::eLocation into = Inventory::eLocation::AtBox(&box);
            bool all = false;
            rest = into.Insert(item, all);
        } else {
            rest = PlaceInLooseBox(box, item);
        }
        if (!rest)
            continue;
        ++left;
        // What does not fit belongs to nobody: it goes.
        if (!rest->GetBox() && !rest->GetHolder())
            delete rest;
    }
    return left;
}

eBreeds::eBreeds()
{
    options = 0xb7;
    state = 0x02;
    serializer.folder = "/set/breed/";
    serializer.signature = "breed";
    serializer.Attach(*this);
}

eBreeds::~eBreeds()
{
    Clear();
}

// Searches in list order for an exact match, letter case included, and returns the first hit or
// -1.
int eBreeds::Find(const std::string& text) const
{
    for (size_t i = 0; i < Size(); ++i)
        if (Item(i)->name.Str() == text)
            return int(i);
    return -1;
}

eBreeds& Breeds()
{
    static eBreeds breeds;
    return breeds;
}

// The result belongs to the list and dies with the next load or release.
const eBreed* FindBreed(const std::string& name)
{
    const int found = Breeds().Find(name);
    return found >= 0 ? Breeds().Item(size_t(found)) : nullptr;
}

uint32_t BreedGeneration()
{
    return g_generation;
}

// For changes made to the list outside LoadBreeds and ReleaseBreeds: each soldier looks his breed
// up again on his next GetBreed.
void NoteBreedsChanged()
{
    ++g_generation;
}

void LoadBreeds()
{
    ++g_generation;
    Breeds().serializer.LoadAll();
    for (size_t i = 0; i < Breeds().Size(); ++i)
        Breeds().Item(i)->stored = 0;
}

void ReleaseBreeds()
{
    // Raised along with the clearing, so that a soldier asked for his breed afterwards searches
    // the empty list and gets null instead of a freed breed.
    ++g_generation;
    Breeds().Clear();
    Breeds().serializer.knownNames.clear();
}

void LoadGameData()
{
    // Breeds point into the abilities, so the abilities come first and the
    // breeds are dropped before them.
    ReleaseBreeds();
    LoadAbilities();
    LoadBreeds();
    LoadBlows();
}

void ReleaseGameData()
{
    // The breeds go before the abilities they point into, as in LoadGameData.
    ReleaseBreeds();
    FreeBlows();
    ClearAbilities();
}

} // namespace Human
