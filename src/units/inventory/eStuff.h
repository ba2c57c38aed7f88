// Item kinds ("stuff"): the shared, read-only description of every item of
// one sort, read once from the files under "/set/stuff/" and kept in one
// registry until the game data is released.
//
// A kind has no single name: it is named by the words of its file name
// ("9mm.ammo" is {9mm, ammo}) and found by any subset of them, the first
// registered kind whose name words hold every queried word answering. Kinds
// whose name holds "pattern" serve only as the "from" base of other files.
// An unknown name warns once and registers a copy of "dummy_checker" under
// that name; without "dummy_checker" the lookup answers null (no item). The
// registry holds one reference to each kind; users keep plain pointers that
// stay valid until UnloadAll. Lookups walk only the kinds that hold the
// query's rarest word (an index by name word), so a kind's name words stay
// as they were when it was registered. Every data error is fatal and names the file
// and line. Main thread only.
#pragma once

#include "core/eTag.h"
#include "core/eTags.h"
#include "io/resource/eResource.h"
#include "units/inventory/eStuffParts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eSprite;

class eSDLKeyword;

namespace Damage {
class eEffectDesc;
}

namespace Stuff {

struct eInventoryParams
{
    int8_t width = 2;
    int8_t height = 2;
    eTag linkBone;
    eTag handleBone;
    float weight = 1.0f;
    int32_t block = 1;
    uint8_t noView = 0;
    const eFsmState* fsm = &eFsmState::Empty();
};

} // namespace Stuff

class eStuff : public eResource
{
public:
    eStuff();
    ~eStuff() override;

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new eStuff(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    // Called right after the kind is made by its type word.
    virtual void OnCreated() {}
    // The special description "Special" fills (derived kinds make their own).
    virtual Stuff::eSpecial* CreateSpecial() const { return new Stuff::eSpecial(); }

    // The localised description, looked up once.
    const char* GetDescription();
    // "ammo", "weapon" or "stuff".
    const char* GetKindName() const;
    // The kind's picture of a type (0 the inventory cell picture), not owned
    // by the caller; null until the item preview pictures answer
    // (Stuff::SetInventoryPictureHook).
    eSprite* GetInventoryPicture(int type);
    // The name words without "grenade", "pattern", "ammo" and "weapon".
    std::string GetDescriptionName() const;
    float GetPossibleDamageRadius() const;
    bool IsStackable() const;
    bool IsPattern() const;
    // The name words joined by single spaces.
    std::string GetName() const { return nameTags.Join(' '); }
    // Whether the name words hold every word of the filter (an empty filter
    // selects nothing).
    bool IsSelectedBy(const eTags& selector) const;

    float mass = 0.0f;
    std::string entityName;
    Stuff::eInventoryParams inventory;
    eTags filling;
    int32_t fillingAmount = 0;
    std::string fillingBones;
    int32_t serial = 0;
    uint8_t preloaded = 0;
    std::vector<std::unique_ptr<Damage::eEffectDesc>> damages;
    float possibleDamageRadius = 0.0f;
    eRefPtr<Stuff::eThrowable> throwable;
    eRefPtr<Stuff::eSpecial> special;
    uint8_t descriptionCached = 0;
    std::string description;
    eTag typeWord;
    eTags nameTags;
    eTags extraTags;
    eTags allTags;
    // The related kinds a kind selects (a weapon's ammunition); derived kinds fill it.
    eTags filter;

private:
    void LoadInventory(eSDLReader& reader);
    void LoadDamage(eSDLReader& reader);
};

namespace Stuff {

using eCreator = eStuff* (*)();
// Registers a type word (the base's and the derived kinds' words are
// registered by RegisterStuffModule); a word registered again takes the new creator.
void RegisterType(const char* word, eCreator creator);
// Fatal "Unknown stuff type" for a word without registration.
eStuff* CreateByType(const eTag& word, eSDLReader& reader);
// The type words in registration order.
std::vector<std::string> TypeWords();

void LoadAll();
void UnloadAll();
// Loads one file under the given words: nothing is read when a registered
// kind (patterns included) already holds them.
eStuff* LoadStuff(const eTags& words, const std::string& path);

eStuff* FindStuffMatching(const eTags& query, bool patterns);
eStuff* FindStuff(const eTags& query);
eStuff* FindStuff(const std::string& name);

// Appends a kind the caller made (its reference passes to the registry).
eStuff* Register(eStuff* kind);
const std::vector<eStuff*>& Registered();
// The words of a file name under "/set/stuff/": the last component split at '.'.
eTags WordsOfFileName(const std::string& path);

// Restarts the animation of every special's cursor sprite.
void ResetCursorAnimations();

// The keyword lists and type words, and their release.
void RegisterStuffModule();
const eSDLKeyword* StuffKeywords();
void ReleaseStuffModule();

} // namespace Stuff
