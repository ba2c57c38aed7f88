// The sensing module's start-up registration: the unmasking file's keyword
// list, the visors' entries of the placer and the heightmap's console
// variable. Called from the engine's start-up table; the release undoes it.
#pragma once

namespace Visibility {

void RegisterSensingModule();
void ReleaseSensingModule();

} // namespace Visibility
