// The soldier, as far as the scene and the interaction need one before the
// human module exists: an actor with the human bit of the kind byte, its
// breed (a name and the entry of the breed list it resolves to), its own
// name text, its portrait, its model, the cause of the last damage it took,
// the kill flags the dying animation is chosen by, its knock-down and its
// avoidance abilities. Made by the definition type word "human"; the scene
// file's "Human" block makes one from the model the configuration names and
// gives it its breed. Main thread only.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"
#include "entity/eStatsCause.h"
#include "units/actor/eActor.h"

#include <cstdint>
#include <optional>
#include <string>

class eHuman;

namespace Human {
class eBreed;

// What makes a soldier avoid a kind of harm; all 0 for one without the ability.
struct eParams_Avoidance
{
    float dropWeapon = 0.0f;
    float knockdownMelee = 0.0f;
    float aimedShot = 0.0f;
    float explosive = 0.0f;
    float fire = 0.0f;
};

// The results of the "health" and "power" abilities: one factor each.
struct eParams_Health
{
    virtual ~eParams_Health() = default;
    float factor = 1.0f;
};
struct eParams_Power
{
    virtual ~eParams_Power() = default;
    float factor = 1.0f;
};
// The "Speed" ability: the factor of the soldier's walking speeds and turn rates.
struct eParams_Speed
{
    virtual ~eParams_Speed() = default;
    float factor = 1.0f;
};

class eAbilities
{
public:
    enum eKind : int { KindAvoidance = 0, KindHealth, KindPower, KindSpeed };
    // Fills the parameters of that kind for the human; false (all 0, or a
    // factor of 1) when the human has no such ability.
    bool Query(int kind, const eHuman& human, eParams_Avoidance& out) const;
    bool Query(int kind, const eHuman& human, eParams_Health& out) const;
    bool Query(int kind, const eHuman& human, eParams_Power& out) const;
    bool Query(int kind, const eHuman& human, eParams_Speed& out) const;
    void SetAvoidance(const eParams_Avoidance& params) { m_avoidance = params; }
    void ClearAvoidance() { m_avoidance.reset(); }
    // A factor, or none (std::nullopt) for a human without the ability.
    void SetHealthFactor(std::optional<float> factor) { m_health = factor; }
    void SetPowerFactor(std::optional<float> factor) { m_power = factor; }
    void SetSpeedFactor(std::optional<float> factor) { m_speed = factor; }

private:
    std::optional<eParams_Avoidance> m_avoidance;
    std::optional<float> m_health;
    std::optional<float> m_power;
    std::optional<float> m_speed;
};

// The value times the human's "health" (or "power") factor; unchanged for
// an actor that is no human or has no such ability.
float ApplyHealthAbility(const eActor& actor, float value);
float ApplyPowerAbility(const eActor& actor, float value);
// The factor of the human's "Speed" ability; 1 for one without it.
float SpeedAbilityFactor(const eActor& actor);

// The kill flags by name, as the interaction names them; 0 for any other word.
enum eKillFlag : uint32_t {
    KillPistol = 0x1,
    KillSmg = 0x2,
    KillMgun = 0x4,
    KillRifle = 0x8,
    KillPiercing = 0x10,
    KillBlast = 0x20,
    KillFront = 0x40,
    KillBack = 0x80,
    KillGo = 0x100,
    KillRun = 0x200,
};
// Exact names (the reader lower-cases identifiers).
uint32_t KillFlagByName(const std::string& name);

} // namespace Human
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
    // The soldier's cover: made when he is put into the world or reads his
    // saved "Cover" block.
    void Refresh() override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    void Save(eSDLWriter& writer, int mode) override;
    Actor::eCover& EnsureCover();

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

    // A physical throw decided the human dies when it lands.
    bool throwDies = false;

    Scene::Stats::eCause& LastCause() { return m_lastCause; }
    const Scene::Stats::eCause& LastCause() const { return m_lastCause; }

    // The entity message of a hit reaction (parameter 3 knock-down, 1 thrown).
    static constexpr int32_t MsgHitReaction = 34;
    // The brain event of a human that stood up after a knock-down.
    static constexpr int32_t kBrainStoodUp = 14;

    // ---- kill flags (eKillFlag), read by the choice of the dying animation
    uint32_t GetKillFlags() const { return m_killFlags; }
    void SetKillFlags(uint32_t flags) { m_killFlags = flags; }
    void AddKillFlags(uint32_t flags) { m_killFlags |= flags; }

    // ---- lying on the ground
    enum eHumanFlag : uint32_t { FlagLyingKnockedDown = 0x10 };
    // The animation handler's on-ground flag, and the placement applied again.
    void ThrowOnGround();
    // Where the human was knocked down and when it gets up (game time, 0
    // when no knock-down is armed).
    const Vector3& GetKnockDownPosition() const { return m_knockPosition; }
    int32_t GetUpTime() const { return m_getUpTime; }
    bool IsKnockDownArmed() const { return m_knockDownArmed; }
    bool HasHumanFlag(uint32_t bit) const { return (m_humanFlags & bit) != 0; }
    // Arms the get-up at the time (where the human lies) and clears the
    // lying flag; the human is stepped until it is up.
    void ArmKnockDown(const Vector3& position, int32_t getUpTime);
    // The knock-down ends: the lying flag and the get-up time are cleared;
    // unless forced, a unit downed for good (vitality bit 2) stays down,
    // else its vitality is lifted and its brain hears event 14.
    void StandUp(bool force);

    // ---- the entity's operations
    bool WantsQuant() override;

    // Sneaking: the eyes of others see it at their "stealth" radius.
    bool IsStealthMode() const { return m_stealth; }
    void SetStealthMode(bool on) { m_stealth = on; }
    // The entity definition the soldier is dressed as (a disguise names
    // the other side's uniform); empty for none.
    const std::string& GetSkin() const { return m_skin; }
    void SetSkin(const std::string& skin) { m_skin = skin; }

    Human::eAbilities& GetAbilities() { return m_abilities; }
    const Human::eAbilities& GetAbilities() const { return m_abilities; }

private:
    Scene::Stats::eCause m_lastCause;
    eTag m_breedName;
    const Human::eBreed* m_breed = nullptr;
    std::string m_name;
    eTag m_model;
    int m_modelOptions = 0;
    uint32_t m_killFlags = 0;
    Vector3 m_knockPosition{0.0f, 0.0f, 0.0f};
    int32_t m_getUpTime = 0;
    bool m_knockDownArmed = false;
    uint32_t m_humanFlags = 0;
    Human::eAbilities m_abilities;
    std::string m_skin;
    bool m_stealth = false;

protected:
    // The knock-down's step: while armed the machine's "keep-knock-down"
    // tells that the human lies; at the get-up time it stands up.
    void QuantOwn() override;
};

namespace Human {

constexpr const char* kDefaultPortrait = "/interface/scene/portrait/skeleton";

// Knocks the human down for the seconds: nothing when it is dead or already
// knocked down; else it remembers where it is and gets up at now plus the
// seconds; a positive time asks the machine for "knock-down" and marks the
// vitality knocked down, 0 asks for "kick" and "stop-move".
void KnockDown(eHuman& human, float seconds);

// The "human" type and the human's name for debug names.
void RegisterHumanModule();
void ReleaseHumanModule();

} // namespace Human
