// The morph amount of the game entity now submitting its primitives (0 to
// 255, a byte of its state): published for the morph material while the
// entity submits, 0 at every other time. Main thread.
#pragma once

#include <cstdint>

namespace Entity {

extern uint8_t CurrentMorphAmount;

// Publishes an amount for as long as it lives, then 0 again.
class eMorphAmountScope
{
public:
    explicit eMorphAmountScope(uint8_t amount) { CurrentMorphAmount = amount; }
    ~eMorphAmountScope() { CurrentMorphAmount = 0; }
    eMorphAmountScope(const eMorphAmountScope&) = delete;
    eMorphAmountScope& operator=(const eMorphAmountScope&) = delete;
};

} // namespace Entity
