// The soldier, as far as the scene needs one before the human module
// exists: an actor with the human bit of the kind byte, its breed (a name
// and the entry of the breed list it resolves to), its own name text, its
// portrait, its model and the cause of the last damage it took. Made by the definition type word "human"; the
// scene file's "Human" block makes one from the model the configuration
// names and gives it its breed. Main thread only.
#pragma once

#include "core/eTag.h"
#include "entity/eStatsCause.h"
#include "units/eActor.h"

#include <string>

namespace Human {
class eBreed;
}
class eStuff;

class eHuman : public eActor
{
public:
    static constexpr uint8_t kInteractionKind = KindHuman;

    eHuman();
    static eEntity* Create();

    eEntity* CreateInstance() const override { return new eHuman(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    const char* GetClassName() const override { return "human"; }
    void Describe() override;

    // Sets the breed name and resolves it in the breed list (null for an
    // empty or unknown name).
    void AssignBreedName(const eTag& name);
    const eTag& GetBreedName() const { return m_breedName; }
    const Human::eBreed* GetBreed() const { return m_breed; }
    // The breed's portrait, else the skeleton picture.
    std::string GetPortraitPath() const;

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // The model the human is dressed in, with its option bits.
    void SetModel(const eTag& model, int options);
    const eTag& GetModel() const { return m_model; }

    // The cause of the last damage the human took (kind 0 when none).
    // The kind the soldier had in hand before freeing his hands, to take
    // back later (null when none).
    eStuff* rememberedHandStuff = nullptr;

    Scene::Stats::eCause& LastCause() { return m_lastCause; }
    const Scene::Stats::eCause& LastCause() const { return m_lastCause; }

private:
    Scene::Stats::eCause m_lastCause;
    eTag m_breedName;
    const Human::eBreed* m_breed = nullptr;
    std::string m_name;
    eTag m_model;
    int m_modelOptions = 0;
};

namespace Human {

constexpr const char* kDefaultPortrait = "/interface/scene/portrait/skeleton";

// The "human" type and the human's name for debug names.
void RegisterHumanModule();
void ReleaseHumanModule();

} // namespace Human
