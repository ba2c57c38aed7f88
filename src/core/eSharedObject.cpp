/*
 * Keeps a list of reservations searched linearly by owner address. Reserving stamps an entry with
 * the current game time, and the oldest-holder query measures against that same clock. Owner types
 * serve only the warning texts.
 */
#include "core/eSharedObject.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <string>

const char* TypeDisplayName(const std::type_info* type)
{
    if (!type)
        return "";
    // Demangled once per type and kept for the process.
    static std::map<const std::type_info*, std::string> names;
    auto it = names.find(type);
    if (it == names.end())
    {
        int status = 0;
        // The result is malloc'd, hence the free below, or null on failure, when the raw name is
        // stored instead.
        char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        it = names.emplace(type, status == 0 && demangled ? demangled : type->name()).first;
        std::free(demangled);
    }
    // Map nodes never move, so the pointer stays valid as types are added.
    return it->second.c_str();
}

eSharedObject::~eSharedObject()
{
    if (!m_reservations.empty())
        LOG_WARNING(Core::format("Shared object still reserved by %1%") %
                    TypeDisplayName(m_reservations.front().ownerType));
}

void eSharedObject::SetReserved(const Request& request, bool reserve)
{
    auto it = m_reservations.begin();
    while (it != m_reservations.end() && it->owner != request.owner)
        ++it;

    if (reserve)
    {
        const int32_t now = eQuantControl::Instance().GetGameTime();
        if (it != m_reservations.end())
            it->time = now;
        else
            m_reservations.push_back({request.owner, request.ownerType, now});
        return;
    }

    if (it == m_reservations.end())
    {
        LOG_WARNING(Core::format("Unreserve failed: object not reserved by %1%") %
                    TypeDisplayName(request.ownerType));
        return;
    }
    m_reservations.erase(it);
}

// The pointer lasts only until the next SetReserved, which may move or erase entries.
const eSharedObject::Reservation* eSharedObject::GetOldestReservation() const
{
    const int32_t now = eQuantControl::Instance().GetGameTime();
    const Reservation* oldest = nullptr;
    int32_t longest = 0;
    for (const Reservation& r : m_reservations)
    {
        const int32_t held = now - r.time;
        // Refreshed entries keep their place, so list order is not age order. At now 5000, times
        // 3000, 1000, 1000 give 2000, 4000, 4000: the second wins, as ties don't replace it.
        if (!oldest || held > longest)
        {
            oldest = &r;
            longest = held;
        }
    }
    return oldest;
}
