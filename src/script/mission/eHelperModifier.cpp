/*
 * Loads modifier files and applies their scales to game entities. Reading the section fills the
 * file list and loads each new file; ApplyAll and ApplyTo then gather the modifiers of the enabled
 * files and, entity by entity, reset the affected values, test each filter and apply the
 * parameters in list order. Changes go to an entity's own armour record and its weapons' private
 * parameter sets, while the definition's and description's sets are only read, as the source of
 * the reset. A hook in the game entity services lets entity code reach ApplyTo.
 */
#include "script/mission/eHelperModifier.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAService.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eArmor.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "units/actor/eActor.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <cmath>
#include <cstring>

namespace Helper {

namespace {

// These words must agree with CreateItem and with each class's GetKind: a kind added here alone
// would be offered as a choice but create nothing.
constexpr const char* kKinds[] = {"armor", "accuracy", "aim_range"};

// A scale within 0.00001 of 1 is not marked for saving: 1.0 is left out, 1.25 is written. This
// fits the members' default of 1.0, which stands when the property is absent.
DDA::eAttributes ScaleAttributes(float scale)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, std::fabs(scale - 1.0f) > 0.00001f);
}

// The values a set's aiming keeps; "no limit" stays no limit.
void ScaleAimRange(eStuffWeapon::eStuffWeaponParams& set, float scale)
{
    set.aimRange *= scale;
    // Values from 1e38 up mean no limit. Scaling 3e38 by 0.1 would give 3e37, which would then
    // pass for a real limit.
    if (set.maxRange < 1e38f)
        set.maxRange *= scale;
}

// Must cover the same fields as ScaleAimRange; one scaled there but not copied here would grow
// with each reapplication.
void CopyAimRange(eStuffWeapon::eStuffWeaponParams& to, const eStuffWeapon::eStuffWeaponParams& from)
{
    to.aimRange = from.aimRange;
    to.maxRange = from.maxRange;
}

// The map file's folder, "/map/<map>/", or empty without a scene manager. A
// saved game is read from its own folder; its files stay beside the map the
// game started on.
std::string MapFolder()
{
    const Scene::eManager* manager = Scene::Manager();
    if (!manager)
        return std::string();
    const Scene::eLocation& where = manager->GetOrigin().map.empty() ? manager->GetLocation() : manager->GetOrigin();
    if (where.map.empty())
        return std::string();
    return IO::SplitPath(where.MapFile(), IO::SPLIT_FOLDER);
}

// The sets the definition gives the place: those of the raw definition's
// place of the same name while it holds the same weapon (a weapon handed out
// later keeps its own description's), else the description's shared ones.
const eStuffWeapon::eParamsByAmmo& DefinedParams(const eActor* raw, const eTag& name, const eStuffWeapon& description)
{
    if (raw)
        for (const Actor::Weapon::ePlace* at : raw->GetWeaponry().GetPlaces())
            if (at && at->GetName() == name) {
                const Actor::eWeapon* weapon = at->GetWeapon();
                if (weapon && weapon->GetDescription() == &description)
                    if (const eStuffWeapon::eParamsByAmmo* defined = weapon->GetPrivateParams())
                        return *defined;
                // The first place of that name settles it: if it holds another weapon, or one
                // without private sets, the description's list is used.
                break;
            }
    return description.GetParamsList();
}

bool HasFolderPart(const std::string& name)
{
    return name.find_first_of("/\\") != std::string::npos;
}

void ApplyHook(eGameEntity& entity)
{
    // Entities may call the hook while the mission helpers are not registered; then they stay as
    // they are.
    if (MissionHelpersRegistered())
        ModifierFiles().ApplyTo(entity);
}

} // namespace

// ---- parameters -------------------------------------------------------------

void eModifierParamaterArmor::Describe()
{
    DDA::PropertyFloatAttr("scale", scale, ScaleAttributes(scale));
}

