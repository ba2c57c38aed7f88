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
    if (result.Assigned())
        player = PlayerFromValue(value);
    return result;
}

} // namespace DDA
