#include "entity/eMorphAmount.h"

namespace Entity {

uint8_t CurrentMorphAmount = 0;

} // namespace Entity