void eModifierParamaterArmor::Apply(eGameEntity& entity)
{
    // Set, not multiplied: of two fitting armour modifiers with 0.5 and 0.8, the later one leaves
    // 0.8.
    entity.MakeOwnArmor().factor = scale;
}

void eModifierParamaterWeapon::Describe()
{
    DDA::PropertyString("place", place);
    DDA::PropertyFloatAttr("scale", scale, ScaleAttributes(scale));
}

void eModifierParamaterWeapon::Apply(eGameEntity& entity)
{
    // The kind test makes the cast below valid; other entities pass through unchanged.
    if (!(entity.GetKind() & eEntity::KindActor))
        return;
    auto& actor = static_cast<eActor&>(entity);
    for (Actor::Weapon::ePlace* at : actor.GetWeaponry().GetPlaces())
        if (at && IO::MatchWildcard(at->GetName().Str(), place))
            ApplyToPlace(*at);
}

void eModifierParamaterAccuracy::ApplyToPlace(Actor::Weapon::ePlace& place)
{
    // Replaces the place's scale, so the last fitting accuracy modifier decides.
    place.SetAccuracyScale(scale);
}

void eModifierParamaterAimRange::ApplyToPlace(Actor::Weapon::ePlace& place)
{
    Actor::eWeapon* weapon = place.GetWeapon();
    if (!weapon)
        return;
    // The private copy must exist before scaling, since the description's sets are shared with
    // other weapons of the type.
    weapon->SetPrivateParams(true);
    eStuffWeapon::eParamsByAmmo* own = weapon->GetPrivateParams();
    if (!own)
        return;
    if (own->defaultSet)
        ScaleAimRange(*own->defaultSet, scale);
    // An entry may point to the default set itself, which is already scaled. Without the pointer
    // test a scale of 1.5 would turn a range of 100 into 225 instead of 150.
    for (eStuffWeapon::eTaggetParameters& entry : own->entries)
        if (entry.params && entry.params.Get() != own->defaultSet.Get())
            ScaleAimRange(*entry.params, scale);
}

eModifierParamaters::eModifierParamaters()
{
    options = DescribeItems;
    state = BareNames;
}

void eModifierParamaters::GetItemName(DDA::eInlineString& name, DDA::eServer* item) const
{
    // The kind serves as the item's name, the same word from which CreateItem builds the right
    // class. The cast relies on the list holding only parameters.
    name.Assign(static_cast<eModifierParamater*>(item)->GetKind());
}

DDA::eServer* eModifierParamaters::CreateItem(const char* name)
{
    if (!name)
        return nullptr;
    // The caller receives a newly allocated object of the matching class; the comparison is exact,
    // including case.
    if (std::strcmp(name, "armor") == 0)
        return new eModifierParamaterArmor();
    if (std::strcmp(name, "accuracy") == 0)
        return new eModifierParamaterAccuracy();
    if (std::strcmp(name, "aim_range") == 0)
        return new eModifierParamaterAimRange();
    return nullptr;
}

void eModifierParamaters::FillNameChoices(std::vector<DDA::eInlineString>& list)
{
    for (const char* kind : kKinds)
        list.emplace_back(kind);
}

// ---- modifiers ----------------------------------------------------------------

void eModifier::Describe()
{
    DDA::PropertyString("name", name);
    // The scope object lives only as long as its if statement, so the filter section ends before
    // the parameters section opens.
    if (DDA::eSectionScope section{"filter"})
        filter.DescribeFilter();
    if (DDA::eSectionScope section{"parameters"}) {
        DDA::MarkPresence(true);
        parameters.Describe();
    }
}

eModifiers::eModifiers()
{
    options = DescribeItems;
    state = BareNames;
}

// ---- files ----------------------------------------------------------------------

