// Reservations of an object used by several owners at once.
//
// An inventory item or holder is reserved by the actors, orders and
// controllers about to use it and released when they are done. Each owner has
// at most one entry, stamped with the game time of its latest reservation, so
// users can ask who has held it longest; reservations still present when the
// object dies are reported as a warning (the owners are not told). Main thread
// only.
#pragma once

#include <cstdint>
#include <typeinfo>
#include <vector>

class eSharedObject
{
public:
    struct Reservation
    {
        const void* owner = nullptr;
        const std::type_info* ownerType = nullptr; // for messages only
        int32_t time = 0;                          // game milliseconds
    };

    struct Request
    {
        const void* owner;
        const std::type_info* ownerType;
    };

    template <class Owner>
    static Request RequestFor(const Owner* owner)
    {
        return {owner, &typeid(Owner)};
    }

    eSharedObject() = default;
    eSharedObject(const eSharedObject&) = delete;
    eSharedObject& operator=(const eSharedObject&) = delete;
    ~eSharedObject();

    // Reserve appends or refreshes the owner's entry; release removes it, or
    // warns when the owner holds none.
    void SetReserved(const Request& request, bool reserve);
    // The entry held longest (the first of equal ones), or null.
    const Reservation* GetOldestReservation() const;

    const std::vector<Reservation>& GetReservations() const { return m_reservations; }

private:
    std::vector<Reservation> m_reservations;
};

// A readable class name of a type, for messages.
const char* TypeDisplayName(const std::type_info* type);
