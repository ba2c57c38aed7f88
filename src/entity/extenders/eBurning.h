// The burning extender of game entities (the vitality extender lives in
// units/extenders/eVitalityExtender.h).
//
// "burning": heat that fires and burning units give an entity gathers in its
// level; above 1 the entity ignites, which raises the interaction effects
// "burn" (once) and "burn_volume" (for each volume the heat's sphere
// touches, every volume when the heat ignites at once). The type's actions
// set it on fire (a deadline that, once armed, holds until Reset), add
// flames on a volume or at a point (at most g_burnCount, each with its
// lifetime and a bone of its own that carries the fire's views) and reset
// it. While heat is left, a flame lives or the entity is on fire, the
// extender takes part in quants: flames move and expire, heat that is not
// renewed decays by 1 / B a quant (B the type's inflammation time in ms).
// It remembers that the entity burned (what "burned" tests) and who set it
// on fire (the heater). A point flame is kept and saved in the entity's
// frame, so it stays where it burned across a save. Main thread, inside
// quants and loading.
#pragma once

#include "entity/extenders/eExtender.h"
#include "entity/eStatsCause.h"

#include "animation/eBone.h"
#include "core/eReferenced.h"
#include "core/eTag.h"
#include "core/eVector.h"
#include "geometry/eBoundingVolumes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eSDLKeyword;

namespace Entity {

class eVolume;

class eBurning : public eExtender
{
public:
    // Events 0 (refresh) and 9 (visual state), saved; not fixed: fire and
    // the "burn" action add it to any entity.
    eBurning();
    ~eBurning() override;
    eResource* CreateEmpty() const override { return new eBurning(); }
    bool IsFixed() const override { return false; }
    eResource* CopyFrom(const eResource& source, int mode) override;
    void OnEvent(const eEntityEvent& event) override;
    // {State level deadline last}, {Item ...}, {Heater ...}, {Burned}; any
    // other keyword is the fatal "unexpected token".
    void LoadBlock(int phase, eSDLReader& reader) override;
    // Only while the scene writes a game's running state, and only while active.
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;

    // The message the entity gets when it is set on fire: {34, 3, 0}.
    static constexpr int32_t kMsgBurning = 34;
    static constexpr intptr_t kBurningStarted = 3;
    // The amount that ignites at once.
    static constexpr float kIgniteAtOnce = 1e38f;

    class eItem
    {
    public:
        enum eKind : int { KindVolume = 1, KindPoint = 2 };
        virtual ~eItem() = default;
        // Duration, start = now, the name from the id, Attach.
        virtual void Start(eGameEntity& entity, int32_t milliseconds);
        // Takes the item's bones (and their views) off the skeleton.
        virtual void Release();
        virtual void Update(eGameEntity& entity) = 0;
        // False when what carries the flame is gone.
        virtual bool Attach(eGameEntity& entity) = 0;
        // The kind's fields, then the common ones.
        virtual void Load(eSDLReader& reader);
        virtual void Save(eSDLWriter& writer) const;
        virtual int Kind() const = 0;
        virtual eItem* Clone() const = 0;

        bool IsOver(int32_t now) const { return int64_t(now) - int64_t(start) >= int64_t(duration); }

        eRefPtr<eBone> bone;
        eTag name;
        eTag fire;
        int32_t start = 0;
        int32_t duration = 0;
        int32_t id = 0;

    protected:
        void LoadCommon(eSDLReader& reader);
        void SaveCommon(eSDLWriter& writer) const;
        static void DropBone(eRefPtr<eBone>& held);
    };

    class eItemVolume : public eItem
    {
    public:
        void Release() override;
        void Update(eGameEntity& entity) override;
        bool Attach(eGameEntity& entity) override;
        void Load(eSDLReader& reader) override;
        void Save(eSDLWriter& writer) const override;
        int Kind() const override { return KindVolume; }
        eItem* Clone() const override;
        // The flame's point in the volume's frame at the life fraction t for
        // the three draws, each in (-1, 1).
        Vector3 FlamePoint(float t, float u1, float u2, float u3) const;

        eRefPtr<eBone> lightBone;
        eTag volumeName;
        Entity::eVolume* volume = nullptr;
        uint8_t fullHeight = 0;
        Vector3 half;
    };

    class eItemPoint : public eItem
    {
    public:
        void Update(eGameEntity&) override {}
        bool Attach(eGameEntity& entity) override;
        void Load(eSDLReader& reader) override;
        void Save(eSDLWriter& writer) const override;
        int Kind() const override { return KindPoint; }
        eItem* Clone() const override { return new eItemPoint(*this); }

        // In the entity's frame.
        Vector3 position;
        Vector3 direction{1.0f, 0.0f, 0.0f};
    };

    // The entity's burning extender; with create, made through the registry when missing.
    static eBurning* OfEntity(eGameEntity* entity, bool create);

    // Heat from a fire (its sphere in world space) or, with kIgniteAtOnce,
    // from a burning vehicle; the cause's party becomes the heater at ignition.
    void AddHeat(float amount, const eBoundingSphere3& sphere, const Scene::Stats::eCause& cause);
    // On fire for at least the seconds from now (the longer of that and what is left).
    void SetOnFire(float seconds);
    // False (nothing added) when g_burnCount items exist.
    bool AddVolumeItem(const eTag& volume, const eTag& fire, int32_t milliseconds, bool fullHeight);
    bool AddPointItem(const Vector3& worldPoint, const Vector3& worldDirection, const eTag& fire,
                      int32_t milliseconds);
    // Back to inactive; the entity stays burned unless full.
    void Reset(bool full);
    void SetBurned(bool on) { m_burned = on ? 1 : 0; }

    bool IsBurned() const { return m_burned != 0; }
    bool IsOnFire() const { return m_deadline != 0; }
    bool IsActive() const { return !m_items.empty() || m_deadline != 0 || m_level > 0.0f; }
    float GetHeatLevel() const { return m_level; }
    int32_t GetDeadline() const { return m_deadline; }
    int32_t GetLastHeating() const { return m_lastHeating; }
    const std::vector<std::unique_ptr<eItem>>& GetItems() const { return m_items; }
    // The debug text ("hC : ..., tL : ..., i : ...") and where it stands.
    std::string GetDebugText() const;
    Vector3 GetDebugPoint() const;

    // Who set the entity on fire.
    Scene::Stats::eParty heater;

private:
    void OnQuant();
    void Decay();
    void DropDetachedItems();
    void UpdateActive();
    void Clear();
    bool AddItem(std::unique_ptr<eItem> item, int32_t milliseconds);
    float Divisor() const;

    std::vector<std::unique_ptr<eItem>> m_items;
    float m_level = 0.0f;
    int32_t m_lastHeating = 0;
    int32_t m_deadline = 0;
    uint8_t m_burned = 0;
    uint16_t m_itemCounter = 0;
};

// Flames an extender keeps at most (g_burnCount).
int BurnCount();

void RegisterBurning();
const eSDLKeyword* BurningKeywords();

} // namespace Entity