void eModifierFile::Describe()
{
    DDA::eAttributes attributes;
    DDA::FileBrowser(attributes, "file_browser", ".mod");
    // An entry without a file name is not marked for saving.
    attributes.Set(DDA::eAttributes::Saved, !name.empty());
    DDA::PropertyStringAttr("name", name, attributes);
}

std::string eModifierFile::GetPath() const
{
    // "mods/hard.mod" is returned unchanged, while "hard.mod" on a map in "/map/delta/" becomes
    // "/map/delta/hard.mod". Without a map folder the bare name itself is the path.
    if (HasFolderPart(name))
        return name;
    std::string path = MapFolder();
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

void eModifierFile::SetPath(const std::string& text)
{
    name = text;
    const std::string folder = MapFolder();
    std::string own = IO::SplitPath(text, IO::SPLIT_FOLDER);
    // Folders are compared by repository key rather than by raw text. On a match
    // "/map/delta/hard.mod" is stored as "hard.mod", which GetPath completes again from the map's
    // folder; any other path is kept whole.
    if (!folder.empty() && !own.empty() && IO::RepositoryKey(own) == IO::RepositoryKey(folder))
        IO::TrimRoot(name, own);
    // Loaded before the pass below, which applies the modifiers now in memory.
    Load();
    if (MissionHelpersRegistered())
        ModifierFiles().ApplyAll();
}

void eModifierFile::Load()
{
    // Cleared before the early returns, so an empty name or a missing file leaves no modifiers
    // from the previous one.
    modifiers.Clear();
    if (name.empty())
        return;
    // The repository's name check refuses ".." and rooted paths.
    const std::string path = GetPath();
    if (!IO::Repository::Exists(path)) {
        Core::LogWarning("eHelperModifier", __LINE__, Core::format("File \"%1%\" not found") % path);
        return;
    }
    eSDLReader reader(path, "modifiers");
    // Named so that it lasts to the end of the function and covers the load below; an unnamed
    // temporary would end at once.
    const eSDLKeywordScope scope(reader, nullptr);
    DDA::Load(modifiers, reader);
}

eModifierFiles::eModifierFiles()
{
    options = DescribeItems;
    state = BareNames;
    Subscribe(kEventSceneDestroyed);
}

void eModifierFiles::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneDestroyed)
        Clear();
}

// Only reads the files; entities keep their present values until the modifiers are applied.
void eModifierFiles::LoadAll()
{
    for (size_t i = 0; i < Size(); ++i)
        Item(i)->Load();
}

// The pointers are borrowed from the files and hold only until one is reloaded or removed. File
// order, then order within the file, matters because later armour and accuracy scales replace
// earlier ones.
void eModifierFiles::GatherModifiers(std::vector<eModifier*>& list) const
{
    list.clear();
    for (size_t f = 0; f < Size(); ++f) {
        eModifierFile& file = *Item(f);
        if (file.disabled)
            continue;
        for (size_t m = 0; m < file.modifiers.Size(); ++m)
            list.push_back(file.modifiers.Item(m));
    }
}

void eModifierFiles::ApplyWith(eGameEntity& entity, const std::vector<eModifier*>& list)
{
    // Aim range scales multiply, so without the reset a range of 100 under a scale of 1.2 would
    // become 120, then 144 on the next pass. It also runs with an empty list, which is how
    // disabling the last file restores the entity.
    ResetModifiedValues(entity);
    for (eModifier* modifier : list) {
        if (!modifier->filter.Test(&entity))
            continue;
        for (size_t p = 0; p < modifier->parameters.Size(); ++p)
            modifier->parameters.Item(p)->Apply(entity);
    }
    // Sent even when no filter fitted, because the reset alone may have changed values.
    entity.SendMessage(15, 0, 0);
}

