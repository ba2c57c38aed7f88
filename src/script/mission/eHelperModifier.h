// Modifier files: a mission's way to change the combat values of chosen
// units without touching their definitions. The "modifiers" section lists
// ".mod" files; each holds modifiers, a filter choosing entities plus the
// parameters applied to them: the armour scale, the accuracy of weapon
// places and their aim range. Applying first resets an entity to its
// definition's values, so it can be repeated at will (load, player change,
// new tags, an actor's refresh). Main thread only.
#pragma once

#include "data/eDDAVector.h"
#include "script/commands/eHelperSelectionEngineStd.h"
#include "script/mission/eHelper.h"

#include <string>
#include <vector>

class eGameEntity;
namespace Actor::Weapon {
class ePlace;
}

namespace Helper {

class eModifierParamater : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "Helper::eModifierParamater"; }
    void Describe() override {}
    virtual const char* GetKind() const { return "generic"; }
    virtual void Apply(eGameEntity& entity) { (void)entity; }
};

class eModifierParamaterArmor : public eModifierParamater
{
public:
    const char* GetClassName() const override { return "Helper::eModifierParamaterArmor"; }
    void Describe() override;
    const char* GetKind() const override { return "armor"; }
    // An entity sharing the default record gets its own copy first.
    void Apply(eGameEntity& entity) override;

    float scale = 1.0f;
};

// Reaches every weapon place of an actor whose name fits the pattern
// ('*' for any run; an empty pattern fits only an unnamed place).
class eModifierParamaterWeapon : public eModifierParamater
{
public:
    void Describe() override;
    void Apply(eGameEntity& entity) override;
    virtual void ApplyToPlace(Actor::Weapon::ePlace& place) { (void)place; }

    std::string place;
    float scale = 1.0f;
};

class eModifierParamaterAccuracy : public eModifierParamaterWeapon
{
public:
    const char* GetClassName() const override { return "Helper::eModifierParamaterAccuracy"; }
    const char* GetKind() const override { return "accuracy"; }
    void ApplyToPlace(Actor::Weapon::ePlace& place) override;
};

class eModifierParamaterAimRange : public eModifierParamaterWeapon
{
public:
    const char* GetClassName() const override { return "Helper::eModifierParamaterAimRange"; }
    const char* GetKind() const override { return "aim_range"; }
    // On the place's own copy of its weapon's parameters; scales multiply.
    void ApplyToPlace(Actor::Weapon::ePlace& place) override;
};

class eModifierParamaters : public DDA::eVector<eModifierParamater>
{
public:
    eModifierParamaters();
    ~eModifierParamaters() override { Clear(); }
    const char* GetClassName() const override { return "Helper::eModifierParamaters"; }
    void GetItemName(DDA::eInlineString& name, DDA::eServer* item) const override;
    bool SetItemName(DDA::eServer*, const char*) override { return false; }
    // "armor", "accuracy", "aim_range"; nothing for another name.
    DDA::eServer* CreateItem(const char* name) override;
    void FillNameChoices(std::vector<DDA::eInlineString>& list) override;
    const char* GetItemEditor() const override { return ""; }
};

class eModifier : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "Helper::eModifier"; }
    void Describe() override;

    std::string name;
    Selection::eFilter filter;
    eModifierParamaters parameters;
};

class eModifiers : public DDA::eVector<eModifier>
{
public:
    eModifiers();
    ~eModifiers() override { Clear(); }
    const char* GetClassName() const override { return "Helper::eModifiers"; }
    void GetItemName(DDA::eInlineString& name, DDA::eServer*) const override { name.Assign("modifier"); }
    const char* GetItemEditor() const override { return ""; }
};

class eModifierFile : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "Helper::eModifierFile"; }
    void Describe() override;
    // Reads the file again; a missing one warns and leaves no modifiers.
    void Load();
    // A name with a folder part is the path; a bare one lies in the map's folder.
    std::string GetPath() const;
    // The editor's way: a file in the map's folder keeps its bare name;
    // then loads it and applies every file again.
    void SetPath(const std::string& text);

    std::string name;
    bool disabled = false;
    eModifiers modifiers;
};

class eModifierFiles : public eHelpers, public DDA::eVector<eModifierFile>
{
public:
    eModifierFiles();
    ~eModifierFiles() override { Clear(); }
    const char* GetClassName() const override { return "Helper::eModifierFiles"; }
    const char* SectionName() const override { return "modifiers"; }
    void OnEvent(eEventMessage& message) override;

    void GetItemName(DDA::eInlineString& name, DDA::eServer*) const override { name.Assign("file"); }
    void SetItemEnabled(DDA::eServer* item, bool on) override { static_cast<eModifierFile*>(item)->disabled = !on; }
    bool IsItemEnabled(DDA::eServer* item) const override { return !static_cast<eModifierFile*>(item)->disabled; }
    const char* GetItemEditor() const override { return ""; }

    void LoadAll();
    // Every game entity of the scene, in its order.
    void ApplyAll();
    void ApplyTo(eGameEntity& entity);

private:
    // The enabled files' modifiers in order, gathered once for a whole pass.
    void GatherModifiers(std::vector<eModifier*>& list) const;
    static void ApplyWith(eGameEntity& entity, const std::vector<eModifier*>& list);
};

// The values the modifiers change, back to the definition's.
void ResetModifiedValues(eGameEntity& entity);

// The section's read (files loaded at once) and write; the hook of the game
// entities installed and removed.
void ReadModifierSection(eSDLReader& reader);
void WriteModifierSection(eSDLWriter& writer);
void InstallModifierHook();
void ReleaseModifierHook();

} // namespace Helper
