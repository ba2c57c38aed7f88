#include "data/eDDAPlayerId.h"

#include "data/eDDAAttributes.h"

namespace DDA {

eBindResult PropertyPlayerId(const char* name, uint8_t& player)
{
    int value = ValueFromPlayer(player);
    eAttributes attributes;
    attributes.SetChoices(eAttributes::ChoiceNamedProvider, "gih_player", nullptr);
    attributes.Set(eAttributes::Saved, player < 18);
    const eBindResult result = PropertyIntAttr(name, value, attributes);
    // A text load changes the value without reporting an assignment.
    if (result.Assigned() || value != ValueFromPlayer(player))
        player = PlayerFromValue(value);
    return result;
}

} // namespace DDA
