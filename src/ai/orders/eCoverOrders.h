// The orders that take a unit into cover.
// - "eHideout" searches the cover places within its radius around the unit
//   and walks it to one of the best (eMoveToCover); none found fails it.
// - "eMoveToCover" reserves its place, binds the unit onto it (three
//   retries) and has the unit occupy it once there. A saved one keeps only
//   the place's point in a copy: loaded, it searches cover again around
//   that point, and walks to the bare point when none is left there
//   (occupying nothing). A saved game keeps the whole place, whether it is
//   reserved (taken again at the first step) and the bind under way.
// Main thread.
#pragma once

#include "core/eVector.h"
#include "units/actor/eCoverPlace.h"
#include "units/eOrderSingle.h"

#include <cstdint>

class eActor;

namespace Order {

class eHideout : public eSingleOrder
{
public:
    eHideout() = default;
    static eHideout* Create(float radius);

    const char* GetName() const override { return "eHideout"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    float radius = 0.0f;

private:
    eActor* m_actor = nullptr;
};

class eMoveToCover : public eSingleOrder
{
public:
    // Blank, as the registry makes it: no place until Load.
    eMoveToCover();
    ~eMoveToCover() noexcept(false) override;
    static eMoveToCover* Create(const Cover::ePlace& place);

    const char* GetName() const override { return "eMoveToCover"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void DescribeDetails(std::string& text) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    const Cover::ePlace& GetPlace() const { return m_place; }
    bool IsReserving() const { return m_reserving != 0; }
    bool WasLoaded() const { return m_loaded != 0; }

private:
    void Unreserve();

    eActor* m_actor = nullptr;
    Cover::ePlace m_place;
    uint8_t m_reserving = 0;
    uint8_t m_loaded = 0;
    // Loaded under way with its place reserved: reserved again at its first step.
    uint8_t m_reservePending = 0;
    Vector2 m_savedPoint{0.0f, 0.0f};
};

// "eHideout" and "eMoveToCover" into the order registry.
void RegisterCoverOrders();

} // namespace Order
