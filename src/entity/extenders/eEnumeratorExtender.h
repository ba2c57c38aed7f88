// Unit numbers painted on models: the "enumerator" extender takes a number
// for its entity out of a named group and paints it on the digit plates (the
// sub-meshes of the first view of every bone whose name begins with
// "enumerator"), the last digit on sub-mesh 0, each plate taking the texture
// "/texture/common/model/enumerator/" + digit folder + "/" + digit.
//
// Groups come from "/set/enumerator.set" (signature "enumerator_groups")
// behind a default group of no name (1 to 999), read once with the game's
// data; their free numbers are refilled when a scene is created or
// destroyed (engine events 1008 and 1010). Within a scene a number belongs
// to one unit: allocation draws a free number (synchronised draws tagged
// "rnd:e.eng.alloc"), a claim takes a given one, a release gives one back
// and ignores a number already free or outside the range, so a number
// released twice never reaches two units. A digit folder that would leave
// the texture folder ("..") is refused with a warning. Main thread only.
#pragma once

#include "core/eEventable.h"
#include "core/eTag.h"
#include "data/eDDAVector.h"
#include "entity/extenders/eExtender.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Entity {

class eEnumeratorGroup : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "eEnumeratorGroup"; }
    void Describe() override;

    // Free numbers = first ... last.
    void Reset();
    // A free number drawn at random, or -1 (with a warning) when none is left.
    int32_t Allocate();
    // Takes n when it is in range and free.
    bool Claim(int32_t n);
    // Gives n back; a number out of range or already free is ignored.
    void Release(int32_t n);

    eTag name;
    int32_t first = 1;
    int32_t last = 999;
    std::vector<int32_t> freeNumbers;
};

class eEnumeratorGroups : public eEventable, public DDA::eNamedVector<eEnumeratorGroup>
{
public:
    static constexpr int32_t kEventSceneCreated = 1008;
    static constexpr int32_t kEventSceneDestroyed = 1010;

    eEnumeratorGroups();
    ~eEnumeratorGroups() override;
    const char* GetClassName() const override { return "eEnumeratorGroups"; }

    // The default group, then the file's groups (a missing file leaves the default alone).
    void Load();
    void OnEvent(eEventMessage& message) override;
    eEnumeratorGroup* Find(const eTag& name) const;
    void ResetAll();
};

eEnumeratorGroups& EnumeratorGroups();

class eEnumeratorExtender : public eExtender
{
public:
    static constexpr const char* kTextureFolder = "/texture/common/model/enumerator/";

    eEnumeratorExtender();
    explicit eEnumeratorExtender(ePlain plain) : eExtender(plain) {}
    eResource* CreateEmpty() const override { return new eEnumeratorExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    void OnEvent(const eEntityEvent& event) override;
    void Describe() override;

    void BindGroup();
    void AssignNumber();
    void Draw();
    // The texture of a digit in the folder (the folder's slash not doubled).
    static std::string DigitTexture(const std::string& folder, char digit);

    bool IsEnabled() const { return m_enabled; }
    int32_t GetNumber() const { return m_number; }
    const std::string& GetGroupName() const { return m_groupName; }
    const std::string& GetDigitFolder() const { return m_digitFolder; }
    // The group of the bound name, looked up each time: the list is reloaded with the game's data.
    eEnumeratorGroup* GetGroup() const;

private:
    bool m_enabled = true;
    std::string m_groupName;
    int32_t m_number = -1;
    std::string m_digitFolder;
};

// The engine's data step: the groups read once, before the other game sets.
void LoadEnumeratorGroups();
void ReleaseEnumeratorGroups();

} // namespace Entity