void eModifierFiles::ApplyAll()
{
    Scene::eScene* scene = Scene::GetScene();
    if (!scene)
        return;
    // Gathered once: the pass changes entities, never the files.
    std::vector<eModifier*> list;
    GatherModifiers(list);
    // Empty references and entities of other kinds are passed over before the cast.
    for (const eRefPtr<eEntity>& entity : scene->GetEntities())
        if (entity && (entity->GetKind() & eEntity::KindGameEntity))
            ApplyWith(static_cast<eGameEntity&>(*entity), list);
}

void eModifierFiles::ApplyTo(eGameEntity& entity)
{
    std::vector<eModifier*> list;
    GatherModifiers(list);
    ApplyWith(entity, list);
}

void ResetModifiedValues(eGameEntity& entity)
{
    // The shared default record is never written.
    if (Entity::eArmor* own = entity.GetOwnArmor())
        own->factor = 1.0f;
    if (!(entity.GetKind() & eEntity::KindActor))
        return;
    auto& actor = static_cast<eActor&>(entity);
    // Looked up only for a place with its own copy: most entities have none.
    const eActor* raw = nullptr;
    bool rawFound = false;
    for (Actor::Weapon::ePlace* place : actor.GetWeaponry().GetPlaces()) {
        if (!place)
            continue;
        // A scale read back from a saved game's shooter goes too.
        place->SetAccuracyScale(1.0f);
        Actor::eWeapon* weapon = place->GetWeapon();
        if (!weapon)
            continue;
        // Without a private copy the weapon still uses shared sets that no modifier has scaled, so
        // there is nothing to restore.
        eStuffWeapon::eParamsByAmmo* own = weapon->GetPrivateParams();
        const eStuffWeapon* description = weapon->GetDescription();
        if (!own || !description)
            continue;
        // The copy was made from the description's list: same sets, same order.
        if (!rawFound) {
            // A separate flag, because null is also a valid result of the lookup; testing the
            // pointer would repeat the search for each further place.
            rawFound = true;
            // A raw actor gets null and so takes the description's sets. Using itself as the
            // source would copy its scaled values onto themselves.
            raw = actor.IsRaw() ? nullptr : eActor::Cast(Entity::FindRawEntity(actor.GetDefinitionName()));
        }
        const eStuffWeapon::eParamsByAmmo& shared = DefinedParams(raw, place->GetName(), *description);
        if (own->defaultSet && shared.defaultSet)
            CopyAimRange(*own->defaultSet, *shared.defaultSet);
        // Entries are paired by index, which relies on both lists having the same order; the
        // shorter one bounds the loop.
        for (size_t i = 0; i < own->entries.size() && i < shared.entries.size(); ++i)
            if (own->entries[i].params && shared.entries[i].params)
                CopyAimRange(*own->entries[i].params, *shared.entries[i].params);
    }
}

void ReadModifierSection(eSDLReader& reader)
{
    eModifierFiles& files = ModifierFiles();
    // Marks where the new entries begin: with 2 files before and 5 after, only items 2 to 4 are
    // loaded here.
    const size_t before = files.Size();
    DDA::Load(files, reader);
    // Loaded at once: the scene applies them to every entity it spawns.
    for (size_t i = before; i < files.Size(); ++i)
        files.Item(i)->Load();
}

void WriteModifierSection(eSDLWriter& writer)
{
    eModifierFiles& files = ModifierFiles();
    // Without files not even an empty section is written.
    if (!files.Size())
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("modifiers");
    writer.Apply(eSDLWriter::EndLine);
    writer.MarkOptional();
    DDA::SaveAll(files, writer);
    writer.Apply(eSDLWriter::BlockEndLine);
}

void InstallModifierHook()
{
    Entity::GameEntityServices().applyModifiers = &ApplyHook;
}

void ReleaseModifierHook()
{
    // Cleared only while it still points to this function, so a hook installed by other code in
    // the meantime stays in place.
    if (Entity::GameEntityServices().applyModifiers == &ApplyHook)
        Entity::GameEntityServices().applyModifiers = nullptr;
}

} // namespace Helper
